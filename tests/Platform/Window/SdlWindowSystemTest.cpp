// The SDL window system's GL, text-input, clipboard and key-state halves on a real X server: a GL
// context clears, reads back and swaps; stopping a text target keeps typed characters coming; the
// program's own clipboard text is no news, another program's change is; the locks and modifiers
// pressed on the server read back as toggled and held.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Window/Window.h"

// Last: Xlib's headers define plain names as macros.
#include <X11/XKBlib.h>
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

    // Takes events until `done` holds or ten seconds pass.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const std::uint32_t start = system->NowMs();
        Event event;
        while (!done() && system->NowMs() - start < 10000)
            system->WaitEvent(event, 100);
        return done();
    }

    std::unique_ptr<WindowSystem> system;
};

// Keys pressed on the X server for one test, restored whatever the test's outcome: the server is
// shared by the display tests that follow, and a Shift left held or Caps Lock left on would turn
// what they type into capitals. Each step waits until the server shows it, so no later step
// reads a state that is still on its way.
class ServerKeys {
public:
    ServerKeys() : mDisplay(XOpenDisplay(nullptr))
    {
        if (!mDisplay)
            return;
        mCapsLockWasOn = CapsLockOn();
        // The test starts from Caps Lock off, as a fresh server has it.
        if (mCapsLockWasOn)
            Run("xdotool key Caps_Lock", false, false);
    }
    ~ServerKeys()
    {
        if (!mDisplay)
            return;
        for (const char* keysym : kSidedModifiers)
            if (IsDown(keysym))
                Press(keysym, false);
        if (CapsLockOn() != mCapsLockWasOn)
            Run("xdotool key Caps_Lock", mCapsLockWasOn, false);
        XCloseDisplay(mDisplay);
    }
    ServerKeys(const ServerKeys&) = delete;
    ServerKeys& operator=(const ServerKeys&) = delete;

