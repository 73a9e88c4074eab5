#include "Platform/Clock/Clock.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace Platform {

std::uint32_t SystemClock::GetMilliseconds() const
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t ms = std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

void SystemClock::Sleep(std::uint32_t ms) const
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

IClock& GetSystemClock()
{
    static SystemClock clock;
    return clock;
}

void SleepUntil(std::chrono::steady_clock::time_point deadline)
{
    // The standard library's sleep_until sleeps for a span it works out first; an absolute
    // deadline cannot be overslept by a preemption between the reckoning and the sleep.
    // The C++ library's steady clock reads CLOCK_MONOTONIC, so its time points are that clock's.
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    if (since <= 0)
        return;
    timespec at{};
    at.tv_sec = static_cast<time_t>(since / 1000000000);
    at.tv_nsec = static_cast<long>(since % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

}
