/*
 * Moves a text field's caret and anchor as one value. Character, end and index steps clamp to
 * 0..length, while word steps scan runs of whitespace as tested by iswspace. Moved builds the new
 * anchor and caret pair from Target, and both read positions trimmed to the text first, so a
 * selection left past a shorter text still moves from its end.
 */
#include "QNFramework/Controls/TextSelection.h"

#include <algorithm>
#include <cwctype>

namespace QN {

namespace {

bool IsSpace(wchar_t c)
{
    return std::iswspace(wint_t(c)) != 0;
}

}

int LTextSelection::NextWord(const WString& text, int from)
{
    const wchar_t* chars = text.GetBuffer();
    const int length = text.GetLength();
    // Example: "ab  cd" from 0 skips no spaces, skips "ab" to 2, then the two spaces to 4, the
    // start of "cd"; a start past the end yields length.
    int i = std::clamp(from, 0, length);
    while (i < length && IsSpace(chars[i]))
        ++i;
    while (i < length && !IsSpace(chars[i]))
        ++i;
    while (i < length && IsSpace(chars[i]))
        ++i;
    return i;
}

int LTextSelection::PreviousWord(const WString& text, int from)
{
    const int length = text.GetLength();
    if (from <= 0 || length == 0)
        return 0;
    const wchar_t* chars = text.GetBuffer();
    int i = std::min(from, length) - 1;
    while (i > 0 && IsSpace(chars[i]))
        --i;
    while (i > 0 && !IsSpace(chars[i]))
        --i;
    // The walk stops at 0 or on the space before the word; only a space means the word starts one
    // later. Example: " ab" from 3 starts at 2, stops on the space at 0 and returns 1.
    return IsSpace(chars[i]) ? i + 1 : i;
}

int LTextSelection::Target(CaretMove move, const WString& text) const
{
    const int length = text.GetLength();
    // A caret past a shortened text counts as being at its end.
    const int caret = std::min(mCaret, length);
    switch (move.step) {
    case CaretStep::Left:
        return std::max(caret - 1, 0);
    case CaretStep::Right:
        return std::min(caret + 1, length);
    case CaretStep::WordLeft:
        return PreviousWord(text, caret);
    case CaretStep::WordRight:
        return NextWord(text, caret);
    case CaretStep::Home:
        return 0;
    case CaretStep::End:
        return length;
    case CaretStep::To:
        break;
    }
    return std::clamp(move.index, 0, length);
}

LTextSelection LTextSelection::Moved(CaretMove move, bool extend, const WString& text) const
{
    const int target = Target(move, text);
    // When extending, the anchor is also trimmed to the text, so the result never reaches past it.
    return {extend ? std::min(mAnchor, text.GetLength()) : target, target};
}

LTextSelection LTextSelection::FittedTo(int length) const
{
    return {std::min(mAnchor, length), std::min(mCaret, length)};
}

}
