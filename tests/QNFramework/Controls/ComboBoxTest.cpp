// The combo box and the checked combo box: where the list opens and how tall it is, which item a
// text selects, when the selection is announced, the keys, the items and the initial selection
// from the string table, the look sets, and a combo box without a window.
#include <cstdio>
#include <fstream>
#include <string>

#include "ControlsTestHarness.h"
#include "QNFramework/Controls/CheckedComboBox.h"
#include "QNFramework/Controls/ComboBox.h"
#include "QNFramework/Controls/TextBox.h"
#include "QNFramework/ControlBase/VisualPart.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace ControlsTest {
namespace {

std::string ListBox(const std::string& cls, const std::string& item, int rowHeight, const std::string& box = "",
                    const std::string& lookList = "Test.Plain")
{
    return R"(
        <SubControl Class=")" + cls + R"(" Name="listBox" XSizeAbs="100" YSizeAbs="50">
          <Skin Name="listBox" LookList=")" + lookList + R"(">
            <SubControl Class=")" + item + R"(" Name="templateItem" XSizeToControl="Client" XSizeRel="1"
                        XSizeAbs="0" YSizeAbs=")" + std::to_string(rowHeight) + R"(">
              <Skin Name="templateItem" LookList="Test.Button">)" + box + R"(</Skin>
            </SubControl>
          </Skin>
        </SubControl>)";
}

const std::string kRowBox = R"(
                <SubControl Class="Framework.Button" Name="checkBox" XSizeAbs="10" YSizeAbs="10">
                  <Skin Name="checkBox" LookList="Test.Button"/>
                </SubControl>)";

std::string Combo(const std::string& name, int top, const std::string& inside, const std::string& cls = "Framework.ComboBox",
                  const std::string& params = "")
{
    return R"(<SubControl Class=")" + cls + R"(" Name=")" + name + R"(" XPositionAbs="10" YPositionAbs=")" +
           std::to_string(top) + R"(" XSizeAbs="100" YSizeAbs="20">)" + params + R"(
      <Skin Name=")" + name + R"(" LookList="Test.Button">)" + inside + R"(
      </Skin>
    </SubControl>)";
}

class ComboBox : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        const std::string plain = ListBox("Framework.ListBox", "Framework.ListBoxItem", 14);
        UseSkin(Combo("combo14", 205, plain) + Combo("combo15", 105, ListBox("Framework.ListBox", "Framework.ListBoxItem", 15)) +
                Combo("editable", 20, plain + R"(
        <SubControl Class="Framework.TextBox" Name="textBox" XSizeAbs="80" YSizeAbs="20">
          <Skin Name="textBox" LookList="Test.Button"/>
        </SubControl>)", "Framework.ComboTextBox") +
                Combo("fruit", 20, plain, "Framework.ComboBox",
                      R"(<CreateParamList><CreateParam ID="INITIAL_SELECTED_INDEX">2 apples</CreateParam></CreateParamList>)") +
                Combo("checked", 20,
                      ListBox("Framework.CheckedListBox", "Framework.CheckedListBoxItem", 14, kRowBox) + kRowBox,
                      "Framework.CheckedComboBox") +
                Combo("checkedOnPlain", 20, plain, "Framework.CheckedComboBox") +
                Combo("withIcons", 20,
                      ListBox("Framework.ListBoxWithIcons", "Framework.CheckedListBoxItem", 14, kRowBox, "Test.WithIcons") +
                          kRowBox,
                      "Framework.ComboBoxWithIcons"),
                R"(<LookList Name="Test.WithIcons" NumLooks="4">
      <Look Name="Test.Face" Index="0"/><Look Name="Test.Face" Index="1"/><Look Name="Test.Face" Index="2"/>
      <Look Name="Test.Icons" Index="3"/>
    </LookList>)");
    }

    RCPtr<LComboBox> Make(const wchar_t* name, std::initializer_list<const wchar_t*> items,
                          const RCPtr<LControl>& parent = nullptr)
    {
        RCPtr<LComboBox> combo = CreateAs<LComboBox>(name, parent);
        EXPECT_TRUE(combo && combo->GetListBox()) << "no combo box";
        if (!combo || !combo->GetListBox())
            return combo;
        int i = 0;
        for (const wchar_t* item : items)
            combo->GetListBox()->InsertItem(i++, LListBox::MakeTextData(item));
        return combo;
    }

    static RCPtr<LComboBox> WithItems(const RCPtr<LComboBox>& combo, int count)
    {
        for (int i = 0; i < count; ++i)
            combo->GetListBox()->InsertItem(i, LListBox::MakeTextData(WString::Format(L"item %d", i)));
        return combo;
    }
};

