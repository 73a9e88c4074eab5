#pragma once
// LVisibleIndexMap: the mapping between a list's items and the rows they take, where a hidden
// item takes none and the positions past the last item are the empty rows below it.
#include "QNFramework/Controls/ListItemStates.h"

namespace QN {

// A view made for one computation: it reads the items' states as they are when asked.
class LVisibleIndexMap {
public:
    explicit LVisibleIndexMap(const IListItemStates& items) : mItems(items) {}

    // A shown item, or a position past the last item.
    bool TakesRow(int index) const { return !mItems.IsItemHidden(index); }
    // The position `rows` rows after `from` (past the end, each row is one position), or before
    // it for a negative count: -1 when the walk leaves the list at the top.
    int Step(int from, int rows) const;
    // How many rows the positions from..to-1 take; `to` may lie past the end.
    int RowsBetween(int from, int to) const;
    // The item shown in the row-th row from the top of the list; -1 when fewer items are shown.
    int ItemOfRow(int row) const;
    // -1 when no item is shown.
    int FirstShown() const;
    int LastShown() const;
    int ShownCount() const;
    // The item itself when shown, else the closest shown item before it, else after it; -1 when
    // none is shown or the index is outside the list.
    int NearestShown(int index) const;

private:
    bool Shown(int index) const { return !mItems.IsItemHidden(index); }

    const IListItemStates& mItems;
};

}
