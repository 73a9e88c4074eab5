#include "QNFramework/ControlBase/FontText.h"

#include <algorithm>

#include "QNFramework/Renderer/MeasurementRenderer.h"

namespace QN {

namespace {

const WString kLineBreak(L"\n");

// GetTextSize keeps to what a float holds exactly.
constexpr float kSizeLimit = 8388608.0f; // 2^23

bool SameFont(const LFont& a, const LFont& b)
{
    return a.GetFaceName() == b.GetFaceName() && a.GetSize() == b.GetSize() && a.GetStyle() == b.GetStyle();
}

bool IsBreakBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// The rest of a wrapped paragraph without its leading blanks. Unlike StringT::TrimLeft, a rest
// of blanks only comes out empty: it must end the paragraph, not make a line of blanks.
WString WithoutLeadingBlanks(const WString& text)
{
    const wchar_t* chars = text.GetBuffer();
    int first = 0;
    while (first < text.GetLength() && IsBreakBlank(chars[first]))
        ++first;
    return first == 0 ? text : text.MidToEnd(first);
}

// The last `c` among the first `count` characters; -1 when absent.
int LastIndexOf(const WString& text, wchar_t c, int count)
{
    const wchar_t* chars = text.GetBuffer();
    for (int i = std::min(count, text.GetLength()) - 1; i >= 0; --i) {
        if (chars[i] == c)
            return i;
    }
    return -1;
}

}

RCPtr<LFontText> LFontText::Create(const WString& text, const RCPtr<LFont>& font)
{
    return RCPtr<LFontText>(new LFontText(text, font));
}

void LFontText::DropLayout()
{
    mLines.RemoveAll();
    mLineRects.clear();
}

bool LFontText::SetText(const WString& text)
{
    if (text == mText)
        return false;
    mText = text;
    DropLayout();
    return true;
}

bool LFontText::SetFont(const RCPtr<LFont>& font)
{
    const bool changed = (!font != !mFont) || (font && mFont && !SameFont(*font, *mFont));
    mFont = font;
    if (changed)
        DropLayout();
    return changed;
}

bool LFontText::SetWrap(bool wrap)
{
    if (wrap == mWrap)
        return false;
    mWrap = wrap;
    DropLayout();
    return true;
}

bool LFontText::SetHorizontalAlignment(float alignment)
{
    if (alignment == mHorizontalAlignment)
        return false;
    mHorizontalAlignment = alignment;
    mLineRects.clear();
    return true;
}

bool LFontText::SetVerticalAlignment(float alignment)
{
    if (alignment == mVerticalAlignment)
        return false;
    mVerticalAlignment = alignment;
    mLineRects.clear();
    return true;
}

bool LFontText::SetLayoutSize(int width, int height)
{
    if (width == mLayoutWidth && height == mLayoutHeight)
        return false;
    mLayoutWidth = width;
    mLayoutHeight = height;
    DropLayout();
    return true;
}

int LFontText::GetLineCount()
{
    if (mLines.GetCount() > 0 && !mLineRects.empty())
        return int(mLineRects.size());
    const RCPtr<LMeasurementRenderer> renderer = GetMeasurementRenderer();
    if (mLines.GetCount() == 0)
        mLines = mWrap ? WrapLines(renderer.Get(), mText, mLayoutWidth) : mText.Split(kLineBreak);
    if (mLineRects.empty())
        LayoutLines(renderer.Get());
    return int(mLineRects.size());
}

RectT<float> LFontText::GetLine(int index)
{
    const int count = GetLineCount();
    if (index < 0 || index >= count)
        return {};
    return mLineRects[std::size_t(index)];
}

WString LFontText::GetLineText(int index)
{
    const int count = GetLineCount();
    if (index < 0 || index >= count)
        return {};
    return *mLines.GetAt(index);
}

PointT<int> LFontText::GetTextSize()
{
    const int count = GetLineCount();
    float left = 0, top = 0, right = 0, bottom = 0;
    for (int i = 0; i < count; ++i) {
        const RectT<float>& line = mLineRects[std::size_t(i)];
        left = std::min(left, line.x);
        top = std::min(top, line.y);
        right = std::max(right, line.x + line.width);
        bottom = std::max(bottom, line.y + line.height);
    }
    const float width = std::clamp(right - left, -kSizeLimit, kSizeLimit);
    const float height = std::clamp(bottom - top, -kSizeLimit, kSizeLimit);
    return {RoundToInt(width), RoundToInt(height)};
}

int LFontText::MeasureWidth() const
{
    const RCPtr<LMeasurementRenderer> renderer = GetMeasurementRenderer();
    const WStringArray lines = mText.Split(kLineBreak);
    float widest = 0;
    for (int i = lines.GetCount() - 1; i >= 0; --i)
        widest = std::max(widest, Measure(renderer.Get(), *lines.GetAt(i)).width);
    return TruncateToInt(widest + 0.99f);
}

int LFontText::MeasureHeight(int width) const
{
    const RCPtr<LMeasurementRenderer> renderer = GetMeasurementRenderer();
    const int lines = mWrap ? WrapLines(renderer.Get(), mText, width).GetCount() : mText.Split(kLineBreak).GetCount();
    return TruncateToInt(double(lines) * LineHeight());
}

int LFontText::LineHeight() const
{
    // Unmeasured fonts (no measurement renderer yet) answer -1.
    return mFont ? std::max(mFont->GetLineHeight(), 0) : 0;
}

RectT<float> LFontText::Measure(LMeasurementRenderer* renderer, const WString& text) const
{
    RectT<float> box;
    if (!renderer)
        return box;
    renderer->MeasureText(box, text, mFont);
    if (box.x != 0) {
        box.width += box.x;
        box.x = 0;
    }
    return box;
}

// Signed throughout: lines taller than the box with a vertical alignment above 0 start above it.
void LFontText::LayoutLines(LMeasurementRenderer* renderer)
{
    mLineRects.clear();
    if (mLines.GetCount() == 0)
        mLines.AddItem(WString());
    const int count = mLines.GetCount();
    const double lineHeight = LineHeight();
    const float top = float((mLayoutHeight - lineHeight * count) * mVerticalAlignment);
    mLineRects.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        RectT<float> line = Measure(renderer, *mLines.GetAt(i));
        line.x = (float(mLayoutWidth) - line.width) * mHorizontalAlignment;
        line.y = float(lineHeight * i) + top;
        mLineRects.push_back(line);
    }
}

