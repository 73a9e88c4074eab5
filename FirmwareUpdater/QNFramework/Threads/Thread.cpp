/*
 * Wraps std::thread so that it starts suspended. The thread blocks on a shared Record until Resume
 * or destruction, runs the routine at most once, then marks itself finished. Both the object and
 * the thread's lambda hold the Record, so the thread can outlive the object. A failed creation
 * leaves mRecord null, and every method checks that. FailCreationsForTesting forces that path a
 * set number of times.
 */
#include "QNFramework/Threads/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "QNFramework/Threads/WaitResult.h"

namespace QN {

namespace {
std::atomic<int> gFailingCreations{0};

bool ShouldFailCreation()
{
    // compare_exchange_weak reloads `left` when it fails, so concurrent creators each take one
    // count. With 2 left and three creators, two fail and one succeeds.
    int left = gFailingCreations.load();
    while (left > 0) {
        if (gFailingCreations.compare_exchange_weak(left, left - 1))
            return true;
    }
    return false;
}
}

// Shared by the object and its thread, so either may go first.
struct Thread::Record {
    std::mutex mutex;
    std::condition_variable changed;
    bool resumed = false;
    bool cancelled = false;
    bool finished = false;

    void Run(StartRoutine routine, void* parameter)
    {
        bool run;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return resumed || cancelled; });
            // Read here: a later Resume writes the flag again.
            run = resumed;
        }
        // A cancelled thread skips the routine but still marks itself finished, so the
        // destructor's join returns.
        if (run)
            routine(parameter);
        std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    }
};

Thread::Thread(StartRoutine routine, void* parameter)
{
    // mRecord stays null, so IsValid is false and Resume, Wait and IsCurrent report no thread.
    if (ShouldFailCreation())
        return;
    auto record = std::make_shared<Record>();
    try {
        // std::thread throws system_error when the system cannot start a thread.
        mThread = std::thread([record, routine, parameter] { record->Run(routine, parameter); });
    } catch (const std::system_error&) {
        return;
    }
    // The id is kept because a detached std::thread reports no id.
    mId = mThread.get_id();
    mRecord = std::move(record);
}

// A thread never resumed is let go without running its routine. A thread that ended is
// joined; one still running (or this very thread) goes on detached.
Thread::~Thread()
{
    if (!mRecord)
        return;
    bool ended;
    {
        std::lock_guard lock(mRecord->mutex);
        // A never-resumed thread is told to end without running. Once resumed, the flag stays
        // false.
        if (!mRecord->resumed)
            mRecord->cancelled = true;
        mRecord->changed.notify_all();
        ended = mRecord->finished || mRecord->cancelled;
    }
    // A thread cannot join itself, so on its own thread the object detaches.
    if (ended && !IsCurrent())
        mThread.join();
    else
        mThread.detach();
}

std::uint32_t Thread::Resume()
{
    if (!mRecord)
        return 0xFFFFFFFFu;
    std::lock_guard lock(mRecord->mutex);
    // 1 on the first call, 0 on each later one.
    const std::uint32_t previous = mRecord->resumed ? 0 : 1;
    mRecord->resumed = true;
    mRecord->changed.notify_all();
    return previous;
}

bool Thread::SetPriority(int)
{
    return IsValid();
}

bool Thread::SetPriorityBoost(bool)
{
    return IsValid();
}

bool Thread::Wait(std::uint32_t ms)
{
    if (!mRecord)
        return false;
    std::unique_lock lock(mRecord->mutex);
    // finished is set only after the routine has returned.
    auto ended = [this] { return mRecord->finished; };
    if (ms == kWaitForever) {
        mRecord->changed.wait(lock, ended);
        return true;
    }
    return mRecord->changed.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                                       ended);
}

bool Thread::IsCurrent() const
{
    return mRecord && std::this_thread::get_id() == mId;
}

void Thread::FailCreationsForTesting(int count)
{
    // Overwrites any count still left.
    gFailingCreations.store(count);
}

}
