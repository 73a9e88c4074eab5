#pragma once
// LProgressBar ("Framework.ProgressBar"): shows a value of 0..1 as the width of its
// "activeOverlay" child, as a whole percentage in its "percentCompleteLabel", and on request as
// an estimate of the time remaining in its "timeRemainingLabel", worded from the "Framework"
// string table. The children come from the skin and may be missing; each part then stays away.
#include "QNFramework/Controls/Label.h"

namespace QN {

class LProgressBar : public LControl {
public:
    LProgressBar(const RCPtr<LControl>& parent, const WString& name) : LControl(parent, name) {}

    void OnValueChanged() override;
    // The base's result, also a failure, after the children are bound and the bar is reset to
    // 0 (whatever INITIAL_VALUE said) with the mapping 0..100.
    QNRESULT Initialize() override;
    QNRESULT PostInitialize() override;

    // Shows the time label with the worded count.
    virtual void SetTimeRemaining(int seconds);
    // Turning it on samples the value and the time; turning it off leaves the label as it is.
    virtual void EnableTimeEstimate(bool on);

    bool IsTimeEstimateEnabled() const { return mEstimateOn; }
    // "1 Hour 0 Minutes 5 Seconds Remaining" in the table's words.
    WString WordTimeRemaining(int seconds) const;

private:
    enum Word { kHour, kHours, kMinute, kMinutes, kSecond, kSeconds, kRemaining, kWordCount };

    // The rate since the estimate began, from the value's growth since the last sample.
    void UpdateEstimate(double value);

    RCPtr<LControl> mOverlay;
    RCPtr<LLabel> mTimeLabel;
    RCPtr<LLabel> mPercentLabel;
    WString mWords[kWordCount];
    // Seconds of the application clock.
    double mStartTime = 0;
    double mStartValue = 0;
    double mSampleTime = 0;
    double mSampleValue = 0;
    bool mEstimateOn = false;
};

}
