// The root window's input dispatch: which control each pointer, wheel and key event reaches,
// and the bookkeeping of buttons, double clicks, hover, tool tips, capture and focus.
#include <gtest/gtest.h>

#include "RootWindowTestSupport.h"

namespace ControlBaseTest {
namespace {

using Events = std::vector<std::string>;

// Two 50 x 50 probes side by side under the root, a at (10,10) and b at (100,10); each test starts
// with the native pointer over neither.
class Input : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Positions inside a are reported relative to (10,10): a press at window (20,25) reaches a
        // as (10,15).
        a = Child(L"a", 10, 10, 50, 50);
        b = Child(L"b", 100, 10, 50, 50);
        os.pointer = {-1, -1};
        // Clears what creating a and b journaled, so each test reads only its own events.
        journal.clear();
    }
    // The native window reports the pointer where the event is, as it does after a move.
    void Button(MouseAction action, int button, const PointT<int>& at, int pointerIndex = 0)
    {
        // Setting the native pointer to the event position first means the window sees no pointer
        // movement and sends no move before the button, as the journal of the double-click test
        // shows (enter, then down).
        os.pointer = at;
        window->OnMouseButton(action, button, 0, at, pointerIndex);
    }

    RCPtr<Probe> a;
    RCPtr<Probe> b;
};

TEST_F(Input, PointerEventsNeedAnActiveNativeWindow)
{
    // With the native window inactive, the press, move and wheel below all are dropped: nothing
    // journaled and no button counted for pointer 0.
    os.active = false;
    Button(MouseAction::Press, kMouseButtonLeft, {20, 20});
    window->OnMouseMove({20, 20}, 0, 0);
    window->OnMouseWheel({20, 20}, 0, WheelDirection::AwayFromUser);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(window->GetPointerButtons(0), 0);
}

TEST_F(Input, AButtonAwayFromThePointerIsAMoveFirstInTheTargetsCoordinates)
{
    // The native pointer is at (0,0) but the press is at (20,25), so a enters and gets a move
    // before the down, both as (20-10, 25-10) = (10,15).
    os.pointer = {0, 0};
    window->OnMouseButton(MouseAction::Press, kMouseButtonLeft, 0, {20, 25}, 0);
    EXPECT_EQ(journal, (Events{"a:enter", "a:move 10,15", "a:down 1 10,15"}));
    EXPECT_EQ(window->GetHoverControl(), a);
}

// The release goes to the control that holds the mouse, wherever the pointer is.
TEST_F(Input, AReleaseOverAnotherControlGoesToTheOneHoldingTheMouse)
{
    // Probe::OnMouseDown makes a take the mouse on this press.
    a->capturing = true;
    Button(MouseAction::Press, kMouseButtonLeft, {20, 20});
    EXPECT_EQ(window->GetCaptureControl(), a);
    journal.clear();
    os.pointer = {110, 20};
    window->OnMouseMove({110, 20}, 0, 0);
    Button(MouseAction::Release, kMouseButtonLeft, {110, 20});
    // The move to (110,20) and the release both go to a as (110-10, 20-10) = (100,10); a also gets
    // a leave since the pointer is outside it, and the up ends its hold.
    EXPECT_EQ(journal, (Events{"a:leave", "a:move 100,10", "a:up 1 100,10"}))
        << "b is neither hovered nor told; a learns it left";
    EXPECT_FALSE(window->GetCaptureControl());
    EXPECT_EQ(window->GetPointerButtons(0), 0);
}

TEST_F(Input, AReleaseCarriesTheDoubleClickOfItsPressAndAPressClearsIt)
{
    a->capturing = true;
    Button(MouseAction::Press, kMouseButtonLeft, {20, 20});
    Button(MouseAction::Release, kMouseButtonLeft, {20, 20});
    Button(MouseAction::DoubleClick, kMouseButtonLeft, {20, 20});
    Button(MouseAction::Release, kMouseButtonLeft, {20, 20});
    Button(MouseAction::Press, kMouseButtonLeft, {20, 20});
    Button(MouseAction::Release, kMouseButtonLeft, {20, 20});
    EXPECT_EQ(journal, (Events{"a:enter", "a:down 1 10,10", "a:up 1 10,10", "a:down 1 10,10 double",
                               "a:up 1 10,10 double", "a:down 1 10,10", "a:up 1 10,10"}));
}

