/*
 * Makes a table out of separate list boxes, one per column, kept in step. Initialize collects
 * columns named listboxNoScroll1, 2, … and header buttons named buttonColumnHeader1, 2, …, and
 * their notifications are handled here. The first column leads: its scroll offset and client
 * extent drive the table's, and the table pushes its vertical offset back into every column.
 * Hover, look and selection changes in one column are copied to the same row of the others.
 * Selection, activation and double clicks are then sent again from the table itself. A header
 * click sorts all columns by that column's texts and moves each row's data together.
 */
#include "QNFramework/Controls/MultiColumnListBox.h"

#include <algorithm>
#include <optional>

#include "QNFramework/ObjectBase/Exception.h"

namespace QN {

namespace {

constexpr const char* kSortWhere = "QN::LMultiColumnListBox::PerformSort";
constexpr const char* kSortSource = "Controls\\MultiColumnListBox";

bool IsSent(const RCPtr<LNotificationDistributor>& source, const LControl* control)
{
    // True when `control` is the object that sent the notification, compared as a notification
    // distributor.
    return source && control && source.Get() == static_cast<const LNotificationDistributor*>(control);
}

}

RCPtr<LListBox> LMultiColumnListBox::GetColumn(int column) const
{
    return column >= 0 && column < GetColumnCount() ? mColumns[size_t(column)] : nullptr;
}

RCPtr<LButton> LMultiColumnListBox::GetHeader(int header) const
{
    return header >= 0 && header < GetHeaderCount() ? mHeaders[size_t(header)] : nullptr;
}

bool LMultiColumnListBox::IsNextSortAscending(int column) const
{
    // A column outside the table, and any column before Initialize, reports false.
    return column >= 0 && column < int(mSortAscending.size()) && mSortAscending[size_t(column)];
}

int LMultiColumnListBox::RowStep() const
{
    // This is the vertical scroll step: the first column's row height, at least 1, or 1 when there
    // are no columns.
    return mColumns.empty() ? 1 : std::max(1, mColumns.front()->GetRowHeight());
}

// ---- creation ----

void LMultiColumnListBox::DockVertically(LControl& control)
{
    const RCPtr<LLayoutDescriptor>& layout = control.GetLayout();
    if (!layout)
        return;
    LPlacementRule position;
    LSizeRule size;
    // Starts from the control's current vertical placement, so only the docked flag changes.
    layout->GetAxisPlacement(1, position, size);
    position.isDocked = true;
    control.SetAxisPlacement(1, position, size);
}

QNRESULT LMultiColumnListBox::Initialize()
{
    const QNRESULT result = LPanel::Initialize();
    LNotificationHandler<LMultiColumnListBox>& handlers = OpenLevelHandlers();
    mColumns.clear();
    mHeaders.clear();
    // The search stops at the first name not found or not a list box, so with 1, 2 and 4 present
    // only two columns are used.
    for (int n = 1;; ++n) {
        RCPtr<LListBox> column =
            RCPtr<LListBox>::DynamicCast(FindChildControl(WString::Format(L"listboxNoScroll%d", n)));
        if (!column)
            break;
        mColumns.push_back(column);
        handlers.AddHandler(&LMultiColumnListBox::OnColumnItemHover, column, kNidItemHoverConditionChange);
        handlers.AddHandler(&LMultiColumnListBox::OnColumnSelectionChange, column, kNidSelectionChange);
        handlers.AddHandler(&LMultiColumnListBox::OnColumnItemActivated, column, kNidItemActivated);
        handlers.AddHandler(&LMultiColumnListBox::OnColumnItemDoubleClicked, column, kNidItemDoubleClicked);
        // Only the first column's scrolling and extent are followed; the table moves the others.
        if (n == 1) {
            handlers.AddHandler(&LMultiColumnListBox::OnFirstColumnScrollOffsetChange, column, kNidScrollOffsetChange);
            handlers.AddHandler(&LMultiColumnListBox::OnFirstColumnClientExtentChange, column, kNidClientExtentChange);
        }
        DockVertically(*column);
    }
    // Headers are found the same way and stop at the first gap. Header k sorts column k.
    for (int n = 1;; ++n) {
        RCPtr<LButton> header =
            RCPtr<LButton>::DynamicCast(FindChildControl(WString::Format(L"buttonColumnHeader%d", n)));
        if (!header)
            break;
        mHeaders.push_back(header);
        handlers.AddHandler(&LMultiColumnListBox::OnHeaderClick, header, kNidLeftClick);
        DockVertically(*header);
    }
    // One flag per column, all true, so the first click on any header sorts ascending.
    mSortAscending.assign(mColumns.size(), true);
    // Automatic extent is off because UpdateClientExtent sets the extent from the columns.
    SetAutoClientExtent(AutoExtent::Off, 0, 0);
    return result;
}

QNRESULT LMultiColumnListBox::PostInitialize()
{
    // Without a first column the table stays an empty panel.
    if (mColumns.empty())
        return LPanel::PostInitialize();
    RCPtr<LControl> self(this);
    // Only the first column can take the focus.
    for (size_t k = 1; k < mColumns.size(); ++k)
        mColumns[k]->SetNotFocusable(true);
    // Vertical scrolling moves by whole rows of the first column.
    SetWholeStepScrolling(1, true, RowStep());
    UpdateScrollBarRanges();
    ApplyColumnSizeLimits();
    UpdateClientExtent();
    return S_OK;
}

void LMultiColumnListBox::ApplyColumnSizeLimits()
{
    // A skin value of 0 counts as unset and its working limit is replaced. The other limits are
    // read back and set unchanged.
    for (auto it = mColumns.rbegin(); it != mColumns.rend(); ++it) {
        LListBox& column = **it;
        const RCPtr<LControlDescriptor>& described = column.GetDescriptor();
        const RCPtr<LLayoutDescriptor> skin = described ? described->GetLayout() : RCPtr<LLayoutDescriptor>();
        const RCPtr<LLayoutDescriptor>& working = column.GetLayout();
        if (!skin || !working)
            continue;
        LSizeLimitRule minimum, maximum;
        if (skin->xMaxSize.abs == 0) {
            working->GetSizeLimits(0, minimum, maximum);
            maximum.rel = 0;
            maximum.abs = 0;
            column.SetAxisSizeLimits(0, minimum, maximum);
        }
        if (skin->yMinSize.abs == 0 || skin->yMaxSize.abs == 0) {
            working->GetSizeLimits(1, minimum, maximum);
            // A column is never shorter than one row.
            if (skin->yMinSize.abs == 0) {
                minimum.rel = 0;
                // For example, a row height of 18 makes 18 the minimum height.
                minimum.abs = column.GetRowHeight();
            }
            if (skin->yMaxSize.abs == 0) {
                maximum.rel = 0;
                maximum.abs = 0;
            }
            column.SetAxisSizeLimits(1, minimum, maximum);
        }
    }
}

// ---- geometry and scrolling ----

QNRESULT LMultiColumnListBox::UpdateClientExtent()
{
    if (mColumns.empty())
        return S_FALSE;
    // Width runs to the right edge of the last column (x 300 and width 120 give 420). Height is
    // the first column's client height.
    const RectT<double>& last = mColumns.back()->GetRect();
    return SetClientExtent(last.x + last.width, mColumns.front()->GetClientExtent().y);
}

void LMultiColumnListBox::GetClientBounds(RectT<double>& out)
{
    if (mColumns.empty()) {
        LPanel::GetClientBounds(out);
        return;
    }
    const LListBox& first = *mColumns.front();
    RectT<double> own;
    GetClientRect(own);
    RectT<double> firstClient;
    first.GetClientRect(firstClient);
    // Starts at the first column's corner and spans the table's client width less
    // GetScrollBarSizes().x, with the first column's client height.
    out = {first.GetRect().x, first.GetRect().y, own.width - GetScrollBarSizes().x, firstClient.height};
}

void LMultiColumnListBox::OnChildRectChanged(LControl* child)
{
    if (mColumns.empty()) {
        LPanel::OnChildRectChanged(child);
        return;
    }
    // Only the last column, named by the column count (listboxNoScroll3 with three columns), moves
    // the table's right edge. Changes to other children are not passed on.
    if (child && child->GetName() == WString::Format(L"listboxNoScroll%d", GetColumnCount()))
        UpdateClientExtent();
}

void LMultiColumnListBox::InvalidateExposedArea(const RectT<double>& oldView, const PointT<double>& offset)
{
    if (mColumns.empty()) {
        LPanel::InvalidateExposedArea(oldView, offset);
        return;
    }
    RCPtr<LControl> self(this);
    // The copy keeps every column referenced while offsets are set.
    const std::vector<RCPtr<LListBox>> columns = mColumns;
    {
        // The first column echoes the offset it is given.
        std::optional<CAutoNotificationDisabler<LMultiColumnListBox>> quiet;
        // Muting the first column keeps OnFirstColumnScrollOffsetChange from setting the table's
        // offset again while it is being applied. If the column cannot be muted, the offsets are
        // set anyway.
        if (CanDisableNotification(LevelHandlers(), columns.front(), kNidScrollOffsetChange))
            quiet.emplace(LevelHandlers(), columns.front(), kNidScrollOffsetChange);
        for (const RCPtr<LListBox>& column : columns)
            column->SetScrollOffset({column->GetScrollOffset().x, offset.y});
    }
    // The muting ended with the block above, before the base invalidates the exposed area.
    LPanel::InvalidateExposedArea(oldView, offset);
}

QNRESULT LMultiColumnListBox::OnFirstColumnScrollOffsetChange(const RCPtr<LNotificationDistributor>&,
                                                               const RCPtr<LNotification>&)
{
    if (mColumns.empty())
        return kHandled;
    RCPtr<LControl> self(this);
    const PointT<double> offset = mColumns.front()->GetScrollOffset();
    // The table takes the first column's whole offset, horizontal part included.
    SetScrollOffset(offset);
    return kHandled;
}

QNRESULT LMultiColumnListBox::OnFirstColumnClientExtentChange(const RCPtr<LNotificationDistributor>&,
                                                               const RCPtr<LNotification>&)
{
    if (mColumns.empty())
        return kHandled;
    RCPtr<LControl> self(this);
    // The first column's content size changed, so the scroll step, ranges and extent are all
    // redone.
    SetWholeStepScrolling(1, true, RowStep());
    UpdateScrollBarRanges();
    UpdateClientExtent();
    return kHandled;
}

// ---- rows ----

int LMultiColumnListBox::ColumnOf(const RCPtr<LNotificationDistributor>& source) const
{
    for (int i = GetColumnCount() - 1; i >= 0; --i)
        if (IsSent(source, mColumns[size_t(i)].Get()))
            return i;
    // -1 means the source is not one of the columns.
    return -1;
}

QNRESULT LMultiColumnListBox::OnColumnItemHover(const RCPtr<LNotificationDistributor>& source,
                                                const RCPtr<LNotification>& notification)
{
    const int i = ColumnOf(source);
    const RCPtr<LItemConditionsParam> param = DataOf<LItemConditionsParam>(notification);
    if (i < 0 || !param)
        return kHandled;
    RCPtr<LControl> self(this);
    const bool gained = param->Gained(CONDITION_HOVER);
    const bool lost = param->Lost(CONDITION_HOVER);
    const std::vector<RCPtr<LListBox>> columns = mColumns;
    // Every other column mirrors the same row. Gained hover with hoverFlag sets an override, lost
    // hover clears it, and any other change copies the look index.
    for (int j = 0; j < int(columns.size()); ++j) {
        if (j == i)
            continue;
        LListBox& other = *columns[size_t(j)];
        // A cell lit by an override reports its change without the pointer: it spreads nothing.
        if (gained) {
            if (param->hoverFlag)
                other.SetItemHoverOverride(param->itemIndex, true);
        } else if (lost) {
            other.SetItemHoverOverride(param->itemIndex, false);
        } else {
            other.SetItemLook(param->itemIndex, param->lookIndex);
        }
    }
    return kHandled;
}

QNRESULT LMultiColumnListBox::OnColumnSelectionChange(const RCPtr<LNotificationDistributor>& source,
                                                      const RCPtr<LNotification>&)
{
    if (!dynamic_cast<LListBox*>(source.Get()) || mColumns.empty())
        return kHandled;
    RCPtr<LControl> self(this);
    const std::vector<RCPtr<LListBox>> columns = mColumns;
    const bool multiple = columns.front()->IsMultipleSelection();
    const int i = ColumnOf(source);
    if (i >= 0) {
        LListBox& changed = *columns[size_t(i)];
        // Rows are counted by the first column. The changed column's state, where a value of 0.5
        // or more means selected, is copied to each column that differs.
        for (int n = columns.front()->GetItemCount() - 1; n >= 0; --n) {
            const bool selected = changed.GetItemValue(n) >= 0.5;
            for (int j = int(columns.size()) - 1; j >= 0; --j) {
                LListBox& other = *columns[size_t(j)];
                if (j == i || (other.GetItemValue(n) >= 0.5) == selected)
                    continue;
                // Each column is muted while it changes, so its own selection notice does not come
                // back into this handler.
                std::optional<CAutoNotificationDisabler<LMultiColumnListBox>> quiet;
                if (CanDisableNotification(LevelHandlers(), columns[size_t(j)], kNidSelectionChange))
                    quiet.emplace(LevelHandlers(), columns[size_t(j)], kNidSelectionChange);
                // In a single-selection table the row is selected exclusively, which clears the
                // others.
                if (selected)
                    other.SelectItems(n, n, !multiple);
                else
                    other.DeselectItem(n);
            }
        }
    }
    // One notice from the table always follows, even when the sender is not a column.
    SendFromSelf(kNidSelectionChange, nullptr);
    return kHandled;
}

QNRESULT LMultiColumnListBox::OnColumnItemActivated(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    // Passed on from the table without the column's data.
    SendFromSelf(kNidItemActivated, nullptr);
    return kHandled;
}

QNRESULT LMultiColumnListBox::OnColumnItemDoubleClicked(const RCPtr<LNotificationDistributor>&,
                                                        const RCPtr<LNotification>&)
{
    SendFromSelf(kNidItemDoubleClicked, nullptr);
    return kHandled;
}

// ---- sorting ----

QNRESULT LMultiColumnListBox::OnHeaderClick(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>&)
{
    // A header without a column sorts nothing.
    for (int k = std::min(GetHeaderCount(), GetColumnCount()) - 1; k >= 0; --k) {
        if (IsSent(source, mHeaders[size_t(k)].Get())) {
            PerformSort(k);
            break;
        }
    }
    return kHandled;
}

WString LMultiColumnListBox::GetCellText(int column, int row) const
{
    // Rows are bounded by the first column's count, whatever the requested column holds.
    if (column < 0 || column >= GetColumnCount() || row < 0 || row >= mColumns.front()->GetItemCount())
        return WString();
    return mColumns[size_t(column)]->GetItemText(row);
}

void LMultiColumnListBox::SetSelectionHandlers(bool on)
{
    // Off removes both the subscription and the handler of each column; on adds the handler back.
    // Any failure throws instead of returning.
    for (auto it = mColumns.rbegin(); it != mColumns.rend(); ++it) {
        const RCPtr<LListBox>& column = *it;
        if (on) {
            const QNRESULT added =
                OpenLevelHandlers().AddHandler(&LMultiColumnListBox::OnColumnSelectionChange, column, kNidSelectionChange);
            if (QN_FAILED(added))
                ThrowFailedResult(added, kSortWhere, kSortSource, 751);
            continue;
        }
        if (!CanDisableNotification(LevelHandlers(), column, kNidSelectionChange))
            ThrowFailedResult(E_FAIL, kSortWhere, kSortSource, 708);
        const QNRESULT removed = RemoveSubscription(column, kNidSelectionChange);
        LevelHandlers()->RemoveHandler(column, kNidSelectionChange);
        if (QN_FAILED(removed))
            ThrowFailedResult(removed, kSortWhere, kSortSource, 708);
    }
}

QNRESULT LMultiColumnListBox::PerformSort(int column)
{
    if (column < 0 || column >= GetColumnCount())
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    const std::vector<RCPtr<LListBox>> columns = mColumns;
    LListBox& first = *columns.front();
    const int n = first.GetItemCount();
    struct Entry {
        int row;
        WString text;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(n));
    // Sub-menu flags are read from the first column only, and later given to every column.
    std::vector<bool> subFlags(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        entries.push_back({r, GetCellText(column, r)});
        subFlags[size_t(r)] = first.GetItemSubFlag(r);
    }
    std::vector<bool> wasSelected(static_cast<size_t>(n));
    // Selection is read from the sorted column, and indices at or past the first column's count
    // are dropped.
    const Array<unsigned>& selected = columns[size_t(column)]->GetSelectedIndices();
    for (int k = 0; k < selected.GetCount(); ++k)
        if (selected[k] < unsigned(n))
            wasSelected[selected[k]] = true;

    // Handlers are off so that deselecting and reselecting below do not cascade through
    // OnColumnSelectionChange.
    SetSelectionHandlers(false);
    for (auto it = columns.rbegin(); it != columns.rend(); ++it)
        (*it)->DeselectAllItems();

    // Texts are compared where they lie; two cells that share a buffer are equal at once.
    const bool ascending = mSortAscending[size_t(column)];
    auto before = [](const Entry& a, const Entry& b) {
        if (a.text.GetBuffer() == b.text.GetBuffer())
            return false;
        return CompareFoldingAscii(a.text, b.text) < 0;
    };
    // std::sort is not stable, so rows with equal text may change order from one sort to the next.
    if (ascending)
        std::sort(entries.begin(), entries.end(), before);
    else
        std::sort(entries.begin(), entries.end(), [&before](const Entry& a, const Entry& b) { return before(b, a); });
    // The next click on this header sorts the other way: ascending, then descending, then
    // ascending again.
    mSortAscending[size_t(column)] = !ascending;

    // Only the data moves; a record's separator and hidden flags stay with the position.
    std::vector<RCPtr<LRefCountedObject>> scratch(static_cast<size_t>(n));
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) {
        LListBox& target = **it;
        for (int r = 0; r < n; ++r) {
            const LListBoxItemRecord* record = target.GetItemRecord(r);
            // Each column's data is copied out before any is overwritten, because row r takes its
            // data from another row.
            scratch[size_t(r)] = record ? record->data : RCPtr<LRefCountedObject>();
        }
        for (int r = n - 1; r >= 0; --r) {
            LListBoxItemRecord* record = target.GetItemRecord(r);
            if (record) {
                // Row r takes the data of its old row entries[r].row. With old rows [2, 0, 1] in
                // sorted order, row 0 gets old row 2's data.
                record->data = scratch[size_t(entries[size_t(r)].row)];
                record->subMenu = subFlags[size_t(entries[size_t(r)].row)];
            }
        }
        // A shorter column may have taken the empty data of a row it lacked.
        if (target.GetItemCount() < n)
            target.RecomputeWidestItem();
        target.RefreshRows(target.GetTopItem());
    }
    // Selection follows the rows: a previously selected old row is selected again at its new
    // index, without clearing the others.
    for (int r = n - 1; r >= 0; --r) {
        if (!wasSelected[size_t(entries[size_t(r)].row)])
            continue;
        // A column too short for the row goes without; the others still take it.
        for (auto it = columns.rbegin(); it != columns.rend(); ++it)
            if ((*it)->GetItemCount() > r)
                (*it)->SelectItems(r, r, false);
    }
    // Handlers come back only after every column has its final selection.
    SetSelectionHandlers(true);
    return S_OK;
}

}
