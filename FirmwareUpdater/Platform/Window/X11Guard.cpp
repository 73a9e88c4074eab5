#include "Platform/Window/X11Guard.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <mutex>
#include <algorithm>
#include <string_view>

namespace Platform::Window::X11Guard {
namespace {

// Xlib calls the handlers on the thread that made the X call, which is the UI thread: SDL's
// video runs there alone. The lock is for the hooks, which another thread may set.
std::mutex gLock;
SystemHooks gHooks;
bool gInstalled = false;
// Watched X windows, with the SDL window ids they belong to.
std::map<unsigned long, std::uint32_t> gWatched;
// Windows an error named, with when their close was last asked (0: not yet asked).
std::map<std::uint32_t, std::uint32_t> gNamedByError;
// Watched windows that no longer exist on the display, by SDL window id.
std::set<std::uint32_t> gGone;
Display* gDisplay = nullptr;

// A watched window the display no longer has: closed as the user would close it, and never
// asked anything again.
void NoteGone(std::uint32_t id)
{
    gNamedByError.emplace(id, 0);
    gGone.insert(id);
}

int OnProtocolError(Display* display, XErrorEvent* error)
{
    char text[160] = {};
    XGetErrorText(display, error->error_code, text, sizeof text - 1);
    char line[320];
    std::snprintf(line, sizeof line, "X error: %s (request %d.%d, resource 0x%lx); going on\n", text,
                  int(error->request_code), int(error->minor_code), error->resourceid);
    {
        std::lock_guard lock(gLock);
        if (gHooks.errorLine)
            gHooks.errorLine(line);
    }
    // A window that is gone, or one the server refuses to draw into, is closed as the user would
    // close it; the application decides whether that may happen now.
    const auto watched = gWatched.find(error->resourceid);
    if (watched == gWatched.end() || !SDL_GetWindowFromID(watched->second))
        return 0;
    if (error->error_code == BadWindow)
        NoteGone(watched->second);
    else
        gNamedByError.emplace(watched->second, 0);
    return 0;
}

[[noreturn]] int OnConnectionLost(Display*)
{
    // Nothing of the window can be shown or closed any more, and Xlib ends the process if this
    // returns. The program's action says so (the keyboard may be half written).
    std::function<void()> lost;
    {
        std::lock_guard lock(gLock);
        lost = gHooks.displayLost;
    }
    if (lost)
        lost();
    std::_Exit(kDisplayLostExitCode);
}

// SDL's filter, called as an event is queued. Every X event of SDL's windows comes as a system
// event once those are asked for; all but a watched window's destruction are dropped here, so
// that nothing else wakes the loop or fills the queue. Events posted from other threads (a wake)
// pass untouched; X events are dispatched on the UI thread alone, as the watch lists are kept.
int KeepDestruction(void*, SDL_Event* event)
{
    if (event->type != SDL_SYSWMEVENT)
        return 1;
    const SDL_SysWMmsg* message = event->syswm.msg;
    if (!message || message->subsystem != SDL_SYSWM_X11 || message->msg.x11.event.type != DestroyNotify)
        return 0;
    const auto watched = gWatched.find(message->msg.x11.event.xdestroywindow.window);
    if (watched == gWatched.end() || !SDL_GetWindowFromID(watched->second))
        return 0;
    NoteGone(watched->second);
    // Kept: the queued event wakes the wait, which then takes the close request.
    return 1;
}

bool NativeOf(SDL_Window* window, Display*& display, ::Window& xWindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xWindow = info.info.x11.window;
    return display != nullptr;
}

}

void Install()
{
    if (gInstalled)
        return;
    gInstalled = true;
    XSetErrorHandler(OnProtocolError);
    XSetIOErrorHandler(OnConnectionLost);
}

void ListenForDestruction()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string_view(driver) != "x11")
        return;
    // Set before anything is queued: setting a filter drops what waits in the queue.
    SDL_SetEventFilter(KeepDestruction, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void Watch(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xWindow = 0;
    if (!NativeOf(window, display, xWindow))
        return;
    Install();
    gDisplay = display;
    gWatched[xWindow] = SDL_GetWindowID(window);
    StoreTitle(window);
}

void StoreTitle(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xWindow = 0;
    if (!NativeOf(window, display, xWindow))
        return;
    // STRING where the title fits Latin-1, else COMPOUND_TEXT: the types every reader of
    // WM_NAME knows, whatever its locale. _NET_WM_NAME keeps the UTF-8 text.
    char empty[] = "";
    const char* title = SDL_GetWindowTitle(window);
    char* text = title ? const_cast<char*>(title) : empty;
    XTextProperty property{};
    if (Xutf8TextListToTextProperty(display, &text, 1, XStdICCTextStyle, &property) < Success)
        return;
    XSetWMName(display, xWindow, &property);
    XFree(property.value);
    XFlush(display);
}

std::uint64_t WindowIdOf(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xWindow = 0;
    return NativeOf(window, display, xWindow) ? std::uint64_t(xWindow) : 0;
}

void MarkModal(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xWindow = 0;
    if (!NativeOf(window, display, xWindow))
        return;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) {
        // A mapped window's state belongs to the window manager: it is asked.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = xWindow;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // add
        event.xclient.data.l[1] = long(modal);
        event.xclient.data.l[3] = 1; // from an application
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureNotifyMask | SubstructureRedirectMask,
                   &event);
    } else {
        // Before mapping the window sets it itself, beside what SDL put there.
        XChangeProperty(display, xWindow, state, XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<const unsigned char*>(&modal), 1);
    }
    XFlush(display);
}

