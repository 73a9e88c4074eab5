/*
 * Tests LThreadPool. TryDispatch hands a task straight to an idle thread and returns that thread's
 * index, or -1. QueueWork stores a task by priority for a queue threader, which gives it to the
 * first thread that becomes free. Tasks log their labels into a shared Log under its mutex and
 * hold at a TrafficLight gate, so each test can fix which threads are busy. The checks cover run
 * order, thread choice, reference counts, and that no shutdown or destruction path waits for the
 * thread it runs on.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "QNFramework/Threads/ThreadPool.h"

namespace QN {
namespace {

// Waits, without sleeping, for a state that no event announces; false after 10 s.
template <class Condition>
bool SpinUntil(Condition condition)
{
    // The 10 s bound turns a state that never arrives into a failed expectation instead of a hung
    // test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

struct Log {
    Mutex lock;
    std::vector<std::string> order;

    // Copies the list under the lock, so the caller gets a snapshot while task threads may still
    // append.
    std::vector<std::string> Order()
    {
        MutexLock hold(lock);
        return order;
    }
};

// A task that logs its label, then holds at its gate (open unless `held`).
struct Task : public LThreadWorker {
    Task(std::string name, Log& into, bool held = false) : label(std::move(name)), log(into)
    {
        if (!held)
            gate.Set();
    }
    QNRESULT DoThreadWorkerTask(const RCPtr<LRefCountedObject>&) override
    {
        {
            MutexLock hold(log.lock);
            log.order.push_back(label);
            // Label and thread id are recorded under the log's lock before started is set, so a
            // test that waited on started or finished can read both.
            ranOn = std::this_thread::get_id();
        }
        ++runs;
        started.Set();
        gate.Wait(kWaitForever);
        finished.Set();
        return S_OK;
    }
    std::string label;
    Log& log;
    // Each light stays open once set, so any number of waits pass, early or late; gate is opened
    // in the constructor unless the task is created held.
    TrafficLight gate;
    TrafficLight started;
    TrafficLight finished;
    std::thread::id ranOn;
    std::atomic<int> runs{0};
};

RCPtr<Task> MakeTask(std::string label, Log& log, bool held = false)
{
    return RCPtr<Task>(new Task(std::move(label), log, held));
}

TEST(ThreadPool, IdleThreadTakesANewTaskAtOnce)
{
    Log log;
    RCPtr<LThreadPool> pool = LThreadPool::Create(1, 2);
    RCPtr<Task> task = MakeTask("a", log);
    EXPECT_EQ(pool->TryDispatch(task, nullptr, 0), 0);
    EXPECT_EQ(task->finished.Wait(kWaitForever), kWaitSignaled);

    RCPtr<Task> queued = MakeTask("b", log);
    // The task is queued only after thread 0 has dropped its reference, so the thread is idle
    // again when QueueWork runs.
    ASSERT_TRUE(SpinUntil([&] { return task->GetRefCount() == 1; }));  // thread 0 let go
    pool->QueueWork(queued, nullptr, 0);
    EXPECT_EQ(queued->finished.Wait(kWaitForever), kWaitSignaled);
    EXPECT_EQ(log.Order(), (std::vector<std::string>{"a", "b"}));
}

// With the one thread busy, queued tasks run by descending priority, first queued first.
TEST(ThreadPool, OneBusyThreadRunsQueuedTasksByPriorityThenArrival)
{
    struct Case {
        std::vector<int> priorities;
        std::vector<std::string> expected;
    };
    // In the third case t1 and t3 share the top priority 3 and run in queue order, then t2 (2), t0
    // (1) and t4 (-1); the blocker holds the only thread, so all five wait in the queue.
    const Case cases[] = {
        {{0, 0, 0}, {"blocker", "t0", "t1", "t2"}},
        {{0, 2, 0}, {"blocker", "t1", "t0", "t2"}},
        {{1, 3, 2, 3, -1}, {"blocker", "t1", "t3", "t2", "t0", "t4"}},
    };
    for (const Case& c : cases) {
        Log log;
        RCPtr<LThreadPool> pool = LThreadPool::Create(1, 2);
        RCPtr<Task> blocker = MakeTask("blocker", log, true);
        pool->QueueWork(blocker, nullptr, 0);
        // Waiting for started ensures the blocker holds the thread before the others are queued,
        // so none of them can run first.
        blocker->started.Wait(kWaitForever);
        std::vector<RCPtr<Task>> tasks;
        for (size_t i = 0; i < c.priorities.size(); ++i) {
            tasks.push_back(MakeTask("t" + std::to_string(i), log));
            pool->QueueWork(tasks.back(), nullptr, c.priorities[i]);
        }
        blocker->gate.Set();
        for (auto& t : tasks)
            t->finished.Wait(kWaitForever);
        pool->Shutdown();  // the queue threader lets go of the pool before `log` goes
        EXPECT_EQ(log.Order(), c.expected);
    }
}

// Holds the queue threader back so that the one thread is idle while work is queued.
class HeldQueuePool : public LThreadPool {
public:
    static RCPtr<HeldQueuePool> Create() { return RCPtr<HeldQueuePool>(new HeldQueuePool); }
    // Delays the pool's own queue work until the test opens queueRelease, so queued tasks stay
    // undispatched while the thread is free.
    QNRESULT DoThreadWorkerTask(const RCPtr<LRefCountedObject>& data) override
    {
        queueRelease.Wait(kWaitForever);
        return LThreadPool::DoThreadWorkerTask(data);
    }
    TrafficLight queueRelease;

private:
    HeldQueuePool() : LThreadPool(1, 2) {}
};

TEST(ThreadPool, WithOneThreadANewTaskNeverOvertakesQueuedOnes)
{
    Log log;
    RCPtr<HeldQueuePool> pool = HeldQueuePool::Create();
    RCPtr<Task> first = MakeTask("first", log, true);
    RCPtr<Task> queued = MakeTask("queued", log);
    RCPtr<Task> late = MakeTask("late", log);
    ASSERT_EQ(pool->TryDispatch(first, nullptr, 0), 0);
    pool->QueueWork(queued, nullptr, 0);
    first->gate.Set();
    ASSERT_TRUE(SpinUntil([&] { return first->GetRefCount() == 1; }));  // the thread is idle

    // The thread is idle but a task is still queued, so TryDispatch refuses with -1 instead of
    // letting late run first.
    EXPECT_EQ(pool->TryDispatch(late, nullptr, 0), -1);
    pool->QueueWork(late, nullptr, 0);
    pool->queueRelease.Set();
    late->finished.Wait(kWaitForever);
    queued->finished.Wait(kWaitForever);
    pool->Shutdown();
    EXPECT_EQ(log.Order(), (std::vector<std::string>{"first", "queued", "late"}));
}

TEST(ThreadPool, QueuedTaskGoesToWhicheverThreadFinishesFirst)
{
    for (int firstToFinish : {0, 1}) {
        Log log;
        RCPtr<LThreadPool> pool = LThreadPool::Create(2, 2);
        // Both threads are held at their gates, so the third task cannot be dispatched and waits
        // for whichever thread is released.
        RCPtr<Task> running[] = {MakeTask("a", log, true), MakeTask("b", log, true)};
        ASSERT_EQ(pool->TryDispatch(running[0], nullptr, 0), 0);
        ASSERT_EQ(pool->TryDispatch(running[1], nullptr, 0), 1);
        RCPtr<Task> queued = MakeTask("c", log);
        EXPECT_EQ(pool->TryDispatch(queued, nullptr, 0), -1);
        pool->QueueWork(queued, nullptr, 0);

        running[firstToFinish]->gate.Set();
        queued->finished.Wait(kWaitForever);
        // Thread ids are compared: for firstToFinish 1, task c must have run on the thread that
        // ran b.
        EXPECT_EQ(queued->ranOn, running[firstToFinish]->ranOn) << "first to finish: " << firstToFinish;
        running[1 - firstToFinish]->gate.Set();
        pool->Shutdown();
    }
}

TEST(ThreadPool, ThreadCountIsCutToWhatOneWaitCanWatch)
{
    struct Case {
        int requested;
        int threads;
    };
    // Requests below 1 give no thread, and requests above kMaxWaitEvents are cut to it. The loop
    // keeps dispatching the held task until an index other than the next expected one comes back.
    for (Case c : {Case{-5, 0}, Case{0, 0}, Case{1, 1}, Case{kMaxWaitEvents + 6, kMaxWaitEvents}}) {
        Log log;
        RCPtr<LThreadPool> pool = LThreadPool::Create(c.requested, 0);
        RCPtr<Task> held = MakeTask("held", log, true);
        int dispatched = 0;
        while (pool->TryDispatch(held, nullptr, 0) == dispatched)
            ++dispatched;
        EXPECT_EQ(dispatched, c.threads) << "requested " << c.requested;
        held->gate.Set();
    }
}

TEST(ThreadPool, ShutdownDropsQueuedAndNewTasksAndLetsTheRunningOneFinish)
{
    Log log;
    RCPtr<LThreadPool> pool = LThreadPool::Create(1, 2);
    RCPtr<Task> running = MakeTask("running", log, true);
    RCPtr<Task> queued = MakeTask("queued", log);
    pool->QueueWork(running, nullptr, 0);
    running->started.Wait(kWaitForever);
    pool->QueueWork(queued, nullptr, 0);
    EXPECT_EQ(queued->GetRefCount(), 2);  // held by its work item

    std::thread stopper([&] { pool->Shutdown(); });
    // Shutdown lets go of the queued item while the running task is still held; the gate opens
    // only after that, and the zero wait on finished below shows Shutdown waited for the running
    // task.
    ASSERT_TRUE(SpinUntil([&] { return queued->GetRefCount() == 1; }));
    running->gate.Set();
    stopper.join();
    EXPECT_EQ(running->finished.Wait(0), kWaitSignaled);

    RCPtr<Task> late = MakeTask("late", log);
    // After shutdown neither path takes work: TryDispatch gives -1, and QueueWork keeps no
    // reference even at a higher priority.
    EXPECT_EQ(pool->TryDispatch(late, nullptr, 0), -1);
    pool->QueueWork(late, nullptr, 2);
    EXPECT_EQ(late->GetRefCount(), 1);
    EXPECT_EQ(log.Order(), std::vector<std::string>{"running"});
}

TEST(ThreadPool, DestroyedPastTheStopBoundLeavesTheRunningTaskSafe)
{
    Log log;
    RCPtr<LThreadPool> pool = LThreadPool::Create(1, 2);
    RCPtr<Task> running = MakeTask("running", log, true);
    // With a stop wait of 0, dropping the last reference below does not wait for the held task,
    // which must still finish and be let go by its thread.
    pool->SetStopWait(0);
    ASSERT_EQ(pool->TryDispatch(running, nullptr, 0), 0);
    running->started.Wait(kWaitForever);
    pool = nullptr;

    running->gate.Set();
    EXPECT_EQ(running->finished.Wait(kWaitForever), kWaitSignaled);
    EXPECT_TRUE(SpinUntil([&] { return running->GetRefCount() == 1; }));
}

// A pool whose memory release is announced, so a test can see on which terms it went.
class WitnessPool : public LThreadPool {
public:
    static RCPtr<WitnessPool> Create(int threads) { return RCPtr<WitnessPool>(new WitnessPool(threads)); }
    // Class-specific new and delete let operator delete set gone only once the pool's memory is
    // freed.
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* block)
    {
        ::operator delete(block);
        gone->Set();
    }
    static inline RCPtr<LEvent> gone;

private:
    explicit WitnessPool(int threads) : LThreadPool(threads, 2) {}
};

// A task that drops the last reference to the pool it runs on.
struct PoolDropper : public LThreadWorker {
    QNRESULT DoThreadWorkerTask(const RCPtr<LRefCountedObject>&) override
    {
        gate.Wait(kWaitForever);
        // Drops the pool's last reference on one of the pool's own threads, so its destruction
        // runs there.
        pool = nullptr;
        return S_OK;
    }
    RCPtr<LThreadPool> pool;
    TrafficLight gate;
};

TEST(ThreadPool, DestroyedByATaskOnItsOwnThreadDoesNotWaitForItself)
{
    WitnessPool::gone = LEvent::Create();
    RCPtr<PoolDropper> dropper(new PoolDropper);
    dropper->pool = WitnessPool::Create(2);
    // From here the dropper's member holds the only reference to the pool.
    ASSERT_EQ(dropper->pool->TryDispatch(dropper, nullptr, 0), 0);
    dropper->gate.Set();
    // Waiting for its own thread would take the full 60000 ms bound.
    EXPECT_EQ(WitnessPool::gone->Wait(10000), kWaitSignaled);
    EXPECT_TRUE(SpinUntil([&] { return dropper->GetRefCount() == 1; }));
}

TEST(ThreadPool, DestroyedWhenItsQueueThreaderLetsGoDoesNotWaitForItself)
{
    WitnessPool::gone = LEvent::Create();
    Log log;
    RCPtr<Task> running = MakeTask("running", log, true);
    RCPtr<Task> queued = MakeTask("queued", log);
    {
        RCPtr<WitnessPool> pool = WitnessPool::Create(1);
        ASSERT_EQ(pool->TryDispatch(running, nullptr, 0), 0);
        pool->QueueWork(queued, nullptr, 0);  // starts the queue threader, which holds the pool
    }
    running->gate.Set();
    EXPECT_EQ(WitnessPool::gone->Wait(10000), kWaitSignaled);
    // Handed to the thread as the pool went, it may have been skipped: either way it is let go.
    EXPECT_TRUE(SpinUntil([&] { return queued->GetRefCount() == 1; }));
}

// A task that shuts down the pool it runs on.
struct PoolStopper : public LThreadWorker {
    QNRESULT DoThreadWorkerTask(const RCPtr<LRefCountedObject>&) override
    {
        gate.Wait(kWaitForever);
        pool->Shutdown();
        stopped.Set();
        return S_OK;
    }
    // A raw pointer, so the task holds no reference and the test's pool keeps ownership.
    LThreadPool* pool = nullptr;
    TrafficLight gate;
    TrafficLight stopped;
};

// With work queued the queue threader waits for a thread to finish, and the only thread is
// the one shutting the pool down.
TEST(ThreadPool, ShutDownByATaskOnItsOnlyThreadWithWorkQueuedDoesNotWaitForItself)
{
    Log log;
    RCPtr<LThreadPool> pool = LThreadPool::Create(1, 2);
    RCPtr<PoolStopper> stopper(new PoolStopper);
    stopper->pool = pool.Get();
    ASSERT_EQ(pool->TryDispatch(stopper, nullptr, 0), 0);
    RCPtr<Task> queued = MakeTask("queued", log);
    pool->QueueWork(queued, nullptr, 0);
    stopper->gate.Set();
    // Waiting for the queue threader would take the full 60000 ms bound.
    EXPECT_EQ(stopper->stopped.Wait(10000), kWaitSignaled);
    EXPECT_TRUE(SpinUntil([&] { return queued->GetRefCount() == 1; }));
    // The queued task never ran: the shutdown dropped it and let go of it.
    EXPECT_TRUE(log.Order().empty());
}

TEST(ThreadPool, WorkItemsComeFromTheRecyclingPool)
{
    Log log;
    RCPtr<Task> task = MakeTask("t", log);
    // The first item is released at the end of this statement, so the next Create can reuse it;
    // the equal address shows it did, with the fields set afresh.
    const void* first = LThreadPool::LWorkerParams::Create(task, nullptr, 0).Get();
    RCPtr<LThreadPool::LWorkerParams> again = LThreadPool::LWorkerParams::Create(task, nullptr, 3);
    EXPECT_EQ(again.Get(), first);
    EXPECT_EQ(again->priority, 3);
    EXPECT_EQ(again->worker, task);
}

}
}
