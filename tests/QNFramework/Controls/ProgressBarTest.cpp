// The progress bar: the overlay's width and the whole percentage from the value, the estimate
// of the time remaining and its wording, and a skin that leaves parts out.
#include "ControlsTestHarness.h"
#include "QNFramework/Controls/ProgressBar.h"

namespace ControlsTest {
namespace {

const char* kBars = R"(
    <SubControl Class="Framework.ProgressBar" Name="bar" XPositionAbs="20" YPositionAbs="200" XSizeAbs="360" YSizeAbs="34">
      <Skin Name="bar" LookList="Test.Plain">
        <SubControl Class="Test.Plain" Name="activeOverlay" YPositionAbs="22" XSizeAbs="0" YSizeAbs="8" IsVisible="False">
          <Skin Name="activeOverlay" LookList="Test.Plain"/>
        </SubControl>
        <SubControl Class="Framework.Label" Name="timeRemainingLabel" XSizeAbs="250" YSizeAbs="16">
          <Skin Name="timeRemainingLabel" LookList="Test.Label"/>
        </SubControl>
        <SubControl Class="Framework.Label" Name="percentCompleteLabel" XPositionAbs="300" XSizeAbs="40" YSizeAbs="16">
          <Skin Name="percentCompleteLabel" LookList="Test.Label"/>
        </SubControl>
      </Skin>
    </SubControl>
    <SubControl Class="Framework.ProgressBar" Name="partial" XPositionAbs="20" YPositionAbs="250" XSizeAbs="360" YSizeAbs="34">
      <CreateParamList><CreateParam ID="INITIAL_VALUE">0.3</CreateParam></CreateParamList>
      <Skin Name="partial" LookList="Test.Plain">
        <SubControl Class="Test.Plain" Name="percentCompleteLabel" XSizeAbs="40" YSizeAbs="16">
          <Skin Name="percentCompleteLabel" LookList="Test.Label"/>
        </SubControl>
      </Skin>
    </SubControl>
)";

class ProgressBar : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kBars);
        bar = CreateAs<LProgressBar>(L"bar");
        ASSERT_TRUE(bar);
        overlay = bar->FindChildControl(L"activeOverlay");
        timeLabel = bar->FindChildControl(L"timeRemainingLabel");
        percentLabel = bar->FindChildControl(L"percentCompleteLabel");
        ASSERT_TRUE(overlay && timeLabel && percentLabel);
    }
    // Seconds of the application clock pass without an idle pass.
    void Wait(double seconds) { app->clock.Advance(std::uint32_t(seconds * 1000 + 0.5)); }
    std::wstring TimeText() const { return timeLabel->GetText().GetBuffer(); }

    RCPtr<LProgressBar> bar;
    RCPtr<LControl> overlay;
    RCPtr<LControl> timeLabel;
    RCPtr<LControl> percentLabel;
};

TEST_F(ProgressBar, StartsEmptyWithNoTimeShown)
{
    EXPECT_FALSE(overlay->IsVisible());
    EXPECT_EQ(percentLabel->GetText(), WString(L"0"));
    EXPECT_FALSE(timeLabel->IsVisible());
    EXPECT_TRUE(bar->IsNotFocusable());
    EXPECT_FALSE(bar->IsTimeEstimateEnabled());
    // Listeners of "NID_VALUE_CHANGE" get the mapped value as a percentage.
    EXPECT_EQ(bar->MapNormalizedToValue(0.25), 25.0);
}

