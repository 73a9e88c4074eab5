// The list logic every list control shares: the map between items and the rows they take over
// hidden items, and the selection's caret and anchor as items move, vanish and are deselected.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QNFramework/Controls/ListSelection.h"
#include "QNFramework/Controls/VisibleIndexMap.h"

namespace {

using namespace QN;

// Items written one character each: '.' plain, 'h' hidden, 's' selected, 'x' not selectable.
class Items final : public IListItemStates {
public:
    explicit Items(std::string marks) : mMarks(std::move(marks)) {}

    int GetItemCount() const override { return int(mMarks.size()); }
    bool IsItemHidden(int index) const override { return At(index) == 'h'; }
    bool IsItemSelected(int index) const override { return At(index) == 's'; }
    bool IsItemSelectable(int index) const override { return At(index) != 'x'; }

private:
    // An index outside the marks reads as '\0', so such an item counts as shown, unselected and
    // selectable.
    char At(int index) const { return index >= 0 && index < GetItemCount() ? mMarks[size_t(index)] : '\0'; }

    std::string mMarks;
};

// Step moves a number of rows from an item and returns the item it lands on; hidden items are
// skipped and each position past the end counts as one row. Traced on ".h.hh.": the shown items
// are 0, 2 and 5, so from 0 by 2 lands on 5, and by 4 it goes one past 5 to 6 and then 7. Going
// back from 5 by -3 passes the first shown item and gives -1, as do larger negative steps.
TEST(VisibleIndexMap, StepsCountShownItemsAndTheEmptyRowsPastTheEnd)
{
    struct Case {
        const char* items;
        int from;
        int rows;
        int expected;
    };
    // From -1, one row lands on the first shown item, or on the first position past the end (3 for
    // "hhh") when none is shown; an empty list still counts rows past its end, so 0 by 2 gives 2.
    const Case cases[] = {
        {".h.hh.", 0, 0, 0},  {".h.hh.", 0, 1, 2},   {".h.hh.", 0, 2, 5},   {".h.hh.", 0, 3, 6},
        {".h.hh.", 0, 4, 7},  {".h.hh.", 5, -1, 2},  {".h.hh.", 5, -2, 0},  {".h.hh.", 5, -3, -1},
        {".h.hh.", 5, -9, -1}, {"hh.", -1, 1, 2},    {"hhh", -1, 1, 3},     {"", 0, 2, 2},
    };
    for (const Case& c : cases) {
        // All cases run in one test, so the trace names the case behind each failure.
        SCOPED_TRACE(testing::Message() << c.items << " from " << c.from << " by " << c.rows);
        const Items items(c.items);
        EXPECT_EQ(LVisibleIndexMap(items).Step(c.from, c.rows), c.expected);
    }
}

// RowsBetween(0, 6) counts the shown items in 0..5 plus one row for each position past the end.
// "hh.h" has one shown item and the past-end positions 4 and 5, giving 3; the empty list gives 6.
TEST(VisibleIndexMap, RowsAndItemsMapBothWays)
{
    struct Case {
        const char* items;
        int rowsBefore6;  // rows taken by positions 0..5 (past the end counts)
        std::vector<int> itemOfRow;  // rows 0, 1, ... until the first -1
        int first;
        int last;
        // Number of items that are not hidden.
        int shown;
    };
    const Case cases[] = {
        {".h.hh.", 3, {0, 2, 5, -1}, 0, 5, 3},
        {"hh.h", 3, {2, -1}, 2, 2, 1},
        {"hhh", 3, {-1}, -1, -1, 0},
        {"", 6, {-1}, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        const Items items(c.items);
        const LVisibleIndexMap map(items);
        EXPECT_EQ(map.RowsBetween(0, 6), c.rowsBefore6);
        for (int row = 0; row < int(c.itemOfRow.size()); ++row)
            EXPECT_EQ(map.ItemOfRow(row), c.itemOfRow[size_t(row)]) << "row " << row;
        // A negative row maps to no item.
        EXPECT_EQ(map.ItemOfRow(-1), -1);
        EXPECT_EQ(map.FirstShown(), c.first);
        EXPECT_EQ(map.LastShown(), c.last);
        EXPECT_EQ(map.ShownCount(), c.shown);
        // A row index taken from the map always leads back to the same row.
        for (int row = 0; map.ItemOfRow(row) >= 0; ++row)
            EXPECT_EQ(map.RowsBetween(0, map.ItemOfRow(row)), row);
    }
}

// NearestShown returns the index itself when it is shown; otherwise it searches upwards first and
// only then downwards. On "..hh.", index 3 gives 1 rather than 4, while on "hh.h" index 0 has
// nothing above and gives 2. An index outside the list gives -1.
TEST(VisibleIndexMap, TheNearestShownItemLooksUpwardsFirst)
{
    struct Case {
        const char* items;
        int index;
        int expected;
    };
    const Case cases[] = {
        {"..hh.", 2, 1}, {"..hh.", 3, 1}, {"..hh.", 1, 1}, {"hh.h", 0, 2},
        {"hh.h", 3, 2},  {"hhh", 1, -1},  {"...", -1, -1}, {"...", 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " at " << c.index);
        const Items items(c.items);
        EXPECT_EQ(LVisibleIndexMap(items).NearestShown(c.index), c.expected);
    }
}

// Builds a multiple-capable Extended selection, unless told otherwise, and passes each item's
// selected mark to CountChange with false as the earlier state. Only then are the anchor and caret
// placed.
LListSelection SelectionOf(const Items& items, int anchor, int caret, bool multiple = false)
{
    LListSelection selection;
    selection.SetMultiple(multiple, SelectionMode::Extended);
    for (int i = 0; i < items.GetItemCount(); ++i)
        selection.CountChange(false, items.IsItemSelected(i));
    selection.Place(anchor, caret);
    return selection;
}

// MoveCursor returns a step of first, last and exclusive. A plain move gives {target, -1, true},
// skipping 'x' items. Extending a multiple selection that has an anchor gives {anchor, target,
// false}. A single selection, or a missing anchor, falls back to the plain move. With no caret, or
// a caret past the end, Next starts at item 0. No possible move yields the default-constructed
// step.
TEST(ListSelection, TheCursorMovesOverSelectableItemsAndExtendsOnlyAMultipleSelection)
{
    struct Case {
        const char* name;
        const char* items;
        int anchor;
        int caret;
        bool multiple;
        CursorMove move;
        SelectionUpdate update;
        LSelectionStep expected;
    };
    const Case cases[] = {
        {"no caret: the first item", "....", -1, -1, false, CursorMove::Next, SelectionUpdate::Replace, {0, -1, true}},
        {"up one", "....", 1, 1, false, CursorMove::Previous, SelectionUpdate::Replace, {0, -1, true}},
        {"nothing above the top", "....", 0, 0, false, CursorMove::Previous, SelectionUpdate::Replace, {}},
        {"no caret, up: nothing", "....", -1, -1, false, CursorMove::Previous, SelectionUpdate::Replace, {}},
        {"over a separator", "..x.", 1, 1, false, CursorMove::Next, SelectionUpdate::Replace, {3, -1, true}},
        {"only a separator below", "...x", 2, 2, false, CursorMove::Next, SelectionUpdate::Replace, {}},
        {"caret past the end starts over", "....", -1, 9, false, CursorMove::Next, SelectionUpdate::Replace,
         {0, -1, true}},
        {"extend from the anchor", "....", 1, 2, true, CursorMove::Next, SelectionUpdate::Extend, {1, 3, false}},
        {"extend upwards past it", "....", 1, 1, true, CursorMove::Previous, SelectionUpdate::Extend, {1, 0, false}},
        {"single selection replaces", "....", 1, 2, false, CursorMove::Next, SelectionUpdate::Extend, {3, -1, true}},
        {"no anchor replaces", "....", -1, 2, true, CursorMove::Next, SelectionUpdate::Extend, {3, -1, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Items items(c.items);
        // The selection is a temporary, and only the returned step is checked.
        const LSelectionStep step = SelectionOf(items, c.anchor, c.caret, c.multiple).MoveCursor(c.move, c.update, items);
        EXPECT_EQ(step.first, c.expected.first);
        EXPECT_EQ(step.last, c.expected.last);
        EXPECT_EQ(step.exclusive, c.expected.exclusive);
    }
}

// ItemsErased(erased, count, countAfter): positions below the erased run shift up by count, and
// positions above it stay. When the run lies between anchor and caret, both become -1. A position
// inside the run moves to the run's start, which now holds the following item, or becomes -1 when
// countAfter leaves nothing there. Example: with 3 at 1..3 erased from 8 items, 5 and 6 become 2
// and 3.
TEST(ListSelection, AnchorAndCaretFollowTheirItemsWhenSomeAreErased)
{
    struct Case {
        int anchor;
        int caret;
        int erased;
        int count;
        // Items left after erasing; it decides whether the run's start still holds an item.
        int countAfter;
        int anchorAfter;
        int caretAfter;
    };
    const Case cases[] = {
        {3, 4, 1, 1, 5, 2, 3},    // both below: both move up
        {1, 4, 2, 1, 5, -1, -1},  // the range is split: forgotten
        {4, 1, 2, 1, 5, -1, -1},
        {0, 1, 3, 1, 5, 0, 1},    // both above: unchanged
        {1, 2, 2, 1, 2, 1, -1},   // the caret's own item, the last one
        {2, 2, 2, 1, 4, 2, 2},    // the item below moved up under them
        // A run of three (a node and its subtree) at 1..3, of 8 items.
        {5, 6, 1, 3, 5, 2, 3},    // both below the run move up by its length
        {2, 3, 1, 3, 5, 1, 1},    // inside it: on the item that took its place
        {1, 1, 1, 3, 5, 1, 1},    // on the node itself
        {0, 0, 1, 3, 5, 0, 0},    // above it
        {0, 6, 1, 3, 5, -1, -1},  // split
        {6, 7, 5, 3, 5, -1, -1},  // a run to the end takes the caret's item with it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor << "," << c.caret << " erase " << c.count << " at " << c.erased);
        LListSelection selection;
        selection.Place(c.anchor, c.caret);
        selection.ItemsErased(c.erased, c.count, c.countAfter);
        EXPECT_EQ(selection.GetAnchor(), c.anchorAfter);
        EXPECT_EQ(selection.GetCaret(), c.caretAfter);
    }
}

// The vector lists, for each position from 1 on, the old index of the item now there. The
// positions 1, 2 and 3 hold old 3, 1 and 2, so anchor 3 becomes 1 and caret 2 becomes 3.
TEST(ListSelection, AReorderCarriesAnchorAndCaretWithTheirItems)
{
    LListSelection selection;
    selection.Place(3, 2);
    selection.ItemsReordered(1, {3, 1, 2});
    EXPECT_EQ(selection.GetAnchor(), 1);
    EXPECT_EQ(selection.GetCaret(), 3);
    // Outside the reordered run nothing moves.
    selection.Place(0, 5);
    selection.ItemsReordered(1, {3, 1, 2});
    EXPECT_EQ(selection.GetAnchor(), 0);
    EXPECT_EQ(selection.GetCaret(), 5);
}

// Each position on the deselected item moves to item index+1 if it is selected, otherwise to
// index-1 if selected. Failing both, a caret goes to the anchor, or to the highest selected item
// when the anchor is on the deselected item too. An anchor alone becomes -1. With nothing
// selected, both become -1.
TEST(ListSelection, DeselectingMovesCaretAndAnchorToASelectedNeighbour)
{
    // `items` is the state after the deselection.
    struct Case {
        const char* name;
        const char* items;
        int anchor;
        int caret;
        int index;
        int anchorAfter;
        int caretAfter;
    };
    const Case cases[] = {
        {"the last selected item", "....", 2, 2, 2, -1, -1},
        {"caret and anchor together, next below", "...s", 2, 2, 2, 3, 3},
        {"caret alone, next below", "ss.s", 0, 2, 2, 0, 3},
        {"together, the one above", "ss..", 2, 2, 2, 1, 1},
        {"caret alone, the one above", "ss..", 0, 2, 2, 0, 1},
        {"no neighbour, anchor on it: the highest selected", "s...", 2, 2, 2, 0, 0},
        {"no neighbour, anchor elsewhere: the caret goes to it", "s...s", 0, 2, 2, 0, 0},
        {"anchor alone, next below", "s..s", 2, 0, 2, 3, 0},
        {"anchor alone, the one above", "ss..", 2, 0, 2, 1, 0},
        {"anchor alone, no neighbour", "s...", 2, 0, 2, -1, 0},
        {"neither", "s..s", 0, 3, 1, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Items items(c.items);
        LListSelection selection = SelectionOf(items, c.anchor, c.caret);
        selection.ItemDeselected(c.index, items);
        EXPECT_EQ(selection.GetAnchor(), c.anchorAfter);
        EXPECT_EQ(selection.GetCaret(), c.caretAfter);
    }
}

}
