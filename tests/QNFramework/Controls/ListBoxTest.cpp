// The list box and its rows: row looks by state, the rows that cover the view and how they show
// items past the end, scrolling over hidden items, text loading, sorting, deletion of the anchor
// and caret, the selection, the keys and the drop-down release.
#include <climits>
#include <vector>

#include "ControlsTestHarness.h"
#include "QNFramework/Controls/ListBox.h"
#include "QNFramework/Controls/Panel.h"
#include "QNFramework/System/StringTable.h"

namespace ControlsTest {
namespace {

// A list 200 x 90 with 18 px rows: room for 5 rows.
std::string List(const std::string& name, int rowHeight = 18, const std::string& inside = "",
                 const std::string& rowWidth = R"(XSizeToControl="Client" XSizeRel="1" XSizeAbs="0")")
{
    // inside is spliced in before the template row, which the list clones for each row. rowWidth
    // replaces the default width, which is the full client area.
    return R"(<SubControl Class="Framework.ListBox" Name=")" + name +
           R"(" XPositionAbs="20" YPositionAbs="20" XSizeAbs="200" YSizeAbs="90">
      <Skin Name=")" + name + R"(" LookList="Test.Plain">)" + inside + R"(
        <SubControl Class="Framework.ListBoxItem" Name="templateItem" )" + rowWidth + R"(
                    YSizeAbs=")" + std::to_string(rowHeight) + R"(">
          <Skin Name="templateItem" LookList="Test.Button"/>
        </SubControl>
      </Skin>
    </SubControl>)";
}

std::vector<unsigned> Selected(const RCPtr<LListBox>& list)
{
    // Copies the selected indices into a std::vector so that EXPECT_EQ can compare them with a
    // brace list and print both sides on failure.
    const Array<unsigned>& indices = list->GetSelectedIndices();
    std::vector<unsigned> out;
    for (int i = 0; i < indices.GetCount(); ++i)
        out.push_back(indices[i]);
    return out;
}

class ListBox : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // There are three lists: "list" with 18 px rows, "flat" whose rows have no height, and
        // "wide" whose rows are 10 px wide and expand with their text.
        UseSkin(List("list") + List("flat", 0) +
                List("wide", 18, "", R"(XSizeAbs="10" TextOverflowXType="Expand")"));
    }

    RCPtr<LListBox> Make(int items, const wchar_t* name = L"list")
    {
        RCPtr<LListBox> made = CreateAs<LListBox>(name);
        EXPECT_TRUE(made) << "no list";
        if (!made)
            return made;
        // Inserting at i while i items already exist appends, so item i reads "item i".
        for (int i = 0; i < items; ++i)
            made->InsertItem(i, LListBox::MakeTextData(WString::Format(L"item %d", i)));
        return made;
    }
};

TEST_F(ListBox, RowLooksFollowSeparatorEnabledAndValue)
{
    RCPtr<LListBox> list = Make(3);
    ASSERT_GE(list->GetRowCount(), 1);
    RCPtr<LListBoxItem> row = list->GetRowControl(0);
    struct {
        const char* name;
        bool separator;
        bool enabled;
        double value;
        bool subMenu;
        int look;
    } cases[] = {
        {"normal", false, true, 0, false, 0},     {"on", false, true, 1, false, 7},
        {"sub-menu on", false, true, 1, true, 10}, {"disabled off", false, false, 0, false, 6},
        {"disabled on", false, false, 1, false, 13}, {"separator", true, true, 1, false, 13},
    };
    // One row serves every case, and each case sets all four properties before UpdateLook, so no
    // case depends on the one before. A separator gives look 13 even when enabled, the same look
    // as a disabled row that is on. A sub-menu row that is on gets 10 instead of 7.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        row->SetSeparator(c.separator);
        row->SetEnabled(c.enabled);
        row->SetSubMenu(c.subMenu);
        row->SetValue(c.value);
        row->UpdateLook();
        EXPECT_EQ(row->GetLookIndex(), c.look);
        EXPECT_EQ(row->GetCurrentLookIndex(), c.look);
    }
}

TEST_F(ListBox, SeparatorClearsTheTextForGood)
{
    RCPtr<LListBox> list = Make(1);
    RCPtr<LListBoxItem> row = list->GetRowControl(0);
    ASSERT_TRUE(row);
    // Turning the separator on clears the text, and turning it off again does not bring "Open"
    // back.
    row->ChangeText(L"Open");
    row->SetSeparator(true);
    row->SetSeparator(false);
    EXPECT_EQ(row->GetText(), L"");
}

// A list whose BeginMouseCapture records where the capture began.
class CaptureSpyList final : public LListBox {
public:
    using LListBox::LListBox;
    // Records the request and returns S_OK without starting a capture, so the test sees only what
    // the row forwarded.
    QNRESULT BeginMouseCapture(int button, int x, int y) override
    {
        calls.push_back({button, x, y});
        return S_OK;
    }
    std::vector<std::vector<int>> calls;
};

