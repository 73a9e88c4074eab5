#pragma once
// A window system without a display: windows are in-memory pixel surfaces, events come from a
// script, time only moves when told, the clipboard lives in the process and there is no GL.
// The native window's logic is tested on it.
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "Platform/Window/Window.h"

namespace Platform::Window {

class OffscreenWindow;

class OffscreenWindowSystem : public WindowSystem {
public:
    std::unique_ptr<NativeWindow> CreateWindow(const WindowSpec& spec) override;
    Rect GetDesktopBounds() override { return desktop; }
    Rect GetWorkArea() override { return workArea; }
    Point GetGlobalPointer() override { return pointer; }
    // From `heldKeys` and the three locks.
    KeyState GetKeyState(int virtualKey) override;
    // Moves `pointer` unless `refuseWarp`.
    bool WarpPointer(Point screen) override;
    void SetCursorVisible(bool visible) override { cursorVisible = visible; }
    CursorId GetSystemCursor(SystemCursor kind) override;
    CursorId CreateColorCursor(const std::uint32_t* pixels, int width, int height, int hotX, int hotY) override;
    void SetCursor(CursorId cursor) override { currentCursor = cursor; }
    bool HasClipboardText() override { return !mClipboard.empty(); }
    std::string GetClipboardText() override { return mClipboard; }
    bool SetClipboardText(const std::string& utf8) override;
    std::uint32_t GetClipboardSequence() override { return mClipboardSequence; }
    std::uint32_t NowMs() override { return nowMs; }
    // Takes the next scripted event; an empty script answers false at once, moving the clock
    // on by the timeout, so a loop under test never blocks. A wait without a limit on an empty
    // script leaves the clock and counts in `endlessWaits` (a real system would sleep there).
    bool WaitEvent(Event& out, int timeoutMs) override;
    void Wake() override;
    void PostQuit() override;

    // The script.
    void Push(const Event& event);
    std::size_t Pending();
    // The window with that id while it exists.
    OffscreenWindow* Find(std::uint32_t id);
    // Another program puts text on the clipboard (nullopt: empties it); its ClipboardChanged
    // event joins the script.
    void ChangeClipboardElsewhere(const std::optional<std::string>& utf8);

    Rect desktop{0, 0, 1280, 1024};
    Rect workArea{0, 0, 1280, 1000};
    Point pointer;
    CursorId currentCursor = 0;
    bool cursorVisible = true;
    bool refuseWarp = false;
    // Virtual keys held now (mouse buttons too: 1 left, 2 right, 4 middle).
    std::set<int> heldKeys;
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
    std::uint32_t nowMs = 0;
    int waits = 0;
    int endlessWaits = 0;
    // Windows refused from now on.
    bool refuseWindows = false;
    // The frame a window manager would put around each window made from now on (left, top,
    // right, bottom as x, y, width, height); none by default.
    Rect frameBorders;
    // SetClipboardText refused from now on (another program holds the clipboard open).
    bool refuseClipboard = false;

private:
    friend class OffscreenWindow;
    std::mutex mLock; // Wake and PostQuit may come from other threads
    std::deque<Event> mEvents;
    std::map<std::uint32_t, OffscreenWindow*> mWindows;
    std::uint32_t mNextId = 1;
    CursorId mNextCursor = 1;
    std::map<SystemCursor, CursorId> mSystemCursors;
    std::string mClipboard;
    std::uint32_t mClipboardSequence = 0;
};

class OffscreenWindow : public NativeWindow {
public:
    OffscreenWindow(OffscreenWindowSystem& system, std::uint32_t id, const WindowSpec& spec);
    ~OffscreenWindow() override;

    std::uint32_t Id() const override { return mId; }
    void Show() override { visible = true; minimized = false; }
    void Hide() override { visible = false; }
    void Minimize() override { minimized = true; }
    void Maximize() override { maximized = true; minimized = false; visible = true; }
    void Restore() override { maximized = minimized = false; visible = true; }
    bool IsVisible() const override { return visible; }
    bool IsMinimized() const override { return minimized; }
    bool IsMaximized() const override { return maximized; }
    Rect GetClientRect() const override { return client; }
    void SetPosition(Point position) override;
    void SetSize(int width, int height) override;
    Rect GetBorders() const override { return borders; }
    void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) override;
    void SetTitle(const std::string& utf8) override { title = utf8; }
    bool RaiseAndFocus() override;
    void Flash() override { ++flashes; }
    void SetAlwaysOnTop(bool onTop) override { alwaysOnTop = onTop; }
    void SetIcon(const std::uint32_t*, int width, int height) override { iconSize = {width, height}; }
    void SetModalFor(NativeWindow* owner) override { modalFor = owner; }
    std::uint64_t GetSystemId() const override { return systemId; }
    void WriteSurface(const std::uint32_t* pixels, int stride, const Rect& target) override;
    void PresentSurface(const std::vector<Rect>& rects) override;
    // No GL without a display.
    GlContextResult CreateGlContext() override { return {.status = GlStatus::NoGl}; }
    void StartTextInput(const Rect& caret) override;
    void SetTextInputCaret(const Rect& caret) override { textInputCaret = caret; }
    void StopTextInput() override { textInput = false; }

    // 0 outside the surface.
    std::uint32_t GetPixel(int x, int y) const;

    Rect client;
    Rect borders;
    std::string title;
    unsigned style = 0;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool alwaysOnTop = false;
    bool refuseFocus = false;
    int focusRequests = 0;
    int flashes = 0;
    Point iconSize;
    Rect limits; // min width, min height, max width, max height
    NativeWindow* modalFor = nullptr;
    // No display knows the window: 0 unless a test names it.
    std::uint64_t systemId = 0;
    std::vector<std::vector<Rect>> presents; // one entry per PresentSurface
    bool textInput = false;
    Rect textInputCaret;

private:
    OffscreenWindowSystem& mSystem;
    std::uint32_t mId;
    std::vector<std::uint32_t> mSurface;
    int mSurfaceWidth = 0;
    int mSurfaceHeight = 0;
};

}
