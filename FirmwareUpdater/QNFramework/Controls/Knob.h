#pragma once
// LKnob ("Framework.Knob"): a rotary control drawn as a film strip, its looks 0 .. n-1 being the
// frames. It turns by a linear drag (right or up increases; Ctrl for fine steps) or, when the
// skin gives an angle range, by a radial drag around its centre; the wheel and the arrow keys step
// the mapped value (0..127) by 1. Values set from outside during a drag wait for its end.
#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/Controls/ValueGesture.h"

namespace QN {

class LKnob : public LControl {
public:
    LKnob(const RCPtr<LControl>& parent, const WString& name) : LControl(parent, name) {}

    double SetValue(double value) override;
    void OnValueChanged() override;
    void OnConditionsChange(const RCPtr<LConditionsParam>& param) override;
    void OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& param) override;
    QNRESULT OnVerticalWheel(const RCPtr<LMouseWheelParam>& param) override;
    QNRESULT OnHorizontalWheel(const RCPtr<LMouseWheelParam>& param) override;
    void OnLeftClick(const RCPtr<LMouseButtonParam>& param) override;
    // 0 for the arrow keys, 1 for every other key.
    QNRESULT OnKeyHook(const RCPtr<LKeyParam>& key) override;
    QNRESULT Initialize() override;
    QNRESULT PostInitialize() override;

    // The radial gesture at a point of the knob's own space.
    void SetValueFromAngle(int x, int y);

    bool IsRadial() const { return mRadial; }
    int GetLinearFullRange() const { return mLinearFullRange; }
    double GetStartAngle() const { return mStartAngle; }
    double GetEndAngle() const { return mEndAngle; }
    double GetFineAdjustMultiplier() const { return mFineAdjustMultiplier; }
    unsigned GetFrameCount() const { return mFrameCount; }
    PointT<int> GetCentre() const { return mCentre; }
    int GetFocusLook() const { return mFocusLook; }
    int GetDisabledLook() const { return mDisabledLook; }

private:
    // The overlay look's image on every frame (null removes it), last frame first.
    void LayOverFrames(int overlayLook, bool on);
    void LinearGesture(const PointT<int>& point);

    bool mRadial = false;
    int mLinearFullRange = 0;
    double mStartAngle = 0;
    double mEndAngle = 0;
    double mFineAdjustMultiplier = 0;
    unsigned mFrameCount = 0;
    PointT<int> mLastPoint;
    PointT<int> mPointBeforeLast;
    PointT<int> mCentre;
    ValueGesture mGesture;
    int mFocusLook = -1;
    int mDisabledLook = -1;
};

}