TEST_F(ListBox, ForwardCaptureMovesThePointIntoTheList)
{
    RCPtr<LControlDescriptor> listDescription =
        DescribeInCode(L"spy", 0, 0, 100, 100, &CreateStockControl<CaptureSpyList>);
    // The row stands at y 40 in the spy. Its capture at 5,3 must therefore reach the list as 5,43,
    // and the row itself must not hold the capture.
    DescribeInCode(L"row", 0, 40, 100, 18, &CreateStockControl<LListBoxItem>, listDescription.Get());
    RCPtr<LControl> made;
    CreateControl(made, root, listDescription);
    RCPtr<CaptureSpyList> spy = RCPtr<CaptureSpyList>::DynamicCast(made);
    ASSERT_TRUE(spy);
    RCPtr<LListBoxItem> row = RCPtr<LListBoxItem>::DynamicCast(spy->FindChildControl(L"row"));
    ASSERT_TRUE(row);
    row->SetForwardCapture(true);
    row->BeginMouseCapture(1, 5, 3);
    ASSERT_EQ(spy->calls.size(), 1u);
    EXPECT_EQ(spy->calls[0], (std::vector<int>{1, 5, 43}));
    EXPECT_FALSE(row->HasCapture());
}

TEST_F(ListBox, AnItemWithoutParentCapturesItself)
{
    RCPtr<LControl> lone;
    // The item has no parent, so a forwarded capture has no list to go to. The call only has to
    // finish without a fatal failure.
    CreateControl(lone, nullptr, DescribeInCode(L"lone", 0, 0, 50, 18, &CreateStockControl<LListBoxItem>));
    RCPtr<LListBoxItem> item = RCPtr<LListBoxItem>::DynamicCast(lone);
    ASSERT_TRUE(item);
    item->SetForwardCapture(true);
    EXPECT_NO_FATAL_FAILURE(item->BeginMouseCapture(1, 5, 3));
    item->Close();
}

TEST_F(ListBox, RowsCoverTheViewAndRowsPastTheEndStandEmpty)
{
    // Three items fill five rows. Rows 0 to 2 show items 0 to 2 and are enabled. Rows 3 and 4
    // stand empty and disabled. No row is on, since nothing is selected. Row indices outside 0 to
    // 4 give no control.
    RCPtr<LListBox> list = Make(3);
    EXPECT_EQ(list->GetRowHeight(), 18);
    ASSERT_EQ(list->GetRowCount(), 5);
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        RCPtr<LListBoxItem> row = list->GetRowControl(r);
        const bool shown = r < 3;
        EXPECT_EQ(row->GetText(), shown ? WString::Format(L"item %d", r) : WString());
        EXPECT_EQ(row->IsEnabled(), shown);
        EXPECT_LT(row->GetValue(), 0.5);
        // Cloned rows show the list's tool tip when they have none of their own.
        EXPECT_TRUE(row->UsesParentToolTip());
    }
    EXPECT_FALSE(list->GetRowControl(5));
    EXPECT_FALSE(list->GetRowControl(-1));
}

TEST_F(ListBox, ScrollingSkipsHiddenItems)
{
    RCPtr<LListBox> list = Make(10);
    list->SetItemHidden(1, true);
    // With item 1 hidden, the visible order is 0, 2, 3, 4 and so on. An offset of 2.9 rows, 52.2
    // px, passes two whole rows, items 0 and 2, so item 3 is at the top. The five rows then show
    // items 3 to 7, leaving item 9 below them.
    list->SetScrollOffset({0, 2.9 * 18});
    EXPECT_EQ(list->GetTopItem(), 3);
    EXPECT_EQ(list->GetRowControl(0)->GetText(), L"item 3");
    EXPECT_EQ(list->GetRowOfItem(1), -1) << "hidden";
    EXPECT_EQ(list->GetRowOfItem(0), -1) << "above the top";
    EXPECT_EQ(list->GetRowOfItem(9), -1) << "below the last row";
}

// Every item hidden: the walk for the top item ended at -1 and rows read record -1. A template
// adding no height made the covering loop endless. A re-applied skin detaches the cloned rows.
TEST_F(ListBox, DegenerateListsNeitherCrashNorHang)
{
    // With all four items hidden, the top item falls back to 0.
    RCPtr<LListBox> list = Make(4);
    for (int i = 0; i < 4; ++i)
        list->SetItemHidden(i, true);
    list->SetScrollOffset({0, 40});
    EXPECT_EQ(list->GetTopItem(), 0);

    // The flat template has a height of 0, yet the list reports a row height of at least 1, and
    // scrolling by 30 px returns.
    RCPtr<LListBox> flat = Make(3, L"flat");
    ASSERT_TRUE(flat);
    EXPECT_GE(flat->GetRowHeight(), 1);
    flat->SetScrollOffset({0, 30});

    // The skin is re-applied twice. After each pass every row must still be a child of the list,
    // and scrolling and refreshing must work on the new rows.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(ReapplySkin(factory, RCPtr<LControl>(list)), S_OK);
        for (int r = 0; r < list->GetRowCount(); ++r)
            EXPECT_EQ(list->GetRowControl(r)->GetParent(), list.Get());
        list->SetScrollOffset({0, 0});
        list->RefreshRows(0);
    }
}

