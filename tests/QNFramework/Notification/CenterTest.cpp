/*
 * Checks the notification center manager and the named centers it hands out. The tests cover
 * lookup by exact name, delivery deferred until a drain, and disconnection when the manager is
 * released. They also check the three-pass limit of an idle period, the drain order across
 * centers, the once-per-cycle wake callback, and a stress run with worker threads posting. Posts
 * only queue, and receivers hear them when DeliverAllPostedNotifications, RunIdlePeriod or
 * ProcessNotificationIdle runs on the draining thread. The fixture clears the wake callback and
 * releases the global manager after every test. ProbeClient records "name:nid" for each delivery
 * and then runs an optional hook.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "NotificationTestSupport.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/Runtime/FrameworkGlobals.h"

using namespace QN;
using namespace QNTest;

namespace {

constexpr const wchar_t* kPing = L"NID_TEST_PING";

// Each test starts without a manager and releases the one it made, as the application does.
class CenterManager : public ::testing::Test {
protected:
    // Wake callbacks capture test locals by reference, so the callback is cleared before those
    // locals go out of scope. Resetting the global makes the next GetInstance build a fresh
    // manager.
    void TearDown() override
    {
        LNotificationCenterManager::SetWakeCallback(nullptr);
        GetFrameworkGlobals().mNotificationCenterManager.Reset();
    }
};

class ProbeClient : public LNotificationClient {
public:
    ProbeClient(Log& log, std::string name) : mLog(log), mName(std::move(name)) {}
    // The entry is logged before the hook runs, so a repost from the hook is logged after the
    // delivery that caused it.
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& n) override
    {
        mLog.push_back(mName + ":" + Narrow(n->nid));
        if (action)
            action(n);
        return S_OK;
    }
    // Optional hook run after each delivery is logged. Tests use it to repost or to check
    // payloads.
    std::function<void(const RCPtr<LNotification>&)> action;

private:
    Log& mLog;
    std::string mName;
};

}

// GetNotificationCenter creates a center on first request and returns the same one afterwards,
// while FindNotificationCenter never creates one. Names are case-sensitive, so "Application" is a
// separate center, and an empty or null name yields null. The default center is the one named
// "application".
TEST_F(CenterManager, CentersAreFoundByExactName)
{
    RCPtr<LNotificationCenterManager> manager = LNotificationCenterManager::GetInstance();
    EXPECT_EQ(LNotificationCenterManager::GetInstance().Get(), manager.Get());
    RCPtr<LNotificationCenter> app = manager->GetNotificationCenter(L"application");
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->GetName() == L"application");
    EXPECT_EQ(manager->GetNotificationCenter(L"application").Get(), app.Get());
    EXPECT_EQ(GetDefaultNotificationCenter().Get(), app.Get());
    EXPECT_EQ(manager->FindNotificationCenter(L"application").Get(), app.Get());

    EXPECT_FALSE(manager->FindNotificationCenter(L"Application"));
    RCPtr<LNotificationCenter> other = manager->GetNotificationCenter(L"Application");
    EXPECT_NE(other.Get(), app.Get());
    EXPECT_FALSE(manager->GetNotificationCenter(L""));
    EXPECT_FALSE(manager->GetNotificationCenter(nullptr));
}

TEST_F(CenterManager, ACenterDeliversWhatIsPostedToItToItsOwnReceivers)
{
    Log log;
    RCPtr<LNotificationCenter> center = GetDefaultNotificationCenter();
    RCPtr<ProbeClient> client(new ProbeClient(log, "c"));
    client->Subscribe(center, kPing);
    // Posting returns S_OK at once but delivers nothing until the manager drains.
    EXPECT_EQ(center->PostNotification(LNotification::Create(kPing)), S_OK);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(LNotificationCenterManager::GetInstance()->DeliverAllPostedNotifications(false));
    EXPECT_EQ(log, (Log{"c:NID_TEST_PING"}));
    client->UnsubscribeAll();
}

TEST_F(CenterManager, ReleasingTheManagerDisconnectsAndFreesItsCenters)
{
    Log log;
    RCPtr<ProbeClient> client(new ProbeClient(log, "c"));
    client->Subscribe(GetDefaultNotificationCenter(), kPing);
    client->Subscribe(LNotificationCenterManager::GetInstance()->GetNotificationCenter(L"other"), kPing);
    EXPECT_EQ(client->GetSubscriptionCount(), 2);
    // Dropping the global reference tears down both centers, and each removes its registrations
    // from the client.
    GetFrameworkGlobals().mNotificationCenterManager.Reset();
    EXPECT_EQ(client->GetSubscriptionCount(), 0) << "each center disconnected its clients as it went";
    EXPECT_EQ(client->GetOwnerRefCount(), 0);
}

TEST_F(CenterManager, IdlePeriodRunsAtMostThreePassesAndSendsIdleOnlyOnTheFirst)
{
    struct Case {
        int reposts; // how many times the receiver posts again from its delivery
        int passes;
        Log heard;
    };
    // Tracing reposts 5: pass 1 hears the ping (4 left) and NID_IDLE, pass 2 hears the repost (3
    // left), and pass 3 hears another (2 left) and stops. One repost stays queued, which is why
    // the posted queue is discarded afterwards. With -1 nothing is posted, so one pass hears only
    // NID_IDLE.
    const Case cases[] = {
        {-1, 1, {"c:NID_IDLE"}},
        {0, 1, {"c:NID_TEST_PING", "c:NID_IDLE"}},
        {1, 2, {"c:NID_TEST_PING", "c:NID_IDLE", "c:NID_TEST_PING"}},
        {5, 3, {"c:NID_TEST_PING", "c:NID_IDLE", "c:NID_TEST_PING", "c:NID_TEST_PING"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("reposts " + std::to_string(c.reposts));
        Log log;
        RCPtr<LNotificationCenter> center = GetDefaultNotificationCenter();
        RCPtr<ProbeClient> client(new ProbeClient(log, "c"));
        client->Subscribe(center, kPing);
        client->Subscribe(center, L"NID_IDLE");
        int left = c.reposts;
        client->action = [&](const RCPtr<LNotification>& n) {
            // `left-- > 0` compares before it decrements, so reposts 0 delivers the first ping
            // without posting again.
            if (n->nid == GetNID(kPing) && left-- > 0)
                center->PostNotification(LNotification::Create(kPing));
        };
        if (c.reposts >= 0)
            center->PostNotification(LNotification::Create(kPing));
        EXPECT_EQ(RunIdlePeriod(), c.passes);
        EXPECT_EQ(log, c.heard);
        center->DiscardPostedNotifications();
        client->UnsubscribeAll();
    }
}

// Centers are created FIRST, SECOND, THIRD, and the drain empties them in reverse order.
TEST_F(CenterManager, EveryCenterIsDrainedFromTheLastMadeToTheFirst)
{
    Log log;
    RCPtr<LNotificationCenterManager> manager = LNotificationCenterManager::GetInstance();
    RCPtr<ProbeClient> client(new ProbeClient(log, "c"));
    const wchar_t* names[] = {L"NID_TEST_FIRST", L"NID_TEST_SECOND", L"NID_TEST_THIRD"};
    for (const wchar_t* name : names) {
        RCPtr<LNotificationCenter> center = manager->GetNotificationCenter(name);
        client->Subscribe(center, name);
        center->PostNotification(LNotification::Create(name));
    }
    EXPECT_FALSE(manager->DeliverAllPostedNotifications(false));
    EXPECT_EQ(log, (Log{"c:NID_TEST_THIRD", "c:NID_TEST_SECOND", "c:NID_TEST_FIRST"}));
    client->UnsubscribeAll();
}

// The worker's two posts before any drain give one wake. After ProcessNotificationIdle drains, the
// next post wakes again. A null post is refused with E_INVALIDARG and does not start a new cycle.
TEST_F(CenterManager, WakeCallbackFiresOncePerDrainCycle)
{
    std::atomic<int> wakes{0};
    LNotificationCenterManager::SetWakeCallback([&] { ++wakes; });
    RCPtr<LNotificationCenter> center = GetDefaultNotificationCenter();
    std::thread worker([&] {
        center->PostNotification(LNotification::Create(kPing));
        center->PostNotification(LNotification::Create(kPing));
    });
    worker.join();
    EXPECT_EQ(wakes.load(), 1);
    ProcessNotificationIdle(true);
    center->PostNotification(LNotification::Create(kPing));
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(center->PostNotification(nullptr), E_INVALIDARG);
    ProcessNotificationIdle(true);
    EXPECT_EQ(wakes.load(), 2) << "a refused post wakes nobody";
}

// Workers post numbered notifications while this thread, woken by the callback, drains. Both
// sides change what the other reads: the workers look centers up and register at private
// distributors (the process-wide list), this thread adds centers and registrations at the
// center the workers post to, and a latest-only receiver makes every post touch its pool.
TEST_F(CenterManager, WorkersPostWhileTheUiThreadDrains)
{
    constexpr int kWorkers = 4;
    // The 8000 payload values encode the worker and its sequence number. For example, 4003 decodes
    // as worker 4003 / 2000 = 2 and index 4003 % 2000 = 3.
    constexpr int kEach = 2000;
    std::mutex lock;
    std::condition_variable woken;
    bool wake = false;
    // The flag is set under the lock, so a wake that arrives before the drain thread waits is
    // still seen.
    LNotificationCenterManager::SetWakeCallback([&] {
        std::lock_guard guard(lock);
        wake = true;
        woken.notify_one();
    });

    RCPtr<LNotificationCenterManager> manager = LNotificationCenterManager::GetInstance();
    RCPtr<LNotificationCenter> center = GetDefaultNotificationCenter();
    Log unused;
    RCPtr<ProbeClient> client(new ProbeClient(unused, "c"));
    RCPtr<ProbeClient> latest(new ProbeClient(unused, "latest"));
    std::vector<int> next(kWorkers, 0);
    int received = 0;
    bool inOrder = true;
    client->action = [&](const RCPtr<LNotification>& n) {
        // Both probes push into this shared log on every delivery, and clearing it here stops it
        // growing across 8000 deliveries.
        unused.clear();
        int value = n->GetDataAs<Payload>()->value;
        int worker = value / kEach, index = value % kEach;
        // Only order within each worker is checked. Posts from different workers may interleave
        // freely.
        inOrder = inOrder && next[worker] == index;
        next[worker] = index + 1;
        ++received;
    };
    client->Subscribe(center, kPing);
    latest->Subscribe(center, kPing, LNotificationDistributor::kLatestOnly);
    LNotification::SetPoolingEnabled(true);

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            RCPtr<LNotificationDistributor> own = LNotificationDistributor::Create();
            RCPtr<LNotificationClient> listener(new LNotificationClient);
            for (int i = 0; i < kEach; ++i) {
                RCPtr<LNotificationCenter> target = manager->GetNotificationCenter(L"application");
                ASSERT_EQ(target->PostNotification(LNotification::Create(kPing, Payload::Create(w * kEach + i))), S_OK);
                // Every 50th post, a worker registers and unregisters at its own distributor,
                // which changes the process-wide list while the drain runs.
                if (i % 50 == 0) {
                    listener->Subscribe(own, L"NID_TEST_WORKER");
                    listener->UnsubscribeAll();
                }
            }
        });
    }
    RCPtr<LNotificationClient> grower(new LNotificationClient);
    // Each round waits for a wake and then drains. For the first 100 rounds it also adds a
    // subscription and a new center, so the workers' lookups race with these changes.
    for (int round = 0; received < kWorkers * kEach; ++round) {
        {
            std::unique_lock guard(lock);
            woken.wait(guard, [&] { return wake; });
            wake = false;
        }
        if (round < 100) {
            grower->Subscribe(center, (L"NID_TEST_GROW_" + std::to_wstring(round)).c_str());
            manager->GetNotificationCenter((L"extra " + std::to_wstring(round)).c_str());
        }
        RunIdlePeriod();
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, kWorkers * kEach);
    grower->UnsubscribeAll();
    client->UnsubscribeAll();
    latest->UnsubscribeAll();
    // Pooling is switched back off so it does not carry into later tests.
    LNotification::SetPoolingEnabled(false);
}
