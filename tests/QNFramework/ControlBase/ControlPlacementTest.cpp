// Placement: the layout rules, size limits and text-driven growth, applying a rectangle to the
// control, its children and later siblings, clipping counts, scrolling and the children's bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "ControlTestHarness.h"
#include "QNFramework/Utilities/Graphics/Font.h"

namespace ControlBaseTest {
namespace {

// Counts its re-placements.
class CountingControl : public LControl {
public:
    using LControl::LControl;
    // Counts each re-placement, then lets LControl do the real work, so tests can tell whether a
    // size change reached a child.
    QNRESULT UpdatePlacement() override
    {
        ++placements;
        return LControl::UpdatePlacement();
    }
    int placements = 0;
};

class ControlPlacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        services.defaultFont = LFont::GetFont(L"Test Face", 10.0f, 0);
        window = FakeRootWindow::Create();
        services.mainWindow = window;
        // The root is 100 by 50, and every expected rectangle below is measured against that
        // client area.
        root = MakeAt(L"root", 0, 0, 100, 50);
        window->SetRootControl(root);
    }
    void TearDown() override
    {
        root->Close();
        window->SetRootControl(nullptr);
    }

    RCPtr<CountingControl> Counting(const wchar_t* name, const RCPtr<LLayoutDescriptor>& layout)
    {
        RCPtr<LControlDescriptor> d = Describe(name, layout);
        d->SetCreateFunction(&CreateControlOfClass<CountingControl>);
        return RCPtr<CountingControl>::DynamicCast(Make(d, root));
    }

    FakeServices services;
    // Text is measured by a fixed measurer; the cases below count 10 px per character, so twelve
    // characters give 120 px.
    ScopedMeasurer measurer{RCPtr<LMeasurementRenderer>(new FixedMeasurer())};
    RCPtr<FakeRootWindow> window;
    RCPtr<LControl> root;
};

struct PlacementCase {
    const char* what;
    LPlacementRule x;
    LSizeRule width;
    RectT<double> expected;  // x and width only; y and height stay 0 and 16
};