// A list as tall as an int asked for a row control per 18 px: it never finished.
TEST_F(ListBox, AListTallerThanAnyScreenGetsABoundedNumberOfRows)
{
    // The listboxNoScroll class gets the largest int as its height. At 18 px a row that would be
    // 2147483647 / 18, about 119 million rows, where the test allows 256 to 1024. The one item
    // must still show in row 0.
    UseSkin(R"(<SubControl Class="Framework.listboxNoScroll" Name="tall" XSizeAbs="200" YSizeAbs="2147483647">
      <Skin Name="tall" LookList="Test.Plain">
        <SubControl Class="Framework.ListBoxItem" Name="templateItem" XSizeToControl="Client" XSizeRel="1"
                    XSizeAbs="0" YSizeAbs="18"><Skin Name="templateItem" LookList="Test.Button"/></SubControl>
      </Skin></SubControl>)");
    RCPtr<LListBox> tall = CreateAs<LListBox>(L"tall");
    ASSERT_TRUE(tall);
    EXPECT_GE(tall->GetRowCount(), 256) << "rows for any screen";
    EXPECT_LE(tall->GetRowCount(), 1024);
    tall->InsertItem(0, LListBox::MakeTextData(L"only"));
    EXPECT_EQ(tall->GetRowControl(0)->GetText(), L"only");
    tall->Close();
}

// A row that is shorter when wide, as one whose text wraps less.
class ShortWhenWideRow final : public LListBoxItem {
public:
    using LListBoxItem::LListBoxItem;
    // Lets the base class place the row, then cuts any row wider than 50 px and taller than 4 px
    // down to 4 px high.
    QNRESULT UpdatePlacement() override
    {
        const QNRESULT result = LListBoxItem::UpdatePlacement();
        const RectT<double>& rect = GetRect();
        if (rect.width > 50 && rect.height > 4)
            return SetRect({rect.x, rect.y}, {rect.width, 4});
        return result;
    }
};

// Rows of a width of their own are centred at the widest item's width. Rows that grow shorter
// then leave room that the list fills with new rows, which moved the row table under the loop
// that was placing them.
TEST_F(ListBox, RowsAddedWhileTheRowsAreFittedToTheWidestItemAreFittedToo)
{
    // The row class is registered before the skin that names it is applied.
    factory->RegisterControlCreateFunction(L"Test.ShortWhenWideRow", &CreateStockControl<ShortWhenWideRow>);
    UseSkin(R"(<SubControl Class="Framework.ListBox" Name="fit" XSizeAbs="200" YSizeAbs="90">
      <Skin Name="fit" LookList="Test.Plain">
        <SubControl Class="Test.ShortWhenWideRow" Name="templateItem" XSizeAbs="10" YSizeAbs="18">
          <Skin Name="templateItem" LookList="Test.Button"/></SubControl>
      </Skin></SubControl>)");
    RCPtr<LListBox> fit = CreateAs<LListBox>(L"fit");
    ASSERT_TRUE(fit);
    ASSERT_EQ(fit->GetRowCount(), 5);
    // Before the insert, the 10 px template gives 5 rows of 18 px. The long item widens every row
    // beyond 50 px, which cuts each row to 4 px, so at least 90 / 4 = 22 rows are needed. Every
    // row, old or added, must have the same width and the 4 px height.
    fit->InsertItem(0, LListBox::MakeTextData(L"an item wider than the rows"));
    const double width = fit->GetRowControl(0)->GetRect().width;
    EXPECT_GT(width, 50);
    EXPECT_GE(fit->GetRowCount(), 90 / 4);
    for (int r = 0; r < fit->GetRowCount(); ++r) {
        SCOPED_TRACE(r);
        const RectT<double>& rect = fit->GetRowControl(r)->GetRect();
        EXPECT_EQ(rect.width, width);
        EXPECT_EQ(rect.height, 4);
    }
    fit->Close();
}

// Rows as tall as an int, which a skin may ask for: their sum overflowed.
TEST_F(ListBox, TheItemsOfRowsAsTallAsAnIntStopAtTheLargestInt)
{
    // The row height is INT_MAX with three items. Their total, 3 x 2147483647, exceeds an int, and
    // the items height must stop at INT_MAX.
    UseSkin(List("tall", INT_MAX));
    RCPtr<LListBox> list = Make(3, L"tall");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetItemsHeight(), INT_MAX);
    list->Close();
}

