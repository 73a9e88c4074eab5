/*
 * Checks the notification queue and the ring it is built on. RCPtrQueue is tested for growth,
 * order after wrapping, release of handed-out references and the error on an empty dequeue. The
 * Queue fixture links an LNotificationQueue to a distributor whose one Recorder, "R", listens for
 * kPing. Each fixture test posts Payload-carrying notifications made by Numbered, drains them with
 * DeliverPostedNotifications and compares what the recorders heard, read back as numbers through
 * Values. SetUp links the distributor before any post, because an unlinked queue refuses posts.
 */
#include <gtest/gtest.h>

#include "NotificationTestSupport.h"
#include "QNFramework/Notification/NotificationQueue.h"

using namespace QN;
using namespace QNTest;

namespace {

// The fixture subscribes "R" to this name and Numbered uses it by default, so any notification
// made without a name reaches "R".
constexpr const wchar_t* kPing = L"NID_TEST_PING";

// Keeps the heard order; a notification with no data shows up as -1, so it still holds its place
// in a comparison.
std::vector<int> Values(const std::vector<RCPtr<LNotification>>& heard)
{
    std::vector<int> values;
    for (const RCPtr<LNotification>& n : heard)
        values.push_back(n->data ? n->GetDataAs<Payload>()->value : -1);
    return values;
}

// The payload value is what identifies each notification when the heard list goes through Values.
RCPtr<LNotification> Numbered(int value, const wchar_t* name = kPing)
{
    return LNotification::Create(name, Payload::Create(value));
}

}

TEST(RCPtrQueue, GrowsByOneSlotAtTheReadPositionAndKeepsTheOrder)
{
    // turnedOver items are enqueued and dequeued first, to move the read position; items is how
    // many are then queued; slotsAfter is the expected slot count.
    struct Case {
        int turnedOver; // items put through before the test, so the ring has wrapped
        int items;
        int slotsAfter;
    };
    // A 256-slot ring takes 255 items without growing. Each further item adds one slot: 256 items
    // give 257 and 300 give 301, at any read offset, including 255, where the fill wraps almost at
    // once.
    const Case cases[] = {
        {0, 255, 256}, {0, 256, 257}, {0, 300, 301}, {100, 255, 256}, {100, 256, 257}, {200, 400, 401}, {255, 256, 257},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("turned over " + std::to_string(c.turnedOver) + ", items " + std::to_string(c.items));
        RCPtrQueue<Payload, 256> ring;
        // Leaves nothing queued but puts the read position at turnedOver, so the later fill runs
        // past the end of the slots.
        for (int i = 0; i < c.turnedOver; ++i)
            ring.Enqueue(Payload::Create(-1));
        for (int i = 0; i < c.turnedOver; ++i)
            ring.Dequeue();
        // Enqueue returns 0 even for the items that make the ring grow.
        for (int i = 0; i < c.items; ++i)
            EXPECT_EQ(ring.Enqueue(Payload::Create(i)), 0);
        EXPECT_EQ(ring.GetSlotCount(), c.slotsAfter);
        ASSERT_EQ(ring.GetCount(), c.items);
        // Values coming back as 0, 1, 2… show that the new slot was placed at the read position
        // without reordering what was already queued.
        for (int i = 0; i < c.items; ++i)
            ASSERT_EQ(ring.Dequeue()->value, i);
        EXPECT_EQ(ring.GetCount(), 0);
    }
}

TEST(RCPtrQueue, SmallRingsAndTheReferencesTheyHold)
{
    // Even a one-slot ring takes a second item and returns both in order.
    RCPtrQueue<Payload, 1> one;
    one.Enqueue(Payload::Create(1));
    one.Enqueue(Payload::Create(2));
    EXPECT_EQ(one.Dequeue()->value, 1);
    EXPECT_EQ(one.Dequeue()->value, 2);

    bool gone = false;
    RCPtrQueue<Payload, 4> ring;
    // `gone` flips only when the payload is destroyed. After Dequeue the returned temporary holds
    // the last reference, so a slot that kept its own reference would leave `gone` false.
    ring.Enqueue(Payload::Create(7, &gone));
    EXPECT_FALSE(gone);
    EXPECT_EQ(ring.Dequeue()->value, 7);
    EXPECT_TRUE(gone) << "the slot lets go of what it handed out";
}

