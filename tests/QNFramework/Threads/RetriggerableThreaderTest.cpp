#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "QNFramework/Threads/RetriggerableThreader.h"

namespace QN {
namespace {

std::wstring Text(const StringT<wchar_t, char>& s)
{
    return std::wstring(s.GetBuffer(), s.GetLength());
}

// A task that reports its start and then holds until released.
struct GatedWorker : public LThreadWorker {
    QNRESULT DoThreadWorkerTask(const RCPtr<LRefCountedObject>& data) override
    {
        seen = data.Get();
        ++runs;
        started.Set();
        release.Wait(kWaitForever);
        if (fail)
            throw std::runtime_error("task failed");
        return S_OK;
    }
    Event started{true};
    TrafficLight release;
    std::atomic<int> runs{0};
    std::atomic<const LRefCountedObject*> seen{nullptr};
    bool fail = false;
};

struct Payload : public LRefCountedObject {};

class RetriggerableThreaderTest : public ::testing::Test {
protected:
    RetriggerableThreader threader{L"Worker thread"};
    RCPtr<GatedWorker> worker{new GatedWorker};
    RCPtr<LEvent> done = LEvent::Create();
};

TEST_F(RetriggerableThreaderTest, RunsTaskWithItsDataAndSignalsCompletionWhenIdleAgain)
{
    RCPtr<LRefCountedObject> data(new Payload);
    worker->release.Set();
    ASSERT_EQ(threader.Trigger(worker, data, done, 0), S_OK);
    ASSERT_EQ(done->Wait(kWaitForever), kWaitSignaled);
    EXPECT_EQ(worker->seen, data.Get());
    EXPECT_FALSE(threader.IsBusy());  // cleared before the completion event was set
    EXPECT_EQ(data->GetRefCount(), 1);  // the threader has let go of the task
    EXPECT_EQ(worker->GetRefCount(), 1);

    // A null data pointer is handed over as it is; the threader is retriggered at once.
    ASSERT_EQ(threader.Trigger(worker, nullptr, done, 2), S_OK);
    ASSERT_EQ(done->Wait(kWaitForever), kWaitSignaled);
    EXPECT_EQ(worker->seen, nullptr);
    EXPECT_EQ(worker->runs, 2);
}

TEST_F(RetriggerableThreaderTest, TriggerWhileBusyIsRefusedAndLeavesTheTaskInHandAlone)
{
    ASSERT_EQ(threader.Trigger(worker, nullptr, done, 0), S_OK);
    ASSERT_EQ(worker->started.Wait(kWaitForever), kWaitSignaled);
    EXPECT_TRUE(threader.IsBusy());

    RCPtr<GatedWorker> second(new GatedWorker);
    RCPtr<LEvent> secondDone = LEvent::Create();
    secondDone->Set();
    EXPECT_EQ(threader.Trigger(second, nullptr, secondDone, 0), E_FAIL);
    EXPECT_EQ(secondDone->Wait(0), kWaitSignaled);  // not reset: nothing was stored
    EXPECT_EQ(done->Wait(0), kWaitTimeout);

    worker->release.Set();
    EXPECT_EQ(done->Wait(kWaitForever), kWaitSignaled);
    EXPECT_EQ(second->runs, 0);
    EXPECT_EQ(second->GetRefCount(), 1);
}

TEST_F(RetriggerableThreaderTest, TriggerResetsTheCompletionEventUntilTheTaskEnds)
{
    done->Set();
    ASSERT_EQ(threader.Trigger(worker, nullptr, done, 0), S_OK);
    worker->started.Wait(kWaitForever);
    EXPECT_EQ(done->Wait(0), kWaitTimeout);
    worker->release.Set();
    EXPECT_EQ(done->Wait(kWaitForever), kWaitSignaled);
}

TEST_F(RetriggerableThreaderTest, FailingTaskStillCompletesAndLeavesTheThreaderUsable)
{
    worker->fail = true;
    worker->release.Set();
    ASSERT_EQ(threader.Trigger(worker, nullptr, done, 0), S_OK);
    EXPECT_EQ(done->Wait(kWaitForever), kWaitSignaled);
    worker->fail = false;
    ASSERT_EQ(threader.Trigger(worker, nullptr, done, 0), S_OK);
    EXPECT_EQ(done->Wait(kWaitForever), kWaitSignaled);
    EXPECT_EQ(worker->runs, 2);
}

TEST_F(RetriggerableThreaderTest, StoppedThreaderRefusesTriggers)
{
    EXPECT_TRUE(threader.Stop());
    done->Set();
    EXPECT_EQ(threader.Trigger(worker, nullptr, done, 0), E_FAIL);
    EXPECT_EQ(done->Wait(0), kWaitSignaled);
    EXPECT_EQ(worker->runs, 0);
}

// Stopped right after a trigger, often before its fresh thread has even looked at it: the
// task either ran or was skipped, but it is always let go and its completion set.
TEST(RetriggerableThreader, TaskHandedOverAsItStopsIsAlwaysLetGoAndCompleted)
{
    RCPtr<GatedWorker> worker(new GatedWorker);
    worker->release.Set();
    for (int i = 0; i < 50; ++i) {
        RetriggerableThreader threader;
        RCPtr<LEvent> done = LEvent::Create();
        ASSERT_EQ(threader.Trigger(worker, nullptr, done, 0), S_OK);
        ASSERT_TRUE(threader.Stop());
        EXPECT_EQ(done->Wait(0), kWaitSignaled);
        EXPECT_EQ(worker->GetRefCount(), 1);
    }
}

TEST(RetriggerableThreader, ToStringIsTheName)
{
    RetriggerableThreader named(L"LThreadPool::mQueueThreader");
    RetriggerableThreader unnamed;
    EXPECT_EQ(Text(named.ToString()), L"LThreadPool::mQueueThreader");
    EXPECT_EQ(Text(unnamed.ToString()), L"");
    unnamed.SetName(L"class QN::LThreadPool");
    EXPECT_EQ(Text(unnamed.ToString()), L"class QN::LThreadPool");
}

TEST(RetriggerableThreader, ThreadThatFailedToStartRefusesTriggersInsteadOfStayingBusy)
{
    Thread::FailCreationsForTesting(1);
    RetriggerableThreader threader;
    RCPtr<GatedWorker> worker(new GatedWorker);
    RCPtr<LEvent> done = LEvent::Create();
    done->Set();
    EXPECT_EQ(threader.Trigger(worker, nullptr, done, 0), E_FAIL);
    EXPECT_FALSE(threader.IsBusy());
    EXPECT_EQ(done->Wait(0), kWaitSignaled);
    EXPECT_EQ(worker->GetRefCount(), 1);
}

// The stop bound elapses while the task still runs: the threader goes, the thread finishes
// its task on state it still owns and then signals and releases as usual.
TEST(RetriggerableThreader, DestroyedUnderARunningTaskLetsTheTaskFinishSafely)
{
    auto threader = std::make_unique<RetriggerableThreader>();
    RCPtr<GatedWorker> worker(new GatedWorker);
    RCPtr<LEvent> done = LEvent::Create();
    threader->SetStopWait(0);
    ASSERT_EQ(threader->Trigger(worker, nullptr, done, 0), S_OK);
    worker->started.Wait(kWaitForever);
    EXPECT_FALSE(threader->Stop());
    threader.reset();

    worker->release.Set();
    EXPECT_EQ(done->Wait(kWaitForever), kWaitSignaled);
    EXPECT_EQ(worker->GetRefCount(), 1);
}

// An object that owns a threader and runs on it; its task drops the last reference to it,
// so the threader is destroyed on its own thread.
struct SelfOwned : public LThreadWorker {
    struct Announce {
        RCPtr<LEvent> gone;
        ~Announce() { gone->Set(); }
    };
    explicit SelfOwned(RCPtr<LEvent> gone) : announce{std::move(gone)} {}

    QNRESULT DoThreadWorkerTask(const RCPtr<LRefCountedObject>&) override
    {
        release.Wait(kWaitForever);
        return S_OK;
    }

    TrafficLight release;
    Announce announce;  // declared before the threader: destroyed after it
    RetriggerableThreader threader;
};

TEST(RetriggerableThreader, DestroyedByItsOwnTaskDoesNotWaitForItself)
{
    RCPtr<LEvent> gone = LEvent::Create();
    RCPtr<LEvent> done = LEvent::Create();
    RCPtr<SelfOwned> owner(new SelfOwned(gone));
    ASSERT_EQ(owner->threader.Trigger(owner, nullptr, done, 0), S_OK);
    SelfOwned* running = owner.Get();
    owner = nullptr;  // the threader now holds the only reference
    running->release.Set();

    // Waiting for itself would take the full 60000 ms bound.
    EXPECT_EQ(gone->Wait(10000), kWaitSignaled);
    EXPECT_EQ(done->Wait(10000), kWaitSignaled);
}

}
}
