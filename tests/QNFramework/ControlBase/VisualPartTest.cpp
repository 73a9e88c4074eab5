// Visual parts: what they draw into a back buffer, the colour they report at a point of a
// target, and the per-descriptor cache that shares them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ControlBaseTestSupport.h"
#include "QNFramework/ControlBase/VisualPart.h"
#include "QNFramework/Renderer/RenderTestSupport.h"

using namespace QN;
using ControlBaseTest::BitmapOf;

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kClear = 0x00000000u;

RCPtr<LColorizer> Solid(std::uint32_t argb)
{
    return LColorizer::Create(L"fill", ColorType::Solid, ColorT<float>::FromARGB(argb), {}, 0, 0, 0, 0);
}

RCPtr<LColorizer> Gradient()
{
    return LColorizer::Create(L"gradient", ColorType::LinearGradient, ColorT<float>::FromARGB(kRed),
                              ColorT<float>::FromARGB(kBlue), 0, 0, 1, 1);
}

RCPtr<LVisualPart> ColorPart(std::uint32_t argb, int width, int height, ResizeType resize, float alpha = 1.0f)
{
    return RCPtr<LVisualPart>(new LVisualPart(
        {.width = width, .height = height, .resizeType = resize, .colorizer = Solid(argb), .colorizerAlpha = alpha}));
}

struct Probe {
    int x;
    int y;
    std::uint32_t argb;
};

// Draws the part at the window's origin, at the target size, and probes the back buffer.
void ExpectDrawn(LVisualPart& part, float width, float height, const std::vector<Probe>& probes, const char* what)
{
    RenderTest::Window window(24, 24);
    window.StartWhole();
    EXPECT_EQ(part.Draw(*window.renderer, width, height), S_OK) << what;
    window.Finish();
    for (const Probe& p : probes)
        EXPECT_EQ(window.Pixel(p.x, p.y), p.argb) << what << " at (" << p.x << ", " << p.y << ")";
}

// The colour a part reports at a point of a target of the given size.
struct ColorCase {
    const char* what;
    RCPtr<LVisualPart> part;
    float x;
    float y;
    float width;
    float height;
    std::uint32_t argb;
};

template <std::size_t N>
void ExpectColors(const ColorCase (&cases)[N])
{
    for (const ColorCase& c : cases)
        EXPECT_EQ(c.part->GetColorAtPoint(c.x, c.y, c.width, c.height), c.argb) << c.what;
}

}

