#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../RenderTestSupport.h"
#include "GLTestSupport.h"
#include "Platform/Clock/Clock.h"
#include "QNFramework/Renderer/FontRenderer/FreetypeMeasurer.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/Utilities/Graphics/Bitmap.h"
#include "support/ErrorOf.h"

using namespace QN;
using QNTest::ErrorOf;

namespace {

const RenderTest::PinFonts pinFonts; // before any font file is scanned

constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
const ColorT<float> red = ColorT<float>::FromARGB(kRed);
const ColorT<float> green = ColorT<float>::FromARGB(kGreen);

// A bitmap of its own image whose pixel (x, y) is f(x, y).
RCPtr<LBitmap> MakeBitmap(int width, int height, const std::function<std::uint32_t(int, int)>& f)
{
    RCPtr<LBitmap> bitmap = LBitmap::CreateFilledBitmap({width, height}, ColorT<float>());
    LBitmapData data(bitmap, LBitmapData::kWrite, nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *data.GetPixelAddress(x, y) = f(x, y);
    return bitmap;
}

class GLRenderer : public GLTest::GLFixture {
protected:
    // Draws on this renderer and on the 2D one over the whole window and names the pixels
    // (at most ten) whose colour channels differ by more than `tolerance` (the window shows no
    // alpha). `flat` keeps the 2D image.
    std::vector<std::string> DifferencesFrom2D(const std::function<void(LRenderer&)>& draw, int tolerance,
                                               RenderTest::Window& flat)
    {
        flat.StartWhole();
        draw(*flat.renderer);
        flat.Finish();
        Start();
        draw(*renderer);
        Finish();
        const auto pixels = Read();
        std::vector<std::string> out;
        for (int y = 0; y < kHeight && out.size() < 10; ++y) {
            for (int x = 0; x < kWidth && out.size() < 10; ++x) {
                const std::uint32_t a = flat.Pixel(x, y), b = pixels[std::size_t(y) * kWidth + std::size_t(x)];
                for (int shift : {0, 8, 16}) {
                    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) {
                        std::ostringstream text;
                        text << "pixel " << x << ", " << y << ": GL " << std::hex << b << ", 2D " << a;
                        out.push_back(text.str());
                        break;
                    }
                }
            }
        }
        return out;
    }
};

TEST_F(GLRenderer, FillsRectanglesInTheBackBufferAndShowsThem)
{
    Start();
    renderer->PushState();
    renderer->PopState();
    renderer->FillRect({0, 0, kWidth, kHeight}, green, true);
    Finish();
    EXPECT_EQ(Diff(Read(), kWidth, kGreen).count, 0) << "every pixel filled";
    EXPECT_EQ(window->swaps, 1);

    // Without blend the pixels take the colour, alpha included, ignoring the clip and origin.
    Start();
    renderer->FillRect({0, 0, kWidth, kHeight}, ColorT<float>(), false);
    renderer->SetClipRect({0, 0, 12, 12});
    renderer->Translate({3, 3});
    renderer->FillRect({10, 10, 5, 5}, red, false);
    Finish();
    const auto pixels = Read();
    const auto changed = Diff(pixels, kWidth);
    EXPECT_EQ(changed.count, 25);
    EXPECT_EQ(changed.left, 10);
    EXPECT_EQ(changed.top, 10);
    EXPECT_EQ(pixels[12 * kWidth + 12], kRed);
}

TEST_F(GLRenderer, ClipsToTheScissorBoxAndAClipLeftOfTheWindowDrawsNothing)
{
    struct Case {
        const char* name;
        RectT<double> clip;
        int expectedCount;
    };
    const Case cases[] = {
        {"the default clip is no clip", {RenderState::kUnclippedOrigin, RenderState::kUnclippedOrigin,
                                         RenderState::kUnclippedSize, RenderState::kUnclippedSize},
         kWidth * kHeight},
        {"a clip inside", {4, 5, 10, 6}, 60},
        {"a clip left of the window", {-100, 0, 50, 20}, 0},
        {"a clip below the window", {0, 1000, 50, 20}, 0},
        {"an empty clip", {10, 10, 0, 5}, 0},
    };
    for (const Case& c : cases) {
        Start();
        renderer->FillRect({0, 0, kWidth, kHeight}, ColorT<float>(), false);
        renderer->SetClipRect(c.clip);
        renderer->FillRect({0, 0, kWidth, kHeight}, red, true);
        Finish();
        EXPECT_EQ(Diff(Read(), kWidth).count, c.expectedCount) << c.name;
    }
}

TEST_F(GLRenderer, APolygonOutlineIsClosed)
{
    PolylineT<float> triangle;
    triangle.AddPoint({10, 10});
    triangle.AddPoint({40, 10});
    triangle.AddPoint({10, 40});
    Start();
    renderer->DrawPolygon(triangle, red, {0, 0}, {1, 1}, true);
    Finish();
    const auto pixels = Read();
    // The closing edge runs from (10, 40) up to (10, 10).
    int lit = 0;
    for (int y = 15; y < 36; ++y)
        lit += (pixels[std::size_t(y) * kWidth + 10] >> 24) > 0x40 ? 1 : 0;
    EXPECT_GE(lit, 18);
}

// Strokes on whole coordinates come out as the 2D renderer draws them: a 1-pixel one covers one
// row or column at full strength, not two at half (#809396 for #333348 on white), which the
// window's outlines showed; corners and line ends cover the same pixels too.
TEST_F(GLRenderer, StrokesCoverThePixelsThe2DRendererCovers)
{
    const ColorT<float> white = ColorT<float>::FromARGB(0xFFFFFFFFu);
    constexpr std::uint32_t kInk = 0xFF333348u;
    const ColorT<float> ink = ColorT<float>::FromARGB(kInk);
    // Every pixel within the tolerance of the window's goldens.
    constexpr int kChannelTolerance = 40;
    RenderTest::Window flat(kWidth, kHeight);
    const auto strokes = [&](LRenderer& on) {
        on.FillRect({0, 0, kWidth, kHeight}, white, false);
        on.DrawRect({4, 4, 20, 12}, ink, 1);
        on.DrawLine({4, 30}, {40, 30}, ink, 1);
        on.DrawLine({50, 26}, {50, 44}, ink, 1);
        on.DrawLine({44, 10}, {30, 10}, ink, 1);
    };
    for (const std::string& d : DifferencesFrom2D(strokes, kChannelTolerance, flat))
        ADD_FAILURE() << d;
    for (const auto& [x, y] : {std::pair{14, 4}, {4, 10}, {24, 10}, {14, 16}, {4, 4}, {24, 16}, {20, 30}, {50, 35}}) {
        EXPECT_EQ(flat.Pixel(x, y), kInk) << x << ", " << y << " (2D)";
        EXPECT_EQ(Pixel(x, y) | 0xFF000000u, kInk) << x << ", " << y;
    }

    // Outlines and strips of polylines lie on the pixels too, corners included: a polygon's
    // corner took half a pixel from each edge (#676775 for #333348), and a pen wider than 1 or a
    // scale must not undo the corners. The 2D renderer mitres them, and ends a strip where its
    // pen ends a line.
    struct Outline {
        const char* name;
        bool closed;
        std::vector<PointT<float>> points;
        float lineWidth;
        PointT<float> offset, scale;
        std::vector<std::pair<int, int>> corners;
    };
    const Outline outlines[] = {
        {"a square", true, {{34, 4}, {54, 4}, {54, 20}, {34, 20}}, 1, {0, 0}, {1, 1}, {{34, 4}, {54, 4}, {54, 20}, {34, 20}}},
        {"an L, the other way round, with an inner corner", true, {{4, 24}, {4, 44}, {30, 44}, {30, 36}, {14, 36}, {14, 24}},
         1, {0, 0}, {1, 1}, {{4, 24}, {4, 44}, {30, 44}, {30, 36}, {14, 36}, {14, 24}}},
        {"a 3-pixel pen", true, {{40, 26}, {58, 26}, {58, 42}, {40, 42}}, 3, {0, 0}, {1, 1}, {{39, 25}, {59, 43}, {41, 41}}},
        {"scaled and moved", true, {{0, 0}, {4, 0}, {4, 3}, {0, 3}}, 1, {10, 6}, {10, 12}, {{10, 6}, {50, 6}, {50, 42}, {10, 42}}},
        {"an open strip, both ways", false, {{4, 4}, {40, 4}, {40, 30}, {20, 30}, {20, 10}}, 1, {0, 0}, {1, 1},
         {{4, 4}, {40, 4}, {40, 30}, {20, 30}, {20, 10}}},
    };
    for (const Outline& o : outlines) {
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(std::string(o.name) + (keep ? ", kept" : ""));
            PolylineT<float> polygon;
            polygon.SetPoints(o.points);
            polygon.SetLineWidth(o.lineWidth);
            const auto draw = [&](LRenderer& on) {
                on.FillRect({0, 0, kWidth, kHeight}, white, false);
                const auto stroke = [&](PointT<float> scale, bool kept) {
                    if (o.closed)
                        on.DrawPolygon(polygon, ink, o.offset, scale, kept);
                    else
                        on.DrawLines(polygon, ink, o.offset, scale, kept);
                };
                if (keep) {
                    // Kept at another scale first: the list made then must not be reused.
                    stroke({o.scale.x / 2, o.scale.y / 2}, true);
                    on.FillRect({0, 0, kWidth, kHeight}, white, false);
                }
                stroke(o.scale, keep);
            };
            for (const std::string& d : DifferencesFrom2D(draw, kChannelTolerance, flat))
                ADD_FAILURE() << d;
            for (const auto& [x, y] : o.corners) {
                EXPECT_EQ(flat.Pixel(x, y), kInk) << "corner " << x << ", " << y << " (2D)";
                EXPECT_EQ(Pixel(x, y) | 0xFF000000u, kInk) << "corner " << x << ", " << y;
            }
        }
    }
}

