// The window system over SDL2 video. The only file that opens SDL's video subsystem.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>

#include "Platform/Window/SdlEvents.h"
#include "Platform/Window/Window.h"
#include "Platform/Window/X11Guard.h"

namespace Platform::Window {
namespace {

SDL_Rect ToSdl(const Rect& r)
{
    return {r.x, r.y, r.width, r.height};
}

class SdlGlContext : public GlContext {
public:
    SdlGlContext(SDL_Window* window, SDL_GLContext context) : mWindow(window), mContext(context) {}
    ~SdlGlContext() override
    {
        if (SDL_GL_GetCurrentContext() == mContext)
            SDL_GL_MakeCurrent(mWindow, nullptr);
        SDL_GL_DeleteContext(mContext);
    }

    bool MakeCurrent() override { return SDL_GL_MakeCurrent(mWindow, mContext) == 0; }
    void ReleaseCurrent() override { SDL_GL_MakeCurrent(mWindow, nullptr); }
    void Swap() override { SDL_GL_SwapWindow(mWindow); }
    bool SetSwapInterval(int interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }
    int GetSwapInterval() const override { return SDL_GL_GetSwapInterval(); }
    GlProc GetProcAddress(const char* name) override
    {
        return reinterpret_cast<GlProc>(SDL_GL_GetProcAddress(name));
    }
    Size GetDrawableSize() const override
    {
        Size size;
        SDL_GL_GetDrawableSize(mWindow, &size.width, &size.height);
        return size;
    }

private:
    SDL_Window* mWindow;
    SDL_GLContext mContext;
};

class SdlWindow : public NativeWindow {
public:
    SdlWindow(SDL_Window* window, bool hasSurface) : mWindow(window), mHasSurface(hasSurface) {}
    ~SdlWindow() override
    {
        X11Guard::Release(mWindow);
        SDL_DestroyWindow(mWindow);
    }

    std::uint32_t Id() const override { return SDL_GetWindowID(mWindow); }
    // SDL waits for the display to confirm a show or a hide, which a window that is gone never
    // does: those calls, and the ones built on them, are not made for it.
    void Show() override
    {
        if (!X11Guard::IsKnownGone(mWindow))
            SDL_ShowWindow(mWindow);
    }
    void Hide() override
    {
        if (!X11Guard::IsKnownGone(mWindow))
            SDL_HideWindow(mWindow);
    }
    void Minimize() override
    {
        if (!X11Guard::IsKnownGone(mWindow))
            SDL_MinimizeWindow(mWindow);
    }
    void Maximize() override
    {
        if (!X11Guard::IsKnownGone(mWindow))
            SDL_MaximizeWindow(mWindow);
    }
    void Restore() override
    {
        if (!X11Guard::IsKnownGone(mWindow))
            SDL_RestoreWindow(mWindow);
    }
    bool IsVisible() const override { return (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_SHOWN) != 0; }
    bool IsMinimized() const override { return (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_MINIMIZED) != 0; }
    bool IsMaximized() const override { return (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_MAXIMIZED) != 0; }
    bool IsGone() override { return X11Guard::IsGone(mWindow); }