double MaximumHeight(const LControl& control)
{
    LSizeLimitRule minimum, maximum;
    control.GetLayout()->GetSizeLimits(1, minimum, maximum);
    return maximum.abs;
}

// The two placements: the side with room for the content (ties go below), the height cut to
// the room and to whole rows, the maximum set only where the content does not fit.
TEST_F(ComboBox, TheListOpensWhereThereIsRoomSnappedToWholeRows)
{
    const struct {
        const wchar_t* name;
        int windowHeight;
        int items;
        double listTop, listHeight, maximum;
    } cases[] = {
        // 200 px above, 20 below: 12 rows of 14 fit only above, and need no limit.
        {L"combo14", 250, 12, 205 - 168, 168, 0},
        // 100 px on each side: below; 95 px of room give 6 rows of 15.
        {L"combo15", 230, 20, 125, 90, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        stub.client.height = c.windowHeight;
        RCPtr<LComboBox> combo = CreateAs<LComboBox>(c.name);
        ASSERT_TRUE(combo && combo->GetListBox());
        WithItems(combo, c.items);
        RCPtr<NotificationLog> log = NotificationLog::Listen(combo, {kNidDropDownOpening});
        ASSERT_EQ(combo->ShowDropDown(true), S_OK);
        EXPECT_EQ(log->Count(kNidDropDownOpening), 1);
        EXPECT_TRUE(combo->IsDropDownVisible());
        RectT<double> list;
        combo->GetListBox()->GetRectInRootWindow(list);
        EXPECT_EQ(list.y, c.listTop);
        EXPECT_EQ(list.height, c.listHeight);
        EXPECT_EQ(MaximumHeight(*combo->GetListBox()), c.maximum);
        EXPECT_EQ(combo->GetListBox()->GetSelectedCount(), 1) << "item 0 is selected when nothing matches";
        combo->ShowDropDown(false);
        EXPECT_FALSE(combo->IsDropDownVisible());
    }
}

// Opening selects the first item showing the control's exact text; ChangeText takes the last
// item that matches ignoring A-Z case and writes the item's own text back.
TEST_F(ComboBox, TextsSelectItemsAndOnlyNewItemsAreAnnounced)
{
    RCPtr<LComboBox> combo = Make(L"combo14", {L"apple", L"Pear", L"apple", L"pear", L"\u00c9t\u00e9"});
    ASSERT_TRUE(combo);
    RCPtr<NotificationLog> log = NotificationLog::Listen(combo, {kNidSelectionChange});
    const struct {
        const wchar_t* text;
        int selected;
        const wchar_t* shown;
        int announced;  // selection changes so far
    } steps[] = {
        {L"APPLE", 2, L"apple", 1},
        {L"apple", 2, L"apple", 1},       // the same text: nothing happens
        {L"pear", 3, L"pear", 2},
        {L"PEAR", 3, L"pear", 2},         // a new text for the same item: no announcement
        {L"\u00e9t\u00e9", -1, L"\u00e9t\u00e9", 2},  // only A-Z fold
        {L"Pear", 3, L"pear", 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(ToUtf8(step.text));
        combo->ChangeText(step.text);
        EXPECT_EQ(combo->GetSelectedIndex(), step.selected);
        EXPECT_EQ(combo->GetText(), WString(step.shown));
        EXPECT_EQ(log->Count(kNidSelectionChange), step.announced);
    }
    EXPECT_EQ(combo->SelectItem(-1), -1);
    EXPECT_EQ(combo->GetListBox()->GetSelectedCount(), 0);
    EXPECT_EQ(log->Count(kNidSelectionChange), 3) << "clearing announces nothing";

    combo->ChangeText(L"apple");
    combo->ShowDropDown(true);
    EXPECT_TRUE(combo->GetListBox()->IsItemSelected(0)) << "the exact text, lowest index";
    EXPECT_FALSE(combo->GetListBox()->IsItemSelected(2));

    combo->SelectItem(3);
    combo->SetItemCount(3);
    EXPECT_EQ(combo->GetSelectedIndex(), -1) << "the selected item went away";
}

TEST_F(ComboBox, DownAndEnterOpenEscapeCloses)
{
    RCPtr<LComboBox> combo = Make(L"combo15", {L"a", L"b"});
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->OnKeyHook(KeyDown(0x1B)), 1) << "Escape on a closed list is not taken";
    EXPECT_EQ(combo->OnKeyHook(KeyDown(0x28)), S_OK);
    EXPECT_TRUE(combo->IsDropDownVisible());
    EXPECT_EQ(combo->OnKeyHook(KeyDown(0x28)), 1) << "Down on an open list is the list's";
    EXPECT_EQ(combo->OnKeyHook(KeyDown(0x1B)), S_OK);
    EXPECT_FALSE(combo->IsDropDownVisible());
    EXPECT_EQ(combo->OnKeyHook(KeyDown(0x0D)), S_OK);
    EXPECT_TRUE(combo->IsDropDownVisible());
    combo->OnChildKey(KeyDown(0x1B));
    EXPECT_FALSE(combo->IsDropDownVisible());
}

// The press that opens the list is handed to the list as its capture point. It was converted
// with the list's position before the list moved into place, so the list captured off by that
// move.
TEST_F(ComboBox, ThePressThatOpensTheListIsWhereTheListCaptures)
{
    RCPtr<LComboBox> combo = Make(L"combo15", {L"a", L"b", L"c"});
    ASSERT_TRUE(combo);
    const RCPtr<LListBox> list = combo->GetListBox();
    const PointT<int> press{CentreOf(combo).x + 20, CentreOf(combo).y + 3};
    Press(press.x, press.y);
    ASSERT_TRUE(combo->IsDropDownVisible());
    EXPECT_TRUE(list->HasCapture());
    RectT<double> inWindow;
    list->GetRectInRootWindow(inWindow);
    // The capture point is kept in the list's parent's space.
    const PointT<double> captured = list->GetPressPoint();
    EXPECT_EQ(captured.x - list->GetRect().x + inWindow.x, press.x);
    EXPECT_EQ(captured.y - list->GetRect().y + inWindow.y, press.y);
    Release(press.x, press.y);
}

// Activating an item in the open list selects it in the combo box, which then shows its text.
TEST_F(ComboBox, AnActivatedItemBecomesTheSelection)
{
    RCPtr<LComboBox> combo = Make(L"combo15", {L"a", L"b", L"c"});
    ASSERT_TRUE(combo);
    combo->ShowDropDown(true);
    combo->GetListBox()->SelectItems(1, -1, true);
    combo->GetListBox()->ActivateItem(1);
    EXPECT_EQ(combo->GetSelectedIndex(), 1);
    EXPECT_EQ(combo->GetText(), WString(L"b"));
    EXPECT_FALSE(combo->IsDropDownVisible());
}

// A list that cannot be measured against a window stays closed: no room is read from nowhere.
TEST_F(ComboBox, WithoutAWindowTheListStaysClosed)
{
    RCPtr<LControl> orphan;
    CreateControl(orphan, nullptr, DescribeInCode(L"orphan", 0, 0, 300, 300, &CreateStockControl<LControl>));
    ASSERT_TRUE(orphan);
    RCPtr<LComboBox> combo = Make(L"combo15", {L"a"}, orphan);
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->ShowDropDown(true), E_FAIL);
    combo->OnKeyHook(KeyDown(0x28));
    EXPECT_FALSE(combo->IsDropDownVisible());
    EXPECT_FALSE(combo->GetListBox()->IsVisible());
    orphan->Close();
}

