// The knob: frames from its looks, the default linear range, the linear gesture with and without
// Ctrl (the application's key state, faked here), the radial gesture over an angle range, values
// held during a drag, the overlays of focus and disabled, keys and wheel, and create-parameters
// that once divided by zero or looped for ever.
#include <cmath>

#include "ControlsTestHarness.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/Notification/NotificationCenter.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/Utilities/Graphics/Font.h"
#include "QNFramework/Controls/Knob.h"
#include "QNFramework/Controls/ValueGesture.h"

namespace ControlsTest {
namespace {

// `frames` frame looks, an empty slot, then the focus and disabled overlays.
std::string FrameList(const std::string& name, int frames)
{
    std::string looks;
    for (int i = 0; i < frames; ++i)
        looks += "<Look Name=\"Test.Face\" Index=\"" + std::to_string(i) + "\"/>";
    looks += "<Look Name=\"Test.Icons\" Index=\"" + std::to_string(frames + 1) + "\"/>";
    looks += "<Look Name=\"Test.Icons\" Index=\"" + std::to_string(frames + 2) + "\"/>";
    return "<LookList Name=\"" + name + "\" NumLooks=\"" + std::to_string(frames + 3) + "\">" + looks + "</LookList>";
}

const std::string kKnobLooks = FrameList("Test.Knob64", 64) + FrameList("Test.Knob10", 10) + FrameList("Test.Knob0", 0);

std::string Knob(const std::string& name, const std::string& looks, const std::string& params = "")
{
    return "<SubControl Class=\"Framework.Knob\" Name=\"" + name +
           "\" XPositionAbs=\"20\" YPositionAbs=\"20\" XSizeAbs=\"40\" YSizeAbs=\"40\"><CreateParamList>" + params +
           "</CreateParamList><Skin Name=\"" + name + "\" LookList=\"" + looks + "\"/></SubControl>";
}

std::string Param(const std::string& id, const std::string& text)
{
    return "<CreateParam ID=\"" + id + "\">" + text + "</CreateParam>";
}

const std::string kKnobs =
    Knob("plain", "Test.Knob64") + Knob("ten", "Test.Knob10") + Knob("frameless", "Test.Knob0") +
    Knob("short", "Test.Knob64", Param("LINEAR_GESTURE_FULL_RANGE", "1")) +
    Knob("negative", "Test.Knob64", Param("FINE_ADJUST_MULTIPLIER", "-1")) +
    Knob("dial", "Test.Knob64",
         Param("RADIAL_GESTURE_START_ANGLE", "-135") + Param("RADIAL_GESTURE_END_ANGLE", "135")) +
    Knob("far", "Test.Knob64",
         Param("RADIAL_GESTURE_START_ANGLE", "1e300") + Param("RADIAL_GESTURE_END_ANGLE", "nan") +
             Param("LINEAR_GESTURE_FULL_RANGE", "99999999999999999999")) +
    Knob("full", "Test.Knob64", Param("RADIAL_GESTURE_START_ANGLE", "360"));

// The application's services, with the modifier keys a test holds.
class HeldKeys final : public IControlServices {
public:
    explicit HeldKeys(IControlServices& real) : mReal(real) {}
    RCPtr<LControlFactory> GetControlFactory() override { return mReal.GetControlFactory(); }
    RCPtr<LFont> GetDefaultFont() override { return mReal.GetDefaultFont(); }
    int LoadCursor(const WString& id) override { return mReal.LoadCursor(id); }
    RCPtr<LRootWindow> GetMainRootWindow() override { return mReal.GetMainRootWindow(); }
    RectT<int> GetWorkArea() override { return mReal.GetWorkArea(); }
    PointT<int> GetCursorPos() override { return mReal.GetCursorPos(); }
    RCPtr<LGlobalHotKeyManager> GetGlobalHotKeys() override { return mReal.GetGlobalHotKeys(); }
    RCPtr<LNotificationCenter> GetDefaultNotificationCenter() override { return mReal.GetDefaultNotificationCenter(); }
    int GetRootWindowCount() override { return mReal.GetRootWindowCount(); }
    RCPtr<LRootWindow> GetRootWindowAt(int index) override { return mReal.GetRootWindowAt(index); }
    int GetMouseButtons() override { return mReal.GetMouseButtons(); }
    int GetKeyModifiers() override { return modifiers; }

    int modifiers = 0;

private:
    IControlServices& mReal;
};

class KnobTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kKnobs, kKnobLooks);
        previous = &GetControlServices();
        keys = std::make_unique<HeldKeys>(*previous);
        SetControlServices(keys.get());
    }
    void TearDown() override
    {
        SetControlServices(previous);
        ControlsTest::TearDown();
    }
    RCPtr<LKnob> Make(const wchar_t* name)
    {
        RCPtr<LKnob> knob = CreateAs<LKnob>(name);
        EXPECT_TRUE(knob);
        return knob;
    }
    // A press at the knob's centre (40, 40) and a move by (dx, dy), still held.
    void Turn(int dx, int dy)
    {
        Press(40, 40);
        MoveTo(40 + dx, 40 + dy);
    }

    IControlServices* previous = nullptr;
    std::unique_ptr<HeldKeys> keys;
};

