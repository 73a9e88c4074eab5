/*
 * Keeps one mutex-guarded state: Enter admits a call when the gate is open and idle or held by the
 * same thread, Leave wakes waiters once depth reaches zero, and Close waits for that.
 */
#include "Platform/Midi/CallGate.h"

namespace Platform::Midi {

void CallGate::Open()
{
    std::lock_guard lock(mMutex);
    mOpen = true;
}

void CallGate::Close()
{
    std::unique_lock lock(mMutex);
    mOpen = false;
    // A call waiting for its turn gives up.
    mIdle.notify_all();
    // Closing from inside a call would otherwise wait on itself forever.
    if (mDepth > 0 && mCaller == std::this_thread::get_id())
        return;
    mIdle.wait(lock, [this] { return mDepth == 0; });
}

bool CallGate::IsOpen() const
{
    std::lock_guard lock(mMutex);
    return mOpen;
}

bool CallGate::Enter()
{
    std::unique_lock lock(mMutex);
    const std::thread::id self = std::this_thread::get_id();
    mIdle.wait(lock, [&] { return !mOpen || mDepth == 0 || mCaller == self; });
    if (!mOpen)
        return false;
    ++mDepth;
    mCaller = self;
    return true;
}

void CallGate::Leave()
{
    std::lock_guard lock(mMutex);
    if (--mDepth > 0)
        return;
    mCaller = {};
    mIdle.notify_all();
}

}
