// Pointer input of a control: press, release and click with capture, the drag threshold, the
// wheel chain and the cursor.
#include <stdexcept>

#include <gtest/gtest.h>

#include "ControlTestHarness.h"

namespace ControlBaseTest {
namespace {

// Answers wheel turns as told, and counts them.
class WheelControl : public OpaqueControl {
public:
    using OpaqueControl::OpaqueControl;
    QNRESULT OnVerticalWheel(const RCPtr<LMouseWheelParam>&) override
    {
        ++turns;
        if (throws)
            throw std::runtime_error("wheel");
        return answer;
    }
    QNRESULT answer = S_FALSE;
    bool throws = false;
    int turns = 0;
};

template <class T>
RCPtr<T> MakeOf(const wchar_t* name, const RCPtr<LLayoutDescriptor>& layout, const RCPtr<LControl>& parent)
{
    RCPtr<LControlDescriptor> d = Describe(name, layout);
    d->SetCreateFunction(&CreateControlOfClass<T>);
    return RCPtr<T>(static_cast<T*>(Make(d, parent).Get()));
}

class ControlMouse : public RootedTest {
protected:
    void SetUp() override
    {
        RootedTest::SetUp();
        pad = MakeAt(L"pad", 10, 10, 100, 60, root);
        log = NidLog::Listen(pad, {kNidMouseDown, kNidMouseUp, kNidMouseMove, kNidLeftClick, kNidMiddleClick,
                                   kNidRightClick});
    }

    void TearDown() override
    {
        // A control keeps its listeners and they keep it: the log lets go, or both outlive the test.
        pad->RemoveClientFromAll(RCPtr<LNotificationReceiver>(log.Get()));
        RootedTest::TearDown();
    }

