#include "QNFramework/Threads/ThreadPool.h"

#include <algorithm>
#include <new>
#include <vector>

#include "QNFramework/Utilities/Storage/ReuseAllocator.h"

namespace QN {

namespace {

// Never destroyed: work items may still be released by late static destructors.
ReuseAllocator<LThreadPool::LWorkerParams, 1>& WorkItemAllocator()
{
    static auto* allocator = new ReuseAllocator<LThreadPool::LWorkerParams, 1>(true);
    return *allocator;
}

int ClampThreadCount(int count)
{
    return std::clamp(count, 0, kMaxWaitEvents);
}

}

LThreadPool::LWorkerParams::LWorkerParams(const RCPtr<LThreadWorker>& job, const RCPtr<LRefCountedObject>& jobData,
                                          int jobPriority)
    : worker(job), data(jobData), priority(jobPriority)
{
}

RCPtr<LThreadPool::LWorkerParams> LThreadPool::LWorkerParams::Create(const RCPtr<LThreadWorker>& worker,
                                                                     const RCPtr<LRefCountedObject>& data,
                                                                     int priority)
{
    return RCPtr<LWorkerParams>(new LWorkerParams(worker, data, priority));
}

void* LThreadPool::LWorkerParams::operator new(std::size_t size)
{
    if (void* block = WorkItemAllocator().Allocate(size))
        return block;
    throw std::bad_alloc();
}

void LThreadPool::LWorkerParams::operator delete(void* block)
{
    WorkItemAllocator().Free(block);
}

RCPtr<LThreadPool> LThreadPool::Create(int threadCount, int queueThreaderPriority)
{
    return RCPtr<LThreadPool>(new LThreadPool(threadCount, queueThreaderPriority));
}

LThreadPool::LThreadPool(int threadCount, int queueThreaderPriority)
    : mThreadCount(ClampThreadCount(threadCount)),
      mThreadSlots(ClampThreadCount(threadCount)),
      mThreads(new RetriggerableThreader[mThreadSlots]),
      mEventPool(mThreadSlots),
      mQueueThreader(L"LThreadPool::mQueueThreader"),
      mQueueIdle(LEvent::Create()),
      mQueueThreaderPriority(queueThreaderPriority)
{
    mQueueIdle->Set();
}

LThreadPool::~LThreadPool()
{
    Shutdown();
}

bool LThreadPool::Dispatch(int thread, const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& data,
                           int priority)
{
    mThreads[thread].SetName(worker->ToString());
    return mThreads[thread].Trigger(worker, data, mEventPool.GetEvent(thread), priority) == S_OK;
}

// The lock is taken per thread examined, not across the scan.
int LThreadPool::TryDispatch(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& data, int priority)
{
    if (!worker)
        return -1;
    for (int j = 0; j < mThreadCount.load(); ++j) {
        MutexLock lock(mLock);
        if (mQueue.GetCount() > 0 && mThreadCount.load() == 1)
            return -1;
        if (mThreads[j].IsBusy())
            continue;
        if (Dispatch(j, worker, data, priority))
            return j;
    }
    return -1;
}

void LThreadPool::QueueWork(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& data, int priority)
{
    if (!worker || TryDispatch(worker, data, priority) >= 0 || mThreadCount.load() <= 0)
        return;
    RCPtr<LWorkerParams> item = LWorkerParams::Create(worker, data, priority);
    MutexLock lock(mLock);
    // Shut down since the test above: Shutdown has emptied the queue and stopped the queue
    // threader, which would never make room again.
    if (mThreadCount.load() <= 0)
        return;
    const int count = mQueue.GetCount();
    int at = 0;
    while (at < count && (*mQueue.GetAt(at))->priority < priority)
        ++at;
    mQueue.InsertItem(at, item);
    if (count != 0)
        return;
    // The queue threader takes the lock only while the queue is not empty, and it returns as
    // soon as it has emptied it, so its previous run ends without this lock.
    mQueueIdle->Wait(kWaitForever);
    const QNRESULT started = mQueueThreader.Trigger(RCPtr<LThreadWorker>(this), RCPtr<LRefCountedObject>(this),
                                                    mQueueIdle, mQueueThreaderPriority);
    // Refused (its thread never started): the next queuer must not wait for a run that never was.
    if (QN_FAILED(started))
        mQueueIdle->Set();
}

QNRESULT LThreadPool::DoThreadWorkerTask(const RCPtr<LRefCountedObject>&)
{
    for (;;) {
        const int finished = mEventPool.WaitForAny(kWaitForever);
        MutexLock lock(mLock);
        if (finished < 0 || mQueue.GetCount() == 0)
            return 0;
        if (mThreads[finished].IsBusy())
            continue;
        RCPtr<LWorkerParams> item;
        mQueue.RemoveLastItem(&item);
        Dispatch(finished, item->worker, item->data, item->priority);
        if (mQueue.GetCount() == 0)
            return 0;
    }
}

void LThreadPool::Shutdown()
{
    mThreadCount.store(0);
    // Dropped items may release their workers' last references: not under the lock.
    std::vector<RCPtr<LWorkerParams>> dropped;
    {
        MutexLock lock(mLock);
        while (mQueue.GetCount() > 0) {
            dropped.emplace_back();
            mQueue.RemoveLastItem(&dropped.back());
        }
    }
    dropped.clear();
    // The queue threader may be waiting for a thread to finish, and that thread may be the
    // one shutting down: woken, it finds the queue empty and ends.
    if (RCPtr<LEvent> wake = mEventPool.GetEvent(0))
        wake->Set();
    // A pool destroyed on one of its own threads does not wait for that one (see Stop).
    mQueueThreader.Stop();
    for (int j = mThreadSlots - 1; j >= 0; --j)
        mThreads[j].Stop();
}

void LThreadPool::SetStopWait(std::uint32_t ms)
{
    mQueueThreader.SetStopWait(ms);
    for (int j = 0; j < mThreadSlots; ++j)
        mThreads[j].SetStopWait(ms);
}

}
