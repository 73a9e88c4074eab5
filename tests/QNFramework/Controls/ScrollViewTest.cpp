// The scroll view, through the panel that is one: which bars it shows for its extent, the
// bars' ranges on pixel and whole-step axes, the offset and the bars kept in step both ways
// without echo, the wheel, and the extent taken from the children.
#include <cmath>

#include "ControlsTestHarness.h"
#include "QNFramework/Controls/Panel.h"

namespace ControlsTest {
namespace {

// A view as the shipped skin builds one: both bars sized to a docked 12 px corner, so that one
// change of the corner shows or hides a bar.
std::string View(const std::string& name, int width, int height, const std::string& inside = "")
{
    return R"(<SubControl Class="Framework.Panel" Name=")" + name + "\" XPositionAbs=\"20\" YPositionAbs=\"20\" XSizeAbs=\"" +
           std::to_string(width) + "\" YSizeAbs=\"" + std::to_string(height) + R"(">
      <Skin Name=")" + name + R"(" LookList="Test.Plain">)" + inside + R"(
        <SubControl Class="Framework.Panel" Name="corner" XIsDocked="True" YIsDocked="True" XPositionRel="1"
                    XPlacementAnchor="1" YPositionRel="1" YPlacementAnchor="1" XSizeAbs="12" YSizeAbs="12">
          <Skin Name="corner" LookList="Test.Plain"/>
        </SubControl>)" +
           ScrollBarSkin("vBar", true,
                         R"(XIsDocked="True" YIsDocked="True" XPositionToControl="corner" XSizeToControl="corner"
                            XSizeRel="1" XSizeAbs="0" YSizeToControl="corner" YSizeAbs="0")") +
           ScrollBarSkin("hBar", false,
                         R"(XIsDocked="True" YIsDocked="True" XSizeToControl="corner" XSizeAbs="0"
                            YPositionToControl="corner" YSizeToControl="corner" YSizeRel="1" YSizeAbs="0")") +
           R"(
      </Skin>
    </SubControl>)";
}

const std::string kViews = View("view", 200, 250) + View("rows", 200, 200) +
                           View("auto", 200, 200, R"(
        <CreateParamList><CreateParam ID="AUTO_CLIENT_EXTENT_Y"> TRUE </CreateParam></CreateParamList>
        <SubControl Class="Framework.Button" Name="far" XPositionAbs="10" YPositionAbs="300" XSizeAbs="50" YSizeAbs="24">
          <Skin Name="far" LookList="Test.Button"/>
        </SubControl>)");

class ScrollView : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kViews, kScrollBarLookLists);
    }

    RCPtr<LPanel> Make(const wchar_t* name)
    {
        RCPtr<LPanel> made = CreateAs<LPanel>(name);
        EXPECT_TRUE(made && made->GetVerticalBar() && made->GetHorizontalBar()) << "no view with bars";
        return made;
    }
};

TEST_F(ScrollView, ShowsABarOnlyWhereTheExtentDoesNotFit)
{
    RCPtr<LPanel> view = Make(L"view");
    ASSERT_EQ(view->GetBarThickness().x, 12);
    ASSERT_EQ(view->GetBarThickness().y, 12);
    // The view is 200 x 250; a bar takes 12 px.
    const struct {
        double width;
        double height;
        bool vertical;
        bool horizontal;
        double boundsWidth;
        double boundsHeight;
    } cases[] = {
        {200, 250, false, false, 200, 250},
        {188, 251, true, false, 188, 250},
        {200, 251, true, true, 188, 238},
        {195, 251, true, true, 188, 238},
        {201, 240, true, true, 188, 238},
        {201, 200, false, true, 200, 238},
        {0, 0, false, false, 200, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        view->SetClientExtent(c.width, c.height);
        EXPECT_EQ(LScrollView::IsBarShown(view->GetVerticalBar()), c.vertical);
        EXPECT_EQ(LScrollView::IsBarShown(view->GetHorizontalBar()), c.horizontal);
        EXPECT_TRUE(view->GetVerticalBar()->IsVisible()) << "hiding keeps the visible flag";
        RectT<double> bounds;
        view->GetClientBounds(bounds);
        EXPECT_EQ(bounds.width, c.boundsWidth);
        EXPECT_EQ(bounds.height, c.boundsHeight);
    }
    EXPECT_EQ(view->SetClientExtent(0, 2.0e-15), 1) << "a change within rounding noise does nothing";
}

TEST_F(ScrollView, APixelAxisMapsTheBarToTheHiddenPartOfTheContent)
{
    RCPtr<LPanel> view = Make(L"view");
    view->SetClientExtent(100, 1000);
    const RCPtr<LScrollbar>& bar = view->GetVerticalBar();
    EXPECT_DOUBLE_EQ(bar->MapNormalizedToValue(1.0), 750);
    EXPECT_FLOAT_EQ(float(bar->GetThumbRatio()), 0.25f);
    EXPECT_FLOAT_EQ(float(bar->GetPageStep()), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(float(bar->GetLineStep()), 1.0f / 30.0f);
    bar->SetValue(0.5);
    EXPECT_EQ(view->GetScrollOffset().y, 375);

    // Back from the offset to the bar, heard by nobody in the view.
    RCPtr<NotificationLog> log = NotificationLog::Listen(view, {kNidScrollOffsetChange});
    view->SetScrollOffset({0, 150});
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.2);
    EXPECT_EQ(view->GetScrollOffset().y, 150);
    EXPECT_EQ(log->Count(kNidScrollOffsetChange), 1);
    // Moving the bar again still reaches the view: the silence ended with the change.
    bar->SetValue(1.0);
    EXPECT_EQ(view->GetScrollOffset().y, 750);

    RectT<double> most;
    view->GetMaxScrollOffset(most);
    EXPECT_EQ(most.height, 750);
    view->SetClientExtent(0, 1000);
    view->GetMaxScrollOffset(most);
    EXPECT_EQ(most.width, kDoubleCoordinateLimit) << "extent 0 is unbounded";
}

TEST_F(ScrollView, AWholeStepAxisScrollsByRows)
{
    RCPtr<LPanel> view = Make(L"rows");
    view->SetWholeStepScrolling(1, true, 20);
    view->SetClientExtent(100, 1000); // 50 rows of 20 in a view of 200
    const RCPtr<LScrollbar>& bar = view->GetVerticalBar();
    EXPECT_DOUBLE_EQ(bar->GetLineStep(), 1.0 / 40);
    EXPECT_DOUBLE_EQ(bar->GetPageStep(), 0.25);
    EXPECT_DOUBLE_EQ(bar->GetThumbRatio(), 0.2);
    EXPECT_DOUBLE_EQ(bar->MapNormalizedToValue(1.0), 40);
    bar->SetValue(0.5);
    EXPECT_EQ(view->GetScrollOffset().y, 400);

    // A step never set (0) would divide by zero: the axis scrolls by pixels instead.
    view->SetWholeStepScrolling(1, true, 0);
    EXPECT_DOUBLE_EQ(bar->MapNormalizedToValue(1.0), 800);
    EXPECT_FALSE(std::isnan(bar->GetValue()));
}

// A bar bound after creation (or whose subscription went) is not subscribed: silencing it
// threw out of SetScrollOffset.
TEST_F(ScrollView, SettingTheOffsetWithAnUnsubscribedBarDoesNotThrow)
{
    RCPtr<LPanel> view = Make(L"view");
    view->SetClientExtent(100, 1000);
    const RCPtr<LScrollbar>& bar = view->GetVerticalBar();
    view->Unsubscribe(bar, GetNID(kNidValueChange));
    EXPECT_NO_THROW(view->SetScrollOffset({0, 300}));
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.4);
}

