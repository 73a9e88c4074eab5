/*
 * Tests EventPool, which owns a fixed number of counted events and waits on them together.
 * WaitForAny returns the index of a signalled event and consumes its signal, or returns -1 on
 * timeout or when the pool's size cannot be waited on. HasWaiters reports a thread blocked in
 * WaitForAny, and events held elsewhere outlive the pool through their reference counts.
 */
#include <gtest/gtest.h>

#include <thread>

#include "QNFramework/Threads/EventPool.h"

namespace QN {
namespace {

TEST(EventPool, WaitForAnyAnswersTheSignalledIndexOnceAndMinusOneOtherwise)
{
    EventPool pool(4);
    ASSERT_EQ(pool.GetCount(), 4);
    EXPECT_EQ(pool.WaitForAny(0), -1);
    pool.GetEvent(2)->Set();
    EXPECT_EQ(pool.WaitForAny(0), 2);
    EXPECT_EQ(pool.GetEvent(2)->Wait(0), kWaitTimeout);  // the wait consumed it
    EXPECT_EQ(pool.WaitForAny(10), -1);
    // Valid indexes run from 0 to GetCount() - 1; with a count of 4, both 4 and -1 fall outside
    // and give a null pointer.
    EXPECT_EQ(pool.GetEvent(4), nullptr);
    EXPECT_EQ(pool.GetEvent(-1), nullptr);
}

TEST(EventPool, WaiterIsCountedAndWokenBySetFromAnotherThread)
{
    EventPool pool(3);
    int result = -2;
    std::thread waiter([&] { result = pool.WaitForAny(kWaitForever); });
    while (!pool.HasWaiters())
        std::this_thread::yield();
    pool.GetEvent(1)->Set();
    waiter.join();
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(pool.HasWaiters());
}

TEST(EventPool, PoolsTheSystemCannotWaitOnAlwaysFail)
{
    struct Case {
        int count;
        int expected;
    };
    for (Case c : {Case{kMaxWaitEvents, kMaxWaitEvents - 1}, Case{kMaxWaitEvents + 1, -1}, Case{0, -1},
                   Case{-3, -1}}) {
        EventPool pool(c.count);
        if (c.count > 0)
            pool.GetEvent(c.count - 1)->Set();
        EXPECT_EQ(pool.WaitForAny(0), c.expected) << "count " << c.count;
    }
}

TEST(EventPool, EventsOutliveThePoolWhileHeldElsewhere)
{
    RCPtr<LEvent> kept;
    {
        EventPool pool(2);
        kept = pool.GetEvent(1);
        EXPECT_EQ(kept->GetRefCount(), 2);
    }
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_TRUE(kept->Set());
}

}
}
