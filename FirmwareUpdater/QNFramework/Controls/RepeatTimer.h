#pragma once
// The timing of a repeat that runs while something is held down (a button's auto-repeat, the
// paging of a scroll bar or a slider): the first repeat after a delay, then one per interval, in
// seconds of the application clock. Missed repeats are not made up.

namespace QN {

class RepeatTimer {
public:
    // The first repeat falls due `delay` seconds from now.
    void Start(double delay);
    // The time until now does not count towards the next repeat (the pointer was off the control).
    void SkipElapsed();
    // Counts the time since the last call; true when a repeat is due, the next one `interval` away.
    bool Due(double interval);

private:
    double mLastSampleTime = 0;
    double mTimeToNext = 0;
};

}
