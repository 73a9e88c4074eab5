// The root window's input dispatch: which control a pointer, wheel or key event is for, and the
// window-wide bookkeeping of focus, hover, tool tip, capture and buttons held.
#include "QNFramework/ControlBase/RootWindow.h"

#include <climits>

#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/Utilities/Geometry/Rounding.h"
#include "QNFramework/ControlBase/WindowOSServices.h"

namespace QN {

namespace {

// A control counts as attached while it still has a parent or a root window. A control that has
// lost both is one that left the tree meanwhile, and it gets no more mouse-leave calls.
bool IsAttached(LControl& control)
{
    return control.GetParent() || control.GetRootWindow();
}

}

// ---- hit test and hover ----

RCPtr<LControl> LRootWindow::FindControlAtPoint(const PointT<int>& position, PointT<int>& inControl, bool updateHover)
{
    // On a miss the caller gets (0, 0) as the local point.
    inControl = {};
    RCPtr<LControl> found;
    if (RCPtr<LControl> root = mRootControl) {
        const RectT<double>& rect = root->GetRect();
        int level = INT_MIN;
        // The root's offset is subtracted with saturation, so extreme client coordinates clamp
        // instead of overflowing int. Example: position.x 10 with a root at x 2.4 rounds to 2 and
        // gives a local x of 8.
        root->FindControlAtPoint(found,
                                 {SaturatingSubtract(position.x, RoundToInt(rect.x)),
                                  SaturatingSubtract(position.y, RoundToInt(rect.y))},
                                 true, inControl, level);
    }
    // Hover is updated even when nothing was found. A pointer over no control therefore clears the
    // hover and sends the old control its leave.
    if (updateHover)
        SetHoverControl(found);
    return found;
}

RCPtr<LControl> LRootWindow::HitTest(const PointT<int>& position, PointT<int>& inControl)
{
    return FindControlAtPoint(position, inControl, false);
}

// The control's rectangle in root-window coordinates is rounded before subtracting. Example: point
// (50, 30) over a control at (20.6, 10) rounds to (21, 10) and gives (29, 20).
PointT<int> LRootWindow::ClientToControl(const LControl& control, const PointT<int>& position)
{
    RectT<double> inRoot;
    control.GetRectInRootWindow(inRoot);
    return {SaturatingSubtract(position.x, RoundToInt(inRoot.x)), SaturatingSubtract(position.y, RoundToInt(inRoot.y))};
}

QNRESULT LRootWindow::SetHoverControl(const RCPtr<LControl>& control)
{
    // Keeps this window alive while the leave, enter and tool tip calls below run code that may
    // drop it.
    RCPtr<LRootWindow> self(this);
    // While a control holds the mouse, no other control is under the pointer.
    RCPtr<LControl> hover = control;
    if (mCaptureControl && hover != mCaptureControl)
        hover = nullptr;
    if (hover == mHoverControl)
        return S_FALSE;

    // The tool tip changes only for a hover that is not the capturing control. A candidate whose
    // text is empty counts as no tool tip at all.
    if (hover && hover != mCaptureControl) {
        RCPtr<LControl> candidate;
        hover->FindToolTipControl(candidate);
        if (candidate) {
            WString text;
            candidate->GetToolTipText(text);
            if (text.IsEmpty())
                candidate = nullptr;
        }
        // The old tip is hidden before the new one is shown. Moving between controls that share
        // one tool tip control neither hides nor reshows it.
        if (candidate != mToolTipControl) {
            if (RCPtr<LControl> old = std::move(mToolTipControl))
                old->ShowToolTip(false);
            mToolTipControl = candidate;
            if (candidate)
                candidate->ShowToolTip(true);
        }
    }

    // A control closed meanwhile is only let go.
    if (RCPtr<LControl> old = std::move(mHoverControl); old && IsAttached(*old))
        old->OnMouseLeave();
    // The new hover is stored before OnMouseEnter runs. A call back into SetHoverControl with the
    // same control then returns S_FALSE.
    mHoverControl = hover;
    if (hover)
        hover->OnMouseEnter();
    return S_OK;
}

void LRootWindow::HideToolTip()
{
    if (RCPtr<LControl> shown = mToolTipControl)
        shown->ShowToolTip(false);
}

// ---- pointer ----

bool LRootWindow::AcceptsPointerInput()
{
    return mOSServices && mOSServices->IsActive();
}

RCPtr<LControl> LRootWindow::FindPointerTarget(const PointT<int>& position, PointT<int>& inControl)
{
    // While a control holds the mouse, it gets the event even outside its bounds, and hover is
    // left as it was.
    if (RCPtr<LControl> capture = mCaptureControl) {
        inControl = ClientToControl(*capture, position);
        return capture;
    }
    return FindControlAtPoint(position, inControl, true);
}

void LRootWindow::OnMouseButton(MouseAction action, int button, int modifiers, const PointT<int>& position, int pointerIndex)
{
    if (!AcceptsPointerInput())
        return;
    RCPtr<LRootWindow> self(this);
    PointT<int> pointer;
    GetCursorPos(pointer);
    // A press away from the last known cursor point is first sent as a move. Hover and the hit
    // test then match the press position.
    if (pointer != position)
        OnMouseMove(position, modifiers, pointerIndex);
    HideToolTip();

    // Only pointers 0 to 9 are tracked; any other index is dispatched all the same.
    int* held = pointerIndex >= 0 && pointerIndex < int(mPointerButtons.size())
                    ? &mPointerButtons[std::size_t(pointerIndex)]
                    : nullptr;
    PointT<int> local;
    switch (action) {
    case MouseAction::Press:
    case MouseAction::DoubleClick: {
        const bool doubleClick = action == MouseAction::DoubleClick;
        // A double click does not set the button's bit in the held mask; an ordinary press does.
        if (held && !doubleClick)
            *held |= button;
        RCPtr<LControl> target = FindPointerTarget(position, local);
        if (!target)
            return;
        RCPtr<LMouseButtonParam> param =
            LMouseButtonParam::Create(button, local, modifiers, doubleClick, GetMouseButtonState(), pointerIndex);
        // A button value that IsMouseButton rejects still updates the held mask, but it neither
        // changes the double-click bits nor reaches the control.
        if (!param || !IsMouseButton(button))
            return;
        // The release that follows carries the double click.
        if (doubleClick)
            mDoubleClickButtons |= button;
        else
            mDoubleClickButtons &= ~button;
        target->OnMouseDown(param);
        return;
    }
    case MouseAction::Release: {
        if (held)
            *held &= ~button;
        // Releases go only to the control holding the mouse. Without one, only the held bit is
        // cleared.
        RCPtr<LControl> capture = mCaptureControl;
        if (!capture)
            return;
        local = ClientToControl(*capture, position);
        if (!IsMouseButton(button))
            return;
        const bool doubleClick = (mDoubleClickButtons & button) != 0;
        mDoubleClickButtons &= ~button;
        RCPtr<LMouseButtonParam> param =
            LMouseButtonParam::Create(button, local, modifiers, doubleClick, GetMouseButtonState(), pointerIndex);
        if (param)
            capture->OnMouseUp(param);
        return;
    }
    default:
        return;
    }
}

void LRootWindow::OnMouseMove(const PointT<int>& position, int modifiers, int pointerIndex)
{
    if (!AcceptsPointerInput())
        return;
    RCPtr<LRootWindow> self(this);
    PointT<int> local;
    RCPtr<LControl> target;
    if (RCPtr<LControl> capture = mCaptureControl) {
        // Hover still follows the pointer, so the capturing control learns when it left it.
        FindControlAtPoint(position, local, true);
        target = capture;
        local = ClientToControl(*capture, position);
    } else {
        target = FindControlAtPoint(position, local, true);
    }
    if (!target)
        return;
    if (RCPtr<LPointWithModifiersParam> param = LPointWithModifiersParam::Create(local, modifiers, pointerIndex))
        target->OnMouseMove(param);
}

void LRootWindow::OnMouseWheel(const PointT<int>& position, int modifiers, WheelDirection direction)
{
    if (!AcceptsPointerInput())
        return;
    RCPtr<LRootWindow> self(this);
    HideToolTip();
    PointT<int> local;
    RCPtr<LControl> target = FindPointerTarget(position, local);
    if (!target)
        return;
    // The wheel's position stays in root-window coordinates.
    RCPtr<LMouseWheelParam> param = LMouseWheelParam::Create(position, modifiers, direction);
    if (!param)
        return;
    const bool horizontal = direction == WheelDirection::Left || direction == WheelDirection::Right;
    auto deliver = [&](LControl& to) { return horizontal ? to.OnMouseHWheel(param) : to.OnMouseWheel(param); };
    // When the target answers S_FALSE, the focused control is offered the same event.
    if (deliver(*target) == S_FALSE)
        if (RCPtr<LControl> focused = mFocusedControl)
            deliver(*focused);
}

void LRootWindow::OnCaptureLost()
{
    // The local copy keeps the control alive through EndMouseCapture, which may call
    // ReleaseCaptureControl.
    RCPtr<LControl> capture = mCaptureControl;
    if (!capture)
        return;
    capture->EndMouseCapture();
    // A control that did not count itself as holding the mouse does not call back; it must
    // not go on receiving every pointer event.
    if (mCaptureControl == capture)
        mCaptureControl = nullptr;
}

QNRESULT LRootWindow::SetCaptureControl(const RCPtr<LControl>& control)
{
    if (!control)
        return E_INVALIDARG;
    RCPtr<LRootWindow> self(this);
    // A different control already holding the mouse is told it lost it before the new one is
    // stored. Setting the same control again only reassigns it.
    if (RCPtr<LControl> old = mCaptureControl; old && old != control)
        old->EndMouseCapture();
    mCaptureControl = control;
    return S_OK;
}

QNRESULT LRootWindow::ReleaseCaptureControl(const RCPtr<LControl>& control)
{
    // Only the current holder can release; any other control gets S_FALSE and changes nothing.
    if (mCaptureControl != control)
        return S_FALSE;
    mCaptureControl = nullptr;
    return S_OK;
}

// ---- keys and focus ----

void LRootWindow::OnKey(const RCPtr<LKeyParam>& key)
{
    RCPtr<LRootWindow> self(this);
    HideToolTip();
    if (RCPtr<LControl> focused = mFocusedControl; focused && key)
        focused->OnKey(key);
}

QNRESULT LRootWindow::SetFocusedControl(const RCPtr<LControl>& control)
{
    // The focus is only recorded here; neither the old nor the new control is called.
    mFocusedControl = control;
    return S_OK;
}

QNRESULT LRootWindow::OnControlLostFocus(const RCPtr<LControl>& control)
{
    // A null control clears whatever has focus. The control that loses focus is kept as
    // remembered, so OnSetFocus can give it back.
    if (control && control != mFocusedControl)
        return S_FALSE;
    mRememberedControl = std::move(mFocusedControl);
    return S_OK;
}

void LRootWindow::OnSetFocus()
{
    RCPtr<LRootWindow> self(this);
    if (!mFocusedControl) {
        // The remembered control gets focus back only while its top-level control still belongs to
        // this window. In every other case the root control gets the focus.
        if (RCPtr<LControl> remembered = mRememberedControl;
            remembered && remembered->GetTopLevelControl()->GetRootWindow().Get() == this) {
            remembered->SetFocus(true);
            return;
        }
    }
    if (RCPtr<LControl> root = mRootControl)
        root->SetFocus(true);
}

void LRootWindow::OnKillFocus()
{
    RCPtr<LRootWindow> self(this);
    // Clearing hover sends the control under the pointer its leave when the window loses focus.
    SetHoverControl(nullptr);
    if (RCPtr<LControl> root = mRootControl) {
        root->SetFocus(true);
        root->KillFocus();
    }
}

QNRESULT LRootWindow::MoveFocusToNextWindow(const RCPtr<LKeyParam>& key)
{
    // Tabbing out of the window only happens in an active, non-modal window.
    if (!mOSServices || !mOSServices->IsActive() || mOSServices->IsModal())
        return S_FALSE;
    RCPtr<LRootWindow> self(this);
    // With no key given, the move goes forwards; Shift makes it go backwards.
    const bool backwards = key && (key->keyCode.code & KeyCode::kShift) != 0;
    IControlServices& services = GetControlServices();
    const int count = services.GetRootWindowCount();
    // With one root window or none, focus stays in this tree. The root loses it, then gets it back
    // with true for forwards and false for backwards.
    if (count <= 1) {
        if (RCPtr<LControl> root = mRootControl) {
            root->KillFocus();
            root->SetFocus(!backwards);
        }
        return S_OK;
    }
    // The index wraps around both ends. Example: with a count of 3 at index 0, a backwards move
    // gives -1, which becomes 2.
    int index = services.IndexOfRootWindow(this) + (backwards ? -1 : 1);
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
    RCPtr<LRootWindow> next = services.GetRootWindowAt(index);
    // Only a next window that is not already active is asked to take focus.
    if (IWindowOSServices* os = next ? next->GetOSServices() : nullptr; os && !os->IsActive())
        os->SetFocus();
    return S_OK;
}

}
