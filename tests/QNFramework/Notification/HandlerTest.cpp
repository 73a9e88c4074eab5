/*
 * Tests a notification client whose handlers sit in three tables, one per class level, and are
 * tried in a fixed order. Base, Middle and Derived each own a table. Each overrides Receive and
 * Unsubscribe to pass every table it can reach, most derived first, to ReceiveThroughChain and
 * UnsubscribeThroughChain, gated by the created flag they share. Handlers go through Answer, which
 * logs the level and returns its scripted result. The fixture builds a fresh distributor and
 * Derived for each test and drops every subscription in TearDown, while Send returns what one ping
 * sent through the distributor was heard by.
 */
#include <gtest/gtest.h>

#include <map>

#include "NotificationTestSupport.h"
#include "QNFramework/Notification/NotificationChain.h"

using namespace QN;
using namespace QNTest;

namespace {

// The one id every fixture subscription uses, so a single send can reach all three levels.
constexpr const wchar_t* kPing = L"NID_TEST_PING";

// Three classes, each with its own handler table, following the receive-chain rule.
class Base : public LNotificationClient {
public:
    // The table is made from this object, so the member functions added to it are called on this
    // same owner.
    Base() : baseHandlers(LNotificationHandler<Base>::Create(this)) {}

    QNRESULT Receive(const RCPtr<LNotificationDistributor>& d, const RCPtr<LNotification>& n) override
    {
        // Passing created lets the chain refuse dispatch until created.Set() is called, as the
        // first test shows.
        return ReceiveThroughChain(created, d, n, baseHandlers);
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& d, NID nid) override
    {
        return UnsubscribeThroughChain(*this, d, nid, baseHandlers);
    }

    QNRESULT OnBase(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&) { return Answer("Base"); }
    QNRESULT OnOther(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&) { return Answer("Other"); }

    // A level missing from answers reads through std::map's operator[] as a value-initialized
    // QNRESULT, 0, so an unscripted level lets the chain go on.
    QNRESULT Answer(const std::string& level)
    {
        log.push_back(level);
        return answers[level];
    }

    // Declared once in Base, so the flag and the log are shared by all three levels of one object.
    CreatedFlag created;
    RCPtr<LNotificationHandler<Base>> baseHandlers;
    Log log;
    std::map<std::string, QNRESULT> answers;
};

class Middle : public Base {
public:
    Middle() : middleHandlers(LNotificationHandler<Middle>::Create(this)) {}

    QNRESULT Receive(const RCPtr<LNotificationDistributor>& d, const RCPtr<LNotification>& n) override
    {
        // Middle's own table comes ahead of Base's, so a Middle handler can answer before Base's
        // is tried.
        return ReceiveThroughChain(created, d, n, middleHandlers, baseHandlers);
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& d, NID nid) override
    {
        return UnsubscribeThroughChain(*this, d, nid, middleHandlers, baseHandlers);
    }
    QNRESULT OnMiddle(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&) { return Answer("Middle"); }

    RCPtr<LNotificationHandler<Middle>> middleHandlers;
};

class Derived : public Middle {
public:
    Derived() : derivedHandlers(LNotificationHandler<Derived>::Create(this)) {}

    QNRESULT Receive(const RCPtr<LNotificationDistributor>& d, const RCPtr<LNotification>& n) override
    {
        // This order, Derived then Middle then Base, is the order the log shows when every level
        // answers 0.
        return ReceiveThroughChain(created, d, n, derivedHandlers, middleHandlers, baseHandlers);
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& d, NID nid) override
    {
        // Every table is handed in, so one Unsubscribe clears the id at all three levels.
        return UnsubscribeThroughChain(*this, d, nid, derivedHandlers, middleHandlers, baseHandlers);
    }
    QNRESULT OnDerived(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&) { return Answer("Derived"); }

