// Text layout with a measurer of 10 px per character and 12 px lines: line breaking, wrapping
// at spaces and hyphens, placement, sizes, and what drops the layout.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ControlBaseTestSupport.h"
#include "QNFramework/ControlBase/FontText.h"
#include "support/Text.h"

using namespace QN;
using ControlBaseTest::FixedMeasurer;
using ControlBaseTest::PrivateFont;
using ControlBaseTest::ScopedMeasurer;
using QNTest::Narrow;

namespace {

class FontTextTest : public ::testing::Test {
protected:
    RCPtr<FixedMeasurer> measurer = new FixedMeasurer;
    ScopedMeasurer installed{measurer};
    RCPtr<LFont> font = PrivateFont();
};

std::vector<std::string> LinesOf(LFontText& text)
{
    std::vector<std::string> lines;
    const int count = text.GetLineCount();
    for (int i = 0; i < count; ++i)
        lines.push_back(Narrow(text.GetLineText(i)));
    return lines;
}

}

TEST_F(FontTextTest, BreaksAndWrapsLines)
{
    struct Case {
        const wchar_t* text;
        bool wrap;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        // Only line feeds break; a final one adds no empty line.
        {L"a\n", false, 100, {"a"}},
        {L"\na", false, 100, {"", "a"}},
        {L"a\n\nb", false, 100, {"a", "", "b"}},
        {L"", false, 100, {""}},
        {L"a\r\nb\r\n", false, 100, {"a\r", "b\r"}},
        {L"one two", false, 10, {"one two"}},
        // The whole text must be narrower than the width; a shortened piece may fill it.
        {L"one two", true, 70, {"one", "two"}},
        {L"one two", true, 71, {"one two"}},
        {L"one two three", true, 80, {"one two", "three"}},
        {L"one two three", true, 30, {"one", "two", "three"}},
        // A hyphen keeps its half of the word on the line.
        {L"well-known", true, 50, {"well-", "known"}},
        {L"ab cd-ef", true, 60, {"ab cd-", "ef"}},
        {L"ab cd-ef", true, 59, {"ab", "cd-ef"}},
        // A word that cannot be broken overflows; a trailing hyphen is no place to break.
        {L"unbreakable", true, 30, {"unbreakable"}},
        {L"well-", true, 30, {"well-"}},
        // The blanks at a break belong to no line, and blanks alone make no line.
        {L"ab \t cd", true, 30, {"ab", "cd"}},
        {L"one  two", true, 50, {"one ", "two"}},
        {L"one   ", true, 35, {"one"}},
        {L"ab cd\nef gh", true, 30, {"ab", "cd", "ef", "gh"}},
        {L"ab", true, 0, {"ab"}},
    };
    for (const Case& c : cases) {
        RCPtr<LFontText> text = LFontText::Create(c.text, font);
        text->SetWrap(c.wrap);
        text->SetLayoutSize(c.width, 100);
        EXPECT_EQ(LinesOf(*text), c.lines) << Narrow(c.text) << " at " << c.width;
    }
}

TEST_F(FontTextTest, PlacesLinesByAlignment)
{
    struct Case {
        const wchar_t* text;
        int width;
        int height;
        float hAlign;
        float vAlign;
        std::vector<RectT<float>> lines;
    } cases[] = {
        {L"ab", 100, 50, 0, 0, {{0, 0, 20, 12}}},
        {L"ab\nabcd", 100, 50, 1, 0, {{80, 0, 20, 12}, {60, 12, 40, 12}}},
        {L"ab", 100, 50, 0.5f, 0.5f, {{40, 19, 20, 12}}},
        // Lines taller than the box start above it: computed signed, never wrapped to 4e9.
        {L"a\nb\nc", 100, 10, 0, 0.5f, {{0, -13, 10, 12}, {0, -1, 10, 12}, {0, 11, 10, 12}}},
        {L"a\nb", 100, 0, 0, 1, {{0, -24, 10, 12}, {0, -12, 10, 12}}},
        {L"abcdef", 20, 50, 0.5f, 0, {{-20, 0, 60, 12}}},
    };
    for (const Case& c : cases) {
        RCPtr<LFontText> text = LFontText::Create(c.text, font);
        text->SetLayoutSize(c.width, c.height);
        text->SetHorizontalAlignment(c.hAlign);
        text->SetVerticalAlignment(c.vAlign);
        ASSERT_EQ(text->GetLineCount(), int(c.lines.size())) << Narrow(c.text);
        for (int i = 0; i < text->GetLineCount(); ++i)
            EXPECT_EQ(text->GetLine(i), c.lines[std::size_t(i)]) << Narrow(c.text) << " line " << i;
    }
}

