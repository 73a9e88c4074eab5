// The checked list box and its rows: a user's check selects the item and reports it after the
// selection, a refresh of a row is never taken for a check, the count moves on transitions
// only, rows past the end keep their boxes out of the records, and a row template without its
// box still makes a working list.
#include <vector>

#include "ControlsTestHarness.h"
#include "QNFramework/Controls/CheckedListBox.h"

namespace ControlsTest {
namespace {

// Builds the skin XML for one 200 by 90 list of class cls at (20,20). Its row template is 18
// pixels high and holds a 14-pixel Button named checkBox only when withBox is set. Later tests
// rely on the 18-pixel height to scroll by whole rows.
std::string CheckedList(const std::string& name, bool withBox, const std::string& cls = "Framework.CheckedListBox",
                        const std::string& lookList = "Test.Plain")
{
    const std::string box = withBox ? R"(
            <SubControl Class="Framework.Button" Name="checkBox" XPositionAbs="2" YPositionAbs="2" XSizeAbs="14"
                        YSizeAbs="14">
              <Skin Name="checkBox" LookList="Test.Button"/>
            </SubControl>)"
                                    : "";
    return R"(<SubControl Class=")" + cls + R"(" Name=")" + name +
           R"(" XPositionAbs="20" YPositionAbs="20" XSizeAbs="200" YSizeAbs="90">
      <Skin Name=")" + name + R"(" LookList=")" + lookList + R"(">
        <SubControl Class="Framework.CheckedListBoxItem" Name="templateItem" XSizeToControl="Client" XSizeRel="1"
                    XSizeAbs="0" YSizeAbs="18">
          <Skin Name="templateItem" LookList="Test.Button">)" + box + R"(
          </Skin>
        </SubControl>
      </Skin>
    </SubControl>)";
}

class CheckedListBox : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Four lists are loaded. checked and boxless use the plain class, icons uses the icon list
        // class, and derivedIcons uses a test class registered later. The last two use
        // Test.WithIcons, whose fourth look, at index 3, is Test.Icons.
        UseSkin(CheckedList("checked", true) + CheckedList("boxless", false) +
                    CheckedList("icons", true, "Framework.ListBoxWithIcons", "Test.WithIcons") +
                    CheckedList("derivedIcons", true, "Test.DerivedChecked", "Test.WithIcons"),
                R"(<LookList Name="Test.WithIcons" NumLooks="4">
      <Look Name="Test.Face" Index="0"/><Look Name="Test.Face" Index="1"/><Look Name="Test.Face" Index="2"/>
      <Look Name="Test.Icons" Index="3"/>
    </LookList>)");
    }

    // The item count is set only when the create succeeded. A failure is reported and the empty
    // pointer is returned.
    RCPtr<LCheckedListBox> Make(int items, const wchar_t* name = L"checked")
    {
        RCPtr<LCheckedListBox> made = CreateAs<LCheckedListBox>(name);
        EXPECT_TRUE(made) << "no list";
        if (made)
            made->SetItemCount(items);
        return made;
    }

    // Returns null when the row has no row control, or when the row has no box, as in boxless
    // lists.
    static RCPtr<LButton> BoxOfRow(const RCPtr<LCheckedListBox>& list, int row)
    {
        RCPtr<LCheckedListBoxItem> control = list->GetCheckedRowControl(row);
        return control ? control->GetCheckBoxChild() : nullptr;
    }
};

// Records the ids and, for check changes, the index and value sent.
class CheckLog final : public LNotificationReceiver {
public:
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        ids.push_back(notification->nid);
        // Only data of type LIndexedDataWithValueParam overwrites index and value. They hold the
        // last check change seen, or stay -1 if none came.
        if (RCPtr<LIndexedDataWithValueParam> param = notification->GetDataAs<LIndexedDataWithValueParam>()) {
            index = param->index;
            value = param->value;
        }
        return S_OK;
    }
    // Unsubscribe does nothing and reports success.
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>&, NID) override { return S_OK; }
    std::vector<std::wstring> ids;
    int index = -1;
    double value = -1;
};