TEST_F(ListBox, LoadsItemTextsAndIgnoresBrokenIndices)
{
    RCPtr<LListBox> list = Make(0);
    RCPtr<LStringTable> table = LStringTable::Create();
    // Only ITEM keys with an index in range load. ITEM.0 and ITEM.2 give three items with an empty
    // item 1 between them. ITEM.-1, ITEM.99999999 and MY_ITEM.1 are skipped. A null table returns
    // E_INVALIDARG and leaves the three items in place.
    table->Set(L"ITEM.0", L"A");
    table->Set(L"ITEM.2", L"B");
    table->Set(L"ITEM.-1", L"before the list");
    table->Set(L"ITEM.99999999", L"far away");
    table->Set(L"MY_ITEM.1", L"not an item");
    ASSERT_EQ(list->LoadItemStrings(table), S_OK);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0), L"A");
    EXPECT_EQ(list->GetItemText(1), L"");
    EXPECT_EQ(list->GetItemText(2), L"B");
    EXPECT_EQ(list->LoadItemStrings(nullptr), E_INVALIDARG);
    EXPECT_EQ(list->GetItemCount(), 3);
}

TEST_F(ListBox, SortFoldsAsciiOnlyAndMovesAnchorAndCaret)
{
    RCPtr<LListBox> list = Make(0);
    for (const wchar_t* text : {L"b", L"A", L"c", L"_x"})
        list->InsertItem(list->GetItemCount(), LListBox::MakeTextData(text));
    // The items are b, A, c, _x, with the anchor on _x at 3 and the caret on b at 0. After
    // sorting, _x comes first: '_' is 0x5F, below the lowercase letters, so letters compare as
    // lowercase. The anchor and caret follow their items to 0 and 2.
    list->SelectItems(3, 0, false);
    ASSERT_EQ(list->GetAnchor(), 3);
    ASSERT_EQ(list->GetCaret(), 0);
    ASSERT_EQ(list->SortAllItems(), true);
    EXPECT_EQ(list->GetItemText(0), L"_x");
    EXPECT_EQ(list->GetItemText(1), L"A");
    EXPECT_EQ(list->GetItemText(2), L"b");
    EXPECT_EQ(list->GetItemText(3), L"c");
    EXPECT_EQ(list->GetAnchor(), 0) << "anchor on _x";
    EXPECT_EQ(list->GetCaret(), 2) << "caret on b";
    // A range that runs past the fourth item, or starts below 0, is refused.
    EXPECT_EQ(list->SortItems(2, 5), E_INVALIDARG);
    EXPECT_EQ(list->SortItems(-1, 2), E_INVALIDARG);
    // Outside A to Z nothing folds: the capital sorts by its own code.
    EXPECT_NE(CompareFoldingAscii(L"\u00C9", L"\u00E9"), 0);
    EXPECT_EQ(CompareFoldingAscii(L"Ab", L"aB"), 0);
}

TEST_F(ListBox, FindsAndSelectsByText)
{
    RCPtr<LListBox> list = Make(0);
    for (const wchar_t* text : {L"X", L"y", L"x", L"X"})
        list->InsertItem(list->GetItemCount(), LListBox::MakeTextData(text));
    // The items are X, y, x, X. Searching without case from after 2 finds the X at 3. From after 3
    // the search wraps round to the X at 0. With case, x is only at 2. "Y" without case finds y at
    // 1, and a missing text gives -1.
    EXPECT_EQ(list->SelectNextItemByText(L"x", 2, false), 3);
    EXPECT_EQ(list->SelectNextItemByText(L"x", 3, false), 0);
    EXPECT_EQ(list->FindItemByText(L"x", true), 2);
    EXPECT_EQ(list->FindItemByText(L"Y", false), 1);
    EXPECT_EQ(list->FindItemByText(L"z", false), -1);
}

TEST_F(ListBox, DeleteItemMovesOrDropsAnchorAndCaret)
{
    struct {
        const char* name;
        int anchor, caret, deleted;
        int anchorAfter, caretAfter;
    } cases[] = {
        {"both above", 3, 2, 1, 2, 1},
        {"only the caret above", 0, 2, 1, -1, -1},
        {"both below", 0, 1, 3, 0, 1},
    };
    // Each case uses a fresh five-item list. Deleting item 1, below anchor 3 and caret 2, moves
    // them down to 2 and 1. Deleting it between anchor 0 and caret 2 drops both to -1. Deleting
    // item 3, past both, leaves them at 0 and 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LListBox> list = Make(5);
        list->SelectItems(c.anchor, c.caret, false);
        list->DeleteItem(c.deleted);
        EXPECT_EQ(list->GetAnchor(), c.anchorAfter);
        EXPECT_EQ(list->GetCaret(), c.caretAfter);
        list->Close();
    }
    RCPtr<LListBox> list = Make(5);
    // Shrinking to two items returns the new count, after which index 2 is out of range, like -1.
    EXPECT_EQ(list->SetItemCount(2), 2);
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->DeleteItem(2), E_INVALIDARG);
    EXPECT_EQ(list->DeleteItem(-1), E_INVALIDARG);
}