// The items come from the "ITEM." entries; the initial index is read as a leading integer.
TEST_F(ComboBox, ItemsAndTheInitialSelectionComeFromTheStringTable)
{
    const std::string tablePath = ::testing::TempDir() + "combo_items.xml";
    std::ofstream(tablePath) << R"(<?xml version="1.0" encoding="UTF-8"?>
<Quendra_StringTable_Definitions><Application Name="Corvane">
  <StringTable ID="Test.Plain|fruit">
    <String ID="ITEM.0"><Locale LCID="0x0009">Apple</Locale></String>
    <String ID="ITEM.1"><Locale LCID="0x0009">Pear</Locale></String>
    <String ID="ITEM.2"><Locale LCID="0x0009">Plum</Locale></String>
  </StringTable>
</Application></Quendra_StringTable_Definitions>)";
    ASSERT_EQ(factory->LoadStringTables(FromUtf8(tablePath, Utf8Errors::Replace), L"::FRAMEWORK_STRINGS", 0x0409), S_OK);
    std::remove(tablePath.c_str());
    RCPtr<NotificationLog> log;
    RCPtr<LComboBox> combo = CreateAs<LComboBox>(L"fruit");
    ASSERT_TRUE(combo && combo->GetListBox());
    EXPECT_EQ(combo->GetListBox()->GetItemCount(), 3);
    EXPECT_EQ(combo->GetInitialSelectedIndex(), 2);
    EXPECT_EQ(combo->GetSelectedIndex(), 2);
    EXPECT_EQ(combo->GetText(), WString(L"Plum"));
    EXPECT_FALSE(combo->GetListBox()->IsVisible());
}

