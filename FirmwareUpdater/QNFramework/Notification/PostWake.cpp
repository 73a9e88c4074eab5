/*
 * Keeps one process-wide wake callback and a pending flag: SignalPostWake calls the callback only
 * for the first signal after the flag was cleared. The callback is shared, so a signaller copies
 * it under the lock and calls it after unlocking.
 */
#include "QNFramework/Notification/PostWake.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace QN {

namespace {

using Callback = std::function<void()>;

// Never destroyed: workers may post while static destructors run.
struct WakeState {
    std::mutex lock;
    std::shared_ptr<const Callback> callback;
    std::atomic<bool> pending{false};
};

WakeState& State()
{
    static auto* state = new WakeState;
    return *state;
}

}

void SetPostWakeCallback(std::function<void()> wake)
{
    WakeState& state = State();
    // Declared before the lock guard, so the replaced callback is destroyed after the lock is
    // released.
    std::shared_ptr<const Callback> replaced;
    std::shared_ptr<const Callback> installed = wake ? std::make_shared<const Callback>(std::move(wake)) : nullptr;
    std::lock_guard lock(state.lock);
    replaced = std::exchange(state.callback, std::move(installed));
    state.pending.store(false, std::memory_order_release);
}

void SignalPostWake()
{
    WakeState& state = State();
    // One wake per drain cycle is enough: the drain takes everything posted before it.
    if (state.pending.exchange(true, std::memory_order_acq_rel))
        return;
    std::shared_ptr<const Callback> callback;
    {
        std::lock_guard lock(state.lock);
        callback = state.callback;
    }
    // With no callback the flag stays set, so later signals do nothing until it is cleared.
    if (callback)
        (*callback)();
}

void ClearPostWakePending()
{
    State().pending.store(false, std::memory_order_release);
}

}
