#include "Platform/Clock/Clock.h"

#include <time.h>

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

}