    RCPtr<LNotificationHandler<Derived>> derivedHandlers;
};

class ReceiveChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = LNotificationDistributor::Create();
        owner = RCPtr<Derived>(new Derived);
    }
    // Drops whatever subscriptions the test left, so no distributor keeps calling into a finished
    // owner.
    void TearDown() override { owner->UnsubscribeAll(); }

    void HandleAtEveryLevel()
    {
        ASSERT_EQ(owner->derivedHandlers->AddHandler(&Derived::OnDerived, source, kPing), S_OK);
        ASSERT_EQ(owner->middleHandlers->AddHandler(&Middle::OnMiddle, source, kPing), S_OK);
        ASSERT_EQ(owner->baseHandlers->AddHandler(&Base::OnBase, source, kPing), S_OK);
    }

    Log Send()
    {
        // Cleared first so the returned log holds only what this one send reached.
        owner->log.clear();
        // The owner hears this only if an AddHandler call for this source and id registered it
        // with the distributor.
        source->SendNotification(LNotification::Create(kPing));
        return owner->log;
    }

    RCPtr<LNotificationDistributor> source;
    RCPtr<Derived> owner;
};

}

TEST_F(ReceiveChain, NothingIsHandledBeforeTheOwnerIsCreated)
{
    HandleAtEveryLevel();
    // The owner is registered and has entries, but before Set the chain dispatches nothing, so the
    // log stays empty.
    EXPECT_EQ(Send(), Log{});
    owner->created.Set();
    EXPECT_EQ(Send(), (Log{"Derived", "Middle", "Base"}));
}

TEST_F(ReceiveChain, StopsAtTheFirstLevelThatAnswersNonZero)
{
    struct Case {
        QNRESULT derived, middle, base;
        Log heard;
        QNRESULT answer;
    };
    // Trace for {0, 1, 0}: Derived answers 0 and passes on, Middle answers 1 and stops the chain,
    // Base is never called, and Receive returns 1. E_FAIL is also nonzero, so a failure stops the
    // chain like any answer.
    const Case cases[] = {
        {0, 0, 0, {"Derived", "Middle", "Base"}, 0},
        {1, 0, 0, {"Derived"}, 1},
        {0, 1, 0, {"Derived", "Middle"}, 1},
        {0, 0, 7, {"Derived", "Middle", "Base"}, 7},
        {0, E_FAIL, 0, {"Derived", "Middle"}, E_FAIL},
    };
    HandleAtEveryLevel();
    owner->created.Set();
    for (const Case& c : cases) {
        owner->answers = {{"Derived", c.derived}, {"Middle", c.middle}, {"Base", c.base}};
        owner->log.clear();
        // Receive is called directly rather than through Send so its return value can be checked.
        EXPECT_EQ(owner->Receive(source, LNotification::Create(kPing)), c.answer);
        EXPECT_EQ(owner->log, c.heard);
    }
}

TEST_F(ReceiveChain, ALevelWithoutEntryOrTablePassesItOn)
{
    // Middle has no entry for kPing, so it is skipped.
    owner->derivedHandlers->AddHandler(&Derived::OnDerived, source, kPing);
    owner->baseHandlers->AddHandler(&Base::OnBase, source, kPing);
    owner->created.Set();
    EXPECT_EQ(Send(), (Log{"Derived", "Base"}));
    // A null table pointer is passed over the same way a missing entry is.
    owner->middleHandlers = nullptr;
    EXPECT_EQ(Send(), (Log{"Derived", "Base"}));
}

