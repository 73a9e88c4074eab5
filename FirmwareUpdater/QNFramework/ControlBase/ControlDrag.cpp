// Left drags of LControl: moving and resizing within limits, scrolling the own content with the
// pointer, drop targets, and scrolling the parent or the target while the pointer is near an edge.
#include "QNFramework/ControlBase/Control.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "QNFramework/ControlBase/CursorNames.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/HitTestExclusion.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Utilities/Geometry/Rounding.h"

namespace QN {

namespace {

// Maps axis index 0 and 1 to the DragAxes flag that allows travel along that axis;
// DragScrollOwnContent and DragMovePosition test it per axis.
constexpr DragAxes kAlong[2] = {DragAxes::X, DragAxes::Y};
// Depth of the band along an edge where DragScrollEdges starts auto-scrolling, in the coordinates
// of the pointer it is given.
constexpr double kEdgeZone = 30;
// Auto-scroll speed per unit of depth into the edge band: a pointer 10 units deep scrolls at (10 +
// 1) * 15 = 165.
constexpr double kEdgeSpeedStep = 15;

// std::clamp is undefined for an empty range (a scroll range below its start): that gives lowest.
double ClampToRange(double value, double lowest, double highest)
{
    // Example: lowest 10, highest 5 gives 10 whatever the value.
    if (highest < lowest)
        return lowest;
    return std::clamp(value, lowest, highest);
}

// Zero without a parent. Drag steps compare this against mDrag.startScroll to offset docked
// positions by how far the parent scrolled during the drag.
PointT<double> ParentScroll(const LControl& control)
{
    return control.GetParent() ? control.GetParent()->GetScrollOffset() : PointT<double>{};
}

// Axis 0 is x; any other axis is y.
double& On(PointT<double>& point, int axis)
{
    return axis == 0 ? point.x : point.y;
}

double On(const PointT<double>& point, int axis)
{
    return axis == 0 ? point.x : point.y;
}

}

// Validates by the enum's integer value, so every mode must lie between None and ScrollContent.
// The mode and axes are stored as given.
QNRESULT LControl::SetDragMode(DragMode mode, DragAxes axes)
{
    if (static_cast<int>(mode) < static_cast<int>(DragMode::None) ||
        static_cast<int>(mode) > static_cast<int>(DragMode::ScrollContent))
        return E_INVALIDARG;
    mDrag.mode = mode;
    mDrag.axes = axes;
    return S_OK;
}

void LControl::OnDragBegin()
{
    // Holds a reference to this control while the calls below run.
    RCPtr<LControl> self(this);
    const PointT<double> parentScroll = ParentScroll(*this);
    // Start size and parent scroll are only recorded for a left-button drag.
    if (mButtons.leftDrag) {
        mDrag.startSize = {mRect.width, mRect.height};
        mDrag.startScroll = parentScroll;
    }
    if (!mLayout)
        return;
    if (mDrag.mode == DragMode::MoveOverDropTargets) {
        mDrag.dropTarget = nullptr;
        // Remembers whether clipping was already off, so OnDragEnd only restores clipping this
        // drag removed.
        mDrag.wasUnclipped = !ClipsToParent();
        SetClipToParent(false);
        // Docked at its present place, the control stays put under the pointer while the parent scrolls.
        for (int axis = 0; axis < 2; ++axis) {
            LPlacementRule position;
            LSizeRule size;
            mLayout->GetAxisPlacement(axis, position, size);
            mDrag.wasDocked[axis] = position.isDocked;
            if (position.isDocked)
                continue;
            // Example: mRect.x 150 with the parent scrolled by 100 docks the axis at 50; OnDragEnd
            // adds the parent's scroll back when it undocks it.
            position.abs = (axis == 0 ? mRect.x : mRect.y) - On(parentScroll, axis);
            position.isDocked = true;
            SetAxisPlacement(axis, position, size);
        }
    }
    // Taken after the docking above, so later moves add their offsets to the docked values.
    mDrag.startAbs = {mLayout->xPosition.abs, mLayout->yPosition.abs, mLayout->xSize.abs, mLayout->ySize.abs};
}

void LControl::ResetDragReference()
{
    // Example: press point 10 with offset 25 becomes press point 35.
    mDrag.pressPoint = {mDrag.pressPoint.x + mDrag.offset.x, mDrag.pressPoint.y + mDrag.offset.y};
    // The pointer is at the new press point: the drag's travel starts again from nothing.
    mDrag.offset = {};
    mDrag.startSize = {mRect.width, mRect.height};
    mDrag.startScroll = ParentScroll(*this);
    if (mLayout)
        mDrag.startAbs = {mLayout->xPosition.abs, mLayout->yPosition.abs, mLayout->xSize.abs, mLayout->ySize.abs};
}

void LControl::DragLimitedOffset(PointT<double>& offset, bool limited[2], RectT<double>& limits)
{
    // The default limits are the parent's view, or a huge square around the origin without a
    // parent; GetDragLimits may then change them.
    if (mParent)
        mParent->GetViewRect(limits);
    else
        limits = {-kDoubleCoordinateLimit, -kDoubleCoordinateLimit, 2 * kDoubleCoordinateLimit,
                  2 * kDoubleCoordinateLimit};
    GetDragLimits(limits);
    // The pointer (press point plus offset) stays inside the limits.
    double lowest[2] = {limits.x - mDrag.pressPoint.x, limits.y - mDrag.pressPoint.y};
    double highest[2] = {limits.x + limits.width - mDrag.pressPoint.x, limits.y + limits.height - mDrag.pressPoint.y};
    if (mDrag.mode == DragMode::Resize || mDrag.mode == DragMode::ResizeAndScrollParent) {
        // A resized control keeps at least one pixel.
        if (HasAny(mDrag.axes, DragAxes::RightEdge))
            lowest[0] = std::max(lowest[0], 1 - mDrag.startSize.x);
        if (HasAny(mDrag.axes, DragAxes::LeftEdge))
            highest[0] = std::min(highest[0], mDrag.startSize.x - 1);
        if (HasAny(mDrag.axes, DragAxes::BottomEdge))
            lowest[1] = std::max(lowest[1], 1 - mDrag.startSize.y);
        if (HasAny(mDrag.axes, DragAxes::TopEdge))
            highest[1] = std::min(highest[1], mDrag.startSize.y - 1);
    }
    for (int axis = 0; axis < 2; ++axis) {
        const double wanted = On(offset, axis);
        On(offset, axis) = ClampToRange(wanted, lowest[axis], highest[axis]);
        // Set for each clamped axis; OnDragMove passes these as the axes where parent
        // auto-scrolling is cancelled.
        limited[axis] = On(offset, axis) != wanted;
    }
}

void LControl::OnDragMove(const RCPtr<LPointWithModifiersParam>& param)
{
    // A null parameter or no drag mode does nothing, and OnDragMoved is not called.
    if (!param || mDrag.mode == DragMode::None)
        return;
    RCPtr<LControl> self(this);
    // mRect plus the control-relative pointer gives the pointer in parent coordinates even after
    // the control has moved. Example: mRect.x 100, param x 20, press point 110 gives offset 10.
    PointT<double> offset{mRect.x + param->x - mDrag.pressPoint.x, mRect.y + param->y - mDrag.pressPoint.y};
    // Content scrolling uses no limits and leaves the control's own place alone.
    if (mDrag.mode == DragMode::ScrollContent) {
        DragScrollOwnContent(offset);
        OnDragMoved(param);
        return;
    }
    bool limited[2] = {false, false};
    RectT<double> limits;
    DragLimitedOffset(offset, limited, limits);
    const PointT<double> pointer{mDrag.pressPoint.x + offset.x, mDrag.pressPoint.y + offset.y};
    RectT<double> inRoot;
    GetRectInRootWindow(inRoot);
    // Where the pointer is in the window, before the move changes this control's place.
    const PointT<double> pointerInRoot{inRoot.x + pointer.x - mRect.x, inRoot.y + pointer.y - mRect.y};
    // Kept before the move; ResetDragReference folds it into the press point.
    mDrag.offset = offset;
    if (mDrag.mode == DragMode::Resize || mDrag.mode == DragMode::ResizeAndScrollParent)
        DragResize(offset);
    else
        DragMovePosition(offset);
    if (mDrag.mode == DragMode::MoveOverDropTargets)
        DragTrackDropTarget(pointerInRoot);
    // Each axis the drag uses makes both of its edges eligible, whether the drag moves or resizes.
    if ((mDrag.mode == DragMode::MoveAndScrollParent || mDrag.mode == DragMode::ResizeAndScrollParent) && mParent) {
        RCPtr<LControl> parent(mParent.Get());
        RectT<double> view;
        parent->GetViewRect(view);
        DragAxes edges = DragAxes::None;
        if (HasAny(mDrag.axes, DragAxes::X | DragAxes::RightEdge | DragAxes::LeftEdge))
            edges = edges | DragAxes::RightEdge | DragAxes::LeftEdge;
        if (HasAny(mDrag.axes, DragAxes::Y | DragAxes::TopEdge | DragAxes::BottomEdge))
            edges = edges | DragAxes::TopEdge | DragAxes::BottomEdge;
        // The pointer is in parent coordinates; the drag limits are the band's outer bounds and
        // the parent's view decides which half the pointer is in.
        DragScrollEdges(parent, pointer, limits, view, edges, limited);
    }
    OnDragMoved(param);
}

void LControl::DragScrollOwnContent(const PointT<double>& offset)
{
    // Millisecond gap between the last two moves, converted to seconds after casting the
    // difference to a 32-bit unsigned value.
    const double dt = std::uint32_t(mDrag.moveTime - mDrag.prevMoveTime) / 1000.0;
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
        // Content moves against the pointer: an offset going from 40 to 30 gives a change of 10,
        // so the scroll grows by 10.
        const double change = On(mDrag.offset, axis) - On(offset, axis);
        double velocity = change / dt;
        const double previous = On(mDrag.velocity, axis);
        // Moves less than 0.2 s apart average the new velocity with the previous one. Velocity is
        // kept for every axis, including axes that do not scroll.
        if (previous != 0 && dt < 0.2)
            velocity = (velocity + previous) / 2;
        On(mDrag.velocity, axis) = velocity;
        if (HasAny(mDrag.axes, kAlong[axis]) && change != 0) {
            On(scroll, axis) = ClampToRange(On(mScrollOffset, axis) + change, lowest[axis], highest[axis]);
            scrolled = true;
        }
    }
    if (scrolled)
        SetScrollOffset(scroll);
    // Only updated once a move has actually been applied.
    mDrag.offset = offset;
}

