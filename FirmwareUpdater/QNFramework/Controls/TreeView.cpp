/*
 * Keeps the tree's nodes in mNodes as a pre-order list with parent indices, and stands in for the
 * list box's record slots, so that inserting, erasing and moving records renumbers the parents.
 * The structure queries follow parent links only while they lead to smaller indices, so a broken
 * record ends a walk instead of looping. A node's checked flag means expanded: the visibility
 * walks hide or show rows from their ancestors' flags and set mVisibilityChanged when a row
 * changes, which decides whether UpdateClientExtent runs. Mark notifications go through TakeMark,
 * which ignores them while a row refresh holds mRefreshing.
 */
#include "QNFramework/Controls/TreeView.h"

#include <algorithm>

#include "QNFramework/Controls/ScopedFlag.h"

namespace QN {

QNRESULT LTreeView::Initialize()
{
    const QNRESULT result = LCheckedListBox::Initialize();
    // Runs even when the base failed; the base's result is still the one returned.
    OpenLevelHandlers();
    return result;
}

// ---- records ----

LTreeNodeRecord* LTreeView::GetNodeRecord(int node)
{
    return node >= 0 && node < GetItemCount() ? &mNodes[size_t(node)] : nullptr;
}

QNRESULT LTreeView::InsertItemRecord(int index)
{
    if (index < 0 || index > GetItemCount())
        return E_INVALIDARG;
    // A record appended at the end keeps parent -1 and becomes a root.
    LTreeNodeRecord record;
    // Beside the node it goes before, so the list stays in pre-order.
    if (index < GetItemCount())
        record.parent = mNodes[size_t(index)].parent;
    // Every parent at or after the insertion point moves one place right. The new record's copied
    // parent is below index, so leaving it out of this loop is correct.
    for (LTreeNodeRecord& node : mNodes)
        if (node.parent >= index)
            ++node.parent;
    mNodes.insert(mNodes.begin() + index, record);
    return S_OK;
}

QNRESULT LTreeView::EraseItemRecord(int index)
{
    if (index < 0 || index >= GetItemCount())
        return E_INVALIDARG;
    // Descendants follow the node directly, so the whole subtree is one contiguous run.
    const int removed = GetDescendantCount(index) + 1;
    mNodes.erase(mNodes.begin() + index, mNodes.begin() + index + removed);
    // Parents after the run shift down by its size. Example: erasing node 2 with one descendant
    // turns a parent 5 into 3.
    for (LTreeNodeRecord& node : mNodes)
        if (node.parent >= index)
            node.parent -= removed;
    // The run may have held checked nodes, so the checked count is rebuilt.
    RecountCheckedItems();
    return S_OK;
}

QNRESULT LTreeView::SwapItemRecords(int i, int j)
{
    if (!InRange(i) || !InRange(j))
        return E_INVALIDARG;
    // Other nodes' parent indices still point at the old positions.
    std::swap(mNodes[size_t(i)], mNodes[size_t(j)]);
    return S_OK;
}

QNRESULT LTreeView::DeleteItem(int index)
{
    if (!InRange(index))
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    const int parent = GetParentIndex(index);
    // Only the descendants are deselected here, from the last one back; the node itself is left to
    // the list's delete.
    for (int i = index + GetDescendantCount(index); i > index; --i)
        DeselectItem(i);
    const QNRESULT result = LListBox::DeleteItem(index);
    if (QN_FAILED(result))
        return result;
    // The widest text may have left with a descendant, and a parent may have lost its last child.
    RecomputeWidestItem();
    UpdateClientExtent();
    // The parent precedes the node, so its index survives the erase.
    if (parent >= 0)
        UpdateItemControl(parent);
    return result;
}

// ---- structure ----

int LTreeView::GetParentIndex(int node) const
{
    const LTreeNodeRecord* record = GetNodeRecord(node);
    return record ? record->parent : -1;
}

int LTreeView::GetLevel(int node) const
{
    if (!InRange(node))
        return 0;
    int level = 0;
    // Parents precede their children; a record that breaks this ends the walk.
    for (int child = node, p = mNodes[size_t(node)].parent; p >= 0 && p < child; child = p, p = mNodes[size_t(p)].parent)
        ++level;
    return level;
}

int LTreeView::GetDescendantCount(int node) const
{
    if (!InRange(node))
        return 0;
    // Every node passed so far is the node or one of its descendants, so the next one belongs
    // to the subtree exactly when its parent is one of them.
    int i = node + 1;
    // Example: parents [-1, 0, 1, 0, -1]; from node 0, indices 1, 2 and 3 belong, index 4 is a
    // root and stops the walk, so the count is 3.
    while (i < GetItemCount() && mNodes[size_t(i)].parent >= node && mNodes[size_t(i)].parent < i)
        ++i;
    return i - node - 1;
}

bool LTreeView::HasChildren(int node) const
{
    // In pre-order a first child always comes right after its parent, so one record settles it.
    return InRange(node) && node + 1 < GetItemCount() && mNodes[size_t(node) + 1].parent == node;
}

bool LTreeView::IsAncestor(int a, int b) const
{
    if (!InRange(a) || !InRange(b))
        return false;
    // Each step goes to a smaller index; a record that breaks this ends the walk.
    for (int child = b, p = mNodes[size_t(b)].parent; p >= a && p < child; child = p, p = mNodes[size_t(p)].parent)
        if (p == a)
            return true;
    return false;
}

bool LTreeView::IsShownInTree(int node) const
{
    if (!InRange(node))
        return false;
    for (int child = node, p = mNodes[size_t(node)].parent; p >= 0 && p < child; child = p, p = mNodes[size_t(p)].parent)
        if (!mNodes[size_t(p)].checked)
            return false;
    return true;
}

void LTreeView::UpdateDescendantVisibility(int node)
{
    if (!InRange(node))
        return;
    RCPtr<LControl> self(this);
    // open[k]: whether the children of node + k are shown.
    std::vector<char> open{char(IsShownInTree(node) && mNodes[size_t(node)].checked)};
    for (int i = node + 1; i < GetItemCount(); ++i) {
        const int p = mNodes[size_t(i)].parent;
        // The first node outside the subtree ends the walk.
        if (p < node || p >= i)
            break;
        // p lies in node..i-1, and open holds exactly one entry for each of those indices.
        const bool shown = open[size_t(p - node)] != 0;
        // Only an S_OK result counts as a change.
        if (SetItemHidden(i, !shown) == S_OK)
            mVisibilityChanged = true;
        open.push_back(char(shown && mNodes[size_t(i)].checked));
    }
}

void LTreeView::UpdateSubtreeVisibility(int node)
{
    if (!InRange(node))
        return;
    if (SetItemHidden(node, !IsShownInTree(node)) == S_OK)
        mVisibilityChanged = true;
    UpdateDescendantVisibility(node);
}

int LTreeView::SubtreeEndWithout(int parent, int first, int last) const
{
    int i = parent + 1;
    while (i < GetItemCount()) {
        // The moved block is skipped, so the end is measured as if it were already gone.
        if (i == first) {
            i = last + 1;
            continue;
        }
        const int p = mNodes[size_t(i)].parent;
        if (p < parent || p >= i)
            break;
        ++i;
    }
    return i;
}

void LTreeView::MoveBlock(int first, int last, int before)
{
    const int count = GetItemCount();
    std::vector<int> order;
    order.reserve(size_t(count));
    auto take = [&order](int from, int to) {
        for (int k = from; k < to; ++k)
            order.push_back(k);
    };
    // order lists the old indices in their new order. Example: first 3, last 4, before 1 and count
    // 6 give 0, 3, 4, 1, 2, 5.
    if (before < first) {
        take(0, before);
        take(first, last + 1);
        take(before, first);
        take(last + 1, count);
    } else {
        take(0, first);
        take(last + 1, before);
        take(first, last + 1);
        take(before, count);
    }
    // moved maps each old index to its new one, so the parent indices can be rewritten; roots keep
    // -1.
    std::vector<int> moved(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        moved[size_t(order[size_t(k)])] = k;
    std::vector<LTreeNodeRecord> nodes;
    nodes.reserve(size_t(count));
    for (int k = 0; k < count; ++k) {
        nodes.push_back(std::move(mNodes[size_t(order[size_t(k)])]));
        if (nodes.back().parent >= 0)
            nodes.back().parent = moved[size_t(nodes.back().parent)];
    }
    mNodes = std::move(nodes);
}

int LTreeView::SetItemParent(int node, int parent)
{
    if (!InRange(node) || node == 0 || node == parent)
        return node;
    if (mNodes[size_t(node)].parent == parent)
        return node;
    // A parent outside the list or inside the node's own subtree would leave no tree.
    if (parent < -1 || parent >= GetItemCount() || IsAncestor(node, parent))
        return node;
    RCPtr<LControl> self(this);
    const int oldParent = mNodes[size_t(node)].parent;
    const int last = node + GetDescendantCount(node);
    const int size = last - node + 1;
    // The subtree goes to the end of its new parent's subtree; a new root to the end of the
    // subtree it leaves.
    int top = node;
    // A node that becomes a root climbs to its topmost ancestor, so it lands after that root's
    // whole subtree.
    while (parent < 0 && mNodes[size_t(top)].parent >= 0)
        top = mNodes[size_t(top)].parent;
    const int before = SubtreeEndWithout(parent >= 0 ? parent : top, node, last);
    // This is set before MoveBlock so the new parent is renumbered along with the rest.
    mNodes[size_t(node)].parent = parent;
    int placed = node;
    // Moving up lands the block at before. Moving down shifts the records in between up by size,
    // so it lands at before - size. When before is last + 1, the block is already in place.
    if (before < node) {
        MoveBlock(node, last, before);
        placed = before;
    } else if (before > last + 1) {
        MoveBlock(node, last, before);
        placed = before - size;
    }
    const int parentNow = mNodes[size_t(placed)].parent;
    // An old parent between the landing place and the node's old index was pushed down by the
    // block. Example: a block of 2 moved from 5 to 2 turns parent 3 into 5.
    const int oldParentNow = oldParent >= placed && oldParent < node ? oldParent + size : oldParent;

    // Cleared so only this call's walks decide the extent update.
    mVisibilityChanged = false;
    // Expanding a collapsed new parent recomputes its whole subtree, the moved block included.
    if (parentNow >= 0 && !mNodes[size_t(parentNow)].checked) {
        // A parent opens when it gets a child.
        ExpandItem(parentNow);
        UpdateDescendantVisibility(parentNow);
    } else {
        UpdateSubtreeVisibility(placed);
    }
    int from = std::min(node, placed);
    if (oldParentNow >= 0)
        from = std::min(from, oldParentNow);
    RefreshRows(std::max(from - 1, 0));
    if (mVisibilityChanged)
        UpdateClientExtent();
    return placed;
}

void LTreeView::ExpandItem(int node)
{
    if (!InRange(node))
        return;
    RCPtr<LControl> self(this);
    const int row = GetRowOfItem(node);
    // No row means no mark control, so the record is changed directly below.
    const RCPtr<LTreeViewItem> item = row >= 0 ? GetTreeItemControl(row) : nullptr;
    if (const RCPtr<LButton> box = item ? item->GetCheckBoxChild() : nullptr) {
        // With marks that toggle this is a click on the mark; otherwise only the mark shows it.
        box->SetValue(1.0);
        return;
    }
    SetItemChecked(node, true);
    // The flag is saved around the nested walk: the extent follows only this walk, and the caller
    // still sees earlier changes.
    const bool changedBefore = mVisibilityChanged;
    mVisibilityChanged = false;
    UpdateDescendantVisibility(node);
    if (mVisibilityChanged)
        UpdateClientExtent();
    mVisibilityChanged = mVisibilityChanged || changedBefore;
}

// ---- rows ----

RCPtr<LTreeViewItem> LTreeView::GetTreeItemControl(int row) const
{
    return RCPtr<LTreeViewItem>::DynamicCast(GetRowControl(row));
}

QNRESULT LTreeView::UpdateItemControl(int index, int& row)
{
    // TakeMark returns early while the flag is set; ScopedFlag holds it only for this call.
    ScopedFlag refreshing(mRefreshing);
    const QNRESULT result = LCheckedListBox::UpdateItemControl(index, row);
    if (result < 0 || row < 0)
        return result;
    const RCPtr<LTreeViewItem> item = GetTreeItemControl(row);
    // A row without its mark shows neither mark nor indentation.
    if (const RCPtr<LButton> box = item ? item->GetCheckBoxChild() : nullptr) {
        // The mark is live only when the node has a child.
        box->SetEnabled(HasChildren(index));
        item->SetIndentLevel(unsigned(GetLevel(index)));
    }
    return result;
}

void LTreeView::SubscribeMark(const RCPtr<LButton>& box)
{
    if (!box)
        return;
    LNotificationHandler<LTreeView>& handlers = OpenLevelHandlers();
    // Toggling marks are heard by value change, others by left click, matching what
    // SetCheckBoxesToggle removes.
    if (DoCheckBoxesToggle())
        handlers.AddHandler(&LTreeView::OnItemCheckBoxValueChange, box, kNidValueChange);
    else
        handlers.AddHandler(&LTreeView::OnItemCheckBoxClick, box, kNidLeftClick);
}

QNRESULT LTreeView::CreateItemControls()
{
    const int before = GetRowCount();
    const QNRESULT result = LListBox::CreateItemControls();
    // An unchanged row count means no new row to hook.
    if (GetRowCount() == before)
        return result;
    // The new row is taken to be the last one.
    const RCPtr<LCheckedListBoxItem> row = GetCheckedRowControl(GetRowCount() - 1);
    const RCPtr<LButton> box = row ? row->GetCheckBoxChild() : nullptr;
    if (!box)
        return result;
    box->SetPassive(AreCheckBoxesPassive());
    box->SetAutoValueSet(DoCheckBoxesToggle());
    SubscribeMark(box);
    // The row was filled before its mark was heard; show the node now.
    UpdateItemControl(GetItemIndexOfControl(row.Get()));
    return result;
}

QNRESULT LTreeView::SetCheckBoxesToggle(bool on)
{
    if (DoCheckBoxesToggle() == on)
        return S_OK;
    const QNRESULT result = LCheckedListBox::SetCheckBoxesToggle(on);
    // The checked list subscribed its own handlers, which know nothing of the tree.
    const wchar_t* taken = on ? kNidValueChange : kNidLeftClick;
    const wchar_t* dropped = on ? kNidLeftClick : kNidValueChange;
    const RCPtr<LNotificationHandler<LCheckedListBox>>& listLevel =
        LStockControl<LCheckedListBox, LListBox>::LevelHandlers();
    for (int r = 0; r < GetRowCount(); ++r) {
        const RCPtr<LCheckedListBoxItem> row = GetCheckedRowControl(r);
        const RCPtr<LButton> box = row ? row->GetCheckBoxChild() : nullptr;
        if (!box)
            continue;
        if (listLevel)
            listLevel->RemoveHandler(box, taken);
        if (LevelHandlers())
            LevelHandlers()->RemoveHandler(box, dropped);
        SubscribeMark(box);
    }
    return result;
}

// ---- marks ----

QNRESULT LTreeView::OnItemCheckBoxValueChange(const RCPtr<LNotificationDistributor>& source,
                                              const RCPtr<LNotification>&)
{
    return TakeMark(source, kNidItemCheckChange);
}

QNRESULT LTreeView::OnItemCheckBoxClick(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>&)
{
    return TakeMark(source, kNidItemCheckboxClicked);
}

QNRESULT LTreeView::TakeMark(const RCPtr<LNotificationDistributor>& source, const wchar_t* nid)
{
    auto* box = dynamic_cast<LControl*>(source.Get());
    // Values written during a row refresh, and marks without a row, are ignored but still reported
    // as handled.
    if (!box || mRefreshing || !box->GetParent())
        return kHandled;
    // A row past the last node shows none: its mark must not write a record.
    const int node = GetItemIndexOfControl(box->GetParent());
    if (!InRange(node))
        return kHandled;
    RCPtr<LControl> self(this);
    const double v = box->GetValue();
    // Values of 0.5 and above expand the node.
    SetItemChecked(node, v >= 0.5);
    UpdateDescendantVisibility(node);
    RefreshRows(node);
    UpdateClientExtent();
    SelectItems(node, node, !IsMultipleSelection());
    // The report carries the node's index and the mark's raw value.
    SendFromSelf(nid, RCPtr<LRefCountedObject>(new LIndexedDataWithValueParam(nullptr, node, v)));
    return kHandled;
}

}