TEST(VisualPart, DrawsFillsAndBitmaps)
{
    const RCPtr<LBitmap> quadrants = BitmapOf(2, 2, {kRed, kGreen, kBlue, kRed});
    struct Case {
        const char* what;
        RCPtr<LVisualPart> part;
        float width;
        float height;
        std::vector<Probe> probes;
    } cases[] = {
        {"centred colour part 8x7 in 20x20 fills (6, 6, 8, 7)", ColorPart(kRed, 8, 7, ResizeType::Center), 20, 20,
         {{6, 6, kRed}, {13, 12, kRed}, {5, 6, kClear}, {6, 5, kClear}, {14, 12, kClear}, {13, 13, kClear}}},
        {"centring truncates toward zero: (5 - 8) / 2 is -1", ColorPart(kRed, 8, 3, ResizeType::Center), 5, 5,
         {{0, 1, kRed}, {6, 3, kRed}, {7, 1, kClear}, {0, 0, kClear}, {0, 4, kClear}}},
        {"stretched colour fills the rounded target", ColorPart(kBlue, 1, 1, ResizeType::Stretch), 4.5f, 3.4f,
         {{0, 0, kBlue}, {4, 2, kBlue}, {5, 0, kClear}, {0, 3, kClear}}},
        {"alpha modifier 0 draws nothing", ColorPart(kRed, 1, 1, ResizeType::Stretch, 0.0f), 10, 10,
         {{0, 0, kClear}, {5, 5, kClear}}},
        {"a bitmap at its size", LVisualPart::CreateFromBitmap(quadrants), 2, 2,
         {{0, 0, kRed}, {1, 0, kGreen}, {0, 1, kBlue}, {2, 0, kClear}}},
        {"a bitmap tiled", LVisualPart::CreateFromBitmap(quadrants, ResizeType::Tile), 5, 3,
         {{2, 0, kRed}, {3, 0, kGreen}, {4, 1, kBlue}, {5, 0, kClear}, {0, 3, kClear}}},
        {"a tinted bitmap", RCPtr<LVisualPart>(new LVisualPart({.bitmap = quadrants, .colorizer = Solid(kBlue)})), 2,
         2, {{0, 0, kBlue}, {1, 0, kBlue}}},
        // The bitmap module cannot make these tints; the look must still come up.
        {"a masked tint leaves the bitmap untinted",
         RCPtr<LVisualPart>(new LVisualPart({.bitmap = quadrants, .colorizer = Solid(kBlue), .mask = quadrants})), 2,
         2, {{0, 0, kRed}, {1, 0, kGreen}}},
        {"a gradient tint leaves the bitmap untinted",
         RCPtr<LVisualPart>(new LVisualPart({.bitmap = quadrants, .colorizer = Gradient()})), 2, 2,
         {{0, 0, kRed}, {1, 0, kGreen}}},
        {"a gradient fill draws nothing",
         RCPtr<LVisualPart>(new LVisualPart({.width = 4, .height = 4, .colorizer = Gradient()})), 4, 4,
         {{0, 0, kClear}, {3, 3, kClear}}},
        {"neither bitmap nor colorizer draws nothing", RCPtr<LVisualPart>(new LVisualPart({.width = 4, .height = 4})),
         4, 4, {{0, 0, kClear}}},
    };
    for (const Case& c : cases)
        ExpectDrawn(*c.part, c.width, c.height, c.probes, c.what);
}

TEST(VisualPart, ReportsTheColourAtAPointOfATarget)
{
    // 64 x 1: the pixel at x has blue x.
    std::vector<std::uint32_t> ramp;
    for (std::uint32_t x = 0; x < 64; ++x)
        ramp.push_back(0xFF000000u | x);
    const RCPtr<LBitmap> rampBitmap = BitmapOf(64, 1, ramp);
    // 4 x 4 with (1, 0) blue and (0, 1) green: the order of a scan shows.
    std::vector<std::uint32_t> corner(16, kClear);
    corner[1] = kBlue;
    corner[4] = kGreen;
    corner[5] = kRed;
    const RCPtr<LBitmap> cornerBitmap = BitmapOf(4, 4, corner);
    // A sprite sheet: a clear sprite of 5 x 1, its neighbour red.
    const RCPtr<LBitmap> sheet =
        BitmapOf(10, 1, {kClear, kClear, kClear, kClear, kClear, kRed, kRed, kRed, kRed, kRed});
    const RCPtr<LVisualPart> sprite = LVisualPart::CreateFromBitmap(sheet->CreateSubBitmap(0, 0, 5, 1));

    const ColorCase cases[] = {
        {"tiled part 64 wide at x 100 reads its pixel 36", LVisualPart::CreateFromBitmap(rampBitmap, ResizeType::Tile),
         100, 0, 200, 1, 0xFF000024u},
        {"natural size: the point rounded", LVisualPart::CreateFromBitmap(rampBitmap, ResizeType::Tile), 9.5f, 0.4f, 64,
         1, 0xFF00000Au},
        {"outside the target", LVisualPart::CreateFromBitmap(rampBitmap), 200, 0, 200, 1, kTransparentColor},
        {"negative point", LVisualPart::CreateFromBitmap(rampBitmap), -0.5f, 0, 200, 1, kTransparentColor},
        {"stretched up: truncated source", LVisualPart::CreateFromBitmap(rampBitmap), 127.9f, 0.5f, 128, 2,
         0xFF00003Fu},
        {"stretched down: first visible pixel, column by column", LVisualPart::CreateFromBitmap(cornerBitmap), 0, 0, 2,
         2, kGreen},
        {"stretched down: all clear", LVisualPart::CreateFromBitmap(cornerBitmap), 1.5f, 1.5f, 2, 2, kTransparentColor},
        // The area a shrunk pixel covers runs past the sprite's edge into its neighbour.
        {"stretched down: kept inside the sprite", sprite, 1.9f, 0, 2, 1, kTransparentColor},
        {"centred: half a pixel rounds away from zero", LVisualPart::CreateFromBitmap(cornerBitmap, ResizeType::Center),
         3.0f, 3.0f, 9, 9, kRed},
        {"centred: before the part", LVisualPart::CreateFromBitmap(cornerBitmap, ResizeType::Center), 2.0f, 2.0f, 9, 9,
         kTransparentColor},
        {"colour part with its alpha scaled", ColorPart(0xFF00FF00u, 1, 1, ResizeType::Stretch, 0.5f), 3, 3, 10, 10,
         0x8000FF00u},
        // A part of no width must not be divided by.
        {"tiled part of width 0", ColorPart(kRed, 0, 5, ResizeType::Tile), 3, 3, 10, 10, kTransparentColor},
        {"gradient fill", RCPtr<LVisualPart>(new LVisualPart({.width = 4, .height = 4, .colorizer = Gradient()})), 1, 1,
         8, 8, kTransparentColor},
        {"neither bitmap nor colorizer", RCPtr<LVisualPart>(new LVisualPart({.width = 4, .height = 4})), 1, 1, 8, 8,
         kTransparentColor},
    };
    ExpectColors(cases);

    // The part's own pixels; a sprite's own pixel never reads its neighbour.
    EXPECT_EQ(sprite->GetColorAtPoint(4, 0), kClear);
    EXPECT_EQ(sprite->GetColorAtPoint(5, 0), kTransparentColor);
}

