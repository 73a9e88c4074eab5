// Condition notifications, the visible, enabled and focusable switches, focus moves through
// containers, click focus and Tab navigation.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ControlTestHarness.h"
#include "QNFramework/System/KeyCode.h"

namespace ControlBaseTest {
namespace {

// The condition notification ids, spelled exactly as they are registered. Journal subscribes to
// each one.
const wchar_t* const kConditionNids[] = {
    L"NID_CONDITION_CHANGE",          L"NID_HAS_FOCUS_CONDITION_CHANGE", L"NID_CONTAINS_FOCUS_CONDITION_CHANGE",
    L"NID_HOVER_CONDITION_CHANGE",    L"NID_CAPTURE_CONDITION_CHANGE",   L"NID_LEFT_DRAG_CONDITION_CHANGE",
    L"NID_MIDDLE_DRAG_CONDITION_CHANGE", L"NID_RIGHT_DRAG_CONDITION_CHANGE", L"NID_ENABLED_CONDITION_CHANGE",
    L"NID_VISIBLITY_CONDITION_CHANGE",
};

// The ids of every condition notification, in arrival order, from any control it listens to.
class Journal final : public LNotificationReceiver {
public:
    // Subscribes the journal to every id in kConditionNids. One journal can listen to several
    // controls, and all their notifications go into a single list in arrival order.
    void Listen(const RCPtr<LControl>& control)
    {
        for (const wchar_t* nid : kConditionNids)
            control->AddClient(RCPtr<LNotificationReceiver>(this), nid);
    }
    // Keeps only the notification's id; the distributor is ignored, so the list does not say which
    // control sent it.
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        ids.emplace_back(notification->nid);
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>&, NID) override { return S_OK; }
    // Counts how many times one id arrived.
    int Count(const wchar_t* nid) const { return int(std::count(ids.begin(), ids.end(), std::wstring(nid))); }

    std::vector<std::wstring> ids;
};

// Sets the protected hover state directly and recomputes the conditions, so hover can be tested
// without a pointer.
class Hoverable : public LControl {
public:
    using LControl::LControl;
    void Hover(bool hover)
    {
        mHover = hover;
        UpdateConditions();
    }
};

class Focus : public RootedTest {
protected:
    // Every child is 10x10 at its parent's origin; only its tab stop differs.
    RCPtr<LControl> Child(const wchar_t* name, const RCPtr<LControl>& parent, int tabStop = 0)
    {
        RCPtr<LLayoutDescriptor> layout = LayoutAt(0, 0, 10, 10);
        layout->tabStop = tabStop;
        return Make(Describe(name, layout), parent);
    }

