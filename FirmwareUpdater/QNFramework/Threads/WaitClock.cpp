/*
 * Times waits on a TrafficLight by a replaceable clock, and keeps a stop of the program from
 * counting against the thread being waited for. WaitDeadline records in mDue when each wait should
 * end. A look that comes more than kStallMarginMs after that moves the deadline to at least
 * kAfterStallWaitMs from the look. WaitForLight repeats WaitOn until the light is set or no time
 * is left, then may run settle and look once more.
 */
#include "QNFramework/Threads/WaitClock.h"

#include <algorithm>

namespace QN {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

class SteadyClock final : public WaitClock {
public:
    steady_clock::time_point Now() const override { return steady_clock::now(); }
    void Wait(TrafficLight& light, std::uint32_t ms) const override { light.Wait(ms); }
};

} // namespace

std::shared_ptr<const WaitClock> SteadyWaitClock()
{
    // Built once and returned to every caller, so a null clock allocates nothing per deadline.
    static const std::shared_ptr<const WaitClock> clock = std::make_shared<SteadyClock>();
    return clock;
}

WaitDeadline::WaitDeadline(std::shared_ptr<const WaitClock> clock, std::uint32_t ms)
    : mClock(clock ? std::move(clock) : SteadyWaitClock())
{
    mDue = mClock->Now();
    mDeadline = mDue + milliseconds(ms);
}

bool WaitDeadline::WaitOn(TrafficLight& light)
{
    const std::int64_t left = Left();
    if (left <= 0)
        return false;
    Wait(light, left);
    return true;
}

std::int64_t WaitDeadline::Left()
{
    const steady_clock::time_point now = mClock->Now();
    // Example: a wait due at t=50 is looked at again at t=500, 450 ms late and so past the 100 ms
    // margin, and a deadline of 300 becomes 2500, leaving 2000 ms.
    if (now - mDue > milliseconds(kStallMarginMs))
        mDeadline = std::max(mDeadline, now + milliseconds(kAfterStallWaitMs));
    mLookedAt = now;
    // Rounded up, so 0.3 ms still left gives 1 and one more wait rather than a time-out.
    return std::chrono::ceil<milliseconds>(mDeadline - now).count();
}

void WaitDeadline::Wait(TrafficLight& light, std::int64_t left)
{
    if (left <= 0)
        return;
    // From the look, not from now: a stop between the two shows at the next look.
    mDue = mLookedAt + milliseconds(left);
    mClock->Wait(light, static_cast<std::uint32_t>(left));
}

void WaitDeadline::Resume()
{
    mDue = mClock->Now();
}

bool WaitForLight(const std::shared_ptr<const WaitClock>& clock, TrafficLight& light, std::uint32_t ms,
                  const std::function<void()>& settle)
{
    WaitDeadline deadline(clock, ms);
    while (!light.IsSignaled()) {
        if (deadline.WaitOn(light))
            continue;
        if (!settle)
            return false;
        // What had reached the program by the end is delivered now; what comes later is late.
        settle();
        return light.IsSignaled();
    }
    return true;
}

}
