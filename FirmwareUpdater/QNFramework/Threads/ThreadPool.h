#pragma once
// LThreadPool: runs worker tasks on a fixed set of threads. A task goes straight to an idle
// thread, else waits in a queue by priority that the queue threader hands out as threads free.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "QNFramework/Threads/EventPool.h"
#include "QNFramework/Threads/Mutex.h"
#include "QNFramework/Threads/RetriggerableThreader.h"
#include "QNFramework/Utilities/Storage/RCPtrArray.h"

namespace QN {

class LThreadPool : public LThreadWorker {
public:
    // One queued task. Items are made for every message that arrives while the threads are
    // busy, so they come from a process-wide recycling pool.
    class LWorkerParams : public LRefCountedObject {
    public:
        static RCPtr<LWorkerParams> Create(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& data,
                                           int priority);
        static void* operator new(std::size_t size);
        static void operator delete(void* block);

        RCPtr<LThreadWorker> worker;
        RCPtr<LRefCountedObject> data;
        int priority;

    private:
        LWorkerParams(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& data, int priority);
    };

    // At most kMaxWaitEvents threads (more are cut to that); priorities are Windows thread
    // priorities (0 normal, 2 highest).
    static RCPtr<LThreadPool> Create(int threadCount, int queueThreaderPriority);
    ~LThreadPool() override;

    // Runs the task on an idle thread or queues it (highest priority first, first come first
    // within a priority); a pool that is shut down drops it.
    void QueueWork(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& data, int priority);
    // The index of the thread that took the task, or -1. With one thread a new task never
    // overtakes queued ones.
    int TryDispatch(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& data, int priority);
    // Drops the queue and stops every thread, waiting for each up to its stop bound.
    void Shutdown();
    // How long Shutdown waits for each thread (RetriggerableThreader::kStopWaitMs by default).
    void SetStopWait(std::uint32_t ms);

    // The queue threader's task: hands queued work to threads as they finish.
    QNRESULT DoThreadWorkerTask(const RCPtr<LRefCountedObject>& data) override;

protected:
    LThreadPool(int threadCount, int queueThreaderPriority);

private:
    bool Dispatch(int thread, const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& data,
                  int priority);

    std::atomic<int> mThreadCount;
    const int mThreadSlots;
    std::unique_ptr<RetriggerableThreader[]> mThreads;
    EventPool mEventPool;
    RetriggerableThreader mQueueThreader;
    RCPtr<LEvent> mQueueIdle;
    RCPtrArray<LWorkerParams, 16, 16> mQueue;
    Mutex mLock;
    const int mQueueThreaderPriority;
};

}