    Rect GetClientRect() const override
    {
        Rect rect;
        SDL_GetWindowPosition(mWindow, &rect.x, &rect.y);
        SDL_GetWindowSize(mWindow, &rect.width, &rect.height);
        return rect;
    }
    void SetPosition(Point position) override { SDL_SetWindowPosition(mWindow, position.x, position.y); }
    void SetSize(int width, int height) override { SDL_SetWindowSize(mWindow, width, height); }
    Rect GetBorders() const override
    {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(mWindow, &top, &left, &bottom, &right) != 0)
            return {};
        return {left, top, right, bottom};
    }
    void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) override
    {
        SDL_SetWindowMinimumSize(mWindow, minWidth, minHeight);
        SDL_SetWindowMaximumSize(mWindow, maxWidth, maxHeight);
    }
    void SetTitle(const std::string& utf8) override
    {
        SDL_SetWindowTitle(mWindow, utf8.c_str());
        X11Guard::StoreTitle(mWindow);
    }
    bool RaiseAndFocus() override
    {
        if (X11Guard::IsKnownGone(mWindow))
            return false;
        SDL_RaiseWindow(mWindow);
        return SDL_SetWindowInputFocus(mWindow) == 0;
    }
    void Flash() override { SDL_FlashWindow(mWindow, SDL_FLASH_UNTIL_FOCUSED); }
    void SetAlwaysOnTop(bool onTop) override { SDL_SetWindowAlwaysOnTop(mWindow, onTop ? SDL_TRUE : SDL_FALSE); }
    void SetIcon(const std::uint32_t* pixels, int width, int height) override
    {
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels), width, height,
                                                               32, width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!icon)
            return;
        SDL_SetWindowIcon(mWindow, icon);
        SDL_FreeSurface(icon);
    }
    void SetModalFor(NativeWindow* owner) override
    {
        auto* sdlOwner = dynamic_cast<SdlWindow*>(owner);
        if (sdlOwner && SDL_SetWindowModalFor(mWindow, sdlOwner->mWindow) == 0)
            X11Guard::MarkModal(mWindow);
    }
    std::uint64_t GetSystemId() const override { return X11Guard::WindowIdOf(mWindow); }

    void WriteSurface(const std::uint32_t* pixels, int stride, const Rect& target) override
    {
        if (!mHasSurface)
            return;
        // Fetched every time: a resize frees the previous surface.
        SDL_Surface* surface = SDL_GetWindowSurface(mWindow);
        if (!surface)
            return;
        int x0 = std::max(target.x, 0), y0 = std::max(target.y, 0);
        int x1 = std::min(target.x + target.width, surface->w), y1 = std::min(target.y + target.height, surface->h);
        if (x1 <= x0 || y1 <= y0)
            return;
        const std::uint32_t* from = pixels + std::size_t(y0 - target.y) * std::size_t(stride) + std::size_t(x0 - target.x);
        auto* to = static_cast<std::uint8_t*>(surface->pixels) + std::size_t(y0) * std::size_t(surface->pitch) +
                   std::size_t(x0) * surface->format->BytesPerPixel;
        // Any surface format: SDL converts (premultiplied pixels on an opaque window are the
        // picture composed over black, which is what a window shows).
        SDL_ConvertPixels(x1 - x0, y1 - y0, SDL_PIXELFORMAT_ARGB8888, from, stride * 4, surface->format->format, to,
                          surface->pitch);
    }
    void PresentSurface(const std::vector<Rect>& rects) override
    {
        if (!mHasSurface || rects.empty())
            return;
        std::vector<SDL_Rect> sdlRects;
        sdlRects.reserve(rects.size());
        for (const Rect& r : rects)
            sdlRects.push_back(ToSdl(r));
        SDL_UpdateWindowSurfaceRects(mWindow, sdlRects.data(), int(sdlRects.size()));
    }

    GlContextResult CreateGlContext() override
    {
        if (mHasSurface)
            return {.status = GlStatus::Failed, .error = "the window was made without GL"};
        SDL_GLContext context = SDL_GL_CreateContext(mWindow);
        if (!context)
            return {.status = GlStatus::Failed, .error = SDL_GetError()};
        return {.status = GlStatus::Ready, .context = std::make_unique<SdlGlContext>(mWindow, context)};
    }

    // SDL's text input is one for the program, and stays on: key characters come through it too.
    // Starting a target only tells the input method where to compose.
    void StartTextInput(const Rect& caret) override { SetTextInputCaret(caret); }
    void SetTextInputCaret(const Rect& caret) override
    {
        const SDL_Rect rect = ToSdl(caret);
        SDL_SetTextInputRect(&rect);
    }
    void StopTextInput() override { SDL_ClearComposition(); }

private:
    SDL_Window* mWindow;
    bool mHasSurface;
};

