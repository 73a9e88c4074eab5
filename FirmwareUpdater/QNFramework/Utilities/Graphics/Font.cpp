/*
 * Keeps one shared LFont per face, size and style in a process-wide table, and gives each one its
 * own id. GetFont asks FindFont to search the table, newest entry first, and adds a font only when
 * nothing matches. Every metric getter calls Measure first. Measure leaves mLineHeight at -1 until
 * a measurer succeeds, so a font that could not be measured is tried again on the next call.
 */
#include "QNFramework/Utilities/Graphics/Font.h"

#include <cmath>

#include "QNFramework/Utilities/Graphics/FontMeasurer.h"
#include "QNFramework/Utilities/Storage/AsciiFold.h"

namespace QN {

namespace {

// Ids are pre-incremented from 0, so the first font gets 1, and 0 stays free for the null font in
// GetUniqueID.
int gLastFontId = 0;

bool SameFace(const WString& a, const WString& b)
{
    // The same buffer pointer matches at once, with no need to fold and compare the characters.
    return a.GetBuffer() == b.GetBuffer() || CompareFoldingAscii(a, b) == 0;
}

// Exactly equal; a size that is not a number matches itself, or every request for it would
// add another font to the table for good.
bool SameSize(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

}

LFont::LFont(const WString& face, float size, int style)
    : mFace(face), mSize(size), mStyle(style), mUniqueId(++gLastFontId)
{
}

RCPtrArray<LFont, 1, 0>& LFont::GetFontTable()
{
    // A function-local static, so the table is built on the first call from anywhere.
    static RCPtrArray<LFont, 1, 0> table;
    return table;
}

int LFont::FindFont(const WString& face, float size, int style)
{
    const RCPtrArray<LFont, 1, 0>& table = GetFontTable();
    // Null entries are skipped, and the search runs from the newest entry back.
    for (int i = table.GetCount() - 1; i >= 0; --i) {
        const LFont* font = table.GetData()[i].Get();
        if (font && SameSize(font->mSize, size) && font->mStyle == style && SameFace(font->mFace, face))
            return i;
    }
    return -1;
}

RCPtr<LFont> LFont::GetFont(const WString& face, float size, int style)
{
    const int index = FindFont(face, size, style);
    if (index >= 0)
        return GetFontTable().GetData()[index];
    RCPtr<LFont> font(new LFont(face, size, style));
    GetFontTable().AddItem(font);
    return font;
}

void LFont::Measure() const
{
    // A line height of -1 or less means not yet measured; any measured value stops further calls.
    if (mLineHeight >= 0)
        return;
    RCPtr<IFontMeasurer> measurer = GetFontMeasurer();
    if (!measurer)
        return;
    // The results go into locals first, so a failed call leaves the members as they were.
    int lineHeight = -1, ascent = 0, descent = 0;
    if (QN_FAILED(measurer->GetFontMetrics(RCPtr<LFont>(const_cast<LFont*>(this)), lineHeight, ascent, descent)))
        return;
    mLineHeight = lineHeight;
    mAscent = ascent;
    mDescent = descent;
}

int LFont::GetLineHeight() const
{
    Measure();
    return mLineHeight;
}

int LFont::GetAscent() const
{
    Measure();
    return mAscent;
}

int LFont::GetDescent() const
{
    Measure();
    return mDescent;
}

}
