// Pointer input of LControl: press, release, click, capture, the drag threshold, the wheel chain
// and the cursor.
#include "QNFramework/ControlBase/Control.h"

#include <algorithm>
#include <cstdlib>

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/CursorNames.h"
#include "QNFramework/ControlBase/HitTestExclusion.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/Utilities/Geometry/Rounding.h"

namespace QN {

namespace {

// Clears a flag however the scope ends.
class FlagScope {
public:
    // The flag is true for the object's lifetime and false after it.
    explicit FlagScope(bool& flag) : mFlag(flag) { mFlag = true; }
    ~FlagScope() { mFlag = false; }
    // Copies are deleted: a copy would clear the same flag when it was destroyed.
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    // The referenced flag must outlive the scope object.
    bool& mFlag;
};

// Each control is asked in turn until one uses the turn. A control that lies outside its
// parent's clipping (or whose parent does) passes the turn to whatever is under the pointer once
// it and the controls already asked are out of the way; any other passes it to its parent.
QNRESULT RunWheelChain(LControl& start, const RCPtr<LMouseWheelParam>& param)
{
    if (!param)
        return -1;
    const WheelDirection way = param->direction;
    // The direction, not the entry point, picks the handler. Towards or away from the user is
    // vertical, left or right is horizontal, and any other direction is rejected.
    const bool vertical = way == WheelDirection::TowardsUser || way == WheelDirection::AwayFromUser;
    if (!vertical && way != WheelDirection::Left && way != WheelDirection::Right)
        return E_INVALIDARG;
    HitTestExclusion asked;
    RCPtr<LControl> current(&start);
    while (current) {
        asked.Add(current);
        const QNRESULT answer = vertical ? current->OnVerticalWheel(param) : current->OnHorizontalWheel(param);
        // Any answer other than S_FALSE ends the chain, errors included.
        if (answer != S_FALSE)
            return answer;
        LControl* parent = current->GetParent();
        // A control clipped by a clipping parent passes the turn to that parent. At the top,
        // parent is null, so the loop ends with S_FALSE.
        if (current->ClipsToParent() && (!parent || parent->ClipsToParent())) {
            current = RCPtr<LControl>(parent);
            continue;
        }
        RCPtr<LRootWindow> root = current->GetRootWindow();
        if (!root)
            break;
        PointT<int> inControl;
        // The controls asked are excluded, so the walk cannot come back to one of them.
        current = root->FindControlAtPoint({param->x, param->y}, inControl, true);
    }
    return S_FALSE;
}

}

QNRESULT LControl::OnMouseEnter()
{
    RCPtr<LControl> self(this);
    // Hover changes go through UpdateConditions, which also swaps the cursor and sends the hover
    // notifications.
    mHover = true;
    UpdateConditions();
    return S_OK;
}

QNRESULT LControl::OnMouseLeave()
{
    RCPtr<LControl> self(this);
    mHover = false;
    UpdateConditions();
    return S_OK;
}

QNRESULT LControl::OnMouseDown(const RCPtr<LMouseButtonParam>& param)
{
    if (!param || !IsMouseButton(param->button))
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    // A press while a capture is running, e.g. a second button, skips the reachability test and
    // the focus; only the first press begins a capture.
    const bool hadCapture = mCapture;
    if (!hadCapture) {
        if (!IsReachable())
            return S_FALSE;
        // Mirrors the flag tests of CanTakeFocus: a not-focusable control, or one under a
        // not-focusable ancestor without its own override, passes the focus up.
        const bool passFocusUp =
            mNotFocusable || (mParent && !mFocusableInsideUnfocusable && mParent->IsNotFocusable(true));
        if (!passFocusUp)
            SetFocus(true);
        else if (mParent) // A top control has nobody to pass the focus to.
            RCPtr<LControl>(mParent.Get())->TakeFocusFromClick(self);
    }
    switch (param->button) {
    case kMouseButtonLeft:
        // The left press is kept until the capture ends.
        mDrag.lastPress = param;
        OnLeftMouseDown(param);
        break;
    case kMouseButtonMiddle:
        OnMiddleMouseDown(param);
        break;
    default:
        OnRightMouseDown(param);
        break;
    }
    SendFromSelf(kNidMouseDown, param);
    // The capture begins after the handlers and the mouse-down notification. Its condition update
    // is where listeners choose the drag mode.
    if (!hadCapture)
        BeginMouseCapture(param->button, param->x, param->y);
    return S_OK;
}

QNRESULT LControl::BeginMouseCapture(int button, int x, int y)
{
    if (mCapture || !IsReachable())
        return S_FALSE;
    // Button 0 captures without a button. Any other value must be a mouse button that the root
    // reports as held.
    if (button != 0 && !IsMouseButton(button))
        return S_FALSE;
    RCPtr<LControl> self(this);
    RCPtr<LRootWindow> root = GetRootWindow();
    if (button != 0 && (!root || !(root->GetMouseButtonState() & button)))
        return S_FALSE;
    // Stored in parent coordinates: a press at x 5 in a control at mRect.x 100 gives 105.
    // OnMouseMove converts it back with the current mRect.
    mDrag.pressPoint = {double(x) + mRect.x, double(y) + mRect.y};
    mDrag.offset = {};
    // A new press stops any flick scrolling on either axis.
    for (int axis = 0; axis < 2; ++axis)
        if (mAutoScroll[axis].flick)
            StopAutoScroll(axis);
    mCapture = true;
    mDrag.prevMoveTime = GetApplicationServices().GetMilliseconds();
    mDrag.velocity = {};
    if (root)
        root->SetCaptureControl(self);
    bool* down = nullptr;
    bool* drag = nullptr;
    switch (button) {
    case kMouseButtonLeft:
        down = &mButtons.leftDown;
        drag = &mButtons.leftDrag;
        // Every left press chooses its drag mode afresh, while it is being announced.
        mDrag.mode = DragMode::None;
        break;
    case kMouseButtonMiddle:
        down = &mButtons.middleDown;
        drag = &mButtons.middleDrag;
        break;
    case kMouseButtonRight:
        down = &mButtons.rightDown;
        drag = &mButtons.rightDrag;
        break;
    default:
        break;
    }
    if (down)
        *down = true;
    UpdateConditions();
    // A threshold of 0 turns the press into a drag at once. The flags are tested again because
    // listeners of the first update may have ended the capture.
    if (mDrag.threshold == 0 && down && *down && mCapture) {
        *down = false;
        *drag = true;
        UpdateConditions();
        // The first drag move is reported at the press point.
        if (button == kMouseButtonLeft && mButtons.leftDrag && mDrag.mode != DragMode::None)
            OnDragMove(LPointWithModifiersParam::Create({x, y}, 0, 0));
    }
    return S_OK;
}

QNRESULT LControl::OnMouseMove(const RCPtr<LPointWithModifiersParam>& param)
{
    if (!param)
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    mDrag.moveTime = GetApplicationServices().GetMilliseconds();
    // The move at the press point below runs with the button flags still set: it must not start
    // the drag a second time (with a threshold of 0 it would, without end).
    if ((mButtons.leftDown || mButtons.middleDown || mButtons.rightDown) && !mDrag.starting) {
        const PointT<int> press(RoundToInt(mDrag.pressPoint.x - mRect.x), RoundToInt(mDrag.pressPoint.y - mRect.y));
        const long long dx = std::llabs(static_cast<long long>(param->x) - press.x);
        const long long dy = std::llabs(static_cast<long long>(param->y) - press.y);
        // The distance is the larger of the two axis offsets. Example: threshold 4, press (10,10)
        // and pointer (13,14) give 4, which starts the drag. The replayed move at the press point
        // runs before the drag flags change.
        if (std::max(dx, dy) >= mDrag.threshold) {
            {
                FlagScope starting(mDrag.starting);
                OnMouseMove(LPointWithModifiersParam::Create(press, param->modifiers, param->pointerIndex));
            }
            // Only one drag flag is set, left before middle before right, and every down flag is
            // cleared.
            if (mButtons.leftDown)
                mButtons.leftDrag = true;
            else if (mButtons.middleDown)
                mButtons.middleDrag = true;
            else if (mButtons.rightDown)
                mButtons.rightDrag = true;
            mButtons.leftDown = mButtons.middleDown = mButtons.rightDown = false;
            UpdateConditions();
        }
    }
    OnMouseMoveHook(param);
    SendFromSelf(kNidMouseMove, param);
    if (mButtons.leftDrag && mDrag.mode != DragMode::None)
        OnDragMove(param);
    mDrag.prevMoveTime = mDrag.moveTime;
    return S_OK;
}

QNRESULT LControl::OnMouseUp(const RCPtr<LMouseButtonParam>& param)
{
    if (!param || !IsMouseButton(param->button))
        return E_INVALIDARG;
    // A release still counts for a captured control even if the control became unreachable.
    if (!mCapture && !IsReachable())
        return S_FALSE;
    RCPtr<LControl> self(this);
    bool click = false;
    switch (param->button) {
    case kMouseButtonLeft:
        OnLeftMouseUp(param);
        // A click is a press that never passed the threshold, or a drag with mode None, released
        // with the pointer still over the control.
        click = (mButtons.leftDown || (mButtons.leftDrag && mDrag.mode == DragMode::None)) && mHover;
        if (mButtons.leftDrag && mDrag.mode == DragMode::ScrollContent) {
            mDrag.releaseTime = GetApplicationServices().GetMilliseconds();
            // Wrapping milliseconds: the difference is right across the wrap.
            if (std::uint32_t(mDrag.releaseTime - mDrag.moveTime) < 100) {
                RectT<double> range;
                GetMaxScrollOffset(range);
                // A flick needs the release within 100 ms of the last move, e.g. a release at 250
                // after a move at 180. Each allowed axis whose velocity reaches 1000 in magnitude
                // starts an auto-scroll bounded by the maximum scroll offset.
                const double velocity[2] = {mDrag.velocity.x, mDrag.velocity.y};
                const double highest[2] = {range.width, range.height};
                for (int axis = 0; axis < 2; ++axis) {
                    if (!HasAny(mDrag.axes, axis == 0 ? DragAxes::X : DragAxes::Y) || std::abs(velocity[axis]) < 1000)
                        continue;
                    StartAutoScroll(axis, velocity[axis], highest[axis], 0, nullptr);
                    mAutoScroll[axis].flick = true;
                }
            }
        }
        break;
    case kMouseButtonMiddle:
        OnMiddleMouseUp(param);
        click = (mButtons.middleDown || (mButtons.middleDrag && mDrag.mode == DragMode::None)) && mHover;
        break;
    default:
        OnRightMouseUp(param);
        click = (mButtons.rightDown || (mButtons.rightDrag && mDrag.mode == DragMode::None)) && mHover;
        break;
    }
    SendFromSelf(kNidMouseUp, param);
    // The click was decided above: ending the capture clears the flags it depends on.
    if (mCapture && param->buttonState == 0)
        EndMouseCapture();
    // A click needs this control and all its ancestors enabled; visibility is not tested here.
    if (click && IsEnabled() && (!mParent || mParent->IsEnabled(true)))
        OnClick(param);
    return S_OK;
}

QNRESULT LControl::EndMouseCapture()
{
    if (!mCapture)
        return S_FALSE;
    RCPtr<LControl> self(this);
    mCapture = false;
    // All button flags clear before the root releases the capture and the conditions update, so
    // one update announces the end of the press.
    mButtons.leftDown = mButtons.middleDown = mButtons.rightDown = false;
    mButtons.leftDrag = mButtons.middleDrag = mButtons.rightDrag = false;
    QNRESULT result = S_OK;
    if (RCPtr<LRootWindow> root = GetRootWindow())
        result = root->ReleaseCaptureControl(self);
    UpdateConditions();
    mDrag.lastPress = nullptr;
    return result;
}

QNRESULT LControl::OnClick(const RCPtr<LMouseButtonParam>& param)
{
    if (!param)
        return E_INVALIDARG;
    switch (param->button) {
    case kMouseButtonLeft:
        return NotifyLeftClick(param);
    case kMouseButtonMiddle:
        return NotifyMiddleClick(param);
    case kMouseButtonRight:
        return NotifyRightClick(param);
    default:
        return E_INVALIDARG;
    }
}

QNRESULT LControl::NotifyLeftClick(const RCPtr<LMouseButtonParam>& param)
{
    if (!param)
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    OnLeftClick(param);
    SendFromSelf(kNidLeftClick, param);
    return S_OK;
}

QNRESULT LControl::NotifyMiddleClick(const RCPtr<LMouseButtonParam>& param)
{
    if (!param)
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    OnMiddleClick(param);
    SendFromSelf(kNidMiddleClick, param);
    return S_OK;
}

QNRESULT LControl::NotifyRightClick(const RCPtr<LMouseButtonParam>& param)
{
    if (!param)
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    OnRightClick(param);
    SendFromSelf(kNidRightClick, param);
    // The context menu opens after the right-click handlers and listeners, and only when one is
    // set.
    if (GetContextMenu())
        ShowContextMenu();
    return S_OK;
}

QNRESULT LControl::OnMouseWheel(const RCPtr<LMouseWheelParam>& param)
{
    RCPtr<LControl> self(this);
    return RunWheelChain(*this, param);
}

QNRESULT LControl::OnMouseHWheel(const RCPtr<LMouseWheelParam>& param)
{
    RCPtr<LControl> self(this);
    return RunWheelChain(*this, param);
}

QNRESULT LControl::SetDragThreshold(int pixels)
{
    // A threshold of 0 means a press becomes a drag at once (see BeginMouseCapture).
    if (pixels < 0)
        return E_INVALIDARG;
    mDrag.threshold = pixels;
    return S_OK;
}

void LControl::SetCursor(int cursor)
{
    if (cursor == mCursor)
        return;
    const int previous = mCursor;
    mCursor = cursor;
    // While not hovered, the new cursor waits; UpdateConditions installs it when hover begins.
    if (!mHover)
        return;
    const int replaced = ApplyCursor();
    // Only the cursor replaced by a control that had no cursor of its own is saved. Switching
    // between two cursors of its own keeps the first saved cursor, and that one is restored on
    // leave.
    if (previous == 0)
        mSavedCursor = replaced;
}

int LControl::ApplyCursor()
{
    RCPtr<LRootWindow> root = GetRootWindow();
    if (!root)
        return 0;
    // Without a cursor of its own the control shows the arrow. The answer is the cursor replaced,
    // or 0 without a root.
    return root->SetCursor(mCursor != 0 ? mCursor : GetControlServices().LoadCursor(UI_CURSOR_ARROW));
}

}
