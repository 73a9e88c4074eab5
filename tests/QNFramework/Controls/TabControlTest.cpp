// The tab control: the first tab is selected at creation, a click on a tab shows its page alone
// and reports it, an index past the tabs changes nothing, a
// skin with fewer pages than buttons still builds, and a re-applied skin keeps the selection.
#include <vector>

#include "ControlsTestHarness.h"
#include "QNFramework/Controls/TabControl.h"

namespace ControlsTest {
namespace {

// Tabs builds the skin of one tab control. A "buttonHolder" panel holds one 60 px button per name,
// placed at x = 60 * i; a "pageHolder" panel 20 px lower holds `pages` panels, each filling the
// 300 x 180 holder. For example, buttons {"tab1", "tab2", "tab3"} put tab3 at x = 120. The button
// count and the page count are set apart from each other, so a skin can have fewer pages than
// buttons.
std::string Tabs(const std::string& name, const std::vector<std::string>& buttons, int pages)
{
    std::string inside = R"(<SubControl Class="Framework.Panel" Name="buttonHolder" XSizeAbs="300" YSizeAbs="20">
          <Skin Name="buttonHolder" LookList="Test.Plain">)";
    for (size_t i = 0; i < buttons.size(); ++i)
        inside += R"(<SubControl Class="Framework.Button" Name=")" + buttons[i] + "\" XPositionAbs=\"" +
                  std::to_string(60 * i) + R"(" XSizeAbs="60" YSizeAbs="20"><Skin Name=")" + buttons[i] +
                  R"(" LookList="Test.Button"/></SubControl>)";
    inside += R"(</Skin></SubControl>
        <SubControl Class="Framework.Panel" Name="pageHolder" YPositionAbs="20" XSizeAbs="300" YSizeAbs="180">
          <Skin Name="pageHolder" LookList="Test.Plain">)";
    // Pages are named page0, page1 and so on by position; nothing ties them to the button names.
    for (int i = 0; i < pages; ++i)
        inside += R"(<SubControl Class="Framework.Panel" Name="page)" + std::to_string(i) +
                  R"(" XSizeAbs="300" YSizeAbs="180"><Skin Name="page)" + std::to_string(i) +
                  R"(" LookList="Test.Plain"/></SubControl>)";
    inside += "</Skin></SubControl>";
    return R"(<SubControl Class="Framework.TabControl" Name=")" + name +
           R"(" XPositionAbs="20" YPositionAbs="20" XSizeAbs="300" YSizeAbs="200">
      <Skin Name=")" + name + R"(" LookList="Test.Plain">)" + inside + R"(</Skin>
    </SubControl>)";
}

// Keeps the page each "NID_TAB_SELECTED" carried (null for none).
class TabLog final : public LNotificationReceiver {
public:
    // Every report is kept, in order. Its data is cast to a control, so a report that carries no
    // page leaves a null entry, and the vector's length stays the number of reports.
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        pages.push_back(RCPtr<LControl>::DynamicCast(notification->data));
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>&, NID) override { return S_OK; }
    std::vector<RCPtr<LControl>> pages;
};

class TabControl : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Three controls share one skin: "tabs" has a page for each of its three buttons, "short"
        // has three buttons but only two pages, and "empty" has no buttons and a single page.
        UseSkin(Tabs("tabs", {"tab1", "tab2", "tab3"}, 3) + Tabs("short", {"tab1", "tab2", "tab3"}, 2) + Tabs("empty", {}, 1));
    }

    RCPtr<TabLog> Listen(const RCPtr<LTabControl>& tabs)
    {
        RCPtr<TabLog> log(new TabLog);
        // The log hears only kNidTabSelected, so no other report from the control reaches it.
        tabs->AddClient(RCPtr<LNotificationReceiver>(log.Get()), kNidTabSelected);
        return log;
    }

    // Visibility is read in the page holder's child order, so entry i is page i. The vector is as
    // long as the number of pages, not tabs: two for "short".
    static std::vector<bool> Shown(const RCPtr<LTabControl>& tabs)
    {
        std::vector<bool> shown;
        for (const RCPtr<LControl>& page : tabs->GetPageHolder()->GetChildren().Snapshot())
            shown.push_back(page->IsVisible());
        return shown;
    }
};

