// The tree view: a tree built in pre-order moves nothing and opens each parent, marks hide and
// show subtrees and report the node, a parent given to a later node moves its whole subtree and
// keeps every parent before its child, deleting a node takes its subtree and its selection,
// rows are indented by depth with a mark only on nodes with children, timed scrolling keeps
// running, and a row template without its mark still makes a working tree.
#include <vector>

#include "ControlsTestHarness.h"
#include "QNFramework/Controls/TreeView.h"

namespace ControlsTest {
namespace {

std::string Tree(const std::string& name, bool withMark)
{
    const std::string mark = withMark ? R"(
            <SubControl Class="Framework.Button" Name="checkBox" XPositionAbs="1" YPositionAbs="1" XSizeAbs="16"
                        YSizeAbs="16">
              <Skin Name="checkBox" LookList="Test.Button"/>
            </SubControl>)"
                                      : "";
    return R"(<SubControl Class="Framework.TreeView" Name=")" + name +
           R"(" XPositionAbs="20" YPositionAbs="20" XSizeAbs="200" YSizeAbs="90">
      <Skin Name=")" + name + R"(" LookList="Test.Plain">
        <SubControl Class="Framework.TreeViewItem" Name="templateItem" XSizeToControl="Client" XSizeRel="1"
                    XSizeAbs="0" YSizeAbs="18">
          <Skin Name="templateItem" LookList="Test.Button">)" + mark + R"(
          </Skin>
        </SubControl>
      </Skin>
    </SubControl>)";
}

class TreeView : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(Tree("tree", true) + Tree("markless", false));
    }

    // A tree of roots named by `names`.
    RCPtr<LTreeView> Make(const std::vector<const wchar_t*>& names, const wchar_t* which = L"tree")
    {
        RCPtr<LTreeView> tree = CreateAs<LTreeView>(which);
        EXPECT_TRUE(tree);
        if (!tree)
            return tree;
        tree->SetItemCount(int(names.size()));
        for (size_t i = 0; i < names.size(); ++i)
            tree->SetItemData(int(i), LListBox::MakeTextData(names[i]));
        return tree;
    }

    // A, A1, A1a, A2, B, built as a program builds a tree: in pre-order, in increasing order.
    RCPtr<LTreeView> MakeSample(const wchar_t* which = L"tree")
    {
        RCPtr<LTreeView> tree = Make({L"A", L"A1", L"A1a", L"A2", L"B"}, which);
        if (!tree)
            return tree;
        EXPECT_EQ(tree->SetItemParent(1, 0), 1);
        EXPECT_EQ(tree->SetItemParent(2, 1), 2);
        EXPECT_EQ(tree->SetItemParent(3, 0), 3);
        return tree;
    }

    static std::vector<std::wstring> Order(const RCPtr<LTreeView>& tree)
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < tree->GetItemCount(); ++i)
            names.push_back(tree->GetItemText(i).GetBuffer());
        return names;
    }

    static std::vector<int> Parents(const RCPtr<LTreeView>& tree)
    {
        std::vector<int> parents;
        for (int i = 0; i < tree->GetItemCount(); ++i)
            parents.push_back(tree->GetParentIndex(i));
        return parents;
    }

    static std::vector<bool> Hidden(const RCPtr<LTreeView>& tree)
    {
        std::vector<bool> hidden;
        for (int i = 0; i < tree->GetItemCount(); ++i)
            hidden.push_back(tree->IsItemHidden(i));
        return hidden;
    }

    static RCPtr<LButton> MarkOfRow(const RCPtr<LTreeView>& tree, int row)
    {
        const RCPtr<LTreeViewItem> item = tree->GetTreeItemControl(row);
        return item ? item->GetCheckBoxChild() : nullptr;
    }

    void Click(const RCPtr<LControl>& control)
    {
        const PointT<int> at = CentreOf(control);
        Press(at.x, at.y);
        Release(at.x, at.y);
    }
};