TEST(RCPtrQueue, DequeueOnAnEmptyRingThrowsTheRuntimeError)
{
    RCPtrQueue<LNotification, 256> ring;
    EXPECT_EQ(ring.GetCount(), 0);
    // TryDequeue reports an empty ring as false without throwing. Dequeue throws a runtime_error
    // whose text carries the ring's class name with its template arguments.
    EXPECT_FALSE(ring.TryDequeue());
    try {
        ring.Dequeue();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Runtime Error : QN::RCPtrQueue<class QN::LNotification,256>::Dequeue : "
                               "utilities\\Storage/RCPtrQueue : Line 104");
    }
}

namespace {

// A queue delivering through a plain distributor to one recorder, "R".
class Queue : public ::testing::Test {
protected:
    void SetUp() override
    {
        distributor = LNotificationDistributor::Create();
        queue = RCPtr<LNotificationQueue>(new LNotificationQueue);
        // A second SetDistributor fails (see PostingAnswers), so linking happens once, here, and
        // ASSERT stops the test if it does not.
        ASSERT_EQ(queue->SetDistributor(distributor), S_OK);
        receiver = Recorder::Create("R", log);
        distributor->AddClient(receiver, kPing);
    }
    void TearDown() override
    {
        // Shutdown discards whatever is still posted, which clears the posted flags, before the
        // clients are disconnected.
        queue->Shutdown();
        distributor->DisconnectAllClients();
    }

    // Names of recorders in the order they heard something, shared across all recorders made with
    // it.
    Log log;
    RCPtr<LNotificationDistributor> distributor;
    RCPtr<LNotificationQueue> queue;
    RCPtr<Recorder> receiver;
};

}

TEST_F(Queue, PostingAnswers)
{
    RCPtr<LNotification> n = Numbered(1);
    // A null post and a repost of a notification already queued both give E_INVALIDARG. A queue
    // with no distributor or after Shutdown gives E_FAIL and leaves the flag as it was.
    EXPECT_EQ(queue->PostNotification(nullptr), E_INVALIDARG);
    EXPECT_EQ(queue->PostNotification(n), S_OK);
    EXPECT_TRUE(n->IsPosted());
    EXPECT_EQ(queue->PostNotification(n), E_INVALIDARG) << "a notification is in a queue once";
    // The distributor is already set, so setting it again fails even with the same object.
    EXPECT_EQ(queue->SetDistributor(distributor), E_FAIL);

    RCPtr<LNotificationQueue> unlinked(new LNotificationQueue);
    RCPtr<LNotification> other = Numbered(2);
    EXPECT_EQ(unlinked->PostNotification(other), E_FAIL);
    EXPECT_FALSE(other->IsPosted()) << "a refused post leaves the notification unchanged";
    unlinked->Shutdown();

    // After Shutdown the queue is empty, refuses posts and refuses a distributor.
    queue->Shutdown();
    EXPECT_FALSE(n->IsPosted()) << "shutting down discards";
    EXPECT_EQ(queue->PostNotification(other), E_FAIL);
    EXPECT_EQ(queue->SetDistributor(distributor), E_FAIL);
    EXPECT_EQ(queue->GetPostedCount(), 0);
}