void LControl::DragResize(const PointT<double>& offset)
{
    const PointT<double> scroll = ParentScroll(*this);
    const DragAxes growEdge[2] = {DragAxes::RightEdge, DragAxes::BottomEdge};
    const DragAxes moveEdge[2] = {DragAxes::LeftEdge, DragAxes::TopEdge};
    const double startPosition[2] = {mDrag.startAbs.x, mDrag.startAbs.y};
    const double startSize[2] = {mDrag.startAbs.width, mDrag.startAbs.height};
    for (int axis = 0; axis < 2; ++axis) {
        // An axis is skipped without a layout or when neither of its edges is dragged.
        if (!mLayout || !HasAny(mDrag.axes, growEdge[axis] | moveEdge[axis]))
            continue;
        LPlacementRule position;
        LSizeRule size;
        mLayout->GetAxisPlacement(axis, position, size);
        const double d = On(offset, axis);
        if (HasAny(mDrag.axes, growEdge[axis]))
            size.abs = startSize[axis] + d;
        // A moved edge shifts the position by d and shrinks the size by d, so the opposite edge
        // stays put. Example: start x 40, width 100, d 15 gives x 55, width 85. When both edges
        // are set, this size wins.
        if (HasAny(mDrag.axes, moveEdge[axis])) {
            // A docked axis is placed against the view, so parent scrolling since the drag began
            // is subtracted.
            const double scrolled = position.isDocked ? On(scroll, axis) - On(mDrag.startScroll, axis) : 0;
            position.abs = startPosition[axis] + d - scrolled;
            size.abs = startSize[axis] - d;
        }
        SetAxisPlacement(axis, position, size);
    }
}

