#include "QNFramework/Threads/RetriggerableThreader.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace QN {

// What Trigger hands over and the thread's loop works on. Trigger writes the task before
// setting `busy`; the loop lets go of it before clearing `busy`, so the two never overlap.
// `handOver` makes Trigger's stopping test and store one step against Stop, so no task is
// stored once the loop may have ended.
struct RetriggerableThreader::State {
    std::mutex handOver;
    Event trigger{true};
    RCPtr<LEvent> completion;
    std::atomic<bool> busy{false};
    std::atomic<bool> stopping{false};
    RCPtr<LThreadWorker> worker;
    RCPtr<LRefCountedObject> data;
    // The thread's own reference, taken over when it starts.
    std::shared_ptr<State> self;

    void Run();
    void FinishTask();
};

void RetriggerableThreader::State::Run()
{
    while (!stopping) {
        trigger.Wait(kWaitForever);
        if (!stopping && worker) {
            // A failing task must not take the process down nor leave its waiter hanging.
            try {
                worker->DoThreadWorkerTask(data);
            } catch (...) {
            }
        }
        FinishTask();
    }
    // A task handed over as the threader stopped never runs, but is let go and completed:
    // it may hold the threader's owner (a pool's queue threader holds its pool).
    FinishTask();
}

void RetriggerableThreader::State::FinishTask()
{
    // Dropping the worker may destroy the threader's owner, and with it the threader,
    // right here on this thread; this state lives on through the thread's reference.
    data = nullptr;
    worker = nullptr;
    RCPtr<LEvent> done = std::move(completion);
    busy = false;
    if (done)
        done->Set();
}

unsigned RetriggerableThreader::ThreadStart(void* state)
{
    std::shared_ptr<State> keep = std::exchange(static_cast<State*>(state)->self, nullptr);
    keep->Run();
    return 0;
}

namespace {
template <class State>
void* ShareWithThread(const std::shared_ptr<State>& state)
{
    state->self = state;
    return state.get();
}
}

RetriggerableThreader::RetriggerableThreader() : RetriggerableThreader(StringT<wchar_t, char>()) {}

RetriggerableThreader::RetriggerableThreader(const StringT<wchar_t, char>& name)
    : mState(std::make_shared<State>()),
      mThread(&ThreadStart, ShareWithThread(mState)),
      mName(name)
{
    if (!mThread.IsValid()) {
        mState->self = nullptr;
        return;
    }
    mThread.SetPriorityBoost(false);
    mThread.Resume();
}

RetriggerableThreader::~RetriggerableThreader()
{
    Stop();
}

QNRESULT RetriggerableThreader::Trigger(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& data,
                                        const RCPtr<LEvent>& completion, int priority)
{
    State& state = *mState;
    std::lock_guard handOver(state.handOver);
    if (state.stopping || !mThread.IsValid())
        return E_FAIL;
    if (IsBusy())
        return E_FAIL;
    mThread.SetPriority(priority);
    state.worker = worker;
    state.data = data;
    state.completion = completion;
    if (completion)
        completion->Reset();
    state.busy = true;
    return state.trigger.Set() ? S_OK : E_FAIL;
}

bool RetriggerableThreader::IsBusy()
{
    if (mState->busy && mThread.IsFinished())
        mState->busy = false;
    return mState->busy;
}

bool RetriggerableThreader::Stop()
{
    {
        std::lock_guard handOver(mState->handOver);
        mState->stopping = true;
    }
    mState->trigger.Set();
    if (mThread.IsCurrent())
        return false;
    return mThread.Wait(mStopWaitMs);
}

}
