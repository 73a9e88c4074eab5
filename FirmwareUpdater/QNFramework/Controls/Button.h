#pragma once
// LButton ("Framework.Button"): the push, toggle and radio button, and the arrows and thumbs of
// other stock controls. Its look comes from a list of 14 (state x on/off), it repeats while
// held when its owner asks for that, and a simulated click (Enter) flashes the pressed look.
#include "QNFramework/Controls/RepeatTimer.h"
#include "QNFramework/Controls/StockControl.h"

namespace QN {

inline constexpr const wchar_t* kNidButtonAutoRepeat = L"NID_BUTTON_AUTOREPEAT";
inline constexpr const wchar_t* kNidSimulateClick = L"NID_SIMULATE_CLICK";

class LButton : public LStockControl<LButton, LControl> {
public:
    // Look indices of the off half; the on half adds kOnOffset. Focus adds 3 to the first three.
    static constexpr int kLookNormal = 0;
    static constexpr int kLookHover = 1;
    static constexpr int kLookPressed = 2;
    static constexpr int kFocusOffset = 3;
    static constexpr int kLookDisabled = 6;
    static constexpr int kOnOffset = 7;

    LButton(const RCPtr<LControl>& parent, const WString& name);

    void OnValueChanged() override;
    void OnConditionsChange(const RCPtr<LConditionsParam>& param) override;
    QNRESULT SetEnabled(bool enabled) override;
    void OnLeftClick(const RCPtr<LMouseButtonParam>& param) override;
    // Never for a passive button: its owner takes the hits.
    bool ContainsPoint(const PointT<int>& point) const override;
    // Enter (and nothing else, no modifier, no character) clicks.
    QNRESULT OnKeyHook(const RCPtr<LKeyParam>& key) override;
    void OnIdle() override;
    // S_OK; the base's failure as it is. A runtime error while reading the parameters gives
    // the base's result; a failed registration is thrown.
    QNRESULT Initialize() override;
    void GetToolTipText(WString& out) const override;

    virtual QNRESULT SetAutoValueSet(bool autoValueSet);
    virtual QNRESULT SetRadio(bool radio);
    // Whether the button is on afterwards.
    virtual bool SetChecked(bool on);
    // The look for the present state; nothing while passive or flashing.
    virtual QNRESULT UpdateLook();

    // A press and release as if by the pointer: the pressed look for a moment, then the click.
    // A click still pending from an earlier call is completed first.
    void SimulateClick();

    // Set directly by the controls that own the button.
    void SetAutoRepeat(bool autoRepeat) { mAutoRepeat = autoRepeat; }
    void SetPassive(bool passive) { mPassive = passive; }
    void SetHoldPressed(bool holdPressed) { mHoldPressed = holdPressed; }

    bool IsOn() const { return GetValue() >= 0.5; }
    bool IsAutoValueSet() const { return mAutoValueSet; }
    bool IsRadio() const { return mRadio; }
    bool IsAutoRepeat() const { return mAutoRepeat; }
    bool IsPassive() const { return mPassive; }
    bool IsRepeating() const { return mRepeating; }
    bool IsFlashPending() const { return mFlashPending; }

private:
    QNRESULT OnSimulateClickNotification(const RCPtr<LNotificationDistributor>& source,
                                         const RCPtr<LNotification>& notification);
    // "NID_BUTTON_AUTOREPEAT" when repeating is on, then the click.
    void CompleteClick();
    // One idle request while repeating or flashing, none otherwise: whichever ends last gives
    // it back, however the two overlap.
    void UpdateIdleRequest();

    bool mAutoValueSet = false;
    bool mRadio = false;
    bool mAutoRepeat = false;
    bool mPassive = false;
    bool mRepeating = false;
    bool mHoldPressed = false;
    // Seconds of the application clock.
    double mRepeatInterval = 0.1;
    double mInitialRepeatDelay = 0.3;
    RepeatTimer mRepeat;
    double mFlashDuration = 0.15;
    double mFlashStart = 0;
    bool mFlashPending = false;
    bool mHoldsIdleRequest = false;
};

}
