#pragma once
// WaitClock: the time by which one thread waits for another, injectable so that a test can have
// it jump; and WaitDeadline, the rule by which such a wait does not count a stop of the program.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "QNFramework/Threads/Event.h"

namespace QN {

class WaitClock {
public:
    virtual ~WaitClock() = default;
    virtual std::chrono::steady_clock::time_point Now() const = 0;
    // Up to `ms` for `light`; may come back early.
    virtual void Wait(TrafficLight& light, std::uint32_t ms) const = 0;
};

// The steady clock, waiting on the light itself.
std::shared_ptr<const WaitClock> SteadyWaitClock();

// How long a wait for another thread may last. A look that comes later than the wait before it
// asked means the program did not run meanwhile (stopped, or the machine suspended), and neither
// did the thread that was to signal: what it has to say may be due and not yet delivered. So
// such a look gives the other thread kAfterStallWaitMs more, however little of the stop fell
// past the deadline; a stop is never the other thread's silence.
class WaitDeadline {
public:
    // How late a timed wait may come back on a busy machine without counting as a stop.
    static constexpr std::uint32_t kStallMarginMs = 100;
    static constexpr std::uint32_t kAfterStallWaitMs = 2000;

    // `ms` from now by `clock` (the steady clock when null).
    WaitDeadline(std::shared_ptr<const WaitClock> clock, std::uint32_t ms);

    // Waits on `light` for what is left of the time; false, without waiting, once none is left.
    bool WaitOn(TrafficLight& light);
    // The same in two steps, for a caller that decides under its own lock whether the time is up:
    // the milliseconds left (a stop since the last wait counted as above; none left at 0 or less),
    // then the wait for them.
    std::int64_t Left();
    void Wait(TrafficLight& light, std::int64_t left);
    // The time since the last look went on the caller's own work (a settle when the time was up,
    // which may take a while on a busy machine), not on a stop: the next look counts none.
    void Resume();

private:
    std::shared_ptr<const WaitClock> mClock;
    std::chrono::steady_clock::time_point mDeadline;
    // When the last wait was to end; a look much later than that followed a stop.
    std::chrono::steady_clock::time_point mDue;
    std::chrono::steady_clock::time_point mLookedAt;
};

// Waits until `light` is set, for up to `ms` of `clock` (stops not counted); true once it is set.
// With `settle`, a wait whose time is up runs it before it gives up, and looks again: what was to
// set the light may have reached the program and still wait for delivery (a program stopped
// across the wait's end wakes to it before the thread that delivers it does).
bool WaitForLight(const std::shared_ptr<const WaitClock>& clock, TrafficLight& light, std::uint32_t ms,
                  const std::function<void()>& settle = nullptr);

}