SDL_SystemCursor ToSdl(SystemCursor kind)
{
    switch (kind) {
    case SystemCursor::Arrow: return SDL_SYSTEM_CURSOR_ARROW;
    case SystemCursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case SystemCursor::Wait: return SDL_SYSTEM_CURSOR_WAIT;
    case SystemCursor::Cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case SystemCursor::WaitArrow: return SDL_SYSTEM_CURSOR_WAITARROW;
    case SystemCursor::SizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case SystemCursor::SizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case SystemCursor::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case SystemCursor::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
    case SystemCursor::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case SystemCursor::No: return SDL_SYSTEM_CURSOR_NO;
    case SystemCursor::Hand: return SDL_SYSTEM_CURSOR_HAND;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

class SdlWindowSystem : public WindowSystem {
public:
    explicit SdlWindowSystem(const SdlTranslation& translation) : mTranslation(translation) {}
    ~SdlWindowSystem() override
    {
        // The cursor that is set is never freed under SDL's feet: the default goes back first.
        SDL_SetCursor(SDL_GetDefaultCursor());
        for (SDL_Cursor* cursor : mCursors)
            SDL_FreeCursor(cursor);
        X11Guard::Settle();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // After the windows and cursors: whatever else SDL set up for them goes too.
        SDL_Quit();
    }

    std::unique_ptr<NativeWindow> CreateWindow(const WindowSpec& spec) override
    {
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (spec.style & kResizable)
            flags |= SDL_WINDOW_RESIZABLE;
        if (spec.style & kBorderless)
            flags |= SDL_WINDOW_BORDERLESS;
        if (spec.style & kOpenGL) {
            flags |= SDL_WINDOW_OPENGL;
            // The visual is chosen with the window, so the context's wishes are stated first.
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        }
        SDL_Window* window = SDL_CreateWindow(spec.titleUtf8.c_str(), spec.client.x, spec.client.y,
                                              std::max(spec.client.width, 1), std::max(spec.client.height, 1), flags);
        if (!window) {
            mCreateWindowError = SDL_GetError();
            return nullptr;
        }
        X11Guard::Watch(window);
        return std::make_unique<SdlWindow>(window, (spec.style & kOpenGL) == 0);
    }
    std::string GetCreateWindowError() override { return mCreateWindowError; }
    Rect GetDesktopBounds() override
    {
        SDL_Rect r{0, 0, 0, 0};
        SDL_GetDisplayBounds(0, &r);
        return {r.x, r.y, r.w, r.h};
    }
    Rect GetWorkArea() override
    {
        SDL_Rect r{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(0, &r) != 0)
            return GetDesktopBounds();
        return {r.x, r.y, r.w, r.h};
    }
    Point GetGlobalPointer() override
    {
        Point p;
        SDL_GetGlobalMouseState(&p.x, &p.y);
        return p;
    }
    KeyState GetKeyState(int virtualKey) override
    {
        const SDL_Keymod mod = SDL_GetModState();
        int count = 0;
        const Uint8* keys = SDL_GetKeyboardState(&count);
        const auto held = [&](SDL_Scancode code) { return keys && int(code) < count && keys[code] != 0; };
        switch (virtualKey) {
        case kVirtualKeyLeftButton:
        case kVirtualKeyRightButton:
        case kVirtualKeyMiddleButton: {
            // Asked of the server: a button held outside the program's windows counts too.
            const Uint32 buttons = SDL_GetGlobalMouseState(nullptr, nullptr);
            const Uint32 mask = virtualKey == kVirtualKeyLeftButton    ? SDL_BUTTON_LMASK
                                : virtualKey == kVirtualKeyRightButton ? SDL_BUTTON_RMASK
                                                                       : SDL_BUTTON_MMASK;
            return {.down = (buttons & mask) != 0};
        }
        case kVirtualKeyShift: return {.down = (mod & KMOD_SHIFT) != 0};
        case kVirtualKeyControl: return {.down = (mod & KMOD_CTRL) != 0};
        case kVirtualKeyAlt: return {.down = (mod & KMOD_ALT) != 0};
        case kVirtualKeyLeftShift: return {.down = (mod & KMOD_LSHIFT) != 0};
        case kVirtualKeyRightShift: return {.down = (mod & KMOD_RSHIFT) != 0};
        case kVirtualKeyLeftControl: return {.down = (mod & KMOD_LCTRL) != 0};
        case kVirtualKeyRightControl: return {.down = (mod & KMOD_RCTRL) != 0};
        case kVirtualKeyLeftAlt: return {.down = (mod & KMOD_LALT) != 0};
        case kVirtualKeyRightAlt: return {.down = (mod & KMOD_RALT) != 0};
        case kVirtualKeyCapsLock: return {.down = held(SDL_SCANCODE_CAPSLOCK), .toggled = (mod & KMOD_CAPS) != 0};
        case kVirtualKeyNumLock: return {.down = held(SDL_SCANCODE_NUMLOCKCLEAR), .toggled = (mod & KMOD_NUM) != 0};
        case kVirtualKeyScrollLock:
            return {.down = held(SDL_SCANCODE_SCROLLLOCK), .toggled = (mod & KMOD_SCROLL) != 0};
        default: break;
        }
        // Any other key: a held scancode that means this virtual key, as its key event would.
        for (int code = 0; virtualKey > 0 && code < count; ++code) {
            if (!keys[code])
                continue;
            SDL_Keysym key{};
            key.scancode = SDL_Scancode(code);
            key.sym = SDL_GetKeyFromScancode(key.scancode);
            key.mod = Uint16(mod);
            if (VirtualKeyOf(key) == virtualKey)
                return {.down = true};
        }
        return {};
    }
    bool WarpPointer(Point screen) override { return SDL_WarpMouseGlobal(screen.x, screen.y) == 0; }
    void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }
    CursorId GetSystemCursor(SystemCursor kind) override
    {
        auto found = mSystemCursors.find(kind);
        if (found != mSystemCursors.end())
            return found->second;
        SDL_Cursor* cursor = SDL_CreateSystemCursor(ToSdl(kind));
        return mSystemCursors[kind] = Keep(cursor);
    }
    CursorId CreateColorCursor(const std::uint32_t* pixels, int width, int height, int hotX, int hotY) override
    {
        if (!pixels || width <= 0 || height <= 0)
            return 0;
        SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels), width, height, 32,
                                                                width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!image)
            return 0;
        SDL_Cursor* cursor = SDL_CreateColorCursor(image, hotX, hotY);
        SDL_FreeSurface(image);
        return Keep(cursor);
    }
    void SetCursor(CursorId cursor) override
    {
        if (cursor > 0 && std::size_t(cursor) <= mCursors.size())
            SDL_SetCursor(mCursors[std::size_t(cursor) - 1]);
        else
            SDL_SetCursor(SDL_GetDefaultCursor());
    }
    bool HasClipboardText() override { return SDL_HasClipboardText() == SDL_TRUE; }
    std::string GetClipboardText() override
    {
        char* text = SDL_GetClipboardText(); // never null; empty on failure
        std::string result = text ? text : "";
        SDL_free(text);
        return result;
    }
    bool SetClipboardText(const std::string& utf8) override
    {
        if (SDL_SetClipboardText(utf8.c_str()) != 0)
            return false;
        ++mClipboardSequence;
        mOwnClipboardText = utf8;
        return true;
    }
    std::uint32_t GetClipboardSequence() override { return mClipboardSequence; }

    std::uint32_t NowMs() override { return SDL_GetTicks(); }

    bool WaitEvent(Event& out, int timeoutMs) override
    {
        // One SDL event may mean none or several of ours; only the first wait blocks (without a
        // limit for kWaitForever).
        X11Guard::TakeCloseRequests(mReady);
        int first = timeoutMs < 0 ? kWaitForever : timeoutMs;
        if (const int retry = X11Guard::CloseRetryWaitMs(); retry >= 0)
            first = first == kWaitForever ? std::max(retry, 1) : std::min(first, std::max(retry, 1));
        for (int wait = first; mReady.empty(); wait = 0) {
            SDL_Event event;
            const int got = wait != 0 ? SDL_WaitEventTimeout(&event, wait) : SDL_PollEvent(&event);
            X11Guard::TakeCloseRequests(mReady);
            if (!got)
                break;
            std::vector<Event> translated;
            TranslateSdlEvent(event, mTranslation, translated);
            for (const Event& e : translated)
                if (e.type != EventType::ClipboardChanged || IsClipboardChangedElsewhere())
                    mReady.push_back(e);
        }
        if (mReady.empty())
            return false;
        out = mReady.front();
        mReady.pop_front();
        return true;
    }
    void Wake() override { Push(mTranslation.wakeEvent); }
    void PostQuit() override { Push(mTranslation.quitEvent); }