WStringArray LFontText::WrapLines(LMeasurementRenderer* renderer, const WString& text, int width) const
{
    WStringArray lines;
    const WStringArray paragraphs = text.Split(kLineBreak);
    for (int i = 0; i < paragraphs.GetCount(); ++i) {
        WString rest = *paragraphs.GetAt(i);
        int fits = FitLength(renderer, rest, width);
        while (fits < rest.GetLength()) {
            WString line = rest.Left(fits);
            rest = WithoutLeadingBlanks(rest.MidToEnd(fits));
            if (rest.IsEmpty()) {
                rest = line;
                break;
            }
            lines.AddItem(line);
            fits = FitLength(renderer, rest, width);
        }
        lines.AddItem(rest);
    }
    return lines;
}

// The whole text must be narrower than the width; a shortened piece may fill it exactly. Every
// step shortens the piece, and every answer is at least one character, so wrapping ends.
int LFontText::FitLength(LMeasurementRenderer* renderer, const WString& text, int width) const
{
    if (Measure(renderer, text).width < float(width))
        return text.GetLength();
    WString piece = text;
    int result = 0;
    for (;;) {
        const int space = piece.ReverseFind(L' ');
        if (space > 0) {
            const WString head = piece.Left(space);
            if (Measure(renderer, head).width > float(width)) {
                piece = head;
                continue;
            }
            // A hyphen after the space may keep more of the word on this line.
            const int hyphen = piece.ReverseFind(L'-');
            if (hyphen > space && Measure(renderer, piece.Left(hyphen + 1)).width <= float(width))
                result = hyphen + 1;
            else
                result = space;
            break;
        }
        // One word: break after its last hyphen, the last character not counted.
        const int hyphen = LastIndexOf(piece, L'-', piece.GetLength() - 1);
        if (hyphen < 0) {
            result = piece.GetLength();
            break;
        }
        const int keep = hyphen + 1;
        if (Measure(renderer, piece.Left(keep)).width <= float(width)) {
            result = keep;
            break;
        }
        piece = piece.Left(keep);
    }
    return result > 0 ? result : piece.GetLength();
}

}