// Parts shrunk into a small target report the first visible pixel of the area a target pixel
// covers. That area once was scanned pixel by pixel, also where nothing can show: a clear fill, or
// a sprite whose rectangle reaches far past its sheet, of 100000 x 100000 in a 1 x 1 target took
// ten billion steps for one hover.
TEST(VisualPart, ShrunkPartsScanOnlyWhatCanShow)
{
    // 2 x 2: red at (1, 1) only.
    const RCPtr<LBitmap> sheet = BitmapOf(2, 2, {kClear, kClear, kClear, kRed});
    const RCPtr<LColorizer> clear = Solid(0x00FF0000u);
    const ColorCase cases[] = {
        {"a clear fill", ColorPart(0x00FF0000u, 100000, 100000, ResizeType::Stretch), 0.5f, 0.5f, 1, 1,
         kTransparentColor},
        {"a fill with alpha 0", ColorPart(kRed, INT_MAX, INT_MAX, ResizeType::Stretch, 0.0f), 0, 0, 1, 1,
         kTransparentColor},
        {"a fill that shows", ColorPart(kRed, INT_MAX, INT_MAX, ResizeType::Stretch), 0.5f, 0.5f, 3, 3, kRed},
        {"a gradient fill (not available)",
         RCPtr<LVisualPart>(new LVisualPart({.width = INT_MAX, .height = INT_MAX, .colorizer = Gradient()})), 0, 0, 1,
         1, kTransparentColor},
        {"a tinted clear fill", RCPtr<LVisualPart>(new LVisualPart({.width = 100000, .height = 100000, .colorizer = clear})),
         0, 0, 1, 1, kTransparentColor},
        {"a sprite past its sheet: the sheet's red", LVisualPart::CreateFromBitmap(sheet->CreateSubBitmap(0, 0, 100000, 100000)),
         0, 0, 1, 1, kRed},
        {"a sprite past its sheet: beyond the sheet",
         LVisualPart::CreateFromBitmap(sheet->CreateSubBitmap(0, 0, 100000, 100000)), 1.5f, 1.5f, 2, 2,
         kTransparentColor},
        {"a sprite starting before its sheet: the sheet",
         LVisualPart::CreateFromBitmap(sheet->CreateSubBitmap(-50000, -50000, 100000, 100000)), 1.0f, 1.0f, 2, 2,
         kRed},
        {"a sprite starting before its sheet: before it",
         LVisualPart::CreateFromBitmap(sheet->CreateSubBitmap(-50000, -50000, 100000, 100000)), 0, 0, 2, 2,
         kTransparentColor},
        {"a sprite wholly off its sheet",
         LVisualPart::CreateFromBitmap(sheet->CreateSubBitmap(INT_MAX - 5, INT_MAX - 5, INT_MAX, INT_MAX)), 0, 0, 1,
         1, kTransparentColor},
    };
    ExpectColors(cases);
}