TEST_F(ControlPlacement, RulesPlaceAgainstParentClientAndSiblings)
{
    MakeAt(L"sib", 30, 5, 25, 10, root);
    // Each x rule starts with the anchor, the fraction of the width placed on the position.
    // Examples: 0.125 of the parent's 100 gives 12.5, rounded to 13. An anchor of 1 puts the right
    // edge at 100 - 15 = 85 and the left at 75.
    const PlacementCase cases[] = {
        {"absolute in the client", {0, PositionKind::Client, L"", 0, 7, false}, {SizeKind::Self, L"", 0, 20}, {7, 0, 20, 16}},
        {"a fraction of the parent, rounded", {0, PositionKind::Parent, L"", 0.125f, 0, false}, {SizeKind::Self, L"", 0, 10}, {13, 0, 10, 16}},
        {"right edge 15 from the client's", {1, PositionKind::Client, L"", 1, -15, false}, {SizeKind::Self, L"", 0, 10}, {75, 0, 10, 16}},
        {"centred", {0.5f, PositionKind::Client, L"", 0.5f, 0, false}, {SizeKind::Self, L"", 0, 10}, {45, 0, 10, 16}},
        {"sized like a sibling", {0, PositionKind::Sibling, L"sib", 0, 0, false}, {SizeKind::Sibling, L"sib", 1, 0}, {30, 0, 25, 16}},
        {"negative self size", {0, PositionKind::Client, L"", 0, 0, false}, {SizeKind::Self, L"", 0, -5}, {0, 0, 0, 16}},
        {"end point on the position", {0, PositionKind::Client, L"", 0, 40, false}, {SizeKind::Client, L"", 0, 40}, {40, 0, 0, 16}},
        {"end before the start, anchor 0", {0, PositionKind::Client, L"", 0, 40, false}, {SizeKind::Client, L"", 0, 10}, {40, 0, 0, 16}},
        {"end before the start, anchor 1", {1, PositionKind::Client, L"", 0, 40, false}, {SizeKind::Client, L"", 0, 10}, {10, 0, 30, 16}},
        // The anchor is the middle: the end point is as far on the other side of it.
        {"end after the middle, anchor 0.5", {0.5f, PositionKind::Client, L"", 0, 20, false}, {SizeKind::Client, L"", 0, 60}, {-20, 0, 80, 16}},
        {"end before the middle, anchor 0.5", {0.5f, PositionKind::Client, L"", 0, 40, false}, {SizeKind::Client, L"", 0, 10}, {10, 0, 60, 16}},
        {"unknown sibling", {0, PositionKind::Sibling, L"none", 0.5f, 3, false}, {SizeKind::Self, L"", 0, 4}, {3, 0, 4, 16}},
    };
    // A Client size rule names an end point, not a width. With anchor 0, an end before the start
    // gives width 0. With anchor 1 the position is the right edge, so 40 and 10 give x 10, width
    // 30. With anchor 0.5 the position is the middle, so 20 and 60 give a half-width of 40, x -20,
    // width 80. An unknown sibling leaves only the absolute 3.
    for (const PlacementCase& c : cases) {
        RCPtr<LLayoutDescriptor> layout = LLayoutDescriptor::Create();
        layout->xPosition = c.x;
        layout->xSize = c.width;
        layout->ySize = {SizeKind::Self, L"", 0, 16};
        RectT<double> out;
        ASSERT_EQ(ComputeControlPlacement(layout, root.Get(), {}, {}, {}, out), S_OK) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
    RectT<double> untouched(1, 2, 3, 4);
    // A null layout fails with E_INVALIDARG before out is written.
    EXPECT_EQ(ComputeControlPlacement(nullptr, root.Get(), {}, {}, {}, untouched), E_INVALIDARG);
    EXPECT_EQ(untouched, RectT<double>(1, 2, 3, 4));
}

TEST_F(ControlPlacement, LimitsKeepTheAnchorPoint)
{
    RCPtr<LLayoutDescriptor> layout = LayoutAt(50, 0, 10, 10);
    // Anchor 1 makes x 50 the right edge; the minimum of 30 then widens the control to the left,
    // from x 40 to x 20.
    layout->xPosition.anchor = 1;
    layout->xMinSize = {SizeLimitKind::Self, L"", 0, 30};
    layout->yMaxSize = {SizeLimitKind::Self, L"", 0, 0};
    RCPtr<LControl> grows = Make(Describe(L"grows", layout), root);
    // Anchored at its right edge (50): the minimum grows it to the left; max 0 is no limit.
    EXPECT_EQ(grows->GetRect(), RectT<double>(20, 0, 30, 10));

    RCPtr<LLayoutDescriptor> capped = LayoutAt(0, 0, 80, 10);
    // The requested 80 exceeds the maximum, so the width is cut to 60.
    capped->xMaxSize = {SizeLimitKind::Self, L"", 0, 60};
    EXPECT_EQ(Make(Describe(L"capped", capped), root)->GetRect().width, 60);
}

struct ExpandCase {
    const char* what;
    float rightRel;
    int rightAbs;
    double maxWidth;
    double width;
};

TEST_F(ControlPlacement, ExpandGrowsForTheTextUnlessTheTextAreaCannotWiden)
{
    // The label is 60 wide with a text area 10 narrower; 120 px of text in a 50 px area lacks 70,
    // so the label grows to 130. With rightRel 0 the area ends at 50 whatever the width, so
    // widening would not help and the label stays 60.
    const ExpandCase cases[] = {
        {"grows by what the text lacks", 1, -10, 0, 130},
        {"stopped by the maximum", 1, -10, 100, 100},
        {"text area of fixed width: no growth", 0, 50, 0, 60},
    };
    for (const ExpandCase& c : cases) {
        RCPtr<LLookDescriptor> look = LLookDescriptor::Create(L"look");
        LookTextProperties text;
        text.rightRel = c.rightRel;
        text.rightAbs = c.rightAbs;
        text.bottomRel = 1;
        look->SetTextProperties(text, nullptr);
        RCPtr<LLookList> looks = LLookList::Create();
        looks->AddItem(look);
        RCPtr<LSkinDescriptor> skin = LSkinDescriptor::Create(L"s");
        skin->lookList = looks;

        RCPtr<LLayoutDescriptor> layout = LayoutAt(0, 0, 60, 20);
        layout->textOverflowXType = TextOverflow::Expand;
        layout->xMaxSize = {SizeLimitKind::Self, L"", 0, c.maxWidth};
        RCPtr<LControlDescriptor> d = Describe(L"label", layout);
        d->SetSkin(skin);
        RCPtr<LControl> label = Make(d, root);
        label->ChangeText(L"twelve chars");  // 120 px
        EXPECT_TRUE(std::isfinite(label->GetRect().width)) << c.what;
        EXPECT_EQ(label->GetRect().width, c.width) << c.what;
        // The text wraps only when a maximum exists, as in the capped case where a 90 px area
        // still leaves it 30 short.
        EXPECT_EQ(label->GetLook()->GetLabelText()->GetWrap(), c.maxWidth > 0) << c.what;
        label->Close();
    }
}

TEST_F(ControlPlacement, ATinySizeChangeIsStoredWithoutReplacingChildren)
{
    // At width 1 a change of 1e-15 is representable; it stays below the size threshold.
    RCPtr<LControl> box = MakeAt(L"box", 0, 0, 1, 40, root);
    RCPtr<LLayoutDescriptor> filling = LayoutAt(0, 0, 0, 0);
    filling->xSize = {SizeKind::Client, L"", 1, 0};
    RCPtr<LControlDescriptor> d = Describe(L"fill", filling);
    d->SetCreateFunction(&CreateControlOfClass<CountingControl>);
    auto child = RCPtr<CountingControl>::DynamicCast(Make(d, box));
    const int before = child->placements;
    window->invalidated.clear();
    // The width is stored and the window invalidated, but the fill child, sized to the whole
    // client, keeps its old placement count.
    EXPECT_EQ(box->SetRect({0, 0}, {1 + 1e-15, 40}), S_OK);
    EXPECT_EQ(box->GetRect().width, 1 + 1e-15);
    EXPECT_EQ(child->placements, before);
    EXPECT_FALSE(window->invalidated.empty());
    window->invalidated.clear();
    EXPECT_EQ(box->SetRect({0, 0}, {1 + 1e-15, 40}), S_FALSE);
    EXPECT_TRUE(window->invalidated.empty());
    // A real change re-places the child, which then fills the new 50.
    EXPECT_EQ(box->SetRect({0, 0}, {50, 40}), S_OK);
    EXPECT_GT(child->placements, before);
    EXPECT_EQ(child->GetRect().width, 50);
}

TEST_F(ControlPlacement, LaterSiblingsAreReplacedUntilOneChanges)
{
    MakeAt(L"a", 0, 0, 10, 10, root);
    // b sits 5 right of a's x and at y 20; c sits at b's x, so a change to a can ripple through
    // both.
    RCPtr<LLayoutDescriptor> b = LayoutAt(5, 0, 10, 10);
    b->xPosition.toControl = PositionKind::Sibling;
    b->xPosition.reference = L"a";
    b->yPosition.abs = 20;
    RCPtr<CountingControl> bControl = Counting(L"b", b);
    RCPtr<LLayoutDescriptor> c = LayoutAt(0, 0, 10, 10);
    c->xPosition.toControl = PositionKind::Sibling;
    c->xPosition.reference = L"b";
    RCPtr<CountingControl> cControl = Counting(L"c", c);
    const int cBefore = cControl->placements;
    // A moves down only: B (placed by A's x) does not change, C is still re-placed.
    root->FindChildControl(L"a")->SetRect({0, 5}, {10, 10});
    EXPECT_EQ(bControl->GetRect().x, 5);
    // c is re-placed even though b kept x 5.
    EXPECT_GT(cControl->placements, cBefore);
    // A moves right: B follows, and C after it.
    root->FindChildControl(L"a")->SetRect({3, 5}, {10, 10});
    // a at x 3 puts b at 3 + 5 = 8, and c at b's x.
    EXPECT_EQ(bControl->GetRect().x, 8);
    EXPECT_EQ(cControl->GetRect().x, 8);
}

TEST_F(ControlPlacement, ScrollOffsetIsRoundedAndAnnouncedOnlyWhenItChanges)
{
    RCPtr<LLayoutDescriptor> docked = LayoutAt(4, 4, 10, 10);
    docked->xIsDocked = true;
    RCPtr<LControl> dockedChild = Make(Describe(L"docked", docked), root);
    RCPtr<LControl> content = MakeAt(L"content", 4, 4, 10, 10, root);
    RCPtr<Recorder> scrolls = Recorder::Listen(root, kNidScrollOffsetChange);
    window->pointer = {20, 20};

    // Halves round away from zero: 10.5 becomes 11 and -2.5 becomes -3.
    root->SetScrollOffset({10.5, -2.5});
    EXPECT_EQ(root->GetScrollOffset().x, 11);
    EXPECT_EQ(root->GetScrollOffset().y, -3);
    // 10.6 and -3.4 round to the same 11 and -3, so no second notification is sent; the pointer at
    // (20, 20) is hit-tested once, on the real change.
    root->SetScrollOffset({10.6, -3.4});
    EXPECT_EQ(scrolls->received.size(), 1u);
    EXPECT_EQ(window->hitTests, 1);
    // Docked on X: stays put horizontally, moves with the content vertically.
    RectT<double> at;
    // The docked child keeps x 4 while its y moves by the -3 offset to 7; the content child moves
    // on both axes, 4 - 11 = -7.
    dockedChild->GetRectInRootWindow(at);
    EXPECT_EQ(at.x, 4);
    EXPECT_EQ(at.y, 7);
    content->GetRectInRootWindow(at);
    EXPECT_EQ(at.x, -7);
    EXPECT_EQ(at.y, 7);
}

TEST_F(ControlPlacement, ChildrenBoundsCountUndockedChildrenOnly)
{
    RectT<double> bounds;
    // With no children the bounds come back as a sentinel of INT_MAX origin and size 1.
    root->GetChildrenBounds(bounds);
    EXPECT_EQ(bounds, RectT<double>(2147483647, 2147483647, 1, 1));
    RCPtr<LLayoutDescriptor> docked = LayoutAt(0, 0, 10, 10);
    docked->yIsDocked = true;
    // A child docked on Y is left out of the bounds, so the sentinel is unchanged.
    Make(Describe(L"docked", docked), root);
    root->GetChildrenBounds(bounds);
    EXPECT_EQ(bounds, RectT<double>(2147483647, 2147483647, 1, 1));
    MakeAt(L"a", 5, 6, 10, 10, root);
    MakeAt(L"b", 20, -4, 5, 5, root);
    // a spans x 5..15 and y 6..16, while b spans x 20..25 and y -4..1. The union is x 5..25 and y
    // -4..16, so 20 by 20.
    root->GetChildrenBounds(bounds);
    EXPECT_EQ(bounds, RectT<double>(5, -4, 20, 20));
    // Far apart: the extent is taken in 64 bits.
    MakeAt(L"far", 2147483000.0, 0, 2000, 1, root);
    root->GetChildrenBounds(bounds);
    // The right edge 2147485000 lies past INT_MAX, so a 32-bit extent would overflow.
    EXPECT_EQ(bounds.width, 2147483000.0 + 2000 - 5);
}

TEST_F(ControlPlacement, ShrinkingAFocusedControlToNothing)
{
    // A control's own rules decide its size, so the rules are what shrink it.
    const LPlacementRule at{};
    const LSizeRule nothing{SizeKind::Self, L"", 0, 0};
    RCPtr<LControl> child = MakeAt(L"c", 0, 0, 10, 10, root);
    child->SetFocus(true);
    // Axis 0 is x; at zero width the child loses the focus to its parent root.
    child->SetAxisPlacement(0, at, nothing);
    EXPECT_EQ(child->GetRect().width, 0);
    EXPECT_TRUE(root->HasFocus());
    EXPECT_FALSE(child->HasFocus());
    // A top control has no parent to hand the focus to.
    child->SetAxisPlacement(0, at, {SizeKind::Self, L"", 0, 10});
    child->SetFocus(true);
    // root's size drives the window's client rectangle, which shrinks to nothing with it.
    root->SetPlacement(at, nothing, at, nothing);
    EXPECT_EQ(root->GetRect(), RectT<double>(0, 0, 0, 0));
    EXPECT_EQ(window->GetClientRectOnScreen(), RectT<int>(0, 0, 0, 0));
}

TEST_F(ControlPlacement, PreferredSizeIsWhatTheLimitsAloneGive)
{
    RCPtr<LLayoutDescriptor> layout = LayoutAt(0, 0, 0, 0);
    layout->xSize = {SizeKind::Client, L"", 1, 0};
    layout->xMinSize = {SizeLimitKind::Self, L"", 0, 24};
    layout->yMinSize = {SizeLimitKind::Self, L"", 0, 12};
    RCPtr<LControl> control = Make(Describe(L"p", layout), root);
    // A Client size with relative 1 fills the root's 100 px width.
    EXPECT_EQ(control->GetRect().width, 100);
    PointT<double> preferred;
    // The preferred size comes from the minimum limits alone, 24 by 12, and reading it leaves the
    // placed width of 100 untouched.
    control->GetPreferredSize(preferred);
    EXPECT_EQ(preferred.x, 24);
    EXPECT_EQ(preferred.y, 12);
    EXPECT_EQ(control->GetRect().width, 100);
    PointT<double> maximum;
    control->GetMaximumSize(maximum);
    EXPECT_EQ(maximum.x, 0);
}

}
}