// The editable combo passes the text box's reports on; a validated text selects the first item
// that matches it, before the report goes on.
TEST_F(ComboBox, AValidatedTextSelectsTheFirstMatchingItem)
{
    RCPtr<LComboBox> combo = Make(L"editable", {L"one", L"two", L"TWO"});
    ASSERT_TRUE(combo && combo->GetTextBox());
    RCPtr<NotificationLog> log =
        NotificationLog::Listen(combo, {kNidTextBoxTextChange, kNidTextBoxValidating, kNidTextBoxValidated});
    RCPtr<LTextBox> box = combo->GetTextBox();
    box->SetEditText(L"Two", false);
    box->Validate();
    EXPECT_EQ(combo->GetSelectedIndex(), 1);
    EXPECT_EQ(box->GetText(), WString(L"two")) << "the item's own text goes to the box";
    EXPECT_EQ(log->Count(kNidTextBoxValidating), 1);
    EXPECT_EQ(log->Count(kNidTextBoxValidated), 1);
    EXPECT_GE(log->Count(kNidTextBoxTextChange), 2);
    combo->ShowDropDown(true);
    box->SetFocus(true);
    EXPECT_FALSE(combo->IsDropDownVisible()) << "the box taking the focus closes the list";
}

// Checking the first item moves the closed combo to the second look set; further checks leave
// it there, and unchecking the last moves it back. Each check is reported as the combo's own.
TEST_F(ComboBox, CheckedItemsMoveTheCheckedComboToItsSecondLookSet)
{
    RCPtr<LCheckedComboBox> combo = CreateAs<LCheckedComboBox>(L"checked");
    ASSERT_TRUE(combo && combo->GetCheckedList() && combo->GetCheckBoxChild());
    WithItems(combo, 3);
    RCPtr<NotificationLog> log = NotificationLog::Listen(combo, {kNidItemCheckChange});
    auto box = [&](int row) {
        RCPtr<LCheckedListBoxItem> control = combo->GetCheckedList()->GetCheckedRowControl(row);
        return control ? control->GetCheckBoxChild() : RCPtr<LButton>();
    };
    ASSERT_TRUE(box(0) && box(1));
    EXPECT_EQ(combo->GetCurrentLookIndex(), 0);
    const struct {
        int row;
        double value;
        int look;
    } steps[] = {{0, 1, 7}, {1, 1, 7}, {0, 0, 7}, {1, 0, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "row " << step.row << " to " << step.value);
        box(step.row)->SetValue(step.value);
        EXPECT_EQ(combo->GetCurrentLookIndex(), step.look);
    }
    EXPECT_EQ(log->Count(kNidItemCheckChange), 4);

    // The own box shows the selected item's mark, taken when the item is selected.
    combo->GetCheckedList()->SetItemChecked(2, true);
    combo->SelectItem(2);
    EXPECT_TRUE(combo->GetCheckBoxChild()->IsOn());
    combo->SelectItem(1);
    EXPECT_FALSE(combo->GetCheckBoxChild()->IsOn());
    EXPECT_TRUE(combo->GetCheckBoxChild()->UsesParentToolTip());
}

