// The tool tip: its delay, its follow-on showing and time-out on the application clock, its
// place next to the pointer inside the window, its width limit, and its removal, which must
// give back every idle request however often the window asks for it.
#include "ControlsTestHarness.h"
#include "QNFramework/Controls/Label.h"
#include "QNFramework/Controls/Panel.h"
#include "QNFramework/Controls/ToolTip.h"

namespace ControlsTest {
namespace {

// Labels cut their text off when it is longer than 7 characters, and then show it as tool tip.
const char* kToolTips = R"(
    <SubControl Class="Framework.Label" Name="a" XPositionAbs="10" YPositionAbs="10" XSizeAbs="60" YSizeAbs="20">
      <Skin Name="a" LookList="Test.Label"/>
    </SubControl>
    <SubControl Class="Framework.Label" Name="b" XPositionAbs="10" YPositionAbs="40" XSizeAbs="60" YSizeAbs="20">
      <Skin Name="b" LookList="Test.Label"/>
    </SubControl>
    <SubControl Class="Framework.Panel" Name="scrolled" XPositionAbs="100" YPositionAbs="50" XSizeAbs="200" YSizeAbs="200">
      <Skin Name="scrolled" LookList="Test.Plain"/>
    </SubControl>
    <SubControl Class="Framework.ToolTip" Name="toolTip" ClipToParent="False" XSizeAbs="60" YSizeAbs="22">
      <Skin Name="toolTip" LookList="Test.Label"/>
    </SubControl>
    <SubControl Class="Framework.ToolTip" Name="wideTip" ClipToParent="False" XSizeAbs="400" YSizeAbs="22">
      <Skin Name="wideTip" LookList="Test.Label"/>
    </SubControl>
)";

constexpr const wchar_t* kLongText = L"Much too long to fit";

class ToolTip : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kToolTips);
        a = Create(L"a");
        b = Create(L"b");
        ASSERT_TRUE(a && b);
        a->ChangeText(kLongText);
        b->ChangeText(kLongText);
        MoveFarFromLastHide();
    }

    // The last-hide time is shared by the whole process: every case starts long after it.
    void MoveFarFromLastHide()
    {
        const std::uint32_t now = app->GetMilliseconds();
        if (std::uint32_t(now - LToolTip::GetLastHideTime()) < 1'000'000)
            app->clock.Advance(1'000'000);
    }

    RCPtr<LToolTip> ShowOn(const RCPtr<LControl>& owner)
    {
        owner->ShowToolTip(true);
        RCPtr<LToolTip> tip = RCPtr<LToolTip>::DynamicCast(owner->FindChildControl(L"toolTip"));
        EXPECT_TRUE(tip) << "no tool tip";
        return tip;
    }

    static bool Seen(const RCPtr<LToolTip>& tip) { return tip->IsVisible(true); }

    RCPtr<LControl> a;
    RCPtr<LControl> b;
};

TEST_F(ToolTip, AppearsAfterItsDelayAndGoesAfterItsTime)
{
    RCPtr<LToolTip> tip = ShowOn(a);
    EXPECT_FALSE(Seen(tip));
    EXPECT_TRUE(tip->IsNotFocusable()) << "a tip never takes the focus";
    Idle(500);
    EXPECT_FALSE(Seen(tip)) << "500 ms is not yet more than the delay";
    Idle(1);
    EXPECT_TRUE(Seen(tip));
    EXPECT_FALSE(tip->IsTransparentAt({1, 1}));
    Idle(5000);
    EXPECT_TRUE(Seen(tip)) << "5000 ms since it became visible is not yet more than its time";
    EXPECT_EQ(tip->GetParent(), a.Get());
    Idle(1);
    Idle(1);
    EXPECT_EQ(tip->GetParent(), nullptr) << "hidden, then closed on the next idle pass";
    EXPECT_EQ(a->GetIdleRequestCount(), 0);
    EXPECT_EQ(tip->GetIdleRequestCount(), 0);
}

