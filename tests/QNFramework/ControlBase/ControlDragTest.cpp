// Left drags: scrolling the own content and flicking, resizing by an edge, moving over drop
// targets, and the timed scrolling that edges and flicks run on the idle passes.
#include <climits>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ControlTestHarness.h"

namespace ControlBaseTest {
namespace {

// Takes any drop, and keeps what happened to it.
class BinControl : public OpaqueControl {
public:
    using OpaqueControl::OpaqueControl;
    bool CanAcceptDrop(const RCPtr<LControl>&) override
    {
        if (throws)
            throw std::runtime_error("drop");
        return true;
    }
    bool throws = false;
    void OnDragEnter(const RCPtr<LControl>&) override { events.push_back("enter"); }
    void OnDragOver(const RCPtr<LControl>&, const PointT<double>& point) override
    {
        events.push_back("over");
        lastOver = point;
    }
    void OnDragLeave(const RCPtr<LControl>&) override { events.push_back("leave"); }
    void OnDrop(const RCPtr<LControl>&) override { events.push_back("drop"); }

    std::vector<std::string> events;
    PointT<double> lastOver;
};

// Keeps the pointer of each drag move it is given.
class FollowerControl : public OpaqueControl {
public:
    using OpaqueControl::OpaqueControl;
    void OnDragMove(const RCPtr<LPointWithModifiersParam>& param) override
    {
        moves.push_back({param->x, param->y});
    }
    std::vector<PointT<int>> moves;
};

class ControlDrag : public RootedTest {
protected:
    RCPtr<LControl> Make(const wchar_t* name, const RCPtr<LLayoutDescriptor>& layout,
                         LControlCreateFunction create = &CreateControlOfClass<OpaqueControl>)
    {
        RCPtr<LControlDescriptor> d = Describe(name, layout);
        d->SetCreateFunction(create);
        return ControlBaseTest::Make(d, root);
    }

    // Presses at `at`, chooses the drag mode as a listener would, and moves in `steps` steps of
    // (dx, dy) every `ms` milliseconds.
    void Drag(const RCPtr<LControl>& control, PointT<int> at, DragMode mode, DragAxes axes, int steps, int dx, int dy,
              std::uint32_t ms)
    {
        hand.Press(control, at.x, at.y);
        control->SetDragMode(mode, axes);
        for (int i = 1; i <= steps; ++i)
            hand.Move(control, at.x + i * dx, at.y + i * dy, ms);
    }

