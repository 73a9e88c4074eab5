/*
 * Holds the shared value-gesture helpers: a step goes through the control's own value mapping, and
 * the gesture methods read or clear the state kept between events.
 */
#include "QNFramework/Controls/ValueGesture.h"

namespace QN {

void StepMappedValue(LControl& control, int delta)
{
    RCPtr<LControl> self(&control);
    // The value is mapped to its own scale, moved by delta there and mapped back, so one step is
    // one mapped unit.
    control.SetValue(control.MapValueToNormalized(control.MapNormalizedToValue(control.GetValue()) + delta));
}

void StepByWheel(LControl& control, const RCPtr<LMouseWheelParam>& param)
{
    // Away from the user and to the right raise the value; everything else lowers it.
    const bool up = param && (param->direction == WheelDirection::AwayFromUser || param->direction == WheelDirection::Right);
    StepMappedValue(control, up ? 1 : -1);
}

RCPtr<LHolder<bool>> MakeCaptureData(bool begins)
{
    return LHolder<bool>::Create(begins);
}

std::optional<double> ValueGesture::TakePendingValue()
{
    // The pending value is cleared before the check, so one that is out of range or not to be
    // applied is still forgotten.
    const double pending = pendingValue;
    pendingValue = kNoPendingValue;
    // kNoPendingValue (-1) fails the range check and yields nullopt.
    if (applyPendingValue && pending >= 0.0 && pending <= 1.0)
        return pending;
    return std::nullopt;
}

bool ValueGesture::ClickResets(const LMouseButtonParam* click) const
{
    return resetOnDoubleClick && click && (click->doubleClick || (click->modifiers & kModifierCtrl));
}

bool ValueGesture::EndKeyHold()
{
    if (!keyHeld)
        return false;
    keyHeld = false;
    return true;
}

}