TEST_F(FontTextTest, LinesOutsideTheLayoutAreEmpty)
{
    RCPtr<LFontText> text = LFontText::Create(L"ab\ncd", font);
    text->SetLayoutSize(50, 50);
    for (int index : {-1, 2, 1000}) {
        EXPECT_EQ(text->GetLine(index), RectT<float>()) << index;
        EXPECT_TRUE(text->GetLineText(index).IsEmpty()) << index;
    }
}

TEST_F(FontTextTest, TextSizeIncludesTheOrigin)
{
    struct Case {
        const wchar_t* text;
        int width;
        int height;
        float hAlign;
        float vAlign;
        PointT<int> size;
    } cases[] = {
        {L"ab", 60, 12, 1, 0, {60, 12}},     // one line at x 40, width 20
        {L"abcdef", 20, 12, 0.5f, 0, {60, 12}}, // from -20 to 40
        {L"a\nb\nc", 100, 10, 0, 0.5f, {10, 36}},
        {L"", 100, 100, 0, 0.5f, {0, 56}},
    };
    for (const Case& c : cases) {
        RCPtr<LFontText> text = LFontText::Create(c.text, font);
        text->SetLayoutSize(c.width, c.height);
        text->SetHorizontalAlignment(c.hAlign);
        text->SetVerticalAlignment(c.vAlign);
        EXPECT_EQ(text->GetTextSize(), c.size) << Narrow(c.text);
    }
}

TEST_F(FontTextTest, MeasuresWidthAndHeightWithoutTouchingTheLayout)
{
    RCPtr<LFontText> text = LFontText::Create(L"one two\nab", font);
    text->SetLayoutSize(200, 50);
    EXPECT_EQ(text->GetLineCount(), 2);

    EXPECT_EQ(text->MeasureWidth(), 70);
    EXPECT_EQ(text->MeasureHeight(10), 24); // without wrap the width does not matter
    text->SetWrap(true);
    EXPECT_EQ(text->MeasureHeight(70), 36);
    EXPECT_EQ(text->MeasureHeight(71), 24);
    EXPECT_EQ(LinesOf(*text), (std::vector<std::string>{"one two", "ab"}));

    // Any fraction of a pixel rounds up, except one below a hundredth.
    struct Case {
        float perCharacter;
        float xOffset;
        int width;
    } cases[] = {{10.004f, 0, 71}, {10.001f, 0, 70}, {10, 3, 73}};
    for (const Case& c : cases) {
        measurer->perCharacter = c.perCharacter;
        measurer->xOffset = c.xOffset;
        EXPECT_EQ(text->MeasureWidth(), c.width) << c.perCharacter << " + " << c.xOffset;
    }
}

TEST_F(FontTextTest, MeasuredOffsetWidensTheLine)
{
    measurer->xOffset = 2;
    RCPtr<LFontText> text = LFontText::Create(L"ab", font);
    text->SetLayoutSize(100, 12);
    text->SetHorizontalAlignment(1);
    EXPECT_EQ(text->GetLine(0), RectT<float>(78, 0, 22, 12));
}

// Before any window exists there may be no measurement renderer, and fonts are unmeasured
// (line height -1): text then measures as nothing rather than crashing or going negative.
TEST(FontTextWithoutMeasurer, MeasuresNothing)
{
    SetDefaultMeasurementRenderer(nullptr);
    const RCPtr<LFont> unmeasured = PrivateFont();
    ASSERT_EQ(unmeasured->GetLineHeight(), -1);
    for (const RCPtr<LFont>& font : {unmeasured, RCPtr<LFont>()}) {
        RCPtr<LFontText> text = LFontText::Create(L"one two\nthree", font);
        text->SetWrap(true);
        text->SetLayoutSize(30, 10);
        text->SetVerticalAlignment(1);
        EXPECT_EQ(LinesOf(*text), (std::vector<std::string>{"one two", "three"}));
        EXPECT_EQ(text->GetLine(1), RectT<float>(0, 10, 0, 0));
        EXPECT_EQ(text->MeasureWidth(), 0);
        EXPECT_EQ(text->MeasureHeight(30), 0);
        EXPECT_EQ(text->GetTextSize(), PointT<int>(0, 10));
    }
}