TEST_F(ReceiveChain, EntriesAreKeyedByDistributorAndId)
{
    RCPtr<LNotificationDistributor> other = LNotificationDistributor::Create();
    owner->baseHandlers->AddHandler(&Base::OnBase, source, kPing);
    owner->baseHandlers->AddHandler(&Base::OnOther, other, kPing);
    // Adding a second method for a pair that is already present still reports S_OK, but the send
    // below shows that OnBase is kept.
    EXPECT_EQ(owner->baseHandlers->AddHandler(&Base::OnOther, source, kPing), S_OK);
    owner->created.Set();
    EXPECT_EQ(Send(), (Log{"Base"})) << "the entry present for the pair stays";
    owner->log.clear();
    other->SendNotification(LNotification::Create(kPing));
    EXPECT_EQ(owner->log, (Log{"Other"}));
    // An id with no entry in the table answers 0.
    EXPECT_EQ(owner->baseHandlers->HandleNotification(source, LNotification::Create(L"NID_TEST_NONE")), 0);
}

TEST_F(ReceiveChain, DirectHandlersServeNotificationsHandedStraightIn)
{
    // A direct handler is keyed by id alone. An empty id is rejected with E_FAIL.
    EXPECT_EQ(owner->baseHandlers->AddDirectHandler(&Base::OnBase, L"NID_TEST_SIBLING_KEY"), S_OK);
    EXPECT_EQ(owner->baseHandlers->AddDirectHandler(&Base::OnBase, L""), E_FAIL);
    owner->created.Set();
    // A null distributor still reaches the direct entry, and no subscription is created for it.
    owner->Receive(nullptr, LNotification::Create(L"NID_TEST_SIBLING_KEY"));
    EXPECT_EQ(owner->log, (Log{"Base"}));
    EXPECT_EQ(owner->GetSubscriptionCount(), 0);
}

TEST_F(ReceiveChain, GetAndRemoveHandler)
{
    using Method = LNotificationHandler<Base>::Method;
    // The flag given here is stored with the entry and read back through GetHandler.
    owner->baseHandlers->AddHandler(&Base::OnBase, source, kPing, LNotificationDistributor::kLatestOnly);
    Method method = nullptr;
    int flags = -1;
    EXPECT_EQ(owner->baseHandlers->GetHandler(source, kPing, &method, &flags), S_OK);
    EXPECT_EQ(method, &Base::OnBase);
    EXPECT_EQ(flags, LNotificationDistributor::kLatestOnly);
    EXPECT_EQ(owner->baseHandlers->GetHandler(source, L"NID_TEST_NONE", &method, &flags), E_FAIL);
    // A null distributor gives E_INVALIDARG, while an empty id gives E_FAIL.
    EXPECT_EQ(owner->baseHandlers->AddHandler(&Base::OnBase, nullptr, kPing), E_INVALIDARG);
    EXPECT_EQ(owner->baseHandlers->AddHandler(&Base::OnBase, source, L""), E_FAIL);

    // The first removal finds the entry and the second finds none. Removing an entry does not
    // unregister the owner.
    EXPECT_TRUE(owner->baseHandlers->RemoveHandler(source, kPing));
    EXPECT_FALSE(owner->baseHandlers->RemoveHandler(source, kPing));
    EXPECT_TRUE(source->IsClientRegistered(owner)) << "the registration is left alone";
}

TEST_F(ReceiveChain, UnsubscribeClearsEveryLevelAndTheRegistration)
{
    HandleAtEveryLevel();
    owner->created.Set();
    // Disconnecting from the distributor's side clears the owner's entries at all three levels,
    // not just the registration.
    EXPECT_EQ(source->DisconnectAllClients(), S_OK);
    EXPECT_FALSE(source->IsClientRegistered(owner));
    using Method = LNotificationHandler<Derived>::Method;
    Method method = nullptr;
    // A null flags pointer is accepted when only the method is asked for.
    EXPECT_EQ(owner->derivedHandlers->GetHandler(source, kPing, &method, nullptr), E_FAIL);
    EXPECT_FALSE(owner->middleHandlers->RemoveHandler(source, kPing));
    EXPECT_FALSE(owner->baseHandlers->RemoveHandler(source, kPing));
    EXPECT_EQ(owner->GetSubscriptionCount(), 0);
}

