#pragma once
// What Xlib would otherwise do to the whole process: its default handlers end the program on any
// protocol error (a window that another client destroyed) and on a lost connection, in the
// middle of a transfer too. Here a protocol error is logged and a window it names is closed as
// if the user had closed it; a lost display ends the program with the notice of an interrupted
// transfer and a code of its own. The window's WM_NAME is also stored in a type X clients read.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "Platform/Window/Window.h"

struct SDL_Window;

namespace Platform::Window::X11Guard {

// Before the video driver starts: the handlers go in. The driver keeps the handler it finds and
// puts it back when it ends, when its second connection (the one that wakes a waiting loop from
// another thread) is closed and reports what is still on its way: a wake-up sent to a window
// another client destroyed. Xlib's default handler would then end the program with 1. Another
// driver makes no X calls, and the handlers are never called.
void Install();
// Once the video driver has started, before any event is posted: the X server's word that a
// watched window was destroyed reaches the program as that window's close (below). SDL itself
// ignores it, and without a window manager the window hears of its loss from no other event: an
// idle window that had no focus to lose would never learn that it is gone. Nothing happens for
// another video driver.
void ListenForDestruction();
// A window made on X11: the handlers go in on first use, and the window is watched. Nothing
// happens for another video driver.
void Watch(SDL_Window* window);
// WM_NAME as STRING or COMPOUND_TEXT beside SDL's _NET_WM_NAME: the type SDL stores under a
// UTF-8 locale ("UTF-8") is none that window lists and `xdotool search --name` understand.
void StoreTitle(SDL_Window* window);
// The window is a dialog that blocks its owner (_NET_WM_STATE_MODAL), for window managers that
// mark such windows; WM_TRANSIENT_FOR, which names the owner, is SDL's.
void MarkModal(SDL_Window* window);
// The window's X11 id; 0 for another video driver.
std::uint64_t WindowIdOf(SDL_Window* window);
// A close request for each watched window that an X error or its destruction has named and that
// is still open. A window another client destroyed cannot be shown again, so its close is asked
// again every kCloseRetryMs until it is taken: a close refused during a transfer is taken once it
// ends.
inline constexpr std::uint32_t kCloseRetryMs = 250;
void TakeCloseRequests(std::deque<Event>& out);
// How long a wait may last before a close must be asked again; -1 while none is pending.
int CloseRetryWaitMs();

// Whether the window is known to be gone from the display (an error said so): no X call.
bool IsKnownGone(SDL_Window* window);
// Whether the window is gone, asked of the display unless known; the error of that question
// names the window, so its close is asked as above. False for another video driver.
bool IsGone(SDL_Window* window);
// Just before SDL destroys the window: it is watched no more, and SDL finds the end of a hide
// that a window another client destroyed can never send (see the source).
void Release(SDL_Window* window);

// Before the video driver goes: errors still on their way (a window another client destroyed,
// destroyed again) reach these handlers, not the default ones the driver puts back.
void Settle();

// Where protocol errors are reported and what a lost display does (the program's, handed over
// when the window system is made): errors go nowhere and a lost display ends the process with
// kDisplayLostExitCode by default.
void SetHooks(SystemHooks hooks);

}