TEST_F(Queue, DeliversInPostingOrderAndClearsThePostedFlag)
{
    std::vector<RCPtr<LNotification>> posted;
    for (int i = 0; i < 300; ++i) {
        posted.push_back(Numbered(i));
        queue->PostNotification(posted.back());
    }
    // False means nothing was left queued after the drain. Compare the true return when posts were
    // made during delivery.
    EXPECT_FALSE(queue->DeliverPostedNotifications(false));
    ASSERT_EQ(receiver->heard.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(receiver->heard[i].Get(), posted[i].Get());
        EXPECT_FALSE(posted[i]->IsPosted());
    }
}

TEST_F(Queue, DeliversOnlyWhatWasQueuedWhenTheDrainBegan)
{
    // Delivering 1 posts 11 and delivering 2 posts 12. A drain called from inside a delivery
    // returns without delivering anything.
    receiver->action = [&](auto&, const RCPtr<LNotification>& n) {
        int value = n->GetDataAs<Payload>()->value;
        if (value < 3) {
            EXPECT_EQ(queue->PostNotification(Numbered(value + 10)), S_OK);
        }
        // The notification being delivered still counts as posted, so posting it again is refused.
        EXPECT_EQ(queue->PostNotification(n), E_INVALIDARG) << "still marked posted while delivered";
        const size_t heard = receiver->heard.size();
        queue->DeliverPostedNotifications(false);
        EXPECT_EQ(receiver->heard.size(), heard) << "a nested drain delivers nothing";
    };
    queue->PostNotification(Numbered(1));
    queue->PostNotification(Numbered(2));
    // Only 1 and 2 were queued when this drain began, so 11 and 12 wait and the call returns true.
    // The next drain delivers them and returns false.
    EXPECT_TRUE(queue->DeliverPostedNotifications(false));
    EXPECT_EQ(Values(receiver->heard), (std::vector<int>{1, 2}));
    EXPECT_FALSE(queue->DeliverPostedNotifications(false));
    EXPECT_EQ(Values(receiver->heard), (std::vector<int>{1, 2, 11, 12}));
}

TEST_F(Queue, IdleIsSentOnlyWhenAskedEvenWithNothingQueued)
{
    RCPtr<Recorder> idle = Recorder::Create("idle", log);
    distributor->AddClient(idle, L"NID_IDLE");
    queue->PostNotification(Numbered(1));
    // Without the idle request nothing goes to "idle". The second drain has nothing queued, yet
    // with true it still sends one NID_IDLE notification.
    EXPECT_FALSE(queue->DeliverPostedNotifications(false));
    EXPECT_EQ(log, (Log{"R"}));
    EXPECT_FALSE(queue->DeliverPostedNotifications(true));
    EXPECT_EQ(log, (Log{"R", "idle"}));
    ASSERT_EQ(idle->heard.size(), 1u);
    EXPECT_EQ(idle->heard[0]->nid, GetNID(L"NID_IDLE"));
}

TEST_F(Queue, LatestOnlyReceiverHearsOnlyTheLastPostOfAnId)
{
    RCPtr<Recorder> latest = Recorder::Create("latest", log);
    // kLatestOnly: out of the pings delivered in one drain, this client gets only the last, while
    // "R" gets all three.
    distributor->AddClient(latest, kPing, LNotificationDistributor::kLatestOnly);
    for (int i = 1; i <= 3; ++i)
        queue->PostNotification(Numbered(i));
    queue->DeliverPostedNotifications(false);
    EXPECT_EQ(Values(receiver->heard), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Values(latest->heard), (std::vector<int>{3}));

    queue->PostNotification(Numbered(4));
    queue->DeliverPostedNotifications(false);
    EXPECT_EQ(Values(latest->heard), (std::vector<int>{3, 4}));
    // A direct send through the distributor, without the queue, never reaches the latest-only
    // client.
    distributor->SendNotification(Numbered(5));
    EXPECT_EQ(Values(latest->heard), (std::vector<int>{3, 4})) << "a plain send never reaches it";
}

