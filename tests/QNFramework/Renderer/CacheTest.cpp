#include <gtest/gtest.h>

#include <cstdint>

#include "QNFramework/Renderer/HashedList.h"
#include "QNFramework/Renderer/PurgableObjectCache.h"
#include "QNFramework/Renderer/RCPtrMap.h"

using namespace QN;

namespace {

struct Thing : LRefCountedObject {
    explicit Thing(int v) : value(v) {}
    int value;
};

using Key = std::uintptr_t;
using Cache = PurgableObjectCache<Thing, Key, Key, &GetSelf<Key>, 8, &GetBits<8, 4, Key>>;

// Uses the key, making its object on a miss; returns whether it was a hit.
bool Use(Cache& cache, Key key)
{
    RCPtr<Thing>& slot = cache.GetEntry(key, false);
    if (slot)
        return true;
    slot = new Thing(int(key));
    return false;
}

using Row = std::pair<Key, int>;
Key RowKey(const Row& row) { return row.first; }
using List = HashedList<Row, Key, &RowKey, 8, &GetBits<8, 4, Key>>;

}

TEST(HashedList, SetReplacesFindAndRemove)
{
    List list;
    EXPECT_TRUE(list.Set({0x10, 1}));
    EXPECT_TRUE(list.Set({0x1010, 2})); // same bucket
    EXPECT_FALSE(list.Set({0x10, 3}));
    EXPECT_EQ(list.GetCount(), 2);
    const Row none{0, -1};
    EXPECT_EQ(list.Find(0x10, none)->second, 3);
    EXPECT_EQ(list.Find(0x20, none), &none);
    EXPECT_TRUE(list.Remove(0x1010));
    EXPECT_FALSE(list.Remove(0x1010));
    EXPECT_EQ(list.GetCount(), 1);
    // Keys differing only above bit 32 stay apart.
    EXPECT_TRUE(list.Set({Key(1) << 40 | 0x10, 4}));
    EXPECT_EQ(list.Find(0x10, none)->second, 3);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(PurgableObjectCache, EvictsTheLeastRecentlyUsed)
{
    struct Case {
        std::vector<Key> uses;
        Key miss;
        Key evicted;
    } cases[] = {
        {{1, 2}, 3, 1},
        {{1, 2, 1}, 3, 2},
        {{1, 2, 2, 1, 2}, 3, 1},
    };
    for (const Case& c : cases) {
        Cache cache(2);
        for (Key k : c.uses)
            Use(cache, k);
        EXPECT_FALSE(Use(cache, c.miss));
        EXPECT_EQ(cache.Remove(c.evicted), 1) << "key " << c.evicted << " should be gone";
    }
}

TEST(PurgableObjectCache, FreeEntryFirstThenTiesToTheSmallerUseCount)
{
    Cache cache(3);
    Use(cache, 1);
    Use(cache, 2);
    Use(cache, 3);
    cache.GetEntry(3, false) = nullptr; // owner released it: the first free entry is reused
    EXPECT_FALSE(Use(cache, 4));
    EXPECT_EQ(cache.Remove(3), 1);
    EXPECT_TRUE(Use(cache, 1));
    EXPECT_TRUE(Use(cache, 2));

    // Reset empties the entry yet counts as a use.
    Cache reset(2);
    Use(reset, 7);
    const std::uint32_t counter = reset.GetUseCounter();
    EXPECT_TRUE(reset.GetEntry(7, true).IsNull());
    EXPECT_EQ(reset.GetUseCounter(), counter + 1);
}

TEST(PurgableObjectCache, PurgeEveryPeriodDropsWhatWasNotUsedSinceTheLastPurge)
{
    Cache cache(4);
    std::uint32_t lastPurge = 1000;
    Use(cache, 1);
    Use(cache, 2);
    Use(cache, 3);
    EXPECT_EQ(cache.PurgeIfDue(1000 + 300000, lastPurge), 0); // not more than the period
    EXPECT_EQ(lastPurge, 1000u);
    cache.PurgeIfDue(1000 + 300001, lastPurge); // everything used before mark 0 survives
    EXPECT_EQ(lastPurge, 301001u);
    EXPECT_TRUE(Use(cache, 1));
    cache.PurgeIfDue(301001 + 300001, lastPurge);
    EXPECT_TRUE(Use(cache, 1));  // used since the previous purge
    EXPECT_FALSE(Use(cache, 2)); // purged; made again in the same entry
    EXPECT_TRUE(Use(cache, 3));  // its stamp equals the mark: it counts as used since
    EXPECT_EQ(cache.GetKeyedCount(), 3);

    // The clock wraps: the comparison is by signed distance.
    std::uint32_t nearWrap = 0xFFFFFF00u;
    EXPECT_GT(cache.PurgeIfDue(nearWrap + 300001u, nearWrap), -1);
    EXPECT_EQ(nearWrap, 0xFFFFFF00u + 300001u);
}

// The index fills the entries in order: dropping a key instead of emptying its entry would
// hand an entry in use to the next new key.
TEST(PurgableObjectCache, EmptyWhereFreesPickedEntriesForReuse)
{
    Cache cache(3);
    Use(cache, 1);
    Use(cache, 2);
    Use(cache, 3);
    EXPECT_EQ(cache.EmptyWhere([](const Thing& thing) { return thing.value == 2; }), 1);
    EXPECT_EQ(cache.GetFilledCount(), 2);
    EXPECT_EQ(cache.GetKeyedCount(), 3);
    EXPECT_FALSE(Use(cache, 4)); // takes the emptied entry
    EXPECT_EQ(cache.Remove(2), 1);
    EXPECT_TRUE(Use(cache, 1));
    EXPECT_TRUE(Use(cache, 3));
    EXPECT_TRUE(Use(cache, 4));
}

TEST(RCPtrMap, ValuesByKeyObject)
{
    RCPtrMap<Thing, Thing, 8> map;
    RCPtr<Thing> a = new Thing(1), b = new Thing(2);
    EXPECT_TRUE(map.GetValue(a).IsNull());
    EXPECT_TRUE(map.FindPair(a).IsNull());
    map.Set(a, RCPtr<Thing>(new Thing(10)));
    map.Set(b, RCPtr<Thing>(new Thing(20)));
    map.Set(a, RCPtr<Thing>(new Thing(11))); // replaces
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.GetValue(a)->value, 11);
    EXPECT_EQ(map.FindPair(b)->key, b);
    EXPECT_EQ(a->GetRefCount(), 2); // the pair holds its key
    EXPECT_TRUE(map.Remove(ConstRCPtr<Thing>(a)));
    EXPECT_FALSE(map.Remove(ConstRCPtr<Thing>(a)));
    EXPECT_EQ(a->GetRefCount(), 1);
    map.Set(nullptr, RCPtr<Thing>(new Thing(0)));
    EXPECT_EQ(map.GetCount(), 1);
    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0);
}
