// The level meter: the bar's length for the level on either axis, the peak marker's travel, the
// clip light with and without its latch, and skins that leave parts out.
#include "ControlsTestHarness.h"
#include "QNFramework/Controls/Button.h"
#include "QNFramework/Controls/LevelMeter.h"

namespace ControlsTest {
namespace {

// Builds the markup for one level meter at 20,20 of the given size. Its skin holds a zero-sized
// overlay part, the peakLo and peakHi pair at x 10 and x 110 unless peak is false, and a 10 x 10
// clip button at the meter's corner.
std::string Meter(const std::string& name, int width, int height, bool peak = true)
{
    const std::string peaks = peak ? R"(
        <SubControl Class="Test.Plain" Name="peakLo" XPositionAbs="10" XSizeAbs="2" YSizeAbs="2">
          <Skin Name="peakLo" LookList="Test.Plain"/>
        </SubControl>
        <SubControl Class="Test.Plain" Name="peakHi" XPositionAbs="110" YPositionAbs="90" XSizeAbs="2" YSizeAbs="2">
          <Skin Name="peakHi" LookList="Test.Plain"/>
        </SubControl>)"
                                   : "";
    return R"(
    <SubControl Class="Framework.LevelMeter" Name=")" + name + R"(" XPositionAbs="20" YPositionAbs="20" XSizeAbs=")" +
           std::to_string(width) + R"(" YSizeAbs=")" + std::to_string(height) + R"(">
      <Skin Name=")" + name + R"(" LookList="Test.Plain">
        <SubControl Class="Test.Plain" Name="activeOverlay" XSizeAbs="0" YSizeAbs="0">
          <Skin Name="activeOverlay" LookList="Test.Plain"/>
        </SubControl>)" + peaks + R"(
        <SubControl Class="Framework.Button" Name="clipButton" XPositionAbs="0" YPositionAbs="0" XSizeAbs="10" YSizeAbs="10">
          <Skin Name="clipButton" LookList="Test.Button"/>
        </SubControl>
      </Skin>
    </SubControl>)";
}

// Four meters share one skin: a horizontal one of 200 x 20, a vertical one of 20 x 100, a
// horizontal one without the peak pair, and "empty", whose skin has no child parts.
const std::string kMeters = Meter("across", 200, 20) + Meter("upright", 20, 100) + Meter("peakless", 200, 20, false) + R"(
    <SubControl Class="Framework.LevelMeter" Name="empty" XPositionAbs="20" YPositionAbs="20" XSizeAbs="200" YSizeAbs="20">
      <Skin Name="empty" LookList="Test.Plain"/>
    </SubControl>)";

class LevelMeter : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kMeters);
    }
    // Reports a failed creation but still returns the meter, because gtest's ASSERT macros only
    // work in functions that return void.
    RCPtr<LLevelMeter> Make(const wchar_t* name)
    {
        RCPtr<LLevelMeter> meter = CreateAs<LLevelMeter>(name);
        EXPECT_TRUE(meter);
        return meter;
    }
};

TEST_F(LevelMeter, TheBarFollowsTheLevelOnTheMetersAxis)
{
    const struct {
        const wchar_t* name;
        double level;
        bool shown;
        double width;
        double height;
    } cases[] = {
        {L"across", 0.25, true, 50, 0},
        {L"across", 0.0, false, 50, 0},   // hidden, keeping its length
        {L"across", 1.0, true, 200, 0},
        {L"upright", 0.25, true, 0, 75},  // the unlit part above the level
        {L"upright", 1.0, false, 0, 75},
        {L"upright", 0.0, true, 0, 100},
    };
    RCPtr<LLevelMeter> across = Make(L"across");
    RCPtr<LLevelMeter> upright = Make(L"upright");
    EXPECT_FALSE(across->IsVertical());
    EXPECT_TRUE(upright->IsVertical());
    // The cases run in order on two meters, and a hidden bar keeps the length from the case before
    // it. On across, 0.25 gives 0.25 x 200 = 50, then 0.0 hides the bar still at 50. The upright
    // bar is the unlit part: (1 - 0.25) x 100 = 75. Level 1.0 leaves nothing unlit and hides the
    // bar at 75, and 0.0 gives the full 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.name).size() << " " << c.level);
        RCPtr<LLevelMeter> meter = std::wstring(c.name) == L"across" ? across : upright;
        meter->SetLevels(c.level, 0.0);
        EXPECT_EQ(meter->GetBar()->IsVisible(), c.shown);
        const RectT<double>& bar = meter->GetBar()->GetRect();
        EXPECT_EQ(meter->IsVertical() ? bar.height : bar.width, meter->IsVertical() ? c.height : c.width);
    }
}

