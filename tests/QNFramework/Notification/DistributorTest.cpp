/*
 * Checks the synchronous delivery of LNotificationDistributor and the bookkeeping of its
 * registrations. Receivers hear a send from the last registered to the first. Removals and
 * additions during a send, including during nested sends, neither skip nor repeat anyone. A
 * repeated registration changes only its flags and the pool's union of flags. Other tests cover
 * result codes for bad or empty input, sending by index, exceptions, and lifetimes: registrations
 * hold owner references on the distributor and release the client when it goes. The
 * DistributorSend fixture registers R1, R2, R3 in that order, Send returns just what one send was
 * heard by, and Once installs a one-shot receiver action.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "NotificationTestSupport.h"

using namespace QN;
using namespace QNTest;

namespace {

constexpr const wchar_t* kPing = L"NID_TEST_PING";

// Three recorders R1, R2, R3 registered in that order for kPing.
class DistributorSend : public ::testing::Test {
protected:
    // The map keeps each recorder by name so tests can change its action or remove it later.
    void SetUp() override
    {
        distributor = LNotificationDistributor::Create();
        for (const char* name : {"R1", "R2", "R3"}) {
            RCPtr<Recorder> recorder = Recorder::Create(name, log);
            ASSERT_EQ(distributor->AddClient(recorder, kPing), S_OK);
            r[name] = recorder;
        }
    }
    // The loop in RemovalsDuringASendNeitherSkipNorRepeat also calls this, together with SetUp, to
    // rebuild the three registrations between cases.
    void TearDown() override
    {
        distributor->DisconnectAllClients();
        EXPECT_EQ(distributor->GetClientCount(), 0);
    }

    // Clearing first makes the returned log hold only this send.
    Log Send()
    {
        log.clear();
        distributor->SendNotification(LNotification::Create(kPing));
        return log;
    }

    // Runs `action` in the given receiver on the first notification only.
    void Once(const char* name, std::function<void()> action)
    {
        // The shared flag lets every copy of the lambda see the same state. std::exchange returns
        // the old value, so `action` runs only on the first call. A later Once on the same
        // receiver replaces this action.
        auto done = std::make_shared<bool>(false);
        r[name]->action = [done, action](auto&, auto&) {
            if (!std::exchange(*done, true))
                action();
        };
    }

    Log log;
    RCPtr<LNotificationDistributor> distributor;
    std::map<std::string, RCPtr<Recorder>> r;
};

class ProbeDistributor : public LNotificationDistributor {
public:
    // Sets the caller's flag from the destructor, so a test can see exactly when the last
    // reference went.
    explicit ProbeDistributor(bool* destroyed) : mDestroyed(destroyed) {}
    ~ProbeDistributor() override { *mDestroyed = true; }

private:
    bool* mDestroyed;
};

class ProbeClient : public LNotificationClient {
public:
    // Sets the caller's flag from the destructor, so a test can see when the client is destroyed.
    explicit ProbeClient(bool* destroyed) : mDestroyed(destroyed) {}
    ~ProbeClient() override { *mDestroyed = true; }

private:
    bool* mDestroyed;
};

}

TEST_F(DistributorSend, LastRegisteredHearsFirst)
{
    EXPECT_EQ(Send(), (Log{"R3", "R2", "R1"}));
}

TEST_F(DistributorSend, RemovalsDuringASendNeitherSkipNorRepeat)
{
    struct Case {
        const char* remover;
        const char* removed;
        Log first;
        Log second;
    };
    // Trace of R2 removing R1: R3 and R2 hear the first send, and R1 is gone before its turn, so
    // neither send reaches it. R3 removed by a later receiver has already heard the first send and
    // is absent only from the second.
    const Case cases[] = {
        {"R2", "R2", {"R3", "R2", "R1"}, {"R3", "R1"}},
        {"R2", "R1", {"R3", "R2"}, {"R3", "R2"}},
        {"R2", "R3", {"R3", "R2", "R1"}, {"R2", "R1"}},
        {"R3", "R3", {"R3", "R2", "R1"}, {"R2", "R1"}},
        {"R1", "R3", {"R3", "R2", "R1"}, {"R2", "R1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.remover) + " removes " + c.removed);
        TearDown();
        SetUp();
        RCPtr<Recorder> removed = r[c.removed];
        Once(c.remover, [&] { distributor->RemoveClient(removed, kPing); });
        EXPECT_EQ(Send(), c.first);
        EXPECT_EQ(Send(), c.second);
    }
}

// R4 is added mid-send and not heard until the next send, where it is first because it was
// registered last.
TEST_F(DistributorSend, ReceiverAddedDuringASendHearsOnlyTheNextOne)
{
    RCPtr<Recorder> late = Recorder::Create("R4", log);
    Once("R2", [&] { distributor->AddClient(late, kPing); });
    EXPECT_EQ(Send(), (Log{"R3", "R2", "R1"}));
    EXPECT_EQ(Send(), (Log{"R4", "R3", "R2", "R1"}));
}

// An inner send of the same id used to share the outer one's position, so the outer send
// stopped where the inner one had stopped and R1 never heard the outer notification.
TEST_F(DistributorSend, NestedSendOfTheSameIdHasItsOwnPosition)
{
    // The outer send reaches R3, then R2, whose inner send logs R3, R2 (its action is spent) and
    // R1. The outer send then resumes at R1.
    Once("R2", [&] { distributor->SendNotification(LNotification::Create(kPing)); });
    EXPECT_EQ(Send(), (Log{"R3", "R2", "R3", "R2", "R1", "R1"}));
}

TEST_F(DistributorSend, RemovalInsideANestedSendMovesEveryPosition)
{
    RCPtr<Recorder> r1 = r["R1"];
    // The inner send reaches R3 before R1, and R3's new action removes R1 there. Neither the inner
    // send nor the resumed outer send reaches R1, and it stays removed for the next send.
    Once("R2", [&] {
        Once("R3", [&] { distributor->RemoveClient(r1, kPing); });
        distributor->SendNotification(LNotification::Create(kPing));
    });
    EXPECT_EQ(Send(), (Log{"R3", "R2", "R3", "R2"}));
    EXPECT_EQ(Send(), (Log{"R3", "R2"}));
}

TEST_F(DistributorSend, ARepeatedRegistrationOnlyChangesTheFlags)
{
    RCPtr<Recorder> r2 = r["R2"];
    int flags = -1;
    // S_FALSE marks a repeat: the registration count stays 3 and only R2's flags, and the pool's
    // union of flags, change.
    EXPECT_EQ(distributor->AddClient(r2, kPing, LNotificationDistributor::kLatestOnly), S_FALSE);
    EXPECT_EQ(distributor->GetClientFlags(r2, kPing, &flags), S_OK);
    EXPECT_EQ(flags, LNotificationDistributor::kLatestOnly);
    EXPECT_EQ(distributor->GetClientPool(GetNID(kPing))->GetFlags(), LNotificationDistributor::kLatestOnly);
    EXPECT_EQ(distributor->GetClientCount(), 3);
    EXPECT_EQ(Send(), (Log{"R3", "R1"})) << "a latest-only receiver never hears a plain send";

    EXPECT_EQ(distributor->AddClient(r2, kPing, 0), S_FALSE);
    EXPECT_EQ(distributor->GetClientPool(GetNID(kPing))->GetFlags(), 0) << "a flag change recomputes the union";
    EXPECT_EQ(Send(), (Log{"R3", "R2", "R1"}));
}

// Removing the only latest-only receiver leaves the pool flagged latest-only.
TEST_F(DistributorSend, RemovingARegistrationDoesNotNarrowThePoolFlags)
{
    RCPtr<Recorder> latest = Recorder::Create("L", log);
    distributor->AddClient(latest, kPing, LNotificationDistributor::kLatestOnly);
    distributor->RemoveClient(latest, kPing);
    EXPECT_EQ(distributor->GetClientPool(GetNID(kPing))->GetFlags(), LNotificationDistributor::kLatestOnly);
}

TEST_F(DistributorSend, AnswersForNothingToDoAndBadArguments)
{
    RCPtr<Recorder> stranger = Recorder::Create("X", log);
    int flags = 0;
    struct Case {
        const char* what;
        QNRESULT got;
        QNRESULT want;
    };
    // Every call runs when this array is built, in the listed order, before any check. Note the
    // asymmetry: an empty name gives E_INVALIDARG on remove but S_FALSE on add, and
    // RemoveClientFromAll returns how many registrations it removed.
    const Case cases[] = {
        {"remove a stranger", distributor->RemoveClient(stranger, kPing), S_FALSE},
        {"remove from an unknown id", distributor->RemoveClient(stranger, L"NID_TEST_NOBODY"), S_FALSE},
        {"remove a null client", distributor->RemoveClient(nullptr, kPing), E_INVALIDARG},
        {"remove with an empty name", distributor->RemoveClient(stranger, L""), E_INVALIDARG},
        {"add a null client", distributor->AddClient(nullptr, kPing), E_INVALIDARG},
        {"add with an empty name", distributor->AddClient(stranger, L""), S_FALSE},
        {"send an id nobody hears", distributor->SendNotification(LNotification::Create(L"NID_TEST_NOBODY")), S_FALSE},
        {"send null", distributor->SendNotification(nullptr), E_INVALIDARG},
        {"flags of a stranger", distributor->GetClientFlags(stranger, kPing, &flags), E_FAIL},
        {"remove a stranger from all", distributor->RemoveClientFromAll(stranger), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_FALSE(distributor->IsClientRegistered(stranger));
    EXPECT_EQ(distributor->GetClientCount(), 3);
}

TEST_F(DistributorSend, SendToOneClientByIndex)
{
    RCPtr<LNotificationDistributor::LNotificationClientPool> pool = distributor->GetClientPool(GetNID(kPing));
    ASSERT_TRUE(pool);
    log.clear();
    // Indices follow registration order from 0, so 1 is R2 and R3 sits at 2. With three receivers,
    // index 3 is out of range.
    EXPECT_EQ(pool->SendNotificationToClient(distributor, 1, LNotification::Create(kPing)), S_OK);
    EXPECT_EQ(log, (Log{"R2"}));
    EXPECT_EQ(pool->SendNotificationToClient(distributor, 3, LNotification::Create(kPing)), E_INVALIDARG);
    EXPECT_EQ(pool->IndexOfClient(r["R3"]), 2);
}

TEST_F(DistributorSend, AnExceptionFromAReceiverPassesOutUnchanged)
{
    // The throw ends the send after R2, so R1 is not reached, and the same exception type reaches
    // the caller.
    r["R2"]->action = [](auto&, auto&) { throw std::logic_error("R2 failed"); };
    EXPECT_THROW(Send(), std::logic_error);
    EXPECT_EQ(log, (Log{"R3", "R2"}));
    r["R2"]->action = nullptr;
    EXPECT_EQ(Send(), (Log{"R3", "R2", "R1"})) << "the failed send leaves no position behind";
}

TEST(DistributorLifetime, RegistrationsKeepTheDistributorUntilTheLastIsRemoved)
{
    bool destroyed = false;
    auto* raw = new ProbeDistributor(&destroyed);
    RCPtr<LNotificationDistributor> distributor(raw);
    Log log;
    RCPtr<Recorder> a = Recorder::Create("a", log), b = Recorder::Create("b", log);
    distributor->AddClient(a, kPing);
    distributor->AddClient(b, L"NID_TEST_OTHER");
    // Three owner references: two registrations plus the process-wide list.
    EXPECT_EQ(distributor->GetOwnerRefCount(), 3) << "two registrations and the process-wide list";
    distributor = nullptr;
    EXPECT_FALSE(destroyed);

    EXPECT_EQ(raw->RemoveClient(a, kPing), S_OK);
    EXPECT_FALSE(destroyed);
    // The last registration held the last reference: the remove must not touch the freed
    // distributor on its way out.
    EXPECT_EQ(raw->RemoveClientFromAll(b), 1);
    EXPECT_TRUE(destroyed);
}

TEST(DistributorLifetime, RepeatedRegistrationRacingARemovalAddsNoUncountedOne)
{
    // One thread keeps registering a client (a repeat only changes its flags) while another
    // removes it: a registration must never appear without its counts, or its removal would
    // release the distributor once too often.
    RCPtr<LNotificationDistributor> distributor = LNotificationDistributor::Create();
    Log log;
    RCPtr<Recorder> client = Recorder::Create("c", log);
    constexpr int kRounds = 50000;
    std::atomic<bool> go{false};
    // Both threads spin on `go` so they start together. The flags alternate between 0 and 1, so
    // most adds are repeats or re-adds that race with removes.
    std::thread adding([&] {
        while (!go) {}
        for (int i = 0; i < kRounds; ++i)
            distributor->AddClient(client, kPing, i & 1);
    });
    std::thread removing([&] {
        while (!go) {}
        for (int i = 0; i < kRounds; ++i)
            distributor->RemoveClient(client, kPing);
    });
    go = true;
    adding.join();
    removing.join();
    RCPtr<LNotificationDistributor::LNotificationClientPool> pool = distributor->GetClientPool(GetNID(kPing));
    ASSERT_TRUE(pool);
    // Whatever interleaving happened, the pool and the distributor must agree on the count. After
    // the final removal only the local reference remains and no owner references do.
    ASSERT_EQ(pool->GetCount(), distributor->GetClientCount());
    distributor->RemoveClientFromAll(client);
    EXPECT_EQ(distributor->GetRefCount(), 1);
    EXPECT_EQ(distributor->GetOwnerRefCount(), 0);
}

TEST(ClientLifetime, AClientHeldOnlyByItsRegistrationsLeavesAndGoes)
{
    bool clientGone = false;
    RCPtr<LNotificationDistributor> d1 = LNotificationDistributor::Create();
    RCPtr<LNotificationDistributor> d2 = LNotificationDistributor::Create();
    RCPtr<ProbeClient> client(new ProbeClient(&clientGone));
    // Subscribe returns the id it registered. The fourth call only changes flags, so there are
    // three subscriptions and three owner references.
    EXPECT_EQ(client->Subscribe(d1, L"NID_TEST_A"), GetNID(L"NID_TEST_A"));
    EXPECT_EQ(client->Subscribe(d1, L"NID_TEST_B"), GetNID(L"NID_TEST_B"));
    EXPECT_EQ(client->Subscribe(d2, L"NID_TEST_A"), GetNID(L"NID_TEST_A"));
    EXPECT_EQ(client->Subscribe(d2, L"NID_TEST_A", 1), GetNID(L"NID_TEST_A")) << "a repeat changes flags only";
    EXPECT_EQ(client->GetSubscriptionCount(), 3);
    EXPECT_EQ(client->GetOwnerRefCount(), 3);

    // The registrations do not keep the client alive: dropping the last plain reference destroys
    // it and empties both distributors.
    client = nullptr;
    EXPECT_TRUE(clientGone);
    EXPECT_EQ(d1->GetClientCount(), 0);
    EXPECT_EQ(d2->GetClientCount(), 0);
}

TEST(ClientSubscriptions, RemoveAndUnsubscribeAll)
{
    RCPtr<LNotificationDistributor> d1 = LNotificationDistributor::Create();
    RCPtr<LNotificationDistributor> d2 = LNotificationDistributor::Create();
    RCPtr<LNotificationClient> client(new LNotificationClient);

    // A null distributor or an empty name makes Subscribe return null and register nothing.
    EXPECT_EQ(client->RemoveSubscription(d1, L"NID_TEST_A"), S_FALSE) << "no subscriptions at all";
    EXPECT_EQ(client->Subscribe(nullptr, L"NID_TEST_A"), nullptr);
    EXPECT_EQ(client->Subscribe(d1, L""), nullptr);

    client->Subscribe(d1, L"NID_TEST_A");
    client->Subscribe(d1, L"NID_TEST_B");
    client->Subscribe(d2, L"NID_TEST_A");
    // After NID_TEST_A is removed from d1, the client stays registered there through NID_TEST_B.
    // UnsubscribeAll returns the number removed, so a second call returns 0.
    EXPECT_EQ(client->RemoveSubscription(nullptr, L"NID_TEST_A"), E_INVALIDARG);
    EXPECT_EQ(client->RemoveSubscription(d1, L"NID_TEST_C"), S_FALSE);
    EXPECT_EQ(client->RemoveSubscription(d1, L"NID_TEST_A"), S_OK);
    EXPECT_TRUE(d1->IsClientRegistered(client));
    EXPECT_EQ(client->GetSubscriptionCount(), 2);
    EXPECT_EQ(client->GetOwnerRefCount(), 2);

    EXPECT_EQ(client->UnsubscribeAll(), 2);
    EXPECT_EQ(client->UnsubscribeAll(), 0);
    EXPECT_EQ(client->GetOwnerRefCount(), 0);
    EXPECT_FALSE(d1->IsClientRegistered(client));
    EXPECT_FALSE(d2->IsClientRegistered(client));
}

TEST(ClientSubscriptions, DisconnectAllClientsAsksEachToLeave)
{
    bool distributorGone = false;
    RCPtr<LNotificationDistributor> distributor(new ProbeDistributor(&distributorGone));
    RCPtr<LNotificationClient> a(new LNotificationClient), b(new LNotificationClient);
    a->Subscribe(distributor, L"NID_TEST_A");
    b->Subscribe(distributor, L"NID_TEST_A");
    b->Subscribe(distributor, L"NID_TEST_B");
    // Only the registrations hold the distributor now. Disconnecting them all frees it, and both
    // clients lose every subscription.
    LNotificationDistributor* raw = distributor.Get();
    distributor = nullptr;
    EXPECT_FALSE(distributorGone) << "held by its registrations";
    EXPECT_EQ(raw->DisconnectAllClients(), S_OK);
    EXPECT_TRUE(distributorGone);
    EXPECT_EQ(a->GetSubscriptionCount(), 0);
    EXPECT_EQ(b->GetSubscriptionCount(), 0);
}