RCPtr<CheckLog> ListenForChecks(const RCPtr<LControl>& list)
{
    RCPtr<CheckLog> log(new CheckLog);
    // One log listens to both ids, so ids keeps their order relative to each other.
    for (const wchar_t* nid : {kNidSelectionChange, kNidItemCheckChange})
        list->AddClient(RCPtr<LNotificationReceiver>(log.Get()), nid);
    return log;
}

TEST_F(CheckedListBox, ClickingABoxChecksAndSelectsTheItemThenReportsTheCheck)
{
    RCPtr<LCheckedListBox> list = Make(5);
    // 90 pixels of height with 18-pixel rows leaves room for five rows; the test needs row 2 on
    // screen.
    ASSERT_GE(list->GetRowCount(), 3);
    RCPtr<CheckLog> log = ListenForChecks(list);
    RCPtr<LButton> box = BoxOfRow(list, 2);
    ASSERT_TRUE(box);
    // The box uses its row's tool tip, not one of its own.
    EXPECT_TRUE(box->UsesParentToolTip());
    const PointT<int> at = CentreOf(RCPtr<LControl>(box));
    Press(at.x, at.y);
    Release(at.x, at.y);
    EXPECT_TRUE(list->IsItemChecked(2));
    EXPECT_EQ(list->GetCheckedCount(), 1);
    EXPECT_EQ(list->GetSelectedCount(), 1);
    EXPECT_TRUE(list->IsItemSelected(2));
    // The selection change comes before the check change, and the check record carries item 2 with
    // value 1.0.
    EXPECT_EQ(log->ids, (std::vector<std::wstring>{kNidSelectionChange, kNidItemCheckChange}));
    EXPECT_EQ(log->index, 2);
    EXPECT_EQ(log->value, 1.0);
}

TEST_F(CheckedListBox, ScrollingAwayAndBackShowsTheCheckWithoutReportingIt)
{
    RCPtr<LCheckedListBox> list = Make(20);
    list->SetItemChecked(0, true);
    RCPtr<CheckLog> log = ListenForChecks(list);
    // An offset of 10 * 18 = 180 pixels is ten whole rows, so item 10 is on top. Row 0 now shows
    // item 10, which is unchecked.
    list->SetScrollOffset({0, 10 * 18});
    ASSERT_EQ(list->GetTopItem(), 10);
    EXPECT_LT(BoxOfRow(list, 0)->GetValue(), 0.5);
    // Scrolling back refreshes row 0's box to item 0's check, with no notification and no change
    // to the count.
    list->SetScrollOffset({0, 0});
    EXPECT_GE(BoxOfRow(list, 0)->GetValue(), 0.5);
    EXPECT_TRUE(log->ids.empty());
    EXPECT_EQ(list->GetCheckedCount(), 1);
}

// Any value change moved the count, a repeated one too; a row past the end wrote record
// `count` when its box changed.
TEST_F(CheckedListBox, TheCountFollowsTransitionsAndEmptyRowsWriteNothing)
{
    RCPtr<LCheckedListBox> list = Make(2);
    // Two items and at least four rows leave rows 2 and 3 past the end.
    ASSERT_GE(list->GetRowCount(), 4);
    RCPtr<LButton> box = BoxOfRow(list, 0);
    box->SetValue(1.0);
    // Setting 1.0 twice moves the count only once, since only the first set is a transition.
    box->SetValue(1.0);
    EXPECT_EQ(list->GetCheckedCount(), 1);
    box->SetValue(0.0);
    EXPECT_EQ(list->GetCheckedCount(), 0);

    RCPtr<CheckLog> log = ListenForChecks(list);
    RCPtr<LButton> empty = BoxOfRow(list, 3);
    EXPECT_FALSE(empty->IsVisible()) << "no box on a row past the end";
    // Changing a hidden box on a row past the end changes neither the item count nor the checked
    // count, and it sends nothing.
    empty->SetValue(1.0);
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetCheckedCount(), 0);
    EXPECT_TRUE(log->ids.empty());

    list->SetItemChecked(1, true);
    // Checking an item that is already checked leaves the count at 1.
    list->SetItemChecked(1, true);
    EXPECT_EQ(list->GetCheckedCount(), 1);
    // Emptying the list returns the new count, 0, and clears the checked count.
    EXPECT_EQ(list->SetItemCount(0), 0);
    EXPECT_EQ(list->GetCheckedCount(), 0);
}