    PointerHand hand{window, services};
};

TEST_F(ControlDrag, ScrollingTheContentFollowsThePointerAndAFastReleaseFlicks)
{
    struct Case {
        const char* what;
        int pixelsPer10Ms;
        std::uint32_t releaseAfterMs;
        bool flicks;
    };
    const Case cases[] = {
        {"1200 px/s, released 50 ms after the last move", 12, 50, true},
        {"1200 px/s, released 150 ms after the last move", 12, 150, false},
        {"900 px/s", 9, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RCPtr<LControl> pad = Make(L"pad", LayoutAt(10, 10, 100, 60));
        Drag(pad, {90, 30}, DragMode::ScrollContent, DragAxes::X, 6, -c.pixelsPer10Ms, 0, 10);
        EXPECT_EQ(pad->GetScrollOffset().x, 6 * c.pixelsPer10Ms) << "the content stays under the pointer";
        EXPECT_EQ(pad->GetScrollOffset().y, 0) << "Y is not allowed";
        services.clock.Advance(c.releaseAfterMs);
        hand.Release(pad, 90 - 6 * c.pixelsPer10Ms, 30);
        EXPECT_EQ(pad->IsFlicking(0), c.flicks);
        EXPECT_FALSE(pad->IsFlicking(1));
        pad->Close();
    }
}

TEST_F(ControlDrag, AFlickKeepsItsSpeedForASecondThenSlowsToAStop)
{
    RCPtr<LControl> pad = Make(L"pad", LayoutAt(10, 10, 100, 60));
    Drag(pad, {90, 30}, DragMode::ScrollContent, DragAxes::X | DragAxes::Y, 6, -12, 0, 10);
    hand.Release(pad, 18, 30);
    ASSERT_TRUE(pad->IsFlicking(0));
    const double speed = pad->GetAutoScrollSpeed(0);
    EXPECT_GT(speed, 1000);
    const double before = pad->GetScrollOffset().x;
    for (int i = 0; i < 30; ++i) // 990 ms
        Idle(services, *window);
    EXPECT_EQ(pad->GetAutoScrollSpeed(0), speed);
    EXPECT_NEAR(pad->GetScrollOffset().x - before, speed * 0.99, 1.0) << "no pixel lost to rounding";
    // Past the second: each pass slows it by 1000 px/s per second of that pass.
    Idle(services, *window, 40);
    EXPECT_EQ(pad->GetAutoScrollSpeed(0), speed - 40);
    Idle(services, *window);
    EXPECT_EQ(pad->GetAutoScrollSpeed(0), speed - 73);
    for (int i = 0; i < 100 && pad->IsAutoScrolling(0); ++i)
        Idle(services, *window);
    EXPECT_FALSE(pad->IsAutoScrolling(0));
    EXPECT_FALSE(pad->IsFlicking(0));
    EXPECT_EQ(pad->GetIdleRequestCount(), 0);
}

TEST_F(ControlDrag, ResizingByTheTopEdgeKeepsOnePixel)
{
    struct Case {
        int dragDown;
        RectT<double> expected;
    };
    const Case cases[] = {
        {10, {20, 20, 100, 50}},
        {85, {20, 69, 100, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dragDown);
        RCPtr<LControl> pad = Make(L"pad", LayoutAt(20, 10, 100, 60));
        Drag(pad, {50, 0}, DragMode::ResizeAndScrollParent, DragAxes::TopEdge, 1, 0, c.dragDown, 10);
        EXPECT_EQ(pad->GetRect(), c.expected);
        hand.Release(pad, 50, 0);
        pad->Close();
    }
}

TEST_F(ControlDrag, MovingOntoADropTargetDropsThenLeavesAndRestoresClipping)
{
    for (const bool clippedBefore : {true, false}) {
        SCOPED_TRACE(clippedBefore);
        RCPtr<LLayoutDescriptor> sourceLayout = LayoutAt(10, 10, 30, 30);
        sourceLayout->clipToParent = clippedBefore;
        RCPtr<LControl> source = Make(L"source", sourceLayout);
        RCPtr<BinControl> bin(static_cast<BinControl*>(
            Make(L"bin", LayoutAt(120, 10, 60, 60), &CreateControlOfClass<BinControl>).Get()));
        window->cursors.clear();

        Drag(source, {5, 5}, DragMode::MoveOverDropTargets, DragAxes::X | DragAxes::Y, 1, 120, 20, 10);
        EXPECT_FALSE(source->ClipsToParent()) << "drawn outside its parent while dragged";
        EXPECT_EQ(source->GetRect(), RectT<double>(130, 30, 30, 30));
        EXPECT_EQ(source->GetCurrentDropTarget(), bin);
        EXPECT_EQ(bin->events, (std::vector<std::string>{"enter", "over"}));
        EXPECT_EQ(bin->lastOver, PointT<double>(15, 25));
        EXPECT_EQ(window->cursors.back(), 2) << "drop-move";

        hand.Release(source, 5, 5);
        EXPECT_EQ(bin->events, (std::vector<std::string>{"enter", "over", "drop", "leave"}));
        EXPECT_EQ(source->ClipsToParent(), clippedBefore);
        EXPECT_FALSE(source->GetCurrentDropTarget());
        EXPECT_EQ(window->cursors.back(), 1) << "the arrow";
        EXPECT_EQ(source->GetRect(), RectT<double>(130, 30, 30, 30)) << "stays where it was dropped";
        EXPECT_FALSE(source->IsHitTestExcluded());
        source->Close();
        bin->Close();
    }
}

TEST_F(ControlDrag, LeavingADropTargetShowsNoDrop)
{
    RCPtr<LControl> source = Make(L"source", LayoutAt(10, 10, 30, 30));
    RCPtr<BinControl> bin(static_cast<BinControl*>(
        Make(L"bin", LayoutAt(120, 10, 60, 60), &CreateControlOfClass<BinControl>).Get()));
    Drag(source, {5, 5}, DragMode::MoveOverDropTargets, DragAxes::X | DragAxes::Y, 1, 120, 20, 10);
    // Back to the window's (15, 15), in the moved control's coordinates.
    hand.Move(source, 15 - 130, 15 - 30, 10);
    EXPECT_EQ(bin->events, (std::vector<std::string>{"enter", "over", "leave"}));
    EXPECT_EQ(window->cursors.back(), 3) << "no-drop";
    hand.Release(source, 0, 0);
    EXPECT_EQ(bin->events.size(), 3u) << "no drop without a target";
}

// While dragged the control is docked (it stays under the pointer when the parent scrolls); at
// the drop it goes back to the parent's content, where it was let go.
TEST_F(ControlDrag, AMovedControlInAScrolledParentStaysWhereItWasDropped)
{
    root->SetScrollOffset({20, 0});
    RCPtr<LControl> source = Make(L"source", LayoutAt(30, 10, 20, 20));
    const RectT<double> before = source->GetRect();
    Drag(source, {5, 5}, DragMode::MoveOverDropTargets, DragAxes::X | DragAxes::Y, 1, 40, 10, 10);
    EXPECT_EQ(source->GetRect().x - before.x, 40);
    hand.Release(source, 0, 0);
    EXPECT_FALSE(source->GetLayout()->xIsDocked);
    EXPECT_EQ(source->GetRect(), RectT<double>(before.x + 40, before.y + 10, 20, 20));
}

// A control outside its parent's clipping does not pass the search to its parent but to what
// lies beneath it; the controls set aside for that are hit-testable again afterwards, also when
// a candidate throws.
TEST_F(ControlDrag, TheDropTargetBeneathAnUnclippedControl)
{
    RCPtr<BinControl> bin(static_cast<BinControl*>(
        Make(L"bin", LayoutAt(100, 10, 60, 60), &CreateControlOfClass<BinControl>).Get()));
    RCPtr<LLayoutDescriptor> looseLayout = LayoutAt(110, 20, 20, 20);
    looseLayout->clipToParent = false;
    RCPtr<LControl> loose = Make(L"loose", looseLayout);
    RCPtr<LControl> dragged = Make(L"dragged", LayoutAt(0, 0, 10, 10));
    RCPtr<LControl> target;
    loose->GetDropTarget(target, dragged, {115, 25});
    EXPECT_EQ(target, bin);
    EXPECT_FALSE(loose->IsHitTestExcluded());
    EXPECT_FALSE(dragged->IsHitTestExcluded());

    bin->throws = true;
    EXPECT_THROW(loose->GetDropTarget(target, dragged, {115, 25}), std::runtime_error);
    EXPECT_FALSE(loose->IsHitTestExcluded());
    EXPECT_FALSE(dragged->IsHitTestExcluded());
    // Nothing accepts beneath it: the search ends.
    loose->GetDropTarget(target, dragged, {190, 90});
    EXPECT_FALSE(target);
}

TEST_F(ControlDrag, NearAnEdgeTheParentScrolls)
{
    RCPtr<LControl> pad = Make(L"pad", LayoutAt(10, 10, 20, 20));
    // The pointer at the window's x 170: the start of the 30-pixel zone, depth 0.
    Drag(pad, {5, 5}, DragMode::MoveAndScrollParent, DragAxes::X, 1, 155, 0, 10);
    ASSERT_TRUE(root->IsAutoScrolling(0));
    EXPECT_EQ(root->GetAutoScrollSpeed(0), 15);
    EXPECT_FALSE(root->IsAutoScrolling(1)) << "Y is not dragged";
    // 15 px/s on 33 ms ticks is half a pixel a tick: it must add up, not round away.
    window->pointer = {170, 15};
    for (int i = 0; i < 10; ++i)
        Idle(services, *window);
    EXPECT_EQ(root->GetScrollOffset().x, 5);
    EXPECT_EQ(pad->GetRect().x + 5, root->GetScrollOffset().x + 170) << "the control follows the pointer";

    // Near the left edge: towards it, faster the deeper.
    hand.Move(pad, 10 - int(pad->GetRect().x) + int(root->GetScrollOffset().x), 5, 10);
    EXPECT_EQ(root->GetAutoScrollSpeed(0), -(20 + 1) * 15);
    // Past the limits the offset is held there, and that axis stops scrolling.
    hand.Move(pad, 400, 5, 10);
    EXPECT_FALSE(root->IsAutoScrolling(0));
    hand.Release(pad, 0, 0);
}

TEST_F(ControlDrag, TheEndOfADragStopsTheParentsScrolling)
{
    RCPtr<LControl> pad = Make(L"pad", LayoutAt(10, 10, 20, 20));
    Drag(pad, {5, 5}, DragMode::MoveAndScrollParent, DragAxes::X, 1, 180, 0, 10);
    ASSERT_TRUE(root->IsAutoScrolling(0));
    hand.Release(pad, 0, 0);
    EXPECT_FALSE(root->IsAutoScrolling(0));
    EXPECT_EQ(root->GetIdleRequestCount(), 0);
}

// A scroll range whose highest lies below its lowest holds the offset at the lowest.
TEST_F(ControlDrag, TimedScrollingWithAnEmptyRangeStaysAtTheLowest)
{
    EXPECT_EQ(root->StartAutoScroll(0, 500, -10, 0, nullptr), S_OK);
    Idle(services, *window, 100);
    EXPECT_EQ(root->GetScrollOffset(), PointT<double>(0, 0));
    EXPECT_EQ(root->StopAutoScroll(0), S_OK);
    EXPECT_EQ(root->StopAutoScroll(0), S_FALSE);
    EXPECT_EQ(root->StartAutoScroll(2, 1, 1, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(root->GetIdleRequestCount(), 0);
}

// A speed or bound that is not a number must not start scrolling: it would become the offset.
TEST_F(ControlDrag, TimedScrollingRefusesValuesThatAreNotFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double speed, highest, lowest;
    } cases[] = {{nan, 100, 0}, {inf, 100, 0}, {-inf, 100, 0}, {500, nan, 0}, {500, inf, 0}, {500, 100, nan},
                 {500, 100, -inf}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " " << c.highest << " " << c.lowest);
        EXPECT_EQ(root->StartAutoScroll(1, c.speed, c.highest, c.lowest, nullptr), E_INVALIDARG);
        EXPECT_FALSE(root->IsAutoScrolling(1));
    }
    Idle(services, *window, 100);
    EXPECT_EQ(root->GetScrollOffset(), PointT<double>(0, 0));
    EXPECT_EQ(root->GetIdleRequestCount(), 0);
}

// The dragged control that follows a timed scroll gets the pointer in its own coordinates; from
// a control far outside the int range that must saturate, not overflow.
TEST_F(ControlDrag, AFarAwayDraggedControlGetsTheSaturatedPointer)
{
    RCPtr<LControl> far = Make(L"far", LayoutAt(-3e9, 0, 10, 10), &CreateControlOfClass<FollowerControl>);
    window->pointer = {10, 10};
    ASSERT_EQ(root->StartAutoScroll(0, 500, 100, 0, far), S_OK);
    Idle(services, *window, 100);
    const std::vector<PointT<int>>& moves = static_cast<FollowerControl&>(*far).moves;
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, INT_MAX);
    root->StopAutoScroll(0);
}

}
}