TEST_F(TabControl, AClickOnATabShowsItsPageAloneAndReportsIt)
{
    RCPtr<LTabControl> tabs = CreateAs<LTabControl>(L"tabs");
    ASSERT_TRUE(tabs);
    EXPECT_EQ(Shown(tabs), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(tabs->GetSelectedName(), L"tab1");
    RCPtr<TabLog> log = Listen(tabs);
    // Press and release both land on the centre of the third button, which counts as a click on
    // it.
    const PointT<int> at = CentreOf(tabs->GetTabButtonAt(2));
    Press(at.x, at.y);
    Release(at.x, at.y);
    EXPECT_EQ(Shown(tabs), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(tabs->GetSelectedIndex(), 2);
    ASSERT_EQ(log->pages.size(), 1u);
    EXPECT_EQ(log->pages[0], tabs->GetPageAt(2));

    // The same tab again changes nothing but is reported again.
    EXPECT_EQ(tabs->SelectTab(L"tab3"), S_OK);
    EXPECT_EQ(Shown(tabs), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(log->pages.size(), 2u);

    // A name no button has hides every page and reports no page.
    EXPECT_EQ(tabs->SelectTab(L"nothing"), S_OK);
    EXPECT_EQ(Shown(tabs), (std::vector<bool>{false, false, false}));
    ASSERT_EQ(log->pages.size(), 3u);
    EXPECT_FALSE(log->pages[2]);
    EXPECT_EQ(tabs->GetSelectedName(), L"nothing");
}

TEST_F(TabControl, IndicesOutsideTheTabsChangeNothing)
{
    RCPtr<LTabControl> tabs = CreateAs<LTabControl>(L"tabs");
    ASSERT_TRUE(tabs);
    RCPtr<TabLog> log = Listen(tabs);
    // 3 is the first index past the three tabs, 5 lies further out and -1 lies below them; none
    // may select, report or return a page or button.
    for (int index : {5, 3, -1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(tabs->SelectTabAt(index), E_FAIL);
        EXPECT_FALSE(tabs->GetPageAt(index));
        EXPECT_FALSE(tabs->GetTabButtonAt(index));
    }
    EXPECT_TRUE(log->pages.empty());
    // The selection made at creation is untouched by the failed calls.
    EXPECT_EQ(tabs->GetSelectedIndex(), 0);
}

// The page holder's children were read by the button count: a third button without a third
// page raised the child list's range error while the skin was built.
TEST_F(TabControl, FewerPagesThanButtonsStillBuildsAndTheLastTabShowsNoPage)
{
    RCPtr<LTabControl> tabs = CreateAs<LTabControl>(L"short");
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->GetTabCount(), 3);
    EXPECT_FALSE(tabs->GetPageAt(2));
    // The third tab of "short" can be selected even though it has no page; both existing pages are
    // then hidden and the selected page is null.
    EXPECT_EQ(tabs->SelectTabAt(2), S_OK);
    EXPECT_FALSE(tabs->GetSelectedPage());
    EXPECT_EQ(Shown(tabs), (std::vector<bool>{false, false}));
}

TEST_F(TabControl, WithoutButtonsNoTabIsSelected)
{
    RCPtr<LTabControl> empty = CreateAs<LTabControl>(L"empty");
    ASSERT_TRUE(empty) << "a tab control without buttons still builds";
    EXPECT_EQ(empty->GetTabCount(), 0);
    // With no buttons the selected index is -1, and index 0 is as far out of range as any other.
    EXPECT_EQ(empty->GetSelectedIndex(), -1);
    EXPECT_EQ(empty->SelectTabAt(0), E_FAIL);
}

TEST_F(TabControl, ReapplyingTheSkinKeepsTheSelectedTab)
{
    RCPtr<LTabControl> tabs = CreateAs<LTabControl>(L"tabs");
    ASSERT_TRUE(tabs);
    tabs->SelectTabAt(1);
    // The log starts after SelectTabAt(1), so the single report it expects comes from reapplying
    // the skin, which selects tab 1 again.
    RCPtr<TabLog> log = Listen(tabs);
    EXPECT_EQ(ReapplySkin(factory, RCPtr<LControl>(tabs)), S_OK);
    EXPECT_EQ(tabs->GetSelectedIndex(), 1);
    EXPECT_EQ(Shown(tabs), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(log->pages.size(), 1u);
}

}
}
