/*
 * Gives a list row its behaviour: it picks one of 14 looks from its separator flag, enabled state,
 * pointer conditions, sub-menu flag and on value, applies that look and repaints the whole row,
 * and can hand a mouse capture that starts on it to its parent in the parent's coordinates.
 */
#include "QNFramework/Controls/ListBoxItem.h"

namespace QN {

QNRESULT LListBoxItem::PostInitialize()
{
    // The list keeps the keyboard focus; its rows never take it.
    SetNotFocusable(true);
    return S_OK;
}

void LListBoxItem::GetToolTipText(WString& out) const
{
    GetToolTipOrOwnText(*this, out);
}

int LListBoxItem::GetLookIndex() const
{
    if (mSeparator)
        return kLookSeparator;
    const bool on = IsOn();
    // Disabled rows skip the hover, sub-menu and on offsets; a disabled row that is on takes the
    // separator look.
    if (!IsEnabled(true))
        return on ? kLookSeparator : kLookDisabled;
    const int conditions = GetConditions();
    const bool hovered = (conditions & CONDITION_HOVER) != 0;
    const bool captured = (conditions & CONDITION_CAPTURE) != 0;
    const bool leftDrag = (conditions & CONDITION_LEFT_DRAG) != 0;
    // A right press holds the capture without a left drag: the row stays normal under it.
    int index = kLookNormal;
    if (captured && leftDrag)
        index = hovered ? kLookPressed : kLookHover;
    else if (hovered && !captured)
        index = kLookHover;
    if (mSubMenu)
        index += kSubMenuOffset;
    // Offsets add up: a pressed sub-menu row that is on gives 2 + 3 + 7 = 12, the highest look
    // below the separator's 13.
    if (on)
        index += kOnOffset;
    return index;
}

QNRESULT LListBoxItem::UpdateLook()
{
    // Holds a counted reference to the row while SetLook and Invalidate run.
    RCPtr<LControl> self(this);
    SetLook(GetLookIndex());
    Invalidate({0, 0, GetRect().width, GetRect().height}, true);
    return S_OK;
}

void LListBoxItem::SetSeparator(bool separator)
{
    if (mSeparator == separator)
        return;
    mSeparator = separator;
    // A separator shows no text, so its text is cleared; turning the flag off does not bring the
    // text back.
    if (separator)
        ChangeText(WString());
    UpdateLook();
}

QNRESULT LListBoxItem::BeginMouseCapture(int button, int x, int y)
{
    LControl* parent = GetParent();
    if (!mForwardCapture || !parent)
        return LControl::BeginMouseCapture(button, x, y);
    // The row's origin is added so that the parent gets the point in its own space: a row at (0,
    // 28) pressed at (5, 3) hands on (5, 31).
    const PointT<int> at = PointT<double>{GetRect().x, GetRect().y}.ToIntPoint();
    return parent->BeginMouseCapture(button, x + at.x, y + at.y);
}

}