void LControl::DragMovePosition(const PointT<double>& offset)
{
    const PointT<double> scroll = ParentScroll(*this);
    const double startPosition[2] = {mDrag.startAbs.x, mDrag.startAbs.y};
    for (int axis = 0; axis < 2; ++axis) {
        if (!mLayout || !HasAny(mDrag.axes, kAlong[axis]))
            continue;
        LPlacementRule position;
        LSizeRule size;
        mLayout->GetAxisPlacement(axis, position, size);
        const double scrolled = position.isDocked ? On(scroll, axis) - On(mDrag.startScroll, axis) : 0;
        // Example: start 40, offset 25, docked with the parent scrolled 10 further since the start
        // gives 55.
        position.abs = startPosition[axis] + On(offset, axis) - scrolled;
        SetAxisPlacement(axis, position, size);
    }
}

void LControl::DragTrackDropTarget(const PointT<double>& pointerInRoot)
{
    // Without a root window the drop target and cursor are left unchanged.
    RCPtr<LRootWindow> root = GetRootWindow();
    if (!root)
        return;
    RCPtr<LControl> self(this);
    const PointT<int> at(RoundToInt(pointerInRoot.x), RoundToInt(pointerInRoot.y));
    RCPtr<LControl> hit;
    {
        // The exclusion lasts only for this block, so the dragged control is skipped by this hit
        // test but not by GetDropTarget, which sets up its own exclusions.
        HitTestExclusion excluded;
        excluded.Add(self);
        PointT<int> inControl;
        hit = root->HitTest(at, inControl);
    }
    RCPtr<LControl> target;
    if (hit)
        hit->GetDropTarget(target, self, pointerInRoot);
    IControlServices& services = GetControlServices();
    // On a change the old target stops both auto-scrolls and gets OnDragLeave before the new one
    // gets the drop cursor and OnDragEnter.
    if (target != mDrag.dropTarget) {
        if (RCPtr<LControl> old = mDrag.dropTarget) {
            old->StopAutoScroll(0);
            old->StopAutoScroll(1);
            old->OnDragLeave(self);
        }
        mDrag.dropTarget = target;
        if (target) {
            root->SetCursor(services.LoadCursor(UI_CURSOR_DROP_MOVE));
            target->OnDragEnter(self);
        }
    }
    RCPtr<LControl> current = mDrag.dropTarget;
    // With no target the no-drop cursor is shown and no target scrolling happens.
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
    // Target-relative pointer moved into the target's content coordinates: minus the client
    // origin, plus the view origin.
    const PointT<double> inClient{inTarget.x - client.x + view.x, inTarget.y - client.y + view.y};
    const bool cancelled[2] = {false, false};
    // The view is both the band's bounds and the visible area, so the bands are never narrowed,
    // and no axis is cancelled.
    DragScrollEdges(current, inClient, view, view, current->GetDropScrollEdges(self), cancelled);
}