TEST_F(FontTextTest, ChangesDropWhatTheyAffect)
{
    RCPtr<LFontText> text = LFontText::Create(L"one two", font);
    text->SetWrap(true);
    text->SetLayoutSize(70, 24);
    ASSERT_EQ(text->GetLineCount(), 2);
    const int laidOut = measurer->measured;

    // An alignment change places the lines again but keeps the breaks: one measurement a line.
    EXPECT_TRUE(text->SetHorizontalAlignment(1));
    EXPECT_FALSE(text->SetHorizontalAlignment(1));
    EXPECT_EQ(text->GetLine(0), RectT<float>(40, 0, 30, 12));
    EXPECT_EQ(measurer->measured, laidOut + 2);

    EXPECT_FALSE(text->SetText(L"one two"));
    EXPECT_FALSE(text->SetWrap(true));
    EXPECT_FALSE(text->SetLayoutSize(70, 24));
    EXPECT_EQ(text->GetLineCount(), 2);
    EXPECT_EQ(measurer->measured, laidOut + 2);

    EXPECT_TRUE(text->SetLayoutSize(71, 24));
    EXPECT_EQ(text->GetLineCount(), 1);
    EXPECT_TRUE(text->SetWrap(false));
    EXPECT_TRUE(text->SetLayoutSize(10, 24));
    EXPECT_EQ(text->GetLineCount(), 1);
    EXPECT_TRUE(text->SetText(L"a\nb"));
    EXPECT_EQ(text->GetLineCount(), 2);
}

TEST_F(FontTextTest, FontChangesByDescription)
{
    const RCPtr<LFont> same(new LFont(L"Test Face", 10.0f, 0));
    const RCPtr<LFont> noSize = PrivateFont(std::nanf(""));
    struct Case {
        const char* what;
        RCPtr<LFont> before;
        RCPtr<LFont> after;
        bool changed;
    } cases[] = {
        {"none to none", nullptr, nullptr, false},
        {"none to one", nullptr, font, true},
        {"one to none", font, nullptr, true},
        {"an equal other object", font, same, false},
        {"another size", font, PrivateFont(11.0f), true},
        {"another style", font, RCPtr<LFont>(new LFont(L"Test Face", 10.0f, kFontBold)), true},
        {"another face", font, RCPtr<LFont>(new LFont(L"Other Face", 10.0f, 0)), true},
        // A size that is not a number equals itself, or setting the font again relaid the text.
        {"the same font of no size", noSize, noSize, false},
        {"an equal font of no size", noSize, PrivateFont(std::nanf("")), false},
        {"no size to a size", noSize, font, true},
    };
    for (const Case& c : cases) {
        RCPtr<LFontText> text = LFontText::Create(L"ab", c.before);
        text->GetLineCount();
        const int laidOut = measurer->measured;
        EXPECT_EQ(text->SetFont(c.after), c.changed) << c.what;
        EXPECT_EQ(text->GetFont(), c.after) << c.what << ": the font is stored in every case";
        text->GetLineCount();
        EXPECT_EQ(measurer->measured > laidOut, c.changed) << c.what << ": layout kept only when unchanged";
    }
}

// ---- hostile texts and widths

namespace {

// Characters of different widths (letters 10, blank 4, hyphen 6, tab 5, carriage return 0), so
// that the pieces a line can hold do not all fall on the same counts; counts every character it
// measures.
class VariableMeasurer : public FixedMeasurer {
public:
    static float CharacterWidth(wchar_t c)
    {
        switch (c) {
        case L' ':
            return 4;
        case L'-':
            return 6;
        case L'\t':
            return 5;
        case L'\r':
            return 0;
        default:
            return 10;
        }
    }
    RectT<float>& MeasureText(RectT<float>& out, const WString& text, const RCPtr<LFont>&) override
    {
        float width = 0;
        for (int i = 0; i < text.GetLength(); ++i)
            width += CharacterWidth(text.GetBuffer()[i]);
        charactersMeasured += text.GetLength();
        out = {0, -10, width, 12};
        return out;
    }

