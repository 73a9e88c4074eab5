// The splash window's arithmetic and its thread: every way the thread ends tells the starter at
// once, and the image and window outlive the thread that draws them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Instance/SingleInstance.h"
#include "QNFramework/Application/MFCFrameworkApp.h"
#include "QNFramework/Application/Splash.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/StringTable.h"
#include "QNFramework/Utilities/Graphics/Bitmap.h"
#include "QNFramework/Utilities/Storage/Utf8.h"
#include "UI/Application.h"
#include "support/TempFolder.h"

namespace {

using namespace QN;

// The image was centred with unsigned halves: one larger than the work area wrapped far off.
TEST(Splash, SitsCentredInTheWorkAreaAndInsideItWhenLarger)
{
    // Each row gives a work area, an image size and the rectangle expected for it. In row one, x =
    // (1280 − 400) / 2 = 440 and y = (1000 − 300) / 2 = 350. In row two, y = 24 + 699 / 2, which
    // truncates to 373. In row three the area starts at −1280, so x = −1280 + 440 = −840. In the
    // last row the image is wider and taller than the area, and it is expected at the area's
    // origin.
    const struct {
        RectT<int> workArea;
        int width, height;
        RectT<int> rect;
    } cases[] = {
        {{0, 0, 1280, 1000}, 400, 300, {440, 350, 400, 300}},
        {{0, 24, 1280, 1000}, 400, 301, {440, 373, 400, 301}},
        {{-1280, 0, 1280, 1024}, 400, 300, {-840, 362, 400, 300}},
        {{0, 24, 1280, 1000}, 2000, 1200, {0, 24, 2000, 1200}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetSplashRect(c.workArea, c.width, c.height), c.rect) << c.width << "x" << c.height;
    // The bar is inset 4 px on each side and sits 4 px above the bottom: 400 − 8 = 392 wide, and
    // 300 − 4 − 16 = 280 down.
    EXPECT_EQ(GetSplashBarRect(400, 300), (RectT<int>{4, 280, 392, 16}));
}

TEST(Splash, TheBarStepsTowardsItsEndAndStopsWhenSet)
{
    SplashProgress progress;
    // The loop below counts Tick calls until IsAnimating turns false, so the count measures how
    // many steps the animation takes.
    progress.Animate(0, 100, 8);
    int ticks = 0;
    while (progress.IsAnimating()) {
        progress.Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 32);
    EXPECT_EQ(progress.GetPosition(), 96) << "32 steps of 3, short by the remainder";

    // Set, called while an animation is running, must stop it and jump straight to the given
    // position.
    progress.Animate(10, 50, 2);
    progress.Tick();
    progress.Set(70);
    EXPECT_FALSE(progress.IsAnimating());
    EXPECT_EQ(progress.GetPosition(), 70);

    // No seconds divided by zero; it counts as one.
    for (int seconds : {0, -3}) {
        // Tick returns true while the bar is still moving, so the empty loop runs the animation to
        // its end.
        progress.Animate(0, 100, seconds);
        while (progress.Tick()) {
        }
        EXPECT_EQ(progress.GetPosition(), 100) << seconds;
    }
}

// What the splash thread did, read once it has ended.
struct SurfaceLog {
    std::mutex mutex;
    bool shown = false;
    std::vector<int> positions;
    // Set only by FakeSurface's destructor, so it shows whether the window object was torn down.
    bool destroyed = false;
    RectT<int> bar;
};

class FakeSurface : public ISplashSurface {
public:
    FakeSurface(std::shared_ptr<SurfaceLog> log, bool canShow) : mLog(std::move(log)), mCanShow(canShow) {}
    ~FakeSurface() override
    {
        std::lock_guard lock(mLog->mutex);
        mLog->destroyed = true;
    }
    // Keeps the image so that SetProgress can touch it afterwards. Returning mCanShow lets a case
    // act as a window that refuses to appear.
    bool Show(const RectT<int>&, const RCPtr<LBitmap>& image) override
    {
        std::lock_guard lock(mLog->mutex);
        mImage = image;
        mLog->shown = mCanShow;
        return mCanShow;
    }
    void SetProgress(const RectT<int>& rect, int position) override
    {
        std::lock_guard lock(mLog->mutex);
        // Touches the image as a paint would: freed too early, the sanitizer says so.
        mLog->positions.push_back(position + 0 * mImage->GetWidth());
        mLog->bar = rect;
    }

private:
    std::shared_ptr<SurfaceLog> mLog;
    bool mCanShow;
    RCPtr<LBitmap> mImage;
};

// With makes false the factory returns an empty pointer, which acts as having no window layer. The
// fixed 1280×1000 area with a 400×300 image gives the bar rectangle checked later.
SplashEnvironment Environment(std::shared_ptr<SurfaceLog> log, bool makes, bool canShow)
{
    SplashEnvironment environment;
    environment.workArea = {0, 0, 1280, 1000};
    if (makes)
        environment.makeSurface = [log, canShow] { return std::make_unique<FakeSurface>(log, canShow); };
    else
        environment.makeSurface = [] { return std::unique_ptr<ISplashSurface>(); };
    return environment;
}

// A thread that gave up (no image, no window) held start-up for the full 5 s wait.
TEST(Splash, EveryEarlyEndOfTheThreadIsReportedAtOnce)
{
    const RCPtr<LBitmap> image = LBitmap::CreateFilledBitmap({400, 300}, {1, 0, 0, 1});
    const struct {
        const char* what;
        RCPtr<LBitmap> image;
        bool makes, canShow;
        SplashWnd::StartResult result;
    } cases[] = {
        {"no image", nullptr, true, true, SplashWnd::StartResult::NotShown},
        {"no window layer", image, false, true, SplashWnd::StartResult::NotShown},
        {"window refused", image, true, false, SplashWnd::StartResult::NotShown},
        {"shown", image, true, true, SplashWnd::StartResult::Shown},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<SurfaceLog>();
        {
            SplashWnd splash;
            splash.SetImage(c.image);
            // The second Start must report AlreadyStarted whatever the first one returned, even
            // when nothing was shown.
            EXPECT_EQ(splash.Start(Environment(log, c.makes, c.canShow)), c.result) << c.what;
            EXPECT_EQ(splash.Start(Environment(log, c.makes, c.canShow)), SplashWnd::StartResult::AlreadyStarted);
        }
        std::lock_guard lock(log->mutex);
        // A FakeSurface exists only when the factory makes one, so destroyed should match makes
        // once SplashWnd's scope has ended.
        EXPECT_EQ(log->destroyed, c.makes) << c.what << ": the window goes with the thread";
    }
}

TEST(Splash, HidingSetsTheBarToTheEndBeforeTheWindowGoes)
{
    auto log = std::make_shared<SurfaceLog>();
    {
        SplashWnd splash;
        splash.SetImage(LBitmap::CreateFilledBitmap({400, 300}, {1, 0, 0, 1}));
        splash.SetImage(LBitmap::CreateFilledBitmap({10, 10}, {0, 1, 0, 1}));  // the first one stays
        ASSERT_EQ(splash.Start(Environment(log, true, true)), SplashWnd::StartResult::Shown);
        // The animation starts at 0, and SetProgress(100) then interrupts it; the log should open
        // with 0 and close with 100.
        splash.AnimateProgress(0, 100, 8);
        splash.SetProgress(100);
    }
    std::lock_guard lock(log->mutex);
    ASSERT_FALSE(log->positions.empty());
    EXPECT_EQ(log->positions.front(), 0);
    EXPECT_EQ(log->positions.back(), 100);
    // This is the 400×300 image's bar from the first test, which confirms that the second SetImage
    // did not replace the first image.
    EXPECT_EQ(log->bar, (RectT<int>{4, 280, 392, 16}));
    EXPECT_TRUE(log->destroyed);
}

TEST(Splash, OnlyAFolderOnDiskHoldsASplashImage)
{
    QNTest::TempFolder folder;
    MFCFrameworkApp<LApplication> app;
    // Three cases follow: the "::" resource base, a folder without Splash.png, and the same folder
    // once the file exists. Only the last returns a path, and it is built as base + "/Splash.png".
    // The file's contents are never checked.
    EXPECT_TRUE(app.GetSplashImagePath(L"::").IsEmpty()) << "the program's own resources hold none";
    const WString base = FromUtf8(folder.Path(), Utf8Errors::Stop);
    EXPECT_TRUE(app.GetSplashImagePath(base).IsEmpty());
    folder.Write("Splash.png", "not read here");
    EXPECT_EQ(app.GetSplashImagePath(base), base + L"/Splash.png");
    // With the built-in resources nothing is started and hiding does nothing.
    app.ShowSplash();
    app.HideSplash();
}

}
