// The main window's style, first rectangle and placement, worked out before any window exists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "QNFramework/Application/MainWindowLayout.h"
#include "QNFramework/System/LayoutDescriptor.h"

namespace {

using namespace QN;
using Platform::Profile::PlacementRecord;

// A limit taken from the window itself with relative part rel and absolute part abs. Named instead
// refers to the control "other".
LSizeLimitRule Self(double abs, float rel = 0)
{
    return {SizeLimitKind::Self, WString(), rel, abs};
}

LSizeLimitRule Named(double abs)
{
    return {SizeLimitKind::Named, WString(L"other"), 0, abs};
}

// Fills the four size limits of a fresh descriptor, with the minimums first and then the maximums.
RCPtr<LLayoutDescriptor> Limits(LSizeLimitRule xMin, LSizeLimitRule yMin, LSizeLimitRule xMax, LSizeLimitRule yMax)
{
    RCPtr<LLayoutDescriptor> layout = LLayoutDescriptor::Create();
    layout->xMinSize = xMin;
    layout->yMinSize = yMin;
    layout->xMaxSize = xMax;
    layout->yMaxSize = yMax;
    return layout;
}

// The expected styles show a few rules. Equal minimum and maximum on both axes, or all four named,
// share one style. An all-zero maximum counts as none, and a maximum that differs gives a third
// style. Equality compares the relative part as well, since 400 at 0.5 against 400 at 0 differs.
TEST(MainWindowLayout, StyleFollowsTheSkinsSizeLimits)
{
    const struct {
        const char* what;
        RCPtr<LLayoutDescriptor> layout;
        std::uint32_t style;
    } cases[] = {
        {"the program's own: 400 x 311 both ways", Limits(Self(400), Self(311), Self(400), Self(311)), 0x00CA0000},
        {"all four limits named", Limits(Named(0), Named(0), Named(0), Named(0)), 0x00CA0000},
        {"minimum only, no maximum", Limits(Self(200), Self(100), Self(0), Self(0)), 0x00CF0000},
        {"no limits at all (fixed, but no minimum)", Limits(Self(0), Self(0), Self(0), Self(0)), 0x00CF0000},
        {"a maximum set", Limits(Self(200), Self(100), Self(800), Self(0)), 0x00CE0000},
        {"maximum named", Limits(Self(200), Self(100), Named(0), Self(0)), 0x00CE0000},
        {"same pixels, other relative part", Limits(Self(400, 0.5f), Self(311), Self(400), Self(311)), 0x00CE0000},
        {"a relative minimum counts", Limits(Self(0, 0.5f), Self(0), Self(0, 0.5f), Self(0)), 0x00CA0000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMainWindowStyle(*c.layout), c.style) << c.what;
}

// The skin's doubles were truncated to int as they came: NaN or 1e300 is undefined behaviour.
TEST(MainWindowLayout, TheSkinsRectangleIsCutToPixelsAndKeptInRange)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // 1 << 24 = 16777216, the bound finite values are clamped to; 1e300 becomes limit and -1e300
    // becomes -limit.
    constexpr int limit = 1 << 24;
    const struct {
        double x, y, w, h;
        std::optional<RectT<int>> rect;
    } cases[] = {
        {10.9, -3.7, 400.5, 311.2, RectT<int>{10, -3, 400, 311}},
        {1e300, -1e300, 1e300, 0.4, RectT<int>{limit, -limit, limit, 1}},
        {0, 0, -50, 20, RectT<int>{0, 0, 1, 20}},
        {nan, 0, 400, 311, std::nullopt},
        {0, 0, inf, 311, std::nullopt},
        {0, -inf, 400, 311, std::nullopt},
    };
    // The cases show that values are truncated toward zero, as -3.7 becomes -3. A size below 1
    // becomes 1, as with -50 and 0.4. Any NaN or infinity yields no rectangle at all.
    for (const auto& c : cases) {
        RCPtr<LLayoutDescriptor> layout = LLayoutDescriptor::Create();
        layout->xPosition.abs = c.x;
        layout->yPosition.abs = c.y;
        layout->xSize.abs = c.w;
        layout->ySize.abs = c.h;
        EXPECT_EQ(GetMainWindowRect(*layout), c.rect) << c.x << " " << c.y << " " << c.w << " " << c.h;
    }
}

// A saved placement in workspace coordinates, shown normally unless show says otherwise.
PlacementRecord Saved(int left, int top, int right, int bottom, std::uint32_t show = 1)
{
    return {.showCmd = show, .left = left, .top = top, .right = right, .bottom = bottom};
}

// Saved coordinates are relative to the work area, whose top is 24, so a top of 50 lands at 74 on
// screen. Off the right and bottom, x becomes 1280 - 400 = 880 and y becomes 1024 - 311 = 713,
// limited by the desktop rather than the work area. A rectangle wider than the desktop is cut to
// 1280 at x 0. A show command of 3 maximises, while 2 and 0 both come back restored.
TEST(MainWindowLayout, ASavedPlacementLandsOnTheDesktop)
{
    const RectT<int> desktop{0, 0, 1280, 1024};
    const RectT<int> workArea{0, 24, 1280, 1000};  // a panel along the top
    const RectT<int> created{0, 0, 400, 311};
    const struct {
        const char* what;
        std::optional<PlacementRecord> saved;
        RectT<int> rect;
        bool maximized;
    } cases[] = {
        {"nothing saved", std::nullopt, {0, 0, 400, 311}, false},
        {"workspace to screen", Saved(100, 50, 500, 361), {100, 74, 400, 311}, false},
        {"left -5000", Saved(-5000, 50, -4600, 361), {0, 74, 400, 311}, false},
        {"off the right and bottom", Saved(1200, 990, 1600, 1301), {880, 713, 400, 311}, false},
        {"wider than the desktop", Saved(-100, 0, 1900, 311), {0, 24, 1280, 311}, false},
        {"at the coordinate limit", Saved(-(1 << 24), -(1 << 24), (1 << 24), (1 << 24)), {0, 0, 1280, 1024}, false},
        {"maximised", Saved(100, 50, 500, 361, 3), {100, 74, 400, 311}, true},
        {"minimised comes back restored", Saved(100, 50, 500, 361, 2), {100, 74, 400, 311}, false},
        {"a show command that would hide it", Saved(100, 50, 500, 361, 0), {100, 74, 400, 311}, false},
    };
    for (const auto& c : cases) {
        // No root-window limits here, so only the desktop shapes the result.
        const MainWindowPlacement placed = PlaceMainWindow(created, c.saved, desktop, workArea, nullptr);
        EXPECT_EQ(placed.rect, c.rect) << c.what;
        EXPECT_EQ(placed.maximized, c.maximized) << c.what;
    }
}

// The limits are applied after the cut to the desktop, so a minimum wider than the desktop
// keeps its size and starts at the left edge.
TEST(MainWindowLayout, TheRootWindowsLimitsWinOverTheDesktop)
{
    const RectT<int> desktop{0, 0, 300, 200};
    // Stands in for the root window's size limits by forcing 400 x 311 after the cut to the 300 x
    // 200 desktop.
    auto fixedSize = [](RectT<int>& rect) {
        rect.width = 400;
        rect.height = 311;
    };
    const MainWindowPlacement placed =
        PlaceMainWindow({50, 50, 400, 311}, std::nullopt, desktop, desktop, fixedSize);
    // Both x and y end at 0 even though the window started at (50, 50).
    EXPECT_EQ(placed.rect, (RectT<int>{0, 0, 400, 311}));
}

TEST(MainWindowLayout, TheRecordLeftBehindReadsBackToTheSamePlace)
{
    const RectT<int> workArea{0, 24, 1280, 1000};
    // The screen rectangle minus the work-area origin gives 74 - 24 = 50 and 385 - 24 = 361,
    // matching the Saved record below.
    const PlacementRecord record = Platform::Profile::MakePlacementRecord({100, 74, 500, 385}, workArea.x, workArea.y,
                                                                          Platform::Profile::kShowMaximized);
    EXPECT_EQ(record, Saved(100, 50, 500, 361, 3));
    // The record survives an encode and decode unchanged and places the window back at its screen
    // position, still maximised.
    const auto decoded = Platform::Profile::DecodePlacement(Platform::Profile::EncodePlacement(record));
    ASSERT_TRUE(decoded);
    const MainWindowPlacement placed = PlaceMainWindow({0, 0, 400, 311}, decoded, {0, 0, 1280, 1024}, workArea, nullptr);
    EXPECT_EQ(placed.rect, (RectT<int>{100, 74, 400, 311}));
    EXPECT_TRUE(placed.maximized);
}

}