TEST_F(ListBox, SelectItemsWalksTheRangeAndClampsItsEnd)
{
    RCPtr<LListBox> list = Make(6);
    RCPtr<NotificationLog> log = NotificationLog::Listen(list, {kNidSelectionChange});
    // These calls do not clear the selection, so 0, then 3, then 2 to 4 add up to 0, 2, 3, 4. The
    // anchor and caret come from the last call, and each of the three calls sends one
    // notification.
    list->SelectItems(0, -1, false);
    list->SelectItems(3, -1, false);
    list->SelectItems(2, 4, false);
    EXPECT_EQ(Selected(list), (std::vector<unsigned>{0, 2, 3, 4}));
    EXPECT_EQ(list->GetAnchor(), 2);
    EXPECT_EQ(list->GetCaret(), 4);
    EXPECT_EQ(list->GetSelectedCount(), 4);
    EXPECT_EQ(log->Count(kNidSelectionChange), 3);

    // One item already selected: nothing sent, anchor and caret stay.
    list->SelectItems(3, 3, false);
    EXPECT_EQ(log->Count(kNidSelectionChange), 3);
    EXPECT_EQ(list->GetAnchor(), 2);

    // A far end is the last item, not two billion steps.
    EXPECT_EQ(list->SelectItems(0, INT_MAX, false), 0);
    EXPECT_EQ(list->GetSelectedCount(), 6);
    EXPECT_EQ(list->GetCaret(), 5);

    // With the last argument true, item 1 alone replaces the selection. Index 6, past the six
    // items, and -1 are refused.
    list->SelectItems(1, -1, true);
    EXPECT_EQ(Selected(list), (std::vector<unsigned>{1}));
    EXPECT_EQ(list->SelectItems(6, -1, true), E_INVALIDARG);
    EXPECT_EQ(list->SelectItems(-1, -1, true), E_INVALIDARG);
}

TEST_F(ListBox, DeselectKeepsTheCaretOnASelectedItem)
{
    RCPtr<LListBox> list = Make(6);
    // Items 1 to 3 are selected with the caret on 3. Deselecting 3 moves the caret to 2, which is
    // still selected. Item 5 is not selected, so deselecting it returns 1 rather than S_OK.
    list->SelectItems(1, 3, false);
    EXPECT_EQ(list->DeselectItem(3), S_OK);
    EXPECT_EQ(list->GetCaret(), 2);
    EXPECT_EQ(list->DeselectItem(5), 1);
    list->DeselectAllItems();
    EXPECT_EQ(list->GetSelectedCount(), 0);
    EXPECT_EQ(list->GetAnchor(), -1);
    EXPECT_EQ(list->GetCaret(), -1);
}

TEST_F(ListBox, KeysMoveTheCaretAndAlwaysAnswerForTheirOwn)
{
    RCPtr<LListBox> list = Make(4);
    RCPtr<NotificationLog> log = NotificationLog::Listen(list, {kNidItemActivated});
    // There are four items and nothing is selected. Up with no caret selects nothing, Down then
    // selects item 0, and Up at item 0 stays there while still answering S_OK.
    EXPECT_EQ(list->OnKeyHook(KeyDown(0x26)), S_OK) << "Up with no caret";
    EXPECT_EQ(list->GetSelectedCount(), 0);
    EXPECT_EQ(list->OnKeyHook(KeyDown(0x28)), S_OK) << "Down with no caret";
    EXPECT_EQ(Selected(list), (std::vector<unsigned>{0}));
    EXPECT_EQ(list->OnKeyHook(KeyDown(0x26)), S_OK) << "Up on item 0";
    EXPECT_EQ(Selected(list), (std::vector<unsigned>{0}));
    // Down moves to item 1, then Shift+Down moves to item 2. Without multiple selection Shift does
    // not extend, so only item 2 is selected.
    list->OnKeyHook(KeyDown(0x28));
    list->OnKeyHook(KeyDown(0x28, KeyCode::kShift));
    EXPECT_EQ(Selected(list), (std::vector<unsigned>{2})) << "single selection: Shift moves alone";
    // The 0x0D press sends one kNidItemActivated.
    EXPECT_EQ(list->OnKeyHook(KeyDown(0x0D)), S_OK);
    EXPECT_EQ(log->Count(kNidItemActivated), 1);
    // These keys return S_OK although this list has no scroll bars. 'A' and Ctrl+Down return 1,
    // because the list does not take them.
    for (int key : {0x21, 0x22, 0x23, 0x24, 0x25, 0x27})
        EXPECT_EQ(list->OnKeyHook(KeyDown(key)), S_OK) << key << ": no bar, still handled";
    EXPECT_EQ(list->OnKeyHook(KeyDown('A')), 1);
    EXPECT_EQ(list->OnKeyHook(KeyDown(0x28, KeyCode::kCtrl)), 1);
}

TEST_F(ListBox, MultipleSelectionExtendsWithShift)
{
    RCPtr<LListBox> list = Make(5);
    list->SetMultipleSelection(true);
    // Down selects item 0, and two Shift+Down presses then extend the selection to 0, 1 and 2.
    list->OnKeyHook(KeyDown(0x28));
    list->OnKeyHook(KeyDown(0x28, KeyCode::kShift));
    list->OnKeyHook(KeyDown(0x28, KeyCode::kShift));
    EXPECT_EQ(Selected(list), (std::vector<unsigned>{0, 1, 2}));
}

