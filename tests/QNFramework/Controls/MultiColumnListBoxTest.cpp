// The multi-column list box: header clicks sort the whole table with a direction per column and
// an A-Z fold only, a row selected in any column is selected in all with one report from the
// table, the selection and the sub-menu flags follow their rows through a sort, the columns
// scroll as one and light a row together, and a table without columns stays an empty panel.
#include <vector>

#include "ControlsTestHarness.h"
#include "QNFramework/Controls/MultiColumnListBox.h"

namespace ControlsTest {
namespace {

// Builds column n's skin: a list box 140 wide and 90 tall at x whose rows come from an 18-high
// template item. The scroll test's 3 * 18 and its `* 18.0` rely on that row height.
std::string Column(int n, int x)
{
    const std::string name = "listboxNoScroll" + std::to_string(n);
    return R"(<SubControl Class="Framework.listboxNoScroll" Name=")" + name + "\" XPositionAbs=\"" + std::to_string(x) +
           R"(" YPositionAbs="20" XSizeAbs="140" YSizeAbs="90">
          <Skin Name=")" + name + R"(" LookList="Test.Plain">
            <SubControl Class="Framework.ListBoxItem" Name="templateItem" XSizeToControl="Client" XSizeRel="1"
                        XSizeAbs="0" YSizeAbs="18">
              <Skin Name="templateItem" LookList="Test.Button"/>
            </SubControl>
          </Skin>
        </SubControl>)";
}

// Builds header button n, 140 wide and 20 tall at the same x as column n, so header 1 sits over
// column 1 and header 2 over column 2.
std::string Header(int n, int x)
{
    const std::string name = "buttonColumnHeader" + std::to_string(n);
    return R"(<SubControl Class="Framework.Button" Name=")" + name + "\" XPositionAbs=\"" + std::to_string(x) +
           R"(" XSizeAbs="140" YSizeAbs="20"><Skin Name=")" + name + R"(" LookList="Test.Button"/></SubControl>)";
}

// Builds the sortable table skin called name. With columns it holds two headers and two columns
// side by side at x 0 and 140. Without them it holds only the vertical bar at x 285, which is what
// the "bare" table is made from.
std::string Table(const std::string& name, bool withColumns)
{
    // An empty string leaves the skin with no headers and no columns, so a table made from it
    // reports a column count of 0.
    const std::string parts = withColumns ? Header(1, 0) + Header(2, 140) + Column(1, 0) + Column(2, 140) : "";
    return R"(<SubControl Class="Framework.listbox2ColumnSortable" Name=")" + name +
           R"(" XPositionAbs="20" YPositionAbs="20" XSizeAbs="300" YSizeAbs="110">
      <Skin Name=")" + name + R"(" LookList="Test.Plain">)" + parts +
           ScrollBarSkin("vBar", true, R"(XPositionAbs="285" YPositionAbs="20" XSizeAbs="15" YSizeAbs="90")") + R"(
      </Skin>
    </SubControl>)";
}

// Registers both table skins for every test; each test then creates its own instance by skin name.
class MultiColumnListBox : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Both skins go into one call, together with the scroll bar look lists that the table's
        // "vBar" part needs.
        UseSkin(Table("table", true) + Table("bare", false), kScrollBarLookLists);
    }

    // A table whose row r holds first[r] and second[r] (a shorter second column has fewer items).
    RCPtr<LMultiColumnListBox> Make(const std::vector<const wchar_t*>& first, const std::vector<const wchar_t*>& second)
    {
        RCPtr<LMultiColumnListBox> table = CreateAs<LMultiColumnListBox>(L"table");
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot return from a function with a
        // value. The return below hands back null instead, and every caller stops on it with
        // ASSERT_TRUE.
        EXPECT_TRUE(table && table->GetColumnCount() == 2);
        if (!table || table->GetColumnCount() != 2)
            return nullptr;
        // Each column is filled on its own, one insert per position in order, so row r of the
        // table is simply position r in each column.
        for (size_t r = 0; r < first.size(); ++r)
            table->GetColumn(0)->InsertItem(int(r), LListBox::MakeTextData(first[r]));
        for (size_t r = 0; r < second.size(); ++r)
            table->GetColumn(1)->InsertItem(int(r), LListBox::MakeTextData(second[r]));
        return table;
    }

    // Reads the cells through the table's GetCellText for as many rows as that column holds, so a
    // shorter column gives a shorter vector.
    static std::vector<std::wstring> Texts(const RCPtr<LMultiColumnListBox>& table, int column)
    {
        std::vector<std::wstring> texts;
        for (int r = 0; r < table->GetColumn(column)->GetItemCount(); ++r)
            texts.push_back(table->GetCellText(column, r).GetBuffer());
        return texts;
    }

    // One flag per item of the column, in row order, so a test can compare a whole selection in
    // one check.
    static std::vector<bool> SelectedRows(const RCPtr<LListBox>& column)
    {
        std::vector<bool> rows;
        for (int r = 0; r < column->GetItemCount(); ++r)
            rows.push_back(column->IsItemSelected(r));
        return rows;
    }

    // Moves onto the centre first, so the press lands on a control that already has the pointer
    // over it; then presses and releases at the same point.
    void Click(const RCPtr<LControl>& control)
    {
        const PointT<int> at = CentreOf(control);
        MoveTo(at.x, at.y);
        Press(at.x, at.y);
        Release(at.x, at.y);
    }
};