// Per axis, the pointer's half of the view picks the edge to test; a pointer in that edge's band
// starts auto-scroll with a speed that grows with its depth, otherwise that axis stops.
void LControl::DragScrollEdges(const RCPtr<LControl>& scroller, const PointT<double>& pointer,
                               const RectT<double>& zone, const RectT<double>& view, DragAxes edges,
                               const bool cancelled[2])
{
    RCPtr<LControl> self(this);
    RectT<double> range;
    scroller->GetMaxScrollOffset(range);
    const DragAxes lowEdge[2] = {DragAxes::LeftEdge, DragAxes::TopEdge};
    const DragAxes highEdge[2] = {DragAxes::RightEdge, DragAxes::BottomEdge};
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
            // Example: bounds ending at 200, band 30, pointer at 185 gives (185 - 170 + 1) * 15 =
            // 240, a positive speed; the low edge gives a negative one.
            if (HasAny(edges, highEdge[axis]) && p >= middle && highZone > 0 && p >= zoneEnd[axis] - highZone)
                speed = (p - (zoneEnd[axis] - highZone) + 1) * kEdgeSpeedStep;
            else if (HasAny(edges, lowEdge[axis]) && p < middle && lowZone > 0 && p <= zoneStart[axis] + lowZone)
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
    // Parent auto-scrolling is only started outside the drop-target mode, so only those modes stop
    // it here.
    if (mDrag.mode != DragMode::MoveOverDropTargets && mParent) {
        RCPtr<LControl> parent(mParent.Get());
        parent->StopAutoScroll(0);
        parent->StopAutoScroll(1);
    }
    if (RCPtr<LRootWindow> root = GetRootWindow())
        root->SetCursor(GetControlServices().LoadCursor(UI_CURSOR_ARROW));
    if (mDrag.mode == DragMode::MoveOverDropTargets && mLayout) {
        // Clipping is restored only when it was on before the drag.
        if (!mDrag.wasUnclipped)
            SetClipToParent(true);
        const PointT<double> scroll = ParentScroll(*this);
        for (int axis = 0; axis < 2; ++axis) {
            if (mDrag.wasDocked[axis])
                continue;
            LPlacementRule position;
            LSizeRule size;
            mLayout->GetAxisPlacement(axis, position, size);
            // Undoes the docking made in OnDragBegin. Example: docked at 50 with the parent now
            // scrolled 120 gives 170 in content coordinates.
            position.abs += On(scroll, axis);
            position.isDocked = false;
            SetAxisPlacement(axis, position, size);
        }
    }
    // Moving out of mDrag clears the stored target before its callbacks run; OnDrop comes before
    // OnDragLeave.
    if (RCPtr<LControl> target = std::move(mDrag.dropTarget)) {
        target->StopAutoScroll(0);
        target->StopAutoScroll(1);
        target->OnDrop(self);
        target->OnDragLeave(self);
    }
}

// Walks up from this control and returns the first that accepts the dragged one, or null. A
// clipping candidate defers to its parent. A non-clipping one lies over unrelated controls, so the
// point is hit-tested again with it, its descendants and the dragged control excluded.
void LControl::GetDropTarget(RCPtr<LControl>& out, const RCPtr<LControl>& dragged, const PointT<double>& point)
{
    out = nullptr;
    RCPtr<LRootWindow> root = GetRootWindow();
    std::unordered_set<const LControl*> visited;
    // Exclusions pile up over the whole walk, so each new hit test skips every non-clipping
    // subtree already tried.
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
