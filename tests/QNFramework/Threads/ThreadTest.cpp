/*
 * Tests Thread, which runs a routine with its parameter on a thread created suspended. The routine
 * starts only after Resume, and Wait and IsFinished report its end. Destroying the object neither
 * starts nor waits for the routine. A creation refused through FailCreationsForTesting makes every
 * later call fail. Routine records its runs and thread into the shared Probe, then holds at
 * release.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "QNFramework/Threads/Event.h"
#include "QNFramework/Threads/Thread.h"

namespace QN {
namespace {

struct Probe {
    std::atomic<int> runs{0};
    std::atomic<bool> onItsOwnThread{false};
    std::atomic<bool> left{false};
    Thread* thread = nullptr;
    TrafficLight release;
};

unsigned Routine(void* parameter)
{
    auto* probe = static_cast<Probe*>(parameter);
    // probe.thread is set after construction while the thread is still suspended, so Routine sees
    // it in the first test.
    probe->onItsOwnThread = probe->thread && probe->thread->IsCurrent();
    ++probe->runs;
    probe->release.Wait(kWaitForever);
    probe->left = true;  // the last touch of the probe
    return 0;
}

TEST(Thread, StartsSuspendedAndRunsOnceResumed)
{
    Probe probe;
    Thread thread(&Routine, &probe);
    probe.thread = &thread;
    ASSERT_TRUE(thread.IsValid());
    EXPECT_FALSE(thread.IsCurrent());
    EXPECT_TRUE(thread.SetPriorityBoost(false));
    EXPECT_TRUE(thread.SetPriority(2));
    EXPECT_FALSE(thread.Wait(20));
    EXPECT_EQ(probe.runs, 0);

    // The first Resume returns 1 and a second returns 0.
    EXPECT_EQ(thread.Resume(), 1u);
    EXPECT_EQ(thread.Resume(), 0u);
    EXPECT_FALSE(thread.IsFinished());
    probe.release.Set();
    EXPECT_TRUE(thread.Wait(kWaitForever));
    EXPECT_TRUE(thread.IsFinished());
    EXPECT_EQ(probe.runs, 1);
    EXPECT_TRUE(probe.onItsOwnThread);
}

TEST(Thread, DestroyedWithoutResumeNeverRunsItsRoutine)
{
    Probe probe;
    probe.release.Set();
    { Thread thread(&Routine, &probe); }
    EXPECT_EQ(probe.runs, 0);
}

TEST(Thread, DestroyingNeitherStopsNorWaitsForARunningThread)
{
    Probe probe;
    {
        Thread thread(&Routine, &probe);
        thread.Resume();
    }  // the routine is still held at `release`: waiting here would never return
    probe.release.Set();
    while (!probe.left)
        std::this_thread::yield();
    EXPECT_EQ(probe.runs, 1);
}

TEST(Thread, RefusedCreationLeavesNoHandleAndFailsEveryWait)
{
    Probe probe;
    Thread::FailCreationsForTesting(1);
    Thread thread(&Routine, &probe);
    EXPECT_FALSE(thread.IsValid());
    // A refused thread answers Resume with all bits set.
    EXPECT_EQ(thread.Resume(), 0xFFFFFFFFu);
    EXPECT_FALSE(thread.Wait(0));
    EXPECT_FALSE(thread.IsFinished());
    EXPECT_FALSE(thread.SetPriority(0));
    EXPECT_FALSE(thread.IsCurrent());
    EXPECT_EQ(probe.runs, 0);
}

}
}
