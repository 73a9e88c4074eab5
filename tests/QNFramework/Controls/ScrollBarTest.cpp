// The scroll bar: its orientation from its arrows, the thumb's size and place for the value, the
// arrows and keys, paging while the channel is held, and dragging the thumb, where values set
// from outside wait for the release.
#include <cmath>

#include "ControlsTestHarness.h"
#include "QNFramework/Controls/ScrollBar.h"

namespace ControlsTest {
namespace {

// A bar whose channel is 200 px long and 15 px thick; the thumb is as thick as the channel.
std::string Bar(const std::string& name, bool vertical, int x, int y)
{
    // The long side is 224 px so that, as the comment above states, 200 px of it is channel; the
    // short side of 15 px sets the thickness of the channel and thumb.
    const std::string size = vertical ? "XSizeAbs=\"15\" YSizeAbs=\"224\"" : "XSizeAbs=\"224\" YSizeAbs=\"15\"";
    // Only position and size are built here; ScrollBarSkin takes them as raw attribute text, so
    // quotes and the trailing space between attributes matter.
    return ScrollBarSkin(name, vertical, "XPositionAbs=\"" + std::to_string(x) + "\" YPositionAbs=\"" + std::to_string(y) +
                                             "\" " + size);
}

// The "tie" bar has dec at (0,0) and inc at (20,20), so the arrows are 20 px apart on both axes.
// It has no channel or thumb, which is the case tested later.
const std::string kBars = Bar("vertical", true, 300, 20) + Bar("horizontal", false, 20, 280) + R"(
    <SubControl Class="Framework.ScrollBar" Name="tie" XPositionAbs="20" YPositionAbs="20" XSizeAbs="60" YSizeAbs="60">
      <Skin Name="tie" LookList="Test.Plain">
        <SubControl Class="Framework.Button" Name="dec" XSizeAbs="10" YSizeAbs="10"><Skin Name="dec" LookList="Test.Button"/></SubControl>
        <SubControl Class="Framework.Button" Name="inc" XPositionAbs="20" YPositionAbs="20" XSizeAbs="10" YSizeAbs="10">
          <Skin Name="inc" LookList="Test.Button"/>
        </SubControl>
      </Skin>
    </SubControl>
)";

class ScrollBar : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kBars, kScrollBarLookLists);
        bar = CreateAs<LScrollbar>(L"vertical");
        // Asserting here ends the test before `thumb` or `channel` could be used when the skin
        // lacks them.
        ASSERT_TRUE(bar && bar->GetThumb());
        thumb = bar->GetThumb();
        channel = bar->FindChildControl(L"channel");
    }

    // A point of the channel, `along` pixels from its start, in window coordinates.
    PointT<int> InChannel(int along) const
    {
        RectT<double> rect;
        channel->GetRectInRootWindow(rect);
        // The 7 px offset lands near the middle of the 15 px thick channel; `along` moves on y, so
        // this helper suits only the vertical bar.
        return {int(rect.x) + 7, int(rect.y) + along};
    }
    // The thumb's y is used because every thumb test here runs on the vertical bar.
    double ThumbAt() const { return thumb->GetRect().y; }

    RCPtr<LScrollbar> bar;
    RCPtr<LButton> thumb;
    RCPtr<LControl> channel;
};

TEST_F(ScrollBar, TakesItsOrientationFromItsArrows)
{
    EXPECT_TRUE(bar->IsVertical());
    RCPtr<LScrollbar> horizontal = CreateAs<LScrollbar>(L"horizontal");
    RCPtr<LScrollbar> tie = CreateAs<LScrollbar>(L"tie");
    ASSERT_TRUE(horizontal && tie);
    EXPECT_FALSE(horizontal->IsVertical());
    EXPECT_TRUE(tie->IsVertical()) << "equal distances count as vertical";
    // Without a channel and thumb nothing is laid out, and nothing fails.
    EXPECT_EQ(tie->GetThumb(), nullptr);
    // SetValue returns the value it settled on, even with nothing to lay out.
    EXPECT_EQ(tie->SetValue(0.5), 0.5);
}

TEST_F(ScrollBar, SizesAndPlacesTheThumbForTheValue)
{
    // The travel equals the 200 px channel.
    ASSERT_EQ(bar->GetTravelEnd(), 200);
    ASSERT_EQ(bar->GetMinimumThumbLength(), 15) << "as thick as the thumb";
    const struct {
        double ratio;
        double value;
        double length;
        double at;
    } cases[] = {
        {0.1, 0.0, 20, 0}, {0.05, 0.0, 15, 0}, {0.1, 0.5, 20, 90}, {0.1, 1.0, 20, 180}, {0.1, 0.25, 20, 45},
    };
    // Length is ratio × 200, but never under 15: 0.1 gives 20, 0.05 gives 10, raised to 15. Place
    // is value × (200 − length): 0.5 × 180 = 90, 0.25 × 180 = 45.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", value " << c.value);
        bar->SetThumbRatio(c.ratio);
        // Each ratio is followed by EndRectChange before the value is set, the order every test
        // here keeps.
        bar->EndRectChange();
        bar->SetValue(c.value);
        EXPECT_EQ(bar->GetThumbLength(), c.length);
        EXPECT_EQ(thumb->GetRect().height, c.length);
        EXPECT_EQ(ThumbAt(), c.at);
    }
}

