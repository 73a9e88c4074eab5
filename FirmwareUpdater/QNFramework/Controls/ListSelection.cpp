/*
 * Keeps a list's anchor and caret in step as the caret moves and as items are erased, reordered or
 * deselected. Item states are read through IListItemStates, not stored here. MoveCursor only
 * computes the step for the caller to apply.
 */
#include "QNFramework/Controls/ListSelection.h"

namespace QN {

namespace {

bool InRange(int index, int count)
{
    return index >= 0 && index < count;
}

// Steps by +1 or -1 from start until it leaves 0..count-1, and returns -1 if no item on the way is
// selectable.
int FindSelectableFrom(const IListItemStates& items, int start, int step)
{
    for (int i = start; InRange(i, items.GetItemCount()); i += step)
        if (items.IsItemSelectable(i))
            return i;
    return -1;
}

}

LSelectionStep LListSelection::MoveCursor(CursorMove move, SelectionUpdate update, const IListItemStates& items) const
{
    const int count = items.GetItemCount();
    // A deleted item may have left the caret past the end.
    const int caret = InRange(mCaret, count) ? mCaret : -1;
    int found = -1;
    if (move == CursorMove::Previous)
        found = caret > 0 ? FindSelectableFrom(items, caret - 1, -1) : -1;
    else
        found = FindSelectableFrom(items, caret + 1, 1);
    if (found < 0)
        return {};
    // Extending spans from the anchor to the found item: anchor 2, caret 5, Next finds 6 and gives
    // {2, 6, false}. Otherwise only the found item is taken.
    if (update == SelectionUpdate::Extend && mMultiple && InRange(mAnchor, count))
        return {mAnchor, found, false};
    return {found, -1, true};
}

void LListSelection::ItemsErased(int index, int count, int countAfter)
{
    // Positions inside the erased range land on its first index; later ones shift down. Erasing 2
    // items at 3 moves 4 to 3 and 7 to 5.
    const auto follow = [index, count](int position) {
        if (position < index + count)
            return index;
        return position - count;
    };
    const bool anchorBelow = mAnchor > index;
    const bool caretBelow = mCaret > index;
    // Both are moved only when both lie past index; if just one does, the selection is cleared.
    if (anchorBelow && caretBelow)
        Place(follow(mAnchor), follow(mCaret));
    else if (anchorBelow || caretBelow)
        Clear();
    // The caret on the item just removed, past the new end, names no item any more.
    if (!InRange(mCaret, countAfter))
        mCaret = -1;
    if (!InRange(mAnchor, countAfter))
        mAnchor = -1;
}

// originalAt[k] is the original index of the item now at start + k; an anchor or caret not found
// there keeps its value.
void LListSelection::ItemsReordered(int start, const std::vector<int>& originalAt)
{
    // Each is looked up once among the original indices.
    int anchor = mAnchor;
    int caret = mCaret;
    int position = start;
    for (const int original : originalAt) {
        if (original == mAnchor)
            anchor = position;
        if (original == mCaret)
            caret = position;
        ++position;
    }
    Place(anchor, caret);
}

void LListSelection::ItemDeselected(int index, const IListItemStates& items)
{
    if (mSelectedCount == 0) {
        Clear();
        return;
    }
    const bool nextSelected = items.IsItemSelected(index + 1);
    const bool previousSelected = index > 0 && items.IsItemSelected(index - 1);
    // When only the anchor is deselected, it moves to the next selected neighbour, then to the
    // previous one, else to -1.
    if (index == mAnchor && index != mCaret) {
        mAnchor = nextSelected ? index + 1 : previousSelected ? index - 1 : -1;
        return;
    }
    if (index != mCaret)
        return;
    const bool together = mAnchor == mCaret;
    if (nextSelected) {
        Place(together ? index + 1 : mAnchor, index + 1);
    } else if (previousSelected) {
        Place(together ? index - 1 : mAnchor, index - 1);
    } else if (!InRange(mAnchor, items.GetItemCount()) || mAnchor == index) {
        int highest = items.GetItemCount() - 1;
        while (highest >= 0 && !items.IsItemSelected(highest))
            --highest;
        Place(highest, highest);
    } else {
        mCaret = mAnchor;
    }
}

}
