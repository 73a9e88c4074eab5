#pragma once
// The UI thread's message loop, apart from the window system that feeds it: it handles what is
// queued, paints, runs idle passes while they are wanted, paints again (the passes deliver posted
// notifications, and those invalidate), then sleeps until the next event, wake or tick.
#include <functional>

namespace QN {

// What the loop runs on: the window system's events, the wake that a post from another thread
// gives, and the window tick. The native window layer implements it; tests use a script.
class IRunLoopEvents {
public:
    enum class Drained {
        Nothing,  // nothing was queued
        Passive,  // only what does not restart idle work: paints, a move to the same position
        Activity, // input, a tick, a wake, anything else
        Quit,     // the application's quit event was taken; what follows it stays queued
    };

    virtual ~IRunLoopEvents() = default;
    // Handles every queued event without waiting (a due tick counts as one), up to the quit event.
    virtual Drained Drain() = 0;
    // An event waits: an idle period gives way to it.
    virtual bool HasPending() = 0;
    // Paints every window that has something invalid. Never activity.
    virtual void PaintPending() = 0;
    // Sleeps until an event, a wake or the next tick.
    virtual void Wait() = 0;
    // From any thread: ends a Wait at once (a notification was posted).
    virtual void Wake() = 0;
    // The granted exit: the main window's close (it saves its placement), then the quit event,
    // both handled by the loop's next Drain in that order.
    virtual void PostCloseMainWindow() = 0;
    virtual void PostQuit() = 0;
};

// Runs until the quit event. While nothing is queued and idle work is wanted, onIdle is called
// with 0, 1, 2, ...; false ends the idle period until the next activity.
void RunEventLoop(IRunLoopEvents& events, const std::function<bool(long count)>& onIdle);

}
