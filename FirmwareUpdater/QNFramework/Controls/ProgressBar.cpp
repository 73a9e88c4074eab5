/*
 * Drives the bar from its value. Initialize binds the skin's overlay and label children and loads
 * the time words. Each value change sizes the overlay to that fraction of the bar's width, sets
 * the percent text and, while the estimate is on, rewords the time remaining. EnableTimeEstimate
 * records the start time and value, from which UpdateEstimate takes the average rate. The estimate
 * turns itself off once the value reaches 1.
 */
#include "QNFramework/Controls/ProgressBar.h"

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/StringTable.h"
#include "QNFramework/Utilities/Geometry/Rounding.h"

namespace QN {

namespace {

// Kept in the order of the Word enum: mWords is filled by this index and read by those names.
constexpr const wchar_t* kWordIds[] = {L"HOURS_SINGULAR",   L"HOURS_PLURAL",     L"MINUTES_SINGULAR", L"MINUTES_PLURAL",
                                       L"SECONDS_SINGULAR", L"SECONDS_PLURAL",   L"REMAINING"};

WString Number(int value)
{
    return WString::FormatFixedPoint(value, 0);
}

}

QNRESULT LProgressBar::Initialize()
{
    const QNRESULT result = LControl::Initialize();
    mOverlay = FindChildControl(L"activeOverlay");
    // A child of another class counts as missing.
    mTimeLabel = RCPtr<LLabel>::DynamicCast(FindChildControl(L"timeRemainingLabel"));
    mPercentLabel = RCPtr<LLabel>::DynamicCast(FindChildControl(L"percentCompleteLabel"));
    if (mTimeLabel)
        mTimeLabel->SetVisible(false);
    const RCPtr<LControlFactory> factory = GetControlServices().GetControlFactory();
    const RCPtr<LStringTable> words = factory ? factory->GetFrameworkStringTable() : RCPtr<LStringTable>();
    // Without a factory or string table, each word stays empty.
    for (int i = 0; i < kWordCount; ++i) {
        mWords[i] = WString();
        if (words)
            words->GetString(kWordIds[i], mWords[i]);
    }
    SetValue(0.0);
    SetValueMapping(0.0, 100.0, 0);
    return result;
}

QNRESULT LProgressBar::PostInitialize()
{
    SetNotFocusable(true);
    // Run again now that the children are bound, so the overlay and the percent label match the
    // value.
    OnValueChanged();
    return S_OK;
}

void LProgressBar::OnValueChanged()
{
    // Also reached from the base's Initialize (INITIAL_VALUE) before the children are bound.
    RCPtr<LControl> self(this);
    const double value = GetValue();
    const double percent = value * 100.0;
    // The percent factor cancels out: a value of 0.4 on a bar 250 wide gives 100. A value of 0.001
    // gives 0.25, which rounds to 0 and hides the overlay.
    const int width = RoundToInt(GetRect().width * percent / 100.0);
    if (const RCPtr<LControl> overlay = mOverlay) {
        if (width < 1) {
            overlay->SetVisible(false);
        } else if (const RCPtr<LLayoutDescriptor>& layout = overlay->GetLayout()) {
            overlay->SetVisible(true);
            LPlacementRule position;
            LSizeRule size;
            // Only the size on axis 0 changes, to an absolute width; the position rule is written
            // back as it was read.
            layout->GetAxisPlacement(0, position, size);
            size.toControl = SizeKind::Self;
            size.abs = width;
            overlay->SetAxisPlacement(0, position, size);
        }
    }
    // Whole percents, halves away from zero (12.5 shows 13).
    if (const RCPtr<LLabel> label = mPercentLabel)
        label->ChangeText(Number(RoundToInt(percent)));
    if (mEstimateOn)
        UpdateEstimate(value);
}

void LProgressBar::UpdateEstimate(double value)
{
    const double now = GetApplicationServices().GetTime();
    const double grown = value - mSampleValue;
    const double elapsed = now - mSampleTime;
    // Nothing is shown unless the value grew since the sample and the clock moved. Example: start
    // at 0 at time 10 and value 0.25 at time 20 give a rate of 0.025 per second, so 0.75 / 0.025
    // gives 30 seconds.
    if (grown > 0 && elapsed > 0) {
        // Never 0: the value has grown past every sample, the first of which is the start.
        const double rate = (value - mStartValue) / (now - mStartTime);
        // The sample moves on only after more than a second, so quick steps within that second are
        // still measured against the older sample.
        if (elapsed > 1.0) {
            mSampleValue = value;
            mSampleTime = now;
        }
        // A crawling rate gives more seconds than an int holds: the count saturates.
        SetTimeRemaining(RoundToInt((1.0 - value) / rate));
    }
    // At 1 the estimate ends, and the label keeps its last text.
    if (value >= 1.0)
        mEstimateOn = false;
}

void LProgressBar::EnableTimeEstimate(bool on)
{
    // Enabling twice keeps the first samples; only a switch from off to on takes new ones.
    if (on == mEstimateOn)
        return;
    mEstimateOn = on;
    if (!on)
        return;
    mStartTime = mSampleTime = GetApplicationServices().GetTime();
    mStartValue = mSampleValue = GetValue();
}

void LProgressBar::SetTimeRemaining(int seconds)
{
    const RCPtr<LLabel> label = mTimeLabel;
    if (!label)
        return;
    label->SetVisible(true);
    label->ChangeText(WordTimeRemaining(seconds));
}

WString LProgressBar::WordTimeRemaining(int seconds) const
{
    const WString space(L" ");
    if (seconds == 0)
        return L"0" + space + mWords[kSeconds] + space + mWords[kRemaining];
    // A negative count gives 0 of everything.
    const int hours = seconds >= 3600 ? seconds / 3600 : 0;
    const int minutes = seconds >= 60 ? seconds % 3600 / 60 : 0;
    const int rest = seconds > 0 ? seconds % 3600 % 60 : 0;
    WString text;
    if (hours > 0) {
        text += Number(hours) + space + mWords[hours == 1 ? kHour : kHours] + space;
        // With hours shown, zero minutes still appear: 3605 gives 1 Hour 0 Minutes 5 Seconds.
        // Below an hour, zero minutes are left out.
        if (minutes == 0)
            text += L"0" + space + mWords[kMinutes] + space;
    }
    if (minutes > 0)
        text += Number(minutes) + space + mWords[minutes == 1 ? kMinute : kMinutes] + space;
    // Seconds always appear, also when 0: 3600 gives 1 Hour 0 Minutes 0 Seconds Remaining.
    text += Number(rest) + space + mWords[rest == 1 ? kSecond : kSeconds] + space + mWords[kRemaining];
    return text;
}

}
