/*
 * Runs one set of checks over four event kinds: the auto-reset Event, the manual-reset Event,
 * TrafficLight and the counted LEvent, each wrapped in the AnyEvent function table. The autoReset
 * flag in that table decides which results the shared cases expect. Further tests cover features
 * only some kinds offer: TrafficLight releasing several waiters, distinct handles, WaitForAnyEvent
 * over a handle array, and the reentrant Mutex with MutexLock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "QNFramework/Threads/Event.h"
#include "QNFramework/Threads/Mutex.h"

namespace QN {
namespace {

static_assert(sizeof(EventHandle) == sizeof(void*), "handles are addresses");

// One interface over the three event classes, so the cases below run on each.
struct AnyEvent {
    std::function<bool()> set, reset, isSignaled, hasWaiters;
    std::function<std::uint32_t(std::uint32_t)> wait;
    EventHandle handle;
    bool autoReset;
};

template <class E>
AnyEvent Wrap(E& e, bool autoReset)
{
    // Each lambda captures e by reference, so the returned AnyEvent is usable only while the
    // wrapped event lives, here the fixture's lifetime.
    return {[&e] { return e.Set(); }, [&e] { return e.Reset(); }, [&e] { return e.IsSignaled(); },
            [&e] { return e.HasWaiters(); }, [&e](std::uint32_t ms) { return e.Wait(ms); }, e.GetHandle(), autoReset};
}

class EventKinds : public ::testing::TestWithParam<int> {
protected:
    Event autoEvent{true};
    Event manualEvent{false};
    TrafficLight light;
    RCPtr<LEvent> counted = LEvent::Create();

    AnyEvent Under()
    {
        switch (GetParam()) {
        case 0: return Wrap(autoEvent, true);
        case 1: return Wrap(manualEvent, false);
        case 2: return Wrap(light, false);
        default: return Wrap(*counted, true);
        }
    }
};

TEST_P(EventKinds, SignalIsConsumedOnlyByAutoReset)
{
    AnyEvent e = Under();
    EXPECT_EQ(e.wait(0), kWaitTimeout);  // created not signalled
    EXPECT_TRUE(e.set());
    EXPECT_EQ(e.wait(0), kWaitSignaled);
    EXPECT_EQ(e.wait(0), e.autoReset ? kWaitTimeout : kWaitSignaled);
    EXPECT_TRUE(e.set());
    EXPECT_TRUE(e.isSignaled());
    // For auto-reset kinds IsSignaled consumes the signal, so the call above reads true and this
    // one false; manual-reset kinds read true both times.
    EXPECT_EQ(e.isSignaled(), !e.autoReset);
    EXPECT_TRUE(e.set());
    EXPECT_TRUE(e.reset());
    EXPECT_FALSE(e.isSignaled());
    EXPECT_FALSE(e.hasWaiters());
}

TEST_P(EventKinds, TimedWaitTimesOutAfterItsTimeOnTheMonotonicClock)
{
    AnyEvent e = Under();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(e.wait(30), kWaitTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST_P(EventKinds, WaiterIsCountedWhileWaitingAndReleasedBySet)
{
    AnyEvent e = Under();
    std::uint32_t result = 1234;
    std::thread waiter([&] { result = e.wait(kWaitForever); });
    // Waiting until the waiter is counted makes Set wake a blocked thread, not satisfy a wait that
    // has not started.
    while (!e.hasWaiters())
        std::this_thread::yield();
    e.set();
    waiter.join();
    EXPECT_EQ(result, kWaitSignaled);
    EXPECT_FALSE(e.hasWaiters());
}

std::string KindName(const ::testing::TestParamInfo<int>& info)
{
    static const char* const names[] = {"AutoEvent", "ManualEvent", "TrafficLight", "LEvent"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Threads, EventKinds, ::testing::Values(0, 1, 2, 3), KindName);

TEST(TrafficLight, OneSetLetsEveryWaiterPass)
{
    TrafficLight light;
    std::uint32_t results[3] = {1, 1, 1};
    std::thread waiters[3];
    for (int i = 0; i < 3; ++i)
        waiters[i] = std::thread([&, i] { results[i] = light.Wait(kWaitForever); });
    light.Set();
    for (auto& t : waiters)
        t.join();
    for (auto r : results)
        EXPECT_EQ(r, kWaitSignaled);
}

TEST(Event, HandlesAreDistinctAndStable)
{
    Event a(true);
    RCPtr<LEvent> b = LEvent::Create();
    EXPECT_NE(a.GetHandle(), nullptr);
    EXPECT_NE(a.GetHandle(), b->GetHandle());
    EXPECT_EQ(b->GetHandle(), b->GetHandle());
}

TEST(WaitForAnyEvent, ReturnsLowestSignalledIndexAndConsumesOnlyThat)
{
    Event e0(true), e1(true), e2(false);
    EventHandle handles[] = {e0.GetHandle(), e1.GetHandle(), e2.GetHandle()};
    EXPECT_EQ(WaitForAnyEvent(handles, 3, 0), kWaitTimeout);
    e2.Set();
    e1.Set();
    // With e1 and e2 both set, the lowest index, 1, is returned and only e1's signal is consumed,
    // so the next call finds e2.
    EXPECT_EQ(WaitForAnyEvent(handles, 3, 0), 1u);
    EXPECT_EQ(WaitForAnyEvent(handles, 3, 0), 2u);
    EXPECT_EQ(WaitForAnyEvent(handles, 3, 0), 2u);  // manual reset stays signalled
    // A count of zero, a count above kMaxWaitEvents, or any null handle fails instead of timing
    // out.
    EXPECT_EQ(WaitForAnyEvent(handles, 0, 0), kWaitFailed);
    EXPECT_EQ(WaitForAnyEvent(handles, kMaxWaitEvents + 1, 0), kWaitFailed);
    EventHandle withNull[] = {e0.GetHandle(), nullptr};
    EXPECT_EQ(WaitForAnyEvent(withNull, 2, 0), kWaitFailed);
}

TEST(WaitForAnyEvent, WakesWhenAnotherThreadSetsOne)
{
    Event e0(true), e1(true);
    EventHandle handles[] = {e0.GetHandle(), e1.GetHandle()};
    std::thread setter([&] { e1.Set(); });
    // The setter may run before or after the wait starts; either way index 1 comes back and e1's
    // signal is consumed, as the zero wait after the join shows.
    EXPECT_EQ(WaitForAnyEvent(handles, 2, kWaitForever), 1u);
    setter.join();
    EXPECT_EQ(e1.Wait(0), kWaitTimeout);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForAnyEvent(handles, 2, 20), kWaitTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST(Mutex, IsReentrantAndExcludesOtherThreadsUntilFullyLeft)
{
    Mutex mutex;
    int order = 0;
    std::thread other;
    {
        MutexLock outer(mutex);
        MutexLock inner(&mutex);  // the holder enters again
        MutexLock none(nullptr);  // no mutex, no lock
        other = std::thread([&] {
            MutexLock lock(mutex);
            order = order * 10 + 2;
        });
        // order is set to 1 while this thread holds the mutex twice; the other thread can append 2
        // only after both locks end with the block, so 12 shows it waited.
        order = 1;
    }
    other.join();
    EXPECT_EQ(order, 12);
}

}
}
