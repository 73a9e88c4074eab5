// The stock-control skeleton: the create function, the receive chain and its created gate,
// direct notifications, the notification disabler, and a control released by its own handler.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ControlsTestHarness.h"
#include "QNFramework/ObjectBase/Exception.h"

namespace ControlsTest {
namespace {

std::vector<std::string> gLog;

// A stock control with its own handler table that records which level handled what. Tests
// hook into its creation steps through the statics (the create function makes the object).
class Probe : public LStockControl<Probe, LControl> {
public:
    using Hook = std::function<void(Probe&)>;
    static inline Hook sOnInitialize;
    static inline Hook sOnPostInitialize;

    Probe(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    QNRESULT Initialize() override
    {
        const QNRESULT result = LControl::Initialize();
        OpenLevelHandlers();
        if (sOnInitialize)
            sOnInitialize(*this);
        return result;
    }
    QNRESULT PostInitialize() override
    {
        if (sOnPostInitialize)
            sOnPostInitialize(*this);
        return S_OK;
    }

    QNRESULT OnDerived(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
    {
        gLog.push_back(name() + ":derived");
        if (closeInHandler)
            Close();
        return derivedAnswer;
    }
    QNRESULT OnSecond(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
    {
        gLog.push_back(name() + ":second");
        return 1;
    }
    QNRESULT OnBase(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
    {
        gLog.push_back(name() + ":base");
        return 1;
    }
    // The same pair at LControl's level, as a base class would register it (a null source: a
    // direct entry).
    void AddBaseHandler(const RCPtr<LNotificationDistributor>& source, const wchar_t* nid)
    {
        const auto method = static_cast<LNotificationHandler<LControl>::Method>(&Probe::OnBase);
        if (source)
            GetHandler()->AddHandler(method, source, nid);
        else
            GetHandler()->AddDirectHandler(method, nid);
    }
    std::string name() const
    {
        std::string out;
        for (int i = 0; i < GetName().GetLength(); ++i)
            out.push_back(char(GetName().GetBuffer()[i]));
        return out;
    }

    const RCPtr<LNotificationHandler<Probe>>& Table() const { return LevelHandlers(); }

    QNRESULT derivedAnswer = 1;
    bool closeInHandler = false;
};

// A stock control built on another: its level's table is its own, beside the probe's.
class OuterProbe : public LStockControl<OuterProbe, Probe> {
public:
    OuterProbe(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    QNRESULT Initialize() override
    {
        const QNRESULT result = Probe::Initialize();
        OpenLevelHandlers();
        return result;
    }
    QNRESULT OnOuter(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
    {
        gLog.push_back(name() + ":outer");
        return outerAnswer;
    }
    const RCPtr<LNotificationHandler<OuterProbe>>& OuterTable() const { return LevelHandlers(); }

    QNRESULT outerAnswer = 1;
};

// Made by its create function, it fails in Initialize.
class Thrower : public LControl {
public:
    Thrower(const RCPtr<LControl>& parent, const WString& name) : LControl(parent, name) {}
    QNRESULT Initialize() override { throw std::runtime_error("no room"); }
};

// Another subscriber of a child, logging where it stands in the order of calls.
class Listener final : public LNotificationReceiver {
public:
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&) override
    {
        gLog.push_back("listener");
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>&, NID) override { return S_OK; }
};

class Skeleton : public ControlsTest {
protected:
    void SetUp() override
    {
        gLog.clear();
        Probe::sOnInitialize = nullptr;
        Probe::sOnPostInitialize = nullptr;
        ControlsTest::SetUp();
    }
    void TearDown() override
    {
        Probe::sOnInitialize = nullptr;
        Probe::sOnPostInitialize = nullptr;
        ControlsTest::TearDown();
    }

    // A probe "parent" with a plain child "child", both made by their create functions.
    RCPtr<Probe> MakeParentWithChild()
    {
        RCPtr<LControlDescriptor> parent = DescribeInCode(L"parent", 0, 0, 100, 50, &CreateStockControl<Probe>);
        DescribeInCode(L"child", 0, 0, 20, 20, &CreateStockControl<LControl>, parent.Get());
        RCPtr<LControl> made;
        CreateControl(factory, made, root, parent);
        return RCPtr<Probe>::DynamicCast(made);
    }
};

TEST_F(Skeleton, NothingIsHandledAtAnyLevelUntilTheCreateFunctionHasFinished)
{
    // The parent listens to its child at both levels and moves the child while it is still
    // being made: those notifications are dropped, not kept for later.
    const auto subscribeAndMove = [](Probe& parent) {
        RCPtr<LControl> child = parent.FindChildControl(L"child");
        parent.Table()->AddHandler(&Probe::OnDerived, child, kNidValueChange);
        parent.AddBaseHandler(child, kNidValueChange);
        parent.derivedAnswer = 0;
        child->SetValue(0.25);
    };
    Probe::sOnInitialize = subscribeAndMove;
    Probe::sOnPostInitialize = [](Probe& parent) { parent.FindChildControl(L"child")->SetValue(0.5); };
    RCPtr<Probe> parent = MakeParentWithChild();
    ASSERT_TRUE(parent);
    EXPECT_TRUE(gLog.empty());

    parent->FindChildControl(L"child")->SetValue(0.75);
    EXPECT_EQ(gLog, (std::vector<std::string>{"parent:derived", "parent:base"}));
}

TEST_F(Skeleton, TheDerivedLevelRunsFirstAndTheBaseOnlyWhenItPassesTheNotificationOn)
{
    struct Case {
        QNRESULT derivedAnswer;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1, {"parent:derived"}},
        {0, {"parent:derived", "parent:base"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.derivedAnswer);
        gLog.clear();
        RCPtr<Probe> parent = MakeParentWithChild();
        RCPtr<LControl> child = parent->FindChildControl(L"child");
        parent->Table()->AddHandler(&Probe::OnDerived, child, kNidValueChange);
        parent->AddBaseHandler(child, kNidValueChange);
        parent->derivedAnswer = c.derivedAnswer;
        child->SetValue(1.0);
        EXPECT_EQ(gLog, c.expected);
        parent->Close();
    }
}

// Two stock levels registering the same pair: a shared or hidden table would lose one entry or
// run one level twice.
TEST_F(Skeleton, EachStockLevelAnswersFromItsOwnTableOuterFirst)
{
    struct Case {
        QNRESULT outerAnswer;
        QNRESULT derivedAnswer;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1, 1, {"outer:outer"}},
        {0, 1, {"outer:outer", "outer:derived"}},
        {0, 0, {"outer:outer", "outer:derived", "outer:base"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outerAnswer << c.derivedAnswer);
        gLog.clear();
        RCPtr<LControlDescriptor> described = DescribeInCode(L"outer", 0, 0, 100, 50, &CreateStockControl<OuterProbe>);
        DescribeInCode(L"child", 0, 0, 20, 20, &CreateStockControl<LControl>, described.Get());
        RCPtr<LControl> made;
        CreateControl(factory, made, root, described);
        RCPtr<OuterProbe> outer = RCPtr<OuterProbe>::DynamicCast(made);
        ASSERT_TRUE(outer);
        RCPtr<LControl> child = outer->FindChildControl(L"child");
        outer->OuterTable()->AddHandler(&OuterProbe::OnOuter, child, kNidValueChange);
        outer->Table()->AddHandler(&Probe::OnDerived, child, kNidValueChange);
        outer->AddBaseHandler(child, kNidValueChange);
        outer->outerAnswer = c.outerAnswer;
        outer->derivedAnswer = c.derivedAnswer;
        child->SetValue(1.0);
        EXPECT_EQ(gLog, c.expected);
        outer->Unsubscribe(child, GetNID(kNidValueChange));
        EXPECT_FALSE(outer->OuterTable()->RemoveHandler(child, kNidValueChange));
        EXPECT_FALSE(outer->Table()->RemoveHandler(child, kNidValueChange));
        outer->Close();
    }
}

TEST_F(Skeleton, ARepeatedPairKeepsItsFirstMemberFunction)
{
    RCPtr<Probe> parent = MakeParentWithChild();
    RCPtr<LControl> child = parent->FindChildControl(L"child");
    EXPECT_EQ(parent->Table()->AddHandler(&Probe::OnDerived, child, kNidValueChange), S_OK);
    EXPECT_EQ(parent->Table()->AddHandler(&Probe::OnSecond, child, kNidValueChange), S_OK);
    child->SetValue(1.0);
    EXPECT_EQ(gLog, (std::vector<std::string>{"parent:derived"}));
}

TEST_F(Skeleton, ADirectNotificationMatchesOnlyDirectEntries)
{
    RCPtr<Probe> probe = MakeParentWithChild();
    // An entry for the control's own distributor is not a direct entry.
    probe->Table()->AddHandler(&Probe::OnSecond, probe, L"NID_PING");
    SendNotificationToReceiver(probe, L"NID_PING");
    EXPECT_TRUE(gLog.empty());

    probe->Table()->AddDirectHandler(&Probe::OnDerived, L"NID_PING");
    EXPECT_EQ(SendNotificationToReceiver(probe, L"NID_PING"), 1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"parent:derived"}));
}

TEST_F(Skeleton, UnsubscribingDropsThePairAtEveryLevel)
{
    RCPtr<Probe> parent = MakeParentWithChild();
    RCPtr<LControl> child = parent->FindChildControl(L"child");
    parent->Table()->AddHandler(&Probe::OnDerived, child, kNidValueChange);
    parent->AddBaseHandler(child, kNidValueChange);
    parent->Unsubscribe(child, GetNID(kNidValueChange));
    child->SetValue(1.0);
    EXPECT_TRUE(gLog.empty());
    EXPECT_FALSE(parent->GetHandler()->RemoveHandler(child, kNidValueChange));
}

TEST_F(Skeleton, ADisablerSilencesOnlyItsOwnerAndPutsItBackAsTheNewestSubscriber)
{
    RCPtr<Probe> parent = MakeParentWithChild();
    RCPtr<LControl> child = parent->FindChildControl(L"child");
    parent->Table()->AddHandler(&Probe::OnDerived, child, kNidValueChange);
    RCPtr<Listener> listener(new Listener());
    child->AddClient(RCPtr<LNotificationReceiver>(listener.Get()), kNidValueChange);
    {
        ASSERT_TRUE(CanDisableNotification(parent->Table(), child, kNidValueChange));
        CAutoNotificationDisabler<Probe> quiet(parent->Table(), child, kNidValueChange);
        child->SetValue(0.3);
        EXPECT_EQ(gLog, (std::vector<std::string>{"listener"}));
        EXPECT_FALSE(CanDisableNotification(parent->Table(), child, kNidValueChange));
    }
    gLog.clear();
    child->SetValue(0.6);
    EXPECT_EQ(gLog, (std::vector<std::string>{"parent:derived", "listener"}));
}

TEST_F(Skeleton, ADisablerForAPairWithoutEntryThrowsAndChangesNothing)
{
    RCPtr<Probe> parent = MakeParentWithChild();
    RCPtr<LControl> child = parent->FindChildControl(L"child");
    parent->Table()->AddHandler(&Probe::OnDerived, child, kNidValueChange);
    EXPECT_FALSE(CanDisableNotification(parent->Table(), child, kNidLeftClick));
    try {
        CAutoNotificationDisabler<Probe> quiet(parent->Table(), child, kNidLeftClick);
        ADD_FAILURE() << "no exception";
    } catch (const FailedResultException& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("Failed Result"), std::string::npos) << text;
        EXPECT_NE(text.find("Line 247"), std::string::npos) << text;
    }
    child->SetValue(1.0);
    EXPECT_EQ(gLog, (std::vector<std::string>{"parent:derived"}));
}

TEST_F(Skeleton, AFailedCreationLeavesNoChildBehind)
{
    // Directly under the root, and one level down inside a parent that is being made.
    RCPtr<LControlDescriptor> alone = DescribeInCode(L"alone", 0, 0, 10, 10, &CreateStockControl<Thrower>);
    RCPtr<LControlDescriptor> parent = DescribeInCode(L"parent", 0, 0, 100, 50, &CreateStockControl<Probe>);
    DescribeInCode(L"bad", 0, 0, 10, 10, &CreateStockControl<Thrower>, parent.Get());
    for (const RCPtr<LControlDescriptor>& descriptor : {alone, parent}) {
        RCPtr<LControl> made;
        EXPECT_THROW(CreateControl(factory, made, root, descriptor), std::runtime_error);
        EXPECT_FALSE(made);
        EXPECT_EQ(root->GetChildren().GetCount(), 0);
        EXPECT_FALSE(root->FindChildControl(descriptor->GetName()));
    }
}

TEST_F(Skeleton, AHandlerThatReleasesItsControlLetsTheChainFinish)
{
    // The root's child list holds the only reference; the handler closes the control, which
    // drops it, and passes the notification on to the base level. The control is reached
    // through a plain pointer, as a control hands itself a notification.
    RCPtr<Probe> probe = MakeParentWithChild();
    probe->Table()->AddDirectHandler(&Probe::OnDerived, L"NID_CLOSE");
    probe->AddBaseHandler(nullptr, L"NID_CLOSE");
    probe->derivedAnswer = 0;
    probe->closeInHandler = true;
    Probe* plain = probe.Get();
    probe = nullptr;
    plain->Receive(nullptr, LNotification::Create(L"NID_CLOSE"));
    EXPECT_EQ(gLog, (std::vector<std::string>{"parent:derived", "parent:base"}));
    EXPECT_EQ(root->GetChildren().GetCount(), 0);
}

}
}

namespace ControlsTest {
namespace {

TEST_F(ControlsTest, TheHarnessWindowIsTheSkinsSizeAndIdleMovesTheApplicationClock)
{
    EXPECT_EQ(root->GetRect().width, 400);
    EXPECT_EQ(root->GetRect().height, 311);
    EXPECT_EQ(app->GetMilliseconds(), TestApplication::kClockStart);
    const double start = Now();
    Idle(1500);
    EXPECT_NEAR(Now() - start, 1.5, 1e-9);
    EXPECT_EQ(app->GetMilliseconds(), TestApplication::kClockStart + 1500);
}

}

// A skin change shows the busy cursor and "Loading Skin..." while each window takes the skin, and
// puts both back afterwards.
TEST_F(Skeleton, ChangingTheSkinShowsTheBusyCursorMeanwhile)
{
    stub.cursor = 7;
    app->statusTexts.clear();
    ASSERT_EQ(app->SetSkin(factory->GetCurrentSkinIndex()), S_OK);
    const std::vector<WString> expected = {L"Loading Skin...", L"<reset>"};
    EXPECT_EQ(app->statusTexts, expected);
    EXPECT_EQ(stub.cursor, 7);
    EXPECT_TRUE(root->GetRootWindow());
}

}