    bool IsOpen() const { return mDisplay != nullptr; }
    // Runs an xdotool command; true once the server shows Caps Lock and Shift as given.
    bool Run(const char* command, bool capsLockOn, bool shiftHeld)
    {
        if (std::system(command) != 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (CapsLockOn() != capsLockOn || ShiftHeld() != shiftHeld) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Presses or lets go of the key that types `keysym`; true once the server shows it so, and
    // pressed, as the only one of the modifiers' keys held. xdotool is given the key's code: given
    // a modifier's keysym it holds the modifier's first key too (Alt_L with Alt_R).
    bool Press(const char* keysym, bool down)
    {
        const KeyCode code = XKeysymToKeycode(mDisplay, XStringToKeysym(keysym));
        const std::string command = std::string("xdotool ") + (down ? "keydown " : "keyup ") + std::to_string(code);
        if (code == 0 || std::system(command.c_str()) != 0)
            return false;
        const auto shown = [&] {
            if (!down)
                return !IsDown(keysym);
            for (const char* other : kSidedModifiers)
                if (IsDown(other) != (std::string(other) == keysym))
                    return false;
            return true;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!shown()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    static constexpr const char* kSidedModifiers[] = {"Shift_L",   "Shift_R", "Control_L",
                                                      "Control_R", "Alt_L",   "Alt_R"};

private:
    bool IsDown(const char* keysym) const
    {
        char keys[32] = {};
        XQueryKeymap(mDisplay, keys);
        const KeyCode code = XKeysymToKeycode(mDisplay, XStringToKeysym(keysym));
        return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
    }
    XkbStateRec State() const
    {
        XkbStateRec state{};
        XkbGetState(mDisplay, XkbUseCoreKbd, &state);
        return state;
    }
    bool CapsLockOn() const { return (State().locked_mods & LockMask) != 0; }
    bool ShiftHeld() const { return (State().base_mods & ShiftMask) != 0; }

    Display* mDisplay;
    bool mCapsLockWasOn = false;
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

// The key state is read back from what the server reports, not kept by the program: Caps Lock
// pressed and released reads toggled and not held, Num Lock stays off, and a held Shift reads
// held on its left side (xdotool's shift), and nothing reads so before the keys are pressed.
// Each modifier's left and right keys read apart: the one held reads down, its twin up.
TEST_F(SdlWindowSystemTest, KeyStateFollowsTheServersLocksAndModifiers)
{
    auto window = system->CreateWindow({.titleUtf8 = "keys", .client = {30, 40, 120, 60}});
    ASSERT_NE(window, nullptr);
    window->Show();
    ASSERT_TRUE(TakeUntil([](const Event& e) { return e.type == EventType::Window && e.change == WindowChange::Shown; }));
    // Nothing focuses a window under Xvfb without a window manager: the test does. SDL reads the
    // locks from the server when the focus arrives, and then counts every Caps Lock press it takes
    // after that: a press made before the focus event was taken would count twice.
    ASSERT_TRUE(window->RaiseAndFocus());
    ASSERT_TRUE(TakeUntil([](const Event& e) { return e.type == EventType::Window && e.change == WindowChange::FocusGained; }));
    ServerKeys keys;
    ASSERT_TRUE(keys.IsOpen());

    const KeyState off{};
    ASSERT_TRUE(PumpUntil([&] { return system->GetKeyState(kVirtualKeyCapsLock) == off; }))
        << "Caps Lock off on the server reads toggled " << system->GetKeyState(kVirtualKeyCapsLock).toggled;
    EXPECT_EQ(system->GetKeyState(kVirtualKeyShift), off);

    ASSERT_TRUE(keys.Run("xdotool key Caps_Lock keydown shift", true, true));
    ASSERT_TRUE(PumpUntil([&] {
        return system->GetKeyState(kVirtualKeyCapsLock).toggled && system->GetKeyState(kVirtualKeyShift).down;
    })) << "the keys pressed on the server never reached the window system: Caps Lock toggled "
        << system->GetKeyState(kVirtualKeyCapsLock).toggled << ", Shift held " << system->GetKeyState(kVirtualKeyShift).down;
    const struct {
        const char* name;
        int key;
        KeyState expected;
    } cases[] = {
        {"Caps Lock", kVirtualKeyCapsLock, {.down = false, .toggled = true}},
        {"Num Lock", kVirtualKeyNumLock, {.down = false, .toggled = false}},
        {"Shift", kVirtualKeyShift, {.down = true}},
        {"left Shift", kVirtualKeyLeftShift, {.down = true}},
        {"right Shift", kVirtualKeyRightShift, {}},
        {"Ctrl", kVirtualKeyControl, {}},
        {"Alt", kVirtualKeyAlt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyState state = system->GetKeyState(c.key);
        EXPECT_EQ(state.down, c.expected.down);
        EXPECT_EQ(state.toggled, c.expected.toggled);
    }

    // Under Xvfb's keymap (us, evdev) the right Alt key types Alt_R on mod1, as the left one types
    // Alt_L; ISO_Level3_Shift and Mode_switch sit on keys of their own (mod5). So X reports the
    // right Alt key as Alt, held on its right side.
    ASSERT_TRUE(keys.Press("Shift_L", false));
    const struct {
        const char* keysym;
        int held;
        int twin;
        int either;
    } sides[] = {
        {"Alt_L", kVirtualKeyLeftAlt, kVirtualKeyRightAlt, kVirtualKeyAlt},
        {"Alt_R", kVirtualKeyRightAlt, kVirtualKeyLeftAlt, kVirtualKeyAlt},
        {"Control_L", kVirtualKeyLeftControl, kVirtualKeyRightControl, kVirtualKeyControl},
        {"Control_R", kVirtualKeyRightControl, kVirtualKeyLeftControl, kVirtualKeyControl},
        {"Shift_L", kVirtualKeyLeftShift, kVirtualKeyRightShift, kVirtualKeyShift},
        {"Shift_R", kVirtualKeyRightShift, kVirtualKeyLeftShift, kVirtualKeyShift},
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side.keysym);
        const auto reads = [&](bool held, bool twin, bool either) {
            return system->GetKeyState(side.held).down == held && system->GetKeyState(side.twin).down == twin &&
                   system->GetKeyState(side.either).down == either;
        };
        const auto said = [&] {
            return "held " + std::to_string(system->GetKeyState(side.held).down) + ", its twin " +
                   std::to_string(system->GetKeyState(side.twin).down) + ", either " +
                   std::to_string(system->GetKeyState(side.either).down);
        };
        ASSERT_TRUE(keys.Press(side.keysym, true));
        EXPECT_TRUE(PumpUntil([&] { return reads(true, false, true); })) << "pressed, it reads " << said();
        ASSERT_TRUE(keys.Press(side.keysym, false));
        EXPECT_TRUE(PumpUntil([&] { return reads(false, false, false); })) << "let go, it reads " << said();
    }
}

}
