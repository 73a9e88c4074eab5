#pragma once
// The framework's events: Event (auto- or manual-reset), TrafficLight (manual-reset, every
// waiter passes until it is reset) and LEvent (counted, auto-reset, handed between threads).
#include <cstdint>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Threads/EventCore.h"

namespace QN {

class Event {
public:
    explicit Event(bool autoReset) : mCore(autoReset) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    virtual ~Event() = default;

    bool Set() { return mCore.Set(); }
    bool Reset() { return mCore.Reset(); }
    // kWaitSignaled or kWaitTimeout; kWaitForever waits without limit.
    std::uint32_t Wait(std::uint32_t ms) { return mCore.Wait(ms); }
    // As Wait(0): a true answer consumes an auto-reset signal.
    bool IsSignaled() { return mCore.IsSignaled(); }
    bool HasWaiters() const { return mCore.HasWaiters(); }
    EventHandle GetHandle() { return &mCore; }

private:
    EventCore mCore;
};

class TrafficLight : public Event {
public:
    TrafficLight() : Event(false) {}
};

class LEvent : public virtual LRefCountedObject {
public:
    static RCPtr<LEvent> Create() { return RCPtr<LEvent>(new LEvent); }

    bool Set() { return mCore.Set(); }
    bool Reset() { return mCore.Reset(); }
    std::uint32_t Wait(std::uint32_t ms) { return mCore.Wait(ms); }
    bool IsSignaled() { return mCore.IsSignaled(); }
    bool HasWaiters() const { return mCore.HasWaiters(); }
    EventHandle GetHandle() { return &mCore; }

private:
    LEvent() : mCore(true) {}

    EventCore mCore;
};

}
