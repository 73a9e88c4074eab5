#pragma once
// EventCore: the waitable record behind every event class: a signalled flag, the threads
// waiting on it, and the wait-for-any that an event pool uses. Its address is the event handle.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "QNFramework/Threads/WaitResult.h"

namespace QN {

class EventCore;
using EventHandle = EventCore*;

class EventCore {
public:
    explicit EventCore(bool autoReset) : mAutoReset(autoReset) {}
    EventCore(const EventCore&) = delete;
    EventCore& operator=(const EventCore&) = delete;

    bool Set();
    bool Reset();
    // kWaitSignaled or kWaitTimeout; an auto-reset event's signal is consumed by the waiter.
    std::uint32_t Wait(std::uint32_t ms);
    bool IsSignaled() { return Wait(0) != kWaitTimeout; }
    bool HasWaiters() const { return mWaiters.load(std::memory_order_acquire) > 0; }

private:
    struct AnyWaiter;
    friend std::uint32_t WaitForAnyEvent(const EventHandle* events, int count, std::uint32_t ms);

    bool TakeSignal();
    void AddAnyWaiter(AnyWaiter* waiter);
    void RemoveAnyWaiter(AnyWaiter* waiter);

    const bool mAutoReset;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mSignaled = false;
    std::atomic<int> mWaiters{0};
    std::vector<AnyWaiter*> mAnyWaiters;
};

// Waits until one of `count` events is signalled and returns its index (the lowest when
// several are), consuming an auto-reset signal; kWaitTimeout, or kWaitFailed for a count
// outside 1..kMaxWaitEvents or a null handle.
std::uint32_t WaitForAnyEvent(const EventHandle* events, int count, std::uint32_t ms);

}
