/*
 * Exercises LGDIRenderer, which draws into Cairo canvases, by rendering into small
 * RenderTest::Window targets and reading pixels back as ARGB words. Every draw sits between
 * StartWhole or Start and Finish, which bracket one render pass on the window's context. The tests
 * cover aliased and blended geometry, bitmaps that are stretched, tiled or centred, and the
 * renderer's bitmap cache with its timed purge and its copies of bitmap pixels. They also cover
 * context checks, partial repaints that present only the dirty rectangles, offscreen contexts
 * drawn into others, and the renderer factory.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Clock/Clock.h"
#include "QNFramework/Renderer/D3D9/D3D9Renderer.h"
#include "QNFramework/Renderer/Gdi/GDIRenderer.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "RenderTestSupport.h"
#include "support/ErrorOf.h"

using namespace QN;

namespace {

// Opaque ARGB words. A probe expecting 0 means a pixel left transparent black, as a whole repaint
// starts blank.
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
// The same colours in the float form that the drawing calls take.
const ColorT<float> red = ColorT<float>::FromARGB(kRed);
const ColorT<float> green = ColorT<float>::FromARGB(kGreen);

using QNTest::ErrorOf;

using RenderTest::Window;

// One pixel position and the exact ARGB word expected there.
struct Probe {
    int x;
    int y;
    std::uint32_t argb;
};

// Uses EXPECT so every mismatch of a case is reported, each tagged with the case name and
// coordinates.
void ExpectProbes(const Window& w, const std::vector<Probe>& probes, const std::string& what)
{
    for (const Probe& p : probes)
        EXPECT_EQ(w.Pixel(p.x, p.y), p.argb) << what << " at (" << p.x << ", " << p.y << ")";
}

// A square bitmap with four distinct quadrants, so a probe shows which part of the source landed
// where. For side 10, each quadrant is 5 by 5 and x 5 already belongs to the green one.
RCPtr<LBitmap> Quadrants(int side)
{
    // Top left red, top right green, bottom left blue, bottom right white.
    const int half = side / 2;
    // Created filled, then overwritten pixel by pixel through an LBitmapData opened for reading
    // and writing. That object is destroyed on return, after every write.
    RCPtr<LBitmap> bitmap = LBitmap::CreateFilledBitmap({side, side}, {});
    LBitmapData data(bitmap, LBitmapData::kReadWrite, nullptr);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            *data.GetPixelAddress(x, y) = y < half ? (x < half ? kRed : kGreen) : (x < half ? kBlue : 0xFFFFFFFFu);
    return bitmap;
}

}

TEST(GdiRenderer, AliasedGeometryHitsWholePixels)
{
    // Each case draws with aliased calls and probes pixels just inside and outside the shape.
    // Rectangles are x, y, width, height: the fill {2, 3, 4, 5} covers x 2 to 5 and y 3 to 7, so
    // (5, 7) is red while (6, 7) and (5, 8) are not. The outline {2, 2, 5, 5} reaches (7, 7), one
    // past the fill's extent, so a one-pixel outline spans width plus one pixels.
    struct Case {
        const char* what;
        std::function<void(LRenderer&)> draw;
        std::vector<Probe> probes;
    } cases[] = {
        {"fill", [](LRenderer& r) { r.FillRect({2, 3, 4, 5}, red, true); },
         {{2, 3, kRed}, {5, 7, kRed}, {6, 7, 0}, {5, 8, 0}, {1, 3, 0}, {2, 2, 0}}},
        {"outline", [](LRenderer& r) { r.DrawRect({2, 2, 5, 5}, red, 1); },
         {{2, 2, kRed}, {7, 2, kRed}, {2, 7, kRed}, {7, 7, kRed}, {3, 3, 0}, {8, 2, 0}, {2, 8, 0}, {1, 2, 0}}},
        {"line", [](LRenderer& r) { r.DrawLine({1, 5}, {9, 5}, red, 1); },
         {{1, 5, kRed}, {5, 5, kRed}, {8, 5, kRed}, {5, 4, 0}, {5, 6, 0}, {0, 5, 0}}},
        {"fill and outline", [](LRenderer& r) { r.FillAndDrawRect({2, 2, 4, 4}, green, red, 1); },
         {{3, 3, kGreen}, {2, 2, kRed}, {6, 6, kRed}, {5, 5, kGreen}}},
        {"no outline when transparent", [](LRenderer& r) { r.FillAndDrawRect({2, 2, 4, 4}, green, {}, 1); },
         {{2, 2, kGreen}, {6, 6, 0}}},
        {"translated fill", [](LRenderer& r) { r.PushState(); r.PushTranslate({3, 4}); r.FillRect({0, 0, 2, 2}, red, true); r.PopState(); r.PopState(); },
         {{3, 4, kRed}, {4, 5, kRed}, {2, 4, 0}, {5, 4, 0}}},
        {"replace ignores origin and clip", [](LRenderer& r) {
             // Clip and origin are moved away from (0, 0). Per the case name, the replacing fill
             // below still lands at (0, 0).
             r.PushClip({5, 5, 2, 2}, {0, 0, 2, 2}, nullptr, true);
             // The false argument replaces pixels instead of blending, so the half alpha of 0x80
             // is stored as given.
             r.FillRect({0, 0, 2, 2}, ColorT<float>::FromARGB(0x80FF0000u), false);
             r.PopState(); },
         {{0, 0, 0x80FF0000u}, {1, 1, 0x80FF0000u}, {2, 2, 0}, {5, 5, 0}}},
        {"replace outside the buffer is cut", [](LRenderer& r) { r.FillRect({-100, 15, 1000, 1000}, red, false); },
         {{0, 15, kRed}, {19, 19, kRed}, {0, 14, 0}}},
        {"clip", [](LRenderer& r) {
             // The clip {5, 5, 10, 10} keeps x and y from 5 to 14, so (14, 14) is red and (15, 15)
             // is blank however far the fill reaches.
             r.PushClip({5, 5, 10, 10}, {0, 0, 100, 100}, nullptr, true);
             r.FillRect({-100, -100, 1000, 1000}, red, true);
             r.PopState();
             // Drawn after PopState, the green pixel at (0, 0) shows the clip was removed.
             r.FillRect({0, 0, 1, 1}, green, true); },
         {{4, 4, 0}, {5, 5, kRed}, {14, 14, kRed}, {15, 15, 0}, {0, 0, kGreen}}},
        {"clip outside the area draws nothing", [](LRenderer& r) {
             // Per the case name, this clip lies outside the area, so even a fill over everything
             // leaves each probe blank.
             r.PushClip({5, 5, 4, 4}, {10, 10, 4, 4}, nullptr, true);
             r.FillRect({-100, -100, 1000, 1000}, red, true);
             r.PopState(); },
         {{5, 5, 0}, {10, 10, 0}, {15, 15, 0}, {0, 0, 0}}},
        {"colour rect list, last first", [](LRenderer& r) {
             ColorRectListT<float> list;
             list.AddRect({0, 0, 2, 2}, red);
             list.AddRect({1, 1, 2, 2}, green);
             // Units scale the list by 2 across and 1 down. Placed at (10, 10), red covers x 10 to
             // 13 and y 10 to 11, and green covers x 12 to 15 and y 11 to 12. Red shows at the
             // overlap (12, 11) because the list is drawn last entry first.
             list.SetUnits(2, 1);
             r.FillColorRectList(list, {10, 10}, false); },
         {{10, 10, kRed}, {12, 11, kRed}, {14, 12, kGreen}, {15, 12, kGreen}, {16, 12, 0}}},
        {"filled polygon", [](LRenderer& r) {
             // A square with corners 0 and 4, offset to (10, 2), fills x 10 to 13 and y 2 to 5. It
             // does not reach x 14.
             PolylineT<float> square;
             square.SetPoints({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
             r.FillPolygon(square, red, {10, 2}, {1, 1}, false); },
         {{10, 2, kRed}, {13, 5, kRed}, {14, 5, 0}, {9, 2, 0}}},
        {"polyline pairs, scaled", [](LRenderer& r) {
             // The points pair up into separate segments. Scaled by 2 and moved by (1, 1), they
             // run from (1, 1) to (7, 1) and from (1, 5) to (7, 5), leaving (1, 3) blank between
             // them. The fifth point has no partner.
             PolylineT<float> pairs;
             pairs.SetPoints({{0, 0}, {3, 0}, {0, 2}, {3, 2}, {9, 9}});
             r.DrawPolyline(pairs, red, {1, 1}, {2, 2}, true); },
         {{1, 1, kRed}, {6, 1, kRed}, {1, 5, kRed}, {1, 3, 0}, {8, 1, 0}}},
        // Far coordinates must not wrap round onto the buffer, nor stop later drawing.
        {"far outline", [](LRenderer& r) { r.DrawRect({(1 << 24) + 2, (1 << 24) + 2, 4, 4}, red, 1); r.FillRect({0, 0, 1, 1}, green, true); },
         {{2, 2, 0}, {3, 2, 0}, {6, 6, 0}, {0, 0, kGreen}}},
        {"far line", [](LRenderer& r) { r.DrawLine({16777220.0f, 2}, {16777224.0f, 2}, red, 1); },
         {{4, 2, 0}, {5, 2, 0}}},
        {"line from afar across the buffer", [](LRenderer& r) { r.DrawLine({-1e9f, 5}, {1e9f, 5}, red, 1); },
         {{0, 5, kRed}, {19, 5, kRed}, {0, 4, 0}, {0, 6, 0}}},
        {"outline with far edges", [](LRenderer& r) { r.DrawRect({3, -1000000000, 2000000000, 2000000000}, red, 1); },
         {{3, 0, kRed}, {3, 19, kRed}, {2, 10, 0}, {4, 10, 0}}},
        {"far bitmap", [](LRenderer& r) { r.DrawBitmap(Quadrants(4), {(1 << 24) + 2, 2, 4, 4}, ResizeType::Stretch); },
         {{2, 2, 0}, {3, 3, 0}}},
        {"polygon with a far point is not drawn", [](LRenderer& r) {
             // One point at 2^24 is enough to skip the whole polygon, while the fill after it
             // still draws.
             PolylineT<float> far;
             far.SetPoints({{0, 0}, {16777216.0f, 0}, {0, 4}});
             r.FillPolygon(far, red, {}, {1, 1}, false);
             r.FillRect({5, 5, 1, 1}, green, true); },
         {{1, 1, 0}, {0, 0, 0}, {5, 5, kGreen}}},
        {"huge temporary offsets give the origin back exactly", [](LRenderer& r) {
             r.PushState();
             // The (3, 3) translation must survive temporary offsets of 1e17 and 3e17. Near 1e17,
             // doubles are 16 apart, so 1e17 + 3 - 1e17 gives 0, not 3. An origin computed that
             // way would move to (0, 0) or (16, 3), which the probes check stay blank.
             r.Translate({3, 3});
             ColorRectListT<float> list;
             list.AddRect({0, 0, 1, 1}, red);
             r.FillColorRectList(list, {1e17, 0}, false);
             PolylineT<float> line;
             line.SetPoints({{0, 0}, {1, 1}});
             r.DrawLines(line, red, {3e17f, 0.25f}, {1, 1}, false);
             r.FillRect({0, 0, 1, 1}, green, true);
             r.PopState(); },
         {{3, 3, kGreen}, {0, 0, 0}, {16, 3, 0}}},
        {"translation that is not a number", [](LRenderer& r) {
             r.PushState();
             // A translation that is not a number leaves the origin where it was, so the fill
             // lands at (0, 0).
             r.Translate({std::numeric_limits<double>::quiet_NaN(), 0});
             r.FillRect({0, 0, 2, 2}, red, true);
             r.PopState(); },
         {{0, 0, kRed}, {1, 1, kRed}, {2, 2, 0}}},
    };
    // A fresh 20 by 20 window per case means each probe sees only that case's drawing.
    for (const Case& c : cases) {
        Window w(20, 20);
        w.StartWhole();
        c.draw(*w.renderer);
        w.Finish();
        ExpectProbes(w, c.probes, c.what);
    }
}

// A blended fill on whole pixels covers the same pixels as one a quarter pixel off them, which
// takes another way through the renderer: both must leave every pixel alike, over backgrounds of
// every alpha.
TEST(GdiRenderer, BlendedFillsOnAndBetweenPixelsAgree)
{
    // Alphas across the whole range, including 0, 1, 0x7F, 0x80, 0xFE and 0xFF.
    const std::uint32_t colours[] = {0x80FFFFFFu, 0x01FF8040u, 0x7F123456u, 0xFE00FF7Fu,
                                     0x00FFFFFFu, 0xFF336699u, 0x40000000u, 0xC0FF0000u};
    // Alpha steps down by 17 along each diagonal, from 255 at x + y = 0 to 0 where (x + y) % 16 is
    // 15. Both opaque and fully transparent pixels therefore occur. Red and green follow x and y,
    // and blue their product, up to 225.
    auto background = [](int x, int y) {
        return ColorT<float>::FromARGB(std::uint32_t(255 - 17 * ((x + y) % 16)) << 24 | std::uint32_t(x * 16) << 16 |
                                       std::uint32_t(y * 16) << 8 | std::uint32_t(x * y));
    };
    // Counts the pixels of the 16 by 16 area that differ between two windows.
    auto differing = [](const Window& a, const Window& b) {
        int count = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                count += a.Pixel(x, y) != b.Pixel(x, y);
        return count;
    };
    for (const std::uint32_t argb : colours) {
        Window plain(16, 16);
        Window whole(16, 16);
        Window between(16, 16);
        // All three windows get the same background, written pixel by pixel with replace so each
        // alpha is stored unblended.
        for (Window* w : {&plain, &whole, &between}) {
            w->StartWhole();
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    w->renderer->FillRect({x, y, 1, 1}, background(x, y), false);
        }
        whole.renderer->FillRect({1, 2, 13, 11}, ColorT<float>::FromARGB(argb), true);
        // A quarter-pixel shift keeps the same covered pixels under aliased drawing but puts the
        // rectangle's edges between pixels.
        between.renderer->Translate({0.25, 0.25});
        between.renderer->FillRect({1, 2, 13, 11}, ColorT<float>::FromARGB(argb), true);
        for (Window* w : {&plain, &whole, &between})
            w->Finish();
        EXPECT_EQ(differing(whole, between), 0) << std::hex << argb;
        // A colour of zero alpha may leave the background as it was, so only visible colours must
        // change the plain window.
        if (argb >> 24) {
            EXPECT_GT(differing(whole, plain), 0) << std::hex << argb << " left the background as it was";
        }
    }
}

TEST(GdiRenderer, BitmapsStretchedTiledCentred)
{
    RCPtr<LBitmap> ten = Quadrants(10);
    RCPtr<LBitmap> twenty = Quadrants(20);
    // Tiling repeats the source every 10 pixels from the target's corner. In a 25-wide target, x
    // 24 falls 4 into the third tile, which is red; (15, 15) falls at (5, 5) of a tile, which is
    // white; x 25 is outside. The sprite and centred cases check that only the chosen part of a
    // source is used: a larger source centred in 10 by 10 shows its middle, with the source's (5,
    // 5) at the target's corner.
    struct Case {
        const char* what;
        RCPtr<LBitmap> bitmap;
        RectT<int> target;
        ResizeType resize;
        std::vector<Probe> probes;
    } cases[] = {
        {"same size ignores the type", ten, {3, 3, 10, 10}, ResizeType::Center,
         {{3, 3, kRed}, {12, 3, kGreen}, {3, 12, kBlue}, {12, 12, 0xFFFFFFFFu}, {13, 13, 0}, {2, 3, 0}}},
        {"tiles cut at the edge", ten, {0, 0, 25, 25}, ResizeType::Tile,
         {{0, 0, kRed}, {10, 0, kRed}, {20, 0, kRed}, {24, 0, kRed}, {15, 15, 0xFFFFFFFFu}, {25, 0, 0}}},
        {"many tiles", ten, {0, 0, 30, 25}, ResizeType::Tile,
         {{29, 24, kGreen}, {20, 20, kRed}, {25, 0, kGreen}, {30, 0, 0}}},
        {"many tiles of a sprite keep its neighbours out", ten->CreateSubBitmap(5, 0, 5, 5), {0, 0, 31, 16},
         ResizeType::Tile, {{0, 0, kGreen}, {4, 4, kGreen}, {30, 15, kGreen}, {31, 0, 0}}},
        {"centred larger source is cut", twenty, {0, 0, 10, 10}, ResizeType::Center,
         {{0, 0, kRed}, {5, 0, kGreen}, {0, 5, kBlue}, {9, 9, 0xFFFFFFFFu}, {10, 10, 0}}},
        {"a sprite of the sheet", ten->CreateSubBitmap(5, 0, 5, 5), {1, 1, 5, 5}, ResizeType::Stretch,
         {{1, 1, kGreen}, {5, 5, kGreen}, {6, 6, 0}}},
        {"empty source draws nothing", ten->CreateSubBitmap(50, 50, 5, 5), {0, 0, 8, 8}, ResizeType::Stretch,
         {{0, 0, 0}, {7, 7, 0}}},
    };
    // Each case draws into its own 32 by 32 window.
    for (const Case& c : cases) {
        Window w(32, 32);
        w.StartWhole();
        w.renderer->DrawBitmap(c.bitmap, c.target, c.resize);
        w.Finish();
        ExpectProbes(w, c.probes, c.what);
    }

    // Stretching filters bilinearly: a pixel between two colours mixes them.
    Window w(20, 20);
    w.StartWhole();
    // Stretching 10 to 20 doubles every source pixel. Target x 10 lies at the seam between source
    // columns 4 and 5, red and green, so filtering gives it both red and green components.
    w.renderer->DrawBitmap(ten, {0, 0, 20, 20}, ResizeType::Stretch);
    w.Finish();
    EXPECT_EQ(w.Pixel(0, 0), kRed);
    const std::uint32_t seam = w.Pixel(10, 0);
    EXPECT_NE(seam, kRed);
    EXPECT_NE(seam, kGreen);
    EXPECT_GT((seam >> 16) & 0xFF, 0u);
    EXPECT_GT((seam >> 8) & 0xFF, 0u);

    // One part at one size, tiled then stretched by the same renderer: the tiled rendering was
    // kept under the part and the size alone and drawn again for the stretch.
    Window both(25, 25);
    both.StartWhole();
    both.renderer->DrawBitmap(ten, {0, 0, 25, 25}, ResizeType::Tile);
    both.renderer->DrawBitmap(ten, {0, 0, 25, 25}, ResizeType::Stretch);
    both.Finish();
    // Tiled alone, x 24 would be red. Green there means the stretch was drawn from a stretched
    // rendering, not from the tiled one cached for the same part and size.
    EXPECT_EQ(both.Pixel(24, 0), kGreen);
}

TEST(GdiRenderer, BitmapErrors)
{
    RCPtr<LBitmap> ten = Quadrants(10);
    Window w(20, 20);
    // Drawing before any pass has started is a runtime error.
    EXPECT_EQ(ErrorOf([&] { w.renderer->DrawBitmap(ten, {0, 0, 10, 10}, ResizeType::Stretch); }),
              "Runtime Error : QN::LGDIRenderer::DrawBitmap : Renderer\\Gdi\\GDIRenderer : Line 568");
    w.StartWhole();
    // A ResizeType outside the enumeration is rejected when the target size differs from the
    // bitmap's.
    EXPECT_EQ(ErrorOf([&] { w.renderer->DrawBitmap(ten, {0, 0, 12, 12}, ResizeType(3)); }),
              "Invalid Argument : Invalid ResizeType passed to DrawBitmap. : QN::LGDIRenderer::DrawBitmap : "
              "Renderer\\Gdi\\GDIRenderer : Line 559");
    // At the bitmap's own size the type is not consulted, so the same value raises nothing; a null
    // bitmap raises nothing either.
    EXPECT_EQ(ErrorOf([&] { w.renderer->DrawBitmap(ten, {0, 0, 10, 10}, ResizeType(3)); }), "");
    EXPECT_EQ(ErrorOf([&] { w.renderer->DrawBitmap(nullptr, {0, 0, 10, 10}, ResizeType::Stretch); }), "");
    // Past the largest drawable size (4096 a side) nothing is rendered or kept.
    const int cached = w.renderer->GetBitmapCache().GetFilledCount();
    w.renderer->DrawBitmap(ten, {0, 10, 4097, 10}, ResizeType::Tile);
    w.renderer->DrawBitmap(ten, {0, 10, 30000, 30000}, ResizeType::Stretch);
    // 4097 is one past the limit in width, and 30000 is past it on both sides; neither call adds a
    // cache entry.
    EXPECT_EQ(w.renderer->GetBitmapCache().GetFilledCount(), cached);
    w.Finish();
    EXPECT_EQ(w.Pixel(0, 0), kRed);
    // (0, 0) is red from the same-size draw that ignored its invalid type; nothing was drawn from
    // y 10.
    EXPECT_EQ(w.Pixel(0, 10), 0u);
}

TEST(GdiRenderer, PurgesUnusedBitmapsOnTheApplicationClock)
{
    struct Services : DefaultApplicationServices {
        // Only passes the manual clock through, so the bitmap cache's purge timing follows it.
        explicit Services(const Platform::IClock& clock) : DefaultApplicationServices(clock) {}
    };
    // The period is 300000, going by the expectations: exactly 300000 after the start nothing is
    // purged, and one tick later a purge runs.
    Platform::ManualClock clock(5000);
    Services services(clock);
    SetApplicationServices(&services);
    {
        RCPtr<LBitmap> a = Quadrants(10);
        RCPtr<LBitmap> b = Quadrants(10);
        Window w(20, 20);
        // Runs one pass drawing the given bitmaps at 10 by 10 and returns how many cache entries
        // are filled after it.
        auto pass = [&](std::initializer_list<LBitmap*> drawn) {
            w.StartWhole();
            for (LBitmap* bitmap : drawn)
                w.renderer->DrawBitmap(RCPtr<LBitmap>(bitmap), {0, 0, 10, 10}, ResizeType::Stretch);
            w.Finish();
            return w.renderer->GetBitmapCache().GetFilledCount();
        };
        // Both bitmaps are cached on the first pass.
        EXPECT_EQ(pass({b.Get(), a.Get()}), 2);
        clock.Advance(300000);
        EXPECT_EQ(pass({}), 2); // not more than the period
        clock.Advance(1);
        EXPECT_EQ(pass({}), 2); // the first purge: everything was used since the start
        EXPECT_EQ(pass({a.Get()}), 2);
        clock.Advance(300001);
        EXPECT_EQ(pass({}), 1); // b was not drawn since the previous purge
        // Drawing b again fills its entry once more.
        EXPECT_EQ(pass({b.Get()}), 2);
    }
    // The inner block destroys the window and bitmaps while the manual-clock services are still
    // installed, before the default ones come back.
    SetApplicationServices(nullptr);
}

// The renderer draws from its own copies of a bitmap's pixels: a write must reach the screen,
// and a released bitmap's copies must neither stay nor be drawn for a bitmap made after it.
TEST(GdiRenderer, BitmapCopiesFollowWritesAndReleases)
{
    struct Case {
        const char* what;
        RectT<int> target;
    } cases[] = {
        {"at its own size", {0, 0, 10, 10}},
        {"stretched", {0, 0, 20, 20}},
    };
    // One case draws at the bitmap's own size and one stretched, and each must follow writes and
    // releases alike.
    for (const Case& c : cases) {
        Window w(20, 20);
        RCPtr<LBitmap> bitmap = Quadrants(10);
        auto draw = [&](const RCPtr<LBitmap>& drawn) {
            w.StartWhole();
            w.renderer->DrawBitmap(drawn, c.target, ResizeType::Stretch);
            w.Finish();
            return w.Pixel(0, 0);
        };
        EXPECT_EQ(draw(bitmap), kRed) << c.what;
        const int kept = w.renderer->GetBitmapCache().GetFilledCount();
        EXPECT_GT(kept, 0) << c.what;
        {
            // Writes blue over the top left 5 by 5, the red quadrant, so the next draw must show
            // blue at (0, 0).
            LBitmapData data(bitmap, LBitmapData::kWrite, nullptr);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 5; ++x)
                    *data.GetPixelAddress(x, y) = kBlue;
        }
        EXPECT_EQ(draw(bitmap), kBlue) << c.what;
        EXPECT_EQ(w.renderer->GetBitmapCache().GetFilledCount(), kept) << c.what; // remade in place

        // Released in the middle of a pass, with a new bitmap made at once.
        const std::uintptr_t released = LBitmap::GetHandle(bitmap);
        w.StartWhole();
        bitmap.Reset();
        RCPtr<LBitmap> next = LBitmap::CreateFilledBitmap({10, 10}, green);
        // A different handle means the new bitmap's draw cannot pick up the released bitmap's
        // copies.
        EXPECT_NE(LBitmap::GetHandle(next), released) << c.what;
        w.renderer->DrawBitmap(next, c.target, ResizeType::Stretch);
        w.Finish();
        EXPECT_EQ(w.Pixel(0, 0), kGreen) << c.what;
        EXPECT_EQ(w.renderer->GetBitmapCache().GetFilledCount(), kept) << c.what; // only the new one's

        // With no bitmap left alive, a pass that draws nothing leaves the cache empty.
        next.Reset();
        w.StartWhole();
        w.Finish();
        EXPECT_EQ(w.renderer->GetBitmapCache().GetFilledCount(), 0) << c.what;
    }
}

TEST(GdiRenderer, ContextsAreCheckedBeforeAnythingChanges)
{
    Window w(8, 8);
    // A context made for the D3D9 renderer is refused. The depth staying 0 shows the refusal came
    // before any state was pushed.
    RCPtr<LRenderContextInfo> foreign = new LD3D9RenderContextInfo({0, 0, 8, 8}, nullptr, false);
    EXPECT_NE(ErrorOf([&] { w.renderer->RenderStart(foreign); }).find("not made by this renderer"),
              std::string::npos);
    EXPECT_EQ(w.renderer->GetContextDepth(), 0);

    Window other(8, 8);
    w.StartWhole();
    w.renderer->FillRect({0, 0, 8, 8}, red, true);
    // Finishing with another window's context fails without presenting and leaves the pass open at
    // depth 1, so the right Finish still completes it.
    EXPECT_NE(ErrorOf([&] { w.renderer->RenderFinish(other.context); }), "");
    EXPECT_EQ(w.target.GetPresentedCount(), 0);
    EXPECT_EQ(w.renderer->GetContextDepth(), 1);
    w.Finish();
    EXPECT_EQ(w.target.GetPresentedCount(), 1);
    EXPECT_EQ(w.Shown(7, 7), kRed);
    // A second Finish after the pass has closed reports a mismatch.
    EXPECT_EQ(ErrorOf([&] { w.Finish(); }).find("does not match") != std::string::npos, true);
    // Outside a pass drawing is ignored.
    w.renderer->FillRect({0, 0, 8, 8}, green, true);
    EXPECT_EQ(w.Pixel(0, 0), kRed);
}

TEST(GdiRenderer, BackBuffersKeepPartialRepaintsAndPresentTheDirtyRects)
{
    struct Recorder : IPresentTarget {
        std::vector<RectT<int>> rects;
        // Records each rectangle the renderer presents, in order.
        void PresentRect(const Platform::Cairo::Canvas&, const RectT<int>& rect) override { rects.push_back(rect); }
    } recorder;
    RCPtr<LGDIRenderer> renderer = new LGDIRenderer;
    RCPtr<LRenderContextInfo> context;
    ASSERT_EQ(renderer->InitRenderContextInfo({0, 0, 10, 10}, &recorder, false, context), S_OK);
    // The context was made by LGDIRenderer, so it is its LGDIRenderContextInfo, which exposes the
    // canvas and the current surface.
    auto& gdi = static_cast<LGDIRenderContextInfo&>(*context);

    context->dirtyRegion.AddRect(0, 0, 10, 10);
    renderer->RenderStart(context);
    renderer->FillRect({0, 0, 10, 10}, red, true);
    renderer->RenderFinish(context);

    context->dirtyRegion.Clear();
    // AddRect takes left, top, right and bottom: (4, 4, 6, 6) is presented as {4, 4, 2, 2} and (8,
    // 8, 9, 9) as {8, 8, 1, 1}.
    context->dirtyRegion.AddRect(0, 0, 2, 2);
    context->dirtyRegion.AddRect(4, 4, 6, 6);
    context->dirtyRegion.AddRect(8, 8, 9, 9);
    recorder.rects.clear();
    renderer->RenderStart(context);
    EXPECT_EQ(gdi.GetCanvas()->GetPixel(5, 5), kRed); // kept
    renderer->RenderFinish(context);
    EXPECT_EQ(recorder.rects, (std::vector<RectT<int>>{{0, 0, 2, 2}, {4, 4, 2, 2}, {8, 8, 1, 1}}));

    context->dirtyRegion.Clear();
    context->dirtyRegion.AddRect(0, 0, 10, 10);
    renderer->RenderStart(context);
    EXPECT_EQ(gdi.GetCanvas()->GetPixel(5, 5), 0u); // a whole repaint starts blank
    renderer->RenderFinish(context);

    // A viewport of zero size still gets a 1 by 1 surface.
    context->viewport = {0, 0, 0, 0};
    renderer->RenderStart(context);
    EXPECT_EQ(gdi.GetCurrentSurface()->GetSize(), PointT<int>(1, 1));
    renderer->RenderFinish(context);

    // A viewport past the maximum size gets back buffers of the maximum size, kept as usual.
    context->viewport = {0, 0, 30000, 20000};
    renderer->RenderStart(context);
    EXPECT_EQ(gdi.GetCurrentSurface()->GetSize(), PointT<int>(4096, 4096));
    // The fill reaches (4095, 4095), the last pixel of the capped buffer. The dirty region still
    // covers only 10 by 10, not the whole viewport, so the next pass keeps the back buffer and the
    // red corner stays.
    renderer->FillRect({4090, 4090, 10, 10}, red, true);
    renderer->RenderFinish(context);
    renderer->RenderStart(context);
    EXPECT_EQ(gdi.GetCanvas()->GetPixel(4095, 4095), kRed);
    renderer->RenderFinish(context);
}

TEST(GdiRenderer, OffscreenContextsAreCopiedAndShifted)
{
    Window screen(10, 10);
    // off shares the screen window's renderer and takes a context that renderer makes with the
    // offscreen flag. A context from any other renderer would be refused, as the D3D9 case shows.
    Window off(10, 10, true);
    off.renderer = screen.renderer;
    RCPtr<LRenderContextInfo> made;
    screen.renderer->InitRenderContextInfo({0, 0, 10, 10}, &off.target, true, made);
    off.context = made;

    off.StartWhole();
    screen.renderer->FillRect({1, 1, 2, 2}, red, true);
    off.Finish();
    EXPECT_EQ(off.target.GetPresentedCount(), 0); // never presented

    // Drawing the offscreen context outside a pass shifts its own contents by (3, 4): the red
    // block at x 1 to 2 and y 1 to 2 moves to x 4 to 5 and y 5 to 6, and (1, 1) is cleared.
    EXPECT_EQ(screen.renderer->DrawRenderContext(off.context, {3, 4}), S_OK);
    EXPECT_EQ(off.Pixel(1, 1), 0u);
    EXPECT_EQ(off.Pixel(4, 5), kRed);
    // The screen context is not offscreen and cannot be drawn this way.
    EXPECT_EQ(screen.renderer->DrawRenderContext(screen.context, {1, 1}), E_INVALIDARG);

    screen.StartWhole();
    // Copies the shifted red block at {4, 5, 2, 2} to the screen's corner.
    EXPECT_EQ(screen.renderer->DrawRenderContextRect(off.context, {0, 0}, {4, 5, 2, 2}), S_OK);
    EXPECT_EQ(screen.renderer->DrawRenderContextRect(screen.context, {0, 0}, {4, 5, 2, 2}), E_INVALIDARG);
    // Only the part of a source rectangle inside the source is copied, however far it reaches.
    EXPECT_EQ(screen.renderer->DrawRenderContextRect(off.context, {-1000000000, 9}, {-1000000000, 5, 1000000007, 1}),
              S_OK);
    screen.Finish();
    EXPECT_EQ(screen.Shown(0, 0), kRed);
    EXPECT_EQ(screen.Shown(2, 2), 0u);
    EXPECT_EQ(screen.Shown(3, 9), 0u);
    EXPECT_EQ(screen.Shown(4, 9), kRed);
    EXPECT_EQ(screen.Shown(5, 9), kRed);
    EXPECT_EQ(screen.Shown(6, 9), 0u);

    // Shifting the context being drawn keeps its origin and clip for what is drawn next.
    off.Start({0, 0, 1, 1});
    screen.renderer->PushClip({2, 2, 3, 3}, {2, 2, 3, 3}, nullptr, true);
    // The shift moves the red block one pixel right, onto x 5 to 6. The green fill that follows
    // still keeps to the clip pushed before the shift, x and y 2 to 4.
    EXPECT_EQ(screen.renderer->DrawRenderContext(off.context, {1, 0}), S_OK);
    screen.renderer->FillRect({0, 0, 10, 10}, green, true);
    screen.renderer->PopState();
    off.Finish();
    EXPECT_EQ(off.Pixel(2, 2), kGreen);
    EXPECT_EQ(off.Pixel(4, 4), kGreen);
    EXPECT_EQ(off.Pixel(5, 5), kRed); // shifted from (4, 5), outside the clip
    EXPECT_EQ(off.Pixel(4, 5), 0u);
    EXPECT_EQ(off.Pixel(1, 1), 0u);
}

TEST(RendererFactory, TypeOneIsTheTwoDRenderer)
{
    RCPtr<LRenderer> renderer;
    // Type 1 makes a renderer that reports type 1; type 0 is rejected with an error.
    LRenderer::Create(renderer, 1, {}, nullptr);
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->GetRendererType(), 1);
    EXPECT_NE(ErrorOf([&] { LRenderer::Create(renderer, 0, {}, nullptr); }), "");
}