TEST_F(KnobTest, CountsItsFramesAndDefaultsTheLinearRange)
{
    const struct {
        const wchar_t* name;
        unsigned frames;
        int range;
        int focusLook;
    } cases[] = {
        {L"plain", 64, 128, 65},
        {L"ten", 10, 130, 11},     // round(12.8) x 10
        {L"short", 64, 128, 65},   // a range of 1 takes the default
        {L"frameless", 0, 0, 1},   // no frames, no default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.name).size());
        RCPtr<LKnob> knob = Make(c.name);
        EXPECT_EQ(knob->GetFrameCount(), c.frames);
        EXPECT_EQ(knob->GetLinearFullRange(), c.range);
        EXPECT_EQ(knob->GetFocusLook(), c.focusLook);
        EXPECT_EQ(knob->GetCentre(), (PointT<int>{20, 20}));
        EXPECT_FALSE(knob->IsRadial());
        EXPECT_EQ(knob->GetFineAdjustMultiplier(), 0.25);
        knob->Close();
    }
}

TEST_F(KnobTest, TheValueShowsTheNearestFrame)
{
    RCPtr<LKnob> ten = Make(L"ten");
    const struct {
        double value;
        int frame;
    } cases[] = {{0.5, 5}, {0.0, 0}, {1.0, 9}, {0.05, 0}, {0.95, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ten->SetValue(c.value);
        EXPECT_EQ(ten->GetCurrentLookIndex(), c.frame);
    }
    // Without frames there is nothing to show: (0 - 1) unsigned was a look four billion away.
    RCPtr<LKnob> frameless = Make(L"frameless");
    const int before = frameless->GetCurrentLookIndex();
    EXPECT_EQ(frameless->SetValue(0.5), 0.5);
    EXPECT_EQ(frameless->GetCurrentLookIndex(), before);
}

TEST_F(KnobTest, TheLinearGestureStepsByTheRange)
{
    const struct {
        const wchar_t* name;
        int ctrl;
        int dx;
        int dy;
        double expected;
    } cases[] = {
        {L"plain", 0, 10, 0, 10.0 / 127},
        {L"plain", 1, 10, 0, 10.0 / 511},   // fine: 128 / 0.25 - 1 steps
        {L"plain", 0, 0, -127, 1.0},        // up increases
        {L"plain", 0, -10, 0, 0.0},
        {L"short", 0, 10, 0, 10.0 / 127},   // the default range stood in for 1
        {L"negative", 1, 10, 0, 0.0},       // no steps: the value stays
        {L"frameless", 0, 10, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.name).size() << " ctrl " << c.ctrl << " " << c.dx << "," << c.dy);
        RCPtr<LKnob> knob = Make(c.name);
        keys->modifiers = c.ctrl;
        Turn(c.dx, c.dy);
        EXPECT_NEAR(knob->GetValue(), c.expected, 1e-12);
        Release(40 + c.dx, 40 + c.dy);
        keys->modifiers = 0;
        knob->Close();
    }
}

TEST_F(KnobTest, TheRadialGestureMapsTheAngleRange)
{
    RCPtr<LKnob> dial = Make(L"dial");
    EXPECT_TRUE(dial->IsRadial());
    EXPECT_EQ(dial->GetStartAngle(), 225) << "-135 folded";
    EXPECT_EQ(dial->GetEndAngle(), 135);
    const struct {
        PointT<int> at;
        double value;
    } cases[] = {
        {{20, 0}, 0.5},     // straight up
        {{20, 120}, 1.0},   // straight down, the middle of the gap
        {{37, 118}, 1.0},   // about 170 degrees: nearer the end
        {{3, 118}, 0.0},    // about 190: nearer the start
        {{0, 20}, 1.0 / 6}, // 270
        {{20, 20}, 1.0 / 6}, // the centre: no angle, no change
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        dial->SetValueFromAngle(c.at.x, c.at.y);
        EXPECT_NEAR(dial->GetValue(), c.value, 1e-12);
    }
    // The drag's start sets the value where the press landed.
    Press(40, 21);
    MoveTo(40, 22);
    EXPECT_NEAR(dial->GetValue(), 0.5, 1e-12);
    Release(40, 22);
}

// The angles were folded by adding or taking 360 until in range: 1e300 never changed, so
// Initialize never returned; NaN stayed NaN; an integer beyond the range was undefined.
TEST_F(KnobTest, FarOrUnreadableParametersFoldAtOnce)
{
    RCPtr<LKnob> far = Make(L"far");
    EXPECT_TRUE(far->IsRadial());
    EXPECT_GE(far->GetStartAngle(), 0);
    EXPECT_LT(far->GetStartAngle(), 360);
    EXPECT_EQ(far->GetEndAngle(), 0) << "NaN reads as 0";
    EXPECT_EQ(far->GetLinearFullRange(), 0);
    RCPtr<LKnob> full = Make(L"full");
    EXPECT_TRUE(full->IsRadial()) << "360 is a range, starting at 0";
    EXPECT_EQ(full->GetStartAngle(), 0);
}