// Fills take no half-pixel shift (only strokes do): a square from 10 to 30 covers rows and
// columns 10 to 29, as the 2D renderer's does, and nothing at 9 or 30, however it is filled.
TEST_F(GLRenderer, FilledShapesCoverThePixelsThe2DRendererCovers)
{
    const ColorT<float> white = ColorT<float>::FromARGB(0xFFFFFFFFu);
    constexpr std::uint32_t kInk = 0xFF336699u;
    const ColorT<float> ink = ColorT<float>::FromARGB(kInk);
    PolylineT<float> square;
    square.SetPoints({{10, 10}, {30, 10}, {30, 30}, {10, 30}});
    PolylineT<float> unit;
    unit.SetPoints({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    // The first rectangle lies on top, as in the 2D renderer: the red one under it never shows.
    ColorRectListT<float> list;
    list.AddRect({2, 5, 4, 10}, ink);
    list.AddRect({3, 7, 2, 3}, red);
    list.SetUnits(5, 2);
    struct Case {
        const char* name;
        std::function<void(LRenderer&)> fill;
    };
    const Case cases[] = {
        {"a blended rectangle", [&](LRenderer& on) { on.FillRect({10, 10, 20, 20}, ink, true); }},
        {"a replaced rectangle", [&](LRenderer& on) { on.FillRect({10, 10, 20, 20}, ink, false); }},
        {"a rectangle under an origin", [&](LRenderer& on) {
             on.Translate({4, 6});
             on.FillRect({6, 4, 20, 20}, ink, true);
             on.Translate({-4, -6}); }},
        {"a polygon", [&](LRenderer& on) { on.FillPolygon(square, ink, {0, 0}, {1, 1}, false); }},
        {"a kept polygon", [&](LRenderer& on) { on.FillPolygon(square, ink, {0, 0}, {1, 1}, true); }},
        {"a polygon moved and scaled", [&](LRenderer& on) { on.FillPolygon(unit, ink, {10, 10}, {10, 10}, false); }},
        {"a list of rectangles in units", [&](LRenderer& on) { on.FillColorRectList(list, {0, 0}, false); }},
        {"a kept list, moved", [&](LRenderer& on) { on.FillColorRectList(list, {0.25, 0.25}, true); }},
    };
    RenderTest::Window flat(kWidth, kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draw = [&](LRenderer& on) {
            on.FillRect({0, 0, kWidth, kHeight}, white, false);
            c.fill(on);
        };
        for (const std::string& d : DifferencesFrom2D(draw, 0, flat))
            ADD_FAILURE() << d;
        for (const int at : {10, 20, 29}) {
            EXPECT_EQ(Pixel(at, 20) | 0xFF000000u, kInk) << "column " << at;
            EXPECT_EQ(Pixel(20, at) | 0xFF000000u, kInk) << "row " << at;
        }
        for (const int at : {9, 30}) {
            EXPECT_EQ(Pixel(at, 20), 0xFFFFFFFFu) << "column " << at;
            EXPECT_EQ(Pixel(20, at), 0xFFFFFFFFu) << "row " << at;
            EXPECT_EQ(flat.Pixel(at, 20), 0xFFFFFFFFu) << "column " << at << " (2D)";
            EXPECT_EQ(flat.Pixel(20, at), 0xFFFFFFFFu) << "row " << at << " (2D)";
        }
    }
}

// A context is made with texturing off: the strokes, which draw no texture, would otherwise be
// tinted by whatever texture was bound last (here a red bitmap's, taking the ink's green and blue).
TEST_F(GLRenderer, StrokesInANewContextAreNotTintedByTheLastTexture)
{
    const RCPtr<LBitmap> reds = MakeBitmap(4, 4, [](int, int) { return kRed; });
    Start();
    renderer->DrawBitmap(reds, {0, 0, 4, 4}, ResizeType::Stretch);
    Finish();
    const RCPtr<LRenderContextInfo> fresh = MakeContext(kWidth, kHeight, true);
    constexpr std::uint32_t kInk = 0xFF333348u;
    const ColorT<float> ink = ColorT<float>::FromARGB(kInk);
    PolylineT<float> strip;
    strip.SetPoints({{4, 40}, {30, 40}});
    renderer->RenderStart(fresh);
    renderer->FillRect({0, 0, kWidth, kHeight}, ColorT<float>::FromARGB(0xFFFFFFFFu), false);
    renderer->DrawRect({4, 4, 20, 12}, ink, 1);
    renderer->DrawLine({4, 30}, {40, 30}, ink, 1);
    renderer->DrawLines(strip, ink, {0, 0}, {1, 1}, false);
    renderer->RenderFinish(fresh);
    const auto pixels = Read(fresh);
    for (const auto& [x, y] : {std::pair{14, 4}, {20, 30}, {20, 40}})
        EXPECT_EQ(pixels[std::size_t(y) * kWidth + std::size_t(x)] | 0xFF000000u, kInk) << x << ", " << y;
}

TEST_F(GLRenderer, FillsSelfIntersectingPolygonsInBothLobes)
{
    PolylineT<float> bowTie;
    for (PointT<float> p : {PointT<float>{0, 0}, {40, 40}, {40, 0}, {0, 40}})
        bowTie.AddPoint(p);
    Start();
    renderer->FillPolygon(bowTie, red, {0, 0}, {1, 1}, false);
    Finish();
    const auto pixels = Read();
    EXPECT_EQ(pixels[20 * kWidth + 5], kRed) << "left lobe";
    EXPECT_EQ(pixels[20 * kWidth + 35], kRed) << "right lobe";
    EXPECT_EQ(pixels[5 * kWidth + 20], 0u) << "between the lobes";
}

TEST_F(GLRenderer, KeepsDisplayListsWhileThePolylineIsUnchanged)
{
    PolylineT<float> line;
    line.AddPoint({1, 1});
    line.AddPoint({30, 1});
    Start();
    renderer->DrawPolyline(line, red, {0, 0}, {1, 1}, true);
    EXPECT_EQ(renderer->GetSegmentLists().GetFilledCount(), 1);
    const unsigned firstBase = [&] {
        renderer->DrawPolyline(line, red, {0, 0}, {1, 1}, true);
        return renderer->GetSegmentLists().GetUseCounter();
    }();
    EXPECT_EQ(renderer->GetSegmentLists().GetFilledCount(), 1) << "compiled once";
    EXPECT_GT(firstBase, 0u);
    line.SetChanged(true);
    renderer->DrawPolyline(line, red, {0, 0}, {1, 1}, true);
    EXPECT_FALSE(line.IsChanged()) << "the flag is taken";
    EXPECT_EQ(renderer->GetSegmentLists().GetFilledCount(), 1);
    renderer->DrawPolyline(line, red, {0, 0}, {1, 1}, false);
    EXPECT_EQ(renderer->GetSegmentLists().GetFilledCount(), 0) << "keep clear leaves no entry";

    // A changed outline drops the filled list of the same polyline.
    PolylineT<float> shape;
    for (PointT<float> p : {PointT<float>{0, 0}, {10, 0}, {10, 10}})
        shape.AddPoint(p);
    renderer->FillPolygon(shape, red, {0, 0}, {1, 1}, true);
    EXPECT_EQ(renderer->GetFillPolygonLists().GetFilledCount(), 1);
    shape.SetChanged(true);
    renderer->DrawPolygon(shape, red, {0, 0}, {1, 1}, true);
    EXPECT_EQ(renderer->GetFillPolygonLists().GetFilledCount(), 0);
    EXPECT_EQ(renderer->GetPolygonLists().GetFilledCount(), 1);
    Finish();
}

TEST_F(GLRenderer, TilesOnlyTheTargetAndSkipsWhatCannotAdvance)
{
    const RCPtr<LBitmap> ten = MakeBitmap(10, 10, [](int x, int y) { return (x + y) % 2 ? kRed : kBlue; });
    Start();
    renderer->FillRect({0, 0, kWidth, kHeight}, ColorT<float>(), false);
    renderer->DrawBitmap(ten, {3, 4, 25, 25}, ResizeType::Tile);
    Finish();
    const auto changed = Diff(Read(), kWidth);
    EXPECT_EQ(changed.count, 25 * 25);
    EXPECT_EQ(changed.left, 3);
    EXPECT_EQ(changed.bottom, 28);

    // A 1 x 1 bitmap into a huge target draws only what the back buffer shows; an empty one
    // (a sub-bitmap of no size) draws nothing. Both return.
    const RCPtr<LBitmap> one = MakeBitmap(1, 1, [](int, int) { return kGreen; });
    RCPtr<LBitmap> empty(new LBitmap);
    Start();
    renderer->DrawBitmap(one, {0, 0, 16000, 16000}, ResizeType::Tile);
    renderer->DrawBitmap(empty, {0, 0, 16000, 16000}, ResizeType::Tile);
    Finish();
    EXPECT_EQ(Diff(Read(), kWidth, kGreen).count, 0);
}

TEST_F(GLRenderer, DrawBitmapChecksItsArgumentsAsTheTypeRequires)
{
    const RCPtr<LBitmap> ten = MakeBitmap(10, 10, [](int, int) { return kRed; });
    EXPECT_NE(ErrorOf([&] { renderer->DrawBitmap(ten, {0, 0, 10, 10}, ResizeType::Stretch); }), "")
        << "outside a pass";
    Start();
    renderer->FillRect({0, 0, kWidth, kHeight}, ColorT<float>(), false);
    EXPECT_EQ(ErrorOf([&] { renderer->DrawBitmap(ten, {0, 0, 10, 10}, ResizeType(3)); }), "")
        << "its own size is drawn whatever the type";
    EXPECT_EQ(ErrorOf([&] { renderer->DrawBitmap(ten, {0, 0, 20, 10}, ResizeType(3)); }),
              "Logic Error : Invalid ResizeType passed to DrawBitmap! : QN::LGLRenderer::DrawBitmap : "
              "Renderer\\OpenGL\\GLRenderer : Line 1152");
    EXPECT_NE(ErrorOf([&] { renderer->DrawBitmap(nullptr, {0, 0, 10, 10}, ResizeType::Stretch); }), "");
    Finish();
    const auto changed = Diff(Read(), kWidth);
    EXPECT_EQ(changed.count, 100);
    EXPECT_EQ(Pixel(9, 9), kRed);
}

TEST_F(GLRenderer, DrawsBitmapsStretchedAndCentredAndReloadsThemAfterAWrite)
{
    const RCPtr<LBitmap> sheet = MakeBitmap(8, 4, [](int x, int) { return x < 4 ? kRed : kBlue; });
    const RCPtr<LBitmap> right = sheet->CreateSubBitmap(4, 0, 4, 4);
    Start();
    renderer->FillRect({0, 0, kWidth, kHeight}, ColorT<float>(), false);
    renderer->DrawBitmap(right, {0, 0, 4, 4}, ResizeType::Stretch);
    renderer->DrawBitmap(right, {20, 20, 9, 9}, ResizeType::Center); // at (22, 22)
    Finish();
    EXPECT_EQ(Pixel(0, 0), kBlue);
    EXPECT_EQ(Pixel(3, 3), kBlue);
    EXPECT_EQ(Pixel(22, 22), kBlue);
    EXPECT_EQ(Pixel(25, 25), kBlue);
    EXPECT_EQ(Pixel(21, 22), 0u);
    EXPECT_EQ(Pixel(26, 22), 0u);

    {
        LBitmapData data(sheet, LBitmapData::kWrite, nullptr);
        *data.GetPixelAddress(5, 1) = kGreen;
    }
    Start();
    renderer->DrawBitmap(right, {0, 0, 4, 4}, ResizeType::Stretch);
    Finish();
    EXPECT_EQ(Pixel(1, 1), kGreen) << "the new pixels show";
    EXPECT_EQ(renderer->GetTextureCache().GetFilledCount(), 1);
}

TEST_F(GLRenderer, CopiesAndShiftsOffscreenContexts)
{
    const RCPtr<LRenderContextInfo> offscreen = MakeContext(16, 16, true);
    renderer->RenderStart(offscreen);
    renderer->FillRect({0, 0, 16, 16}, ColorT<float>(), false);
    renderer->FillRect({0, 0, 4, 4}, red, true);
    renderer->RenderFinish(offscreen);

    Start();
    renderer->FillRect({0, 0, kWidth, kHeight}, ColorT<float>(), false);
    EXPECT_EQ(renderer->DrawRenderContextRect(offscreen, {30, 20}, {0, 0, 8, 8}), S_OK);
    EXPECT_EQ(renderer->DrawRenderContextRect(context, {0, 0}, {0, 0, 8, 8}), E_INVALIDARG);
    renderer->FillRect({40, 40, 2, 2}, green, true); // drawing goes on into the window's buffer
    Finish();
    EXPECT_EQ(Pixel(30, 20), kRed) << "its pixels, not white";
    EXPECT_EQ(Pixel(33, 23), kRed);
    EXPECT_EQ(Pixel(34, 24), 0u);
    EXPECT_EQ(Pixel(0, 0), 0u) << "nothing drawn from the window's own context";
    EXPECT_EQ(Pixel(40, 40), kGreen);

    EXPECT_EQ(renderer->DrawRenderContext(offscreen, {5, 6}), S_OK);
    const auto shifted = Read(offscreen);
    EXPECT_EQ(shifted[6 * 16 + 5], kRed);
    EXPECT_EQ(shifted[9 * 16 + 8], kRed);
    EXPECT_EQ(shifted[0], 0u);
    EXPECT_EQ(renderer->DrawRenderContext(context, {1, 1}), E_INVALIDARG);
}

TEST_F(GLRenderer, ANestedPassLeavesTheOuterBufferAndClipInForce)
{
    const RCPtr<LRenderContextInfo> offscreen = MakeContext(8, 8, true);
    Start();
    renderer->FillRect({0, 0, kWidth, kHeight}, ColorT<float>(), false);
    renderer->SetClipRect({0, 0, 20, 20});
    renderer->RenderStart(offscreen);
    renderer->FillRect({0, 0, 8, 8}, green, true);
    renderer->RenderFinish(offscreen);
    renderer->FillRect({0, 0, kWidth, kHeight}, red, true);
    Finish();
    const auto changed = Diff(Read(), kWidth);
    EXPECT_EQ(changed.count, 400);
    EXPECT_EQ(Pixel(19, 19), kRed);
}

TEST_F(GLRenderer, PurgesTexturesOnTheApplicationClock)
{
    Platform::ManualClock clock(5000);
    DefaultApplicationServices services(clock);
    SetApplicationServices(&services);
    {
        // The renderer reads the clock when it is made.
        RCPtr<LGLRenderer> timed = new LGLRenderer(window.get());
        RCPtr<LRenderContextInfo> c;
        timed->InitRenderContextInfo({0, 0, 16, 16}, window.get(), false, c);
        const RCPtr<LBitmap> first = MakeBitmap(4, 4, [](int, int) { return kRed; });
        const RCPtr<LBitmap> second = MakeBitmap(4, 4, [](int, int) { return kGreen; });
        auto pass = [&](const RCPtr<LBitmap>& drawn) {
            timed->RenderStart(c);
            timed->DrawBitmap(drawn, {0, 0, 4, 4}, ResizeType::Stretch);
            clock.Advance(300001);
            timed->RenderFinish(c);
            return timed->GetTextureCache().GetFilledCount();
        };
        EXPECT_EQ(pass(first), 1) << "used since the start: kept by the first purge";
        // The cache counts an entry used in the period before a purge as used: it goes at the
        // purge after the next one.
        EXPECT_EQ(pass(second), 2);
        EXPECT_EQ(pass(second), 1) << "the first texture was not used for two periods";
    }
    SetApplicationServices(nullptr);
}

TEST_F(GLRenderer, FinishChecksTheContextBeforeShowingAnything)
{
    const RCPtr<LRenderContextInfo> other = MakeContext(8, 8, false);
    Start();
    EXPECT_NE(ErrorOf([&] { renderer->RenderFinish(other); }), "");
    EXPECT_EQ(window->swaps, 0);
    EXPECT_EQ(renderer->GetContextDepth(), 1);
    Finish();
    EXPECT_EQ(window->swaps, 1);
    PointT<int> largest;
    context->GetMaximumSize(largest);
    EXPECT_GE(largest.x, 1024);
    EXPECT_GE(largest.y, 1024);
    RectT<float> measured(1, 2, 3, 4);
    EXPECT_EQ(renderer->MeasureText(measured, L"text", nullptr), RectT<float>());
}

// A present must not wait for the display's refresh: the renderer sets the swap interval to 0
// when it is made. Mesa's software GLX may offer no swap control; then only that is recorded.
TEST_F(GLRenderer, ThePresentDoesNotWaitForTheDisplaysRefresh)
{
    EXPECT_EQ(window->requestedInterval, 0);
    if (!window->intervalSet) {
        RecordProperty("swap_control", "refused by the driver");
        std::cout << "[ note     ] the driver offers no swap control" << std::endl;
        return;
    }
    EXPECT_EQ(window->SwapIntervalInForce(), 0);
}

// Fonts take their metrics from FreeType while it lives, as in the program's GL window: the
// glyphs' baseline lies -ascent below the drawing point.
struct FreeTypeMetrics {
    FreeTypeMetrics() { SetDefaultMeasurementRenderer(RCPtr<LMeasurementRenderer>(new LFreetypeMeasurer)); }
    ~FreeTypeMetrics() { SetDefaultMeasurementRenderer(nullptr); }
};

// The glyphs are drawn where measuring says: the measured box (its y counted from the baseline,
// which lies -ascent below the drawing point) holds every pixel of ink, the ink's top and bottom
// rows are those of the glyph boxes, and the ink is the text's colour laid over the background by
// the glyph's coverage. A glyph quad placed off its cell, or an atlas read from the wrong rows,
// moves the ink or mixes in other colours.
TEST_F(GLRenderer, DrawnTextLiesInItsMeasuredBoxInItsColour)
{
    const FreeTypeMetrics metrics;
    struct Case {
        const char* name;
        const wchar_t* text;
        float size;
        PointT<int> position;
        bool inked;
    };
    const Case cases[] = {
        {"grey levels at 12 pt", L"Hg", 12.0f, {3, 2}, true},
        {"coverage 0 or 255 below 8 pt", L"Ag", 7.5f, {30, 20}, true},
        {"a word at 10 pt", L"Tolvar", 10.0f, {1, 30}, true},
        {"a glyph wider than an atlas shelf is skipped", L"W", 600.0f, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LFont> font = LFont::GetFont(L"DejaVu Sans", c.size, 0);
        ASSERT_LT(font->GetAscent(), 0);
        RectT<float> box;
        renderer->MeasureText(box, c.text, font);
        float glyphs[4]; // the glyph boxes' bounds, from the baseline
        renderer->GetFontRenderer()->GetLastBounds(glyphs);
        Start();
        renderer->FillRect({0, 0, kWidth, kHeight}, ColorT<float>(1, 1, 1, 1), false);
        renderer->DrawText(c.text, font, c.position, ColorT<float>::FromARGB(kBlue));
        Finish();
        const auto pixels = Read();
        const Changed ink = Ink(pixels);
        if (!c.inked) {
            EXPECT_EQ(ink.count, 0);
            continue;
        }
        ASSERT_GT(ink.count, 0);
        const float left = float(c.position.x) + box.x;
        const float top = float(c.position.y) + box.y - float(font->GetAscent());
        EXPECT_GE(float(ink.left), left);
        EXPECT_LT(float(ink.right), left + box.width);
        EXPECT_GE(float(ink.top), top);
        EXPECT_LT(float(ink.bottom), top + box.height);
        // Tighter, as the line's box has room above and below: the ink's first and last rows are
        // those of the tallest and deepest glyph boxes.
        const float baseline = float(c.position.y - font->GetAscent());
        EXPECT_NEAR(float(ink.top), baseline + glyphs[1], 1.0f);
        EXPECT_NEAR(float(ink.bottom + 1), baseline + glyphs[3], 1.0f);
        // Blue over white: red and green fall together as the coverage grows, blue stays full.
        int darkest = 255;
        for (std::uint32_t p : pixels) {
            if (p == 0xFFFFFFFFu)
                continue;
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            ASSERT_EQ(r, g) << std::hex << p;
            ASSERT_EQ(b, 0xFF) << std::hex << p;
            darkest = std::min(darkest, r);
        }
        EXPECT_LE(darkest, 0x40) << "the most covered pixel is nearly the text's colour";
    }
}

// A text measured first puts its glyphs in the atlas without uploading it (measuring may happen
// outside a pass, with no context current); the first drawing run uploads it at its start, and a
// warm atlas is not uploaded again until a new glyph comes.
TEST_F(GLRenderer, AMeasuredTextIsUploadedWhenFirstDrawnAndNotAgainOnceWarm)
{
    const FreeTypeMetrics metrics;
    const RCPtr<LFont> font = LFont::GetFont(L"DejaVu Sans", 14.0f, 0);
    struct Step {
        bool draw;
        const wchar_t* text;
        int uploads;
        bool dirty;
    };
    const Step steps[] = {
        {false, L"xyz", 0, true},
        {true, L"xyz", 1, false},
        {true, L"zyx", 1, false},
        {false, L"w", 1, true},
        {true, L"xyzw", 2, false},
    };
    LGLGlyphRenderer& glyphs = *renderer->GetGlyphRenderer();
    for (const Step& s : steps) {
        RectT<float> box;
        if (s.draw) {
            Start();
            renderer->FillRect({0, 0, kWidth, kHeight}, ColorT<float>(1, 1, 1, 1), false);
            renderer->DrawText(s.text, font, {2, 2}, ColorT<float>::FromARGB(kBlue));
            Finish();
            EXPECT_GT(Ink(Read()).count, 0) << "drawn: " << s.text;
        } else {
            renderer->MeasureText(box, s.text, font);
            EXPECT_GT(box.width, 5.0f) << "measured: " << s.text;
        }
        glyphs.BeginFont(font, 0);
        const RCPtr<LGLGlyphRenderer::LCachedFont> cached(glyphs.GetCurrentFont());
        glyphs.EndFont();
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->GetUploads(), s.uploads) << (s.draw ? "drawn: " : "measured: ") << s.text;
        EXPECT_EQ(cached->IsDirty(), s.dirty) << (s.draw ? "drawn: " : "measured: ") << s.text;
    }
}

// A text whose glyphs are new to the atlas grows it while the run draws (a 12-point font's first
// atlas is 16 rows, and "j" needs a taller shelf): the glyphs before the growth must still be
// drawn from their own cells, so the text looks the same drawn cold as drawn again from the table.
TEST_F(GLRenderer, ATextDrawnColdLooksAsItDoesWarm)
{
    const FreeTypeMetrics metrics;
    const RCPtr<LFont> font = LFont::GetFont(L"DejaVu Sans", 12.0f, 0);
    auto draw = [&] {
        Start();
        renderer->FillRect({0, 0, kWidth, kHeight}, ColorT<float>(1, 1, 1, 1), false);
        renderer->DrawText(L"Qaj{W}", font, {2, 10}, ColorT<float>::FromARGB(kBlue));
        Finish();
        return Read();
    };
    const auto cold = draw();
    const auto warm = draw();
    EXPECT_GT(Ink(warm).count, 40);
    EXPECT_TRUE(cold == warm) << "drawn cold, " << Ink(cold).count << " pixels of ink; warm, " << Ink(warm).count;
}

// The font renderers of every GL renderer share one FreeType state and one font-file table: a
// renderer going away must leave them to the one that stays, which still draws its text.
TEST_F(GLRenderer, TextIsDrawnByASecondRendererAfterTheFirstIsDestroyed)
{
    const FreeTypeMetrics metrics;
    const RCPtr<LFont> font = LFont::GetFont(L"DejaVu Sans", 12.0f, 0);
    Start();
    renderer->DrawText(L"first", font, {2, 2}, ColorT<float>::FromARGB(kBlue));
    Finish();

    GLTest::GLWindow secondWindow(kWidth, kHeight);
    RCPtr<LRenderer> made;
    LRenderer::Create(made, kRendererOpenGL, {0, 0, kWidth, kHeight}, &secondWindow);
    const RCPtr<LGLRenderer> second = RCPtr<LGLRenderer>::DynamicCast(made);
    made = nullptr;
    ASSERT_TRUE(second);
    RCPtr<LRenderContextInfo> secondContext;
    second->InitRenderContextInfo({0, 0, kWidth, kHeight}, &secondWindow, false, secondContext);

    context = nullptr;
    renderer = nullptr; // the first renderer goes, its window with it
    window.reset();

    RectT<float> box;
    second->MeasureText(box, L"second", font);
    EXPECT_GT(box.width, 20.0f);
    second->RenderStart(secondContext);
    second->FillRect({0, 0, kWidth, kHeight}, ColorT<float>(1, 1, 1, 1), false);
    second->DrawText(L"second", font, {2, 2}, ColorT<float>::FromARGB(kBlue));
    second->RenderFinish(secondContext);
    const Changed ink = Ink(second->ReadBackBuffer(secondContext, {0, 0, kWidth, kHeight}));
    EXPECT_GT(ink.count, 20);
    EXPECT_LT(ink.right, 2 + int(box.width));
    secondContext = nullptr;
}

TEST_F(GLRenderer, TexturesAndDisplayListsKeepTheirContract)
{
    std::string error;
    ASSERT_TRUE(window->MakeGLCurrent(error));
    {
        std::vector<std::uint32_t> pixels(100 * 100, kRed);
        struct Case {
            int width, height;
            unsigned flags;
            float allocatedWidth, allocatedHeight, contentWidth, contentHeight;
        };
        const Case cases[] = {
            {100, 30, 0, 128, 32, 100, 30},
            {100, 100, LGLTexture::kRepeat, 128, 128, 128, 128}, // scaled to the allocation
            {3, 1, LGLTexture::kNearest, 4, 1, 3, 1},
        };
        for (const Case& c : cases) {
            RCPtr<LGLTexture> texture = new LGLTexture;
            GLPixelImage image;
            image.Set(pixels.data(), c.width * 4, 4, c.width, c.height, Platform::GL::PixelFormat::Bgra);
            texture->Load(image, Platform::GL::TextureFormat::Rgba8, c.flags);
            EXPECT_TRUE(texture->IsLoaded());
            EXPECT_EQ(texture->GetAllocatedWidth(), c.allocatedWidth) << c.width << " x " << c.height;
            EXPECT_EQ(texture->GetAllocatedHeight(), c.allocatedHeight) << c.width << " x " << c.height;
            EXPECT_EQ(texture->GetContentWidth(), c.contentWidth) << c.width << " x " << c.height;
            EXPECT_EQ(texture->GetContentHeight(), c.contentHeight) << c.width << " x " << c.height;
        }

        RCPtr<LGLDisplayList> list = new LGLDisplayList(1);
        EXPECT_EQ(list->EndCompile(), E_FAIL) << "before any compile";
        EXPECT_EQ(list->Call(0, 1), E_FAIL) << "before any compile";
        EXPECT_EQ(list->BeginCompile(0), S_OK);
        EXPECT_EQ(list->EndCompile(), S_OK);
        EXPECT_EQ(list->Call(0, 1), S_OK);
        EXPECT_EQ(list->Call(0, 2), E_INVALIDARG);
    }
    window->ReleaseGLCurrent();
}

// A texture that Load scaled to its allocation (here a repeating one, 6 x 10 made 8 x 16: each
// axis by its own factor) is still drawn from the caller's rectangle in the image's own pixels,
// by Draw and by AddQuad: the whole image shows its four quadrants in place, and its bottom-right
// quadrant alone is all white. Dividing the image's pixels by the allocation took a red quarter
// in; scaling the height by the width's factor took rows of the green half in.
TEST_F(GLRenderer, AScaledTextureDrawsTheImagesPartThatWasAskedFor)
{
    constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
    const auto quadrant = [](int x, int y) { return y < 5 ? (x < 3 ? kRed : kGreen) : (x < 3 ? kBlue : kWhite); };
    const std::vector<std::uint32_t> pixels = RenderTest::Pattern(6, 10, quadrant);
    struct Case {
        const char* name;
        unsigned flags;
    };
    struct Part {
        const char* name;
        float source[4];
        // The colour expected at (u, v) of a 16 x 16 target.
        std::function<std::uint32_t(int, int)> expected;
    };
    const Part parts[] = {
        {"the whole image", {0, 0, 6, 10}, [&](int u, int v) { return quadrant(u * 6 / 16, v * 10 / 16); }},
        {"the bottom-right quadrant", {3, 5, 6, 10}, [](int, int) { return kWhite; }},
    };
    // Each channel within a third of the expected one: the scaling blends each texel at a border
    // with its neighbours (a repeating image's far edge too), a corner texel by up to 0x44.
    const auto near = [](std::uint32_t pixel, std::uint32_t expected) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((pixel >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 0x55)
                return false;
        return true;
    };
    for (const Case& c : {Case{"scaled", LGLTexture::kRepeat | LGLTexture::kNearest}, Case{"unscaled", LGLTexture::kNearest}}) {
        for (const Part& part : parts) {
            Start();
            renderer->FillRect({0, 0, kWidth, kHeight}, ColorT<float>(), false);
            RCPtr<LGLTexture> texture = new LGLTexture;
            GLPixelImage image;
            image.Set(pixels.data(), 6 * 4, 4, 6, 10, Platform::GL::PixelFormat::Bgra);
            texture->Load(image, Platform::GL::TextureFormat::Rgba8, c.flags);
            const float drawn[4] = {0, 0, 16, 16};
            texture->Draw(part.source, drawn);
            std::vector<float> quads;
            const float added[4] = {20, 0, 36, 16};
            texture->AddQuad(quads, part.source, added);
            texture->DrawQuads(quads);
            Finish();
            texture = nullptr;
            const auto shown = Read();
            int wrong = 0;
            for (int v = 0; v < 16 && wrong < 4; ++v) {
                for (int u = 0; u < 16 && wrong < 4; ++u) {
                    const std::uint32_t expected = part.expected(u, v);
                    for (const auto& [by, left] : {std::pair{"Draw", 0}, {"AddQuad", 20}}) {
                        const std::uint32_t pixel = shown[std::size_t(v) * kWidth + std::size_t(left + u)];
                        if (!near(pixel, expected)) {
                            ADD_FAILURE() << c.name << ", " << part.name << ", " << by << " at " << u << ", " << v
                                          << ": " << std::hex << pixel << " for " << expected;
                            ++wrong;
                        }
                    }
                }
            }
        }
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' runtime calls these on every heap block (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                        void (*)(const volatile void*));

namespace {
// The largest single heap block asked for while `largestWatch` is set.
std::atomic<bool> largestWatch{false};
std::atomic<std::size_t> largestBlock{0};
void NoteBlock(const volatile void*, std::size_t size)
{
    if (largestWatch.load() && size > largestBlock.load())
        largestBlock.store(size);
}
void NoteFree(const volatile void*) {}
}
#endif

// A strip 9000 pixels wide and 1 high takes a 16384 x 1 texture (64 KiB); the texels past the
// image were cleared from a block as large as 16384 x 7384 pixels (462 MiB) for it.
TEST_F(GLRenderer, ClearingATexturesMarginTakesNoMoreThanTheMargin)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(NoteBlock, NoteFree) != 0;
    ASSERT_TRUE(hooked);
    std::string error;
    ASSERT_TRUE(window->MakeGLCurrent(error));
    {
        const std::vector<std::uint32_t> pixels(9000, kRed);
        RCPtr<LGLTexture> texture = new LGLTexture;
        GLPixelImage image;
        image.Set(pixels.data(), 9000 * 4, 4, 9000, 1, Platform::GL::PixelFormat::Bgra);
        largestBlock = 0;
        largestWatch = true;
        texture->Load(image, Platform::GL::TextureFormat::Rgba8, 0);
        largestWatch = false;
        EXPECT_TRUE(texture->IsLoaded());
        EXPECT_LT(largestBlock.load(), std::size_t(1) << 20);
    }
    window->ReleaseGLCurrent();
#else
    GTEST_SKIP() << "the heap is watched through the sanitizer's hooks";
#endif
}

TEST(GLTexture, SizesAndAlphaFollowTheirRules)
{
    struct Size {
        int in, out;
    };
    for (Size s : {Size{0, 0}, {1, 1}, {2, 2}, {3, 4}, {100, 128}, {128, 128}, {129, 256}, {20000, 16384}})
        EXPECT_EQ(LGLTexture::PowerOfTwo(s.in), s.out) << s.in;
    struct Alpha {
        std::uint32_t argb;
        int alpha;
    };
    for (Alpha a : {Alpha{0xFF000000u, 255}, {0xFFFFFFFFu, 0}, {0x00000000u, 0}, {0x00FFFFFFu, 0}, {0xFF808080u, 128}})
        EXPECT_EQ(int(LGLTexture::AlphaOf(a.argb)), a.alpha) << std::hex << a.argb;

    // Only 4-byte images are read as colour.
    std::uint8_t bytes[3] = {1, 2, 3};
    GLPixelImage grey;
    grey.Set(bytes, 3, 1, 3, 1, Platform::GL::PixelFormat::Alpha);
    LGLTexture::ConvertToAlpha(grey);
    EXPECT_EQ(grey.data, bytes);
}

TEST(GLErrorText, PutsInTheCodeAndTheReasonByHandAndCutsTheText)
{
    struct Case {
        const wchar_t* step;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"failed with error %d: %s.", L"failed with error -1: no entry.Advice."},
        {L"100%% %s %s %n", L"100% no entry %s %nAdvice."},
        {L"SetPixelFormat failed.", L"SetPixelFormat failed.Advice."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(ComposeGLErrorText(c.step, -1, L"no entry", L"Advice.").GetBuffer()), c.expected);
    const WString longText = ComposeGLErrorText(WString(std::wstring(300, L'x').c_str()), 0, L"", L"");
    EXPECT_EQ(longText.GetLength(), 179);
}

}
