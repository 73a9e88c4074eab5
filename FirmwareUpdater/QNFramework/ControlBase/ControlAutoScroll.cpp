// Timed scrolling of LControl: per axis a speed that the idle passes turn into scroll steps, for
// edge scrolling during a drag and for the flick after a fast release.
#include "QNFramework/ControlBase/Control.h"

#include <algorithm>
#include <cmath>

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Runtime/ApplicationServices.h"

namespace QN {

namespace {

// A flick keeps its speed this long after the release, then slows by this much per second.
constexpr std::uint32_t kFlickHoldMs = 1000;
constexpr double kFlickSlowdown = 1000;

bool IsAxis(int axis)
{
    return axis == 0 || axis == 1;
}

}

QNRESULT LControl::StartAutoScroll(int axis, double speed, double highest, double lowest,
                                   const RCPtr<LControl>& dragged)
{
    // A speed or bound that is not a number would reach the scroll offset as one.
    if (!IsAxis(axis) || !std::isfinite(speed) || !std::isfinite(highest) || !std::isfinite(lowest))
        return E_INVALIDARG;
    AutoScrollAxis& state = mAutoScroll[axis];
    state.speed = speed;
    // A range whose highest lies below its lowest holds the offset at the lowest.
    state.highest = std::max(highest, lowest);
    state.lowest = lowest;
    state.dragged = dragged;
    if (!state.active) {
        state.active = true;
        state.carry = 0;
        state.stepTime = GetApplicationServices().GetTime();
        StartIdleNotifications();
    }
    return S_OK;
}

QNRESULT LControl::StopAutoScroll(int axis)
{
    if (!IsAxis(axis))
        return E_INVALIDARG;
    AutoScrollAxis& state = mAutoScroll[axis];
    state.dragged = nullptr;
    if (!state.active)
        return S_FALSE;
    state.active = false;
    state.flick = false;
    state.carry = 0;
    StopIdleNotifications();
    return S_OK;
}

bool LControl::IsAutoScrolling(int axis) const
{
    return IsAxis(axis) && mAutoScroll[axis].active;
}

bool LControl::IsFlicking(int axis) const
{
    return IsAxis(axis) && mAutoScroll[axis].flick;
}

double LControl::GetAutoScrollSpeed(int axis) const
{
    return IsAxis(axis) ? mAutoScroll[axis].speed : 0;
}

void LControl::AdvanceAutoScroll()
{
    if (!mAutoScroll[0].active && !mAutoScroll[1].active)
        return;
    RCPtr<LControl> self(this);
    IApplicationServices& services = GetApplicationServices();
    const double now = services.GetTime();
    const std::uint32_t nowMs = services.GetMilliseconds();
    for (int axis = 0; axis < 2; ++axis) {
        AutoScrollAxis& state = mAutoScroll[axis];
        if (!state.active)
            continue;
        // Measured once: the step and the flick's slowdown use the same interval.
        const double elapsed = now - state.stepTime;
        state.stepTime = now;
        // Whole pixels only; the rest is carried, so a slow speed on a fast tick still moves.
        const double exact = state.speed * elapsed + state.carry;
        const double delta = std::round(exact);
        state.carry = exact - delta;
        if (delta != 0) {
            PointT<double> offset = mScrollOffset;
            double& moved = axis == 0 ? offset.x : offset.y;
            moved = std::clamp(moved + delta, state.lowest, state.highest);
            SetScrollOffset(offset);
            if (RCPtr<LControl> dragged = state.dragged) {
                // The dragged control follows the pointer over the content that moved under it.
                if (RCPtr<LRootWindow> root = GetRootWindow()) {
                    PointT<int> pointer;
                    root->GetCursorPos(pointer);
                    dragged->OnDragMove(
                        LPointWithModifiersParam::Create(LRootWindow::ClientToControl(*dragged, pointer), 0, 0));
                }
            }
        }
        if (!state.active || !state.flick || std::uint32_t(nowMs - mDrag.releaseTime) <= kFlickHoldMs)
            continue;
        const double slowdown = std::round(kFlickSlowdown * elapsed);
        if (std::abs(state.speed) <= slowdown)
            StopAutoScroll(axis);
        else
            state.speed -= std::copysign(slowdown, state.speed);
    }
}

}
