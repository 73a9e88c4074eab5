// The slider: the thumb made from the start marker and placed for the value, dragging along a
// straight, vertical or slanted track with values from outside held until the release, paging
// towards the pointer (repeating while held), the wheel and the arrow keys, and markers that
// leave no track.
#include <cmath>

#include "ControlsTestHarness.h"
#include "QNFramework/Controls/Slider.h"
#include "QNFramework/Controls/ValueGesture.h"

namespace ControlsTest {
namespace {

// A slider at (20, 20) whose markers (10 x 10 buttons) stand at `start` and `end` of its client.
std::string SliderSkin(const std::string& name, int y, const std::string& start, const std::string& end)
{
    return R"(
    <SubControl Class="Framework.Slider" Name=")" + name + R"(" XPositionAbs="20" YPositionAbs=")" + std::to_string(y) +
           R"(" XSizeAbs="200" YSizeAbs="120">
      <Skin Name=")" + name + R"(" LookList="Test.Button">
        <SubControl Class="Framework.Button" Name="thumbStart" )" + start + R"( XSizeAbs="10" YSizeAbs="10">
          <Skin Name="thumbStart" LookList="Test.Button"/>
        </SubControl>
        <SubControl Class="Framework.Button" Name="thumbEnd" )" + end + R"( XSizeAbs="10" YSizeAbs="10">
          <Skin Name="thumbEnd" LookList="Test.Button"/>
        </SubControl>
      </Skin>
    </SubControl>)";
}

const std::string kSliders =
    SliderSkin("flat", 20, "", R"(XPositionAbs="100")") +
    SliderSkin("upright", 20, R"(XPositionAbs="30")", R"(XPositionAbs="30" YPositionAbs="100")") +
    SliderSkin("slanted", 20, "", R"(XPositionAbs="100" YPositionAbs="100")") +
    SliderSkin("stuck", 20, R"(XPositionAbs="50")", R"(XPositionAbs="50")") + R"(
    <SubControl Class="Framework.Slider" Name="bare" XPositionAbs="20" YPositionAbs="20" XSizeAbs="200" YSizeAbs="40">
      <Skin Name="bare" LookList="Test.Button">
        <SubControl Class="Framework.Button" Name="thumbStart" XSizeAbs="10" YSizeAbs="10">
          <Skin Name="thumbStart" LookList="Test.Button"/>
        </SubControl>
      </Skin>
    </SubControl>)";

class Slider : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kSliders);
    }
    RCPtr<LSlider> Make(const wchar_t* name)
    {
        RCPtr<LSlider> slider = CreateAs<LSlider>(name);
        EXPECT_TRUE(slider);
        return slider;
    }
    static PointT<int> ThumbAt(const RCPtr<LSlider>& slider)
    {
        const RectT<double>& rect = slider->GetThumb()->GetRect();
        return {int(rect.x), int(rect.y)};
    }
    // Grabs the thumb at its top-left corner (drag offset 0) and moves it to `to`, a point of the
    // slider's client.
    void DragThumb(const RCPtr<LSlider>& slider, PointT<int> to, bool release = true)
    {
        RectT<double> thumb;
        slider->GetThumb()->GetRectInRootWindow(thumb);
        RectT<double> own;
        slider->GetRectInRootWindow(own);
        Press(int(thumb.x), int(thumb.y));
        MoveTo(int(own.x) + to.x, int(own.y) + to.y);
        if (release)
            Release(int(own.x) + to.x, int(own.y) + to.y);
    }
};