TEST_F(KnobTest, AValueSetDuringADragWaitsForItsEnd)
{
    RCPtr<LKnob> knob = Make(L"plain");
    RCPtr<NotificationLog> log = NotificationLog::Listen(knob, {kNidValueChangeCapture});
    Turn(10, 0);
    const double during = knob->GetValue();
    EXPECT_EQ(knob->SetValue(0.4), during);
    EXPECT_EQ(knob->GetValue(), during);
    Release(50, 40);
    EXPECT_EQ(knob->GetValue(), 0.4);
    EXPECT_EQ(log->Count(kNidValueChangeCapture), 2);
}

TEST_F(KnobTest, FocusAndDisabledOverlaysCoverEveryFrameWhileTheyLast)
{
    RCPtr<LKnob> knob = Make(L"ten");
    auto overlaid = [&] {
        int count = 0;
        for (int i = 0; i < 10; ++i)
            count += knob->GetLook(i)->GetImagePart() ? 1 : 0;
        return count;
    };
    EXPECT_EQ(overlaid(), 0);
    knob->SetFocus(true);
    EXPECT_EQ(overlaid(), 10);
    knob->KillFocus();
    EXPECT_EQ(overlaid(), 0);
    knob->SetEnabled(false);
    EXPECT_EQ(overlaid(), 10);
    knob->SetEnabled(true);
    EXPECT_EQ(overlaid(), 0);
}

TEST_F(KnobTest, ArrowKeysAndTheWheelStepOneUnit)
{
    RCPtr<LKnob> knob = Make(L"plain");
    RCPtr<NotificationLog> log = NotificationLog::Listen(knob, {kNidValueChangeKeyDown, kNidValueChangeKeyUp});
    EXPECT_EQ(knob->OnKeyHook(KeyDown(38)), S_OK);
    EXPECT_EQ(knob->OnKeyHook(KeyDown(39)), S_OK);
    EXPECT_EQ(knob->OnKeyHook(LKeyParam::Create(KeyCode::FromVirtualKey(39, false, 1, 0), 0)), S_OK);
    EXPECT_EQ(knob->OnKeyHook(KeyDown(13)), S_FALSE);
    EXPECT_NEAR(knob->MapNormalizedToValue(knob->GetValue()), 2, 1e-9);
    EXPECT_EQ(log->Count(kNidValueChangeKeyDown), 1);
    EXPECT_EQ(log->Count(kNidValueChangeKeyUp), 1);
    knob->SetValue(1.0);
    knob->OnVerticalWheel(LMouseWheelParam::Create({0, 0}, 0, WheelDirection::AwayFromUser));
    EXPECT_EQ(knob->GetValue(), 1.0);
    knob->OnVerticalWheel(LMouseWheelParam::Create({0, 0}, 0, WheelDirection::TowardsUser));
    EXPECT_NEAR(knob->MapNormalizedToValue(knob->GetValue()), 126, 1e-9);
}

// The books both value controls keep. A drag's end hands out only a normalized value that is to be
// applied, and forgets it either way, so that the next drag never applies a stale one; the reset
// wants a double click or a Ctrl+click, and only where the control allows it.
TEST(ValueGesture, HandsOutAPendingValueOnceAndResetsOnlyWhereAllowed)
{
    const struct {
        const char* trace;
        double pending;
        bool apply;
        std::optional<double> expected;
    } drags[] = {
        {"none kept", kNoPendingValue, true, std::nullopt},
        {"kept", 0.25, true, 0.25},
        {"edges kept", 1.0, true, 1.0},
        {"beyond the range", 1.5, true, std::nullopt},
        {"not to be applied", 0.25, false, std::nullopt},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.trace);
        ValueGesture gesture{.pendingValue = d.pending, .applyPendingValue = d.apply};
        EXPECT_EQ(gesture.TakePendingValue(), d.expected);
        EXPECT_EQ(gesture.pendingValue, kNoPendingValue);
        EXPECT_EQ(gesture.TakePendingValue(), std::nullopt) << "handed out once";
    }

    const struct {
        const char* trace;
        bool allowed;
        bool doubleClick;
        int modifiers;
        bool resets;
    } clicks[] = {
        {"double click", true, true, 0, true},
        {"Ctrl+click", true, false, kModifierCtrl, true},
        {"Shift+click", true, false, kModifierShift, false},
        {"plain click", true, false, 0, false},
        {"not allowed", false, true, kModifierCtrl, false},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.trace);
        const ValueGesture gesture{.resetOnDoubleClick = c.allowed};
        const RCPtr<LMouseButtonParam> click =
            LMouseButtonParam::Create(kMouseButtonLeft, {0, 0}, c.modifiers, c.doubleClick, 0, 0);
        EXPECT_EQ(gesture.ClickResets(click.Get()), c.resets);
    }
    EXPECT_FALSE(ValueGesture{.resetOnDoubleClick = true}.ClickResets(nullptr));

    ValueGesture held{.keyHeld = true};
    EXPECT_TRUE(held.EndKeyHold());
    EXPECT_FALSE(held.EndKeyHold()) << "the end of a hold is announced once";
}

}
}
