/*
 * Carries a button's value, look and click behaviour. Initialize adds the simulated-click handler
 * and reads the AUTO_VALUE_SET and IS_RADIO flags; value and condition changes then pick the look,
 * and OnIdle drives both auto-repeat and the pressed flash of a simulated click. SimulateClick
 * shows the pressed look and records the start time. Once the flash duration has passed, OnIdle
 * restores the look and calls CompleteClick, which sends the repeat notification and the left
 * click. Repeating and flashing share one idle request, which UpdateIdleRequest takes and gives
 * back.
 */
#include "QNFramework/Controls/Button.h"

#include <stdexcept>

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Runtime/ApplicationServices.h"

namespace QN {

namespace {

// Enter pressed, with no modifier and no character.
constexpr std::uint32_t kEnterDown = KeyCode::Pressed(VirtualKey::Return).code;

// Seconds of the application clock, the unit of mFlashStart and mFlashDuration.
double Now()
{
    return GetApplicationServices().GetTime();
}

}

LButton::LButton(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

QNRESULT LButton::Initialize()
{
    const QNRESULT result = LControl::Initialize();
    if (QN_FAILED(result))
        return result;
    // A runtime error in these steps returns the base's result, which is a success at this point.
    try {
        const QNRESULT added =
            OpenLevelHandlers().AddDirectHandler(&LButton::OnSimulateClickNotification, kNidSimulateClick);
        if (QN_FAILED(added))
            ThrowFailedResult(added, "QN::LButton::Initialize", "Controls\\Button", 50);
        // Each flag is applied only when the read gives a value; otherwise the member keeps its
        // default of false.
        if (const std::optional<bool> flag = ReadCreateParamFlag(*this, L"AUTO_VALUE_SET", FlagText::LowerCased))
            SetAutoValueSet(*flag);
        if (const std::optional<bool> flag = ReadCreateParamFlag(*this, L"IS_RADIO", FlagText::LowerCased))
            SetRadio(*flag);
    } catch (const std::runtime_error&) {
        return result;
    }
    return S_OK;
}

QNRESULT LButton::SetAutoValueSet(bool autoValueSet)
{
    mAutoValueSet = autoValueSet;
    return S_OK;
}

QNRESULT LButton::SetRadio(bool radio)
{
    mRadio = radio;
    return S_OK;
}

bool LButton::SetChecked(bool on)
{
    // SetValue's result is compared at the same 0.5 threshold that IsOn uses.
    return SetValue(on ? 1.0 : 0.0) >= 0.5;
}

QNRESULT LButton::SetEnabled(bool enabled)
{
    // The reference keeps the button alive while listeners of the base call run, even if they
    // close it.
    RCPtr<LControl> self(this);
    const QNRESULT result = LControl::SetEnabled(enabled);
    UpdateLook();
    return result;
}

bool LButton::ContainsPoint(const PointT<int>& point) const
{
    return !mPassive && LControl::ContainsPoint(point);
}

void LButton::GetToolTipText(WString& out) const
{
    GetToolTipOrOwnText(*this, out);
}

QNRESULT LButton::UpdateLook()
{
    // During a flash, the pressed look set by SimulateClick must stay until OnIdle ends it.
    if (mPassive || mFlashPending)
        return S_OK;
    const bool on = IsOn();
    if (!IsEnabled(true))
        return SetLook(on ? kLookDisabled + kOnOffset : kLookDisabled);
    const int conditions = GetConditions();
    const bool over = (conditions & CONDITION_HOVER_FLAG) != 0;
    const bool captured = (conditions & CONDITION_CAPTURE) != 0;
    // A left press shows pressed at once, before the pointer has moved far enough to count as
    // a drag; a middle or right press leaves the look alone.
    const bool leftHeld = (conditions & (CONDITION_LEFT_BUTTON_DOWN | CONDITION_LEFT_DRAG)) != 0;
    // Example: a captured left press over an on, focused button gives 2 + 7 + 3 = 12, and disabled
    // and on gives 6 + 7 = 13, so indices run from 0 to 13.
    int index = kLookNormal;
    if (captured && leftHeld)
        index = over || mHoldPressed ? kLookPressed : kLookHover;
    else if (over && !captured)
        index = kLookHover;
    if (on)
        index += kOnOffset;
    if (conditions & CONDITION_HAS_FOCUS)
        index += kFocusOffset;
    return SetLook(index);
}

void LButton::OnValueChanged()
{
    RCPtr<LControl> self(this);
    // Only a radio button turning on clears the other radio buttons among its siblings; non-radio
    // siblings keep their values.
    if (mRadio && IsOn() && GetParent()) {
        // Siblings may be added or closed by the listeners of each change: walk a copy.
        const std::vector<RCPtr<LControl>> siblings = GetParent()->GetChildren().Snapshot();
        for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
            auto* button = dynamic_cast<LButton*>(it->Get());
            if (button && button != this && button->mRadio)
                button->SetValue(0.0);
        }
    }
    UpdateLook();
}

void LButton::OnLeftClick(const RCPtr<LMouseButtonParam>&)
{
    if (!mAutoValueSet)
        return;
    // A radio button only turns on. A plain button toggles: off gives 1.0 and on gives 0.0.
    SetValue(mRadio || !IsOn() ? 1.0 : 0.0);
}

void LButton::OnConditionsChange(const RCPtr<LConditionsParam>& param)
{
    RCPtr<LControl> self(this);
    const bool hoverGained = param && param->Gained(CONDITION_HOVER);
    const bool pressGained = param && param->Gained(CONDITION_LEFT_BUTTON_DOWN);
    const bool captureLost = param && param->Lost(CONDITION_CAPTURE);
    // Re-entering the button resumes the repeat without firing at once for the time spent outside.
    if (mAutoRepeat && hoverGained) {
        // Time spent off the button does not count towards the next repeat.
        mRepeat.SkipElapsed();
    } else if (mAutoRepeat && pressGained && IsEnabled(true) && !mRepeating) {
        mRepeating = true;
        UpdateIdleRequest();
        mRepeat.Start(mInitialRepeatDelay);
        SendFromSelf(kNidButtonAutoRepeat, nullptr);
    } else if (mRepeating && captureLost) {
        // Also when the owner turned repeating off meanwhile: the repeat must not outlive the press.
        mRepeating = false;
        UpdateIdleRequest();
    }
    UpdateLook();
}

void LButton::OnIdle()
{
    RCPtr<LControl> self(this);
    // Repeats fire only while hovered and enabled, so moving off pauses them without ending the
    // repeat.
    if (mRepeating && (GetConditions() & CONDITION_HOVER_FLAG) && IsEnabled(true) && mRepeat.Due(mRepeatInterval))
        SendFromSelf(kNidButtonAutoRepeat, nullptr);
    // Example: a flash started at 10.00 s with 0.15 s completes on the first idle pass at 10.15 s
    // or later.
    if (mFlashPending && Now() - mFlashStart >= mFlashDuration) {
        // The flag is cleared first because UpdateLook does nothing while it is set.
        mFlashPending = false;
        UpdateIdleRequest();
        mFlashStart = 0;
        UpdateLook();
        CompleteClick();
    }
}

QNRESULT LButton::OnKeyHook(const RCPtr<LKeyParam>& key)
{
    // Any other key, or Enter with a modifier or a character, is passed on.
    if (!key || key->keyCode.code != kEnterDown)
        return kKeyPassedOn;
    SimulateClick();
    return kKeyTaken;
}

void LButton::SimulateClick()
{
    RCPtr<LControl> self(this);
    // A second Enter during a flash completes the earlier click at once, so no click is lost, and
    // the new flash restarts the timing.
    if (mFlashPending)
        CompleteClick();
    mFlashPending = true;
    SetFocus(true);
    UpdateIdleRequest();
    mFlashStart = Now();
    SetLook(IsOn() ? kLookPressed + kOnOffset : kLookPressed);
    // The whole control is invalidated in its own coordinates, so the pressed look is painted
    // before the flash ends.
    Invalidate({0, 0, GetRect().width, GetRect().height}, ClipsToParent());
}

QNRESULT LButton::OnSimulateClickNotification(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    // The data may be anything (a hot key brings its key record): it is not read.
    if (IsEnabled(true))
        SimulateClick();
    return kHandled;
}

void LButton::CompleteClick()
{
    RCPtr<LControl> self(this);
    if (mAutoRepeat)
        SendFromSelf(kNidButtonAutoRepeat, nullptr);
    const RCPtr<LRootWindow> root = GetRootWindow();
    // The click carries the root window's current mouse buttons; without a root window, none are
    // held.
    const int held = root ? root->GetMouseButtonState() : 0;
    if (RCPtr<LMouseButtonParam> param = LMouseButtonParam::Create(kMouseButtonLeft, {0, 0}, 0, false, held, 0))
        NotifyLeftClick(param);
}

void LButton::UpdateIdleRequest()
{
    const bool wanted = mRepeating || mFlashPending;
    // Idle notifications start or stop only when the wanted state changes, so at most one request
    // is ever held.
    if (wanted == mHoldsIdleRequest)
        return;
    mHoldsIdleRequest = wanted;
    if (wanted)
        StartIdleNotifications();
    else
        StopIdleNotifications();
}

}
