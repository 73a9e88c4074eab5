/*
 * Answers every query by scanning the item states from an index and skipping hidden items, so each
 * call costs time in proportion to the items it passes.
 */
#include "QNFramework/Controls/VisibleIndexMap.h"

namespace QN {

int LVisibleIndexMap::Step(int from, int rows) const
{
    const int count = mItems.GetItemCount();
    int index = from;
    for (int k = 0; k < rows; ++k) {
        // Past the count, Shown is not consulted, so each further step moves exactly one position.
        ++index;
        while (index < count && !Shown(index))
            ++index;
    }
    // The index >= 0 test stops the backward walk at -1 once it has left the top.
    for (int k = 0; k < -rows && index >= 0; ++k) {
        --index;
        while (index >= 0 && !Shown(index))
            --index;
    }
    return index;
}

int LVisibleIndexMap::RowsBetween(int from, int to) const
{
    int rows = 0;
    for (int i = from; i < to; ++i)
        if (TakesRow(i))
            ++rows;
    return rows;
}

int LVisibleIndexMap::ItemOfRow(int row) const
{
    if (row < 0)
        return -1;
    const int count = mItems.GetItemCount();
    for (int i = 0; i < count; ++i)
        if (Shown(i) && row-- == 0)
            return i;
    return -1;
}

int LVisibleIndexMap::FirstShown() const
{
    // One step forward from before the first item lands on the first shown item, or on the count
    // when none is shown.
    const int first = Step(-1, 1);
    return first < mItems.GetItemCount() ? first : -1;
}

int LVisibleIndexMap::LastShown() const
{
    int last = mItems.GetItemCount() - 1;
    while (last >= 0 && !Shown(last))
        --last;
    return last;
}

int LVisibleIndexMap::ShownCount() const
{
    return RowsBetween(0, mItems.GetItemCount());
}

int LVisibleIndexMap::NearestShown(int index) const
{
    const int count = mItems.GetItemCount();
    if (index < 0 || index >= count)
        return -1;
    if (Shown(index))
        return index;
    for (int i = index - 1; i >= 0; --i)
        if (Shown(i))
            return i;
    for (int i = index + 1; i < count; ++i)
        if (Shown(i))
            return i;
    return -1;
}

}