TEST_F(ProgressBar, TheOverlayAndPercentageFollowTheValue)
{
    const struct {
        double value;
        bool shown;
        double width;
        const wchar_t* percent;
    } cases[] = {
        {0.5, true, 180, L"50"},
        {0.001, false, 180, L"0"},  // hidden, keeping the width it had
        {0.125, true, 45, L"13"},   // 12.5 rounds away from zero
        {1.0, true, 360, L"100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        bar->SetValue(c.value);
        EXPECT_EQ(overlay->IsVisible(), c.shown);
        EXPECT_EQ(overlay->GetRect().width, c.width);
        EXPECT_EQ(overlay->GetRect().y, 22);
        EXPECT_EQ(percentLabel->GetText(), WString(c.percent));
    }
}

TEST_F(ProgressBar, TheEstimateIsTheAverageRateSinceItWasEnabled)
{
    bar->SetValue(0.2);
    bar->EnableTimeEstimate(true);
    // Enabled after the value was set: nothing to show until the value grows.
    EXPECT_FALSE(timeLabel->IsVisible());
    Wait(10);
    bar->SetValue(0.4);
    EXPECT_TRUE(timeLabel->IsVisible());
    EXPECT_EQ(TimeText(), L"30 Seconds Remaining");

    // 0.6 s later: from the start, 0.3 in 10.6 s. The sample (0.4 at 10 s) is kept, so a
    // further rise at the same moment still counts as growth since it.
    Wait(0.6);
    bar->SetValue(0.5);
    EXPECT_EQ(TimeText(), L"18 Seconds Remaining");
    bar->SetValue(0.52);
    EXPECT_EQ(TimeText(), L"16 Seconds Remaining");
    // A value below the sample changes nothing.
    Wait(1);
    bar->SetValue(0.35);
    EXPECT_EQ(TimeText(), L"16 Seconds Remaining");

    Wait(5);
    bar->SetValue(1.0);
    EXPECT_EQ(TimeText(), L"0 Seconds Remaining");
    EXPECT_FALSE(bar->IsTimeEstimateEnabled());
}

TEST_F(ProgressBar, EnablingTwiceKeepsTheStartAndOffThenOnRestartsIt)
{
    bar->SetValue(0.2);
    bar->EnableTimeEstimate(true);
    Wait(5);
    bar->EnableTimeEstimate(true);
    Wait(5);
    bar->SetValue(0.4);
    EXPECT_EQ(TimeText(), L"30 Seconds Remaining");

    // Off keeps the label as it is; on again starts from now and 0.4.
    bar->EnableTimeEstimate(false);
    Wait(2);
    bar->SetValue(0.5);
    EXPECT_EQ(TimeText(), L"30 Seconds Remaining");
    EXPECT_TRUE(timeLabel->IsVisible());
    bar->EnableTimeEstimate(true);
    Wait(5);
    bar->SetValue(0.6);
    EXPECT_EQ(TimeText(), L"20 Seconds Remaining");
}

TEST_F(ProgressBar, ACrawlingRateSaturatesTheCount)
{
    bar->EnableTimeEstimate(true);
    Wait(10);
    bar->SetValue(1e-9);
    EXPECT_EQ(TimeText(), L"596523 Hours 14 Minutes 7 Seconds Remaining");
}

TEST_F(ProgressBar, TheTimeIsWordedFromTheFrameworkTable)
{
    const struct {
        int seconds;
        const wchar_t* text;
    } cases[] = {
        {3725, L"1 Hour 2 Minutes 5 Seconds Remaining"},
        {7200, L"2 Hours 0 Minutes 0 Seconds Remaining"},
        {3600, L"1 Hour 0 Minutes 0 Seconds Remaining"},
        {61, L"1 Minute 1 Second Remaining"},
        {60, L"1 Minute 0 Seconds Remaining"},
        {59, L"59 Seconds Remaining"},
        {1, L"1 Second Remaining"},
        {0, L"0 Seconds Remaining"},
        {-5, L"0 Seconds Remaining"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        bar->SetTimeRemaining(c.seconds);
        EXPECT_TRUE(timeLabel->IsVisible());
        EXPECT_EQ(TimeText(), c.text);
    }
}

TEST_F(ProgressBar, MissingOrWrongChildrenAreLeftOut)
{
    // No overlay, no time label, a percentage that is no label; an initial value that the
    // base applies before any child is bound.
    RCPtr<LProgressBar> partial = CreateAs<LProgressBar>(L"partial");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->GetValue(), 0.0);
    RCPtr<LControl> notALabel = partial->FindChildControl(L"percentCompleteLabel");
    const WString untouched = notALabel->GetText();
    partial->EnableTimeEstimate(true);
    Wait(1.5);
    partial->SetValue(0.5);
    partial->SetTimeRemaining(10);
    EXPECT_EQ(notALabel->GetText(), untouched);
    EXPECT_EQ(partial->GetValue(), 0.5);
}

}
}
