// The control tree: the three child orders, attaching and detaching, deferred closing with its
// idle request, renaming, look-ups, and freeing a tree nobody holds.
#include <gtest/gtest.h>

#include <string>

#include "ControlTestHarness.h"
#include "QNFramework/Utilities/Graphics/Font.h"

namespace ControlBaseTest {
namespace {

// Every child is made under the fixture's root.
class ControlTree : public RootedTest {
protected:
    RCPtr<LControl> Child(const wchar_t* name, const RCPtr<LLayoutDescriptor>& layout)
    {
        return Make(Describe(name, layout), root);
    }

    // Builds a string from the first character of each child's name in the given order. The tests
    // therefore give every child a distinct first letter.
    std::string Names(ChildOrder order)
    {
        std::string names;
        for (int i = 0; i < root->GetChildren().GetCount(); ++i)
            names += char(root->GetChildren().GetAt(i, order)->GetName().GetBuffer()[0]);
        return names;
    }
};

// Expected "dacb". The clipping children a, c and d come before b, which does not clip. Among the
// clipping ones, a and d have no docked axis and c has one, so c follows them. Between a and d,
// the lower z (d at 1, a at 5) comes first. This puts b at drawing index 3.
TEST_F(ControlTree, DrawingOrderPutsClippingFirstThenFewerDockedAxesThenZ)
{
    struct Spec {
        const wchar_t* name;
        bool clip;
        bool xDocked;
        int z;
    };
    for (const Spec& spec : {Spec{L"a", true, false, 5}, Spec{L"b", false, false, -10}, Spec{L"c", true, true, -3},
                             Spec{L"d", true, false, 1}}) {
        RCPtr<LLayoutDescriptor> layout = LayoutAt(0, 0, 10, 10);
        layout->clipToParent = spec.clip;
        layout->xIsDocked = spec.xDocked;
        layout->zOrder = spec.z;
        Child(spec.name, layout);
    }
    EXPECT_EQ(Names(ChildOrder::Drawing), "dacb");
    EXPECT_EQ(Names(ChildOrder::Insertion), "abcd");
    EXPECT_EQ(root->GetChildIndex(root->FindChildControl(L"b"), ChildOrder::Drawing), 3);
}

// Stops 2, 0, 2 put y first. x and z tie at 2 and keep their insertion order, giving "yxz".
TEST_F(ControlTree, TabOrderBreaksTiesByInsertion)
{
    int stops[] = {2, 0, 2};
    const wchar_t* names[] = {L"x", L"y", L"z"};
    for (int i = 0; i < 3; ++i) {
        RCPtr<LLayoutDescriptor> layout = LayoutAt(0, 0, 10, 10);
        layout->tabStop = stops[i];
        Child(names[i], layout);
    }
    EXPECT_EQ(Names(ChildOrder::Tab), "yxz");
}

TEST_F(ControlTree, ChildAccessOutOfRangeOrUnknownOrderThrowsTheListsErrors)
{
    Child(L"a", LayoutAt(0, 0, 1, 1));
    auto& children = root->GetChildren();
    const auto& readOnly = static_cast<const LControl::ChildControlList&>(children);
    // Both the mutable and the const GetAt are exercised, each with an index out of range (1 with
    // one child, and -1) and with an order value outside the named ones. Each must throw a
    // runtime_error with that exact text.
    const struct {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { children.GetAt(1); }, "Runtime Error : QN::LControl::ChildControlList::GetAt : ControlBase\\Control : Line 3327"},
        {[&] { children.GetAt(0, static_cast<ChildOrder>(3)); }, "Runtime Error : QN::LControl::ChildControlList::GetAt : ControlBase\\Control : Line 3347"},
        {[&] { readOnly.GetAt(-1); }, "Runtime Error : QN::LControl::ChildControlList::GetAt : ControlBase\\Control : Line 3355"},
        {[&] { readOnly.GetAt(0, static_cast<ChildOrder>(7)); }, "Runtime Error : QN::LControl::ChildControlList::GetAt : ControlBase\\Control : Line 3375"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

// The second control is still created but is left without a parent, so the root keeps one child
// and the name still finds the first.
TEST_F(ControlTree, ASiblingOfTheSameNameStaysWithoutParent)
{
    RCPtr<LControl> first = Child(L"same", LayoutAt(0, 0, 1, 1));
    RCPtr<LControl> second = Child(L"same", LayoutAt(0, 0, 1, 1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetParent(), nullptr);
    EXPECT_EQ(root->GetChildren().GetCount(), 1);
    EXPECT_EQ(root->FindChildControl(L"same"), first);
}

// An unclipped leaf counts at the middle control and at the root. Clipping it drops both counts to
// 0. Unclipping it again and then detaching the middle takes the leaf's 1 away from the root only;
// the middle keeps its own count.
TEST_F(ControlTree, NonClippingGrandchildCountsAtEveryAncestor)
{
    RCPtr<LControl> middle = Child(L"m", LayoutAt(0, 0, 50, 50));
    RCPtr<LLayoutDescriptor> loose = LayoutAt(0, 0, 10, 10);
    loose->clipToParent = false;
    RCPtr<LControl> leaf = Make(Describe(L"leaf", loose), middle);
    EXPECT_EQ(middle->GetUnclippedDescendants(), 1);
    EXPECT_EQ(root->GetUnclippedDescendants(), 1);
    // The call returns true here, when the flag changes from false to true.
    EXPECT_EQ(leaf->SetClipToParent(true), true);
    EXPECT_EQ(middle->GetUnclippedDescendants(), 0);
    EXPECT_EQ(root->GetUnclippedDescendants(), 0);
    leaf->SetClipToParent(false);
    middle->SetParent(nullptr);
    EXPECT_EQ(root->GetUnclippedDescendants(), 0);
    EXPECT_EQ(middle->GetUnclippedDescendants(), 1);
}

// Attaching children and running idle passes leave the root's own single request untouched.
// Stopping unregisters the root from the window.
TEST_F(ControlTree, OwnIdleWorkSurvivesAttachingChildren)
{
    EXPECT_EQ(root->StartIdleNotifications(), S_OK);
    for (const wchar_t* name : {L"a", L"b", L"c"})
        Child(name, LayoutAt(0, 0, 1, 1));
    for (int pass = 0; pass < 3; ++pass)
        Idle(services, *window);
    EXPECT_EQ(root->GetIdleRequestCount(), 1);
    EXPECT_TRUE(window->IsClientRegistered(RCPtr<LNotificationReceiver>(root.Get())));
    EXPECT_EQ(root->StopIdleNotifications(), S_OK);
    EXPECT_FALSE(window->IsClientRegistered(RCPtr<LNotificationReceiver>(root.Get())));
    // Never below nothing.
    EXPECT_EQ(root->StopIdleNotifications(), E_FAIL);
    EXPECT_EQ(root->GetIdleRequestCount(), 0);
}

TEST_F(ControlTree, RemovedChildrenCloseAtTheNextIdlePassAndGiveTheRequestBack)
{
    std::vector<RCPtr<LControl>> children;
    for (const wchar_t* name : {L"a", L"b", L"c"})
        children.push_back(Child(name, LayoutAt(0, 0, 1, 1)));
    for (const auto& child : children)
        EXPECT_EQ(root->RemoveChildControl(child), S_OK);
    EXPECT_EQ(root->RemoveChildControl(MakeAt(L"stranger", 0, 0, 1, 1)), E_INVALIDARG);
    // Three removals share one idle request. A control that is not a child is refused with
    // E_INVALIDARG and adds no request.
    EXPECT_EQ(root->GetIdleRequestCount(), 1);
    // Hidden at once, still a child until the idle pass.
    EXPECT_EQ(root->FindChildControl(L"b"), children[1]);
    EXPECT_FALSE(children[1]->IsVisible());

    // The idle pass closes all three removed children, gives the request back and unregisters the
    // root.
    Idle(services, *window);
    EXPECT_FALSE(root->FindChildControl(L"b"));
    EXPECT_EQ(root->GetChildren().GetCount(), 0);
    EXPECT_EQ(root->GetIdleRequestCount(), 0);
    EXPECT_FALSE(window->IsClientRegistered(RCPtr<LNotificationReceiver>(root.Get())));
    for (const auto& child : children)
        EXPECT_EQ(child->GetParent(), nullptr);
}

// Attaching a new child under the name of one still pending removal closes the pending one at
// once. The new child joins, and no idle request is left over.
TEST_F(ControlTree, APendingChildOfTheSameNameClosesBeforeANewOneJoins)
{
    RCPtr<LControl> old = Child(L"item", LayoutAt(0, 0, 1, 1));
    root->RemoveChildControl(old);
    RCPtr<LControl> fresh = Child(L"item", LayoutAt(0, 0, 1, 1));
    EXPECT_EQ(fresh->GetParent(), root.Get());
    EXPECT_EQ(old->GetParent(), nullptr);
    EXPECT_EQ(root->GetIdleRequestCount(), 0);
}

TEST_F(ControlTree, RenameChildReportsAndRenamesLaterSiblingsReferences)
{
    RCPtr<LControl> a = Child(L"a", LayoutAt(0, 0, 10, 10));
    Child(L"b", LayoutAt(0, 0, 10, 10));
    RCPtr<LLayoutDescriptor> follower = LayoutAt(0, 0, 10, 10);
    follower->xPosition.toControl = PositionKind::Sibling;
    follower->xPosition.reference = L"a";
    follower->xMinSize = {SizeLimitKind::Named, L"a", 0, 0};
    RCPtr<LControl> c = Child(L"c", follower);

    // Renaming to the current name returns S_FALSE. Renaming to a sibling's name returns E_FAIL.
    // Renaming a non-child returns E_INVALIDARG.
    EXPECT_EQ(root->RenameChild(a, L"a"), S_FALSE);
    EXPECT_EQ(root->RenameChild(a, L"b"), E_FAIL);
    EXPECT_EQ(root->RenameChild(MakeAt(L"x", 0, 0, 1, 1), L"y"), E_INVALIDARG);
    EXPECT_EQ(root->RenameChild(a, L"first"), S_OK);
    EXPECT_EQ(root->FindChildControl(L"first"), a);
    // Only the later sibling's position reference follows the rename; its named minimum-size
    // reference still reads "a".
    EXPECT_TRUE(c->GetLayout()->xPosition.reference == L"first");
    EXPECT_TRUE(c->GetLayout()->xMinSize.reference == L"a");
}

TEST_F(ControlTree, ATreeNobodyHoldsIsFreedFromTheTop)
{
    // LeakSanitizer reports what stays. The children's links back do not keep the top: once
    // only they hold it, it lets all of them go, and a child held from outside lives on alone.
    RCPtr<LControl> top = MakeAt(L"top", 0, 0, 10, 10);
    RCPtr<LControl> child = MakeAt(L"child", 0, 0, 5, 5, top);
    MakeAt(L"other", 0, 0, 5, 5, top);
    MakeAt(L"grandchild", 0, 0, 5, 5, child);
    top = nullptr;
    // Once top is dropped, child is detached but still holds its own grandchild.
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetChildren().GetCount(), 1);
    child = nullptr;
}

// Detaches its next sibling when its font follows the parent's.
class SiblingDetacher : public LControl {
public:
    using LControl::LControl;
    // During the parent's loop over its children, this override detaches the sibling named
    // "victim". It is made before the victim, so the detaching happens in the middle of the
    // iteration.
    QNRESULT UpdateFontFromParent() override
    {
        if (LControl* parent = GetParent())
            if (RCPtr<LControl> next = parent->FindChildControl(L"victim"))
                next->SetParent(nullptr);
        return LControl::UpdateFontFromParent();
    }
};

TEST_F(ControlTree, ALoopOverChildrenSurvivesACalleeThatDetachesASibling)
{
    RCPtr<LControlDescriptor> d = Describe(L"detacher", LayoutAt(0, 0, 1, 1));
    d->SetCreateFunction(&CreateControlOfClass<SiblingDetacher>);
    Make(d, root);
    RCPtr<LControl> victim = Child(L"victim", LayoutAt(0, 0, 1, 1));
    services.defaultFont = PrivateFont();
    // A face other than the default makes ApplyFont reach each child's UpdateFontFromParent. The
    // loop must not throw even though it loses a child along the way.
    EXPECT_NO_THROW(root->ApplyFont(LFont::GetFont(L"Other Face", 12.0f, 0)));
    EXPECT_EQ(victim->GetParent(), nullptr);
}

TEST_F(ControlTree, EditTargetAndEditDefaults)
{
    RCPtr<LControl> child = Child(L"a", LayoutAt(0, 0, 1, 1));
    // A base control has no edit target and allows no edit. Calling PerformEdit anyway throws this
    // logic_error.
    EXPECT_FALSE(child->GetEditTarget());
    EXPECT_FALSE(child->CanPerformEdit(EditCommand::Copy));
    try {
        child->PerformEdit(EditCommand::Copy);
        ADD_FAILURE();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Logic Error : LControl::PerformEdit must be overridden : QN::LControl::PerformEdit : "
                               "include\\../ControlBase/Control : Line 580");
    }
}

}
}

namespace ControlBaseTest {
namespace {

TEST(MenuItemUpdater, ReachesItsControlWithoutKeepingItAlive)
{
    // A plain TEST has no fixture, so the services are installed here; they stay installed for the
    // test's scope because the constructor sets them as the control services.
    FakeServices services;
    RCPtr<LMenuItemUpdater> updater;
    {
        RCPtr<LControl> control = MakeAt(L"c", 0, 0, 1, 1);
        updater = control->GetMenuItemUpdater();
        // Repeated calls return the same updater.
        EXPECT_EQ(control->GetMenuItemUpdater(), updater);
        EXPECT_EQ(updater->GetControl(), control.Get());
        MakeAt(L"child", 0, 0, 1, 1, control);
    }
    // The control went with its last outside holder; LeakSanitizer checks it was freed.
    EXPECT_EQ(updater->GetControl(), nullptr);
}

}
}