TEST_F(LevelMeter, ThePeakMarkerTravelsFromTheMetersEdge)
{
    RCPtr<LLevelMeter> meter = Make(L"across");
    ASSERT_TRUE(meter->GetPeakMarker());
    // The two peak parts stand 100 px apart in x, and the expected x of 50 for a peak of 0.5 is
    // half that distance.
    meter->SetLevels(0.2, 0.5);
    EXPECT_TRUE(meter->GetPeakMarker()->IsVisible());
    EXPECT_EQ(meter->GetPeakMarker()->GetLayout()->xPosition.abs, 50);
    meter->SetLevels(0.2, 0.0);
    EXPECT_FALSE(meter->GetPeakMarker()->IsVisible());
    meter->SetLevels(0.2, 0.5);
    // A value from outside is a level without a peak.
    meter->SetValue(0.7);
    EXPECT_FALSE(meter->GetPeakMarker()->IsVisible());
    // The bar takes the value on the 200 px meter: 0.7 x 200 = 140.
    EXPECT_EQ(meter->GetBar()->GetRect().width, 140);
    // Without its far end there is no peak display.
    EXPECT_EQ(Make(L"peakless")->GetPeakMarker(), nullptr);
}

TEST_F(LevelMeter, TheClipLightFollowsTheCountUnlessLatched)
{
    // Without the latch, the light tracks changes in the clip count. A count of 1 after 0 lights
    // it, and the same count again puts it out while the count stays 1.
    RCPtr<LLevelMeter> meter = Make(L"across");
    meter->SetLevelsWithClip(0.5, 0, 1);
    EXPECT_TRUE(meter->IsClipLit());
    meter->SetLevelsWithClip(0.5, 0, 1);
    EXPECT_FALSE(meter->IsClipLit()) << "latch off: an unchanged count puts it out";
    EXPECT_EQ(meter->GetClipCount(), 1);

    RCPtr<NotificationLog> log = NotificationLog::Listen(meter, {kNidClipLightUnlatched});
    // From here on the latch is on. Enabling it again after the count rose to 2 darkens the light.
    // Count 3 lights it, and a later SetLevels with no count keeps it lit until the light is
    // clicked.
    EXPECT_EQ(meter->EnableClipLatch(true), S_OK);
    meter->SetLevelsWithClip(0.5, 0, 2);
    EXPECT_EQ(meter->EnableClipLatch(true), S_OK);
    EXPECT_FALSE(meter->IsClipLit()) << "enabling puts the light out each time";
    meter->SetLevelsWithClip(0.5, 0, 3);
    meter->SetLevels(0.5, 0);
    EXPECT_TRUE(meter->IsClipLit()) << "latched";
    const PointT<int> light = CentreOf(meter->GetClipLight());
    Press(light.x, light.y);
    Release(light.x, light.y);
    EXPECT_FALSE(meter->IsClipLit());
    // The latch was enabled twice, yet one click gives one notification, so a second enable adds
    // no second click handler.
    EXPECT_EQ(log->Count(kNidClipLightUnlatched), 1) << "subscribed once";
    Press(light.x, light.y);
    Release(light.x, light.y);
    EXPECT_EQ(log->Count(kNidClipLightUnlatched), 1) << "a dark light sends nothing";

    EXPECT_EQ(meter->EnableClipLatch(false), S_OK);
    meter->SetLevelsWithClip(0.5, 0, 4);
    Press(light.x, light.y);
    Release(light.x, light.y);
    EXPECT_TRUE(meter->IsClipLit()) << "no latch, no click handler";
}

TEST_F(LevelMeter, ThePartsLeaveTheFocusAndTheToolTipToTheMeter)
{
    // Only the meter takes focus. The bar and the clip light report that they cannot be focused,
    // and the bar and the peak marker show the meter's tool tip.
    RCPtr<LLevelMeter> meter = Make(L"across");
    EXPECT_TRUE(meter->IsNotFocusable());
    EXPECT_TRUE(meter->GetClipLight()->IsNotFocusable());
    EXPECT_TRUE(meter->GetBar()->IsNotFocusable());
    EXPECT_TRUE(meter->GetBar()->UsesParentToolTip());
    EXPECT_TRUE(meter->GetPeakMarker()->UsesParentToolTip());
}

// The bar, the marker and the light were used unchecked, the level even before Initialize.
TEST_F(LevelMeter, MissingPartsAreLeftOut)
{
    // The empty meter has no bar, marker or clip light. Setting levels still succeeds and stores
    // the value, the light does not read as lit, and enabling the latch returns E_FAIL.
    RCPtr<LLevelMeter> empty = Make(L"empty");
    EXPECT_EQ(empty->SetLevelsWithClip(0.5, 0.5, 3), S_OK);
    EXPECT_EQ(empty->GetValue(), 0.5);
    EXPECT_FALSE(empty->IsClipLit());
    EXPECT_EQ(empty->EnableClipLatch(true), E_FAIL);
}

}
}
