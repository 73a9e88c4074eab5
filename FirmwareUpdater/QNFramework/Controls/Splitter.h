#pragma once
// LSplitterH ("Framework.SplitterH") and LSplitterV ("Framework.SplitterV"): a bar between two
// areas that the user drags to share the space between them. The bar is placed after the
// control before it (its anchor, named by its position rule); the controls after it are placed
// or sized by the bar. A drag resizes the anchor, within what the anchor and the controls after
// the bar allow; the layout moves everything else.
#include "QNFramework/Controls/StockControl.h"

namespace QN {

class LSplitterBase : public LControl {
public:
    // Horizontal bars move up and down, vertical bars left and right.
    enum class Orientation { Horizontal, Vertical };

    static constexpr int kLookNormal = 0;
    static constexpr int kLookHover = 1;
    static constexpr int kLookDragged = 2;
    static constexpr int kFocusOffset = 3;
    static constexpr int kLookDisabled = 6;

    LSplitterBase(const RCPtr<LControl>& parent, const WString& name, Orientation orientation)
        : LControl(parent, name), mOrientation(orientation)
    {
    }

    // Sets the sizing cursor of the bar's direction.
    QNRESULT Initialize() override;
    void OnConditionsChange(const RCPtr<LConditionsParam>& param) override;
    void OnDragBegin() override;
    void OnDragMoved(const RCPtr<LPointWithModifiersParam>& param) override;
    void OnDragEnd() override;
    void GetDragLimits(RectT<double>& limits) override;
    // The layout's place, then the bar is kept where its anchor and the controls after it can
    // follow: a correction resizes the anchor, which moves the bar through the layout.
    QNRESULT UpdatePlacement() override;

    QNRESULT UpdateLook();

    // 0 (X) for a vertical bar, 1 (Y) for a horizontal one.
    int GetAxis() const { return mOrientation == Orientation::Horizontal ? 1 : 0; }
    Orientation GetOrientation() const { return mOrientation; }
    // During a drag: the pointer's range on the bar's axis.
    double GetDragMin() const { return mDragMin; }
    double GetDragMax() const { return mDragMax; }
    const RCPtr<LControl>& GetDragAnchor() const { return mAnchor; }

private:
    // The sibling the position rule names; null for another kind of rule.
    RCPtr<LControl> FindAnchor() const;
    // Whether `child` is placed after the bar and moves or sizes with it; `after` tells the side
    // it grows towards when the bar moves away from the anchor.
    bool IsDependent(const LControl& child, bool& after) const;
    void KeepInRange();

    Orientation mOrientation;
    double mDragMin = 0;
    double mDragMax = 0;
    double mSavedPositionAbs = 0;
    float mSavedPositionRel = 0;
    RCPtr<LControl> mAnchor;
    double mAnchorSizeAbs = 0;
    // Set while the bar corrects its range: the anchor's change places the bar again.
    bool mPlacing = false;
};

class LSplitterH : public LSplitterBase {
public:
    LSplitterH(const RCPtr<LControl>& parent, const WString& name) : LSplitterBase(parent, name, Orientation::Horizontal) {}
};

class LSplitterV : public LSplitterBase {
public:
    LSplitterV(const RCPtr<LControl>& parent, const WString& name) : LSplitterBase(parent, name, Orientation::Vertical) {}
};

}
