/*
 * Implements the waitable core behind every event: a signalled flag guarded by mMutex, with a
 * condition variable for threads in Wait. Set wakes those threads and also pings each AnyWaiter
 * registered by WaitForAnyEvent. Wait and TakeSignal clear the flag for an auto-reset event.
 * WaitForAnyEvent registers one stack AnyWaiter with every event, scans the events with
 * TakeSignal, sleeps on its ping between scans, and unregisters before it returns.
 */
#include "QNFramework/Threads/EventCore.h"

#include <algorithm>
#include <chrono>

namespace QN {

namespace {

using Clock = std::chrono::steady_clock;

// A fixed end point: after a spurious wake-up, wait_until with a predicate sleeps again only until
// this same instant, so the total wait never grows.
Clock::time_point DeadlineAfter(std::uint32_t ms)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Waits on `cv` until `ready` holds; false when the time ran out first.
template <class Ready>
bool WaitUntilReady(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                    Ready ready)
{
    // kWaitForever is a marker, not a duration; the predicate form of wait returns only once
    // `ready` holds, so the answer is always true.
    if (ms == kWaitForever) {
        cv.wait(lock, ready);
        return true;
    }
    // The predicate is tested once more at the deadline, so a signal that arrives just then still
    // counts. With ms 0 the wait is a single test.
    return cv.wait_until(lock, DeadlineAfter(ms), ready);
}

// Counts the thread for the whole of Wait, on every exit path, so HasWaiters sees it.
class WaiterCount {
public:
    explicit WaiterCount(std::atomic<int>& count) : mCount(count) { mCount.fetch_add(1, std::memory_order_acq_rel); }
    ~WaiterCount() { mCount.fetch_sub(1, std::memory_order_acq_rel); }

private:
    std::atomic<int>& mCount;
};

}

// A thread inside WaitForAnyEvent: every event it waits on pings it when set.
struct EventCore::AnyWaiter {
    std::mutex mutex;
    std::condition_variable pinged;
    // Latched under the waiter's mutex, so a Ping that comes between a scan and the sleep still
    // ends the next sleep.
    bool wasPinged = false;

    void Ping()
    {
        std::lock_guard lock(mutex);
        wasPinged = true;
        pinged.notify_all();
    }
};

bool EventCore::Set()
{
    std::lock_guard lock(mMutex);
    mSignaled = true;
    mChanged.notify_all();
    // Each waiter's mutex is taken while the event's mutex is held, which is the lock order that
    // WaitForAnyEvent keeps.
    for (AnyWaiter* waiter : mAnyWaiters)
        waiter->Ping();
    return true;
}

bool EventCore::Reset()
{
    std::lock_guard lock(mMutex);
    mSignaled = false;
    return true;
}

std::uint32_t EventCore::Wait(std::uint32_t ms)
{
    WaiterCount counted(mWaiters);
    std::unique_lock lock(mMutex);
    if (!WaitUntilReady(mChanged, lock, ms, [this] { return mSignaled; }))
        return kWaitTimeout;
    // Of several threads woken by notify_all, the first to get the mutex clears the flag. The rest
    // find the predicate false and sleep again.
    if (mAutoReset)
        mSignaled = false;
    return kWaitSignaled;
}

// The non-blocking test for WaitForAnyEvent. It takes no WaiterCount, so a wait-for-any thread
// does not make HasWaiters true.
bool EventCore::TakeSignal()
{
    std::lock_guard lock(mMutex);
    if (!mSignaled)
        return false;
    if (mAutoReset)
        mSignaled = false;
    return true;
}

void EventCore::AddAnyWaiter(AnyWaiter* waiter)
{
    std::lock_guard lock(mMutex);
    // The event keeps only a raw pointer to the caller's stack object, so the waiter must be
    // removed before it goes out of scope.
    mAnyWaiters.push_back(waiter);
}

void EventCore::RemoveAnyWaiter(AnyWaiter* waiter)
{
    std::lock_guard lock(mMutex);
    mAnyWaiters.erase(std::find(mAnyWaiters.begin(), mAnyWaiters.end(), waiter));
}

// Lock order: an event's mutex before a waiter's; the waiter never holds its own mutex
// while it takes an event's, so a signal set between a check and the sleep is never lost.
std::uint32_t WaitForAnyEvent(const EventHandle* events, int count, std::uint32_t ms)
{
    if (count <= 0 || count > kMaxWaitEvents)
        return kWaitFailed;
    if (std::any_of(events, events + count, [](EventHandle e) { return e == nullptr; }))
        return kWaitFailed;

    // Registered before the first scan, so a Set that comes after the scan has already pinged it.
    EventCore::AnyWaiter waiter;
    for (int i = 0; i < count; ++i)
        events[i]->AddAnyWaiter(&waiter);
    // With kWaitForever the deadline is never used.
    const Clock::time_point deadline = DeadlineAfter(ms == kWaitForever ? 0 : ms);
    std::uint32_t result = kWaitTimeout;
    for (;;) {
        // find_if stops at the first event that gives up a signal, so only one signal is consumed.
        // If events 1 and 3 are set, the call returns 1 and event 3 keeps its signal.
        auto taken = std::find_if(events, events + count, [](EventHandle e) { return e->TakeSignal(); });
        if (taken != events + count) {
            result = static_cast<std::uint32_t>(taken - events);
            break;
        }
        std::unique_lock lock(waiter.mutex);
        auto ready = [&waiter] { return waiter.wasPinged; };
        if (ms == kWaitForever)
            waiter.pinged.wait(lock, ready);
        else if (!waiter.pinged.wait_until(lock, deadline, ready))
            break;
        // Cleared before the rescan. A Set that comes after this line pings again.
        waiter.wasPinged = false;
    }
    for (int i = 0; i < count; ++i)
        events[i]->RemoveAnyWaiter(&waiter);
    return result;
}

}