TEST_F(Slider, MakesItsThumbFromTheStartMarkerAndPlacesItForTheValue)
{
    RCPtr<LSlider> slider = Make(L"flat");
    ASSERT_TRUE(slider->GetThumb());
    EXPECT_TRUE(slider->GetThumb()->IsVisible());
    EXPECT_FALSE(slider->FindChildControl(L"thumbStart")->IsVisible());
    EXPECT_FALSE(slider->FindChildControl(L"thumbEnd")->IsVisible());
    EXPECT_EQ(slider->GetDragThreshold(), 0);
    EXPECT_EQ(slider->MapNormalizedToValue(1.0), 127.0);
    const struct {
        double value;
        PointT<int> at;
    } cases[] = {{0.5, {50, 0}}, {0.0, {0, 0}}, {1.0, {100, 0}}, {0.125, {13, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        slider->SetValue(c.value);
        EXPECT_EQ(ThumbAt(slider), c.at);
    }
}

TEST_F(Slider, DraggingFollowsTheTrackAndAnnouncesTheGesture)
{
    RCPtr<LSlider> slider = Make(L"flat");
    RCPtr<NotificationLog> log = NotificationLog::Listen(slider, {kNidValueChange, kNidValueChangeCapture});
    DragThumb(slider, {80, 40}, false);
    EXPECT_TRUE(slider->IsDragging());
    EXPECT_EQ(ThumbAt(slider), (PointT<int>{80, 0}));
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.8);
    // Beyond the end marker the thumb stops.
    MoveTo(20 + 150, 20 + 5);
    EXPECT_EQ(ThumbAt(slider), (PointT<int>{100, 0}));
    EXPECT_DOUBLE_EQ(slider->GetValue(), 1.0);
    Release(20 + 150, 20 + 5);
    EXPECT_FALSE(slider->IsDragging());
    ASSERT_GE(log->ids.size(), 3u);
    EXPECT_EQ(log->ids.front(), kNidValueChangeCapture);
    EXPECT_EQ(log->ids.back(), kNidValueChangeCapture);
    EXPECT_EQ(log->Count(kNidValueChange), 2);
}

TEST_F(Slider, UprightAndSlantedTracksProjectThePointer)
{
    const struct {
        const wchar_t* name;
        PointT<int> to;
        PointT<int> thumb;
        double value;
    } cases[] = {
        {L"upright", {70, 25}, {30, 25}, 0.25},    // keeps its x
        {L"upright", {70, 300}, {30, 100}, 1.0},   // clamped to the end marker
        {L"slanted", {60, 40}, {50, 50}, 0.5},     // the foot of the perpendicular
        {L"slanted", {-30, -10}, {0, 0}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y);
        RCPtr<LSlider> slider = Make(c.name);
        DragThumb(slider, c.to);
        EXPECT_EQ(ThumbAt(slider), c.thumb);
        EXPECT_NEAR(slider->GetValue(), c.value, 1e-9);
        slider->Close();
    }
}

TEST_F(Slider, AValueSetDuringADragWaitsForTheRelease)
{
    RCPtr<LSlider> slider = Make(L"flat");
    DragThumb(slider, {40, 0}, false);
    EXPECT_DOUBLE_EQ(slider->SetValue(0.3), 0.4) << "kept: the present value answers";
    EXPECT_DOUBLE_EQ(slider->GetPendingValue(), 0.3);
    EXPECT_EQ(ThumbAt(slider), (PointT<int>{40, 0}));
    Release(20 + 40, 20);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.3);
    EXPECT_EQ(ThumbAt(slider), (PointT<int>{30, 0}));
    EXPECT_DOUBLE_EQ(slider->GetPendingValue(), -1.0);
}

// A click on the track pages by 0.1 towards the pointer and stops on it; the click stands for the
// thumb's centre, so the 5 px anchor offset comes off.
TEST_F(Slider, AClickPagesTowardsThePointerAndStopsOnIt)
{
    const struct {
        int x;
        double expected;
    } cases[] = {{20 + 90 + 5, 0.6}, {20 + 57 + 5, 0.57}, {20 + 10 + 5, 0.4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        RCPtr<LSlider> slider = Make(L"flat");
        slider->SetValue(0.5);
        Press(c.x, 20 + 5);
        Release(c.x, 20 + 5);
        EXPECT_NEAR(slider->GetValue(), c.expected, 1e-12);
        slider->Close();
    }
}

TEST_F(Slider, HoldingTheTrackRepeatsPagesWhileThePointerIsOver)
{
    RCPtr<LSlider> slider = Make(L"flat");
    const int x = 20 + 100 + 5;
    Press(x, 80);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.0) << "no page at the press";
    Idle(290);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.0);
    Idle(20);
    EXPECT_NEAR(slider->GetValue(), 0.1, 1e-12);
    Idle(110);
    EXPECT_NEAR(slider->GetValue(), 0.2, 1e-12);
    // Off the slider nothing repeats; back over, the count goes on.
    MoveTo(300, 300);
    Idle(500);
    EXPECT_NEAR(slider->GetValue(), 0.2, 1e-12);
    MoveTo(x, 80);
    Idle(10);
    EXPECT_NEAR(slider->GetValue(), 0.3, 1e-12);
    Release(x, 80);
    EXPECT_NEAR(slider->GetValue(), 0.4, 1e-12) << "the release is a click";
    EXPECT_EQ(slider->GetIdleRequestCount(), 0);
}

