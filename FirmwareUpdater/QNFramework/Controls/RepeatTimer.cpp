/*
 * Counts down on the application clock. Start sets the first delay. Each Due subtracts the time
 * since the last sample and, at 0, rearms with the interval and drops any overshoot. SkipElapsed
 * leaves the time before it uncounted.
 */
#include "QNFramework/Controls/RepeatTimer.h"

#include "QNFramework/Runtime/ApplicationServices.h"

namespace QN {

void RepeatTimer::Start(double delay)
{
    mLastSampleTime = GetApplicationServices().GetTime();
    mTimeToNext = delay;
}

void RepeatTimer::SkipElapsed()
{
    mLastSampleTime = GetApplicationServices().GetTime();
}

bool RepeatTimer::Due(double interval)
{
    const double now = GetApplicationServices().GetTime();
    mTimeToNext -= now - mLastSampleTime;
    mLastSampleTime = now;
    if (mTimeToNext > 0)
        return false;
    mTimeToNext = interval;
    return true;
}

}