// The scan of a shrunk part keeps to the image, and must still find the pixel that scanning the
// whole area, column by column, finds first. Random sprites on a small sheet, partly off it.
TEST(VisualPart, ShrunkSpritesShowWhatAFullScanShows)
{
    std::mt19937 random(20261212);
    std::vector<std::uint32_t> pixels(6 * 5);
    for (std::uint32_t& pixel : pixels)
        pixel = random() % 4 == 0 ? (0xFF000000u | random() % 0xFFFFFF) : 0x00000000u;
    const RCPtr<LBitmap> sheet = BitmapOf(6, 5, pixels);
    for (int round = 0; round < 3000; ++round) {
        const int rx = int(random() % 12) - 6, ry = int(random() % 12) - 6;
        const int rw = 1 + int(random() % 14), rh = 1 + int(random() % 14);
        const RCPtr<LVisualPart> part = LVisualPart::CreateFromBitmap(sheet->CreateSubBitmap(rx, ry, rw, rh));
        const float width = float(1 + random() % 16) / 2, height = float(1 + random() % 16) / 2;
        const float x = width * float(random() % 64) / 64, y = height * float(random() % 64) / 64;
        std::uint32_t expected = kTransparentColor;
        const float sx = float(rw) / width, sy = float(rh) / height;
        const int left = TruncateToInt(sx * x), top = TruncateToInt(sy * y);
        if (std::fabs(width - float(rw)) <= 1.1920929e-6f && std::fabs(height - float(rh)) <= 1.1920929e-6f)
            expected = part->GetColorAtPoint(RoundToInt(x), RoundToInt(y));
        else if (width >= float(rw) && height >= float(rh))
            expected = part->GetColorAtPoint(left, top);
        else {
            const int right = std::min(left + TruncateToInt(std::max(sx, 1.0f)), rw);
            const int bottom = std::min(top + TruncateToInt(std::max(sy, 1.0f)), rh);
            for (int px = left; px < right && expected == kTransparentColor; ++px)
                for (int py = top; py < bottom && expected == kTransparentColor; ++py)
                    if (part->GetColorAtPoint(px, py) >> 24)
                        expected = part->GetColorAtPoint(px, py);
        }
        ASSERT_EQ(part->GetColorAtPoint(x, y, width, height), expected)
            << "sprite (" << rx << ", " << ry << ", " << rw << ", " << rh << ") at (" << x << ", " << y << ") of "
            << width << " x " << height;
    }
}

TEST(VisualPart, SizeIsTheBitmapsWhenThereIsOne)
{
    const RCPtr<LVisualPart> part(
        new LVisualPart({.bitmap = BitmapOf(3, 2, std::vector<std::uint32_t>(6, kRed)), .width = 40, .height = 50}));
    EXPECT_EQ(part->GetWidth(), 3);
    EXPECT_EQ(part->GetHeight(), 2);
    EXPECT_EQ(LVisualPart::CreateFromBitmap(nullptr)->GetColorAtPoint(0.0f, 0.0f, 4.0f, 4.0f), kTransparentColor);
}

