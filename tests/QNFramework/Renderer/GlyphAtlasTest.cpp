/*
 * Tests LGLGlyphRenderer's per-font glyph atlas, LCachedFont, and the FreeType font renderer that
 * feeds glyphs into it. The atlas is 512 pixels wide and fills shelves from left to right. It
 * grows in height up to kMaxAtlasHeight, and when it would pass that it starts again with its
 * glyph table emptied. The FreeType tests measure and render text with the atlas or a recorder as
 * the glyph processor. They check that each character is added once, that measuring uploads
 * nothing, that small sizes render in two levels only, and how sizes and metrics behave, including
 * for a file FreeType cannot open.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "QNFramework/Renderer/FontRenderer/FontFileInfo.h"
#include "QNFramework/Renderer/FontRenderer/FontRenderer.h"
#include "QNFramework/Renderer/OpenGL/GLGlyphRenderer.h"
#include "FontFileBuilder.h"
#include "RenderTestSupport.h"
#include "QNFramework/Utilities/Storage/Utf8.h"
#include <fstream>

using namespace QN;

namespace {

using CachedFont = LGLGlyphRenderer::LCachedFont;

// A blank single-channel coverage bitmap of the given size, for tests that need only a glyph's
// dimensions.
RCPtr<LPixelBuffer<unsigned char>> Coverage(int width, int height)
{
    return new LPixelBuffer<unsigned char>(width, height, 0);
}

// Answers that it needs everything, keeps what it is given.
struct Recorder : LGlyphProcessor {
    void BeginFont(const ConstRCPtr<LFont>&, int) override {}
    void EndFont() override {}
    // 7 is also what the atlas answers for a glyph it does not yet hold, so the renderer delivers
    // every glyph to this recorder.
    unsigned QueryGlyph(GlyphInfo&) override { return 7; }
    void DeliverGlyph(const GlyphInfo& glyph) override { glyphs.push_back(glyph); }
    void GetBounds(float out[4]) override { std::fill(out, out + 4, 0.0f); }
    std::vector<GlyphInfo> glyphs;
};

// The font renderer is built in SetUp so that a FreeType that cannot be set up skips each test of
// the fixture rather than failing it.
struct FreeTypeFonts : ::testing::Test {
    RenderTest::PinFonts pin;
    RCPtr<LGLGlyphRenderer> atlas = new LGLGlyphRenderer;
    RCPtr<LFreetypeFontRenderer> fonts;
    void SetUp() override
    {
        fonts = new LFreetypeFontRenderer(atlas.Get(), atlas.Get());
        if (!fonts->IsReady())
            GTEST_SKIP() << "FreeType could not be set up";
    }
};

}

TEST(GlyphAtlas, StartsAtTheFontSizeAndFillsShelvesLeftToRight)
{
    struct First {
        float size;
        int height;
    };
    // A 12-point font starts with an atlas 16 high and a 20-point font with one 32 high, each 512
    // wide and dirty until its first upload.
    for (First f : {First{12.0f, 16}, {20.0f, 32}}) {
        const CachedFont fresh(LFont::GetFont(L"DejaVu Sans", f.size, 0));
        EXPECT_EQ(fresh.GetAtlasHeight(), f.height) << f.size;
        EXPECT_EQ(fresh.GetAtlas().size(), std::size_t(512 * f.height)) << f.size << ": 512 wide";
        EXPECT_TRUE(fresh.IsDirty()) << f.size << ": uploaded whole at the first draw";
    }

    CachedFont font(LFont::GetFont(L"DejaVu Sans", 12.0f, 0));
    std::vector<LGLGlyphRenderer::SCachedGlyph> placed(52);
    // 52 cells of 8 by 12, which advance by width plus 2 across and height plus 2 down: x 1, 11,
    // and so on to 501. Only 51 fit in 512, so the 52nd starts a shelf at y 15.
    for (auto& glyph : placed)
        ASSERT_TRUE(font.Add(glyph, *Coverage(8, 12), false));
    EXPECT_EQ(placed[0].atlasX, 1);
    EXPECT_EQ(placed[0].atlasY, 1);
    EXPECT_EQ(placed[50].atlasX, 501);
    EXPECT_EQ(placed[50].atlasY, 1) << "51 cells on the first shelf";
    EXPECT_EQ(placed[51].atlasX, 1) << "the 52nd starts a shelf";
    EXPECT_EQ(placed[51].atlasY, 15);
    // The second shelf ends at 15 + 12 = 27, so the atlas must have grown from 16 to at least 28.
    EXPECT_GE(font.GetAtlasHeight(), 28);
    EXPECT_TRUE(font.IsDirty());
    // Adding marks the atlas dirty but uploads nothing.
    EXPECT_EQ(font.GetUploads(), 0);
}

TEST(GlyphAtlas, RefusesGlyphsWiderThanAShelfAndStartsAgainWhenFull)
{
    CachedFont font(LFont::GetFont(L"DejaVu Sans", 12.0f, 0));
    LGLGlyphRenderer::SCachedGlyph glyph;
    // With the same spacing, a 510-wide glyph makes a cell of 512 and is refused, while 509 fits.
    EXPECT_FALSE(font.Add(glyph, *Coverage(510, 4), false)) << "a cell of 512 would run past the row";
    EXPECT_TRUE(font.Add(glyph, *Coverage(509, 4), false));

    // One tall cell a shelf: the atlas would pass its largest height, so it starts again.
    for (int i = 0; i < 40; ++i) {
        // Each tall cell takes a shelf of its own. The loop checks the height never passes the
        // maximum and that a restart empties the glyph table.
        font.Store({std::uint32_t(i + 1)});
        ASSERT_TRUE(font.Add(glyph, *Coverage(300, 1000), false)) << i;
        ASSERT_LE(font.GetAtlasHeight(), LGLGlyphRenderer::kMaxAtlasHeight) << i;
    }
    EXPECT_LT(font.GetGlyphCount(), 40u) << "the table was emptied with the atlas";
}

TEST_F(FreeTypeFonts, AddsEachCharacterOnceAndMeasuresWithoutUploading)
{
    const RCPtr<LFont> font = LFont::GetFont(L"DejaVu Sans", 12.0f, 0);
    RectT<float> box;
    // Measuring "aa" adds "a" to the atlas's table once, with its glyph index, and uploads
    // nothing.
    fonts->MeasureText(box, L"aa", font);
    LGLGlyphRenderer::LCachedFont* cached = nullptr;
    // BeginFont in measure mode makes this font's cache current, so QueryGlyph can be asked
    // directly: 0 for a glyph already held, 7 for one still needed.
    atlas->BeginFont(font, LGlyphProcessor::kMeasureRun);
    cached = atlas->GetCurrentFont();
    GlyphInfo a;
    a.code = 'a';
    EXPECT_EQ(atlas->QueryGlyph(a), 0u) << "found in the table";
    EXPECT_NE(a.glyphIndex, 0u);
    GlyphInfo b;
    b.code = 'b';
    EXPECT_EQ(atlas->QueryGlyph(b), 7u) << "new";
    atlas->EndFont();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->GetGlyphCount(), 1u) << "added once";
    EXPECT_EQ(cached->GetUploads(), 0) << "no upload while measuring";
    EXPECT_TRUE(cached->IsDirty());
    EXPECT_GT(box.width, 8.0f);

    // An empty text: x 0, y the ascent, width 1, height descent - ascent.
    fonts->MeasureText(box, L"", font);
    EXPECT_EQ(box, RectT<float>(0, float(font->GetAscent()), 1, float(font->GetDescent() - font->GetAscent())));

    // A glyph wider than a shelf is skipped, not copied past the atlas.
    const RCPtr<LFont> huge = LFont::GetFont(L"DejaVu Sans", 600.0f, 0);
    fonts->MeasureText(box, L"W", huge);
    atlas->BeginFont(huge, LGlyphProcessor::kMeasureRun);
    // After measuring, the 600-point W is not in the atlas at all.
    EXPECT_EQ(atlas->GetCurrentFont()->GetGlyphCount(), 0u);
    atlas->EndFont();
}

// A glyph too large for the atlas is kept for its metrics, outside the atlas: it was loaded and
// rendered again for every one of it in every text, each pass (a long text in a huge size took
// minutes), only to be left out.
TEST_F(FreeTypeFonts, AGlyphTooLargeForTheAtlasIsRenderedOnce)
{
    const RCPtr<LFont> huge = LFont::GetFont(L"DejaVu Sans", 600.0f, 0);
    RectT<float> first, again;
    fonts->MeasureText(first, L"WW", huge);
    atlas->BeginFont(huge, LGlyphProcessor::kMeasureRun);
    GlyphInfo w;
    w.code = 'W';
    // W is found with its index and advance although the atlas holds nothing, so its metrics are
    // kept outside the atlas.
    EXPECT_EQ(atlas->QueryGlyph(w), 0u) << "found";
    EXPECT_NE(w.glyphIndex, 0u);
    EXPECT_GT(w.advanceX, 0);
    EXPECT_EQ(atlas->GetCurrentFont()->GetGlyphCount(), 0u) << "not in the atlas";
    atlas->EndFont();
    fonts->MeasureText(again, L"WW", huge);
    EXPECT_EQ(again, first) << "measured alike from what was kept";
}

TEST_F(FreeTypeFonts, RendersMonochromeBelowEightPointsAndGreyFromThere)
{
    struct Case {
        float size;
        bool onlyFullOrEmpty;
    };
    // At 7.5 points the coverage holds only 0 and 255; at 8 points grey levels appear between
    // them.
    for (Case c : {Case{7.5f, true}, Case{8.0f, false}}) {
        RCPtr<Recorder> recorder = new Recorder;
        RCPtr<LGlyphProcessor> processor(recorder.Get());
        fonts->RenderText(L"Ag", LFont::GetFont(L"DejaVu Sans", c.size, 0), processor, 0, 0, 15);
        ASSERT_EQ(recorder->glyphs.size(), 2u) << c.size;
        std::set<int> levels;
        for (const GlyphInfo& g : recorder->glyphs) {
            ASSERT_TRUE(g.bitmap) << c.size;
            for (int y = 0; y < g.bitmap->GetHeight(); ++y)
                for (int x = 0; x < g.bitmap->GetWidth(); ++x)
                    levels.insert(*g.bitmap->GetPixelAddress(x, y));
        }
        // Two-level rendering is recognised when the set of coverage values is exactly {0, 255}.
        const bool fullOrEmpty = levels == std::set<int>{0, 255};
        EXPECT_EQ(fullOrEmpty, c.onlyFullOrEmpty) << c.size << " pt, " << levels.size() << " levels";
        EXPECT_GT(recorder->glyphs[1].penX, 0.0f) << "the pen advances";
    }
    // Characters the font lacks deliver nothing.
    RCPtr<Recorder> recorder = new Recorder;
    RCPtr<LGlyphProcessor> processor(recorder.Get());
    // Two supplementary private-use characters that the font has no glyphs for.
    fonts->RenderText(L"\U000F0000\U000F0001", LFont::GetFont(L"DejaVu Sans", 12.0f, 0), processor, 0, 0, 15);
    EXPECT_TRUE(recorder->glyphs.empty());
}

TEST_F(FreeTypeFonts, MetricsFollowTheFaceAndFailWhereNoFaceOpens)
{
    int line = 0, ascent = 0, descent = 0;
    ASSERT_EQ(fonts->GetFontMetrics(LFont::GetFont(L"DejaVu Sans", 10.0f, 0), line, ascent, descent), S_OK);
    EXPECT_GE(line, 13);
    // Ascent is negative and descent positive, so descent minus ascent is the full height, which
    // the line spacing must cover.
    EXPECT_LT(ascent, 0);
    EXPECT_GT(descent, 0);
    EXPECT_GE(line, descent - ascent);

    struct Size {
        float in, out;
    };
    // Sizes clamp to the range 1 to 1000, infinity included, while NaN gives 0.
    for (Size s : {Size{12.0f, 12.0f}, {0.0f, 1.0f}, {-5.0f, 1.0f}, {1e30f, 1000.0f}, {INFINITY, 1000.0f},
                   {NAN, 0.0f}})
        EXPECT_EQ(LFreetypeFontRenderer::ClampSize(s.in), s.out) << s.in;
}

TEST_F(FreeTypeFonts, AFailedSizeLookupReportsAnEmptyTextNotTheLastOne)
{
    // A family whose file has a name table and nothing else: FreeType cannot open it.
    const std::string hollow = RenderTest::ScratchPath("hollow.ttf");
    std::ofstream(hollow, std::ios::binary)
        << FontFileBuilder::FontAt(0, FontFileBuilder::WindowsNames(u"Hollow", u"Regular"));
    // The scan replaces the shared families with these two, so DejaVu Sans still resolves and
    // Hollow names the file FreeType cannot open.
    LFontFileInfo::ScanFiles({L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", FromUtf8(hollow, Utf8Errors::Stop)});
    const RCPtr<LFont> font = LFont::GetFont(L"DejaVu Sans", 14.0f, 0);
    RectT<float> box;
    // A real font is measured first so the box is wide. The empty box expected later then cannot
    // be a leftover from this text.
    fonts->MeasureText(box, L"Wide text here", font);
    EXPECT_GT(box.width, 50.0f);
    const RCPtr<LFont> empty = LFont::GetFont(L"Hollow", 14.0f, 0);
    int line = 0, ascent = 0, descent = 0;
    // With no face to open, the metrics lookup fails.
    EXPECT_EQ(fonts->GetFontMetrics(empty, line, ascent, descent), E_FAIL);
    fonts->MeasureText(box, L"Wide text here", empty);
    EXPECT_EQ(box, RectT<float>(0, float(empty->GetAscent()), 1, float(empty->GetDescent() - empty->GetAscent())));
    // Rescans from the font folder, replacing the two files scanned above so they do not stay
    // shared with later tests.
    LFontFileInfo::ScanFontFolder();
}
