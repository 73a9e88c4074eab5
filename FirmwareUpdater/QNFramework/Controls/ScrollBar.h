#pragma once
// LScrollbar ("Framework.ScrollBar"): a value of 0..1 shown as a thumb in a channel, moved by
// its arrows (repeating while held), by paging in the channel (repeating while held, until the
// thumb reaches the pointer), by dragging the thumb and by keys. The parts come from the skin:
// buttons "dec" and "inc", and a "channel" holding the button "thumb"; a missing part switches
// its feature off.
#include "QNFramework/Controls/Button.h"
#include "QNFramework/Controls/RepeatTimer.h"

namespace QN {

class LScrollbar : public LStockControl<LScrollbar, LControl> {
public:
    // Bits of the key mask: which keys the bar answers.
    static constexpr int kKeyUp = 0x01;
    static constexpr int kKeyDown = 0x02;
    static constexpr int kKeyLeft = 0x04;
    static constexpr int kKeyRight = 0x08;
    static constexpr int kKeyPageUp = 0x10;
    static constexpr int kKeyPageDown = 0x20;
    static constexpr int kKeyHome = 0x40;
    static constexpr int kKeyEnd = 0x80;

    // 0 none, else the way the value moves while the channel is held.
    enum PageDirection { kNoPaging = 0, kPageTowardsStart = 1, kPageTowardsEnd = 2 };

    LScrollbar(const RCPtr<LControl>& parent, const WString& name);

    // While the thumb is dragged the value is parked and the old one answered; it is applied
    // when the drag ends.
    double SetValue(double value) override;
    // The mapped value is kept across the change; a refused mapping still re-sets the value.
    QNRESULT SetValueMapping(double minimum, double maximum, int mode) override;
    // Sizes and places the thumb in the channel. The base step is not run.
    void EndRectChange() override;
    void OnIdle() override;
    // E_FAIL when the base fails; else 0.
    QNRESULT Initialize() override;
    QNRESULT PostInitialize() override;

    // The low byte is kept; E_INVALIDARG when the mask does not fit in it.
    QNRESULT SetKeyMask(int mask);
    int GetKeyMask() const { return mKeyMask; }

    // Written by the owner of the bar; EndRectChange then resizes the thumb.
    void SetLineStep(double step) { mLineStep = step; }
    void SetPageStep(double step) { mPageStep = step; }
    void SetThumbRatio(double ratio) { mThumbRatio = ratio; }
    double GetLineStep() const { return mLineStep; }
    double GetPageStep() const { return mPageStep; }
    double GetThumbRatio() const { return mThumbRatio; }

    bool IsVertical() const { return mVertical; }
    bool IsDragging() const { return mDragging; }
    int GetPageDirection() const { return mPageDirection; }
    double GetThumbLength() const { return mThumbLength; }
    double GetMinimumThumbLength() const { return mMinimumThumbLength; }
    double GetTravelEnd() const { return mTravelEnd; }
    const RCPtr<LButton>& GetThumb() const { return mThumb; }

private:
    QNRESULT OnArrowRepeat(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    QNRESULT OnChannelPress(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    QNRESULT OnChannelHover(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    QNRESULT OnThumbDrag(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    QNRESULT OnThumbMove(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    QNRESULT OnSiblingKey(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);

    int Axis() const { return mVertical ? 1 : 0; }
    // The thumb's place for the value; nothing while dragging.
    void PositionThumb();
    void MoveThumbTo(double coordinate);
    double ThumbCoordinate() const;
    // Which side of the thumb a channel client coordinate lies on: a PageDirection.
    int HitTest(double coordinate) const;
    // The pointer in the channel's client space, along the bar.
    bool PointerInChannel(double& coordinate) const;
    void Page(int direction);
    void UpdateHighlight();
    void StopPaging();

    bool mVertical = true;
    RCPtr<LControl> mChannel;
    RCPtr<LButton> mThumb;
    double mLineStep = 0.02;
    double mPageStep = 0.2;
    double mThumbRatio = 0.1;
    double mMinimumThumbLength = 10.0;
    double mThumbLength = 0;
    double mTravelStart = 0;
    double mTravelEnd = 0;
    double mChannelOrigin = 0;
    bool mDragging = false;
    PointT<int> mGrabOffset;
    int mPageDirection = kNoPaging;
    // Seconds of the application clock.
    double mPageRepeatInterval = 0.2;
    double mPageInitialDelay = 0.4;
    RepeatTimer mPageRepeat;
    double mParkedValue = -1.0;
    int mKeyMask = 0;
    bool mHoldsIdleRequest = false;
};

}
