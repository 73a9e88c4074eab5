#pragma once
// EventPool: a fixed set of counted auto-reset events that can be waited on all at once;
// the thread pool gives event i to thread i and learns from it which thread has finished.
#include <atomic>
#include <cstdint>
#include <vector>

#include "QNFramework/Threads/Event.h"
#include "QNFramework/Utilities/Storage/RCPtrArray.h"

namespace QN {

class EventPool {
public:
    // `count` events, not signalled; a negative count makes a pool without events.
    explicit EventPool(int count);
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;
    ~EventPool();

    int GetCount() const { return mEvents.GetCount(); }
    // Null for an index outside the pool.
    RCPtr<LEvent> GetEvent(int index) const;
    // The index of a signalled event (its signal consumed), or -1 on time-out or failure;
    // a pool of no events or of more than kMaxWaitEvents always fails.
    int WaitForAny(std::uint32_t ms);
    bool HasWaiters() const { return mWaiters.load(std::memory_order_acquire) > 0; }

private:
    RCPtrArray<LEvent, 1, 0> mEvents;
    std::atomic<int> mWaiters{0};
    std::vector<EventHandle> mHandles;
};

}