private:
    // Some SDL versions report this program's own selections too (the X server tells every
    // client of a new owner); those are not news.
    bool IsClipboardChangedElsewhere()
    {
        if (mOwnClipboardText && GetClipboardText() == *mOwnClipboardText)
            return false;
        mOwnClipboardText.reset();
        ++mClipboardSequence;
        return true;
    }
    CursorId Keep(SDL_Cursor* cursor)
    {
        if (!cursor)
            return 0;
        mCursors.push_back(cursor);
        return CursorId(mCursors.size());
    }
    static void Push(std::uint32_t type)
    {
        SDL_Event event{};
        event.type = type;
        SDL_PushEvent(&event); // thread-safe
    }

    SdlTranslation mTranslation;
    std::deque<Event> mReady;
    std::vector<SDL_Cursor*> mCursors;
    std::map<SystemCursor, CursorId> mSystemCursors;
    std::uint32_t mClipboardSequence = 0;
    // What this program put on the clipboard, while it may still hold it.
    std::optional<std::string> mOwnClipboardText;
    std::string mCreateWindowError;
};

// SDL names only the drivers it tried ("x11,wayland not available"); the user wants the display.
// A driver the user chose keeps SDL's own word beside it.
std::string DescribeVideoFailure(const char* sdlError)
{
    const char* name = nullptr;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    if (!name)
        return sdlError;
    std::string text = std::string("cannot open the display ") + name;
    if (const char* driver = std::getenv("SDL_VIDEODRIVER"); driver && *driver)
        text += std::string(" (SDL_VIDEODRIVER=") + driver + ": " + sdlError + ")";
    return text;
}

} // namespace