class VisualPartCache : public ::testing::Test {
protected:
    void SetUp() override { RenderTest::RegisterPng("CACHE_TEST_PNG", {kRed, kGreen, kBlue, kRed}, 4, 1); }
};

TEST_F(VisualPartCache, SharesAPartWhileItIsHeld)
{
    const RCPtr<LVisualPartDescriptor> descriptor = LVisualPartDescriptor::CreateFromImage(
        L"sprite", {L"::cache_test.png", RectT<long>(1, 0, 2, 1)}, ResizeType::Stretch, nullptr, 1.0f, {});
    const int descriptorRefs = descriptor->GetRefCount();
    {
        const RCPtr<LVisualPart> part = GetVisualPart(descriptor);
        ASSERT_TRUE(part && part->GetBitmap());
        EXPECT_EQ(part->GetWidth(), 2);
        EXPECT_EQ(part->GetColorAtPoint(0, 0), kGreen);
        EXPECT_EQ(GetVisualPart(descriptor), part);
        EXPECT_EQ(GetVisualPart(LDockedPart::Create(descriptor, 0, 0, 0, 0, 0, false, 0, false, 0)), part);
        EXPECT_EQ(part->GetOwnerRefCount(), 1);
        EXPECT_EQ(part->GetRefCount(), 2); // this test's and the cache's
    }
    // Released by everyone outside: the cache let go of the part and of its descriptor.
    EXPECT_EQ(descriptor->GetRefCount(), descriptorRefs);
    const RCPtr<LVisualPart> again = GetVisualPart(descriptor);
    EXPECT_EQ(again->GetRefCount(), 2);
    EXPECT_FALSE(GetVisualPart(RCPtr<LVisualPartDescriptor>()));
}

// A missing image used to leave a part that threw on every paint and hover: now it shows
// nothing, whatever tint the skin gives it.
TEST_F(VisualPartCache, AnImageThatDoesNotLoadShowsNothing)
{
    const RCPtr<LVisualPartDescriptor> descriptor = LVisualPartDescriptor::CreateFromImage(
        L"missing", {L"::no_such_image.png", RectT<long>(0, 0, 6, 6)}, ResizeType::Stretch, Solid(kRed), 1.0f,
        {L"::no_such_mask.png", RectT<long>(0, 0, 6, 6)});
    const RCPtr<LVisualPart> part = GetVisualPart(descriptor);
    ASSERT_TRUE(part);
    EXPECT_FALSE(part->GetBitmap());
    EXPECT_EQ(part->GetWidth(), 6);
    EXPECT_EQ(part->GetColorAtPoint(2, 2), kTransparentColor);
    EXPECT_EQ(part->GetColorAtPoint(2.0f, 2.0f, 12.0f, 12.0f), kTransparentColor);
    ExpectDrawn(*part, 12, 12, {{0, 0, kClear}, {5, 5, kClear}}, "missing image");
}

TEST_F(VisualPartCache, ColourPartsAndMasksFromDescriptors)
{
    // A tinted mask becomes the part's picture.
    const RCPtr<LVisualPart> masked = GetVisualPart(LVisualPartDescriptor::CreateWithSize(
        L"masked", Solid(kBlue), 2, 1, ResizeType::Stretch, 1.0f, {L"::cache_test.png", RectT<long>(0, 0, 2, 1)}));
    ASSERT_TRUE(masked->GetBitmap());
    EXPECT_EQ(masked->GetColorAtPoint(1, 0), kBlue);

    const RCPtr<LVisualPart> fill = GetVisualPart(
        LVisualPartDescriptor::CreateWithSize(L"fill", Solid(kGreen), 3, 3, ResizeType::Center, 1.0f, {}));
    EXPECT_FALSE(fill->GetBitmap());
    EXPECT_TRUE(fill->IsSolidColor());
    EXPECT_EQ(fill->GetColorAtPoint(2, 2), kGreen);
}
