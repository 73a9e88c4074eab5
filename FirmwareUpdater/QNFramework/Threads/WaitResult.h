#pragma once
// The results of every wait in the framework, and the time-out that means no limit.
#include <cstdint>

namespace QN {

inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;
inline constexpr std::uint32_t kWaitSignaled = 0;
inline constexpr std::uint32_t kWaitTimeout = 258;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;

// The most events one wait-for-any takes.
inline constexpr int kMaxWaitEvents = 64;

}
