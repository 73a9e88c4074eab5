#pragma once
// The wake-up a post gives the draining thread: the run loop installs a callback (it pushes
// an event to the UI loop) and every post, from any thread, calls it once per drain cycle.
#include <functional>

namespace QN {

// Replaces the callback; null removes it. It may be called on any thread, also while the
// notification queue lock is held, so it must neither post nor drain.
void SetPostWakeCallback(std::function<void()> wake);
// After a post: calls the callback unless a wake is already pending since the last drain.
void SignalPostWake();
// At the start of a drain pass, before any queue is counted: the next post wakes again.
void ClearPostWakePending();

}