// Worked through: column 0 holds pear, apple, fig with b, c, a beside them. Header 1 gives apple,
// fig, pear and carries c, a, b along. Its second click reverses that order. Header 2 then sorts
// ascending by a, b, c, because its own direction was never used, and moves fig, pear, apple with
// it.
TEST_F(MultiColumnListBox, EachHeaderSortsTheTableAndKeepsItsOwnDirection)
{
    RCPtr<LMultiColumnListBox> table = Make({L"pear", L"apple", L"fig"}, {L"b", L"c", L"a"});
    ASSERT_TRUE(table);
    ASSERT_EQ(table->GetHeaderCount(), 2);
    // The steps run in order on the same table, so each starts from the previous step's result and
    // gives both columns' texts after its click.
    const struct {
        const char* name;
        int header;
        std::vector<std::wstring> first;
        std::vector<std::wstring> second;
    } steps[] = {
        {"header 1: ascending", 0, {L"apple", L"fig", L"pear"}, {L"c", L"a", L"b"}},
        {"header 1 again: descending", 0, {L"pear", L"fig", L"apple"}, {L"b", L"a", L"c"}},
        {"header 2: its own first sort, ascending", 1, {L"fig", L"pear", L"apple"}, {L"a", L"b", L"c"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        Click(RCPtr<LControl>(table->GetHeader(step.header)));
        EXPECT_EQ(Texts(table, 0), step.first);
        EXPECT_EQ(Texts(table, 1), step.second);
    }
    // After two clicks header 1 is back to ascending next; header 2, clicked once, is descending
    // next.
    EXPECT_TRUE(table->IsNextSortAscending(0));
    EXPECT_FALSE(table->IsNextSortAscending(1));
}

TEST_F(MultiColumnListBox, SortingFoldsAToZOnly)
{
    RCPtr<LMultiColumnListBox> table = Make({L"apple", L"Banana", L"APPLE"}, {});
    ASSERT_TRUE(table);
    // PerformSort sorts as a header click does, without the click, and returns S_OK for an
    // existing column.
    EXPECT_EQ(table->PerformSort(0), S_OK);
    const std::vector<std::wstring> folded = Texts(table, 0);
    // Equal after folding: the two apples may come in either order.
    EXPECT_EQ(folded[2], L"Banana");
    EXPECT_TRUE((folded[0] == L"apple" && folded[1] == L"APPLE") || (folded[0] == L"APPLE" && folded[1] == L"apple"));

    // The accented capital and small e lie outside A-Z, so they are compared unfolded. The
    // expected order e, U+00C9, U+00E9 is the order of their code points.
    RCPtr<LMultiColumnListBox> accents = Make({L"\u00e9", L"e", L"\u00c9"}, {});
    ASSERT_TRUE(accents);
    accents->PerformSort(0);
    EXPECT_EQ(Texts(accents, 0), (std::vector<std::wstring>{L"e", L"\u00c9", L"\u00e9"}))
        << "letters outside A-Z are not folded";
    // A column index past the column count is refused with E_INVALIDARG.
    EXPECT_EQ(accents->PerformSort(5), E_INVALIDARG);
}

TEST_F(MultiColumnListBox, AClickInAnyColumnSelectsTheRowEverywhereWithOneReport)
{
    RCPtr<LMultiColumnListBox> table = Make({L"a", L"b", L"c", L"d"}, {L"1", L"2", L"3", L"4"});
    ASSERT_TRUE(table);
    // Row 0 starts selected, so the click must also clear it in both columns.
    table->GetColumn(0)->SelectItems(0, 0, true);
    // The log starts after the setup selection, so it counts only what the click reports.
    RCPtr<NotificationLog> log = NotificationLog::Listen(RCPtr<LControl>(table), {kNidSelectionChange});
    // The click lands on row 2 of the second column, not of the first one that takes the focus.
    Click(RCPtr<LControl>(table->GetColumn(1)->GetRowControl(2)));
    const std::vector<bool> third{false, false, true, false};
    EXPECT_EQ(SelectedRows(table->GetColumn(0)), third);
    EXPECT_EQ(SelectedRows(table->GetColumn(1)), third);
    // Both columns change, yet the table reports the change only once.
    EXPECT_EQ(log->Count(kNidSelectionChange), 1);
    EXPECT_TRUE(table->GetColumn(1)->IsNotFocusable()) << "only the first column takes the focus";
}

TEST_F(MultiColumnListBox, SelectionAndSubMenuFlagsFollowTheirRowsThroughASort)
{
    // Column 1 has only z and x, so row 2 has no second cell. Row 0 (c, z) is the one selected and
    // flagged below.
    RCPtr<LMultiColumnListBox> table = Make({L"c", L"a", L"b"}, {L"z", L"x"});
    ASSERT_TRUE(table);
    table->GetColumn(0)->SelectItems(0, 0, true);
    table->GetColumn(0)->SetItemSubFlag(0, true);
    RCPtr<NotificationLog> log = NotificationLog::Listen(RCPtr<LControl>(table), {kNidSelectionChange});
    // Ascending, the rows become a (x), b (no cell), c (z). The selection and the flag set on row
    // 0 must end on row 2 with c.
    table->PerformSort(0);
    EXPECT_EQ(Texts(table, 0), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    // The shorter column keeps its two positions and takes the rows' data into them.
    EXPECT_EQ(Texts(table, 1), (std::vector<std::wstring>{L"x", L""}));
    EXPECT_EQ(SelectedRows(table->GetColumn(0)), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(table->GetColumn(0)->GetItemSubFlag(2));
    EXPECT_FALSE(table->GetColumn(0)->GetItemSubFlag(0));
    // The log was made before the sort, so any selection report would come from the sort itself.
    EXPECT_EQ(log->Count(kNidSelectionChange), 0) << "a sort reports nothing of its own";
}

TEST_F(MultiColumnListBox, TheColumnsScrollAsOneAndLightARowTogether)
{
    // Twelve rows of 18 make 216 of content in a 90-high column, so both columns can scroll.
    std::vector<const wchar_t*> texts(12, L"row");
    RCPtr<LMultiColumnListBox> table = Make(texts, texts);
    ASSERT_TRUE(table);
    // An offset of 3 * 18 = 54 is exactly three row steps, so each column shows row 3 on top.
    table->SetScrollOffset({0, 3 * 18});
    EXPECT_EQ(table->GetColumn(0)->GetTopItem(), 3);
    EXPECT_EQ(table->GetColumn(1)->GetTopItem(), 3);

    // The keyboard moves the first column past its rows: the table and the other column follow.
    RCPtr<LListBox> first = table->GetColumn(0);
    // Row 3 is selected and the column focused, so the key presses move on from the top visible
    // row.
    first->SelectItems(3, 3, true);
    first->SetFocus(true);
    // Six presses from row 3 go further than the five rows a 90-high column shows (90 / 18 = 5),
    // so the first column has to scroll. The checks below require the second column and the
    // table's offset to follow it.
    for (int i = 0; i < 6; ++i)
        first->OnKey(KeyDown(0x28));
    EXPECT_GT(first->GetTopItem(), 3);
    EXPECT_EQ(table->GetColumn(1)->GetTopItem(), first->GetTopItem());
    // The table keeps its offset in pixels: the top item times the 18 row step.
    EXPECT_EQ(table->GetScrollOffset().y, first->GetTopItem() * 18.0);

    // The second row control of each column, side by side in the same row.
    const RCPtr<LListBoxItem> cell = first->GetRowControl(1);
    const RCPtr<LListBoxItem> beside = table->GetColumn(1)->GetRowControl(1);
    const PointT<int> at = CentreOf(RCPtr<LControl>(cell));
    MoveTo(at.x, at.y);
    // Hovering only the first column's cell must also light the cell beside it.
    EXPECT_TRUE(beside->GetConditions() & CONDITION_HOVER);
    // y 300 lies below the table's 110-high area, so leaving it clears the hover on the second
    // column too.
    MoveTo(5, 300);
    EXPECT_FALSE(beside->GetConditions() & CONDITION_HOVER);
}

// Without a first column the table read column 0 for its step and its extent.
TEST_F(MultiColumnListBox, ATableWithoutColumnsStaysAnEmptyPanel)
{
    RCPtr<LMultiColumnListBox> bare = CreateAs<LMultiColumnListBox>(L"bare");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->GetColumnCount(), 0);
    // With no columns there is no row step to read, and the extent comes back as 1.
    EXPECT_EQ(bare->UpdateClientExtent(), 1);
    // Scrolling and reading a cell must not reach for a column that does not exist.
    bare->SetScrollOffset({0, 40});
    EXPECT_EQ(bare->GetCellText(0, 0), L"");
    EXPECT_EQ(bare->PerformSort(0), E_INVALIDARG);
}

}
}
