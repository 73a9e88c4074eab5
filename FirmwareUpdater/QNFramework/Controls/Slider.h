#pragma once
// LSlider ("Framework.Slider"): a linear fader. The skin places two markers, "thumbStart" and
// "thumbEnd"; the slider hides them and moves a copy of the start marker, the "thumb", along the
// line between them. The thumb drags, the track pages towards the pointer (repeating while
// held), the wheel and the arrow keys step the mapped value (0..127) by 1.
#include "QNFramework/Controls/Button.h"
#include "QNFramework/Controls/Panel.h"
#include "QNFramework/Controls/RepeatTimer.h"
#include "QNFramework/Controls/ValueGesture.h"

namespace QN {

class LSlider : public LStockControl<LSlider, LPanel> {
public:
    static constexpr int kLookNormal = 0;
    static constexpr int kLookFocused = 1;
    static constexpr int kLookDisabled = 2;

    LSlider(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    // While the thumb is dragged the value is only kept, and applied when the drag ends.
    double SetValue(double value) override;
    // Places the thumb; the panel's own bookkeeping is not wanted here.
    void EndRectChange() override;
    void OnConditionsChange(const RCPtr<LConditionsParam>& param) override;
    QNRESULT OnVerticalWheel(const RCPtr<LMouseWheelParam>& param) override;
    QNRESULT OnHorizontalWheel(const RCPtr<LMouseWheelParam>& param) override;
    void OnLeftClick(const RCPtr<LMouseButtonParam>& param) override;
    void OnChildKey(const RCPtr<LKeyParam>& key) override;
    void OnIdle() override;
    // E_FAIL when the panel fails; else 0, with or without markers.
    QNRESULT Initialize() override;
    // A "thumb" offered without a description gets the start marker's, as Initialize makes it;
    // any other child without one is refused.
    QNRESULT AddChildControl(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor) override;
    QNRESULT PostInitialize() override;

    // LControl's SetValue, then the thumb follows; the value afterwards.
    virtual double ApplyValue(double normalized);
    virtual void UpdateValueFromThumb();
    virtual void PlaceThumb();
    // A point of the slider's client space, less the drag offset, moved onto the track.
    virtual PointT<int> ProjectOntoTrack(int x, int y);
    // The distance from the start marker over the track's length, not clamped. Without a track
    // (a marker missing, or both at one place) the present value: nothing moves.
    virtual double GetTrackPosition(double x, double y);
    virtual double GetNormalizedValue() { return GetValue(); }

    const RCPtr<LButton>& GetThumb() const { return mThumb; }
    bool IsDragging() const { return mDragging; }
    double GetPendingValue() const { return mGesture.pendingValue; }

private:
    QNRESULT OnThumbMouseMove(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    QNRESULT OnThumbClick(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    QNRESULT OnThumbDragConditionChange(const RCPtr<LNotificationDistributor>& source,
                                        const RCPtr<LNotification>& notification);
    // The start marker's description under the name "thumb", placed by absolute positions only.
    RCPtr<LControlDescriptor> MakeThumbDescriptor() const;
    void MakeThumb();
    bool HasTrack() const { return mThumbStart && mThumbEnd; }
    PointT<int> StartPoint() const;
    PointT<int> EndPoint() const;
    PointT<int> ThumbPoint() const;
    void MoveThumbTo(const PointT<int>& target);
    // A point of the slider's own space in its client space, where the markers are.
    PointT<int> OwnToClient(const PointT<int>& point) const;
    void PageTowards(const PointT<int>& point);
    void EndKeyHold();
    void UpdateRestingLook();

    RCPtr<LButton> mThumb;
    RCPtr<LControl> mThumbStart;
    RCPtr<LControl> mThumbEnd;
    bool mDragging = false;
    PointT<int> mDragOffset;
    double mPageStep = 0.1;
    bool mTrackPressed = false;
    RepeatTimer mPageRepeat;
    ValueGesture mGesture;
    bool mConfirmUnchangedPendingValue = false;
    bool mSquareLaw = false;
    PointT<int> mAnchorOffset;
};

}