TEST_F(Slider, WheelAndArrowKeysStepOneUnit)
{
    RCPtr<LSlider> slider = Make(L"flat");
    RCPtr<NotificationLog> log = NotificationLog::Listen(slider, {kNidValueChangeKeyDown, kNidValueChangeKeyUp});
    slider->SetValue(slider->MapValueToNormalized(126));
    slider->OnVerticalWheel(LMouseWheelParam::Create({0, 0}, 0, WheelDirection::AwayFromUser));
    EXPECT_DOUBLE_EQ(slider->GetValue(), 1.0);
    slider->OnVerticalWheel(LMouseWheelParam::Create({0, 0}, 0, WheelDirection::AwayFromUser));
    EXPECT_DOUBLE_EQ(slider->GetValue(), 1.0);
    slider->OnHorizontalWheel(LMouseWheelParam::Create({0, 0}, 0, WheelDirection::Left));
    EXPECT_NEAR(slider->MapNormalizedToValue(slider->GetValue()), 126, 1e-9);

    slider->SetValue(0.0);
    slider->OnChildKey(KeyDown(39));
    slider->OnChildKey(KeyDown(39));
    slider->OnChildKey(KeyDown(38));
    EXPECT_NEAR(slider->MapNormalizedToValue(slider->GetValue()), 3, 1e-9);
    slider->OnChildKey(LKeyParam::Create(KeyCode::FromVirtualKey(39, false, 1, 0), 0));
    slider->OnChildKey(KeyDown(37));
    slider->OnChildKey(KeyDown(40));
    EXPECT_NEAR(slider->MapNormalizedToValue(slider->GetValue()), 1, 1e-9);
    EXPECT_EQ(log->Count(kNidValueChangeKeyDown), 2) << "one per hold";
    EXPECT_EQ(log->Count(kNidValueChangeKeyUp), 1);
    // A modifier makes it another key.
    slider->OnChildKey(KeyDown(39, KeyCode::kShift));
    EXPECT_NEAR(slider->MapNormalizedToValue(slider->GetValue()), 1, 1e-9);
}

// Markers at one place gave 0/0 for every track position; a missing end marker was read anyway.
TEST_F(Slider, MarkersThatLeaveNoTrackChangeNothing)
{
    for (const wchar_t* name : {L"stuck", L"bare"}) {
        SCOPED_TRACE(testing::Message() << std::wstring(name).size());
        RCPtr<LSlider> slider = Make(name);
        ASSERT_TRUE(slider->GetThumb());
        slider->SetValue(0.5);
        const PointT<int> before = ThumbAt(slider);
        Press(20 + 150, 20 + 30);
        Release(20 + 150, 20 + 30);
        EXPECT_DOUBLE_EQ(slider->GetValue(), 0.5);
        DragThumb(slider, {120, 30});
        EXPECT_FALSE(std::isnan(slider->GetValue()));
        EXPECT_DOUBLE_EQ(slider->GetValue(), 0.5);
        EXPECT_EQ(ThumbAt(slider), before);
        slider->Close();
    }
}


// A skin may make the start marker as large as an int and anchor it at its centre: the offset
// from the marker's corner to its anchor overflowed.
TEST_F(Slider, AMarkerAsLargeAsAnIntPagesWithoutOverflow)
{
    UseSkin(R"(
    <SubControl Class="Framework.Slider" Name="huge" XPositionAbs="20" YPositionAbs="20" XSizeAbs="200" YSizeAbs="120">
      <Skin Name="huge" LookList="Test.Button">
        <SubControl Class="Framework.Button" Name="thumbStart" XSizeAbs="2147483647" YSizeAbs="2147483647"
                    XPlacementAnchor="0.5" YPlacementAnchor="0.5">
          <Skin Name="thumbStart" LookList="Test.Button"/>
        </SubControl>
        <SubControl Class="Framework.Button" Name="thumbEnd" XPositionAbs="100" XSizeAbs="10" YSizeAbs="10">
          <Skin Name="thumbEnd" LookList="Test.Button"/>
        </SubControl>
      </Skin>
    </SubControl>)");
    RCPtr<LSlider> slider = Make(L"huge");
    ASSERT_TRUE(slider);
    Press(20 + 50, 20 + 5);
    Release(20 + 50, 20 + 5);
    EXPECT_GE(slider->GetValue(), 0.0);
    EXPECT_LE(slider->GetValue(), 1.0);
    slider->Close();
}

}
}
