#pragma once
// PurgableObjectCache: a fixed number of slots holding drawing objects made for framework
// objects, with least-recently-used replacement and a purge of entries left unused for a while.
#include <cstdint>
#include <memory>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Renderer/HashedList.h"

namespace QN {

template <class Object, class ID>
struct PurgableCacheEntry {
    ID id{};
    RCPtr<Object> object;
    std::uint32_t stamp = 0;
    std::uint32_t useCount = 0;

    virtual ~PurgableCacheEntry() = default;
    virtual bool IsFree() const { return object.IsNull(); }

    void Empty()
    {
        useCount = 0;
        stamp = 0;
        object = nullptr;
    }
};

template <class T>
T GetSelf(const T& key)
{
    return key;
}

// Time between purges, in milliseconds of the application clock.
inline constexpr std::int32_t kCachePurgePeriodMs = 300000;

template <class Object, class Key, class ID, ID (*GetID)(const Key&), int Bits, int (*GetHashBits)(const ID&)>
class PurgableObjectCache {
    using Entry = PurgableCacheEntry<Object, ID>;
    static ID GetEntryID(Entry* const& entry) { return entry->id; }
    using Index = HashedList<Entry*, ID, &PurgableObjectCache::GetEntryID, Bits, GetHashBits>;

public:
    explicit PurgableObjectCache(int capacity)
        : mCapacity(capacity > 0 ? capacity : 1), mEntries(new Entry[mCapacity]), mIndex(new Index)
    {
    }
    PurgableObjectCache(const PurgableObjectCache&) = delete;
    PurgableObjectCache& operator=(const PurgableObjectCache&) = delete;

    // The key's slot; the caller makes the object when it is null. Reset empties it first.
    RCPtr<Object>& GetEntry(const Key& key, bool reset)
    {
        const ID id = GetID(key);
        Entry* entry = *mIndex->Find(id, nullptr);
        if (entry) {
            if (reset)
                entry->Empty();
        } else {
            entry = mIndex->GetCount() < mCapacity ? &mEntries[mIndex->GetCount()] : &mEntries[ChooseVictim()];
            if (mIndex->GetCount() >= mCapacity)
                mIndex->Remove(entry->id);
            entry->Empty();
            entry->id = id;
            mIndex->Set(entry);
        }
        if (entry->useCount != 0xFFFFFFFFu)
            ++entry->useCount;
        entry->stamp = ++mUseCounter;
        return entry->object;
    }

    // 0 when the key's entry was emptied, 1 when the key is not cached.
    int Remove(const Key& key)
    {
        Entry* entry = *mIndex->Find(GetID(key), nullptr);
        if (!entry)
            return 1;
        entry->Empty();
        return 0;
    }

    // Empties every entry last used before `mark` (signed 32-bit distance); keys stay indexed.
    int PurgeOlderThan(std::uint32_t mark)
    {
        int purged = 0;
        for (int i = 0; i < mCapacity; ++i) {
            if (std::int32_t(mEntries[i].stamp - mark) < 0) {
                mEntries[i].Empty();
                ++purged;
            }
        }
        return purged;
    }

    // Empties every entry whose object `isDead` picks; keys stay indexed.
    template <class Predicate>
    int EmptyWhere(Predicate isDead)
    {
        int emptied = 0;
        for (int i = 0; i < mCapacity; ++i) {
            if (!mEntries[i].IsFree() && isDead(*mEntries[i].object)) {
                mEntries[i].Empty();
                ++emptied;
            }
        }
        return emptied;
    }

    // The owner's purge step: when more than the purge period passed since `lastPurge`, drops
    // what was not used since the previous step. Returns the number of entries purged.
    int PurgeIfDue(std::uint32_t now, std::uint32_t& lastPurge)
    {
        if (std::int32_t(now - lastPurge) <= kCachePurgePeriodMs)
            return 0;
        const int purged = PurgeOlderThan(mPurgeMark);
        mPurgeMark = mUseCounter;
        lastPurge = now;
        return purged;
    }

    int GetCapacity() const { return mCapacity; }
    // Entries that hold an object.
    int GetFilledCount() const
    {
        int filled = 0;
        for (int i = 0; i < mCapacity; ++i)
            filled += mEntries[i].IsFree() ? 0 : 1;
        return filled;
    }
    int GetKeyedCount() const { return mIndex->GetCount(); }
    std::uint32_t GetUseCounter() const { return mUseCounter; }
    std::uint32_t GetPurgeMark() const { return mPurgeMark; }
    void SetPurgeMark(std::uint32_t mark) { mPurgeMark = mark; }

private:
    // First free entry; else the oldest, ties to the smaller use count, the first one winning.
    int ChooseVictim() const
    {
        int victim = 0;
        std::uint32_t bestAge = 0;
        std::uint32_t bestCount = 0xFFFFFFFFu;
        for (int i = 0; i < mCapacity; ++i) {
            const Entry& e = mEntries[i];
            if (e.IsFree())
                return i;
            const std::uint32_t age = mUseCounter - e.stamp;
            if (age > bestAge || (age == bestAge && e.useCount < bestCount)) {
                victim = i;
                bestAge = age;
                bestCount = e.useCount;
            }
        }
        return victim;
    }

    int mCapacity;
    std::uint32_t mUseCounter = 0;
    std::uint32_t mPurgeMark = 0;
    std::unique_ptr<Entry[]> mEntries;
    std::unique_ptr<Index> mIndex;
};

}
