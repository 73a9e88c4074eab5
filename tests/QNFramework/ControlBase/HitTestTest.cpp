// Finding the control under a point: the one drawn on top wins, controls that do not clip win
// over clipping ones, and a control that shows nothing there is passed through to its children.
#include <gtest/gtest.h>

#include "ControlTestHarness.h"

namespace ControlBaseTest {
namespace {

// Each test gets a fake main window whose root control is an opaque 100 x 100 square at the
// origin, so a point that hits no child but lies inside the window finds the root.
class HitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window is made and set as the main window in `services` before any control is built,
        // and the root is attached only after it exists.
        window = FakeRootWindow::Create();
        services.mainWindow = window;
        root = Opaque(L"root", LayoutAt(0, 0, 100, 100), nullptr);
        window->SetRootControl(root);
    }
    void TearDown() override
    {
        // The root is closed while it is still attached, and only then is the window's root
        // cleared.
        root->Close();
        window->SetRootControl(nullptr);
    }

    // Builds a control of class OpaqueControl, which shows itself wherever it lies, so it can be
    // the result of a lookup, unlike a base control.
    RCPtr<LControl> Opaque(const wchar_t* name, const RCPtr<LLayoutDescriptor>& layout, const RCPtr<LControl>& parent)
    {
        RCPtr<LControlDescriptor> d = Describe(name, layout);
        d->SetCreateFunction(&CreateControlOfClass<OpaqueControl>);
        return Make(d, parent);
    }

    // Takes a point in window coordinates. It returns the control found there, or null, and writes
    // the point in that control's own coordinates to `inControl` when one is given.
    RCPtr<LControl> At(int x, int y, PointT<int>* inControl = nullptr)
    {
        PointT<int> point;
        RCPtr<LControl> found = window->FindControlAtPoint({x, y}, point, true);
        if (inControl)
            *inControl = point;
        return found;
    }

    FakeServices services;
    RCPtr<FakeRootWindow> window;
    RCPtr<LControl> root;
};

// "top" covers (10, 10)-(40, 40) at Z 5 and "under" covers (20, 20)-(50, 50) at Z 0. At (25, 25)
// both cover the point and the higher Z wins, giving a local point of 25 - 10 = 15 on each axis.
TEST_F(HitTest, TheChildDrawnOnTopWins)
{
    RCPtr<LLayoutDescriptor> high = LayoutAt(10, 10, 30, 30);
    high->zOrder = 5;
    RCPtr<LControl> top = Opaque(L"top", high, root);
    RCPtr<LControl> under = Opaque(L"under", LayoutAt(20, 20, 30, 30), root);
    PointT<int> inControl;
    EXPECT_EQ(At(25, 25, &inControl), top);
    EXPECT_EQ(inControl, PointT<int>(15, 15));
    EXPECT_EQ(At(45, 45), under);
    EXPECT_EQ(At(90, 90), root);
    // After the lookup at (90, 90), the window reports root as its hover control.
    EXPECT_EQ(window->GetHoverControl(), root);
    // x = 150 lies past the root's width of 100, so nothing is found.
    EXPECT_FALSE(At(150, 10));
}

// The overlay sits 1100 levels below "high" in Z and covers the same square, yet it is still found
// first because it does not clip.
TEST_F(HitTest, AControlThatDoesNotClipWinsOverClippingSiblings)
{
    RCPtr<LLayoutDescriptor> loose = LayoutAt(0, 0, 30, 30);
    loose->clipToParent = false;
    loose->zOrder = -100;
    RCPtr<LControl> overlay = Opaque(L"overlay", loose, root);
    RCPtr<LLayoutDescriptor> high = LayoutAt(0, 0, 30, 30);
    high->zOrder = 1000;
    Opaque(L"high", high, root);
    EXPECT_EQ(At(5, 5), overlay);
    // A non-clipping control reports its own Z as its overlay level. The clipping root reports
    // INT_MIN, below any level.
    EXPECT_EQ(overlay->GetOverlayZOrder(), -100);
    EXPECT_EQ(root->GetOverlayZOrder(), INT_MIN);
}

TEST_F(HitTest, ATransparentControlPassesThePointToItsChildren)
{
    // A base control has no looks: it shows nothing and is never the result itself.
    RCPtr<LControl> clear = MakeAt(L"clear", 10, 10, 50, 50, root);
    // "inner" lies at (5, 5) inside "clear", which is at (10, 10), so it covers window points (15,
    // 15)-(25, 25).
    RCPtr<LControl> inner = Opaque(L"inner", LayoutAt(5, 5, 10, 10), clear);
    EXPECT_EQ(At(17, 17), inner);
    EXPECT_EQ(At(40, 40), root);
    inner->SetHitTestExcluded(true);
    // Once excluded, "inner" is skipped, and the point again falls through the transparent "clear"
    // to root.
    EXPECT_EQ(At(17, 17), root);
}

TEST_F(HitTest, OnTopMeansAGreaterOverlayLevelAndTiesGoToTheLaterDrawn)
{
    RCPtr<LLayoutDescriptor> clipping = LayoutAt(0, 0, 30, 30);
    clipping->zOrder = 50;
    Opaque(L"clipping", clipping, root);
    RCPtr<LLayoutDescriptor> loose = LayoutAt(0, 0, 30, 30);
    loose->clipToParent = false;
    // "first" and "second" both keep the default Z of 0 and do not clip. "second" is made later
    // and covers (10, 10)-(40, 40).
    RCPtr<LControl> first = Opaque(L"first", loose, root);
    RCPtr<LLayoutDescriptor> same = LayoutAt(10, 10, 30, 30);
    same->clipToParent = false;
    RCPtr<LControl> second = Opaque(L"second", same, root);
    EXPECT_EQ(At(5, 5), first) << "Z 0 without clipping is over a clipping sibling at Z 50";
    EXPECT_EQ(At(15, 15), second) << "equal levels: the one drawn later, found first, stays";
    EXPECT_EQ(At(35, 35), second) << "outside the parent, a non-clipping child is still asked";
    // The right and bottom edges are outside.
    EXPECT_EQ(At(39, 39), second);
    // x = 40 is the right edge of "second" and so outside it, and no other child covers (40, 20).
    EXPECT_EQ(At(40, 20), root);
}

TEST_F(HitTest, WithNoLookShownOnlyChildrenDrawnOnTopCanBeHit)
{
    // The look added here is a null pointer. The assertion below shows that no look is current
    // after adding it, so the panel shows nothing.
    RCPtr<LControl> panel = MakeAt(L"panel", 0, 0, 60, 60, root);
    panel->AddLook(RCPtr<LLook>());
    RCPtr<LControl> clipped = Opaque(L"clipped", LayoutAt(0, 0, 20, 20), panel);
    RCPtr<LLayoutDescriptor> loose = LayoutAt(30, 30, 20, 20);
    loose->clipToParent = false;
    // Placed at panel (30, 30), the overlay covers window points (30, 30)-(50, 50).
    RCPtr<LControl> overlay = Opaque(L"overlay", loose, panel);
    ASSERT_EQ(panel->GetCurrentLookIndex(), -1);
    EXPECT_EQ(At(35, 35), overlay);
    EXPECT_EQ(At(5, 5), root) << "a clipping child that is not drawn is not hit";
    // Once a look is current, the panel's clipping children are drawn and can be hit again.
    panel->SetLook(0);
    EXPECT_EQ(At(5, 5), clipped);
}

}
}