// Up from item 1 reaches item 0, with and without Shift: a walk up that stops one short of the
// top would leave the first item out of reach of the keys.
TEST_F(ListBox, UpFromItemOneReachesTheTop)
{
    struct Case {
        const char* name;
        bool multiple;
        int anchor, caret; // before the key
        std::uint32_t modifiers;
        std::vector<unsigned> selected;
        int anchorAfter, caretAfter;
    };
    const Case cases[] = {
        {"Up", false, 1, 1, 0, {0}, 0, 0},
        {"Shift+Up, single selection", false, 1, 1, KeyCode::kShift, {0}, 0, 0},
        {"Shift+Up, multiple selection", true, 1, 1, KeyCode::kShift, {0, 1}, 1, 0},
        {"Up, multiple selection", true, 3, 1, 0, {0}, 0, 0},
    };
    // Each case starts a fresh four-item list with the given anchor and caret selected
    // exclusively. Shift+Up in multiple selection keeps the anchor at 1 and extends to item 0,
    // giving 0 and 1. In the other cases both anchor and caret move to item 0 alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LListBox> list = Make(4);
        list->SetMultipleSelection(c.multiple);
        list->SelectItems(c.anchor, c.caret, true);
        ASSERT_EQ(list->GetCaret(), c.caret);
        EXPECT_EQ(list->OnKeyHook(KeyDown(0x26, c.modifiers)), S_OK);
        EXPECT_EQ(Selected(list), c.selected);
        EXPECT_EQ(list->GetAnchor(), c.anchorAfter);
        EXPECT_EQ(list->GetCaret(), c.caretAfter);
        list->Close();
    }
}

// The caret on the deleted last item pointed past the end; keys then read record `count`.
TEST_F(ListBox, KeysAfterDeletingTheCaretItemStayInRange)
{
    RCPtr<LListBox> list = Make(3);
    // The caret is on item 2, the last. Deleting that item must leave the caret inside the two
    // remaining items, so that Up, 0x0D and Down find a real item.
    list->SelectItems(2, -1, true);
    list->DeleteItem(2);
    EXPECT_LT(list->GetCaret(), list->GetItemCount());
    EXPECT_EQ(list->OnKeyHook(KeyDown(0x26)), S_OK);
    EXPECT_EQ(list->OnKeyHook(KeyDown(0x0D)), S_OK);
    EXPECT_EQ(list->OnKeyHook(KeyDown(0x28)), S_OK);
}

TEST_F(ListBox, ClickingARowSelectsItAndRightPressReportsIt)
{
    RCPtr<LListBox> list = Make(4);
    RCPtr<NotificationLog> log = NotificationLog::Listen(list, {kNidSelectionChange, kNidItemRightClick});
    // A left press and release on row 1 selects item 1 with one notification. Presses with button
    // 4 then go to row 4, which shows no item since only four exist, and to row 2. Only the press
    // on row 2 counts as a right click.
    const PointT<int> second = CentreOf(RCPtr<LControl>(list->GetRowControl(1)));
    Press(second.x, second.y);
    Release(second.x, second.y);
    EXPECT_EQ(Selected(list), (std::vector<unsigned>{1}));
    EXPECT_EQ(log->Count(kNidSelectionChange), 1);
    const PointT<int> past = CentreOf(RCPtr<LControl>(list->GetRowControl(4)));
    Press(past.x, past.y, 4);
    Release(past.x, past.y, 4);
    const PointT<int> third = CentreOf(RCPtr<LControl>(list->GetRowControl(2)));
    Press(third.x, third.y, 4);
    Release(third.x, third.y, 4);
    EXPECT_EQ(log->Count(kNidItemRightClick), 1) << "only the row showing an item";
}

TEST_F(ListBox, DropDownSelectsByHoverWithoutReportingIt)
{
    RCPtr<LListBox> list = Make(4);
    list->SetDropDownMode(true);
    // In drop-down mode, moving over row 1 selects item 1 but sends no selection notification.
    // Moving over row 4, which is empty and disabled, leaves item 1 selected. The items height is
    // 4 x 18 = 72.
    RCPtr<NotificationLog> log = NotificationLog::Listen(list, {kNidSelectionChange, kNidItemHoverConditionChange});
    const PointT<int> second = CentreOf(RCPtr<LControl>(list->GetRowControl(1)));
    MoveTo(second.x, second.y);
    EXPECT_EQ(Selected(list), (std::vector<unsigned>{1}));
    const PointT<int> past = CentreOf(RCPtr<LControl>(list->GetRowControl(4)));
    MoveTo(past.x, past.y);
    EXPECT_EQ(Selected(list), (std::vector<unsigned>{1})) << "a disabled row past the end selects nothing";
    EXPECT_EQ(log->Count(kNidSelectionChange), 0);
    EXPECT_GE(log->Count(kNidItemHoverConditionChange), 1);
    EXPECT_EQ(list->GetRowHeight() * 4, list->GetItemsHeight());
}

