#pragma once
// LTreeView ("Framework.TreeView"): a checked list box whose items are the nodes of a tree,
// kept as one list in pre-order: each node knows its parent's index and its descendants follow
// it directly. A node's check mark is its expand mark: a node is shown when all its ancestors
// are expanded, only a node with children has a live mark, and rows are indented by depth.
#include <vector>

#include "QNFramework/Controls/CheckedListBox.h"
#include "QNFramework/Controls/TreeViewItem.h"

namespace QN {

// A node: the list's item record and the index of its parent (-1 for a root).
struct LTreeNodeRecord : LListBoxItemRecord {
    int parent = -1;
};

class LTreeView : public LStockControl<LTreeView, LCheckedListBox> {
public:
    LTreeView(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    QNRESULT Initialize() override;

    // ---- the list box's record slots, over the nodes ----
    int GetItemCount() const override { return int(mNodes.size()); }
    LListBoxItemRecord* GetItemRecord(int index) override { return GetNodeRecord(index); }
    using LListBox::GetItemRecord;
    // A node inserted before another becomes that node's sibling; at the end, a root.
    QNRESULT InsertItemRecord(int index) override;
    // Removes the node's whole subtree and renumbers the parents after it.
    QNRESULT EraseItemRecord(int index) override;
    // Exchanges two whole records, parents included, and renumbers nothing.
    QNRESULT SwapItemRecords(int i, int j) override;
    // The node's subtree is deselected first, so the selected count keeps to the records.
    QNRESULT DeleteItem(int index) override;
    // A tree is never sorted: false, and E_NOTIMPL for a range.
    bool SortAllItems() override { return false; }
    QNRESULT SortItems(int, int) override { return E_NOTIMPL; }
    // The list's row, with the tree's own mark handlers on its box.
    QNRESULT CreateItemControls() override;
    // The list's refresh, then the mark is live only with children and the row is indented.
    QNRESULT UpdateItemControl(int index, int& row) override;
    using LListBox::UpdateItemControl;
    // The marks are heard again by the tree's own handlers.
    QNRESULT SetCheckBoxesToggle(bool on) override;

    // ---- the tree ----
    // Makes `parent` (-1: none) the node's parent and moves the node with its subtree to the end
    // of the parent's subtree; a tree built in pre-order moves nothing. Expands the parent. The
    // node's new index; the node unchanged for node 0, a node out of range, a parent out of
    // range or inside the node's own subtree.
    virtual int SetItemParent(int node, int parent);
    // -1 out of range.
    virtual int GetParentIndex(int node) const;
    // The number of ancestors; 0 out of range.
    virtual int GetLevel(int node) const;
    // The nodes of its subtree after it; 0 out of range.
    virtual int GetDescendantCount(int node) const;
    // Null out of range.
    virtual LTreeNodeRecord* GetNodeRecord(int node);
    // Hides each descendant of a collapsed ancestor and shows the others.
    virtual void UpdateDescendantVisibility(int node);

    // Whether `a` is a proper ancestor of `b`; false out of range.
    bool IsAncestor(int a, int b) const;
    // Opens the node: through its mark when it has a row (as a click would when marks toggle),
    // else in its record.
    void ExpandItem(int node);
    // Null beyond the rows.
    RCPtr<LTreeViewItem> GetTreeItemControl(int row) const;
    const LTreeNodeRecord* GetNodeRecord(int node) const { return const_cast<LTreeView*>(this)->GetNodeRecord(node); }

private:
    QNRESULT OnItemCheckBoxValueChange(const RCPtr<LNotificationDistributor>& source,
                                       const RCPtr<LNotification>& notification);
    QNRESULT OnItemCheckBoxClick(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    // What both mark handlers do: the node takes the mark's value, its subtree is shown or
    // hidden, the node is selected and `nid` reports it.
    QNRESULT TakeMark(const RCPtr<LNotificationDistributor>& source, const wchar_t* nid);
    void SubscribeMark(const RCPtr<LButton>& box);
    // Every ancestor expanded.
    bool IsShownInTree(int node) const;
    // The node itself and its descendants are shown or hidden by their ancestors' marks.
    void UpdateSubtreeVisibility(int node);
    // Whether the node has a child (the node after it is one).
    bool HasChildren(int node) const;
    // The end of `parent`'s subtree with the nodes first..last left out; the list's end for -1.
    int SubtreeEndWithout(int parent, int first, int last) const;
    // Moves the records first..last before record `before` (outside them), renumbering parents.
    void MoveBlock(int first, int last, int before);

    std::vector<LTreeNodeRecord> mNodes;
    // Set while a row is refreshed: the mark's value written then is no user's action.
    bool mRefreshing = false;
    // Set when a visibility walk showed or hid a node.
    bool mVisibilityChanged = false;
};

}
