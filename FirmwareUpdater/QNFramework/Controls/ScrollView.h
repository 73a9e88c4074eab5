#pragma once
// LScrollView: the scrollable container the panel, the lists and the text box build on. It keeps
// the size of its content (the client extent), shows its "hBar" and "vBar" only when the content
// does not fit, keeps the scroll offset and the bars' values in step both ways, scrolls with
// the wheel, and can take the extent from its children. Not registered under a name of its own.
#include "QNFramework/Controls/ScrollBar.h"

namespace QN {

inline constexpr const wchar_t* kNidClientExtentChange = L"NID_CLIENT_EXTENT_CHANGE";

class LScrollView : public LStockControl<LScrollView, LControl> {
public:
    // Which axes take their extent from the children.
    enum class AutoExtent : int { Off = 0, X = 1, Y = 2, Both = 3 };

    LScrollView(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    void BeginRectChange() override;
    void EndRectChange() override;
    // Brings the bars' values to the new offset without hearing them back.
    void InvalidateExposedArea(const RectT<double>& oldView, const PointT<double>& offset) override;
    void OnChildRectChanged(LControl* child) override;
    void GetMaximumSize(PointT<double>& out) override;
    const PointT<double>& SetScrollOffset(const PointT<double>& offset) override;
    // 2^52 on an axis whose extent is 0 (unbounded).
    void GetMaxScrollOffset(RectT<double>& out) override;
    // The look's client rectangle less the shown bars.
    void GetClientBounds(RectT<double>& out) override;
    void GetViewRect(RectT<double>& out) override;
    void OnChildRemoved(LControl* child, int index) override;
    QNRESULT ApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    // S_FALSE when no bar is shown.
    QNRESULT OnVerticalWheel(const RCPtr<LMouseWheelParam>& param) override;
    QNRESULT OnHorizontalWheel(const RCPtr<LMouseWheelParam>& param) override;
    QNRESULT Initialize() override;
    QNRESULT ReadCreateParameters() override;

    virtual void RefreshScrollBars();
    virtual void OnClientRectChanged() {}
    // Axis 0 the horizontal bar, 1 the vertical one.
    virtual void OnScrollBarVisibilityChanged(int) {}

    // Binds the thickness and subscribes the bars (only before the control is created).
    QNRESULT InitScrollBars();
    // 1 and nothing done when neither axis moved by more than a rounding error; else 0 after
    // "NID_CLIENT_EXTENT_CHANGE".
    QNRESULT SetClientExtent(double width, double height);
    QNRESULT SetAutoClientExtent(AutoExtent mode, int marginX, int marginY);
    // The corner's size, else each bar's thickness; 0 for a missing one.
    PointT<double> GetScrollBarSizes() const;
    // An axis that scrolls by whole steps of `step` pixels (rows); a step below 1 scrolls by pixels.
    void SetWholeStepScrolling(int axis, bool on, int step);

    const PointT<double>& GetClientExtent() const { return mClientExtent; }
    const PointT<double>& GetBarThickness() const { return mBarThickness; }
    AutoExtent GetAutoExtentMode() const { return mAutoExtentMode; }
    const RCPtr<LScrollbar>& GetHorizontalBar() const { return mHorizontalBar; }
    const RCPtr<LScrollbar>& GetVerticalBar() const { return mVerticalBar; }
    // Shown: its visible flag set and both sides above 0. A hidden bar keeps the flag.
    static bool IsBarShown(const RCPtr<LScrollbar>& bar);

protected:
    QNRESULT UpdateAutoClientExtent();
    void UpdateScrollBars();
    void UpdateScrollBarRanges();
    void ShowScrollBar(int axis, bool show);
    // The lower-right corner of the children not docked on that axis, each rounded.
    PointT<double> GetChildrenExtent() const;

private:
    QNRESULT OnScrollBarValueChange(const RCPtr<LNotificationDistributor>& source,
                                    const RCPtr<LNotification>& notification);
    void BindParts();
    bool IsWholeStep(int axis) const { return mWholeStep[axis] && mStepSize[axis] >= 1; }
    // The client rectangle of the look, before the bars take their share.
    void GetRoom(RectT<double>& out) const;

    bool mUpdatingBars = false;
    bool mSettingOffset = false;
    bool mChangingRect = false;
    RCPtr<LScrollbar> mHorizontalBar;
    RCPtr<LScrollbar> mVerticalBar;
    RCPtr<LControl> mCorner;
    PointT<double> mClientExtent;
    // x: the vertical bar's width; y: the horizontal bar's height.
    PointT<double> mBarThickness;
    bool mWholeStep[2] = {false, false};
    int mStepSize[2] = {0, 0};
    AutoExtent mAutoExtentMode = AutoExtent::Off;
    PointT<int> mAutoExtentMargin;
};

}
