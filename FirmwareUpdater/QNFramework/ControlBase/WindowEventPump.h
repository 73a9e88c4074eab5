#pragma once
// The one event loop of the UI thread, run by the application's message loop and by every modal
// loop: it waits for the window system's events up to the 33 ms tick, hands each to its window,
// paints pending windows, and runs idle passes after every burst of activity. The tick runs only
// while something listens to it; otherwise the loop sleeps until an event or a wake.
#include <cstdint>
#include <functional>

#include "Platform/Window/Window.h"

namespace QN {

class LWindowEventPump {
public:
    static constexpr int kTickMs = 33;

    enum class Outcome {
        Ended, // `ended` answered true
        Quit,  // the program's quit event came (taken off the queue; a modal loop posts it again)
    };

    explicit LWindowEventPump(Platform::Window::WindowSystem& system) : mSystem(system) {}

    // Runs until `ended()` or a quit. `idle(count)` is one idle pass (count 0 starts an idle
    // period), true while it has more to do; passes follow each other while it says so, up to
    // the notification centers' kMaxIdlePasses. Every event and
    // every tick starts a new idle period, except an expose and a pointer move to the same
    // position. Pending windows are painted after the events and again after the idle passes.
    // The tick is kept while TickWanted says so; otherwise the wait has no time limit.
    Outcome Run(const std::function<bool(int count)>& idle, const std::function<bool()>& ended);

    // Hands one event to its window (a session's quit request to the main window); true when
    // it counts as activity. Quit events are not dispatched: false.
    static bool Dispatch(const Platform::Window::Event& event);

    // Whether anything listens to the tick: a receiver of "NID_IDLE" at a notification center or
    // at a native window's root window (idle requests of controls: timed scrolling, auto-repeat,
    // tool tips, caret blink, menus), or notifications still queued there.
    static bool TickWanted();

private:
    Platform::Window::WindowSystem& mSystem;
};

}
