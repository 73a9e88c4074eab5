// The SDL window system's GL, text-input and clipboard halves on a real X server: a GL context
// clears, reads back and swaps; stopping a text target keeps typed characters coming; the
// program's own clipboard text is no news, another program's change is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Window/Window.h"

// Last: Xlib's headers define plain names as macros.
#include <X11/Xlib.h>

#include "Platform/Window/OpenRetry.h"

using namespace Platform::Window;

namespace {

// The few GL names the test uses, so that it needs no GL headers.
constexpr unsigned kGlColorBufferBit = 0x4000;
constexpr unsigned kGlRgba = 0x1908;
constexpr unsigned kGlUnsignedByte = 0x1401;
using ClearColorFn = void (*)(float, float, float, float);
using ClearFn = void (*)(unsigned);
using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);

class SdlWindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display: tools/test runs the display tests under Xvfb";
        std::string error;
        system = QNTest::OpenWithRetry([&] { return CreateSdlWindowSystem(&error); });
        ASSERT_TRUE(system) << error;
    }

    // Takes events until `done` answers true for one of them or five seconds pass.
    bool TakeUntil(const std::function<bool(const Event&)>& done)
    {
        const std::uint32_t start = system->NowMs();
        Event event;
        while (system->NowMs() - start < 5000)
            if (system->WaitEvent(event, 100) && done(event))
                return true;
        return false;
    }
    // The events that come until none has come for a while.
    std::vector<Event> Drain()
    {
        std::vector<Event> events;
        Event event;
        while (system->WaitEvent(event, 300))
            events.push_back(event);
        return events;
    }

    std::unique_ptr<WindowSystem> system;
};

TEST_F(SdlWindowSystemTest, GlContextClearsReadsBackAndSwaps)
{
    auto window = system->CreateWindow({.titleUtf8 = "gl", .client = {30, 40, 64, 48}, .style = kOpenGL});
    ASSERT_NE(window, nullptr);
    GlContextResult gl = window->CreateGlContext();
    ASSERT_EQ(gl.status, GlStatus::Ready) << gl.error;
    ASSERT_NE(gl.context, nullptr);
    ASSERT_TRUE(gl.context->MakeCurrent());
    EXPECT_EQ(gl.context->GetDrawableSize(), (Size{64, 48}));

    auto clearColor = reinterpret_cast<ClearColorFn>(gl.context->GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<ClearFn>(gl.context->GetProcAddress("glClear"));
    auto readPixels = reinterpret_cast<ReadPixelsFn>(gl.context->GetProcAddress("glReadPixels"));
    ASSERT_TRUE(clearColor && clear && readPixels);
    clearColor(0.0f, 0.5f, 1.0f, 1.0f);
    clear(kGlColorBufferBit);
    unsigned char pixel[4] = {};
    readPixels(10, 10, 1, 1, kGlRgba, kGlUnsignedByte, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 255);
    gl.context->Swap();
    gl.context->ReleaseCurrent();
}

// A context on a window made for a pixel surface is a caller's mistake, reported as a failure
// with words, never as "no GL".
TEST_F(SdlWindowSystemTest, GlContextOnASurfaceWindowFails)
{
    auto window = system->CreateWindow({.titleUtf8 = "surface", .client = {30, 40, 64, 48}});
    ASSERT_NE(window, nullptr);
    const GlContextResult gl = window->CreateGlContext();
    EXPECT_EQ(gl.status, GlStatus::Failed);
    EXPECT_EQ(gl.context, nullptr);
    EXPECT_FALSE(gl.error.empty());
}

// Stopping the text target must not stop text input itself: keys and shortcuts take characters.
TEST_F(SdlWindowSystemTest, TypedCharactersArriveAfterTheTextTargetStops)
{
    auto window = system->CreateWindow({.titleUtf8 = "text", .client = {30, 40, 120, 60}});
    ASSERT_NE(window, nullptr);
    window->Show();
    ASSERT_TRUE(TakeUntil([](const Event& e) { return e.type == EventType::Window && e.change == WindowChange::Shown; }));
    // Nothing focuses a window under Xvfb without a window manager: the test does.
    ASSERT_TRUE(window->RaiseAndFocus());
    window->StartTextInput({10, 12, 1, 16});
    window->SetTextInputCaret({20, 12, 1, 16});
    window->StopTextInput();

    ASSERT_EQ(std::system("xdotool type --delay 20 ab"), 0);
    std::u32string typed;
    TakeUntil([&](const Event& e) {
        if (e.type == EventType::Character)
            typed += char32_t(e.character);
        return typed.size() >= 2;
    });
    EXPECT_EQ(typed, U"ab");
}

TEST_F(SdlWindowSystemTest, OwnClipboardTextIsNoNewsAnotherProgramsChangeIs)
{
    auto window = system->CreateWindow({.titleUtf8 = "clipboard", .client = {30, 40, 64, 48}});
    ASSERT_NE(window, nullptr);
    const std::uint32_t before = system->GetClipboardSequence();
    ASSERT_TRUE(system->SetClipboardText("Tolvar \xC3\xBC"));
    EXPECT_EQ(system->GetClipboardSequence(), before + 1);
    EXPECT_TRUE(system->HasClipboardText());
    EXPECT_EQ(system->GetClipboardText(), "Tolvar \xC3\xBC");
    for (const Event& event : Drain())
        EXPECT_NE(event.type, EventType::ClipboardChanged) << "the program's own text came back as news";
    EXPECT_EQ(system->GetClipboardSequence(), before + 1);

    // Another client empties the clipboard.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XSetSelectionOwner(other, XInternAtom(other, "CLIPBOARD", False), None, CurrentTime);
    XSync(other, False);
    XCloseDisplay(other);
    EXPECT_TRUE(TakeUntil([](const Event& e) { return e.type == EventType::ClipboardChanged; }));
    EXPECT_EQ(system->GetClipboardSequence(), before + 2);
    EXPECT_FALSE(system->HasClipboardText());
    EXPECT_EQ(system->GetClipboardText(), "");
}

}
