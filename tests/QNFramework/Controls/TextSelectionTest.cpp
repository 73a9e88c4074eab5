// A text field's caret and anchor as one value: every move, with and without extending, from
// the start, the middle and the end, and a selection kept within a shorter text.
#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "QNFramework/Controls/TextSelection.h"

namespace {

using namespace QN;

const char* Name(CaretStep step)
{
    static const char* const names[] = {"Left", "Right", "WordLeft", "WordRight", "Home", "End", "To"};
    return names[int(step)];
}

TEST(TextSelection, EveryMoveFromEveryPlace)
{
    // "ab  cd ef": words at 0, 4 and 7.
    const WString text(L"ab  cd ef");
    const CaretStep steps[] = {CaretStep::Left, CaretStep::Right, CaretStep::WordLeft,
                               CaretStep::WordRight, CaretStep::Home, CaretStep::End};
    const struct {
        int caret;
        int targets[6];  // in the order of `steps`
    } cases[] = {
        {0, {0, 1, 0, 4, 0, 9}},
        {2, {1, 3, 0, 7, 0, 9}},   // at the end of a word
        {3, {2, 4, 0, 7, 0, 9}},   // in the spaces
        {5, {4, 6, 4, 7, 0, 9}},   // inside a word
        {9, {8, 9, 7, 9, 0, 9}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message() << Name(steps[i]) << " from " << c.caret);
            const LTextSelection at(c.caret, c.caret);
            const int target = c.targets[i];
            EXPECT_EQ(at.Moved({steps[i]}, false, text), LTextSelection(target, target));
            const LTextSelection extended = at.Moved({steps[i]}, true, text);
            EXPECT_EQ(extended.GetAnchor(), c.caret);
            EXPECT_EQ(extended.GetCaret(), target);
            EXPECT_EQ(extended.GetStart(), std::min(c.caret, target));
            EXPECT_EQ(extended.GetLength(), std::abs(c.caret - target));
        }
    }
}

// Extending keeps the anchor however the caret crosses it; a plain move drops it.
TEST(TextSelection, TheAnchorHoldsWhileExtending)
{
    const WString text(L"abcdef");
    LTextSelection s(3, 3);
    s = s.Moved({CaretStep::End}, true, text);
    EXPECT_EQ(s, LTextSelection(3, 6));
    s = s.Moved({CaretStep::Home}, true, text);
    EXPECT_EQ(s, LTextSelection(3, 0));
    EXPECT_EQ(s.GetStart(), 0);
    EXPECT_EQ(s.GetLength(), 3);
    s = s.Moved(CaretMove::To(5), true, text);
    EXPECT_EQ(s, LTextSelection(3, 5));
    s = s.Moved({CaretStep::Left}, false, text);
    EXPECT_EQ(s, LTextSelection(4, 4)) << "a plain move collapses at its target";
    EXPECT_TRUE(s.IsEmpty());
}

TEST(TextSelection, StaysWithinTheText)
{
    const WString text(L"abc");
    EXPECT_EQ(LTextSelection(1, 8).FittedTo(3), LTextSelection(1, 3));
    EXPECT_EQ(LTextSelection(8, 9).FittedTo(3), LTextSelection(3, 3));
    EXPECT_EQ(LTextSelection(-4, -1), LTextSelection(0, 0));
    EXPECT_EQ(LTextSelection(2, 2).Moved(CaretMove::To(99), false, text), LTextSelection(3, 3));
    EXPECT_EQ(LTextSelection(2, 2).Moved(CaretMove::To(-5), true, text), LTextSelection(2, 0));
    // A caret left past the end of a shorter text moves from the end.
    EXPECT_EQ(LTextSelection(7, 7).Moved({CaretStep::Left}, true, text), LTextSelection(3, 2));
    EXPECT_EQ(LTextSelection(0, 0).Moved({CaretStep::WordLeft}, false, WString()), LTextSelection(0, 0));
    EXPECT_EQ(LTextSelection(0, 0).Moved({CaretStep::WordRight}, false, WString()), LTextSelection(0, 0));
}

}
