#include "QNFramework/Controls/Splitter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/CursorNames.h"
#include "QNFramework/Controls/ScopedFlag.h"
#include "QNFramework/Utilities/Geometry/Rounding.h"

namespace QN {

namespace {

// Sizes that differ by less are the same size.
constexpr double kSizeTolerance = 2.220446049250313e-15;

double On(const PointT<double>& point, int axis)
{
    return axis == 0 ? point.x : point.y;
}

double PositionOn(const RectT<double>& rect, int axis)
{
    return axis == 0 ? rect.x : rect.y;
}

double SizeOn(const RectT<double>& rect, int axis)
{
    return axis == 0 ? rect.width : rect.height;
}

// A left drag moves the bar along its axis only, scrolling the parent at its edges.
void ArmBarDrag(LControl& bar, int axis)
{
    bar.SetDragMode(DragMode::MoveAndScrollParent, axis == 0 ? DragAxes::X : DragAxes::Y);
}

// The limits one neighbour sets on the bar at p: `size` is the neighbour's size, `minimum` and
// `maximum` what it may take (a maximum of 0 is none). A neighbour before the bar grows as the
// bar moves on, one after it shrinks.
void Limit(double p, double size, const PointT<double>& minimum, const PointT<double>& maximum, int axis, bool after,
           double& lo, double& hi)
{
    const double m = On(minimum, axis);
    const double M = On(maximum, axis);
    if (!after) {
        lo = std::max(lo, p - (size - m));
        if (M > 0)
            hi = std::min(hi, p + (M - size));
    } else {
        hi = std::min(hi, p + (size - m));
        if (M > 0)
            lo = std::max(lo, p - (M - size));
    }
}

}

QNRESULT LSplitterBase::Initialize()
{
    const QNRESULT result = LControl::Initialize();
    SetCursor(GetControlServices().LoadCursor(mOrientation == Orientation::Horizontal ? UI_CURSOR_SIZE_NS
                                                                                      : UI_CURSOR_SIZE_WE));
    return result;
}

void LSplitterBase::OnConditionsChange(const RCPtr<LConditionsParam>& param)
{
    if (param) {
        if (param->Gained(CONDITION_LEFT_DRAG))
            ArmBarDrag(*this, GetAxis());
        else if (param->Lost(CONDITION_LEFT_DRAG))
            mAnchor = nullptr;
    }
    UpdateLook();
}

QNRESULT LSplitterBase::UpdateLook()
{
    int look = kLookNormal;
    if (!IsEnabled(true)) {
        look = kLookDisabled;
    } else {
        const bool dragged = HasCapture() && mButtons.leftDrag;
        const bool hovered = (GetConditions() & CONDITION_HOVER) != 0;
        if (dragged && hovered)
            look = kLookDragged;
        else if (dragged || (hovered && !HasCapture()))
            look = kLookHover;
        if (HasFocus())
            look += kFocusOffset;
    }
    if (look < GetLookCount())
        SetLook(look);
    return S_OK;
}

RCPtr<LControl> LSplitterBase::FindAnchor() const
{
    LControl* parent = GetParent();
    if (!parent || !mLayout)
        return nullptr;
    LPlacementRule position;
    LSizeRule size;
    mLayout->GetAxisPlacement(GetAxis(), position, size);
    if (position.toControl != PositionKind::Sibling)
        return nullptr;
    const RCPtr<LControl>& anchor = parent->FindChildControl(position.reference);
    return anchor.Get() == this ? nullptr : anchor;
}

bool LSplitterBase::IsDependent(const LControl& child, bool& after) const
{
    const RCPtr<LLayoutDescriptor>& layout = child.GetLayout();
    if (&child == this || !layout || !mLayout || layout->layoutOrder <= mLayout->layoutOrder)
        return false;
    LPlacementRule position;
    LSizeRule size;
    layout->GetAxisPlacement(GetAxis(), position, size);
    if (size.toControl == SizeKind::Sibling && size.reference == GetName()) {
        after = size.rel != 0;
        return true;
    }
    if (position.toControl == PositionKind::Sibling && position.reference == GetName() &&
        size.toControl != SizeKind::Self) {
        after = position.rel != 0;
        return true;
    }
    return false;
}

void LSplitterBase::OnDragBegin()
{
    RCPtr<LControl> self(this);
    // Measuring the neighbours places them again for a moment; the bar must not correct itself
    // in between.
    ScopedFlag placing(mPlacing);
    const int axis = GetAxis();
    const double p = PositionOn(GetRect(), axis);
    double lo = 0;
    double hi = kDoubleCoordinateLimit;
    mAnchor = FindAnchor();
    // An anchor without a layout has no size to change: the bar drags as if it had none.
    if (mAnchor && !mAnchor->GetLayout())
        mAnchor = nullptr;
    if (mAnchor && mLayout) {
        const RCPtr<LControl> anchor = mAnchor;
        LPlacementRule position;
        LSizeRule size;
        mLayout->GetAxisPlacement(axis, position, size);
        mSavedPositionAbs = position.abs;
        mSavedPositionRel = position.rel;
        // Detached, the bar stays where it is while its anchor changes size under it.
        position.toControl = PositionKind::Client;
        position.rel = 0;
        position.abs = p;
        SetAxisPlacement(axis, position, size);
        LPlacementRule anchorPosition;
        LSizeRule anchorSize;
        anchor->GetLayout()->GetAxisPlacement(axis, anchorPosition, anchorSize);
        mAnchorSizeAbs = anchorSize.abs;
        PointT<double> minimum, maximum;
        anchor->GetPreferredSize(minimum);
        anchor->GetMaximumSize(maximum);
        Limit(p, mAnchorSizeAbs, minimum, maximum, axis, false, lo, hi);
    }
    if (LControl* parent = GetParent()) {
        for (const RCPtr<LControl>& child : parent->GetChildren().Snapshot()) {
            bool after = false;
            if (!IsDependent(*child, after))
                continue;
            const double s = SizeOn(child->GetRect(), axis);
            PointT<double> minimum, maximum;
            child->GetPreferredSize(minimum);
            child->GetMaximumSize(maximum);
            Limit(p, s, minimum, maximum, axis, after, lo, hi);
        }
    }
    // Neighbours whose limits overlap leave no room: the bar may then move between them.
    if (lo > hi)
        std::swap(lo, hi);
    const double shift = On(GetPressPoint(), axis) - p;
    mDragMin = lo + shift;
    mDragMax = hi + shift;
    LControl::OnDragBegin();
}

void LSplitterBase::GetDragLimits(RectT<double>& limits)
{
    if (GetAxis() == 0) {
        limits.x = mDragMin;
        limits.width = mDragMax - mDragMin;
    } else {
        limits.y = mDragMin;
        limits.height = mDragMax - mDragMin;
    }
}

void LSplitterBase::OnDragMoved(const RCPtr<LPointWithModifiersParam>&)
{
    const RCPtr<LControl> anchor = mAnchor;
    if (!anchor || !anchor->GetLayout())
        return;
    RCPtr<LControl> self(this);
    const int axis = GetAxis();
    LPlacementRule position;
    LSizeRule size;
    anchor->GetLayout()->GetAxisPlacement(axis, position, size);
    size.abs = mAnchorSizeAbs + On(GetDragOffset(), axis);
    anchor->SetAxisPlacement(axis, position, size);
}

void LSplitterBase::OnDragEnd()
{
    RCPtr<LControl> self(this);
    if (mAnchor && mLayout) {
        const int axis = GetAxis();
        LPlacementRule position;
        LSizeRule size;
        mLayout->GetAxisPlacement(axis, position, size);
        // The reference name was kept while detached.
        position.toControl = PositionKind::Sibling;
        position.abs = mSavedPositionAbs;
        position.rel = mSavedPositionRel;
        SetAxisPlacement(axis, position, size);
    }
    LControl::OnDragEnd();
}

QNRESULT LSplitterBase::UpdatePlacement()
{
    const QNRESULT placed = LControl::UpdatePlacement();
    if (mPlacing || QN_FAILED(placed))
        return placed;
    RCPtr<LControl> self(this);
    // One correction per placement: the anchor's change places the bar again, and a correction
    // that the anchor's own limits absorb must not start another.
    ScopedFlag placing(mPlacing);
    KeepInRange();
    return placed;
}

void LSplitterBase::KeepInRange()
{
    LControl* parent = GetParent();
    if (!parent || !mLayout)
        return;
    const int axis = GetAxis();
    const double p = PositionOn(GetRect(), axis);
    double lo = 0;
    double hi = kDoubleCoordinateLimit;
    const RCPtr<LControl> anchor = FindAnchor();
    LPlacementRule anchorPosition;
    LSizeRule anchorSize;
    if (anchor && anchor->GetLayout()) {
        anchor->GetLayout()->GetAxisPlacement(axis, anchorPosition, anchorSize);
        PointT<double> minimum, maximum;
        anchor->GetPreferredSize(minimum);
        anchor->GetMaximumSize(maximum);
        Limit(p, anchorSize.abs, minimum, maximum, axis, false, lo, hi);
    }
    for (const RCPtr<LControl>& child : parent->GetChildren().Snapshot()) {
        bool after = false;
        if (!IsDependent(*child, after))
            continue;
        // Only a neighbour that its own limits hold back counts, with the size its rules want.
        RectT<double> wanted;
        if (QN_FAILED(ComputeControlPlacement(child->GetLayout(), parent, {}, {}, {}, wanted)))
            continue;
        PointT<double> position{wanted.x, wanted.y};
        PointT<double> size{wanted.width, wanted.height};
        child->ApplyMinimumSizeRules(position, size);
        child->ApplyMaximumSizeRules(position, size);
        const double r = SizeOn(wanted, axis);
        if (std::fabs(r - On(size, axis)) < kSizeTolerance)
            continue;
        PointT<double> minimum, maximum;
        child->GetPreferredSize(minimum);
        child->GetMaximumSize(maximum);
        Limit(p, r, minimum, maximum, axis, after, lo, hi);
    }
    if (lo > hi)
        std::swap(lo, hi);
    const double correction = p < lo ? lo - p : p > hi ? hi - p : 0;
    if (correction == 0 || !anchor || !anchor->GetLayout())
        return;
    anchorSize.abs += correction;
    anchor->SetAxisPlacement(axis, anchorPosition, anchorSize);
}

}
