// The button: its look from state and value, toggling and radio groups, auto-repeat while held,
// the simulated click with its pressed flash (Enter, "NID_SIMULATE_CLICK"), and its idle
// requests, which must all be given back.
#include "ControlsTestHarness.h"
#include "QNFramework/Controls/Button.h"

namespace ControlsTest {
namespace {

// Five buttons share the Test.Button look list. push has no create params, toggle sets
// AUTO_VALUE_SET, radio and radio2 set AUTO_VALUE_SET and IS_RADIO, and blankRadio sets IS_RADIO
// alone. The values are spelled "True", "true", "TRUE" and " true", so the tests also show which
// spellings count as set.
const char* kButtons = R"(
    <SubControl Class="Framework.Button" Name="push" XPositionAbs="20" YPositionAbs="20" XSizeAbs="80" YSizeAbs="24">
      <Skin Name="push" LookList="Test.Button"/>
    </SubControl>
    <SubControl Class="Framework.Button" Name="toggle" XPositionAbs="20" YPositionAbs="60" XSizeAbs="80" YSizeAbs="24">
      <CreateParamList><CreateParam ID="AUTO_VALUE_SET">True</CreateParam></CreateParamList>
      <Skin Name="toggle" LookList="Test.Button"/>
    </SubControl>
    <SubControl Class="Framework.Button" Name="radio" XPositionAbs="20" YPositionAbs="100" XSizeAbs="80" YSizeAbs="24">
      <CreateParamList>
        <CreateParam ID="AUTO_VALUE_SET">true</CreateParam><CreateParam ID="IS_RADIO">TRUE</CreateParam>
      </CreateParamList>
      <Skin Name="radio" LookList="Test.Button"/>
    </SubControl>
    <SubControl Class="Framework.Button" Name="radio2" XPositionAbs="20" YPositionAbs="180" XSizeAbs="80" YSizeAbs="24">
      <CreateParamList>
        <CreateParam ID="AUTO_VALUE_SET">true</CreateParam><CreateParam ID="IS_RADIO">true</CreateParam>
      </CreateParamList>
      <Skin Name="radio2" LookList="Test.Button"/>
    </SubControl>
    <SubControl Class="Framework.Button" Name="blankRadio" XPositionAbs="20" YPositionAbs="140" XSizeAbs="80" YSizeAbs="24">
      <CreateParamList><CreateParam ID="IS_RADIO"> true</CreateParam></CreateParamList>
      <Skin Name="blankRadio" LookList="Test.Button"/>
    </SubControl>
)";

// Every button in kButtons spans x 20 to 100 and ends by y 204, so this point lies off each of
// them; tests move or release here to take the pointer away.
constexpr PointT<int> kOutside{300, 250};

// SetUp loads the buttons' skin. The helpers create a button by skin name and aim the pointer at a
// control's centre.
class Button : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kButtons);
    }

    // A failed create is reported as a test failure, but the empty pointer is still returned to
    // the caller.
    RCPtr<LButton> Make(const wchar_t* name, const RCPtr<LControl>& parent = nullptr)
    {
        RCPtr<LButton> button = CreateAs<LButton>(name, parent);
        EXPECT_TRUE(button) << "no button";
        return button;
    }
    // Presses without releasing, so the button stays held and auto-repeat tests can run idle time
    // against it.
    void PressOn(const RCPtr<LControl>& control)
    {
        const PointT<int> at = CentreOf(control);
        Press(at.x, at.y);
    }
    void ClickOn(const RCPtr<LControl>& control)
    {
        const PointT<int> at = CentreOf(control);
        Press(at.x, at.y);
        Release(at.x, at.y);
    }
};

