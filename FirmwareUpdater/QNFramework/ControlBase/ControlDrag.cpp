// Left drags of LControl: moving and resizing within limits, scrolling the own content with the
// pointer, drop targets, and scrolling the parent or the target while the pointer is near an edge.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/ControlBase/CursorNames.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/HitTestExclusion.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Utilities/Geometry/Rounding.h"

namespace QN {

namespace {

constexpr int kAxisX = 1;
constexpr int kAxisY = 2;
constexpr int kEdgeRight = 4;
constexpr int kEdgeLeft = 8;
constexpr int kEdgeTop = 0x10;
constexpr int kEdgeBottom = 0x20;
constexpr double kEdgeZone = 30;
constexpr double kEdgeSpeedStep = 15;

// std::clamp is undefined for an empty range (a scroll range below its start): that gives lowest.
double ClampToRange(double value, double lowest, double highest)
{
    if (highest < lowest)
        return lowest;
    return std::clamp(value, lowest, highest);
}

PointT<double> ParentScroll(const LControl& control)
{
    return control.GetParent() ? control.GetParent()->GetScrollOffset() : PointT<double>{};
}

double& On(PointT<double>& point, int axis)
{
    return axis == 0 ? point.x : point.y;
}

double On(const PointT<double>& point, int axis)
{
    return axis == 0 ? point.x : point.y;
}

}

QNRESULT LControl::SetDragMode(int mode, int axes)
{
    if (mode < 0 || mode > 6)
        return E_INVALIDARG;
    mDragMode = mode;
    mDragAxes = axes;
    return S_OK;
}

void LControl::OnDragBegin()
{
    RCPtr<LControl> self(this);
    const PointT<double> parentScroll = ParentScroll(*this);
    if (mLeftDrag) {
        mDragStartSize = {mRect.width, mRect.height};
        mDragStartScroll = parentScroll;
    }
    if (!mLayout)
        return;
    if (mDragMode == 1) {
        mDropTarget = nullptr;
        mDragWasUnclipped = !ClipsToParent();
        SetClipToParent(false);
        // Docked at its present place, the control stays put under the pointer while the parent scrolls.
        for (int axis = 0; axis < 2; ++axis) {
            LPlacementRule position;
            LSizeRule size;
            mLayout->GetAxisPlacement(axis, position, size);
            mDragWasDocked[axis] = position.isDocked;
            if (position.isDocked)
                continue;
            position.abs = (axis == 0 ? mRect.x : mRect.y) - On(parentScroll, axis);
            position.isDocked = true;
            SetAxisPlacement(axis, position, size);
        }
    }
    mDragStartAbs = {mLayout->xPosition.abs, mLayout->yPosition.abs, mLayout->xSize.abs, mLayout->ySize.abs};
}

void LControl::ResetDragReference()
{
    mPressPoint = {mPressPoint.x + mDragOffset.x, mPressPoint.y + mDragOffset.y};
    // The pointer is at the new press point: the drag's travel starts again from nothing.
    mDragOffset = {};
    mDragStartSize = {mRect.width, mRect.height};
    mDragStartScroll = ParentScroll(*this);
    if (mLayout)
        mDragStartAbs = {mLayout->xPosition.abs, mLayout->yPosition.abs, mLayout->xSize.abs, mLayout->ySize.abs};
}

void LControl::DragLimitedOffset(PointT<double>& offset, bool limited[2], RectT<double>& limits)
{
    if (mParent)
        mParent->GetViewRect(limits);
    else
        limits = {-kDoubleCoordinateLimit, -kDoubleCoordinateLimit, 2 * kDoubleCoordinateLimit,
                  2 * kDoubleCoordinateLimit};
    GetDragLimits(limits);
    // The pointer (press point plus offset) stays inside the limits.
    double lowest[2] = {limits.x - mPressPoint.x, limits.y - mPressPoint.y};
    double highest[2] = {limits.x + limits.width - mPressPoint.x, limits.y + limits.height - mPressPoint.y};
    if (mDragMode == 4 || mDragMode == 5) {
        // A resized control keeps at least one pixel.
        if (mDragAxes & kEdgeRight)
            lowest[0] = std::max(lowest[0], 1 - mDragStartSize.x);
        if (mDragAxes & kEdgeLeft)
            highest[0] = std::min(highest[0], mDragStartSize.x - 1);
        if (mDragAxes & kEdgeBottom)
            lowest[1] = std::max(lowest[1], 1 - mDragStartSize.y);
        if (mDragAxes & kEdgeTop)
            highest[1] = std::min(highest[1], mDragStartSize.y - 1);
    }
    for (int axis = 0; axis < 2; ++axis) {
        const double wanted = On(offset, axis);
        On(offset, axis) = ClampToRange(wanted, lowest[axis], highest[axis]);
        limited[axis] = On(offset, axis) != wanted;
    }
}

void LControl::OnDragMove(const RCPtr<LPointWithModifiersParam>& param)
{
    if (!param || mDragMode < 1 || mDragMode > 6)
        return;
    RCPtr<LControl> self(this);
    PointT<double> offset{mRect.x + param->x - mPressPoint.x, mRect.y + param->y - mPressPoint.y};
    if (mDragMode == 6) {
        DragScrollOwnContent(offset);
        OnDragMoved(param);
        return;
    }
    bool limited[2] = {false, false};
    RectT<double> limits;
    DragLimitedOffset(offset, limited, limits);
    const PointT<double> pointer{mPressPoint.x + offset.x, mPressPoint.y + offset.y};
    RectT<double> inRoot;
    GetRectInRootWindow(inRoot);
    // Where the pointer is in the window, before the move changes this control's place.
    const PointT<double> pointerInRoot{inRoot.x + pointer.x - mRect.x, inRoot.y + pointer.y - mRect.y};
    mDragOffset = offset;
    if (mDragMode == 4 || mDragMode == 5)
        DragResize(offset);
    else
        DragMovePosition(offset);
    if (mDragMode == 1)
        DragTrackDropTarget(pointerInRoot);
    if ((mDragMode == 3 || mDragMode == 5) && mParent) {
        RCPtr<LControl> parent(mParent.Get());
        RectT<double> view;
        parent->GetViewRect(view);
        int edges = 0;
        if (mDragAxes & (kAxisX | kEdgeRight | kEdgeLeft))
            edges |= kEdgeRight | kEdgeLeft;
        if (mDragAxes & (kAxisY | kEdgeTop | kEdgeBottom))
            edges |= kEdgeTop | kEdgeBottom;
        DragScrollEdges(parent, pointer, limits, view, edges, limited);
    }
    OnDragMoved(param);
}

void LControl::DragScrollOwnContent(const PointT<double>& offset)
{
    const double dt = std::uint32_t(mMoveTime - mPrevMoveTime) / 1000.0;
    // Two moves within one millisecond: the offset is kept, so the next move scrolls the travel
    // of both and the content stays under the pointer.
    if (!(dt > 0))
        return;
    RectT<double> range;
    GetMaxScrollOffset(range);
    const double lowest[2] = {range.x, range.y};
    const double highest[2] = {range.x + range.width, range.y + range.height};
    PointT<double> scroll = mScrollOffset;
    bool scrolled = false;
    for (int axis = 0; axis < 2; ++axis) {
        const double change = On(mDragOffset, axis) - On(offset, axis);
        double velocity = change / dt;
        const double previous = On(mDragVelocity, axis);
        if (previous != 0 && dt < 0.2)
            velocity = (velocity + previous) / 2;
        On(mDragVelocity, axis) = velocity;
        if ((mDragAxes & (1 << axis)) && change != 0) {
            On(scroll, axis) = ClampToRange(On(mScrollOffset, axis) + change, lowest[axis], highest[axis]);
            scrolled = true;
        }
    }
    if (scrolled)
        SetScrollOffset(scroll);
    mDragOffset = offset;
}

void LControl::DragResize(const PointT<double>& offset)
{
    const PointT<double> scroll = ParentScroll(*this);
    const int growEdge[2] = {kEdgeRight, kEdgeBottom};
    const int moveEdge[2] = {kEdgeLeft, kEdgeTop};
    const double startPosition[2] = {mDragStartAbs.x, mDragStartAbs.y};
    const double startSize[2] = {mDragStartAbs.width, mDragStartAbs.height};
    for (int axis = 0; axis < 2; ++axis) {
        if (!mLayout || !(mDragAxes & (growEdge[axis] | moveEdge[axis])))
            continue;
        LPlacementRule position;
        LSizeRule size;
        mLayout->GetAxisPlacement(axis, position, size);
        const double d = On(offset, axis);
        if (mDragAxes & growEdge[axis])
            size.abs = startSize[axis] + d;
        if (mDragAxes & moveEdge[axis]) {
            const double scrolled = position.isDocked ? On(scroll, axis) - On(mDragStartScroll, axis) : 0;
            position.abs = startPosition[axis] + d - scrolled;
            size.abs = startSize[axis] - d;
        }
        SetAxisPlacement(axis, position, size);
    }
}

void LControl::DragMovePosition(const PointT<double>& offset)
{
    const PointT<double> scroll = ParentScroll(*this);
    const double startPosition[2] = {mDragStartAbs.x, mDragStartAbs.y};
    for (int axis = 0; axis < 2; ++axis) {
        if (!mLayout || !(mDragAxes & (1 << axis)))
            continue;
        LPlacementRule position;
        LSizeRule size;
        mLayout->GetAxisPlacement(axis, position, size);
        const double scrolled = position.isDocked ? On(scroll, axis) - On(mDragStartScroll, axis) : 0;
        position.abs = startPosition[axis] + On(offset, axis) - scrolled;
        SetAxisPlacement(axis, position, size);
    }
}

void LControl::DragTrackDropTarget(const PointT<double>& pointerInRoot)
{
    RCPtr<LRootWindow> root = GetRootWindow();
    if (!root)
        return;
    RCPtr<LControl> self(this);
    const PointT<int> at(RoundToInt(pointerInRoot.x), RoundToInt(pointerInRoot.y));
    RCPtr<LControl> hit;
    {
        HitTestExclusion excluded;
        excluded.Add(self);
        PointT<int> inControl;
        hit = root->HitTest(at, inControl);
    }
    RCPtr<LControl> target;
    if (hit)
        hit->GetDropTarget(target, self, pointerInRoot);
    IControlServices& services = GetControlServices();
    if (target != mDropTarget) {
        if (RCPtr<LControl> old = mDropTarget) {
            old->StopAutoScroll(0);
            old->StopAutoScroll(1);
            old->OnDragLeave(self);
        }
        mDropTarget = target;
        if (target) {
            root->SetCursor(services.LoadCursor(UI_CURSOR_DROP_MOVE));
            target->OnDragEnter(self);
        }
    }
    RCPtr<LControl> current = mDropTarget;
    if (!current) {
        root->SetCursor(services.LoadCursor(UI_CURSOR_NO_DROP));
        return;
    }
    RectT<double> targetInRoot;
    current->GetRectInRootWindow(targetInRoot);
    const PointT<double> inTarget{pointerInRoot.x - targetInRoot.x, pointerInRoot.y - targetInRoot.y};
    current->OnDragOver(self, inTarget);
    // The target scrolls while the pointer is near one of the edges it allows.
    RectT<double> client;
    current->GetClientRect(client);
    RectT<double> view;
    current->GetViewRect(view);
    const PointT<double> inClient{inTarget.x - client.x + view.x, inTarget.y - client.y + view.y};
    const bool cancelled[2] = {false, false};
    DragScrollEdges(current, inClient, view, view, current->GetDropScrollEdges(self), cancelled);
}

void LControl::DragScrollEdges(const RCPtr<LControl>& scroller, const PointT<double>& pointer,
                               const RectT<double>& zone, const RectT<double>& view, int edges,
                               const bool cancelled[2])
{
    RCPtr<LControl> self(this);
    RectT<double> range;
    scroller->GetMaxScrollOffset(range);
    const int lowEdge[2] = {kEdgeLeft, kEdgeTop};
    const int highEdge[2] = {kEdgeRight, kEdgeBottom};
    const double zoneStart[2] = {zone.x, zone.y};
    const double zoneEnd[2] = {zone.x + zone.width, zone.y + zone.height};
    const double viewStart[2] = {view.x, view.y};
    const double viewEnd[2] = {view.x + view.width, view.y + view.height};
    const double lowest[2] = {range.x, range.y};
    const double highest[2] = {range.x + range.width, range.y + range.height};
    for (int axis = 0; axis < 2; ++axis) {
        const double p = On(pointer, axis);
        const double middle = (viewStart[axis] + viewEnd[axis]) / 2;
        double speed = 0;
        if (!cancelled[axis]) {
            // The zone narrows by as much as the limits reach past the visible area.
            const double highZone = kEdgeZone - std::clamp(zoneEnd[axis] - viewEnd[axis], 0.0, kEdgeZone);
            const double lowZone = kEdgeZone - std::clamp(viewStart[axis] - zoneStart[axis], 0.0, kEdgeZone);
            if ((edges & highEdge[axis]) && p >= middle && highZone > 0 && p >= zoneEnd[axis] - highZone)
                speed = (p - (zoneEnd[axis] - highZone) + 1) * kEdgeSpeedStep;
            else if ((edges & lowEdge[axis]) && p < middle && lowZone > 0 && p <= zoneStart[axis] + lowZone)
                speed = -((zoneStart[axis] + lowZone - p) + 1) * kEdgeSpeedStep;
        }
        if (speed != 0)
            scroller->StartAutoScroll(axis, speed, highest[axis], lowest[axis], self);
        else
            scroller->StopAutoScroll(axis);
    }
}

void LControl::OnDragEnd()
{
    RCPtr<LControl> self(this);
    if (mDragMode != 1 && mParent) {
        RCPtr<LControl> parent(mParent.Get());
        parent->StopAutoScroll(0);
        parent->StopAutoScroll(1);
    }
    if (RCPtr<LRootWindow> root = GetRootWindow())
        root->SetCursor(GetControlServices().LoadCursor(UI_CURSOR_ARROW));
    if (mDragMode == 1 && mLayout) {
        if (!mDragWasUnclipped)
            SetClipToParent(true);
        const PointT<double> scroll = ParentScroll(*this);
        for (int axis = 0; axis < 2; ++axis) {
            if (mDragWasDocked[axis])
                continue;
            LPlacementRule position;
            LSizeRule size;
            mLayout->GetAxisPlacement(axis, position, size);
            position.abs += On(scroll, axis);
            position.isDocked = false;
            SetAxisPlacement(axis, position, size);
        }
    }
    if (RCPtr<LControl> target = std::move(mDropTarget)) {
        target->StopAutoScroll(0);
        target->StopAutoScroll(1);
        target->OnDrop(self);
        target->OnDragLeave(self);
    }
}

void LControl::GetDropTarget(RCPtr<LControl>& out, const RCPtr<LControl>& dragged, const PointT<double>& point)
{
    out = nullptr;
    RCPtr<LRootWindow> root = GetRootWindow();
    std::unordered_set<const LControl*> visited;
    HitTestExclusion excluded;
    RCPtr<LControl> candidate(this);
    while (candidate) {
        if (candidate->CanAcceptDrop(dragged)) {
            out = candidate;
            return;
        }
        if (candidate->ClipsToParent()) {
            candidate = RCPtr<LControl>(candidate->GetParent());
            continue;
        }
        // Outside its parent's clipping, what lies under it is not its parent: look beneath it.
        if (!visited.insert(candidate.Get()).second || !root)
            return;
        RCPtrArray<LControl, 1, 0> below;
        candidate->GetAllDescendants(below);
        excluded.Add(candidate);
        for (int i = 0; i < below.GetCount(); ++i) {
            visited.insert(below.GetAt(i)->Get());
            excluded.Add(*below.GetAt(i));
        }
        excluded.Add(dragged);
        PointT<int> inControl;
        candidate = root->HitTest({RoundToInt(point.x), RoundToInt(point.y)}, inControl);
    }
}

}
