// The native window on a real X server: SDL opens it, a paint reaches the screen, and a click
// and a key typed with xdotool arrive at the root window as the framework's events.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Window/Window.h"
#include "QNFramework/ControlBase/EventParams.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ControlBase/WindowEventPump.h"
#include "QNFramework/ControlBase/WindowHost.h"
#include "QNFramework/Renderer/Renderer.h"

// Last: Xlib's headers define plain names (DestroyAll) as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "Platform/Window/OpenRetry.h"
#undef DestroyAll

using namespace QN;

namespace {

// The click at screen 60,70 lands at 20,20 in the client because the client sits at 40,50 (60-40,
// 70-50), and Paint fills exactly this width and height.
constexpr int kX = 40, kY = 50, kWidth = 160, kHeight = 120;

// Records what reaches the root window: paints are counted, each mouse button becomes "action
// button @x,y" in client coordinates, and each key keeps only its code.
class PaintingRoot : public LRootWindow {
public:
    PaintingRoot(const RCPtr<LRenderer>& renderer, IWindowOSServices* os) : LRootWindow(renderer, os) {}
    void Paint(const LRegion&) override
    {
        ++paints;
        // Fills the whole client with the colour the test expects to read back from the screen as
        // 0x0080FF.
        GetRenderer()->FillRect({0, 0, kWidth, kHeight}, {0.0f, 0.5f, 1.0f, 1.0f}, false);
    }
    void OnMouseButton(MouseAction action, int button, int, const PointT<int>& p, int) override
    {
        buttons.push_back(std::to_string(int(action)) + " " + std::to_string(button) + " @" + std::to_string(p.x) + "," +
                          std::to_string(p.y));
    }
    void OnKey(const RCPtr<LKeyParam>& key) override { keys.push_back(key->keyCode.code); }

    int paints = 0;
    std::vector<std::string> buttons;
    std::vector<std::uint32_t> keys;
};

// OSWindow whose native window comes from the given window system and whose root is always a
// PaintingRoot, which is what makes the static_cast in Root valid.
class DisplayWindow : public OSWindow {
public:
    DisplayWindow(Platform::Window::WindowSystem& system, const Platform::Window::WindowSpec& spec)
        : OSWindow(system, system.CreateWindow(spec), nullptr)
    {
    }
    PaintingRoot& Root() { return static_cast<PaintingRoot&>(*GetRootWindow()); }

protected:
    RCPtr<LRootWindow> MakeRootWindow(const RCPtr<LRenderer>& renderer) override
    {
        return RCPtr<LRootWindow>(new PaintingRoot(renderer, this));
    }
};

struct ScreenPixel {
    unsigned long rgb = 0;
    bool ok = false;
};

// Opens a connection of its own and reads one pixel of the root window at screen coordinates,
// keeping the low 24 bits; with no display or no image, ok stays false and rgb stays 0.
ScreenPixel ReadScreen(int x, int y)
{
    ScreenPixel pixel;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return pixel;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image) {
        pixel.rgb = XGetPixel(image, 0, 0) & 0xFFFFFF;
        pixel.ok = true;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixel;
}

class OSWindowDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display: tools/test runs the display tests under Xvfb";
        std::string error;
        system = QNTest::OpenWithRetry([&] { return Platform::Window::CreateSdlWindowSystem(&error); });
        ASSERT_TRUE(system) << error;
    }
    void TearDown() override
    {
        // Every adopted window goes before the window system that made it.
        OSWindow::DestroyAll();
        system.reset();
    }

    // Pumps until `done` or five seconds pass.
    bool PumpUntil(const std::function<bool()>& done)
    {
        // The stop check runs inside the pump; the unsigned difference of NowMs stays right across
        // its wraparound. done is asked once more afterwards, so a timeout returns false.
        const std::uint32_t start = system->NowMs();
        LWindowEventPump pump(*system);
        pump.Run([](int) { return false; }, [&] { return done() || system->NowMs() - start > 5000; });
        return done();
    }

    std::unique_ptr<Platform::Window::WindowSystem> system;
};

TEST_F(OSWindowDisplayTest, PaintsAndTakesAClickAndAKey)
{
    // Adopt takes ownership of the window; TearDown's DestroyAll ends it.
    auto* window =
        OSWindow::Adopt(std::make_unique<DisplayWindow>(*system, Platform::Window::WindowSpec{
                            .titleUtf8 = "OSWindow display test", .client = {kX, kY, kWidth, kHeight}}));
    ASSERT_NE(window->GetNativeWindow(), nullptr);
    window->CreateRenderer(kRendererGdi);
    window->Show(ShowCommand::Normal);
    // Nothing focuses a window under Xvfb without a window manager: the test does.
    window->SetFocus();
    PaintingRoot& root = window->Root();

    // Waits for both a paint and the pixel five in from the client's corner, since the first Paint
    // may run before anything reaches the screen.
    ASSERT_TRUE(PumpUntil([&] { return root.paints > 0 && ReadScreen(kX + 5, kY + 5).rgb == 0x0080FF; }))
        << "paints " << root.paints << ", screen " << std::hex << ReadScreen(kX + 5, kY + 5).rgb;

    // Press then release of button 1 are expected as actions 0 and 1, both at 20,20 in the client.
    ASSERT_EQ(std::system("xdotool mousemove 60 70 click 1"), 0);
    ASSERT_TRUE(PumpUntil([&] { return root.buttons.size() >= 2; }));
    EXPECT_EQ(root.buttons[0], "0 1 @20,20");
    EXPECT_EQ(root.buttons[1], "1 1 @20,20");

    ASSERT_EQ(std::system("xdotool key ctrl+a"), 0);
    // Ctrl down, A down with its character, A up, Ctrl up.
    ASSERT_TRUE(PumpUntil([&] { return root.keys.size() >= 5; }));
    // Only the presence of these two codes among the events is checked, not their order or
    // position.
    EXPECT_NE(std::find(root.keys.begin(), root.keys.end(), 0x21410000u), root.keys.end());
    EXPECT_NE(std::find(root.keys.begin(), root.keys.end(), 0x01000001u), root.keys.end());
}

}
