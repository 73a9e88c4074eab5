#pragma once
// Thread: one system thread, created suspended, that runs a start routine once resumed.
// Destroying it neither stops nor waits for a running thread.
#include <cstdint>
#include <memory>
#include <thread>

namespace QN {

class Thread {
public:
    using StartRoutine = unsigned (*)(void* parameter);

    // When the system refuses the thread the object has no handle (IsValid is false).
    Thread(StartRoutine routine, void* parameter);
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual ~Thread();

    // The previous suspend count: 1 for the first call, 0 after; 0xFFFFFFFF without a thread.
    std::uint32_t Resume();
    // Windows priorities (0 normal, 2 highest) and boost: the scheduler treats every thread
    // alike, so these only report whether there is a thread to apply them to.
    bool SetPriority(int priority);
    bool SetPriorityBoost(bool enable);
    // true when the thread ended within `ms`; false without a thread.
    bool Wait(std::uint32_t ms);
    bool IsFinished() { return Wait(0); }

    bool IsValid() const { return mRecord != nullptr; }
    // true when called on this thread itself.
    bool IsCurrent() const;

    // Makes the next `count` creations fail, as the system does when it has no threads left.
    static void FailCreationsForTesting(int count);

private:
    struct Record;

    std::shared_ptr<Record> mRecord;
    std::thread mThread;
    std::thread::id mId;
};

}
