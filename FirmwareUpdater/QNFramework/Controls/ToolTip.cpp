#include "QNFramework/Controls/ToolTip.h"

#include <algorithm>

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/Utilities/Geometry/Rounding.h"

namespace QN {

namespace {

// UI thread only, like every tool tip.
std::uint32_t gLastHideTime = 0;

// Keeps a tip this far inside the window's width.
constexpr int kWindowMargin = 8;
// The tip's top edge below the pointer.
constexpr int kPointerGap = 20;

std::uint32_t NowMs()
{
    return GetApplicationServices().GetMilliseconds();
}

std::uint32_t Since(std::uint32_t then)
{
    return std::uint32_t(NowMs() - then);
}

// Start of an extent `size` at `wanted` that stays inside [0, limit] where it can.
long long KeepInside(long long wanted, long long size, long long limit)
{
    if (wanted + size > limit)
        wanted = limit - size;
    return std::max(wanted, 0LL);
}

}

std::uint32_t LToolTip::GetLastHideTime()
{
    return gLastHideTime;
}

QNRESULT LToolTip::ReadCreateParameters()
{
    SetNotFocusable(true);
    return S_OK;
}

QNRESULT LToolTip::PostInitialize()
{
    SetVisible(false);
    return S_OK;
}

void LToolTip::Show()
{
    RCPtr<LControl> self(this);
    if (const RCPtr<LRootWindow> root = GetRootWindow(); root && mLayout) {
        LSizeLimitRule minimum, maximum;
        mLayout->GetSizeLimits(0, minimum, maximum);
        // A width of 0 would mean "no limit": a window too narrow still gets one.
        const int widest = std::max(1, RoundToInt(double(root->GetClientRectOnScreen().width)) - kWindowMargin);
        SetAxisSizeLimits(0, minimum, LSizeLimitRule{SizeLimitKind::Self, WString(), 0, double(widest)});
    }
    mStateTime = NowMs();
    mState = Since(gLastHideTime) < kFollowOnTime ? State::Shown : State::Waiting;
    if (mState == State::Shown) {
        Place();
        SetVisible(true);
    }
    StartIdleNotifications();
}

void LToolTip::Hide()
{
    // The window may ask again before the idle pass closes the tip; by then its parent let go
    // of it, and a second removal would queue it twice.
    LControl* parent = GetParent();
    if (mRemoved || !parent)
        return;
    RCPtr<LControl> self(this);
    if (mState != State::Hidden) {
        mState = State::Hidden;
        StopIdleNotifications();
    }
    if (mLayout && mLayout->isVisible && mRect.width > 0 && mRect.height > 0)
        gLastHideTime = NowMs();
    mRemoved = true;
    RCPtr<LControl>(parent)->RemoveChildControl(self);
}

void LToolTip::OnIdle()
{
    RCPtr<LControl> self(this);
    if (mState == State::Waiting && Since(mStateTime) > kShowDelay) {
        mState = State::Shown;
        mStateTime = NowMs();
        Place();
        SetVisible(true);
    } else if (mState == State::Shown && Since(mStateTime) > kShowTime) {
        Hide();
    }
}

void LToolTip::Place()
{
    const RCPtr<LRootWindow> root = GetRootWindow();
    LControl* parent = GetParent();
    if (!root || !parent || !mLayout)
        return;
    RCPtr<LControl> self(this);
    PointT<int> pointer;
    root->GetCursorPos(pointer);
    const RectT<int> client = root->GetClientRectOnScreen();
    RectT<double> parentRect;
    parent->GetRectInRootWindow(parentRect);
    const PointT<double>& scroll = parent->GetScrollOffset();
    for (int axis = 0; axis < 2; ++axis) {
        const long long wanted = axis == 0 ? pointer.x : (long long)pointer.y + kPointerGap;
        const long long own = RoundToInt(axis == 0 ? mRect.width : mRect.height);
        const long long limit = axis == 0 ? client.width : client.height;
        const long long at = KeepInside(wanted, own, limit);
        const long long parentAt = axis == 0 ? (long long)RoundToInt(parentRect.x) - RoundToInt(scroll.x)
                                             : (long long)RoundToInt(parentRect.y) - RoundToInt(scroll.y);
        LPlacementRule position;
        LSizeRule size;
        mLayout->GetAxisPlacement(axis, position, size);
        position.toControl = PositionKind::Parent;
        position.reference = WString();
        position.rel = 0;
        position.abs = double(at - parentAt);
        SetAxisPlacement(axis, position, size);
    }
}

}