TEST_F(TreeView, ATreeBuiltInPreOrderMovesNothingAndOpensItsParents)
{
    RCPtr<LTreeView> tree = MakeSample();
    ASSERT_TRUE(tree);
    EXPECT_EQ(Order(tree), (std::vector<std::wstring>{L"A", L"A1", L"A1a", L"A2", L"B"}));
    EXPECT_EQ(Parents(tree), (std::vector<int>{-1, 0, 1, 0, -1}));
    EXPECT_TRUE(tree->IsItemChecked(0));
    EXPECT_TRUE(tree->IsItemChecked(1));
    EXPECT_FALSE(tree->IsItemChecked(4));
    EXPECT_EQ(Hidden(tree), (std::vector<bool>(5, false)));
    const int levels[] = {0, 1, 2, 1, 0};
    const bool live[] = {true, true, false, false, false};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tree->GetLevel(i), levels[i]);
        // Row i shows node i: nothing is hidden or scrolled.
        EXPECT_EQ(MarkOfRow(tree, i)->IsEnabled(), live[i]);
        EXPECT_EQ(tree->GetTreeItemControl(i)->GetRect().x, levels[i] * 16.0);
    }
    EXPECT_EQ(tree->GetDescendantCount(0), 3);
    EXPECT_TRUE(tree->IsAncestor(0, 2));
    EXPECT_FALSE(tree->IsAncestor(2, 2));
    for (int outside : {-1, 5}) {
        EXPECT_EQ(tree->GetParentIndex(outside), -1);
        EXPECT_EQ(tree->GetLevel(outside), 0);
        EXPECT_EQ(tree->GetDescendantCount(outside), 0);
        EXPECT_FALSE(tree->IsAncestor(outside, 0));
        EXPECT_EQ(tree->SetItemParent(outside, 0), outside);
    }
}