    long long charactersMeasured = 0;
};

// The wrapping rules written as plainly as they read: every place to break is tried from the
// right, one after the other. The layout must break where this does.
class ReferenceWrap {
public:
    ReferenceWrap(const std::wstring& text, int width) : mWidth(float(width))
    {
        for (const std::wstring& paragraph : Paragraphs(text))
            Wrap(paragraph);
    }
    const std::vector<std::string>& Lines() const { return mLines; }

private:
    static std::vector<std::wstring> Paragraphs(const std::wstring& text)
    {
        if (text.empty())
            return {L""};
        std::vector<std::wstring> paragraphs;
        std::size_t from = 0;
        while (from < text.size()) {
            const std::size_t end = text.find(L'\n', from);
            if (end == std::wstring::npos) {
                paragraphs.push_back(text.substr(from));
                break;
            }
            paragraphs.push_back(text.substr(from, end - from));
            from = end + 1;
        }
        return paragraphs;
    }

    // Widths of pieces of paragraph `s` from `start`: sums of whole numbers, exact in a float.
    float Width(std::size_t start, std::size_t count) const { return mPrefix[start + count] - mPrefix[start]; }

    // Where the last `c` before each index is; npos when there is none.
    static std::vector<std::size_t> LastBefore(const std::wstring& s, wchar_t c)
    {
        std::vector<std::size_t> last(1, std::wstring::npos);
        for (std::size_t i = 0; i < s.size(); ++i)
            last.push_back(s[i] == c ? i : last.back());
        return last;
    }

    // How much of the paragraph from `start` goes on one line; positions relative to `start`.
    std::size_t Fit(const std::wstring& s, std::size_t start)
    {
        const std::size_t length = s.size() - start;
        if (Width(start, length) < mWidth)
            return length;
        const auto last = [&](const std::vector<std::size_t>& table, std::size_t before) {
            const std::size_t at = table[start + before];
            return at == std::wstring::npos || at < start ? std::wstring::npos : at - start;
        };
        std::size_t t = length; // the current piece is the first t characters
        for (;;) {
            const std::size_t space = last(mLastSpace, t);
            if (space != std::wstring::npos && space > 0) {
                if (Width(start, space) > mWidth) {
                    t = space;
                    continue;
                }
                const std::size_t hyphen = last(mLastHyphen, t);
                if (hyphen != std::wstring::npos && hyphen > space && Width(start, hyphen + 1) <= mWidth)
                    return hyphen + 1;
                return space;
            }
            const std::size_t hyphen = t >= 1 ? last(mLastHyphen, t - 1) : std::wstring::npos;
            if (hyphen == std::wstring::npos)
                return t;
            if (Width(start, hyphen + 1) <= mWidth)
                return hyphen + 1;
            t = hyphen + 1;
        }
    }

    void Wrap(const std::wstring& paragraph)
    {
        mPrefix.assign(1, 0.0f);
        for (wchar_t c : paragraph)
            mPrefix.push_back(mPrefix.back() + VariableMeasurer::CharacterWidth(c));
        mLastSpace = LastBefore(paragraph, L' ');
        mLastHyphen = LastBefore(paragraph, L'-');
        std::size_t start = 0;
        std::size_t fits = Fit(paragraph, 0);
        std::size_t last = paragraph.size();
        while (fits < paragraph.size() - start) {
            const std::size_t next = paragraph.find_first_not_of(L" \t\r\n", start + fits);
            if (next == std::wstring::npos) {
                last = fits;
                break;
            }
            mLines.push_back(Narrow(WString(paragraph.substr(start, fits).c_str())));
            start = next;
            fits = Fit(paragraph, start);
            last = paragraph.size() - start;
        }
        mLines.push_back(Narrow(WString(paragraph.substr(start, last).c_str())));
    }