namespace ControlBaseTest {
namespace {

// When hasText is set, the single look's text area covers the whole control; otherwise the look
// has no text properties.
RCPtr<LSkinDescriptor> SkinWithOneLook(bool hasText)
{
    RCPtr<LLookDescriptor> look = LLookDescriptor::Create(L"look");
    if (hasText) {
        LookTextProperties text;
        text.rightRel = 1;
        text.bottomRel = 1;
        look->SetTextProperties(text, nullptr);
    }
    RCPtr<LLookList> looks = LLookList::Create();
    looks->AddItem(look);
    RCPtr<LSkinDescriptor> skin = LSkinDescriptor::Create(L"s");
    skin->lookList = looks;
    return skin;
}

TEST_F(ControlPlacement, TextIsTruncatedWhenItsFirstLineIsWiderThanTheTextArea)
{
    struct Case {
        const char* what;
        bool looks;
        bool hasText;
        double width;
        bool truncated;
    };
    // The text measures 60 px, so a 50 px area truncates it and 70 does not. With no looks nothing
    // is truncated, while a look without a text area reports truncation even at 500.
    const Case cases[] = {
        {"narrower than the text", true, true, 50, true},
        {"wider than the text", true, true, 70, false},
        {"no looks", false, false, 10, false},
        {"a look without text", true, false, 500, true},
    };
    for (const Case& c : cases) {
        RCPtr<LControlDescriptor> d = Describe(L"t", LayoutAt(0, 0, c.width, 20));
        if (c.looks)
            d->SetSkin(SkinWithOneLook(c.hasText));
        RCPtr<LControl> control = Make(d, root);
        control->ChangeText(L"abcdef");  // 60 px
        EXPECT_EQ(control->IsTextTruncated(), c.truncated) << c.what;
        control->Close();
    }
}

TEST_F(ControlPlacement, PointsAndAreasMapThroughParentsAndScrolling)
{
    RCPtr<LControl> panel = MakeAt(L"panel", 10, 20, 50, 50, root);
    RCPtr<LControl> inner = MakeAt(L"inner", 5, 5, 10, 10, panel);
    RCPtr<LControl> other = MakeAt(L"other", 30, 0, 10, 10, root);
    // The panel's scroll offset of (2, 3) shifts inner to 10 + 5 - 2 and 20 + 5 - 3 in the root
    // window.
    panel->SetScrollOffset({2, 3});
    PointT<double> position;
    inner->GetPositionInRootWindow(position);
    EXPECT_EQ(position, PointT<double>(13, 22));
    RectT<double> area;
    inner->GetParentArea(area);
    // The parent's area is given in the child's coordinates, -(5 - 2) and -(5 - 3), with the
    // panel's 50 by 50 size.
    EXPECT_EQ(area, RectT<double>(-3, -2, 50, 50));
    PointT<double> point(1, 1);
    // A point at (1, 1) in other, which sits at (30, 0), is (31, 1) in the root window, less
    // inner's (13, 22).
    inner->MapPointFromControl(*other, point);
    EXPECT_EQ(point, PointT<double>(1 + 30 - 13, 1 + 0 - 22));
}

}
}
