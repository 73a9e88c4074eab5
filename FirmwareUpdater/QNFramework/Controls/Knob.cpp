/*
 * Reads the knob's gesture settings from its create parameters, counts its frame looks, and turns
 * pointer, wheel, click and key input into a value from 0 to 1, mapped to 0..127. Initialize reads
 * the parameters. PostInitialize then derives the frame count, the overlay looks, the default
 * linear range and the centre, which the gestures use. A left drag either follows the pointer's
 * angle around the centre or adds up linear movement, snapped to the steps of the range. Values
 * set from outside during a drag wait in mGesture until the drag ends.
 */
#include "QNFramework/Controls/Knob.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/Look.h"
#include "QNFramework/Controls/StockControl.h"
#include "QNFramework/System/KeyCode.h"
#include "QNFramework/Utilities/Geometry/Rounding.h"

namespace QN {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// Used when the multiplier parameter is missing or zero.
constexpr double kDefaultFineAdjust = 0.25;

// A whole number parameter; 0 when absent, unreadable or beyond an int.
int ReadIntParam(const LControl& control, const wchar_t* id)
{
    WString text;
    if (!GetCreateParam(control, id, text))
        return 0;
    const std::string narrow = text.Convert().GetBuffer();
    errno = 0;
    // Base 10; text after the digits is ignored, so "12px" reads 12 and "abc" reads 0.
    const long value = std::strtol(narrow.c_str(), nullptr, 10);
    // A long may be wider than an int, so the range is checked as well.
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return 0;
    return int(value);
}

// A number parameter; 0 when absent, unreadable or not finite.
double ReadDoubleParam(const LControl& control, const wchar_t* id)
{
    WString text;
    if (!GetCreateParam(control, id, text))
        return 0;
    const std::string narrow = text.Convert().GetBuffer();
    const double value = std::strtod(narrow.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

// Into [0, 360) in one step, however far off the angle is.
double NormalizeDegrees(double angle)
{
    // fmod keeps the sign of the angle: -90 stays -90 here and becomes 270 below.
    double folded = std::fmod(angle, 360.0);
    if (folded < 0)
        folded += 360.0;
    // -1e-20 folds to 360 - 1e-20, which is 360 in a double.
    return folded >= 360.0 ? 0.0 : folded;
}

// The client part if the look has one, else its first non-client part, else null.
RCPtr<LVisualPart> FirstPartOf(const RCPtr<LLook>& look)
{
    if (!look)
        return nullptr;
    if (look->GetClientPart())
        return look->GetClientPart();
    return look->GetNonClientPartCount() > 0 ? look->GetNonClientPart(0) : RCPtr<LVisualPart>();
}

}

QNRESULT LKnob::Initialize()
{
    const QNRESULT result = LControl::Initialize();
    if (result < 0)
        return result;
    mLinearFullRange = ReadIntParam(*this, L"LINEAR_GESTURE_FULL_RANGE");
    const double start = ReadDoubleParam(*this, L"RADIAL_GESTURE_START_ANGLE");
    const double end = ReadDoubleParam(*this, L"RADIAL_GESTURE_END_ANGLE");
    mFineAdjustMultiplier = ReadDoubleParam(*this, L"FINE_ADJUST_MULTIPLIER");
    // Decided on the angles as given: 360 is radial, starting at 0.
    mRadial = start != 0 || end != 0;
    mStartAngle = NormalizeDegrees(start);
    mEndAngle = NormalizeDegrees(end);
    if (mFineAdjustMultiplier == 0)
        mFineAdjustMultiplier = kDefaultFineAdjust;
    // The value maps onto 0..127.
    SetValueMapping(0.0, 127.0, 0);
    return result;
}

QNRESULT LKnob::PostInitialize()
{
    RCPtr<LControl> self(this);
    mFrameCount = 0;
    // The frames are the leading run of present looks: with looks 0..63 present and look 64
    // missing, there are 64 frames.
    while (int(mFrameCount) < GetLookCount() && GetLook(int(mFrameCount)))
        ++mFrameCount;
    // The overlays sit past the gap: with 64 frames, focus is look 65 and disabled is look 66,
    // each kept only if that look exists.
    const int focus = int(mFrameCount) + 1;
    const int disabled = int(mFrameCount) + 2;
    mFocusLook = focus < GetLookCount() && GetLook(focus) ? focus : -1;
    mDisabledLook = disabled < GetLookCount() && GetLook(disabled) ? disabled : -1;
    if (mFocusLook >= 0 && (GetConditions() & CONDITION_HAS_FOCUS))
        LayOverFrames(mFocusLook, true);
    if (mDisabledLook >= 0 && !IsEnabled(true))
        LayOverFrames(mDisabledLook, true);
    // A knob without frames has no default: its gesture leaves the value alone.
    if (!mRadial && mLinearFullRange < 2 && mFrameCount > 0)
        mLinearFullRange = TruncateToInt(std::round(128.0 / mFrameCount) * mFrameCount);
    RectT<double> client;
    GetClientRect(client, -1);
    mCentre = {TruncateToInt(client.x + client.width * 0.5), TruncateToInt(client.y + client.height * 0.5)};
    return S_OK;
}

void LKnob::LayOverFrames(int overlayLook, bool on)
{
    const RCPtr<LVisualPart> part = on ? FirstPartOf(GetLook(overlayLook)) : RCPtr<LVisualPart>();
    for (int i = int(mFrameCount) - 1; i >= 0; --i)
        SetLookImage(part, i, false);
}

double LKnob::SetValue(double value)
{
    // During a drag the value is parked and the current value is returned unchanged.
    if (GetConditions() & CONDITION_LEFT_DRAG) {
        mGesture.pendingValue = value;
        return GetValue();
    }
    return LControl::SetValue(value);
}

void LKnob::OnValueChanged()
{
    if (mFrameCount == 0)
        return;
    // With 64 frames and a value of 0.25, 63 * 0.25 = 15.75 shows frame 16.
    SetLook(RoundToInt((mFrameCount - 1) * GetValue()));
}

void LKnob::OnConditionsChange(const RCPtr<LConditionsParam>& param)
{
    if (!param)
        return;
    RCPtr<LControl> self(this);
    if (param->Gained(CONDITION_LEFT_DRAG)) {
        const RectT<double>& rect = GetRect();
        // The press point is made relative to the control's rect.
        const PointT<int> press{RoundToInt(param->pressPoint.x - rect.x), RoundToInt(param->pressPoint.y - rect.y)};
        // Both history points start at the press, so the first move has no earlier motion to
        // weigh.
        mLastPoint = mPointBeforeLast = press;
        if (mRadial)
            SetValueFromAngle(press.x, press.y);
        // Cleared, so only values set during this drag are applied when it ends.
        mGesture.pendingValue = kNoPendingValue;
        SendFromSelf(kNidValueChangeCapture, MakeCaptureData(true));
    } else if (param->Lost(CONDITION_LEFT_DRAG)) {
        if (const std::optional<double> pending = mGesture.TakePendingValue())
            LControl::SetValue(*pending);
        SendFromSelf(kNidValueChangeCapture, MakeCaptureData(false));
    } else if (param->Lost(CONDITION_HAS_FOCUS) && mGesture.EndKeyHold()) {
        SendFromSelf(kNidValueChangeKeyUp, nullptr);
    }
    // The focus and disabled overlays follow their conditions.
    if (param->Changed(CONDITION_HAS_FOCUS) && mFocusLook >= 0)
        LayOverFrames(mFocusLook, param->Holds(CONDITION_HAS_FOCUS));
    if (param->Changed(CONDITION_ENABLED) && mDisabledLook >= 0)
        LayOverFrames(mDisabledLook, !IsEnabled(true));
}

void LKnob::OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& param)
{
    if (!param || !(GetConditions() & CONDITION_LEFT_DRAG))
        return;
    RCPtr<LControl> self(this);
    if (mRadial)
        SetValueFromAngle(param->x, param->y);
    else
        LinearGesture({param->x, param->y});
}

void LKnob::LinearGesture(const PointT<int>& point)
{
    // Ctrl held: the fine gesture.
    const bool fine = (GetControlServices().GetKeyModifiers() & KeyModifier::kCtrl) != 0;
    // Differences of ints taken in double: the pointer may be anywhere.
    double c = double(point.x) - mLastPoint.x;
    double d = double(point.y) - mLastPoint.y;
    // The x gain minus the y gain over the last two moves.
    const double e = (double(point.x) - mPointBeforeLast.x) - (double(point.y) - mPointBeforeLast.y);
    // Where the two axes pull against each other, the one moving more in the gesture wins.
    if (c > 0 && d > 0) {
        // For example, c = 3, d = 5 and e = 2 sets d to 0, so only the 3 to the right counts.
        if (e > 0 && d > c)
            d = 0;
        else if (e < 0 && c > d)
            c = 0;
    } else if (c < 0 && d < 0) {
        if (e > 0 && d > c)
            c = 0;
        else if (e < 0 && c > d)
            d = 0;
    }
    mPointBeforeLast = mLastPoint;
    mLastPoint = point;
    const double g = mLinearFullRange;
    // With a range of 128 there are 127 coarse steps; a fine multiplier of 0.25 gives 128 / 0.25 -
    // 1 = 511.
    const double steps = fine ? g / mFineAdjustMultiplier - 1 : g - 1;
    // Too short a range, or a multiplier that is not above 0, gives no step to move by.
    if (g < 2 || !(steps > 0))
        return;
    // One pixel is one coarse step: 5 right with no vertical move and a range of 128 adds 5/127,
    // and the fine gesture scales that by the multiplier.
    double m = (c - d) / (g - 1);
    if (fine)
        m *= mFineAdjustMultiplier;
    const double v = std::clamp(GetValue() + m, 0.0, 1.0);
    // The value snaps to the step grid: 0.5 with 127 steps becomes round(63.5) = 64, so 64/127.
    LControl::SetValue(std::round(steps * v) / steps);
}

void LKnob::SetValueFromAngle(int x, int y)
{
    const double dx = double(x) - mCentre.x;
    const double dy = double(y) - mCentre.y;
    // At the centre there is no angle, so the value is kept.
    if (dx == 0 && dy == 0)
        return;
    // The quarter turn puts 0 straight above the centre (the smaller y) and 90 to its right.
    double a = NormalizeDegrees((std::atan2(dy, dx) + M_PI / 2) * kDegreesPerRadian);
    const double s = mStartAngle;
    double e = mEndAngle;
    // A range that wraps past 0 is unrolled: start 225 and end 135 become 225..495.
    if (e <= s)
        e += 360;
    // The angle is unrolled the same way: 90 becomes 450, giving (450 - 225) / 270 = 0.83.
    if (a <= s)
        a += 360;
    double value;
    if (s <= a && a <= e) {
        value = (a - s) / (e - s);
        if (!(value >= 0 && value <= 1))
            return;
    } else {
        // The dead zone is split at its middle: with 225..495, the dead zone runs to 585 and its
        // middle is 540, so an angle of 500 gives 1 and 560 gives 0.
        value = a <= e + (s + 360 - e) / 2 ? 1.0 : 0.0;
    }
    LControl::SetValue(value);
}

QNRESULT LKnob::OnVerticalWheel(const RCPtr<LMouseWheelParam>& param)
{
    // Both wheels step the value in the same way.
    StepByWheel(*this, param);
    return S_OK;
}

QNRESULT LKnob::OnHorizontalWheel(const RCPtr<LMouseWheelParam>& param)
{
    StepByWheel(*this, param);
    return S_OK;
}

void LKnob::OnLeftClick(const RCPtr<LMouseButtonParam>& param)
{
    if (mGesture.ClickResets(param.Get()))
        LControl::SetValue(mGesture.resetValue);
}

QNRESULT LKnob::OnKeyHook(const RCPtr<LKeyParam>& key)
{
    RCPtr<LControl> self(this);
    const bool handled = HandleArrowKey(*this, mGesture, key, [this](const wchar_t* nid, const RCPtr<LRefCountedObject>& data) {
        SendFromSelf(nid, data);
    });
    // An arrow key is taken and any other key is passed on.
    return handled ? kKeyTaken : kKeyPassedOn;
}

}