bool IsKnownGone(SDL_Window* window)
{
    return window && gGone.count(SDL_GetWindowID(window)) != 0;
}

bool IsGone(SDL_Window* window)
{
    if (IsKnownGone(window))
        return true;
    Display* display = nullptr;
    ::Window xWindow = 0;
    if (!NativeOf(window, display, xWindow))
        return false;
    // A window that is gone fails with BadWindow, which the handler above takes note of. SDL's
    // own GL calls trap their errors themselves (a context refused for a window that is gone
    // says only BadDrawable), so the question is asked here.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, xWindow, &attributes) != 0)
        return false;
    gGone.insert(SDL_GetWindowID(window));
    return true;
}

void Release(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xWindow = 0;
    if (!NativeOf(window, display, xWindow))
        return;
    const std::uint32_t id = SDL_GetWindowID(window);
    // SDL hides a window it takes for shown before destroying it, and waits for the UnmapNotify
    // of that hide. A window another client destroyed sends none, and SDL may well take it for
    // shown: under a window manager it reads the state of the window back after its unmap, gets
    // nothing from a window that is gone, and shows it again. That wait would never end, so
    // the event it waits for is put where it looks; unused, SDL drops it as one of no window.
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) && IsGone(window)) {
        XEvent unmap{};
        unmap.xunmap.type = UnmapNotify;
        unmap.xunmap.display = display;
        unmap.xunmap.event = xWindow;
        unmap.xunmap.window = xWindow;
        XPutBackEvent(display, &unmap);
    }
    gWatched.erase(xWindow);
    gNamedByError.erase(id);
    gGone.erase(id);
}

void TakeCloseRequests(std::deque<Event>& out)
{
    const std::uint32_t now = SDL_GetTicks();
    for (auto named = gNamedByError.begin(); named != gNamedByError.end();) {
        auto& [id, askedAt] = *named;
        if (!SDL_GetWindowFromID(id)) {
            named = gNamedByError.erase(named);
            continue;
        }
        if (askedAt == 0 || now - askedAt >= kCloseRetryMs) {
            out.push_back(Event{.type = EventType::CloseRequest, .windowId = id, .windowGone = true});
            askedAt = now ? now : 1;
        }
        ++named;
    }
}

int CloseRetryWaitMs()
{
    if (gNamedByError.empty())
        return -1;
    const std::uint32_t now = SDL_GetTicks();
    std::uint32_t wait = kCloseRetryMs;
    for (const auto& [id, askedAt] : gNamedByError)
        wait = std::min(wait, now - askedAt >= kCloseRetryMs ? 0 : kCloseRetryMs - (now - askedAt));
    return int(wait);
}

void Settle()
{
    if (gDisplay)
        XSync(gDisplay, False);
    gDisplay = nullptr;
    gWatched.clear();
    gNamedByError.clear();
    gGone.clear();
}

void SetHooks(SystemHooks hooks)
{
    std::lock_guard lock(gLock);
    gHooks = std::move(hooks);
}

}
