#pragma once
// The narrow native-window interface the framework's window is written against: windows with
// a pixel surface or a GL context, text input, the desktop, cursors, the clipboard, and one
// queue of events already translated into the framework's terms (virtual keys, modifier words,
// buttons 1/2/4, wheel in 1/120 steps).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Window {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// Style bits of a new window.
inline constexpr unsigned kResizable = 1;
inline constexpr unsigned kBorderless = 2;
// For a GL renderer: the window then has no pixel surface.
inline constexpr unsigned kOpenGL = 4;

struct WindowSpec {
    std::string titleUtf8;
    Rect client;         // screen position and size of the client area
    unsigned style = 0;  // the bits above; the window starts hidden
};

enum class EventType {
    Quit,        // the program's own quit request
    Wake,        // Wake() was called
    CloseRequest, // the user asked to close a window; windowId 0: the session asks to quit
    Key,
    Character,
    MouseButton,
    MouseMove,
    Wheel,
    Window,
    DisplayChanged,
    // Another program changed or emptied the clipboard (windowId 0). This program's own
    // SetClipboardText is never reported.
    ClipboardChanged,
};

enum class WindowChange {
    Shown,
    Hidden,
    Exposed,
    Moved,       // data: the new client position
    SizeChanged, // data: the new client size
    Minimized,
    Maximized,
    Restored,
    Enter,
    Leave,
    FocusGained,
    FocusLost,
};

// Modifier words carry the framework's bits: Ctrl 1 (left 2, right 4), Shift 8 (16, 32),
// Alt 64 (128, 256), Win 0x200 (0x400, 0x800). Characters and pointer events carry no sides.
struct Event {
    EventType type = EventType::Wake;
    std::uint32_t windowId = 0;
    std::uint32_t modifiers = 0;
    // Key: the virtual key (0 when it has none), press or release, auto-repeat (always set on
    // release), and `system` while Alt is held.
    int virtualKey = 0;
    bool down = false;
    bool repeat = false;
    bool system = false;
    // Character: one code point of the basic plane. Typed text arrives this way whether a text
    // target is started or not (keys, shortcuts and mnemonics take characters too).
    std::uint32_t character = 0;
    // MouseButton (1 left, 2 middle, 4 right) with `down`; a double click is a press.
    int button = 0;
    bool doubleClick = false;
    // Pointer position in client coordinates (buttons, moves, wheel).
    Point position{};
    // Wheel in 1/120 steps: positive is away from the user (up) and to the right.
    int wheelX = 0;
    int wheelY = 0;
    // Window
    WindowChange change = WindowChange::Exposed;
    Point data{};
    // CloseRequest: the window no longer exists on the display (another client destroyed it), so
    // nothing can be shown in it or over it any more.
    bool windowGone = false;
};

// Whether a GL context could be made. NoGl: this window system has no GL at all (the offscreen
// one), so a test can tell "nothing to draw on" from a failure.
enum class GlStatus { Ready, NoGl, Failed };

// A GL entry point, cast to its own type by the caller.
using GlProc = void (*)();

// The GL context of one window: made with the window's CreateGlContext, used on the UI thread,
// and destroyed before its window.
class GlContext {
public:
    virtual ~GlContext() = default;
    // Binds the context and its window to the calling thread; false when the system refused.
    virtual bool MakeCurrent() = 0;
    // Leaves no context current on the calling thread.
    virtual void ReleaseCurrent() = 0;
    // Shows the back buffer.
    virtual void Swap() = 0;
    // How many refreshes of the display a Swap waits for (0: none), for the current context;
    // false when the driver offers no swap control (Swap then keeps the driver's own habit).
    virtual bool SetSwapInterval(int interval) = 0;
    // The interval in force for the current context; 0 also where the driver cannot tell.
    virtual int GetSwapInterval() const = 0;
    // Null when the name is unknown. Extension functions may be answered non-null without the
    // extension: ask the GL for its extensions first.
    virtual GlProc GetProcAddress(const char* name) = 0;
    // The window's drawable in pixels (larger than its client size on a scaled display).
    virtual Size GetDrawableSize() const = 0;
};

