#pragma once
// Holds a virtual backend's thread inside a task until released, so that what is sent and
// delivered meanwhile waits in its queue: what a stopped program finds when it runs again.
#include <atomic>
#include <future>
#include <memory>

#include "Platform/Midi/Virtual/VirtualMidiBackend.h"

namespace QNTest {

class HeldBackend {
public:
    explicit HeldBackend(Platform::Midi::VirtualMidiBackend& backend)
    {
        auto inside = std::make_shared<std::promise<void>>();
        backend.Post([inside, released = mReleased] {
            inside->set_value();
            released->get_future().wait();
        });
        inside->get_future().wait();
    }
    ~HeldBackend() { Release(); }
    HeldBackend(const HeldBackend&) = delete;
    HeldBackend& operator=(const HeldBackend&) = delete;

    void Release()
    {
        if (!mDone.exchange(true))
            mReleased->set_value();
    }

private:
    std::shared_ptr<std::promise<void>> mReleased = std::make_shared<std::promise<void>>();
    std::atomic<bool> mDone{false};
};

}
