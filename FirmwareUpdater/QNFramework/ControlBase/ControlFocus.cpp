// Conditions, visibility, enabled and focus switches, and focus moves of LControl.
#include "QNFramework/ControlBase/Control.h"

#include <climits>

#include "QNFramework/ControlBase/RootWindow.h"

namespace QN {

namespace {

// The condition notifications after "NID_CONDITION_CHANGE", in the order they are sent.
struct ConditionNotification {
    // Mask tested against the bits that changed; the notification goes out when any bit in it
    // changed, so one drag notification covers both the pressed and the dragging bit of a button.
    int bits;
    const wchar_t* nid;
};
// UpdateConditions walks this table front to back, so the table order is the order listeners get
// these notifications. One update can send several of them, e.g. losing focus and hover at once
// sends the has-focus one before the hover one.
constexpr ConditionNotification kConditionNotifications[] = {
    {CONDITION_HAS_FOCUS, L"NID_HAS_FOCUS_CONDITION_CHANGE"},
    {CONDITION_CONTAINS_FOCUS, L"NID_CONTAINS_FOCUS_CONDITION_CHANGE"},
    {CONDITION_HOVER, L"NID_HOVER_CONDITION_CHANGE"},
    {CONDITION_CAPTURE, L"NID_CAPTURE_CONDITION_CHANGE"},
    {CONDITION_LEFT_BUTTON_DOWN | CONDITION_LEFT_DRAG, L"NID_LEFT_DRAG_CONDITION_CHANGE"},
    {CONDITION_MIDDLE_BUTTON_DOWN | CONDITION_MIDDLE_DRAG, L"NID_MIDDLE_DRAG_CONDITION_CHANGE"},
    {CONDITION_RIGHT_BUTTON_DOWN | CONDITION_RIGHT_DRAG, L"NID_RIGHT_DRAG_CONDITION_CHANGE"},
    {CONDITION_ENABLED, L"NID_ENABLED_CONDITION_CHANGE"},
    {CONDITION_VISIBLE, L"NID_VISIBLITY_CONDITION_CHANGE"},
};

// The focus answers of these operations are booleans written as codes.
constexpr QNRESULT kDone = 1;
// Callers compare focus answers with kDone only, so any other code, such as E_FAIL, counts as not
// done.
constexpr QNRESULT kFailed = 0;

QNRESULT AsCode(bool done)
{
    return done ? kDone : kFailed;
}

}

// ---- queries ----

bool LControl::IsVisible(bool recursive) const
{
    // Without recursion only this control's own flag counts. With it the walk climbs mParent to
    // the top, and any hidden ancestor makes the answer false, e.g. for a shown child of a hidden
    // panel.
    for (const LControl* c = this; c; c = recursive ? c->mParent.Get() : nullptr)
        if (!c->IsShown())
            return false;
    return true;
}

bool LControl::IsEnabled(bool recursive) const
{
    // Same climb as IsVisible, on the enabled flag.
    for (const LControl* c = this; c; c = recursive ? c->mParent.Get() : nullptr)
        if (!c->IsEnabled())
            return false;
    return true;
}

bool LControl::IsNotFocusable(bool recursive) const
{
    // While climbing, the nearest mark wins: a not-focusable control answers true, but a control
    // marked focusable-inside-unfocusable ends the walk with false. That shields it and its
    // descendants from not-focusable ancestors above it. Its own mNotFocusable is still tested
    // first.
    for (const LControl* c = this; c; c = recursive ? c->mParent.Get() : nullptr) {
        if (c->mNotFocusable)
            return true;
        if (c->mFocusableInsideUnfocusable)
            return false;
    }
    return false;
}

bool LControl::IsReachable() const
{
    // Needs visibility up the whole chain and the enabled flag up the whole chain; the enabled
    // test is split into this control's own flag and the parent's recursive answer.
    return IsVisible(true) && IsEnabled() && (!mParent || mParent->IsEnabled(true));
}

int LControl::GetConditions() const
{
    int conditions = 0;
    // CONDITION_HOVER_FLAG follows only the real pointer, while CONDITION_HOVER also follows the
    // override. Enabled and visible are recursive, so a change in an ancestor alters these bits in
    // every descendant.
    const std::pair<bool, int> bits[] = {
        {mHasFocus, CONDITION_HAS_FOCUS},
        {mContainsFocus, CONDITION_CONTAINS_FOCUS},
        {mHover, CONDITION_HOVER_FLAG},
        {mCapture, CONDITION_CAPTURE},
        {mButtons.leftDown, CONDITION_LEFT_BUTTON_DOWN},
        {mButtons.middleDown, CONDITION_MIDDLE_BUTTON_DOWN},
        {mButtons.rightDown, CONDITION_RIGHT_BUTTON_DOWN},
        {mButtons.leftDrag, CONDITION_LEFT_DRAG},
        {mButtons.middleDrag, CONDITION_MIDDLE_DRAG},
        {mButtons.rightDrag, CONDITION_RIGHT_DRAG},
        {IsEnabled(true), CONDITION_ENABLED},
        {IsVisible(true), CONDITION_VISIBLE},
        {mHover || mHoverOverride, CONDITION_HOVER},
    };
    for (const auto& [set, bit] : bits)
        if (set)
            conditions |= bit;
    return conditions;
}

bool LControl::CanTakeFocus() const
{
    // A control with a focusable descendant never takes focus itself; SetFocus passes the focus
    // down instead. The last clause lets a control under a not-focusable ancestor take focus only
    // when it carries mFocusableInsideUnfocusable.
    return IsReachable() && !HasFocusableChild() && !mNotFocusable &&
           (!mParent || mFocusableInsideUnfocusable || !mParent->IsNotFocusable(true));
}

bool LControl::HasFocusableChild() const
{
    // An unreachable or not-focusable container hides its whole subtree. Otherwise this recurses
    // with CanTakeFocus through the children, from the highest index down.
    if (!IsReachable() || mNotFocusable)
        return false;
    for (int i = mChildren.GetCount() - 1; i >= 0; --i) {
        const LControl* child = mChildren.GetAt(i).Get();
        if (child->CanTakeFocus() || child->HasFocusableChild())
            return true;
    }
    return false;
}

// Returns the child that holds focus or lies on the path to it. The answer is nullptr when no
// child has either flag, even if this control's mContainsFocus is set.
RCPtr<LControl> LControl::GetFocusedChild() const
{
    for (int i = mChildren.GetCount() - 1; i >= 0; --i) {
        RCPtr<LControl> child = const_cast<ChildControlList&>(mChildren).GetAt(i);
        if (child->mHasFocus || child->mContainsFocus)
            return child;
    }
    return nullptr;
}

// Steps cyclically through the children in tab order, starting from child, and returns the first
// reachable one. Reachable does not mean focusable: callers test CanTakeFocus themselves. Example:
// 4 children, child at tab index 0, going backwards, visits 3, 2, 1 and then gives nullptr.
RCPtr<LControl> LControl::GetNextFocusTarget(const RCPtr<LControl>& child, bool backwards)
{
    if (!child || child->mParent.Get() != this)
        return nullptr;
    const int count = mChildren.GetCount();
    const int start = GetChildIndex(child, ChildOrder::Tab);
    if (start < 0)
        return nullptr;
    // A lone child has nothing to step to, so the answer is the child itself when it is reachable.
    if (count == 1)
        return child->IsReachable() ? child : nullptr;
    int position = start;
    for (int step = 1; step < count; ++step) {
        position = backwards ? (position + count - 1) % count : (position + 1) % count;
        RCPtr<LControl> candidate = mChildren.GetAt(position, ChildOrder::Tab);
        if (candidate->IsReachable())
            return candidate;
    }
    return nullptr;
}

RCPtr<LControl> LControl::GetFocusableChildFromEnd(bool first)
{
    const int count = mChildren.GetCount();
    if (count == 0)
        return nullptr;
    // With first set, the walk starts at tab index 0 and goes forward; otherwise it starts at the
    // last index and goes backward. A candidate qualifies when it can take focus or leads to a
    // descendant that can.
    const RCPtr<LControl> start = mChildren.GetAt(first ? 0 : count - 1, ChildOrder::Tab);
    RCPtr<LControl> candidate = start;
    // Bounded: a start that is hidden is never met again by the walk.
    for (int step = 0; step <= count && candidate; ++step) {
        if (candidate->CanTakeFocus() || candidate->HasFocusableChild())
            return candidate;
        candidate = GetNextFocusTarget(candidate, !first);
        // Coming back to the start means a full lap found nothing.
        if (candidate == start)
            return nullptr;
    }
    return nullptr;
}

// ---- conditions ----

void LControl::UpdateConditions()
{
    // Listeners run below may drop the last outside reference to this control; self keeps it alive
    // until the update ends.
    RCPtr<LControl> self(this);
    const int now = GetConditions();
    // Listeners may take children away during the walk: the count is checked on every step.
    const auto updateChildren = [this] {
        for (int i = mChildren.GetCount() - 1; i >= 0; --i)
            if (i < mChildren.GetCount())
                RCPtr<LControl>(mChildren.GetAt(i))->UpdateConditions();
    };
    // Without a record nothing is announced. Children are still updated, because their visible and
    // enabled bits derive from this control.
    if (!mConditionsParam) {
        updateChildren();
        return;
    }
    // Listeners may start a nested update that rewrites the shared record: what changed is
    // decided from these copies.
    const int before = mConditionsParam->currentConditions;
    // No change here means this control's recursive visible and enabled answers are unchanged too,
    // so its children are left alone.
    if (now == before)
        return;
    mConditionsParam->previousConditions = before;
    mConditionsParam->currentConditions = now;
    mConditionsParam->pressPoint = mDrag.pressPoint;
    // Holds the bits that differ: before 0x5 and now 0x6 give 0x3. Every later test reads this
    // mask together with now.
    const int changed = before ^ now;
    // A local reference to the record, so it stays alive through all sends even if a listener
    // replaces mConditionsParam.
    const RCPtr<LConditionsParam> record = mConditionsParam;
    RCPtr<LRootWindow> root = GetRootWindow();

    // Only a control with its own cursor touches the root cursor. Entering hover outside a capture
    // installs it and keeps the cursor it replaced. That cursor comes back when hover ends outside
    // a capture, or when the capture ends with the pointer elsewhere, so a drag keeps this
    // control's cursor.
    if (mCursor != 0 && root) {
        const bool hoverOn = (changed & CONDITION_HOVER_FLAG) && (now & CONDITION_HOVER_FLAG);
        const bool hoverOff = (changed & CONDITION_HOVER_FLAG) && !(now & CONDITION_HOVER_FLAG);
        const bool captureOff = (changed & CONDITION_CAPTURE) && !(now & CONDITION_CAPTURE);
        if (hoverOn && !(now & CONDITION_CAPTURE))
            mSavedCursor = root->SetCursor(mCursor);
        else if ((hoverOff && !(now & CONDITION_CAPTURE)) || (captureOff && !(now & CONDITION_HOVER_FLAG)))
            root->SetCursor(mSavedCursor);
    }
    const bool leftDragChanged = (changed & CONDITION_LEFT_DRAG) != 0;
    // The drag ends before listeners hear that the left drag bit cleared.
    if (leftDragChanged && !(now & CONDITION_LEFT_DRAG) && mDrag.mode != DragMode::None)
        OnDragEnd();
    // Order of announcements: the virtual hook first, then the general change, then one
    // notification per changed table entry.
    OnConditionsChange(record);
    SendFromSelf(kNidConditionChange, record);
    for (const ConditionNotification& n : kConditionNotifications)
        if (changed & n.bits)
            SendFromSelf(n.nid, record);
    // Begun after the announcement: listeners choose the drag mode while the press is announced.
    if (leftDragChanged && (now & CONDITION_LEFT_DRAG) && mDrag.mode != DragMode::None)
        OnDragBegin();

    // Hover and the tool tip move to whatever is now under the pointer.
    if (root) {
        // There are two cases: the hovered control was hidden outside a capture, or a capture
        // ended with the pointer not over this control.
        const bool hiddenUnderPointer =
            mHover && (changed & CONDITION_VISIBLE) && !(now & CONDITION_VISIBLE) && !(now & CONDITION_CAPTURE);
        const bool releasedElsewhere =
            (changed & CONDITION_CAPTURE) && !(now & CONDITION_CAPTURE) && !(now & CONDITION_HOVER_FLAG);
        if (hiddenUnderPointer || releasedElsewhere) {
            PointT<int> pointer;
            PointT<int> inControl;
            root->GetCursorPos(pointer);
            root->FindControlAtPoint(pointer, inControl, true);
        }
    }
    // Only these two bits reach children, through IsVisible(true) and IsEnabled(true), so other
    // changes leave children untouched.
    if (changed & (CONDITION_ENABLED | CONDITION_VISIBLE))
        updateChildren();
}

void LControl::SetHoverOverride(bool hover)
{
    // The override feeds CONDITION_HOVER only, so it sends hover notifications without moving the
    // cursor, which follows CONDITION_HOVER_FLAG.
    if (mHoverOverride == hover)
        return;
    mHoverOverride = hover;
    UpdateConditions();
}

// ---- switches ----

bool LControl::SetVisible(bool visible)
{
    // Without a layout nothing changes and the answer is false.
    if (!mLayout)
        return false;
    if (mLayout->isVisible != visible) {
        RCPtr<LControl> self(this);
        // Hiding invalidates the area while the flag still says shown; showing invalidates after
        // the flag is set and the focus is settled.
        if (!visible) {
            Invalidate({0, 0, mRect.width, mRect.height}, ClipsToParent());
            InvalidateUnclipped();
        }
        mLayout->isVisible = visible;
        if (visible) {
            // A parent holds focus itself only while it has no focusable child, so a newly shown
            // focusable child pulls the focus down from it.
            if ((CanTakeFocus() || HasFocusableChild()) && mParent && mParent->mHasFocus)
                SetFocus(true);
            Invalidate({0, 0, mRect.width, mRect.height}, ClipsToParent());
            InvalidateUnclipped();
        } else if ((mHasFocus || mContainsFocus) && mParent) {
            RCPtr<LControl>(mParent.Get())->SetFocus(true);
        }
        UpdateConditions();
    }
    // Answers the recursive state, so showing a control inside a hidden ancestor still returns
    // false.
    return IsVisible(true);
}

QNRESULT LControl::SetEnabled(bool enabled)
{
    // Returns E_FAIL without a layout, S_FALSE when the flag already matches, and S_OK after a
    // change.
    if (!mLayout)
        return E_FAIL;
    if (mLayout->enabled == enabled)
        return S_FALSE;
    RCPtr<LControl> self(this);
    mLayout->enabled = enabled;
    // Disabling gives the focus away first; the test after it then fails for this control, because
    // it is no longer reachable. Enabling under a parent that holds focus pulls the focus down.
    if (!enabled && (mHasFocus || mContainsFocus) && mParent)
        RCPtr<LControl>(mParent.Get())->SetFocus(true);
    if ((CanTakeFocus() || HasFocusableChild()) && mParent && mParent->mHasFocus)
        SetFocus(true);
    UpdateConditions();
    Invalidate({0, 0, mRect.width, mRect.height}, ClipsToParent());
    InvalidateUnclipped();
    return S_OK;
}

QNRESULT LControl::SetNotFocusable(bool notFocusable)
{
    const int tabStop = mLayout ? mLayout->tabStop : 0;
    // The tab stop's sign must match the flag: negative for not focusable, zero or positive
    // otherwise. Making a control not focusable turns 5 into -5 and 0 into -1. Making it focusable
    // turns -5 into 5, -1 into 1, and INT_MIN into INT_MAX, because negating INT_MIN does not fit
    // an int.
    const bool signAgrees = !mLayout || (notFocusable ? tabStop < 0 : tabStop >= 0);
    if (mNotFocusable == notFocusable && signAgrees)
        return S_FALSE;
    RCPtr<LControl> self(this);
    mNotFocusable = notFocusable;
    // The sign of the tab stop tells focusability; a not-focusable control keeps its relative place
    // (the lowest int, which a skin may give, turns into the highest).
    if (!signAgrees)
        mLayout->tabStop = tabStop == 0 ? -1 : tabStop == INT_MIN ? INT_MAX : -tabStop;
    // The parent's child list is marked changed after the flag, and maybe the tab stop, has
    // changed.
    if (mParent)
        mParent->mChildren.MarkChanged();
    if ((CanTakeFocus() || HasFocusableChild()) && mParent && mParent->mHasFocus) {
        SetFocus(true);
        return S_OK;
    }
    // Becoming not focusable while holding focus sends the focus to the parent. Only mHasFocus is
    // tested here, not mContainsFocus.
    if (notFocusable && mHasFocus && mParent)
        RCPtr<LControl>(mParent.Get())->SetFocus(true);
    return S_OK;
}

// ---- focus ----

QNRESULT LControl::SetFocus(bool forward)
{
    RCPtr<LControl> self(this);
    RCPtr<LRootWindow> root = GetRootWindow();
    // A new focus is refused while the current focused control declines to lose it. A control that
    // already has focus skips this test.
    if (!mHasFocus && root)
        if (RCPtr<LControl> focused = root->GetFocusedControl(); focused && !focused->CanLoseFocus())
            return E_FAIL;
    // Already holding the focus and still able to hold it: there is nothing to do.
    if (mHasFocus && CanTakeFocus())
        return S_OK;
    // A container never holds the focus. It goes back to the child already on the focus path when
    // that child can still take it. Otherwise it goes to the first (forward) or last (backward)
    // focusable child in tab order.
    if (HasFocusableChild()) {
        if (mContainsFocus) {
            RCPtr<LControl> focused = GetFocusedChild();
            if (!focused)
                return E_FAIL;
            if (focused->CanTakeFocus() || focused->HasFocusableChild())
                return focused->SetFocus(forward);
        }
        RCPtr<LControl> target = GetFocusableChildFromEnd(forward);
        return target ? target->SetFocus(forward) : E_FAIL;
    }
    // The control takes the focus itself. If the focus was inside it, the chain below is killed.
    // Otherwise SetFocusedChild climbs the ancestors, marking them as containing focus and killing
    // the old focus branch where the two paths meet. The answer is kDone only when that step
    // succeeded.
    if (CanTakeFocus()) {
        bool done = true;
        if (mContainsFocus) {
            mHasFocus = true;
            mContainsFocus = false;
            RCPtr<LControl> focused = GetFocusedChild();
            done = focused && focused->KillFocus() == kDone;
        } else {
            mHasFocus = true;
            // A top control has no parent to tell.
            if (mParent)
                done = RCPtr<LControl>(mParent.Get())->SetFocusedChild(self) == kDone;
        }
        if (root)
            root->SetFocusedControl(self);
        UpdateConditions();
        return AsCode(done);
    }
    // Reached when the control can neither take focus nor pass it down. Holding the focus anyway
    // is a failure. Otherwise, if the top control is on the focus path, the focus is set again
    // from the top, so it lands on something that can hold it.
    LControl* top = GetTopLevelControl();
    if (mHasFocus || !top)
        return E_FAIL;
    if (top->mHasFocus || top->mContainsFocus) {
        // A top control that can neither hold the focus nor pass it on would come back here.
        if (!top->CanTakeFocus() && !top->HasFocusableChild())
            return kDone;
        return RCPtr<LControl>(top)->SetFocus(true);
    }
    // Having nothing to move is not a failure.
    return kDone;
}

QNRESULT LControl::SetFocusedChild(const RCPtr<LControl>& child)
{
    RCPtr<LControl> self(this);
    // Climbs from the child that just took focus. If this control already contains focus, the
    // branch under another child is killed and the climb stops there. Example: R contains focus
    // through A, and B under R takes focus; R kills A's branch and returns.
    if (mContainsFocus) {
        for (int i = mChildren.GetCount() - 1; i >= 0; --i) {
            RCPtr<LControl> other = mChildren.GetAt(i);
            if (other != child && (other->mHasFocus || other->mContainsFocus))
                return AsCode(other->KillFocus() == kDone);
        }
        // A stale flag (the focused child was detached): take the focus in afresh.
    }
    mContainsFocus = true;
    // A control that held the focus itself becomes a container. Its ancestors already contain
    // focus, so the climb stops.
    if (mHasFocus) {
        mHasFocus = false;
        UpdateConditions();
        return kDone;
    }
    bool done = true;
    // Otherwise the climb goes on until it meets an ancestor already on the focus path, or the
    // top.
    if (mParent)
        done = RCPtr<LControl>(mParent.Get())->SetFocusedChild(self) == kDone;
    UpdateConditions();
    return AsCode(done);
}

QNRESULT LControl::KillFocus()
{
    RCPtr<LControl> self(this);
    // The leaf clears its flag and tells the root. A container clears its own flag and then kills
    // the branch below. Each level updates its conditions after the level below returns, so the
    // updates run from the leaf upward.
    if (mHasFocus) {
        mHasFocus = false;
        UpdateConditions();
        if (RCPtr<LRootWindow> root = GetRootWindow())
            root->OnControlLostFocus(self);
        return kDone;
    }
    mContainsFocus = false;
    RCPtr<LControl> focused = GetFocusedChild();
    // Answers E_FAIL when the container flag had no child behind it.
    if (!focused) {
        UpdateConditions();
        return E_FAIL;
    }
    const bool done = focused->KillFocus() == kDone;
    UpdateConditions();
    return AsCode(done);
}

QNRESULT LControl::TakeFocusFromClick(const RCPtr<LControl>& control)
{
    RCPtr<LControl> self(this);
    // Uses the same test as OnMouseDown: the focus from a click goes to the nearest control on the
    // way up that is allowed focus. The answer is always S_OK; control is only passed along.
    if (!mNotFocusable && (mFocusableInsideUnfocusable || !mParent || !mParent->IsNotFocusable(true)))
        SetFocus(true);
    else if (mParent)
        RCPtr<LControl>(mParent.Get())->TakeFocusFromClick(control);
    return S_OK;
}

void LControl::PassFocusMoveUp(const RCPtr<LKeyParam>& key)
{
    // A container that cannot move the focus further hands the key to its parent; at the top, the
    // root moves to the next window.
    if (mParent) {
        RCPtr<LControl>(mParent.Get())->MoveFocus(key);
    } else if (RCPtr<LRootWindow> root = GetRootWindow()) {
        root->MoveFocusToNextWindow(key);
    }
}

void LControl::MoveFocus(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return;
    RCPtr<LControl> self(this);
    const std::uint32_t code = key->keyCode.code;
    if (code & KeyCode::kCtrl) {
        // Leaves this container: a plain Tab from this control, one level up (as the tab
        // character, Shift kept).
        KeyCode tab = key->keyCode;
        tab.code = (code & KeyCode::kShift) | std::uint32_t(L'\t');
        // The fresh key starts with value 0 and has this control as its only path entry, so the
        // parent moves past this whole container.
        RCPtr<LKeyParam> fresh = LKeyParam::Create(tab, 0);
        fresh->controls.AddItem(self);
        PassFocusMoveUp(fresh);
        return;
    }
    if (key->controls.GetCount() == 0)
        return;
    // key->controls lists the controls the key passed on its way up; the last entry is the child
    // the move starts from.
    RCPtr<LControl> source = *key->controls.GetAt(key->controls.GetCount() - 1);
    const bool backwards = (code & KeyCode::kShift) != 0;
    RCPtr<LControl> candidate = GetNextFocusTarget(source, backwards);
    auto passUp = [&] {
        key->controls.AddItem(self);
        PassFocusMoveUp(key);
    };
    // Each round moves one step through the children; two laps are more than a search needs.
    for (int round = 0; round <= 2 * mChildren.GetCount() + 1; ++round) {
        if (!candidate || candidate == source) {
            if (key->value == 0)
                passUp();
            return;
        }
        // With value 0, a step that wraps around the tab order leaves the container instead of
        // cycling. Example: moving forward from tab index 3 of 4, the candidate at index 0 gives
        // to <= from, so the key goes up. A nonzero value lets the focus cycle inside.
        if (key->value == 0) {
            const int from = GetChildIndex(source, ChildOrder::Tab);
            const int to = GetChildIndex(candidate, ChildOrder::Tab);
            if (backwards ? to >= from : to <= from) {
                passUp();
                return;
            }
        }
        // Only a candidate that can take focus or pass it down ends the search; any other
        // candidate is stepped past.
        if (candidate->CanTakeFocus() || candidate->HasFocusableChild()) {
            candidate->SetFocus(!backwards);
            return;
        }
        // GetNextFocusTarget never returns an unreachable control, so an unreachable source would
        // never be met again. The candidate takes its place as the end of the lap and as the wrap
        // point.
        if (!source->IsReachable())
            source = candidate;
        candidate = GetNextFocusTarget(candidate, backwards);
    }
}

}
