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
    if (mRunning && mCaller == std::this_thread::get_id())
        return;
    mIdle.wait(lock, [this] { return !mRunning; });
}

bool CallGate::IsOpen() const
{
    std::lock_guard lock(mMutex);
    return mOpen;
}

bool CallGate::Enter()
{
    std::lock_guard lock(mMutex);
    if (!mOpen)
        return false;
    mRunning = true;
    mCaller = std::this_thread::get_id();
    return true;
}

void CallGate::Leave()
{
    std::lock_guard lock(mMutex);
    mRunning = false;
    mCaller = {};
    mIdle.notify_all();
}

}
