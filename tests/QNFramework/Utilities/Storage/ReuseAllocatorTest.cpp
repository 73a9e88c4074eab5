/*
 * Tests ReuseAllocator, which keeps freed blocks of its object's size on a last-in, first-out list
 * and makes new blocks only when none are free. Other sizes and blocks it never made go straight
 * to the system. Blocks are aligned for the object, and freeing a block twice keeps it once. The
 * tests also route a class's own new and delete through a static pool and share one pool among
 * threads.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "QNFramework/Utilities/Storage/ReuseAllocator.h"

namespace QN {
namespace {

struct Record {
    double a;
    int b;
};
using Pool = ReuseAllocator<Record, 4>;

bool AlignedTo(void* p, size_t alignment) { return reinterpret_cast<std::uintptr_t>(p) % alignment == 0; }

TEST(ReuseAllocator, HandsOutTheMostRecentlyFreedBlockFirst)
{
    Pool pool(false);
    void* a = pool.Allocate(sizeof(Record));
    void* b = pool.Allocate(sizeof(Record));
    void* c = pool.Allocate(sizeof(Record));
    EXPECT_TRUE(a != b && b != c && a != c);
    pool.Free(b);
    pool.Free(c);
    // b was freed before c, so c comes back first.
    EXPECT_EQ(pool.Allocate(sizeof(Record)), c);
    EXPECT_EQ(pool.Allocate(sizeof(Record)), b);
    EXPECT_EQ(pool.GetBlockCount(), 3);
    for (void* p : {a, b, c})
        pool.Free(p);
}

TEST(ReuseAllocator, HoldsAsManyBlocksAsWereAliveAtOnce)
{
    Pool pool(false);
    std::vector<void*> alive;
    for (int i = 0; i < 6; ++i)
        alive.push_back(pool.Allocate(sizeof(Record)));
    for (void* p : alive)
        pool.Free(p);
    // Six blocks alive at once leave six blocks, all free. Taking six again makes none, and a
    // seventh makes one more.
    EXPECT_EQ(pool.GetBlockCount(), 6);
    EXPECT_EQ(pool.GetFreeCount(), 6);
    alive.clear();
    for (int i = 0; i < 6; ++i)
        alive.push_back(pool.Allocate(sizeof(Record)));
    EXPECT_EQ(pool.GetBlockCount(), 6);
    alive.push_back(pool.Allocate(sizeof(Record)));
    EXPECT_EQ(pool.GetBlockCount(), 7);
    for (void* p : alive)
        pool.Free(p);
}

TEST(ReuseAllocator, OtherSizesAndForeignBlocksBypassThePool)
{
    Pool pool(false);
    // A size other than sizeof(Record) gets a separate, fully usable block that the pool neither
    // counts nor keeps when it is freed.
    void* bigger = pool.Allocate(sizeof(Record) + 8);
    ASSERT_NE(bigger, nullptr);
    std::memset(bigger, 0xAB, sizeof(Record) + 8);
    EXPECT_EQ(pool.GetBlockCount(), 0);
    pool.Free(bigger);
    EXPECT_EQ(pool.GetFreeCount(), 0);

    // A block of the right size that the pool never made: freed, never read in front of.
    void* foreign = std::malloc(sizeof(Record));
    pool.Free(foreign);
    EXPECT_EQ(pool.GetFreeCount(), 0);
    EXPECT_NE(pool.Allocate(sizeof(Record)), foreign);
    pool.Free(nullptr);
}

TEST(ReuseAllocator, BlocksAreAlignedForTheirObjects)
{
    // 64 is stricter than the default alignment that plain allocation guarantees.
    struct alignas(64) Wide {
        char bytes[64];
    };
    ReuseAllocator<Wide, 1> wide(false);
    Pool plain(false);
    for (int i = 0; i < 3; ++i) {
        void* w = wide.Allocate(sizeof(Wide));
        EXPECT_TRUE(AlignedTo(w, 64));
        std::memset(w, 0, sizeof(Wide));
        EXPECT_TRUE(AlignedTo(plain.Allocate(sizeof(Record)), alignof(std::max_align_t)));
    }
}

TEST(ReuseAllocator, FreeingABlockTwiceKeepsItOnce)
{
    Pool pool(false);
    void* a = pool.Allocate(sizeof(Record));
    pool.Free(a);
    // The second Free adds no duplicate, so the next two allocations return different blocks.
    pool.Free(a);
    EXPECT_EQ(pool.GetFreeCount(), 1);
    void* first = pool.Allocate(sizeof(Record));
    void* second = pool.Allocate(sizeof(Record));
    EXPECT_NE(first, second);
}

// The way classes use a pool: class-specific allocation routed to one process-wide pool.
class Pooled {
public:
    static ReuseAllocator<Pooled, 1>& Pool()
    {
        // The function-local static gives one pool for the process, created on first use.
        static ReuseAllocator<Pooled, 1> pool(true);
        return pool;
    }
    static void* operator new(size_t size)
    {
        // operator new must throw rather than return null.
        if (void* p = Pool().Allocate(size))
            return p;
        throw std::bad_alloc();
    }
    static void operator delete(void* p) { Pool().Free(p); }
    virtual ~Pooled() = default;

    int value = 0;
};

class BiggerPooled : public Pooled {
public:
    char extra[40] = {};
};

TEST(ReuseAllocator, ServesAClassButNotItsBiggerDerivedClasses)
{
    auto& pool = Pooled::Pool();
    Pooled* small = new Pooled;
    const int blocks = pool.GetBlockCount();
    const int freeBlocks = pool.GetFreeCount();
    // BiggerPooled differs in size, so its block comes from the system and the pool's counts stay
    // the same.
    Pooled* big = new BiggerPooled;
    EXPECT_EQ(pool.GetBlockCount(), blocks);
    delete big;
    EXPECT_EQ(pool.GetFreeCount(), freeBlocks);
    delete small;
    EXPECT_EQ(pool.GetFreeCount(), freeBlocks + 1);
    Pooled* again = new Pooled;
    // The last block freed is the first handed out, so small's block comes back.
    EXPECT_EQ(again, small);
    delete again;
}

TEST(ReuseAllocator, ASharedPoolServesManyThreads)
{
    constexpr int kThreads = 4;
    constexpr int kAlive = 8;
    Pool pool(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&pool, t] {
            for (int round = 0; round < 500; ++round) {
                Record* held[kAlive];
                for (Record*& r : held) {
                    r = static_cast<Record*>(pool.Allocate(sizeof(Record)));
                    // Each thread stamps its blocks with a value of its own. The check before each
                    // Free shows that no other thread got the same block.
                    r->b = t * 1000 + round;
                }
                for (Record* r : held) {
                    EXPECT_EQ(r->b, t * 1000 + round);  // nobody else was handed this block
                    pool.Free(r);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // No more blocks exist than could be alive at once, and all are free after the threads finish.
    EXPECT_LE(pool.GetBlockCount(), kThreads * kAlive);
    EXPECT_EQ(pool.GetFreeCount(), pool.GetBlockCount());
}

}
}
