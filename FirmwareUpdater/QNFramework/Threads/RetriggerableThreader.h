#pragma once
// RetriggerableThreader: one reusable thread that runs one worker task per trigger, refusing a
// trigger while busy or stopping; the caller learns of the end through its completion event.
#include <cstdint>
#include <memory>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Threads/Event.h"
#include "QNFramework/Threads/Thread.h"
#include "QNFramework/Threads/ThreadWorker.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class RetriggerableThreader : public IStringable {
public:
    static constexpr std::uint32_t kStopWaitMs = 60000;

    RetriggerableThreader();
    explicit RetriggerableThreader(const StringT<wchar_t, char>& name);
    RetriggerableThreader(const RetriggerableThreader&) = delete;
    RetriggerableThreader& operator=(const RetriggerableThreader&) = delete;
    virtual ~RetriggerableThreader();

    // S_OK, or E_FAIL when stopping, busy, or without a thread; a task in hand is never
    // replaced. The completion event is reset now and set once the task has ended.
    QNRESULT Trigger(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& data,
                     const RCPtr<LEvent>& completion, int priority);
    // Busy from a successful Trigger until the task ends (or the thread has gone).
    bool IsBusy();
    // Lets the thread end after the task in hand and waits for it up to the stop bound;
    // true when it ended. On the threader's own thread it does not wait for itself.
    bool Stop();
    void SetStopWait(std::uint32_t ms) { mStopWaitMs = ms; }

    StringT<wchar_t, char> ToString() const override { return mName; }
    void SetName(const StringT<wchar_t, char>& name) { mName = name; }

private:
    struct State;
    static unsigned ThreadStart(void* state);

    // Shared with the thread, which may outlive the threader (see Stop).
    std::shared_ptr<State> mState;
    Thread mThread;
    StringT<wchar_t, char> mName;
    std::uint32_t mStopWaitMs = kStopWaitMs;
};

}