struct GlContextResult {
    GlStatus status = GlStatus::NoGl;
    std::unique_ptr<GlContext> context{}; // set exactly when Ready; current on return
    std::string error{};                  // the system's words when Failed
};

enum class SystemCursor { Arrow, IBeam, Wait, Cross, WaitArrow, SizeNWSE, SizeNESW, SizeWE, SizeNS, SizeAll, No, Hand };

// One native window. Calls after the window was refused by the system do nothing.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;
    virtual std::uint32_t Id() const = 0;

    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Minimize() = 0;
    virtual void Maximize() = 0;
    virtual void Restore() = 0;
    virtual bool IsVisible() const = 0;
    virtual bool IsMinimized() const = 0;
    virtual bool IsMaximized() const = 0;
    // Whether another client destroyed the window on the display. Asks the display unless that
    // is known already; a window found gone gets a CloseRequest with windowGone, as one that an
    // error named does. The calls that show, hide or arrange a window that is gone do nothing.
    virtual bool IsGone() { return false; }

    // The client area on screen.
    virtual Rect GetClientRect() const = 0;
    virtual void SetPosition(Point position) = 0;
    virtual void SetSize(int width, int height) = 0;
    // What the window manager's frame adds on each side (left, top, right, bottom as x, y,
    // width, height); zero without one.
    virtual Rect GetBorders() const = 0;
    // Hints to the window manager; sizes of the client area.
    virtual void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) = 0;
    virtual void SetTitle(const std::string& utf8) = 0;
    // Raises the window and asks for the keyboard focus; false when refused.
    virtual bool RaiseAndFocus() = 0;
    virtual void Flash() = 0;
    virtual void SetAlwaysOnTop(bool onTop) = 0;
    // Straight 0xAARRGGBB, row after row.
    virtual void SetIcon(const std::uint32_t* pixels, int width, int height) = 0;
    // A window-manager hint only: nothing is blocked by it.
    virtual void SetModalFor(NativeWindow* owner) = 0;
    // The id other programs on the display know the window by (its X11 window id), so that a
    // helper's box can be made transient for it; 0 where there is none (Wayland, no display).
    virtual std::uint64_t GetSystemId() const = 0;

    // Premultiplied 0xAARRGGBB pixels (`stride` in pixels) written at `target` of the window's
    // pixel surface, cut to the surface; nothing shows until PresentSurface.
    virtual void WriteSurface(const std::uint32_t* pixels, int stride, const Rect& target) = 0;
    // Shows the written rectangles, in one call.
    virtual void PresentSurface(const std::vector<Rect>& rects) = 0;

    // Double-buffered RGBA with the compatibility profile; only for a window made with kOpenGL.
    virtual GlContextResult CreateGlContext() = 0;

    // The text target. While started, an input method composes for this window and puts its
    // own window at `caret` (client coordinates); Stop cancels a composition in progress.
    // Characters come as Character events either way.
    virtual void StartTextInput(const Rect& caret) = 0;
    // The caret moved (typing, scrolling, the window moved): the input method follows.
    virtual void SetTextInputCaret(const Rect& caret) = 0;
    virtual void StopTextInput() = 0;
};

using CursorId = int; // 0: none (the arrow)

// The virtual keys the window system asks after by number; the framework's key table (KeyCode)
// names the same numbers.
// The pointer buttons, as keys.
inline constexpr int kVirtualKeyLeftButton = 1;
inline constexpr int kVirtualKeyRightButton = 2;
inline constexpr int kVirtualKeyMiddleButton = 4;
// The modifiers, either side, then each side.
inline constexpr int kVirtualKeyShift = 16;
inline constexpr int kVirtualKeyControl = 17;
inline constexpr int kVirtualKeyAlt = 18;
inline constexpr int kVirtualKeyLeftShift = 160;
inline constexpr int kVirtualKeyRightShift = 161;
inline constexpr int kVirtualKeyLeftControl = 162;
inline constexpr int kVirtualKeyRightControl = 163;
inline constexpr int kVirtualKeyLeftAlt = 164;
inline constexpr int kVirtualKeyRightAlt = 165;
// The keys whose toggled state is kept.
inline constexpr int kVirtualKeyCapsLock = 20;
inline constexpr int kVirtualKeyNumLock = 144;
inline constexpr int kVirtualKeyScrollLock = 145;

