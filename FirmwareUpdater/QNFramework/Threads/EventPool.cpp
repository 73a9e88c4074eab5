/*
 * Builds the pool's counted auto-reset events and keeps their handles in a flat array, the form
 * that WaitForAnyEvent takes. mEvents holds the references that keep those handles valid.
 */
#include "QNFramework/Threads/EventPool.h"

namespace QN {

EventPool::EventPool(int count)
{
    for (int i = 0; i < count; ++i) {
        RCPtr<LEvent> event = LEvent::Create();
        mHandles.push_back(event->GetHandle());
        mEvents.AddItem(event);
    }
}

EventPool::~EventPool()
{
    mHandles.clear();
    mEvents.RemoveAll();
}

RCPtr<LEvent> EventPool::GetEvent(int index) const
{
    const RCPtr<LEvent>* event = mEvents.GetAt(index);
    return event ? *event : nullptr;
}

int EventPool::WaitForAny(std::uint32_t ms)
{
    // Counts the caller for HasWaiters while it is inside the wait.
    mWaiters.fetch_add(1, std::memory_order_acq_rel);
    const std::uint32_t result = WaitForAnyEvent(mHandles.data(), static_cast<int>(mHandles.size()), ms);
    mWaiters.fetch_sub(1, std::memory_order_acq_rel);
    // A time-out and a failure both become -1.
    return result == kWaitTimeout || result == kWaitFailed ? -1 : static_cast<int>(result);
}

}
