#pragma once
// LTextSelection: a text field's caret and anchor as one value. The selection is always the
// characters between them, so no edit can leave the anchor behind while the caret moves on.
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

// Where a caret movement goes: one character, one word, to either end, or to an index.
enum class CaretStep { Left, Right, WordLeft, WordRight, Home, End, To };

struct CaretMove {
    CaretStep step = CaretStep::To;
    int index = 0;  // only for CaretStep::To

    static CaretMove To(int index) { return {CaretStep::To, index}; }
};

class LTextSelection {
public:
    LTextSelection() = default;
    // Both ends clamped to 0 and above; FittedTo keeps them within a text.
    LTextSelection(int anchor, int caret) : mAnchor(anchor < 0 ? 0 : anchor), mCaret(caret < 0 ? 0 : caret) {}

    int GetCaret() const { return mCaret; }
    int GetAnchor() const { return mAnchor; }
    int GetStart() const { return mAnchor < mCaret ? mAnchor : mCaret; }
    int GetLength() const { return mAnchor < mCaret ? mCaret - mAnchor : mAnchor - mCaret; }
    bool IsEmpty() const { return mAnchor == mCaret; }

    // The index `move` takes the caret to in `text`, within 0..length.
    int Target(CaretMove move, const WString& text) const;
    // The caret at the move's target; the anchor stays where it is when extending, else it joins the caret.
    LTextSelection Moved(CaretMove move, bool extend, const WString& text) const;
    LTextSelection Collapsed() const { return {mCaret, mCaret}; }
    // Both ends within 0..length (after the text was replaced).
    LTextSelection FittedTo(int length) const;

    // From `from`: over spaces, then a word, then the spaces after it.
    static int NextWord(const WString& text, int from);
    // From `from`: back over spaces, then to the start of the word before them.
    static int PreviousWord(const WString& text, int from);

    bool operator==(const LTextSelection&) const = default;

private:
    int mAnchor = 0;
    int mCaret = 0;
};

}
