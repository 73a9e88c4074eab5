/*
 * Tests LNotification::Create with and without pooling. With the pool on, releasing the last
 * reference drops the payload and puts the object back, and the next Create hands that same object
 * out with a new id and data. The fixture turns pooling on for each test and off after, and
 * turning it off empties the pool. Further cases cover null or empty names, reading payloads
 * through DataOf, a notification still marked posted after a receiver threw, and threads creating
 * and releasing at once.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "NotificationTestSupport.h"
#include "QNFramework/Notification/NotificationQueue.h"

using namespace QN;
using namespace QNTest;

namespace {

class NotificationPool : public ::testing::Test {
protected:
    void SetUp() override { LNotification::SetPoolingEnabled(true); }
    void TearDown() override { LNotification::SetPoolingEnabled(false); }
};

}

TEST(NotificationCreate, NullOrEmptyNameGivesNoNotification)
{
    // Both pooling modes, and CreateNew as well, refuse an empty name.
    for (bool pooling : {false, true}) {
        LNotification::SetPoolingEnabled(pooling);
        EXPECT_FALSE(LNotification::Create(nullptr));
        EXPECT_FALSE(LNotification::Create(L""));
        EXPECT_FALSE(LNotification::CreateNew(L""));
    }
    // This is a plain TEST outside the fixture, so pooling is put back off by hand.
    LNotification::SetPoolingEnabled(false);
}

TEST(NotificationCreate, WithoutPoolingTheLastReleaseDestroys)
{
    bool destroyed = false;
    {
        RCPtr<LNotification> n = LNotification::Create(L"NID_TEST_PLAIN", Payload::Create(1, &destroyed));
        EXPECT_EQ(n->nid, GetNID(L"NID_TEST_PLAIN"));
        EXPECT_EQ(n->GetDataAs<Payload>()->value, 1);
        EXPECT_FALSE(n->IsPosted());
    }
    // With no pool, dropping the only reference destroys the notification and its payload
    // together.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(LNotification::GetPooledCount(), 0);
}

// Handlers read payloads through DataOf: whatever is missing or of another kind reads as null,
// never as a bad cast.
TEST(NotificationCreate, DataOfReadsOnlyAPayloadOfItsKind)
{
    bool destroyed = false;
    const RCPtr<LNotification> carrying = LNotification::Create(L"NID_TEST_PLAIN", Payload::Create(7, &destroyed));
    ASSERT_TRUE(DataOf<Payload>(carrying));
    EXPECT_EQ(DataOf<Payload>(carrying)->value, 7);
    EXPECT_FALSE(DataOf<Recorder>(carrying)) << "a payload of another kind";
    EXPECT_FALSE(DataOf<Payload>(LNotification::Create(L"NID_TEST_PLAIN"))) << "no payload";
    EXPECT_FALSE(DataOf<Payload>(RCPtr<LNotification>())) << "no notification";
}

TEST_F(NotificationPool, ReleasedNotificationDropsItsDataAndIsReused)
{
    bool firstGone = false;
    RCPtr<LNotification> n = LNotification::Create(L"NID_TEST_A", Payload::Create(1, &firstGone));
    // The address is kept only to compare identity later, never to dereference.
    const LNotification* object = n.Get();
    // Releasing the last reference recycles the object into the pool, which now holds 1.
    n = nullptr;
    EXPECT_TRUE(firstGone) << "the payload goes when the notification is recycled, not when reused";
    EXPECT_EQ(LNotification::GetPooledCount(), 1);

    // The next Create takes the one pooled object, leaving the pool at 0.
    RCPtr<LNotification> again = LNotification::Create(L"NID_TEST_B", Payload::Create(2));
    EXPECT_EQ(again.Get(), object);
    EXPECT_EQ(again->nid, GetNID(L"NID_TEST_B"));
    EXPECT_EQ(again->GetDataAs<Payload>()->value, 2);
    EXPECT_EQ(LNotification::GetPooledCount(), 0);
}

TEST_F(NotificationPool, TurningPoolingOffEmptiesThePool)
{
    // Each temporary is released at once, so the pool gains at least one object.
    for (int i = 0; i < 3; ++i)
        LNotification::Create(L"NID_TEST_A");
    EXPECT_GE(LNotification::GetPooledCount(), 1);
    LNotification::SetPoolingEnabled(false);
    EXPECT_EQ(LNotification::GetPooledCount(), 0);
}

// A receiver that throws used to leave the notification marked posted; recycled that way it
// kept its id and payload and was handed out again unchanged.
TEST_F(NotificationPool, ANotificationLeftPostedComesBackClean)
{
    Log log;
    RCPtr<LNotificationDistributor> distributor = LNotificationDistributor::Create();
    RCPtr<Recorder> thrower = Recorder::Create("thrower", log);
    // The throw escapes Receive and propagates out of DeliverPostedNotifications below.
    thrower->action = [](auto&, auto&) { throw std::runtime_error("receiver failed"); };
    distributor->AddClient(thrower, L"NID_TEST_STALE");
    RCPtr<LNotificationQueue> queue(new LNotificationQueue);
    queue->SetDistributor(distributor);

    bool oldPayloadGone = false;
    const LNotification* object = nullptr;
    {
        RCPtr<LNotification> n = LNotification::Create(L"NID_TEST_STALE", Payload::Create(1, &oldPayloadGone));
        object = n.Get();
        ASSERT_EQ(queue->PostNotification(n), S_OK);
    }
    EXPECT_THROW(queue->DeliverPostedNotifications(false), std::runtime_error);
    // heard holds the last reference. Clearing it recycles the object, which drops the old payload
    // even though the object was still marked posted.
    thrower->heard.clear();
    EXPECT_TRUE(oldPayloadGone);

    RCPtr<LNotification> fresh = LNotification::Create(L"NID_TEST_FRESH", Payload::Create(2));
    EXPECT_EQ(fresh.Get(), object);
    EXPECT_EQ(fresh->nid, GetNID(L"NID_TEST_FRESH"));
    EXPECT_EQ(fresh->GetDataAs<Payload>()->value, 2);
    EXPECT_FALSE(fresh->IsPosted());
    EXPECT_EQ(queue->PostNotification(fresh), S_OK) << "a clean notification can be posted";

    // Shuts the queue down and disconnects the thrower so nothing outlives the test.
    queue->Shutdown();
    distributor->DisconnectAllClients();
}

TEST_F(NotificationPool, ThreadsReleasingAndCreatingNeverShareAPooledObject)
{
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread keeps at most 4 live notifications and releases the oldest, so objects keep
        // passing through the pool and out again.
        threads.emplace_back([] {
            std::vector<RCPtr<LNotification>> held;
            for (int i = 0; i < 2000; ++i) {
                held.push_back(LNotification::Create(L"NID_TEST_THREADS", Payload::Create(i)));
                if (held.size() > 4)
                    held.erase(held.begin());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const int pooled = LNotification::GetPooledCount();
    std::vector<RCPtr<LNotification>> all;
    std::set<const LNotification*> distinct;
    // Draws exactly as many as the pool holds. Each must be distinct and held only by this
    // reference, so no object was pooled twice.
    for (int i = 0; i < pooled; ++i) {
        all.push_back(LNotification::Create(L"NID_TEST_THREADS"));
        distinct.insert(all.back().Get());
        EXPECT_EQ(all.back()->GetRefCount(), 1);
    }
    EXPECT_EQ(static_cast<int>(distinct.size()), pooled);
}
