// The menu row: made by its skin class, it finds the shortcut label beside its check box, and a
// look it is given is always reported as taken.
#include "ControlsTestHarness.h"
#include "QNFramework/Controls/Label.h"
#include "QNFramework/Controls/MenuListBoxItem.h"

namespace ControlsTest {
namespace {

// "row" carries a check box and a shortcut label as children, while "bare" has neither.
class MenuListBoxItem : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(R"(<SubControl Class="Framework.MenuItem" Name="row" XSizeAbs="120" YSizeAbs="18">
      <Skin Name="row" LookList="Test.Button">
        <SubControl Class="Framework.Button" Name="checkBox" XPositionAbs="2" YPositionAbs="2" XSizeAbs="14" YSizeAbs="14">
          <Skin Name="checkBox" LookList="Test.Button"/>
        </SubControl>
        <SubControl Class="Framework.Label" Name="hotKeyLabel" XPositionAbs="80" XSizeAbs="36" YSizeAbs="18">
          <Skin Name="hotKeyLabel" LookList="Test.Label"/>
        </SubControl>
      </Skin>
    </SubControl>
    <SubControl Class="Framework.MenuItem" Name="bare" XSizeAbs="120" YSizeAbs="18">
      <Skin Name="bare" LookList="Test.Button"/>
    </SubControl>)");
    }
};

TEST_F(MenuListBoxItem, FindsItsPartsAndTakesEveryLook)
{
    RCPtr<LMenuListBoxItem> row = CreateAs<LMenuListBoxItem>(L"row");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->GetHotKeyLabel());
    EXPECT_TRUE(row->GetCheckBoxChild());
    // Even a look number as large as 99 is reported as taken.
    for (int look : {0, 6, 13, 99})
        EXPECT_TRUE(row->SetItemLook(look, true)) << look;
}

TEST_F(MenuListBoxItem, ARowWithoutPartsShowsNoShortcutAndNoCheck)
{
    RCPtr<LMenuListBoxItem> row = CreateAs<LMenuListBoxItem>(L"bare");
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->GetHotKeyLabel());
    EXPECT_FALSE(row->GetCheckBoxChild());
    EXPECT_TRUE(row->SetItemLook(0, true));
    // On a row without a check box, SetCheckBoxLook returns 1 rather than a boolean result.
    EXPECT_EQ(row->SetCheckBoxLook(7, true), 1);
}

}
}