TEST_F(ReceiveChain, DisablerSilencesOneHandlerForAScope)
{
    owner->baseHandlers->AddHandler(&Base::OnBase, source, kPing);
    owner->created.Set();
    {
        // While the disabler is alive, the entry is out and the owner is unregistered. At scope
        // exit both come back, as the following send shows.
        CAutoNotificationDisabler<Base> quiet(owner->baseHandlers, source, kPing);
        EXPECT_EQ(Send(), Log{});
        EXPECT_FALSE(source->IsClientRegistered(owner));
    }
    EXPECT_EQ(Send(), (Log{"Base"}));
}

TEST_F(ReceiveChain, DisablerWithoutAnEntryThrowsAFailedResult)
{
    try {
        // With no entry for the pair, the constructor throws a FailedResultException whose text
        // begins with the E_FAIL code and names the disabler's constructor.
        CAutoNotificationDisabler<Base> quiet(owner->baseHandlers, source, kPing);
        FAIL() << "no exception";
    } catch (const FailedResultException& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Failed Result : QNRESULT = 80004005 : QN::CAutoNotificationDisabler<", 0), 0u) << text;
        EXPECT_NE(text.find(">::CAutoNotificationDisabler : NotificationHandler : Line 247"), std::string::npos) << text;
    }
}

// A scope that cannot open still takes the entry out: both removals come before either is judged.
TEST_F(ReceiveChain, DisablerThatCannotUnsubscribeHasRemovedTheEntryBeforeThrowing)
{
    owner->baseHandlers->AddHandler(&Base::OnBase, source, kPing);
    owner->baseHandlers->AddDirectHandler(&Base::OnBase, L"NID_TEST_DIRECT");
    try {
        // A direct pair has no distributor to unsubscribe from: the removal answers E_INVALIDARG.
        CAutoNotificationDisabler<Base> quiet(owner->baseHandlers, nullptr, L"NID_TEST_DIRECT");
        FAIL() << "no exception";
    } catch (const FailedResultException& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("QNRESULT = 80070057"), std::string::npos) << text;
        EXPECT_NE(text.find(">::CAutoNotificationDisabler : NotificationHandler : Line 248"), std::string::npos) << text;
    }
    // The direct entry is gone after the throw, while the kPing subscription to source is kept.
    LNotificationHandler<Base>::Method method = nullptr;
    EXPECT_EQ(owner->baseHandlers->GetHandler(nullptr, L"NID_TEST_DIRECT", &method, nullptr), E_FAIL);
    EXPECT_TRUE(source->IsClientRegistered(owner)) << "other subscriptions stay";
}

namespace {
// Collects each message passed to the failure sink, in order.
std::vector<std::string> gReported;
void Capture(const std::string& text)
{
    gReported.push_back(text);
}
}

// Putting the handler back can fail; a destructor that threw ended the process.
TEST_F(ReceiveChain, DisablerReportsAFailureToRestoreInsteadOfThrowing)
{
    owner->baseHandlers->AddDirectHandler(&Base::OnBase, L"NID_TEST_DIRECT");
    gReported.clear();
    // The sink is installed before the disabler so that the failure in its destructor lands in
    // gReported. It is reset afterwards so later tests report as usual.
    SetNotificationFailureSink(Capture);
    // Here the constructor succeeds. The failed restore in the destructor is reported once through
    // the sink, with the E_INVALIDARG code, and not thrown.
    EXPECT_NO_THROW({ CAutoNotificationDisabler<Base> quiet(owner->baseHandlers, nullptr, L"NID_TEST_DIRECT"); });
    SetNotificationFailureSink(nullptr);
    ASSERT_EQ(gReported.size(), 1u);
    EXPECT_NE(gReported[0].find("QNRESULT = 80070057"), std::string::npos) << gReported[0];
    EXPECT_NE(gReported[0].find("::~CAutoNotificationDisabler : NotificationHandler : Line 253"), std::string::npos)
        << gReported[0];
}