TEST_F(ScrollBar, KeepsTheMappedValueWhenTheMappingChanges)
{
    bar->SetValue(0.5);
    // The mapped value is kept, so the normalized value is rescaled: 0.25 of 0..200 is 50, which
    // the old mapping gave at 0.5.
    EXPECT_EQ(bar->SetValueMapping(0, 200, 0), S_OK);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.25);
    EXPECT_EQ(bar->SetValueMapping(0, 400, 1), E_INVALIDARG);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.25) << "a refused mapping keeps the old one";
    // Out-of-range values are clamped to 0..1, and the clamped value is returned.
    EXPECT_EQ(bar->SetValue(-3), 0.0);
    EXPECT_EQ(bar->SetValue(7), 1.0);
}

TEST_F(ScrollBar, AnArrowStepsAtOnceWhenPressed)
{
    const PointT<int> inc = CentreOf(bar->FindChildControl(L"inc"));
    Press(inc.x, inc.y);
    Release(inc.x, inc.y);
    // One arrow press moves by the line step of 0.02, from 0 to 0.02 and back to 0.
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.02);
    const PointT<int> dec = CentreOf(bar->FindChildControl(L"dec"));
    Press(dec.x, dec.y);
    Release(dec.x, dec.y);
    EXPECT_EQ(bar->GetValue(), 0.0);
}

TEST_F(ScrollBar, KeysMoveTheValueOnlyAsTheOrientationAndMaskAllow)
{
    RCPtr<LScrollbar> horizontal = CreateAs<LScrollbar>(L"horizontal");
    ASSERT_TRUE(horizontal);
    const std::uint32_t kDown = KeyCode::kKeyDown;
    const struct {
        const char* name;
        bool vertical;
        std::uint32_t code;
        bool consumed;
        double value;
    } cases[] = {
        {"Down", true, kDown | 0x280000, true, 0.52},
        {"Up", true, kDown | 0x260000, true, 0.48},
        {"Page Down", true, kDown | 0x220000, true, 0.7},
        {"Home", true, kDown | 0x240000, true, 0.0},
        {"End", true, kDown | 0x230000, true, 1.0},
        {"Right on a vertical bar", true, kDown | 0x270000, false, 0.5},
        {"Down with Shift", true, kDown | 0x280000 | KeyCode::kShift, false, 0.5},
        {"Right", false, kDown | 0x270000, true, 0.52},
        {"Page Down on a horizontal bar", false, kDown | 0x220000, false, 0.5},
        {"Home on a horizontal bar", false, kDown | 0x240000, true, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both bars start each case at 0.5, so a line step gives 0.52 or 0.48 and a page step 0.7.
        const RCPtr<LScrollbar>& target = c.vertical ? bar : horizontal;
        target->SetValue(0.5);
        KeyCode key;
        key.code = c.code;
        RCPtr<LSiblingKeyParam> offer(new LSiblingKeyParam(key, nullptr));
        SendNotificationToReceiver(target, kNidSiblingKey, offer);
        // A result of 0 is how the bar reports that it took the key.
        EXPECT_EQ(offer->result == 0, c.consumed);
        EXPECT_DOUBLE_EQ(target->GetValue(), c.value);
    }
}

TEST_F(ScrollBar, TheKeyMaskKeepsItsLowByte)
{
    EXPECT_EQ(bar->GetKeyMask(), 0xFF);
    // 0x7F clears the mask's top bit, which, as the next check shows, turns End off.
    EXPECT_EQ(bar->SetKeyMask(0x7F), S_OK);
    bar->SetValue(0.5);
    KeyCode end;
    end.code = KeyCode::kKeyDown | 0x230000;
    RCPtr<LSiblingKeyParam> offer(new LSiblingKeyParam(end, nullptr));
    SendNotificationToReceiver(bar, kNidSiblingKey, offer);
    EXPECT_EQ(bar->GetValue(), 0.5) << "End is masked out";
    // 256 does not fit in the low byte and is refused.
    EXPECT_EQ(bar->SetKeyMask(256), E_INVALIDARG);
    EXPECT_EQ(bar->GetKeyMask(), 0);
    // Data of another kind (a hot key's) is not read.
    EXPECT_NO_FATAL_FAILURE(SendNotificationToReceiver(bar, kNidSiblingKey, LValueParam::Create(1, 1)));
}

TEST_F(ScrollBar, HoldingTheChannelPagesTowardsThePointerAndStopsAtIt)
{
    RCPtr<NotificationLog> log = NotificationLog::Listen(bar, {kNidValueChange});
    // At 150 px the pointer lies past the thumb, so paging runs towards the end.
    const PointT<int> below = InChannel(150);
    Press(below.x, below.y);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.2) << "one page at the press";
    EXPECT_EQ(bar->GetPageDirection(), LScrollbar::kPageTowardsEnd);
    EXPECT_EQ(channel->GetLookOpacity(1), 1.0f) << "the paged part is highlighted";
    // Times since the press; none falls on an exact interval, which adds up in doubles.
    const struct {
        std::uint32_t ms;
        double value;
    } steps[] = {{390, 0.2}, {30, 0.4}, {210, 0.6}, {210, 0.8}, {210, 0.8}, {400, 0.8}};
    // The second page comes between 390 and 420 ms after the press and each later one within 210
    // ms. At 0.8 the 20 px thumb spans 144..164 and covers the pointer at 150, so paging stops.
    // That makes four changes: 0.2, 0.4, 0.6 and 0.8.
    for (const auto& s : steps) {
        Idle(s.ms);
        EXPECT_DOUBLE_EQ(bar->GetValue(), s.value) << "after " << s.ms << " ms more";
    }
    EXPECT_EQ(ThumbAt(), 144) << "the thumb now lies under the pointer";
    Release(below.x, below.y);
    EXPECT_EQ(bar->GetPageDirection(), LScrollbar::kNoPaging);
    EXPECT_EQ(bar->GetIdleRequestCount(), 0);
    EXPECT_EQ(channel->GetLookOpacity(1), 0.0f);
    EXPECT_EQ(log->Count(kNidValueChange), 4);
}

