/*
 * Tests text drawn by LGDIRenderer through Cairo. It covers font metrics and measured extents, odd
 * sizes, the global measurement renderer that fonts use, and drawn text compared against golden
 * PNG images. Render paints one text on a white RenderTest::Window and reads back the pixels.
 * ExpectLikeGolden compares them with a stored image, allowing small changes of shade, and writes
 * the actual and difference images when too many pixels differ.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Cairo/Canvas.h"
#include "QNFramework/Renderer/Gdi/GDIRenderer.h"
#include "RenderTestSupport.h"

using namespace QN;

// Fontconfig keeps font patterns until exit in ways LeakSanitizer cannot follow.
extern "C" const char* __lsan_default_suppressions()
{
    // Suppresses leak reports whose stack passes through libfontconfig.
    return "leak:libfontconfig.so\n";
}

namespace {

// A namespace-scope object, so it is constructed during static initialisation, before gtest runs
// any test.
const RenderTest::PinFonts pinFonts; // before any text is measured

const WString kFace = L"DejaVu Sans";

// One 32-bit value per pixel, as ReadPixels gives them; WritePngFile is passed the width as the
// row length.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// The frame is finished before the read, so the pixels hold both the fill and the text. The text
// goes at 2, 3 in dark blue over white.
Image Render(const WString& text, const RCPtr<LFont>& font, int width, int height)
{
    RenderTest::Window window(width, height);
    window.StartWhole();
    window.renderer->FillRect({0, 0, width, height}, ColorT<float>(1, 1, 1, 1), true);
    window.renderer->DrawText(text, font, {2, 3}, ColorT<float>(0, 0, 0.5f, 1));
    window.Finish();
    Image image{width, height, {}};
    window.target.GetImage().ReadPixels(image.pixels);
    return image;
}

// The largest difference over the four 8-bit channels, so 0xFF102030 against 0xFF102040 gives 16.
int ChannelDifference(std::uint32_t a, std::uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

// Text may differ slightly between library versions: a few pixels may move by a shade. A
// failure leaves the actual image and the difference (red where it differs) in the working folder.
void ExpectLikeGolden(const Image& actual, const std::string& name)
{
    const std::filesystem::path golden = RenderTest::GoldenFolder() / (name + ".png");
    // When QN_UPDATE_GOLDEN is set, the actual image is written as the golden first, so the
    // comparison below then passes.
    if (std::getenv("QN_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        Platform::Cairo::WritePngFile(golden.c_str(), actual.pixels.data(), actual.width, actual.height,
                                      actual.width);
    }
    Platform::Cairo::StraightImage expected;
    ASSERT_TRUE(Platform::Cairo::DecodePngFile(golden.c_str(), expected)) << golden;
    // Equal sizes let the loop index both pixel vectors alike.
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    // Starts as opaque white; each pixel that is off by more than 48 in any channel turns opaque
    // red.
    std::vector<std::uint32_t> difference(actual.pixels.size(), 0xFFFFFFFFu);
    int differing = 0;
    for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
        const int d = ChannelDifference(actual.pixels[i], expected.pixels[i]);
        if (d > 48) {
            ++differing;
            difference[i] = 0xFFFF0000u;
        }
    }
    // Up to one pixel in a hundred may differ, so a 96 by 22 image of 2112 pixels allows 21.
    const int allowed = int(actual.pixels.size() / 100);
    if (differing > allowed) {
        // The paths are relative, so the images land in the working folder.
        const std::string actualPath = name + ".actual.png";
        const std::string differencePath = name + ".diff.png";
        Platform::Cairo::WritePngFile(actualPath.c_str(), actual.pixels.data(), actual.width, actual.height,
                                      actual.width);
        Platform::Cairo::WritePngFile(differencePath.c_str(), difference.data(), actual.width, actual.height,
                                      actual.width);
        ADD_FAILURE() << differing << " pixels differ from " << golden << "; see "
                      << std::filesystem::absolute(differencePath);
    }
}

}

// Ascent is reported as a negative number, while line height and descent are positive.
TEST(GdiText, FontMetricsRoundOutwards)
{
    RCPtr<LGDIRenderer> renderer = new LGDIRenderer;
    struct Case {
        WString face;
        float size;
        int lineHeight;
        int ascent;
        int descent;
    } cases[] = {
        {kFace, 10.0f, 16, -13, 4},
        {L"No Such Face", 10.0f, 16, -13, 4}, // falls back to sans-serif, as drawing does
        {kFace, 20.0f, 32, -25, 7},
    };
    for (const Case& c : cases) {
        // Starting each value at -1 shows that it gets written.
        int line = -1, ascent = -1, descent = -1;
        EXPECT_EQ(renderer->GetFontMetrics(LFont::GetFont(c.face, c.size, 0), line, ascent, descent), S_OK);
        EXPECT_EQ(line, c.lineHeight) << c.face << " " << c.size;
        EXPECT_EQ(ascent, c.ascent) << c.face << " " << c.size;
        EXPECT_EQ(descent, c.descent) << c.face << " " << c.size;
    }
}

// A skin may give any size: not a number or negative measures as nothing, a huge one as the
// largest size kept, never as a wrapped integer.
TEST(GdiText, OddFontSizesStayWithinWhatTheTextSystemTakes)
{
    RCPtr<LGDIRenderer> renderer = new LGDIRenderer;
    // A NaN, a negative size, and a size far beyond any size that is kept.
    for (const float size : {std::nanf(""), -5.0f, 1e30f}) {
        int line = -1, ascent = -1, descent = -1;
        EXPECT_EQ(renderer->GetFontMetrics(LFont::GetFont(kFace, size, 0), line, ascent, descent), S_OK) << size;
        EXPECT_GE(line, 0) << size;
        if (size > 1000) {
            EXPECT_GT(line, 1000) << "a huge size is the largest kept, not a wrapped one";
        }
        RectT<float> box;
        // Measuring must give a finite, non-negative width for each of these sizes.
        renderer->MeasureText(box, L"Tolvar", LFont::GetFont(kFace, size, 0));
        EXPECT_TRUE(std::isfinite(box.width) && box.width >= 0) << size;
    }
}

TEST(GdiText, MeasureTextAddsThreeToTheRoundedExtent)
{
    RCPtr<LGDIRenderer> renderer = new LGDIRenderer;
    const RCPtr<LFont> font = LFont::GetFont(kFace, 10.0f, 0);
    Platform::Cairo::FontRequest request;
    request.family = "DejaVu Sans";
    request.points = 10.0;
    const char* texts[] = {"Tolvar", "Update firmware", "a  "};
    for (const char* text : texts) {
        // The expected box comes from Cairo's own right edge, rounded up, plus 3, at x 0 and y -13
        // with height 16. A right edge of 37.2 gives 38 + 3 = 41.
        const double right = Platform::Cairo::MeasureTextRight(text, int(std::strlen(text)), request);
        RectT<float> box;
        renderer->MeasureText(box, WString(text), font);
        EXPECT_EQ(box, RectT<float>(0, -13, float(int(right + 0.9999) + 3), 16)) << text;
    }
    RectT<float> box{1, 2, 3, 4};
    // Empty text gives an empty rectangle, even when the box held values before.
    EXPECT_EQ(renderer->MeasureText(box, L"", font), RectT<float>());
    RectT<float> spaced, bare;
    renderer->MeasureText(spaced, L"a  ", font);
    renderer->MeasureText(bare, L"a", font);
    EXPECT_GT(spaced.width, bare.width); // trailing blanks count
}

TEST(GdiText, FontsMeasureThroughTheMeasurementRenderer)
{
    const RCPtr<LFont> font = LFont::GetFont(kFace, 13.0f, kFontBold);
    // Fonts ask the process-wide measurement renderer, and with none set the line height is -1.
    // That answer is not kept, because the font measures once a renderer is set.
    SetDefaultMeasurementRenderer(nullptr);
    EXPECT_EQ(font->GetLineHeight(), -1); // no renderer yet: unmeasured, no crash
    RCPtr<LGDIRenderer> renderer = new LGDIRenderer;
    SetDefaultMeasurementRenderer(renderer);
    int line = 0, ascent = 0, descent = 0;
    renderer->GetFontMetrics(font, line, ascent, descent);
    EXPECT_EQ(font->GetLineHeight(), line);
    EXPECT_EQ(font->GetAscent(), ascent);
    // Cleared again so that later tests do not measure through this renderer.
    SetDefaultMeasurementRenderer(nullptr);
}

TEST(GdiText, DrawnTextMatchesTheGoldenImages)
{
    struct Case {
        const char* name;
        WString text;
        RCPtr<LFont> font;
    } cases[] = {
        {"label", L"Tolvar 1.0.9", LFont::GetFont(kFace, 10.0f, 0)},
        {"bold-italic", L"Update", LFont::GetFont(kFace, 12.0f, kFontBold | kFontItalic)},
        {"unknown-face", L"Rescan", LFont::GetFont(L"No Such Face", 10.0f, kFontUnderline)},
    };
    // Each image is 96 by 22 and takes the case's name, which is also the name of its golden file.
    for (const Case& c : cases)
        ExpectLikeGolden(Render(c.text, c.font, 96, 22), c.name);
}

TEST(GdiText, TextBetweenPixelsIsDrawnToo)
{
    RenderTest::Window window(60, 20);
    const RCPtr<LFont> font = LFont::GetFont(kFace, 10.0f, 0);
    int inked[2] = {0, 0};
    // The window is reused: each pass starts a whole frame, draws once, and counts the pixels
    // whose top byte exceeds 128.
    for (int pass = 0; pass < 2; ++pass) {
        window.StartWhole();
        window.renderer->Translate({pass * 0.5, 0}); // the second pass lands between pixels
        window.renderer->DrawText(L"Tolvar", font, {2, 2}, ColorT<float>(0, 0, 0, 1));
        // Translate saves no state, so the half-pixel offset is taken back by hand before the next
        // pass.
        window.renderer->Translate({-pass * 0.5, 0});
        window.Finish();
        std::vector<std::uint32_t> pixels;
        window.Gdi().GetCanvas()->ReadPixels(pixels);
        for (std::uint32_t p : pixels)
            inked[pass] += (p >> 24) > 128 ? 1 : 0;
    }
    EXPECT_GT(inked[0], 40);
    // The offset text must ink within a third of the count at whole pixels, so it neither vanishes
    // nor spreads.
    EXPECT_NEAR(inked[1], inked[0], inked[0] / 3);
}

// A text wider than an image surface can be is drawn all the same, and it does not stop the
// back buffer from taking what is drawn after it in the same frame.
TEST(GdiText, ATextTooWideForAnImageLeavesTheBufferDrawable)
{
    RenderTest::Window window(60, 20);
    const RCPtr<LFont> font = LFont::GetFont(kFace, 10.0f, 0);
    const RCPtr<LGDIRenderer>& renderer = window.renderer;
    window.StartWhole();
    renderer->FillRect({0, 0, 60, 20}, ColorT<float>(1, 1, 1, 1), true);
    // 6000 characters, far wider than the 60-pixel window.
    renderer->DrawText(WString(std::wstring(6000, L'W').c_str()), font, {2, 2}, ColorT<float>(0, 0, 0, 1));
    renderer->FillRect({40, 10, 20, 10}, ColorT<float>(1, 0, 0, 1), true);
    renderer->DrawText(L"T", font, {45, 0}, ColorT<float>(0, 0, 1, 1));
    window.Finish();

    std::vector<std::uint32_t> pixels;
    window.Gdi().GetCanvas()->ReadPixels(pixels);
    int dark = 0, blue = 0;
    for (std::uint32_t p : pixels) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        dark += r < 0x80 && g < 0x80 && b < 0x80 ? 1 : 0;
        blue += r < 0x40 && g < 0x40 && b > 0xC0 ? 1 : 0;
    }
    EXPECT_GT(dark, 40);
    // Row 15, column 50 of the 60-wide buffer lies inside the red fill drawn after the wide text,
    // so it must be exactly opaque red.
    EXPECT_EQ(pixels[15 * 60 + 50], 0xFFFF0000u);
    // The blue T drawn last must show as well.
    EXPECT_GT(blue, 5);
}

// Huge lettering is drawn straight into the buffer: a kept image of each text would cost
// hundreds of megabytes.
TEST(GdiText, HugeTextKeepsNoImageOfItself)
{
    RenderTest::Window window(40, 40);
    // A 2000-point font drawn at -100, -600, so that part of the lettering falls on the 40 by 40
    // window.
    const RCPtr<LFont> font = LFont::GetFont(kFace, 2000.0f, 0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak resident size, so memory that is used and then freed while drawing
    // still counts. The limit of 64 * 1024 is in kilobytes.
    const long before = usage.ru_maxrss;
    window.StartWhole();
    for (const wchar_t* text : {L"WWWW", L"MMMM", L"HHHH"})
        window.renderer->DrawText(text, font, {-100, -600}, ColorT<float>(0, 0, 0, 1));
    window.Finish();
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - before, 64L * 1024) << "kilobytes of peak memory added";
    std::vector<std::uint32_t> pixels;
    window.target.GetImage().ReadPixels(pixels);
    // At least one pixel must be opaque black.
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0xFF000000u), 0) << "the text shows";
}