TEST_F(CheckedListBox, ARowTemplateWithoutItsBoxStillMakesAList)
{
    RCPtr<LCheckedListBox> list = Make(3, L"boxless");
    ASSERT_TRUE(list);
    EXPECT_GE(list->GetRowCount(), 3);
    // The check is held by the list itself. The box setters run with no box to act on, and the
    // check survives them.
    list->SetItemChecked(1, true);
    list->SetCheckBoxesToggle(false);
    list->SetCheckBoxesPassive(true);
    EXPECT_TRUE(list->IsItemChecked(1));
    EXPECT_EQ(list->SetItemCount(0), 0);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetCheckedCount(), 0);
}

TEST_F(CheckedListBox, BoxesThatDoNotToggleReportTheClickInstead)
{
    RCPtr<LCheckedListBox> list = Make(3);
    list->SetCheckBoxesToggle(false);
    RCPtr<NotificationLog> log = NotificationLog::Listen(list, {kNidItemCheckChange, kNidItemCheckboxClicked});
    RCPtr<LButton> box = BoxOfRow(list, 1);
    const PointT<int> at = CentreOf(RCPtr<LControl>(box));
    Press(at.x, at.y);
    Release(at.x, at.y);
    // With toggling off, the click is reported as a checkbox click and the item stays unchecked,
    // but the row is still selected.
    EXPECT_EQ(log->Count(kNidItemCheckboxClicked), 1);
    EXPECT_EQ(log->Count(kNidItemCheckChange), 0);
    EXPECT_FALSE(list->IsItemChecked(1)) << "the box did not change itself";
    EXPECT_TRUE(list->IsItemSelected(1));
}

// A class built on the checked list (a menu, a tree) uses its fourth look for itself.
class DerivedChecked final : public LCheckedListBox {
public:
    using LCheckedListBox::LCheckedListBox;
};

TEST_F(CheckedListBox, IconsComeFromTheFourthLookOfThePlainClassOnly)
{
    RCPtr<LCheckedListBox> list = Make(5, L"icons");
    ASSERT_TRUE(list);
    // The four-look list gives the plain icon class three icons and makes its boxes passive. Row
    // 4's box carries an image part in its first look.
    ASSERT_EQ(list->GetIconCount(), 3);
    EXPECT_TRUE(list->AreCheckBoxesPassive());
    // Item 4 shares item 1's icon while item 2's differs. Item 5 is past the five items and has no
    // icon.
    EXPECT_EQ(list->GetItemIcon(4).Get(), list->GetItemIcon(1).Get());
    EXPECT_NE(list->GetItemIcon(2).Get(), list->GetItemIcon(1).Get());
    EXPECT_FALSE(list->GetItemIcon(5));
    EXPECT_TRUE(BoxOfRow(list, 4)->GetLook(0)->GetImagePart()) << "the row shows its icon";
    EXPECT_TRUE(BoxOfRow(list, 0)->IsPassive());

    // The derived class is registered under the name its skin uses. With the same look list it
    // gets no icons and its boxes are not passive.
    factory->RegisterControlCreateFunction(L"Test.DerivedChecked", &CreateStockControl<DerivedChecked>);
    RCPtr<LCheckedListBox> derived = Make(2, L"derivedIcons");
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->GetIconCount(), 0);
    EXPECT_FALSE(derived->AreCheckBoxesPassive());
}

TEST_F(CheckedListBox, TheRowStaysLitWhileThePointerIsOverItsBox)
{
    RCPtr<LCheckedListBox> list = Make(3);
    RCPtr<LCheckedListBoxItem> row = list->GetCheckedRowControl(0);
    RCPtr<LButton> box = BoxOfRow(list, 0);
    const PointT<int> onBox = CentreOf(RCPtr<LControl>(box));
    MoveTo(onBox.x, onBox.y);
    // The row keeps the hover condition while the pointer is over its box, not just over the row
    // itself.
    EXPECT_TRUE(row->GetConditions() & CONDITION_HOVER);
    // (390, 300) lies off the list, which ends at (220, 110).
    MoveTo(390, 300);
    EXPECT_FALSE(row->GetConditions() & CONDITION_HOVER) << "the override went with the pointer";
    // The box itself cannot take focus.
    EXPECT_TRUE(box->IsNotFocusable());
}

}
}