// Each case builds a fresh push button and gives it one pointer, focus, value and enable state. It
// then compares the look index the button picks with the expected one.
TEST_F(Button, TheLookFollowsStateValueAndFocus)
{
    enum class Pointer { Away, Over, LeftPress, LeftPressThenOff, RightPress };
    struct Case {
        const char* name;
        Pointer pointer;
        bool focused;
        double value;
        bool enabled;
        bool holdPressed;
        int look;
    };
    // A press focuses the button, so every press case carries the focus offset.
    const Case cases[] = {
        {"normal", Pointer::Away, false, 0.0, true, false, 0},
        {"hovered", Pointer::Over, false, 0.0, true, false, 1},
        {"focused and hovered", Pointer::Over, true, 0.0, true, false, 4},
        {"disabled, focused, hovered", Pointer::Over, true, 0.0, false, false, 6},
        {"disabled at 0.5", Pointer::Away, false, 0.5, false, false, 13},
        {"on and hovered", Pointer::Over, false, 1.0, true, false, 8},
        {"half counts as on", Pointer::Away, true, 0.5, true, false, 10},
        {"still left press", Pointer::LeftPress, true, 0.0, true, false, 5},
        {"left press dragged off", Pointer::LeftPressThenOff, true, 0.0, true, false, 4},
        {"dragged off, hold-pressed", Pointer::LeftPressThenOff, true, 1.0, true, true, 12},
        {"right press", Pointer::RightPress, true, 0.0, true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LButton> button = Make(L"push");
        // Hold-pressed, value and focus are set before the pointer acts, so the press and drag
        // cases run against a button already in that state.
        button->SetHoldPressed(c.holdPressed);
        button->SetValue(c.value);
        if (c.focused)
            button->SetFocus(true);
        const PointT<int> at = CentreOf(button);
        switch (c.pointer) {
        case Pointer::Away:
            MoveTo(kOutside.x, kOutside.y);
            break;
        case Pointer::Over:
            MoveTo(at.x, at.y);
            break;
        case Pointer::LeftPress:
            Press(at.x, at.y);
            break;
        case Pointer::LeftPressThenOff:
            Press(at.x, at.y);
            MoveTo(kOutside.x, kOutside.y);
            break;
        case Pointer::RightPress:
            Press(at.x, at.y, 4);
            break;
        }
        // Enabled is set last, after the pointer has hovered or pressed. The disabled cases
        // therefore check the look of a button that loses its enabled state while hovered or
        // focused.
        button->SetEnabled(c.enabled);
        EXPECT_EQ(button->GetCurrentLookIndex(), c.look);
        // Releasing with the stub's current buttons and moving away ends whatever press the case
        // started. Close drops the button, so no state carries into the next case.
        Release(kOutside.x, kOutside.y, stub.buttons);
        MoveTo(kOutside.x, kOutside.y);
        button->Close();
    }
}

TEST_F(Button, APassiveButtonTakesNoHitsAndLeavesItsLookToItsOwner)
{
    RCPtr<LButton> button = Make(L"push");
    button->SetPassive(true);
    button->SetLook(9);
    const PointT<int> at = CentreOf(button);
    MoveTo(at.x, at.y);
    button->SetValue(1.0);
    // A passive button rejects points, so the window's hover control stays the root even with the
    // pointer at the button's centre. The look set with SetLook survives both the hover and the
    // value change.
    EXPECT_FALSE(button->ContainsPoint({5, 5}));
    EXPECT_EQ(window->GetHoverControl(), root);
    EXPECT_EQ(button->GetCurrentLookIndex(), 9);
}

TEST_F(Button, AClickTogglesAndARadioOnlyEverTurnsOn)
{
    RCPtr<LButton> toggle = Make(L"toggle");
    // 0.5 counts as on, so the first click turns the value off to 0.0 and the second turns it on
    // to 1.0.
    toggle->SetValue(0.5);
    ClickOn(toggle);
    EXPECT_EQ(toggle->GetValue(), 0.0);
    ClickOn(toggle);
    EXPECT_EQ(toggle->GetValue(), 1.0);

    RCPtr<LButton> radio = Make(L"radio");
    radio->SetValue(1.0);
    // A radio that is already on stays at 1.0 when clicked. The log gets the click but no value
    // change.
    RCPtr<NotificationLog> log = NotificationLog::Listen(radio, {kNidValueChange, kNidLeftClick});
    ClickOn(radio);
    EXPECT_EQ(radio->GetValue(), 1.0);
    EXPECT_EQ(log->ids, (std::vector<std::wstring>{kNidLeftClick}));
    // Without AUTO_VALUE_SET a click changes nothing; its flag was read untrimmed.
    RCPtr<LButton> push = Make(L"push");
    ClickOn(push);
    EXPECT_EQ(push->GetValue(), 0.0);
    // blankRadio's IS_RADIO value " true" has a leading space, so it is not read as a radio.
    // radio's "TRUE" and toggle's "True" are both accepted.
    EXPECT_FALSE(Make(L"blankRadio")->IsRadio());
}

TEST_F(Button, TurningARadioOnTurnsItsRadioSiblingsOff)
{
    // A group in its own container, so that the test's other buttons stay out of it.
    RCPtr<LControl> group = Create(L"root");
    ASSERT_TRUE(group);
    RCPtr<LButton> first = Make(L"radio", group);
    RCPtr<LButton> plain = Make(L"toggle", group);
    RCPtr<LButton> second = Make(L"radio2", group);
    // plain is a non-radio sibling. It stays on throughout, so only radio buttons are switched
    // off.
    plain->SetValue(1.0);
    first->SetValue(1.0);
    EXPECT_EQ(second->GetValue(), 0.0);

    // Any change to on counts, a click or SetChecked alike.
    EXPECT_TRUE(second->SetChecked(true));
    EXPECT_EQ(first->GetValue(), 0.0);
    EXPECT_EQ(plain->GetValue(), 1.0);
    // A click swaps the group back: first turns on and second turns off.
    ClickOn(first);
    EXPECT_EQ(first->GetValue(), 1.0);
    EXPECT_EQ(second->GetValue(), 0.0);
}

TEST_F(Button, HoldingRepeatsAfterTheDelayThenAtTheIntervalWhileThePointerIsOver)
{
    RCPtr<LButton> button = Make(L"push");
    button->SetAutoRepeat(true);
    RCPtr<NotificationLog> log = NotificationLog::Listen(button, {kNidButtonAutoRepeat, kNidLeftClick});
    PressOn(button);
    // The press itself sends the first repeat at once.
    EXPECT_EQ(log->Count(kNidButtonAutoRepeat), 1);
    // There is no second repeat after 290 ms but there is one after 310 ms, so the first delay
    // ends between the two. The third repeat then arrives within the next 110 ms.
    Idle(290);
    EXPECT_EQ(log->Count(kNidButtonAutoRepeat), 1);
    Idle(20);
    EXPECT_EQ(log->Count(kNidButtonAutoRepeat), 2);
    Idle(110);
    EXPECT_EQ(log->Count(kNidButtonAutoRepeat), 3);

    // Off the button the count pauses; back on, it goes on from the time of re-entry.
    MoveTo(kOutside.x, kOutside.y);
    Idle(500);
    EXPECT_EQ(log->Count(kNidButtonAutoRepeat), 3);
    const PointT<int> at = CentreOf(button);
    MoveTo(at.x, at.y);
    // After re-entry the next repeat is not due at 50 ms but has arrived by 110 ms. It is timed
    // from the move back, not from the last repeat before leaving.
    Idle(50);
    EXPECT_EQ(log->Count(kNidButtonAutoRepeat), 3);
    Idle(60);
    EXPECT_EQ(log->Count(kNidButtonAutoRepeat), 4);

    // Releasing stops the repeat and gives back every idle request the button took. Later idle
    // time adds no repeat, and the one press and release give exactly one left click.
    Release(at.x, at.y);
    EXPECT_FALSE(button->IsRepeating());
    EXPECT_EQ(button->GetIdleRequestCount(), 0);
    Idle(1000);
    EXPECT_EQ(log->Count(kNidButtonAutoRepeat), 4);
    EXPECT_EQ(log->Count(kNidLeftClick), 1);
}

TEST_F(Button, EnterFlashesThePressedLookThenClicks)
{
    RCPtr<LButton> button = Make(L"push");
    button->SetFocus(true);
    RCPtr<NotificationLog> log = NotificationLog::Listen(button, {kNidLeftClick});
    // Enter on the focused button starts the flash. The look changes to index 2 at once, and the
    // click is held back.
    window->OnKey(KeyDown(13));
    EXPECT_TRUE(button->IsFlashPending());
    EXPECT_EQ(button->GetCurrentLookIndex(), 2);
    // The click is still absent at 140 ms and has arrived by 160 ms. By then the look has moved
    // from 2 to 3 and the flash's idle request has been given back.
    Idle(140);
    EXPECT_TRUE(log->ids.empty());
    Idle(20);
    EXPECT_EQ(log->Count(kNidLeftClick), 1);
    EXPECT_EQ(button->GetCurrentLookIndex(), 3);
    EXPECT_EQ(button->GetIdleRequestCount(), 0);
}

TEST_F(Button, OnlyAPlainEnterIsTheButtonsKey)
{
    RCPtr<LButton> button = Make(L"push");
    KeyCode withCharacter;
    // The upper half of this code repeats 13, which makes an Enter key-down that also carries its
    // character. The hook rejects it, as it does Ctrl+Enter and Space.
    withCharacter.code = KeyCode::kKeyDown | (13u << 16) | 13u;
    const struct {
        const char* name;
        RCPtr<LKeyParam> key;
        QNRESULT answer;
    } cases[] = {
        {"Enter", KeyDown(13), S_OK},
        {"Ctrl+Enter", KeyDown(13, KeyCode::kCtrl), S_FALSE},
        {"Enter with its character", LKeyParam::Create(withCharacter, 0), S_FALSE},
        {"Space", KeyDown(32), S_FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the plain Enter key-down gets S_OK from the hook; the other keys get S_FALSE.
        EXPECT_EQ(button->OnKeyHook(c.key), c.answer);
    }
}

TEST_F(Button, EveryClickArrivesAndNoIdleRequestOutlivesTheActivities)
{
    RCPtr<LButton> button = Make(L"push");
    RCPtr<NotificationLog> log = NotificationLog::Listen(button, {kNidLeftClick, kNidButtonAutoRepeat});

    // A second click within the flash completes the first at once.
    button->SimulateClick();
    // The first flash is still running at 50 ms, so the second call finishes it and sends its
    // click at once. Its own flash has clicked by 160 ms later.
    Idle(50);
    button->SimulateClick();
    EXPECT_EQ(log->Count(kNidLeftClick), 1);
    Idle(160);
    EXPECT_EQ(log->Count(kNidLeftClick), 2);
    EXPECT_EQ(button->GetIdleRequestCount(), 0);

    // Repeat and flash overlapping, ending in either order. The click may come from a hot
    // key, carrying the key's record.
    button->SetAutoRepeat(true);
    const PointT<int> at = CentreOf(button);
    // The key record wraps Enter's key code and the root as an LSiblingKeyParam, and it is sent as
    // the simulated click's data.
    const RCPtr<LRefCountedObject> keyRecord(new LSiblingKeyParam(KeyDown(13)->keyCode, root));
    for (bool releaseFirst : {true, false}) {
        SCOPED_TRACE(releaseFirst ? "released while flashing" : "flash ends while repeating");
        Press(at.x, at.y);
        // The press starts repeating, and the simulated click starts a flash on top of it.
        EXPECT_EQ(SendNotificationToReceiver(button, kNidSimulateClick, keyRecord), 1);
        if (releaseFirst) {
            Release(at.x, at.y);
            Idle(200);
        } else {
            Idle(200);
            Release(at.x, at.y);
        }
        // Whichever ends first, once both are over the button has no repeat, no pending flash and
        // no idle request left.
        EXPECT_FALSE(button->IsRepeating());
        EXPECT_FALSE(button->IsFlashPending());
        EXPECT_EQ(button->GetIdleRequestCount(), 0);
    }
    // Two presses and two flashes: a click for each press and each flash.
    EXPECT_EQ(log->Count(kNidLeftClick), 6);
}

TEST_F(Button, ASimulatedClickNeedsTheButtonAndItsAncestorsEnabled)
{
    RCPtr<LControl> group = Create(L"root");
    RCPtr<LButton> button = Make(L"push", group);
    RCPtr<NotificationLog> log = NotificationLog::Listen(button, {kNidLeftClick});
    group->SetEnabled(false);
    // The notification is received even with an ancestor disabled, yet no flash starts.
    // IsFlashPending, not the return value, shows that the click was refused.
    EXPECT_EQ(SendNotificationToReceiver(button, kNidSimulateClick), 1);
    EXPECT_FALSE(button->IsFlashPending());
    group->SetEnabled(true);
    SendNotificationToReceiver(button, kNidSimulateClick);
    // After re-enabling, one simulated click and 200 ms give one click in total, so the refused
    // click left nothing queued.
    Idle(200);
    EXPECT_EQ(log->Count(kNidLeftClick), 1);
}

}
}