TEST_F(ListBox, ScrollingAfterDeletingToTheTopKeepsRowsInRange)
{
    RCPtr<LListBox> list = Make(12);
    // Twelve items scrolled by 6 x 18 = 108 px put item 6 on top. Cutting the list to three items
    // and scrolling back must bring item 0 to row 0.
    list->SetScrollOffset({0, 6 * 18});
    ASSERT_EQ(list->GetTopItem(), 6);
    EXPECT_EQ(list->SetItemCount(3), 3);
    list->SetScrollOffset({0, 0});
    EXPECT_EQ(list->GetTopItem(), 0);
    EXPECT_EQ(list->GetRowControl(0)->GetText(), L"item 0");
}

TEST_F(ListBox, AListWithExpandingRowsFollowsItsWidestItem)
{
    RCPtr<LListBox> list = Make(0, L"wide");
    ASSERT_TRUE(list);
    list->InsertItem(0, LListBox::MakeTextData(L"ab"));
    const double made = list->GetRect().width;
    const int margin = list->GetItemMargin();
    const WString longText(L"a text far wider than the list is made");
    list->InsertItem(1, LListBox::MakeTextData(longText));
    // Text is 7 px a character plus the item margin. The 38 characters of longText give 266 px
    // plus the margin, and "ab" gives 14 plus the margin. With no bar shown, the list grows to the
    // widest item. After the long item is deleted, the widest drops back, but the list keeps the
    // width it was made with.
    const int expected = margin + int(7 * longText.GetLength());
    EXPECT_EQ(list->GetWidestItemWidth(), expected);
    EXPECT_EQ(list->GetRect().width, expected) << "no bar shown: the client is the whole list";
    list->DeleteItem(1);
    EXPECT_EQ(list->GetWidestItemWidth(), margin + 14);
    EXPECT_EQ(list->GetRect().width, made) << "never narrower than it was made";
}

TEST_F(ListBox, SnappingCutsTheHeightToWholeRows)
{
    RCPtr<LListBox> list = Make(10);
    ASSERT_EQ(list->GetRect().height, 90);
    // Ten items with 18 px rows: 90 px is 5 whole rows and stays. A height of 100 holds about 5.5
    // rows and snaps down to 90. A height of 5 px, less than one row, grows to one 18 px row. Axis
    // 1 is the one whose size shows in the rect's height.
    list->SnapHeightToRows();
    EXPECT_EQ(list->GetRect().height, 90) << "five whole rows already";
    LPlacementRule position;
    LSizeRule size;
    list->GetLayout()->GetAxisPlacement(1, position, size);
    size.abs = 100;
    list->SetAxisPlacement(1, position, size);
    list->SnapHeightToRows();
    EXPECT_EQ(list->GetRect().height, 90);
    size.abs = 5;
    list->SetAxisPlacement(1, position, size);
    list->SnapHeightToRows();
    EXPECT_EQ(list->GetRect().height, 18) << "at least one row";
}

// The owner a drop-down list belongs to, as a combo box is.
class Owner final : public LPanel, public IDropDownOwner {
public:
    using LPanel::LPanel;
};

