#pragma once
// The application clock: milliseconds of a monotonic clock as a 32-bit count that wraps
// (about every 49.7 days), so code compares times by unsigned difference. Injectable for tests.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace Platform {

class IClock {
public:
    virtual std::uint32_t GetMilliseconds() const = 0;
    // Lets `ms` of this clock pass before returning.
    virtual void Sleep(std::uint32_t ms) const = 0;

protected:
    ~IClock() = default;
};

// CLOCK_MONOTONIC: never jumps with the wall clock.
class SystemClock final : public IClock {
public:
    std::uint32_t GetMilliseconds() const override;
    void Sleep(std::uint32_t ms) const override;
};

IClock& GetSystemClock();

// A clock that moves only when told to, or by the time somebody sleeps on it (at once); safe
// to use from several threads.
class ManualClock final : public IClock {
public:
    explicit ManualClock(std::uint32_t start = 0) : mNow(start) {}
    std::uint32_t GetMilliseconds() const override { return mNow.load(std::memory_order_acquire); }
    void Sleep(std::uint32_t ms) const override { mNow.fetch_add(ms, std::memory_order_acq_rel); }
    void Set(std::uint32_t now) { mNow.store(now, std::memory_order_release); }
    void Advance(std::uint32_t ms) { mNow.fetch_add(ms, std::memory_order_acq_rel); }

private:
    mutable std::atomic<std::uint32_t> mNow;
};

// Sleeps until `deadline` (not for a span from now), so that time lost before the call, in
// waking up or in getting here, counts against the sleep instead of being added to it.
void SleepUntil(std::chrono::steady_clock::time_point deadline);

}