TEST_F(ScrollBar, PagingPausesWhileThePointerIsOffTheChannel)
{
    // At 190 px the pointer stays past the thumb after the first page, so only leaving the channel
    // can stop the paging.
    const PointT<int> below = InChannel(190);
    Press(below.x, below.y);
    ASSERT_DOUBLE_EQ(bar->GetValue(), 0.2);
    MoveTo(50, 50);
    Idle(2000);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.2);
    MoveTo(below.x, below.y);
    // After returning, the first repeat again needs more than 390 ms, so the wait restarts rather
    // than counting the 2000 ms spent away.
    Idle(390);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.2) << "the time away does not count";
    Idle(30);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.4);
    Release(below.x, below.y);
    EXPECT_EQ(bar->GetIdleRequestCount(), 0);
}

TEST_F(ScrollBar, DraggingTheThumbSetsTheValueLiveAndParksValuesFromOutside)
{
    // Ratio 0.1 gives a 20 px thumb and 180 px of travel, so dragging 90 px gives 90 / 180 = 0.5.
    bar->SetThumbRatio(0.1);
    bar->EndRectChange();
    RCPtr<NotificationLog> log = NotificationLog::Listen(bar, {kNidValueChange});
    const PointT<int> grip = CentreOf(thumb);
    Press(grip.x, grip.y);
    MoveTo(grip.x, grip.y + 90);
    ASSERT_TRUE(bar->IsDragging());
    EXPECT_EQ(ThumbAt(), 90);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.5);
    EXPECT_EQ(log->Count(kNidValueChange), 1);
    // The outside value is held until release, then applied: 0.7 × 180 = 126.
    EXPECT_DOUBLE_EQ(bar->SetValue(0.7), 0.5) << "parked: the old value answers";
    EXPECT_EQ(ThumbAt(), 90);
    Release(grip.x, grip.y + 90);
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.7);
    EXPECT_EQ(ThumbAt(), 126);
}

// The value of a drag is the thumb's share of the free travel; with no travel left that was 0/0.
TEST_F(ScrollBar, AThumbThatFillsTheChannelDragsToNoNumber)
{
    // At ratio 1 the thumb fills the channel and at ratio 2 it overruns it, so no travel is left.
    // The value set before the drag survives as 0.5 in the first case and reads 0 in the second.
    const struct {
        double ratio;
        double value;
    } cases[] = {{1.0, 0.5}, {2.0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        bar->SetThumbRatio(c.ratio);
        bar->EndRectChange();
        bar->SetValue(0.5);
        // At 100 px the press lands on the thumb, which covers the whole channel.
        const PointT<int> grip = InChannel(100);
        Press(grip.x, grip.y);
        MoveTo(grip.x, grip.y + 20);
        // NaN compares unequal to any number, so this check names that failure before the equality
        // check below.
        EXPECT_FALSE(std::isnan(bar->GetValue()));
        EXPECT_DOUBLE_EQ(bar->GetValue(), c.value);
        EXPECT_EQ(ThumbAt(), 0) << "a thumb longer than the travel keeps to the start";
        Release(grip.x, grip.y + 20);
    }
}

}
}