TEST_F(ListBox, DropDownReleaseActivatesStaysOverTheOwnerOrHides)
{
    RCPtr<LControl> made;
    // The owner panel stands at 20,200 under the root and is 200 x 20.
    CreateControl(made, root, DescribeInCode(L"owner", 20, 200, 200, 20, &CreateStockControl<Owner>));
    ASSERT_TRUE(made);
    struct {
        const char* name;
        PointT<int> release;  // in the list's coordinates
        bool activated;
        bool open;
    } cases[] = {
        {"on a row", {10, 27}, true, false},
        {"over the owner", {10, -15}, false, true},
        {"elsewhere", {250, 100}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LListBox> list = Make(0);
        // Owned by the owner, standing at (20, 20) in it.
        ASSERT_TRUE(list);
        list->SetParent(made);
        list->SetDropDownMode(true);
        for (int i = 0; i < 3; ++i)
            list->InsertItem(i, LListBox::MakeTextData(L"x"));
        RCPtr<NotificationLog> log = NotificationLog::Listen(list, {kNidItemActivated, kNidSelectionChange});
        // Release points are in the list's coordinates, and the list sits at 20,20 in the owner.
        // At 10,27 the point is in row 1 (27 / 18), so an item is activated and the list hides. At
        // 10,-15 it is 30,5 in the owner, inside its 200 x 20, so the list stays open. At 250,100
        // it is over neither, so the list hides. No case sends a selection notification.
        list->OnLeftMouseUp(LMouseButtonParam::Create(1, c.release, 0, false, 0, 0));
        EXPECT_EQ(log->Count(kNidItemActivated), c.activated ? 1 : 0);
        EXPECT_EQ(list->IsVisible(), c.open);
        EXPECT_EQ(log->Count(kNidSelectionChange), 0);
        list->Close();
    }
}

// A click with modifiers, as the window delivers it.
void ClickWith(LRootWindow& window, StubWindow& stub, const PointT<int>& at, int modifiers,
               MouseAction action = MouseAction::Press)
{
    // Sets the stub's pointer and held buttons before each event, so the window sees a mouse state
    // that matches the event. The left button is down for the press or double click and up for the
    // release.
    stub.pointer = at;
    stub.buttons |= kMouseButtonLeft;
    window.OnMouseButton(action, kMouseButtonLeft, modifiers, at, 0);
    stub.buttons &= ~kMouseButtonLeft;
    window.OnMouseButton(MouseAction::Release, kMouseButtonLeft, modifiers, at, 0);
}

TEST_F(ListBox, MultipleSelectionClicksByMode)
{
    constexpr int kCtrl = kModifierCtrl;
    constexpr int kShift = kModifierShift;
    struct Click {
        int item;
        int modifiers;
        std::vector<unsigned> selected;
    };
    const struct {
        const char* name;
        SelectionMode mode;
        std::vector<Click> clicks;
    } cases[] = {
        {"extended",
         SelectionMode::Extended,
         {{1, 0, {1}},
          {3, kCtrl, {1, 3}},
          {4, kShift, {3, 4}},
          {3, kCtrl, {4}},
          {0, kCtrl | kShift, {0, 4}},
          {2, 0, {2}}}},
        {"toggling", SelectionMode::Toggle, {{1, 0, {1}}, {3, 0, {1, 3}}, {1, 0, {3}}, {4, kShift, {3, 4}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LListBox> list = Make(5);
        ASSERT_TRUE(list);
        list->SetMultipleSelection(true, c.mode);
        // In extended mode, a plain click selects one item. Ctrl adds or removes the clicked item:
        // 3 is added, and later removing 3 leaves 4. Shift selects from the anchor to the item, 3
        // to 4. In toggle mode a plain click flips that item alone, so clicking 1 a second time
        // removes it.
        for (const Click& click : c.clicks) {
            ClickWith(*window, stub, CentreOf(RCPtr<LControl>(list->GetRowControl(click.item))), click.modifiers);
            EXPECT_EQ(Selected(list), click.selected) << "item " << click.item << " modifiers " << click.modifiers;
        }
        // The list is closed and the harness idles once before the next case builds a new list.
        list->Close();
        Idle(1);
    }
}

TEST_F(ListBox, ADoubleClickIsReportedOutsideDropDownModeOnly)
{
    for (const bool dropDown : {false, true}) {
        SCOPED_TRACE(dropDown ? "drop-down" : "plain");
        RCPtr<LListBox> list = Make(3);
        ASSERT_TRUE(list);
        list->SetDropDownMode(dropDown);
        RCPtr<NotificationLog> log = NotificationLog::Listen(list, {kNidItemDoubleClicked});
        const PointT<int> at = CentreOf(RCPtr<LControl>(list->GetRowControl(1)));
        // A single click must not count as a double click. The double-click action is then
        // reported only when the list is not in drop-down mode.
        ClickWith(*window, stub, at, 0);
        EXPECT_EQ(log->Count(kNidItemDoubleClicked), 0);
        ClickWith(*window, stub, at, 0, MouseAction::DoubleClick);
        EXPECT_EQ(log->Count(kNidItemDoubleClicked), dropDown ? 0 : 1);
        list->Close();
        Idle(1);
    }
}

// The keys the list does not use itself go to its scroll bars: Page Up and Down to the vertical
// bar, Left and Right to the horizontal one, Home and End to both.
TEST_F(ListBox, PagingKeysScrollThroughTheBars)
{
    UseSkin(List("barred", 18,
                 ScrollBarSkin("vBar", true, R"(XPositionAbs="188" XSizeAbs="12" YSizeAbs="90")") +
                     ScrollBarSkin("hBar", false, R"(YPositionAbs="78" XSizeAbs="188" YSizeAbs="12")")),
            kScrollBarLookLists);
    // Thirty items of 18 px make 540 px against 90 px of list, which gives the vertical bar room
    // to page.
    RCPtr<LListBox> list = Make(30, L"barred");
    ASSERT_TRUE(list && list->GetVerticalBar() && list->GetHorizontalBar());
    auto top = [&list] { return list->GetScrollOffset().y; };
    EXPECT_EQ(list->OnKeyHook(KeyDown(0x22)), S_OK);
    const double paged = top();
    EXPECT_GT(paged, 0) << "Page Down";
    // Only the vertical offset is checked, so Left and Right must leave it at the paged value.
    for (int key : {0x25, 0x27}) {
        EXPECT_EQ(list->OnKeyHook(KeyDown(key)), S_OK);
        EXPECT_EQ(top(), paged) << key << " is not for the vertical bar";
    }
    EXPECT_EQ(list->OnKeyHook(KeyDown(0x23)), S_OK);
    const double end = top();
    EXPECT_GT(end, paged) << "End";
    EXPECT_EQ(list->OnKeyHook(KeyDown(0x21)), S_OK);
    EXPECT_LT(top(), end) << "Page Up";
    EXPECT_EQ(list->OnKeyHook(KeyDown(0x24)), S_OK);
    EXPECT_EQ(top(), 0) << "Home";
    EXPECT_EQ(list->OnKeyHook(KeyDown(0x22, KeyCode::kShift)), 1) << "with a modifier it is not the list's";
}

}
}