    // Builds a key-down parameter whose code is the kKeyDown bit, a fixed key constant and the
    // given modifiers. `from` is its only control and `value` is passed through as the parameter's
    // value.
    static RCPtr<LKeyParam> Tab(const RCPtr<LControl>& from, std::uint32_t modifiers = 0, int value = 0)
    {
        KeyCode key;
        key.code = KeyCode::kKeyDown | (9u << 16) | 9u | modifiers;
        RCPtr<LKeyParam> param = LKeyParam::Create(key, value);
        param->controls.AddItem(from);
        return param;
    }
};

TEST_F(Focus, HoverIsAnnouncedOnceAndTheRawBitHasNoNotificationOfItsOwn)
{
    RCPtr<LControlDescriptor> d = Describe(L"hoverable", LayoutAt(0, 0, 10, 10));
    d->SetCreateFunction(&CreateControlOfClass<Hoverable>);
    RCPtr<Hoverable> control(static_cast<Hoverable*>(Make(d, root).Get()));
    RCPtr<Journal> journal(new Journal());
    journal->Listen(RCPtr<LControl>(control));
    // A real hover change sends the general notification first, then the hover one.
    control->Hover(true);
    EXPECT_EQ(journal->ids, (std::vector<std::wstring>{L"NID_CONDITION_CHANGE", L"NID_HOVER_CONDITION_CHANGE"}));
    journal->ids.clear();
    // Turning on the override changes no visible condition, so it sends nothing.
    control->SetHoverOverride(true);
    EXPECT_TRUE(journal->ids.empty());
    control->Hover(false);
    EXPECT_EQ(journal->ids, (std::vector<std::wstring>{L"NID_CONDITION_CHANGE"})) << "the override keeps bit 12";
    // With the override on, CONDITION_HOVER stays set while the raw CONDITION_HOVER_FLAG is
    // cleared.
    EXPECT_EQ(control->GetConditions() & (CONDITION_HOVER | CONDITION_HOVER_FLAG), CONDITION_HOVER);
}

TEST(HoverFollowUp, TheCursorFollowsHoverAndAHiddenHoveredControlHandsHoverOn)
{
    FakeServices services;
    RCPtr<FakeRootWindow> window = FakeRootWindow::Create();
    RCPtr<LControl> root = MakeAt(L"root", 0, 0, 100, 100);
    window->SetRootControl(root);
    RCPtr<LControlDescriptor> d = Describe(L"hoverable", LayoutAt(0, 0, 10, 10));
    d->SetCreateFunction(&CreateControlOfClass<Hoverable>);
    RCPtr<Hoverable> control(static_cast<Hoverable*>(Make(d, root).Get()));
    // The control asks for cursor 7 while the window shows 2. Each check re-sets the cursor that
    // is expected to be showing and expects that same value back.
    control->SetCursor(7);
    window->SetCursor(2);
    control->Hover(true);
    EXPECT_EQ(window->SetCursor(7), 7) << "hovering shows the control's cursor";
    control->Hover(false);
    EXPECT_EQ(window->SetCursor(2), 2) << "leaving restores the one it replaced";

    control->Hover(true);
    const int hitTests = window->hitTests;
    control->SetVisible(false);
    // Hiding the hovered control triggers exactly one new hit test on the window.
    EXPECT_EQ(window->hitTests, hitTests + 1) << "hover moves to what is now under the pointer";
    root->Close();
    window->SetRootControl(nullptr);
}

TEST_F(Focus, DisablingOrHidingAParentReachesEveryChild)
{
    RCPtr<LControl> panel = Child(L"panel", root);
    RCPtr<LControl> a = Child(L"a", panel);
    RCPtr<LControl> b = Child(L"b", panel);
    RCPtr<Journal> journal(new Journal());
    for (const auto& c : {panel, a, b})
        journal->Listen(c);
    // Disabling the panel sends one enabled notification each to the panel, a and b, three in all.
    // A second disable changes nothing and answers S_FALSE.
    EXPECT_EQ(panel->SetEnabled(false), S_OK);
    EXPECT_EQ(journal->Count(L"NID_ENABLED_CONDITION_CHANGE"), 3);
    EXPECT_FALSE(a->GetConditions() & CONDITION_ENABLED);
    EXPECT_EQ(panel->SetEnabled(false), S_FALSE);

    journal->ids.clear();
    // SetVisible answers the resulting visibility, not whether anything changed.
    EXPECT_FALSE(panel->SetVisible(false));
    EXPECT_EQ(journal->Count(L"NID_VISIBLITY_CONDITION_CHANGE"), 3);
    EXPECT_FALSE(panel->SetVisible(false)) << "the state is answered also without a change";
    EXPECT_TRUE(panel->SetVisible(true));
}

TEST_F(Focus, TheTabStopSignFollowsFocusability)
{
    RCPtr<LControl> a = Child(L"a", root, 0);
    RCPtr<LControl> b = Child(L"b", root, 3);
    ASSERT_FALSE(a->IsNotFocusable());
    // Not-focusable is kept as the sign of the tab stop. A stop of 0 has no negative, so it
    // becomes -1, and coming back it turns into 1, not 0.
    EXPECT_EQ(a->SetNotFocusable(true), S_OK);
    EXPECT_EQ(a->GetLayout()->tabStop, -1);
    EXPECT_EQ(a->SetNotFocusable(false), S_OK);
    EXPECT_EQ(a->GetLayout()->tabStop, 1);
    b->SetNotFocusable(true);
    EXPECT_EQ(b->GetLayout()->tabStop, -3);
    // With tab stop -3, b is sorted before a, whose stop is 1.
    EXPECT_EQ(root->GetChildren().GetAt(0, ChildOrder::Tab), b) << "sorted first";
}

// A skin may give any int as a tab stop; the lowest one has no positive counterpart.
TEST_F(Focus, TheLowestTabStopTurnsFocusableAtTheHighest)
{
    // Negating INT_MIN would overflow, so turning it focusable gives INT_MAX instead.
    RCPtr<LControl> a = Child(L"a", root, INT_MIN);
    ASSERT_TRUE(a->IsNotFocusable());
    EXPECT_EQ(a->SetNotFocusable(false), S_OK);
    EXPECT_EQ(a->GetLayout()->tabStop, INT_MAX);
    EXPECT_FALSE(a->IsNotFocusable());
}

TEST_F(Focus, FocusGoesThroughContainersAndFlagsTheAncestors)
{
    root->SetNotFocusable(false);
    RCPtr<LControl> panel = Child(L"panel", root);
    RCPtr<LControl> a = Child(L"a", panel, 1);
    RCPtr<LControl> b = Child(L"b", panel, 2);
    RCPtr<LControl> other = Child(L"other", root, 5);
    // Because panel has focusable children, it acts as a container that passes focus on rather
    // than taking it itself.
    ASSERT_TRUE(panel->HasFocusableChild());
    ASSERT_FALSE(panel->CanTakeFocus());
    // Focusing the root forwards goes down to the first child in tab order, a. Every ancestor on
    // the way is flagged as containing the focus.
    EXPECT_GE(root->SetFocus(true), 0);
    EXPECT_TRUE(a->HasFocus());
    EXPECT_TRUE(panel->ContainsFocus());
    EXPECT_TRUE(root->ContainsFocus());
    EXPECT_EQ(window->GetFocusedControl(), a);

    // SetFocus answers 1 when the focus moved and 0 when the control had it already. The flag on
    // panel is cleared once focus leaves it.
    EXPECT_EQ(other->SetFocus(true), 1);
    EXPECT_FALSE(a->HasFocus());
    EXPECT_FALSE(panel->ContainsFocus());
    EXPECT_TRUE(other->HasFocus());
    EXPECT_EQ(other->SetFocus(true), 0) << "had it already";

    // Focusing a container backwards picks its last focusable child.
    EXPECT_GE(panel->SetFocus(false), 0);
    EXPECT_TRUE(b->HasFocus()) << "backwards: the last focusable child";

    // Hiding the focused child hands the focus to the next one in its container.
    b->SetVisible(false);
    EXPECT_TRUE(a->HasFocus());
    EXPECT_FALSE(b->HasFocus());
    EXPECT_EQ(window->GetFocusedControl(), a);

    // A click on a not-focusable control focuses its nearest focusable ancestor.
    RCPtr<LControl> label = Child(L"label", other);
    label->SetNotFocusable(true);
    EXPECT_TRUE(other->CanTakeFocus()) << "the label is no focusable child, so other is no container";
    label->TakeFocusFromClick(label);
    EXPECT_TRUE(other->HasFocus());
}

TEST_F(Focus, HidingTheOnlyFocusableChildOfANotFocusableRootEndsWithoutRecursion)
{
    // Only the child can take focus, and it is a focus boundary. Hiding it must leave the focus
    // nowhere instead of bouncing between it and the root.
    root->SetNotFocusable(true);
    RCPtr<LControl> only = Child(L"only", root);
    only->SetFocusBoundary(true);
    ASSERT_TRUE(only->CanTakeFocus());
    EXPECT_EQ(only->SetFocus(true), 1);
    ASSERT_TRUE(root->ContainsFocus());
    EXPECT_FALSE(only->SetVisible(false));
    EXPECT_FALSE(root->HasFocus());
    EXPECT_EQ(only->KillFocus(), 1);
    EXPECT_EQ(root->SetFocus(true), 1);
}

TEST_F(Focus, AStaleContainsFocusFlagDoesNotStopTheFocus)
{
    RCPtr<LControl> a = Child(L"a", root);
    RCPtr<LControl> b = Child(L"b", root);
    // Detaching the focused child leaves root flagged as containing focus, but with no focused
    // child. Focusing b must still succeed and clear that stale flag.
    a->SetFocus(true);
    a->SetParent(nullptr);
    ASSERT_TRUE(root->ContainsFocus());
    ASSERT_FALSE(root->GetFocusedChild());
    EXPECT_EQ(b->SetFocus(true), 1);
    EXPECT_TRUE(b->HasFocus());
}

TEST_F(Focus, TabMovesInTabOrderAndLeavesAtTheEnds)
{
    // Tab stops 1 to 4 set the order. The hidden control is skipped by every move.
    RCPtr<LControl> a = Child(L"a", root, 1);
    RCPtr<LControl> panel = Child(L"panel", root, 2);
    RCPtr<LControl> p1 = Child(L"p1", panel, 1);
    RCPtr<LControl> p2 = Child(L"p2", panel, 2);
    RCPtr<LControl> c = Child(L"c", root, 3);
    RCPtr<LControl> hidden = Child(L"hidden", root, 4);
    hidden->SetVisible(false);

    a->SetFocus(true);
    root->MoveFocus(Tab(a));
    EXPECT_TRUE(p1->HasFocus()) << "into the container, its first child";
    panel->MoveFocus(Tab(p1, KeyCode::kShift));
    EXPECT_TRUE(a->HasFocus()) << "Shift+Tab at the first child leaves the container backwards";
    root->MoveFocus(Tab(c, KeyCode::kShift));
    EXPECT_TRUE(p2->HasFocus()) << "backwards into a container: its last child";
    panel->MoveFocus(Tab(p2));
    EXPECT_TRUE(c->HasFocus()) << "past the container's last child: its next sibling";
    panel->MoveFocus(Tab(p1, KeyCode::kCtrl));
    EXPECT_TRUE(c->HasFocus()) << "Ctrl+Tab leaves the container as a Tab from it";

    ASSERT_TRUE(window->leaving.empty());
    // From c, the last visible control, with value 0, the key is handed to the window's leaving
    // list; that parameter carries two controls. c keeps the focus.
    root->MoveFocus(Tab(c));
    ASSERT_EQ(window->leaving.size(), 1u) << "the last child with flag 0 hands the key to the window";
    EXPECT_EQ(window->leaving[0]->controls.GetCount(), 2);
    EXPECT_TRUE(c->HasFocus());

    // With value 1, moving past the end wraps round to a.
    root->MoveFocus(Tab(c, 0, 1));
    EXPECT_TRUE(a->HasFocus()) << "with the flag set the move wraps round";

    // Ctrl+Shift from a also leaves through the window, and the keyed parameter carries value 0.
    root->MoveFocus(Tab(a, KeyCode::kCtrl | KeyCode::kShift));
    ASSERT_EQ(window->leaving.size(), 2u);
    EXPECT_EQ(window->leaving[1]->keyCode.code, 0x2000009u);
    EXPECT_EQ(window->leaving[1]->value, 0);
}

TEST_F(Focus, WithoutARootWindowNothingIsAskedOfOne)
{
    // This control has no root window. Focus, the cursor, Tab moves and hiding must all work
    // without one, and hiding the focused child just drops the focus.
    RCPtr<LControl> detached = MakeAt(L"detached", 0, 0, 50, 50);
    RCPtr<LControl> a = Child(L"a", detached);
    detached->SetCursor(3);
    EXPECT_EQ(a->SetFocus(true), 1);
    EXPECT_TRUE(detached->ContainsFocus());
    detached->MoveFocus(Tab(a));
    EXPECT_FALSE(a->SetVisible(false));
    EXPECT_FALSE(a->HasFocus());
    detached->Close();
}

}
}
