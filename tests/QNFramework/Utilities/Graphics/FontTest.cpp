/*
 * Tests for LFont: GetFont shares one object for each face, size and style, matching the face
 * without regard to case and the size exactly. Metrics are read once from the default measurement
 * renderer and then kept. CountingMeasurer returns fixed metrics and counts how often it is asked,
 * which shows the caching and the fallback when no measurer is set.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "QNFramework/Renderer/MeasurementRenderer.h"
#include "QNFramework/Utilities/Graphics/Font.h"

using namespace QN;

namespace {

// Returns fixed metrics and counts calls so the test can see that the font asks only once.
class CountingMeasurer : public LMeasurementRenderer {
public:
    QNRESULT GetFontMetrics(const RCPtr<LFont>&, int& lineHeight, int& ascent, int& descent) override
    {
        ++calls;
        lineHeight = 17;
        // A negative ascent shows that the values are passed through without being checked.
        ascent = -13;
        descent = 4;
        return S_OK;
    }
    RectT<float>& MeasureText(RectT<float>& out, const WString&, const RCPtr<LFont>&) override { return out; }
    int calls = 0;
};

}

TEST(Font, TableSharesDescriptions)
{
    struct Case {
        const wchar_t* face;
        float size;
        int style;
        bool same; // as ("Arial", 12, 0)
    } cases[] = {
        {L"Arial", 12.0f, 0, true},
        {L"ARIAL", 12.0f, 0, true},
        {L"Arial", 12.000001f, 0, false},
        {L"Arial", 12.0f, 1, false},
        {L"Arial Black", 12.0f, 0, false},
    };
    const RCPtr<LFont> arial = LFont::GetFont(L"Arial", 12.0f, 0);
    for (const Case& c : cases)
        EXPECT_EQ(LFont::GetFont(c.face, c.size, c.style) == arial, c.same) << c.face;
    EXPECT_EQ(LFont::FindFont(L"arial", 12.0f, 0), LFont::FindFont(L"Arial", 12.0f, 0));
    // A font that is not in the table returns -1.
    EXPECT_EQ(LFont::FindFont(L"Nothing", 1.0f, 0), -1);

    // A size that is not a number finds its font again instead of adding one on every request.
    const RCPtr<LFont> odd = LFont::GetFont(L"Arial", std::nanf(""), 0);
    const int fonts = LFont::GetFontTable().GetCount();
    EXPECT_EQ(LFont::GetFont(L"Arial", std::nanf(""), 0), odd);
    EXPECT_EQ(LFont::GetFontTable().GetCount(), fonts);

    const int id = LFont::GetUniqueID(LFont::GetFont(L"Fresh Face", 9.0f, 0));
    // New fonts get consecutive IDs.
    EXPECT_EQ(LFont::GetUniqueID(LFont::GetFont(L"Fresher Face", 9.0f, 0)), id + 1);
}

TEST(Font, MeasuresOnceAndFailsSoftlyWithoutAMeasurer)
{
    const RCPtr<LFont> font = LFont::GetFont(L"Measured Face", 10.0f, 0);
    SetDefaultMeasurementRenderer(nullptr);
    // Without a measurer the line height is -1 and nothing is kept, since 17 appears once a
    // measurer is set.
    EXPECT_EQ(font->GetLineHeight(), -1);

    RCPtr<CountingMeasurer> measurer = new CountingMeasurer;
    SetDefaultMeasurementRenderer(measurer);
    EXPECT_EQ(font->GetLineHeight(), 17);
    EXPECT_EQ(font->GetAscent(), -13);
    EXPECT_EQ(font->GetDescent(), 4);
    SetDefaultMeasurementRenderer(nullptr);
    // With the measurer removed, the stored 17 is still returned; all three getters used one call.
    EXPECT_EQ(font->GetLineHeight(), 17);
    EXPECT_EQ(measurer->calls, 1);
}