// With an icon table in its list, the combo's own check box only shows: it is passive, and
// every one of its looks shows the selected item's icon (none while nothing is selected).
TEST_F(ComboBox, ACheckedComboWithIconsShowsTheSelectedIconInEveryLook)
{
    RCPtr<LCheckedComboBox> combo = CreateAs<LCheckedComboBox>(L"withIcons");
    ASSERT_TRUE(combo && combo->GetCheckedList() && combo->GetCheckBoxChild());
    const RCPtr<LCheckedListBox> list = combo->GetCheckedList();
    const RCPtr<LButton> box = combo->GetCheckBoxChild();
    ASSERT_EQ(list->GetIconCount(), 3);
    EXPECT_TRUE(combo->IsCheckBoxPassive());
    EXPECT_TRUE(box->IsPassive());
    WithItems(combo, 4);
    // The picture a look of the own box shows; null for none.
    auto shown = [&](int look) -> const LBitmap* {
        const RCPtr<LVisualPart> part = box->GetLook(look) ? box->GetLook(look)->GetImagePart() : nullptr;
        return part ? part->GetBitmap().Get() : nullptr;
    };
    ASSERT_NE(list->GetItemIcon(1).Get(), list->GetItemIcon(2).Get());
    for (const int item : {1, 2, 3, -1}) {
        SCOPED_TRACE(testing::Message() << "item " << item);
        combo->SelectItem(item);
        const LBitmap* icon = item >= 0 ? list->GetItemIcon(item).Get() : nullptr;
        ASSERT_TRUE(item < 0 || icon);
        for (int look = 0; look < box->GetLookCount(); ++look)
            EXPECT_EQ(shown(look), icon) << "look " << look;
    }
    // Passive: a click on the own box checks nothing.
    combo->SelectItem(1);
    const PointT<int> at = CentreOf(RCPtr<LControl>(box.Get()));
    Press(at.x, at.y);
    Release(at.x, at.y);
    EXPECT_FALSE(box->IsOn());
    EXPECT_EQ(list->GetCheckedCount(), 0);
}

TEST_F(ComboBox, ACheckedComboOverAPlainListIsRefused)
{
    RCPtr<LCheckedComboBox> combo = CreateAs<LCheckedComboBox>(L"checkedOnPlain");
    ASSERT_TRUE(combo);
    EXPECT_FALSE(combo->GetCheckedList());
    EXPECT_EQ(combo->Initialize(), E_FAIL);
}


// A list with a border and rows as tall as an int, which a skin may give: its height, snapped to
// whole rows, overflowed.
TEST_F(ComboBox, RowsAsTallAsAnIntUnderABorderOpenWithoutOverflow)
{
    UseSkin(Combo("tall", 20, ListBox("Framework.ListBox", "Framework.ListBoxItem", 2147483647, "", "Test.Inset")),
            R"(</LookLists><Looks><Look Name="Test.Inset">
      <ClientPart Name="Fill" OffsetLeft="2" OffsetTop="2" OffsetRight="2" OffsetBottom="2"/></Look></Looks><LookLists>
    <LookList Name="Test.Inset" NumLooks="1"><Look Name="Test.Inset" Index="0"/></LookList>)");
    RCPtr<LComboBox> combo = CreateAs<LComboBox>(L"tall");
    ASSERT_TRUE(combo && combo->GetListBox());
    RectT<double> client;
    combo->GetListBox()->GetClientRect(client);
    ASSERT_LT(client.height, combo->GetListBox()->GetRect().height) << "the list has a border";
    combo->GetListBox()->InsertItem(0, LListBox::MakeTextData(L"one"));
    combo->ShowDropDown(true);
    EXPECT_GT(combo->GetListBox()->GetRect().height, 0);
    combo->Close();
}

}
}