TEST_F(Input, ButtonsArePerPointerAndOnlyZeroToNineAreTracked)
{
    // held0 and held9 are the masks GetPointerButtons reports for pointers 0 and 9 after the row;
    // delivered is whether a got a down or up for it.
    struct Case {
        MouseAction action;
        int button;
        int pointer;
        int held0;
        int held9;
        bool delivered;
    };
    // Applied in order: each row's state follows from the rows above.
    const Case cases[] = {
        {MouseAction::Press, kMouseButtonLeft, 0, 1, 0, true},
        {MouseAction::Press, kMouseButtonRight, 9, 1, 4, true},
        {MouseAction::DoubleClick, kMouseButtonMiddle, 0, 1, 4, true},   // a double click changes no held bits
        {MouseAction::Press, 16, 0, 17, 4, false},                  // no such button: counted, not delivered
        {MouseAction::Press, kMouseButtonLeft, -1, 17, 4, true},    // once wrote the entry before the array
        {MouseAction::Press, kMouseButtonLeft, 10, 17, 4, true},
        {MouseAction::Release, kMouseButtonLeft, 0, 16, 4, false},    // nobody holds the mouse
        {MouseAction::Release, kMouseButtonRight, 9, 16, 0, false},
    };
    for (const Case& c : cases) {
        journal.clear();
        Button(c.action, c.button, {20, 20}, c.pointer);
        EXPECT_EQ(window->GetPointerButtons(0), c.held0) << int(c.action) << " " << c.button << " " << c.pointer;
        EXPECT_EQ(window->GetPointerButtons(9), c.held9) << int(c.action) << " " << c.button << " " << c.pointer;
        bool delivered = false;
        // rfind with position 0 is a starts-with test; the enter on the first row is not a
        // delivery.
        for (const std::string& e : journal)
            delivered |= e.rfind("a:down", 0) == 0 || e.rfind("a:up", 0) == 0;
        EXPECT_EQ(delivered, c.delivered) << int(c.action) << " " << c.button << " " << c.pointer;
    }
    // Pointers outside 0 to 9 read back as no buttons held.
    EXPECT_EQ(window->GetPointerButtons(-1), 0);
    EXPECT_EQ(window->GetPointerButtons(10), 0);
}

TEST_F(Input, AnUnhandledWheelGoesOnToTheFocusedControlInWindowCoordinates)
{
    // b has the focus and a is under the pointer; a gets each wheel first, and both a and b see
    // (20,20), not a's own coordinates.
    window->SetFocusedControl(RCPtr<LControl>(b));
    os.pointer = {20, 20};
    a->wheelResult = S_FALSE;
    window->OnMouseWheel({20, 20}, 0, WheelDirection::AwayFromUser);
    window->OnMouseWheel({20, 20}, 0, WheelDirection::Right);
    a->wheelResult = S_OK;
    window->OnMouseWheel({20, 20}, 0, WheelDirection::Left);
    // The first two wheels return S_FALSE from a and so go on to b; with S_OK the third stops at
    // a.
    EXPECT_EQ(journal, (Events{"a:enter", "a:wheel 1 20,20", "b:wheel 1 20,20", "a:hwheel 3 20,20",
                               "b:hwheel 3 20,20", "a:hwheel 2 20,20"}));
}

TEST_F(Input, AToolTipShowsForTheHoveredControlAndInputHidesIt)
{
    a->toolTip = L"tip of a";
    // a has text, so hovering it makes it the tool tip control; b's empty text means moving onto
    // it leaves none.
    window->OnMouseMove({20, 20}, 0, 0);
    EXPECT_EQ(window->GetToolTipControl(), a);
    window->OnMouseMove({120, 20}, 0, 0);
    EXPECT_FALSE(window->GetToolTipControl()) << "b has no text";
    window->OnMouseMove({20, 20}, 0, 0);
    journal.clear();
    window->SetFocusedControl(RCPtr<LControl>(b));
    window->OnKey(LKeyParam::Create(KeyCode(), 0));
    // The key hides a's tip before the focused b is handed the key.
    EXPECT_EQ(journal, (Events{"a:tip off", "b:key"}));
}

TEST_F(Input, WhileAControlHoldsTheMouseNoOtherIsHoveredNorShowsItsToolTip)
{
    b->toolTip = L"tip of b";
    a->capturing = true;
    Button(MouseAction::Press, kMouseButtonLeft, {20, 20});
    journal.clear();
    window->OnMouseMove({120, 20}, 0, 0);
    // While a holds the mouse the move over b reaches only a, as (120-10, 20-10) = (110,10), with
    // a leave because the pointer is outside it.
    EXPECT_EQ(journal, (Events{"a:leave", "a:move 110,10"}));
    EXPECT_FALSE(window->GetHoverControl());
    EXPECT_FALSE(window->GetToolTipControl());
}

TEST_F(Input, AHoveredControlClosedMeanwhileIsOnlyLetGo)
{
    window->OnMouseMove({20, 20}, 0, 0);
    // a is hovered, then closed; the next move over b journals only b's enter and move as
    // (120-100, 20-10) = (20,10), no leave for a.
    a->Close();
    journal.clear();
    window->OnMouseMove({120, 20}, 0, 0);
    EXPECT_EQ(journal, (Events{"b:enter", "b:move 20,10"}));
}

TEST_F(Input, CaptureNeedsAControlAndTheOldHolderLetsGoFirst)
{
    // Null is refused with E_INVALIDARG and, as checked again below, leaves the holder unchanged.
    EXPECT_EQ(window->SetCaptureControl(nullptr), E_INVALIDARG);
    a->capturing = true;
    b->capturing = true;
    Button(MouseAction::Press, kMouseButtonLeft, {20, 20});
    EXPECT_TRUE(a->HasCapture());
    // b takes the mouse: a is told first, and its letting go does not undo b's hold.
    window->SetCaptureControl(RCPtr<LControl>(b));
    EXPECT_FALSE(a->HasCapture());
    EXPECT_EQ(window->GetCaptureControl(), b);
    EXPECT_EQ(window->SetCaptureControl(nullptr), E_INVALIDARG);
    EXPECT_EQ(window->GetCaptureControl(), b);
    // OnCaptureLost clears the holder.
    window->OnCaptureLost();
    EXPECT_FALSE(window->GetCaptureControl());
}