    float mWidth;
    std::vector<float> mPrefix;
    std::vector<std::size_t> mLastSpace;
    std::vector<std::size_t> mLastHyphen;
    std::vector<std::string> mLines;
};

class HostileFontTextTest : public ::testing::Test {
protected:
    RCPtr<VariableMeasurer> measurer = new VariableMeasurer;
    ScopedMeasurer installed{measurer};
    RCPtr<LFont> font = PrivateFont();
};

std::wstring Repeat(const std::wstring& piece, std::size_t length)
{
    std::wstring text;
    while (text.size() < length)
        text += piece;
    text.resize(length);
    return text;
}

}

// The layout measures pieces of doubling length and searches the places to break by halving;
// on random texts it must break exactly where trying every place from the right breaks.
TEST_F(HostileFontTextTest, BreaksWhereTryingEveryPlaceBreaks)
{
    std::mt19937 random(20261212);
    const wchar_t alphabet[] = L"ab -\t\r";
    for (int round = 0; round < 3000; ++round) {
        std::wstring text(random() % 48, L'a');
        for (wchar_t& c : text)
            c = random() % 40 == 0 ? L'\n' : alphabet[random() % 6];
        const int width = int(random() % 260) - 20;
        RCPtr<LFontText> laidOut = LFontText::Create(WString(text.c_str()), font);
        laidOut->SetWrap(true);
        laidOut->SetLayoutSize(width, 100);
        ASSERT_EQ(LinesOf(*laidOut), ReferenceWrap(text, width).Lines())
            << "\"" << Narrow(WString(text.c_str())) << "\" at " << width;
    }
}

// Texts a skin or string table could hold, laid out at every kind of width: wrapping once took
// time that grew with the cube of the length (a million characters never finished). The work is
// counted in characters measured, which must grow in step with the text.
TEST_F(HostileFontTextTest, LongTextsWrapWithWorkInStepWithTheirLength)
{
    constexpr std::size_t kLength = 4000;
    const struct {
        const char* what;
        std::wstring text;
    } texts[] = {
        {"short words", Repeat(L"ab ", kLength)},
        {"words of different lengths", Repeat(L"a bb ccc-dd eeee-ffff-g hhhhhhhhhhhh ", kLength)},
        {"only hyphens", std::wstring(kLength, L'-')},
        {"hyphenated pairs", Repeat(L"a-", kLength)},
        {"one long word", std::wstring(kLength, L'x')},
        {"only blanks", std::wstring(kLength, L' ')},
        {"blanks and tabs between words", Repeat(L"ab \t\r ", kLength)},
        {"only line feeds", std::wstring(kLength, L'\n')},
        {"a short word, then a long one", L"a " + std::wstring(kLength, L'y')},
        {"a long word, then short ones", std::wstring(kLength / 2, L'z') + Repeat(L" a", kLength / 2)},
    };
    const int widths[] = {INT_MIN, -1, 0, 5, 25, 117, 1000, 40000, INT_MAX};
    for (const auto& t : texts) {
        for (int width : widths) {
            SCOPED_TRACE(std::string(t.what) + " at " + std::to_string(width));
            RCPtr<LFontText> laidOut = LFontText::Create(WString(t.text.c_str()), font);
            laidOut->SetWrap(true);
            laidOut->SetLayoutSize(width, 100);
            measurer->charactersMeasured = 0;
            const std::vector<std::string> lines = LinesOf(*laidOut);
            EXPECT_LE(measurer->charactersMeasured, 64 * (long long)kLength);
            EXPECT_EQ(lines, ReferenceWrap(t.text, width).Lines());
        }
    }
}

// A million characters, as a string table could carry them: wrapping must finish.
TEST_F(HostileFontTextTest, AMillionCharactersWrap)
{
    const std::wstring text = Repeat(L"lorem ipsum-dolor sit ", 1000000);
    RCPtr<LFontText> laidOut = LFontText::Create(WString(text.c_str()), font);
    laidOut->SetWrap(true);
    laidOut->SetLayoutSize(300, 100);
    measurer->charactersMeasured = 0;
    EXPECT_GT(laidOut->GetLineCount(), 30000);
    EXPECT_LE(measurer->charactersMeasured, 64 * (long long)text.size());
    EXPECT_EQ(laidOut->MeasureHeight(300), laidOut->GetLineCount() * 12);
}