TEST_F(TreeView, MarksHideAndShowSubtreesAndReportTheNode)
{
    RCPtr<LTreeView> tree = MakeSample();
    ASSERT_TRUE(tree);
    RCPtr<NotificationLog> log = NotificationLog::Listen(RCPtr<LControl>(tree), {kNidItemCheckChange, kNidSelectionChange});
    Click(RCPtr<LControl>(MarkOfRow(tree, 1)));
    EXPECT_EQ(Hidden(tree), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_TRUE(tree->IsItemSelected(1));
    EXPECT_EQ(log->Count(kNidItemCheckChange), 1);
    Click(RCPtr<LControl>(MarkOfRow(tree, 0)));
    EXPECT_EQ(Hidden(tree), (std::vector<bool>{false, true, true, true, false}));
    EXPECT_TRUE(tree->IsItemSelected(0));
    EXPECT_FALSE(tree->IsItemSelected(1));
    // Row 1 now shows B, a leaf.
    EXPECT_EQ(tree->GetItemIndexOfControl(tree->GetTreeItemControl(1).Get()), 4);
    EXPECT_FALSE(MarkOfRow(tree, 1)->IsEnabled());
    // Opening A again leaves A1's own subtree closed.
    Click(RCPtr<LControl>(MarkOfRow(tree, 0)));
    EXPECT_EQ(Hidden(tree), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(tree->GetCheckedCount(), 1);
}

TEST_F(TreeView, MarksThatDoNotToggleReportTheClickAndLeaveTheTree)
{
    RCPtr<LTreeView> tree = MakeSample();
    ASSERT_TRUE(tree);
    tree->SetCheckBoxesToggle(false);
    RCPtr<NotificationLog> log = NotificationLog::Listen(RCPtr<LControl>(tree), {kNidItemCheckChange, kNidItemCheckboxClicked});
    Click(RCPtr<LControl>(MarkOfRow(tree, 0)));
    EXPECT_EQ(log->Count(kNidItemCheckboxClicked), 1);
    EXPECT_EQ(log->Count(kNidItemCheckChange), 0);
    EXPECT_TRUE(tree->IsItemSelected(0));
    EXPECT_EQ(Hidden(tree), (std::vector<bool>(5, false)));
    // Opening a node that has a row only sets its mark.
    tree->ExpandItem(4);
    EXPECT_GE(MarkOfRow(tree, 4)->GetValue(), 0.5);
    EXPECT_FALSE(tree->IsItemChecked(4));

    // The mark of a row past the last node reports nothing and writes no record.
    RCPtr<LTreeView> small = Make({L"X", L"Y"});
    ASSERT_TRUE(small);
    small->SetCheckBoxesToggle(false);
    ASSERT_GE(small->GetRowCount(), 4);
    RCPtr<NotificationLog> smallLog = NotificationLog::Listen(RCPtr<LControl>(small), {kNidItemCheckboxClicked});
    MarkOfRow(small, 3)->NotifyLeftClick(LMouseButtonParam::Create(1, {1, 1}, 0, false, 0, 0));
    EXPECT_EQ(smallLog->Count(kNidItemCheckboxClicked), 0);
    EXPECT_EQ(small->GetItemCount(), 2);
    EXPECT_EQ(small->GetCheckedCount(), 0);
    small->Close();

    // Switched back, the tree's own handlers hear the marks again: they still collapse.
    tree->SetCheckBoxesToggle(true);
    Click(RCPtr<LControl>(MarkOfRow(tree, 0)));
    EXPECT_EQ(log->Count(kNidItemCheckChange), 1);
    EXPECT_EQ(Hidden(tree), (std::vector<bool>{false, true, true, true, false}));
}

// Moving a node one place at a time did not renumber the parents it passed, and a parent after
// the node or a new root walked off the list.
TEST_F(TreeView, AParentAnywhereMovesTheWholeSubtreeAndKeepsParentsFirst)
{
    const struct {
        const char* name;
        int node;
        int parent;
        int placed;
        std::vector<std::wstring> order;
        std::vector<int> parents;
    } cases[] = {
        {"S under P moves up", 3, 0, 1, {L"P", L"S", L"Q", L"R"}, {-1, 0, -1, -1}},
        {"Q under S, a parent after it", 1, 3, 3, {L"P", L"R", L"S", L"Q"}, {-1, -1, -1, 2}},
        {"node 0 keeps its place", 0, 2, 0, {L"P", L"Q", L"R", L"S"}, {-1, -1, -1, -1}},
        {"a node is not its own parent", 2, 2, 2, {L"P", L"Q", L"R", L"S"}, {-1, -1, -1, -1}},
        {"a parent past the end", 2, 9, 2, {L"P", L"Q", L"R", L"S"}, {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LTreeView> tree = Make({L"P", L"Q", L"R", L"S"});
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->SetItemParent(c.node, c.parent), c.placed);
        EXPECT_EQ(Order(tree), c.order);
        EXPECT_EQ(Parents(tree), c.parents);
        if (c.parents[size_t(c.placed)] >= 0) {
            EXPECT_TRUE(tree->IsItemChecked(c.parents[size_t(c.placed)])) << "the parent opened";
        }
        tree->Close();
    }

    // A subtree moves whole: P{Q{R}}, S; Q under S, then Q a root again, then into its own child.
    RCPtr<LTreeView> tree = Make({L"P", L"Q", L"R", L"S"});
    tree->SetItemParent(1, 0);
    tree->SetItemParent(2, 1);
    EXPECT_EQ(tree->SetItemParent(1, 3), 2);
    EXPECT_EQ(Order(tree), (std::vector<std::wstring>{L"P", L"S", L"Q", L"R"}));
    EXPECT_EQ(Parents(tree), (std::vector<int>{-1, -1, 1, 2}));
    EXPECT_FALSE(MarkOfRow(tree, 0)->IsEnabled()) << "P lost its only child";
    EXPECT_EQ(tree->SetItemParent(2, -1), 2);
    EXPECT_EQ(Parents(tree), (std::vector<int>{-1, -1, -1, 2}));
    EXPECT_EQ(tree->SetItemParent(2, 3), 2) << "refused: R is Q's own child";
    EXPECT_EQ(Parents(tree), (std::vector<int>{-1, -1, -1, 2}));
}

// The list deselected only the deleted node, so the selected count kept its descendants.
TEST_F(TreeView, DeletingANodeTakesItsSubtreeAndItsSelection)
{
    RCPtr<LTreeView> tree = MakeSample();
    ASSERT_TRUE(tree);
    tree->SelectItems(2, 2, true);
    ASSERT_EQ(tree->GetSelectedCount(), 1);
    EXPECT_EQ(tree->DeleteItem(0), 1);
    EXPECT_EQ(Order(tree), (std::vector<std::wstring>{L"B"}));
    EXPECT_EQ(Parents(tree), (std::vector<int>{-1}));
    EXPECT_EQ(tree->GetSelectedCount(), 0);
    EXPECT_EQ(tree->GetCheckedCount(), 0);
    EXPECT_EQ(tree->EraseItemRecord(3), E_INVALIDARG);
    EXPECT_FALSE(tree->SortAllItems());
    EXPECT_EQ(tree->SortItems(0, 1), E_NOTIMPL);
}

// The list moved its caret by one record for a node that took its subtree with it, so the next
// arrow key started from a node further down (the caret on D went to F).
TEST_F(TreeView, DeletingASubtreeKeepsTheCaretOnItsNode)
{
    const struct {
        const char* name;
        int caret;
        const wchar_t* after;  // the caret's node after B and its two children went; null: none
        const wchar_t* next;   // where the next Down arrow goes from there
    } cases[] = {
        {"before the subtree", 0, L"A", L"C"},
        {"inside it: the selection goes with it", 2, nullptr, nullptr},
        {"after it", 5, L"D", L"E"},
        {"on the last node", 7, L"F", L"F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LTreeView> tree = Make({L"A", L"B", L"B1", L"B2", L"C", L"D", L"E", L"F"});
        ASSERT_TRUE(tree);
        ASSERT_EQ(tree->SetItemParent(2, 1), 2);
        ASSERT_EQ(tree->SetItemParent(3, 1), 3);
        tree->SelectItems(c.caret, c.caret, true);
        ASSERT_EQ(tree->GetCaret(), c.caret);
        EXPECT_GE(tree->DeleteItem(1), 0);
        ASSERT_EQ(Order(tree), (std::vector<std::wstring>{L"A", L"C", L"D", L"E", L"F"}));
        if (!c.after) {
            EXPECT_EQ(tree->GetCaret(), -1);
            EXPECT_EQ(tree->GetAnchor(), -1);
            continue;
        }
        ASSERT_GE(tree->GetCaret(), 0);
        EXPECT_EQ(tree->GetItemText(tree->GetCaret()), WString(c.after));
        EXPECT_EQ(tree->GetAnchor(), tree->GetCaret());
        tree->MoveCursor(CursorMove::Next, SelectionUpdate::Replace);
        ASSERT_GE(tree->GetCaret(), 0);
        EXPECT_EQ(tree->GetItemText(tree->GetCaret()), WString(c.next));
    }
}

// The tree's idle pass released one idle request each time, cancelling the timed scrolling.
TEST_F(TreeView, TimedScrollingKeepsRunning)
{
    RCPtr<LTreeView> tree = Make(std::vector<const wchar_t*>(40, L"node"));
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->StartAutoScroll(1, 100, 1000, 0, nullptr), S_OK);
    double previous = tree->GetScrollOffset().y;
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        Idle(100);
        EXPECT_GT(tree->GetScrollOffset().y, previous);
        previous = tree->GetScrollOffset().y;
    }
    EXPECT_TRUE(tree->IsAutoScrolling(1));
    EXPECT_GE(tree->GetIdleRequestCount(), 1);
}

TEST_F(TreeView, ARowWithoutAMarkShowsNeitherMarkNorIndentation)
{
    RCPtr<LTreeView> tree = MakeSample(L"markless");
    ASSERT_TRUE(tree);
    EXPECT_EQ(Parents(tree), (std::vector<int>{-1, 0, 1, 0, -1}));
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(tree->GetTreeItemControl(row)->GetRect().x, 0.0);
    tree->ExpandItem(4);
    EXPECT_TRUE(tree->IsItemChecked(4));
    EXPECT_EQ(tree->SetCheckBoxesToggle(false), S_OK);
}

}
}
