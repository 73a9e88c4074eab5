#include "QNFramework/ControlBase/FontText.h"

#include <algorithm>
#include <cmath>

#include "QNFramework/Renderer/MeasurementRenderer.h"

namespace QN {

namespace {

const WString kLineBreak(L"\n");

// GetTextSize keeps to what a float holds exactly.
constexpr float kSizeLimit = 8388608.0f; // 2^23

// A size that is not a number is the same as itself, as in the font table: the one font of such a
// size, set again, must not drop the layout every time.
bool SameFont(const LFont& a, const LFont& b)
{
    const bool sameSize = a.GetSize() == b.GetSize() || (std::isnan(a.GetSize()) && std::isnan(b.GetSize()));
    return a.GetFaceName() == b.GetFaceName() && sameSize && a.GetStyle() == b.GetStyle();
}

bool IsBreakBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// The first width tried when a piece of a paragraph is fitted; each further try doubles it.
constexpr int kFirstProbe = 8;

// The positions of `c` in [from, to) of the text.
std::vector<int> PositionsOf(const wchar_t* chars, wchar_t c, int from, int to)
{
    std::vector<int> positions;
    for (int i = from; i < to; ++i) {
        if (chars[i] == c)
            positions.push_back(i);
    }
    return positions;
}

// The last index of `positions` whose position passes `fits`, -1 when none does; `fits` must
// hold for a prefix of them and fail for the rest.
template <class Fits>
int LastFitting(const std::vector<int>& positions, Fits fits)
{
    int low = 0;
    int high = int(positions.size());
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (fits(positions[std::size_t(middle)]))
            low = middle + 1;
        else
            high = middle;
    }
    return low - 1;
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

// Each line is cut from its paragraph once; the rest of a paragraph is never copied, so a long
// paragraph wraps in time that grows with its length, not with its square.
WStringArray LFontText::WrapLines(LMeasurementRenderer* renderer, const WString& text, int width) const
{
    WStringArray lines;
    const WStringArray paragraphs = text.Split(kLineBreak);
    for (int i = 0; i < paragraphs.GetCount(); ++i) {
        const WString& paragraph = *paragraphs.GetAt(i);
        const wchar_t* chars = paragraph.GetBuffer();
        const int length = paragraph.GetLength();
        int start = 0;
        int last = length;
        for (;;) {
            const int fits = FitLength(renderer, paragraph, start, width);
            if (fits >= length - start) {
                last = length - start;
                break;
            }
            int next = start + fits;
            while (next < length && IsBreakBlank(chars[next]))
                ++next;
            // Only blanks after the break: they end the paragraph, and make no line of their own.
            if (next == length) {
                last = fits;
                break;
            }
            lines.AddItem(paragraph.Mid(start, fits));
            start = next;
        }
        lines.AddItem(paragraph.Mid(start, last));
    }
    return lines;
}

// How many characters of the paragraph from `start` go on one line. The whole rest goes when it
// is narrower than the width; otherwise the line breaks at the last space whose head fits (a
// fitting hyphen in the word after it keeps more), else after the last hyphen that fits in the
// first word, else after its first hyphen, else the word stays whole and overflows. Shortened
// pieces may fill the width exactly.
//
// A longer piece is never narrower than a shorter one, so the search need not measure the rest of
// a long paragraph piece by piece: pieces of doubling length find where the width is passed, and
// the places to break before that are searched by halving.
int LFontText::FitLength(LMeasurementRenderer* renderer, const WString& paragraph, int start, int width) const
{
    const wchar_t* chars = paragraph.GetBuffer() + start;
    const int length = paragraph.GetLength() - start;
    const float limit = float(width);
    const auto measured = [&](int count) { return Measure(renderer, paragraph.Mid(start, count)).width; };

    // Pieces as long as `bound` and longer are known to be too wide (unless bound is the length).
    int bound = length;
    for (long long probe = kFirstProbe; probe < length; probe *= 2) {
        if (measured(int(probe)) > limit) {
            bound = int(probe);
            break;
        }
    }
    if (bound == length && measured(length) < limit)
        return length;

    const std::vector<int> spaces = PositionsOf(chars, L' ', 1, bound);
    const int space = LastFitting(spaces, [&](int at) { return !(measured(at) > limit); });
    if (space >= 0) {
        const int at = spaces[std::size_t(space)];
        // The last hyphen of the word after that space.
        int hyphen = -1;
        for (int i = at + 1; i < length && chars[i] != L' '; ++i) {
            if (chars[i] == L'-')
                hyphen = i;
        }
        if (hyphen > at && (hyphen + 1 < bound || bound == length) && measured(hyphen + 1) <= limit)
            return hyphen + 1;
        return at;
    }

    // The first word alone: where it ends, when that is known from the spaces found.
    const bool endKnown = !spaces.empty() || bound == length;
    const int end = spaces.empty() ? length : spaces.front();
    const std::vector<int> hyphens = PositionsOf(chars, L'-', 0, std::min(end, bound) - 1);
    const int hyphen = LastFitting(hyphens, [&](int at) { return measured(at + 1) <= limit; });
    if (hyphen >= 0)
        return hyphens[std::size_t(hyphen)] + 1;
    if (!hyphens.empty())
        return hyphens.front() + 1;
    if (endKnown)
        return end > 0 ? end : length;
    // Nothing fits before the bound: the line ends after the word's first hyphen, or with the word.
    for (int i = std::max(bound - 1, 0); i < length; ++i) {
        if (chars[i] == L' ' && i > 0)
            return i;
        if (chars[i] == L'-')
            return i + 1;
    }
    return length;
}

}