struct KeyState {
    bool down = false;
    bool toggled = false;
    bool operator==(const KeyState&) const = default;
};

// The display: windows, the desktop, cursors, the pointer and the event queue. One per
// process; only the UI thread calls it, except Wake and PostQuit.
// A wait for an event with no time limit.
inline constexpr int kWaitForever = -1;

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Null when the system refuses the window.
    virtual std::unique_ptr<NativeWindow> CreateWindow(const WindowSpec& spec) = 0;
    // Why the last CreateWindow refused its window; empty when no reason is known.
    virtual std::string GetCreateWindowError() { return {}; }
    virtual Rect GetDesktopBounds() = 0;
    virtual Rect GetWorkArea() = 0;
    // Screen coordinates.
    virtual Point GetGlobalPointer() = 0;
    // One virtual key now: whether it is held (the mouse buttons are keys 1 left, 2 right and
    // 4 middle) and, for Caps Lock (20), Num Lock (144) and Scroll Lock (145), whether it is on.
    virtual KeyState GetKeyState(int virtualKey) = 0;
    // Moves the pointer to a screen position; false where the system cannot or refused.
    virtual bool WarpPointer(Point screen) = 0;
    // Shows or hides the pointer over the program's windows.
    virtual void SetCursorVisible(bool visible) = 0;

    // Made once per kind and kept; 0 when it cannot be made.
    virtual CursorId GetSystemCursor(SystemCursor kind) = 0;
    // Straight 0xAARRGGBB pixels; 0 when it cannot be made. Kept until the system goes.
    virtual CursorId CreateColorCursor(const std::uint32_t* pixels, int width, int height, int hotX, int hotY) = 0;
    // 0 sets the arrow.
    virtual void SetCursor(CursorId cursor) = 0;

    // The clipboard's text as UTF-8: what any program, this one included, put there last.
    // Empty text counts as none.
    virtual bool HasClipboardText() = 0;
    // Empty when there is none or the owner did not answer.
    virtual std::string GetClipboardText() = 0;
    // Takes the clipboard for this program; false when the system refused.
    virtual bool SetClipboardText(const std::string& utf8) = 0;
    // Counts the clipboard's changes: this program's own set counts at once, another program's
    // change when its ClipboardChanged event is taken from the queue. Equal counts: unchanged.
    virtual std::uint32_t GetClipboardSequence() = 0;

    // Milliseconds on a monotonic clock, wrapping at 32 bits.
    virtual std::uint32_t NowMs() = 0;
    // The next event; waits up to timeoutMs (0: none; kWaitForever: until an event or a wake)
    // and answers false when nothing came.
    virtual bool WaitEvent(Event& out, int timeoutMs) = 0;
    // Thread-safe: a Wake event ends the current wait.
    virtual void Wake() = 0;
    // Thread-safe: a Quit event.
    virtual void PostQuit() = 0;
};

// Whether the environment names a display to open (X11 or Wayland); asks nobody, so a run that
// never opens a window never touches the display.
bool IsDisplayConfigured();

// What the window system tells its program outside the event queue. Either may be empty.
struct SystemHooks {
    // A line for the debug output: an X protocol error the window went on from.
    std::function<void(const std::string& line)> errorLine;
    // The connection to the display is gone and nothing of the window can go on; must not return.
    // Empty: the process ends with kDisplayLostExitCode.
    std::function<void()> displayLost;
};

// A run loop that cannot go on: the code of an error that ended it.
inline constexpr int kDisplayLostExitCode = 70;

// Over SDL2 video (X11 preferred); null when no display can be opened.
std::unique_ptr<WindowSystem> CreateSdlWindowSystem(std::string* error = nullptr, const SystemHooks& hooks = {});

// The program's window system over SDL2, as the build provides it: from the display module
// beside the program, loaded on the first call (Platform/Display), or linked in (the tests).
// Null, with the reason, when the module or no display can be had.
std::unique_ptr<WindowSystem> OpenWindowSystem(const SystemHooks& hooks, std::string* error);

}