// A receiver that threw used to leave the queue busy for ever: nothing posted was delivered
// again, and the notification in hand stayed marked posted.
TEST_F(Queue, AThrowingReceiverLeavesTheQueueUsable)
{
    bool thrown = false;
    receiver->action = [&](auto&, const RCPtr<LNotification>& n) {
        // std::exchange makes only the first delivery of 2 throw, so its repost is delivered
        // normally.
        if (n->GetDataAs<Payload>()->value == 2 && !std::exchange(thrown, true))
            throw std::runtime_error("receiver failed");
    };
    std::vector<RCPtr<LNotification>> posted;
    for (int i = 1; i <= 3; ++i) {
        posted.push_back(Numbered(i));
        queue->PostNotification(posted.back());
    }
    // The exception leaves the drain after 1 was delivered. The failed 2 is unmarked and 3 stays
    // queued and marked.
    EXPECT_THROW(queue->DeliverPostedNotifications(false), std::runtime_error);
    EXPECT_FALSE(posted[1]->IsPosted());
    EXPECT_TRUE(posted[2]->IsPosted()) << "not delivered yet";
    EXPECT_EQ(queue->PostNotification(posted[1]), S_OK) << "the failed one can be posted again";
    // The next drain delivers 3 first and then the reposted 2, giving 1, 2, 3, 2.
    EXPECT_FALSE(queue->DeliverPostedNotifications(false));
    EXPECT_EQ(Values(receiver->heard), (std::vector<int>{1, 2, 3, 2}));
}

TEST_F(Queue, AReceiverThatShutsTheQueueDownEndsTheDrain)
{
    // Shutting down inside the first delivery discards 2 and 3; the drain returns false even
    // though idle was requested.
    receiver->action = [&](auto&, auto&) { queue->Shutdown(); };
    for (int i = 1; i <= 3; ++i)
        queue->PostNotification(Numbered(i));
    EXPECT_FALSE(queue->DeliverPostedNotifications(true));
    EXPECT_EQ(Values(receiver->heard), (std::vector<int>{1}));
}

TEST_F(Queue, DiscardDropsWithoutDelivery)
{
    RCPtr<LNotification> n = Numbered(1);
    queue->PostNotification(n);
    // Discarding returns false and clears the posted flag without delivering, so the later drain
    // finds nothing.
    EXPECT_FALSE(queue->DiscardPostedNotifications());
    EXPECT_FALSE(n->IsPosted());
    queue->DeliverPostedNotifications(false);
    EXPECT_TRUE(receiver->heard.empty());
}

TEST_F(Queue, PostingReceiverQueuesACopyOfWhatIsSentElsewhere)
{
    RCPtr<LNotificationDistributor> elsewhere = LNotificationDistributor::Create();
    // The posting receiver queues a new notification that shares the sent one's data object.
    // Nothing reaches "R" until the drain, and the original is never marked posted.
    RCPtr<LNotificationReceiver> posting = queue->GetPostingReceiver();
    elsewhere->AddClient(posting, kPing);
    RCPtr<LNotification> sent = Numbered(5);
    elsewhere->SendNotification(sent);
    EXPECT_TRUE(receiver->heard.empty());
    EXPECT_FALSE(sent->IsPosted());
    EXPECT_EQ(queue->GetPostedCount(), 1);
    queue->DeliverPostedNotifications(false);
    ASSERT_EQ(receiver->heard.size(), 1u);
    EXPECT_NE(receiver->heard[0].Get(), sent.Get());
    EXPECT_EQ(receiver->heard[0]->data.Get(), sent->data.Get());
    // Unsubscribing through the posting receiver gives E_FAIL; the client is removed from the
    // other distributor at the end instead.
    EXPECT_EQ(posting->Unsubscribe(elsewhere, GetNID(kPing)), E_FAIL);

    queue->Shutdown();
    elsewhere->SendNotification(Numbered(6));
    EXPECT_EQ(queue->GetPostedCount(), 0) << "after the shutdown it posts nothing";
    elsewhere->RemoveClientFromAll(posting);
}
