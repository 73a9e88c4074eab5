#pragma once
// LListSelection: a list's selection bookkeeping: the caret (the item the cursor is on), the
// anchor (where a range starts), the count of selected items and the selection rules. The
// selected flags themselves stay in the item records; a list moves the cursor with MoveCursor.
#include <vector>

#include "QNFramework/Controls/ListItemStates.h"

namespace QN {

enum class CursorMove { Previous, Next };

// How a cursor movement changes the selection: Replace selects the reached item alone, Extend
// adds the range from the anchor to it (a single-selection list replaces instead).
enum class SelectionUpdate { Replace, Extend };

// How clicks select in a multiple-selection list: Extended as a desktop list (Ctrl toggles one
// item, Shift selects the range from the anchor, a plain click selects one alone), Toggle with
// every click turning its item on or off. The numbers are fixed.
enum class SelectionMode : int { Toggle = 0, Extended = 1 };

// The items a selection step selects: first..last (last may lie before first). `exclusive`
// deselects everything else. No step when first < 0.
struct LSelectionStep {
    int first = -1;
    int last = -1;
    bool exclusive = true;
};

class LListSelection {
public:
    int GetAnchor() const { return mAnchor; }
    int GetCaret() const { return mCaret; }
    int GetSelectedCount() const { return mSelectedCount; }
    bool IsMultiple() const { return mMultiple; }
    SelectionMode GetMode() const { return mMode; }

    void SetMultiple(bool multiple, SelectionMode mode)
    {
        mMultiple = multiple;
        mMode = mode;
    }
    void Place(int anchor, int caret)
    {
        mAnchor = anchor;
        mCaret = caret;
    }
    void PlaceCaret(int caret) { mCaret = caret; }
    void Clear() { Place(-1, -1); }

    // An item's flag went from `was` to `is`.
    void CountChange(bool was, bool is)
    {
        if (was != is)
            mSelectedCount += is ? 1 : -1;
    }
    // A selected item's record left the list.
    void ForgetSelected() { --mSelectedCount; }

    // The step a cursor movement takes from the caret over the selectable items; none when the
    // caret cannot move that way.
    LSelectionStep MoveCursor(CursorMove move, SelectionUpdate update, const IListItemStates& items) const;
    // Items index..index + count - 1 were erased (a tree node takes its subtree with it): anchor
    // and caret follow the items below them, one that stood on an erased item goes to the item
    // that took its place; one above and one below `index` split the range, which is then forgotten.
    void ItemsErased(int index, int count, int countAfter);
    // The items start.. were reordered: `originalAt[k]` is the old index of the item now at
    // start + k. Anchor and caret follow their items.
    void ItemsReordered(int start, const std::vector<int>& originalAt);
    // Item `index` was deselected (its flag is already clear and the count lowered): the caret
    // and anchor move to a selected neighbour, or are forgotten with the last selected item.
    void ItemDeselected(int index, const IListItemStates& items);

private:
    int mAnchor = -1;
    int mCaret = -1;
    int mSelectedCount = 0;
    bool mMultiple = false;
    SelectionMode mMode = SelectionMode::Extended;
};

}