TEST_F(Input, AKeyWithNoFocusedControlIsDropped)
{
    // SetUp ran with the native window focused, so installing the root gave it the focus.
    EXPECT_EQ(window->GetFocusedControl(), root) << "the root took the focus of the focused window";
    window->SetFocusedControl(nullptr);
    window->OnKey(LKeyParam::Create(KeyCode(), 0));
    EXPECT_TRUE(journal.empty());
}

// ---- focus ----

class WindowFocus : public WindowTest {
protected:
    // A 10 x 10 probe at (x,0) under the root with the given tab stop.
    RCPtr<Probe> Focusable(const wchar_t* name, double x, int tabStop)
    {
        RCPtr<LLayoutDescriptor> layout = LayoutAt(x, 0, 10, 10);
        layout->tabStop = tabStop;
        return MakeProbe(name, layout, &journal, RCPtr<LControl>(root));
    }
    static RCPtr<LKeyParam> Tab(std::uint32_t modifiers = 0)
    {
        KeyCode key;
        // The key code goes in bits 16 and up of a key-down code, ORed with modifier bits; with
        // kShift the move goes backwards.
        key.code = KeyCode::kKeyDown | (9u << 16) | modifiers;
        return LKeyParam::Create(key, 0);
    }
};

TEST_F(WindowFocus, LosingTheWindowFocusEndsHoverAndRegainingItRestoresTheLastFocus)
{
    RCPtr<Probe> first = Focusable(L"first", 0, 1);
    RCPtr<Probe> second = Focusable(L"second", 20, 2);
    second->SetFocus(true);
    // The pointer at (25,5) is inside second, which starts at x 20, so second is hovered.
    window->OnMouseMove({25, 5}, 0, 0);
    journal.clear();
    // Losing the window focus gives the hovered control its leave, clears the focus and keeps
    // second as the remembered control.
    window->OnKillFocus();
    EXPECT_EQ(journal.front(), "second:leave");
    EXPECT_FALSE(window->GetFocusedControl());
    EXPECT_EQ(window->GetRememberedControl(), second);
    window->OnSetFocus();
    EXPECT_EQ(window->GetFocusedControl(), second);
    EXPECT_TRUE(second->HasFocus());

    // A remembered control that left this window is not given the focus back.
    window->OnKillFocus();
    // second is closed while remembered, so regaining the focus goes to first instead.
    second->Close();
    window->OnSetFocus();
    EXPECT_EQ(window->GetFocusedControl(), first);
}

TEST_F(WindowFocus, TabPastTheEndWrapsWithinTheOnlyWindow)
{
    RCPtr<Probe> first = Focusable(L"first", 0, 1);
    RCPtr<Probe> last = Focusable(L"last", 20, 2);
    // With nothing focused, Tab goes to first (tab stop 1); Shift+Tab from first wraps to last
    // (tab stop 2).
    window->MoveFocusToNextWindow(Tab());
    EXPECT_TRUE(first->HasFocus());
    window->MoveFocusToNextWindow(Tab(KeyCode::kShift));
    EXPECT_TRUE(last->HasFocus());

    // Not while inactive or in a modal loop.
    os.modal = true;
    window->MoveFocusToNextWindow(Tab());
    EXPECT_TRUE(last->HasFocus());
}

TEST_F(WindowFocus, TabBetweenWindowsWrapsRoundTheApplicationsList)
{
    FakeOSWindow os1;
    FakeOSWindow os2;
    os1.active = false;
    os2.active = false;
    // The list is window, second, third; second and third start inactive.
    RCPtr<LRootWindow> second = LRootWindow::Create(nullptr, &os1);
    RCPtr<LRootWindow> third = LRootWindow::Create(nullptr, &os2);
    services.windows.push_back(second);
    services.windows.push_back(third);
    // Tab from the active window asks the next in the list, second, for the focus; Shift+Tab wraps
    // from the start to third.
    window->MoveFocusToNextWindow(Tab());
    EXPECT_EQ(os1.focusRequests, 1);
    window->MoveFocusToNextWindow(Tab(KeyCode::kShift));
    EXPECT_EQ(os2.focusRequests, 1) << "before the first is the last";
    os.active = false;
    os2.active = true;
    // third is now the active window; Tab from the last wraps to window, whose native window is
    // asked once.
    third->MoveFocusToNextWindow(Tab());
    EXPECT_EQ(os.focusRequests, 1) << "past the last is the first";
    os.active = true;
    window->MoveFocusToNextWindow(Tab(KeyCode::kShift));
    EXPECT_EQ(os2.focusRequests, 1) << "an active window is not asked again";
    // Drops second and third from the list before os1 and os2 are destroyed at the end of the
    // test.
    services.windows.resize(1);
}

}
}