    RCPtr<LControl> pad;
    RCPtr<NidLog> log;
    PointerHand hand{window, services};
};

using Ids = std::vector<std::wstring>;

TEST_F(ControlMouse, PressAndReleaseOnAHoveredControlClicksAndEndsTheCapture)
{
    pad->OnMouseEnter();
    ASSERT_EQ(hand.Press(pad, 5, 5), S_OK);
    EXPECT_TRUE(pad->HasCapture());
    EXPECT_EQ(window->GetCaptureControl(), pad);
    EXPECT_TRUE(pad->GetConditions() & CONDITION_LEFT_BUTTON_DOWN);
    EXPECT_EQ(pad->GetPressPoint(), PointT<double>(15, 15));
    ASSERT_EQ(hand.Release(pad, 5, 5), S_OK);
    EXPECT_EQ(log->ids, (Ids{L"NID_MOUSE_DOWN", L"NID_MOUSE_UP", L"NID_LEFT_CLICK"}));
    EXPECT_FALSE(pad->HasCapture());
    EXPECT_FALSE(window->GetCaptureControl());
    EXPECT_FALSE(pad->GetConditions() & (CONDITION_LEFT_BUTTON_DOWN | CONDITION_CAPTURE));
}

TEST_F(ControlMouse, WhichReleasesClick)
{
    struct Case {
        const char* what;
        int button;
        bool leaveFirst;
        bool otherButtonHeld;
        Ids expected;
    };
    const Case cases[] = {
        {"release outside", kMouseButtonLeft, true, false, {L"NID_MOUSE_DOWN", L"NID_MOUSE_UP"}},
        {"middle", kMouseButtonMiddle, false, false, {L"NID_MOUSE_DOWN", L"NID_MOUSE_UP", L"NID_MIDDLE_CLICK"}},
        {"right", kMouseButtonRight, false, false, {L"NID_MOUSE_DOWN", L"NID_MOUSE_UP", L"NID_RIGHT_CLICK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log->ids.clear();
        pad->OnMouseEnter();
        hand.Press(pad, 5, 5, c.button);
        if (c.leaveFirst)
            pad->OnMouseLeave();
        hand.Release(pad, 5, 5, c.button);
        EXPECT_EQ(log->ids, c.expected);
        EXPECT_FALSE(pad->HasCapture());
    }
}

TEST_F(ControlMouse, TheCaptureLastsUntilNoButtonIsHeld)
{
    pad->OnMouseEnter();
    hand.Press(pad, 5, 5, kMouseButtonLeft);
    hand.Press(pad, 5, 5, kMouseButtonRight);
    hand.Release(pad, 5, 5, kMouseButtonLeft);
    EXPECT_TRUE(pad->HasCapture());
    hand.Release(pad, 5, 5, kMouseButtonRight);
    EXPECT_FALSE(pad->HasCapture());
}

TEST_F(ControlMouse, BadButtonsHiddenControlsAndButtonsNotHeld)
{
    EXPECT_EQ(pad->OnMouseDown(nullptr), E_INVALIDARG);
    EXPECT_EQ(pad->OnMouseDown(LMouseButtonParam::Create(3, {1, 1}, 0, false, 3, 0)), E_INVALIDARG);
    EXPECT_EQ(pad->OnMouseUp(LMouseButtonParam::Create(8, {1, 1}, 0, false, 0, 0)), E_INVALIDARG);
    // The window does not report the button: no capture.
    window->buttons = 0;
    EXPECT_EQ(pad->BeginMouseCapture(kMouseButtonLeft, 1, 1), S_FALSE);
    EXPECT_EQ(pad->BeginMouseCapture(3, 1, 1), S_FALSE);
    EXPECT_FALSE(pad->HasCapture());
    pad->SetVisible(false);
    EXPECT_EQ(hand.Press(pad, 1, 1), S_FALSE);
    EXPECT_TRUE(log->ids.empty());
}

// A top control that cannot take the focus has no parent to hand the click's focus to.
TEST_F(ControlMouse, PressOnATopControlThatCannotTakeTheFocus)
{
    root->SetNotFocusable(true);
    EXPECT_EQ(hand.Press(root, 50, 50), S_OK);
    EXPECT_TRUE(root->HasCapture());
    hand.Release(root, 50, 50);
}

TEST_F(ControlMouse, AMovePastTheThresholdStartsADragWithAMoveAtThePressPoint)
{
    pad->OnMouseEnter();
    hand.Press(pad, 5, 5);
    hand.Move(pad, 5, 5);
    EXPECT_TRUE(pad->GetConditions() & CONDITION_LEFT_BUTTON_DOWN) << "no travel yet";
    log->ids.clear();
    log->data.clear();
    hand.Move(pad, 6, 5);
    EXPECT_EQ(log->ids, (Ids{L"NID_MOUSE_MOVE", L"NID_MOUSE_MOVE"}));
    auto* first = dynamic_cast<LPointWithModifiersParam*>(log->data[0].Get());
    ASSERT_TRUE(first);
    EXPECT_EQ(PointT<int>(first->x, first->y), PointT<int>(5, 5));
    EXPECT_TRUE(pad->GetConditions() & CONDITION_LEFT_DRAG);
    EXPECT_FALSE(pad->GetConditions() & CONDITION_LEFT_BUTTON_DOWN);
    // Drag mode 0: the release is still a click.
    hand.Release(pad, 6, 5);
    EXPECT_EQ(log->ids.back(), L"NID_LEFT_CLICK");
}

// The drag mode belongs to one press: a listener chooses it while the press is announced.
TEST_F(ControlMouse, ALeftPressResetsTheDragMode)
{
    EXPECT_EQ(pad->SetDragMode(static_cast<DragMode>(7), DragAxes::X), E_INVALIDARG);
    ASSERT_EQ(pad->SetDragMode(DragMode::Move, DragAxes::X), S_OK);
    hand.Press(pad, 5, 5, kMouseButtonRight);
    EXPECT_EQ(pad->GetDragMode(), DragMode::Move) << "only a left press";
    hand.Release(pad, 5, 5, kMouseButtonRight);
    hand.Press(pad, 5, 5);
    EXPECT_EQ(pad->GetDragMode(), DragMode::None);
    hand.Release(pad, 5, 5);
}

TEST_F(ControlMouse, ThresholdZeroDragsAtThePress)
{
    EXPECT_EQ(pad->SetDragThreshold(-1), E_INVALIDARG);
    EXPECT_EQ(pad->GetDragThreshold(), 1);
    ASSERT_EQ(pad->SetDragThreshold(0), S_OK);
    hand.Press(pad, 5, 5);
    EXPECT_TRUE(pad->GetConditions() & CONDITION_LEFT_DRAG);
    hand.Release(pad, 5, 5);
}

// With the threshold dropped to 0 while a button is down, the move at the press point must not
// start the drag a second time (it used to recurse without end).
TEST_F(ControlMouse, ThresholdDroppedToZeroDuringAPressStartsOneDrag)
{
    hand.Press(pad, 5, 5);
    pad->SetDragThreshold(0);
    log->ids.clear();
    hand.Move(pad, 5, 5);
    EXPECT_EQ(log->ids, (Ids{L"NID_MOUSE_MOVE", L"NID_MOUSE_MOVE"}));
    EXPECT_TRUE(pad->GetConditions() & CONDITION_LEFT_DRAG);
    hand.Release(pad, 5, 5);
}

TEST_F(ControlMouse, TheWheelClimbsUntilAControlUsesTheTurn)
{
    RCPtr<WheelControl> outer = MakeOf<WheelControl>(L"outer", LayoutAt(0, 0, 150, 90), root);
    RCPtr<WheelControl> inner = MakeOf<WheelControl>(L"inner", LayoutAt(10, 10, 50, 50), outer);
    RCPtr<LMouseWheelParam> turn = LMouseWheelParam::Create({20, 20}, 0, WheelDirection::TowardsUser);
    outer->answer = S_OK;
    EXPECT_EQ(inner->OnMouseWheel(turn), S_OK);
    EXPECT_EQ(inner->turns, 1);
    EXPECT_EQ(outer->turns, 1);
    inner->answer = S_OK;
    EXPECT_EQ(inner->OnMouseWheel(turn), S_OK);
    EXPECT_EQ(outer->turns, 1) << "the inner control used the turn";
    // Nobody uses a horizontal turn: the base controls pass it up to the top.
    EXPECT_EQ(inner->OnMouseHWheel(LMouseWheelParam::Create({20, 20}, 0, WheelDirection::Left)), S_FALSE);
    EXPECT_EQ(inner->OnMouseWheel(nullptr), -1);
}

// A control outside its parent's clipping passes the turn to what lies under the pointer; the
// controls asked are kept out of hit tests only for the chain, also when a hook throws.
TEST_F(ControlMouse, TheWheelPassesFromAnUnclippedControlToTheOneBelow)
{
    RCPtr<WheelControl> below = MakeOf<WheelControl>(L"below", LayoutAt(0, 0, 200, 100), root);
    RCPtr<LLayoutDescriptor> looseLayout = LayoutAt(10, 10, 50, 50);
    looseLayout->clipToParent = false;
    looseLayout->zOrder = 10;
    RCPtr<WheelControl> loose = MakeOf<WheelControl>(L"loose", looseLayout, root);
    below->answer = S_OK;
    RCPtr<LMouseWheelParam> turn = LMouseWheelParam::Create({20, 20}, 0, WheelDirection::AwayFromUser);
    EXPECT_EQ(loose->OnMouseWheel(turn), S_OK);
    EXPECT_EQ(below->turns, 1);
    EXPECT_FALSE(loose->IsHitTestExcluded());

    below->throws = true;
    EXPECT_THROW(loose->OnMouseWheel(turn), std::runtime_error);
    EXPECT_FALSE(loose->IsHitTestExcluded());
    EXPECT_FALSE(below->IsHitTestExcluded());
}

TEST_F(ControlMouse, ACursorShowsWhileHovered)
{
    pad->SetCursor(7);
    EXPECT_TRUE(window->cursors.empty()) << "not hovered";
    pad->OnMouseEnter();
    EXPECT_EQ(window->cursors, (std::vector<int>{7}));
    pad->SetCursor(9);
    EXPECT_EQ(window->cursors.back(), 9);
    pad->OnMouseLeave();
    EXPECT_EQ(window->cursors.back(), 0) << "the cursor shown before the control's";
    pad->SetCursor(0);
    EXPECT_EQ(pad->ApplyCursor(), 0);
    EXPECT_EQ(window->cursors.back(), 1) << "no cursor of its own: the arrow";
}

}
}
