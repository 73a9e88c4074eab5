#pragma once
// A wait clock whose time jumps while a thread waits by it: what a program stopped for a while
// (Ctrl+Z, a suspended laptop) finds when it runs again, without the real wait.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "QNFramework/Threads/WaitClock.h"

namespace QNTest {

class StallingClock final : public QN::WaitClock {
public:
    std::chrono::steady_clock::time_point Now() const override
    {
        std::lock_guard lock(mMutex);
        return std::chrono::steady_clock::now() + mOffset;
    }
    // Woken by the light or by a jump; the jump never sets the waiter's light, which may be what
    // the waiter waits for.
    void Wait(QN::TrafficLight& light, std::uint32_t ms) const override
    {
        {
            std::lock_guard lock(mMutex);
            mWaiting = &light;
            mAskedMs = ms;
            ++mWaits;
            mChanged.notify_all();
        }
        const QN::EventHandle events[] = {light.GetHandle(), mJumped.GetHandle()};
        QN::WaitForAnyEvent(events, 2, ms);
        std::lock_guard lock(mMutex);
        mWaiting = nullptr;
        // Stopped right after it woke to what it waited for.
        if (mJumpOnWake.count() > 0 && light.IsSignaled()) {
            mOffset += mJumpOnWake;
            mJumpOnWake = {};
        }
        mChanged.notify_all();
    }

    // The waiting thread's time jumps by `ms`, and a thread that waits wakes to it.
    void Jump(std::chrono::milliseconds ms)
    {
        std::lock_guard lock(mMutex);
        mOffset += ms;
        if (mWaiting)
            mJumped.Set();
    }
    // Once a thread waits on a light that is not set (a wait whose end has come already is not
    // the one meant), for at most `askedAtMostMs` (a short wait, not a long one before it): its
    // time jumps, and true once it has looked and waits again (a thread that gives up instead
    // never does).
    bool StallWhileWaiting(std::chrono::milliseconds ms, std::uint32_t askedAtMostMs = UINT32_MAX)
    {
        std::unique_lock lock(mMutex);
        if (!JumpOnceWaiting(lock, ms, askedAtMostMs, 0))
            return false;
        const std::uint64_t waits = mWaits;
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mWaits != waits; });
    }
    // The same without waiting for the next look: true once the time has jumped. With
    // `askedAtLeastMs`, only a wait that asked for at least that long is meant.
    bool JumpWhileWaiting(std::chrono::milliseconds ms, std::uint32_t askedAtMostMs = UINT32_MAX,
                          std::uint32_t askedAtLeastMs = 0)
    {
        std::unique_lock lock(mMutex);
        return JumpOnceWaiting(lock, ms, askedAtMostMs, askedAtLeastMs);
    }
    // Once a thread waits as above, its time jumps `past` beyond the end of the wait it asked for:
    // a wake-up that late is no stop (kStallMarginMs), but its wait is over.
    bool JumpPastWaitsEnd(std::chrono::milliseconds past, std::uint32_t askedAtMostMs = UINT32_MAX,
                          std::uint32_t askedAtLeastMs = 0)
    {
        std::unique_lock lock(mMutex);
        if (!WaitForWaiter(lock, askedAtMostMs, askedAtLeastMs))
            return false;
        mOffset += std::chrono::milliseconds(mAskedMs) + past;
        mJumped.Set();
        return true;
    }
    // True once a thread waits as above, without touching its time: a test that must act while
    // the thread sits in one wait, and not before, learns so here.
    bool WaitUntilWaiting(std::uint32_t askedAtMostMs = UINT32_MAX, std::uint32_t askedAtLeastMs = 0)
    {
        std::unique_lock lock(mMutex);
        return WaitForWaiter(lock, askedAtMostMs, askedAtLeastMs);
    }
    // The next wait that ends with its light set jumps by `ms` before it returns: the program
    // stopped right after it woke to what it waited for.
    void JumpOnNextWake(std::chrono::milliseconds ms)
    {
        std::lock_guard lock(mMutex);
        mJumpOnWake = ms;
    }

private:
    bool JumpOnceWaiting(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds ms, std::uint32_t askedAtMostMs,
                         std::uint32_t askedAtLeastMs)
    {
        if (!WaitForWaiter(lock, askedAtMostMs, askedAtLeastMs))
            return false;
        mOffset += ms;
        mJumped.Set();
        return true;
    }
    bool WaitForWaiter(std::unique_lock<std::mutex>& lock, std::uint32_t askedAtMostMs, std::uint32_t askedAtLeastMs)
    {
        return mChanged.wait_for(lock, std::chrono::seconds(60), [&] {
            return mWaiting && !mWaiting->IsSignaled() && mAskedMs <= askedAtMostMs && mAskedMs >= askedAtLeastMs;
        });
    }

    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    mutable QN::TrafficLight* mWaiting = nullptr;
    mutable std::uint64_t mWaits = 0;
    mutable std::uint32_t mAskedMs = 0;
    mutable QN::Event mJumped{true};
    mutable std::chrono::milliseconds mOffset{0};
    mutable std::chrono::milliseconds mJumpOnWake{0};
};

}