TEST_F(ToolTip, ANextTipShowsAtOnceOnlyRightAfterAVisibleOneWent)
{
    const struct {
        const char* name;
        bool firstSeen;
        std::uint32_t gap;
        bool atOnce;
    } cases[] = {
        {"49 ms after a visible tip", true, 49, true},
        {"50 ms after a visible tip", true, 50, false},
        {"after a tip that was only waiting", false, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MoveFarFromLastHide();
        RCPtr<LToolTip> first = ShowOn(a);
        Idle(c.firstSeen ? 501 : 100);
        ASSERT_EQ(Seen(first), c.firstSeen);
        a->ShowToolTip(false);
        app->clock.Advance(c.gap);
        RCPtr<LToolTip> next = ShowOn(b);
        EXPECT_EQ(Seen(next), c.atOnce);
        EXPECT_EQ(next->GetState() == LToolTip::State::Shown, c.atOnce);
        b->ShowToolTip(false);
        Idle(1);
    }
}

TEST_F(ToolTip, SitsBelowThePointerInsideTheWindow)
{
    RCPtr<LControl> scrolled = Create(L"scrolled");
    ASSERT_TRUE(scrolled);
    scrolled->SetScrollOffset({0, 30});
    const struct {
        const char* name;
        RCPtr<LControl> owner;
        PointT<int> pointer;
        RectT<double> expected;
    } cases[] = {
        {"open space", a, {100, 100}, {100, 120, 60, 22}},
        {"near the right and bottom edges", a, {390, 300}, {340, 289, 60, 22}},
        {"in a scrolled parent", scrolled, {390, 300}, {340, 289, 60, 22}},
        {"left of the window", a, {-50, -40}, {0, 0, 60, 22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub.pointer = c.pointer;
        RCPtr<LToolTip> tip = RCPtr<LToolTip>::DynamicCast(Create(L"toolTip", c.owner));
        ASSERT_TRUE(tip);
        tip->Place();
        RectT<double> inRoot;
        tip->GetRectInRootWindow(inRoot);
        EXPECT_EQ(inRoot.x, c.expected.x);
        EXPECT_EQ(inRoot.y, c.expected.y);
        EXPECT_EQ(inRoot.width, c.expected.width);
        EXPECT_EQ(inRoot.height, c.expected.height);
        tip->Close();
    }
}

TEST_F(ToolTip, IsNeverWiderThanTheWindowLessItsMargin)
{
    const struct {
        int windowWidth;
        double widest;
    } cases[] = {{300, 292}, {400, 392}, {8, 1}, {5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowWidth);
        stub.client.width = c.windowWidth;
        RCPtr<LToolTip> tip = RCPtr<LToolTip>::DynamicCast(Create(L"wideTip", a));
        ASSERT_TRUE(tip);
        tip->Show();
        // 0 would mean no limit at all.
        EXPECT_EQ(tip->GetLayout()->xMaxSize.abs, c.widest);
        EXPECT_LE(tip->GetRect().width, c.widest);
        tip->Hide();
        Idle(1);
    }
}

// The window keeps the tip's owner after a press hid the tip and asks it again when the pointer
// moves on, before the idle pass that closes the tip: a tip queued twice for closing would keep
// its parent's idle request.
TEST_F(ToolTip, APressThenAMoveElsewhereClosesTheTipOnceAndLeavesNoIdleRequest)
{
    const PointT<int> onA = CentreOf(a);
    MoveTo(onA.x, onA.y);
    RCPtr<LToolTip> tip = RCPtr<LToolTip>::DynamicCast(a->FindChildControl(L"toolTip"));
    ASSERT_TRUE(tip);
    Idle(501);
    ASSERT_TRUE(Seen(tip));
    Press(onA.x, onA.y);
    const std::uint32_t hiddenAt = app->GetMilliseconds();
    Release(onA.x, onA.y);
    b->ChangeText(L"Fits");
    const PointT<int> onB = CentreOf(b);
    MoveTo(onB.x, onB.y);
    EXPECT_EQ(a->GetPendingCloseCount(), 1);
    EXPECT_EQ(LToolTip::GetLastHideTime(), hiddenAt);
    Idle(10);
    EXPECT_EQ(tip->GetParent(), nullptr);
    EXPECT_EQ(a->GetPendingCloseCount(), 0);
    EXPECT_EQ(a->GetIdleRequestCount(), 0);
    EXPECT_EQ(tip->GetIdleRequestCount(), 0);
}

}
}