TEST_F(ScrollView, TheWheelMovesTheBarItsModifiersChoose)
{
    RCPtr<LPanel> view = Make(L"view");
    const struct {
        const char* name;
        bool both;
        bool horizontalWheel;
        int modifiers;
        WheelDirection direction;
        bool movesVertical;
        int sign;
        bool page;
    } cases[] = {
        {"towards the user", true, false, 0, WheelDirection::TowardsUser, true, 1, false},
        {"away", true, false, 0, WheelDirection::AwayFromUser, true, -1, false},
        {"Shift: a page", true, false, kModifierShift, WheelDirection::TowardsUser, true, 1, true},
        {"Alt: the horizontal bar", true, false, kModifierAlt, WheelDirection::TowardsUser, false, 1, false},
        {"Alt with one bar", false, false, kModifierAlt, WheelDirection::TowardsUser, true, 1, false},
        {"horizontal wheel left", true, true, 0, WheelDirection::Left, false, 1, false},
        {"horizontal wheel right", true, true, 0, WheelDirection::Right, false, -1, false},
        {"horizontal wheel, vertical bar only", false, true, 0, WheelDirection::Left, true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->SetClientExtent(c.both ? 400 : 100, 1000);
        const RCPtr<LScrollbar>& moved = c.movesVertical ? view->GetVerticalBar() : view->GetHorizontalBar();
        const RCPtr<LScrollbar>& still = c.movesVertical ? view->GetHorizontalBar() : view->GetVerticalBar();
        moved->SetValue(0.5);
        still->SetValue(0.5);
        const double before = moved->GetValue();
        const double stillBefore = still->GetValue();
        const double step = c.page ? moved->GetPageStep() : moved->GetLineStep();
        RCPtr<LMouseWheelParam> turn = LMouseWheelParam::Create({50, 50}, c.modifiers, c.direction);
        EXPECT_EQ(c.horizontalWheel ? view->OnHorizontalWheel(turn) : view->OnVerticalWheel(turn), S_OK);
        // The bar then follows the offset, which is whole pixels of a range of at least 212.
        EXPECT_NEAR(moved->GetValue(), before + c.sign * step, 0.5 / 212);
        // A hidden bar has no range: the view keeps it at 0.
        if (c.both) {
            EXPECT_EQ(still->GetValue(), stillBefore);
        }
    }
    view->SetClientExtent(100, 100);
    EXPECT_EQ(view->OnVerticalWheel(LMouseWheelParam::Create({50, 50}, 0, WheelDirection::TowardsUser)), S_FALSE)
        << "no bar shown";
}

TEST_F(ScrollView, TakesItsExtentFromItsUndockedChildren)
{
    RCPtr<LPanel> view = Make(L"auto");
    EXPECT_EQ(view->GetAutoExtentMode(), LScrollView::AutoExtent::Y) << "the flag is trimmed and any case";
    EXPECT_EQ(view->GetClientExtent().y, 324) << "the docked bars and corner do not count";
    EXPECT_TRUE(LScrollView::IsBarShown(view->GetVerticalBar()));
    RCPtr<LControl> far = view->FindChildControl(L"far");
    far->Close();
    EXPECT_EQ(view->GetClientExtent().y, 0);
    EXPECT_FALSE(LScrollView::IsBarShown(view->GetVerticalBar()));
}

}
}