std::unique_ptr<WindowSystem> CreateSdlWindowSystem(std::string* error, const SystemHooks& hooks)
{
    // X11 first: Wayland gives no window positions and no input focus. An SDL_VIDEODRIVER in
    // the environment still wins over this hint.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    // During an update Ctrl+C must not end the program: signals keep their default handling
    // instead of becoming a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Closing the last window asks the application, which may refuse.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The window surface goes straight to the X server. Left to itself SDL presents it through
    // a GL texture: Mesa loaded for a plain copy, and unloaded again at the end with what it
    // keeps for good.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The click that activates a window is delivered, as on the system the design comes from;
    // SDL would drop a click that comes within a moment of the focus.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    X11Guard::SetHooks(hooks);
    X11Guard::Install();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error)
            *error = DescribeVideoFailure(SDL_GetError());
        return nullptr;
    }
    X11Guard::ListenForDestruction();
    SdlTranslation translation;
    const Uint32 first = SDL_RegisterEvents(2);
    if (first == Uint32(-1)) {
        if (error)
            *error = "no user events left";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    translation.wakeEvent = first;
    translation.quitEvent = first + 1;
    // Text input stays on for the program's life: stopping it would lose characters.
    SDL_StartTextInput();
    return std::make_unique<SdlWindowSystem>(translation);
}

}
