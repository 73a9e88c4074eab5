/*
 * Keeps one record per item in mItems (data, value, and hidden, separator and sub-menu flags) and
 * a smaller set of row controls in mRows, which come either from numbered "itemN" children or as
 * clones of a "templateItem" descriptor. Row k shows the item reached by stepping k shown items
 * from mTopItem. InvalidateExposedArea moves mTopItem as the view scrolls, RefreshRows refills the
 * rows, and EnsureRowControlsCoverView clones rows until they reach the view's bottom. The widest
 * item's width (mWidest) is kept up to date as items change and drives the client extent, the row
 * widths and the expanding width. A selected item is one whose record value is at least 0.5, while
 * mSelection tracks the caret, the anchor and the counts.
 */
#include "QNFramework/Controls/ListBox.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ObjectBase/Holder.h"
#include "QNFramework/Renderer/MeasurementRenderer.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/StringTable.h"

namespace QN {

namespace {

// Keeps the upper 16 bits of a key code. OnKeyHook compares the arrow and Enter keys on these bits
// only, so bits in the lower half do not stop a match.
constexpr std::uint32_t kWordMask = 0xFFFF0000u;
// Row controls of one list: more than any screen shows. A skin's list may be as tall as an int
// (or a drop-down as tall as all its items), and each row is a control of its own.
constexpr int kMaxRowControls = 512;
constexpr std::uint32_t kKeyUp = KeyCode::Pressed(VirtualKey::Up).code;
constexpr std::uint32_t kKeyDown = KeyCode::Pressed(VirtualKey::Down).code;
// An arrow with Shift extends the selection instead of replacing it (see MoveCursor).
constexpr std::uint32_t kKeyShiftUp = kKeyUp | KeyCode::kShift;
constexpr std::uint32_t kKeyShiftDown = kKeyDown | KeyCode::kShift;
constexpr std::uint32_t kKeyEnter = KeyCode::Pressed(VirtualKey::Return).code;

// An item's data when it is only a text.
class LTextItemData final : public virtual LRefCountedObject {
public:
    explicit LTextItemData(const WString& text) : mText(text) {}
    // TextOf reads every item's text through this. Whatever data object a record holds, its row
    // shows the text its ToString gives.
    StringT<wchar_t, char> ToString() const override { return mText; }

private:
    WString mText;
};

// A row's notification as the row handlers take it: the row, its data of the expected type, and
// the list and the row held for the handler's length (a handler's send may release either).
// Empty when the source is no row or the data is missing or of another type.
template <class P>
struct RowEvent {
    RCPtr<LControl> list;
    RCPtr<LListBoxItem> row;
    RCPtr<P> param;
    // True only when both the row and the typed data were found. Every row handler returns kPassOn
    // otherwise.
    explicit operator bool() const { return row && param; }
};

template <class P>
RowEvent<P> ReadRowEvent(LControl& list, const RCPtr<LNotificationDistributor>& source,
                         const RCPtr<LNotification>& notification)
{
    // Only a row can be the source: for any other distributor the cast gives null and the event is
    // empty.
    auto* row = dynamic_cast<LListBoxItem*>(source.Get());
    RCPtr<P> param = DataOf<P>(notification);
    if (!row || !param)
        return {};
    // The list and the row are taken into counted pointers here, so both outlive the handler's
    // sends.
    return {RCPtr<LControl>(&list), RCPtr<LListBoxItem>(row), param};
}

WString TextOf(const RCPtr<LRefCountedObject>& data)
{
    // Null data gives an empty text. This is also what rows past the last item show.
    return data ? data->ToString() : WString();
}

bool TextsMatch(const WString& a, const WString& b, bool caseSensitive)
{
    // The same buffer is the same text, so the answer comes without a comparison. Otherwise the
    // texts are compared exactly, or with CompareFoldingAscii when case is ignored.
    if (a.GetBuffer() == b.GetBuffer())
        return true;
    return caseSensitive ? a == b : CompareFoldingAscii(a, b) == 0;
}

int RoundHalfAway(double v)
{
    // std::lround rounds halves away from zero, so 13.5 gives 14 and -13.5 gives -14.
    return int(std::lround(v));
}

}

RCPtr<LItemConditionsParam> LItemConditionsParam::Create(int itemIndex, int lookIndex, bool hoverFlag, int previous,
                                                         int current, const PointT<double>& point)
{
    return RCPtr<LItemConditionsParam>(new LItemConditionsParam(itemIndex, lookIndex, hoverFlag, previous, current, point));
}

RCPtr<LRefCountedObject> LListBox::MakeTextData(const WString& text)
{
    // Wraps a text so it can sit in a record's data; GetItemText gets it back through ToString.
    return RCPtr<LRefCountedObject>(new LTextItemData(text));
}

// ---- receiving ----

// ---- creation ----

QNRESULT LListBox::Initialize()
{
    const QNRESULT result = LScrollView::Initialize();
    // Rows cloned while the skin was applied subscribed already: their entries are kept.
    OpenLevelHandlers();
    // A failed base still leaves the handler table opened above, but no rows are set up.
    if (QN_FAILED(result))
        return result;
    // The client extent is set by hand from the widest item and the rows' height
    // (UpdateClientExtent), so automatic extent is off.
    SetAutoClientExtent(AutoExtent::Off, 0, 0);
    // A "templateItem" child is only a pattern: its descriptor is kept for cloning, it is
    // measured, and then it is closed, so it never shows as a row.
    if (RCPtr<LControl> templateItem = FindChildControl(L"templateItem")) {
        mTemplate = templateItem->GetDescriptor();
        ComputeItemHeight(templateItem);
        templateItem->Close();
        UpdateScrollBars();
        // Items come from the string table's "ITEM.n" entries, which replace any items already
        // held.
        LoadItemStrings(GetStringTable());
        return result;
    }
    int found = 0;
    // Counting stops at the first missing number: children item1, item2 and item4 give two rows.
    for (int n = 1;; ++n) {
        RCPtr<LListBoxItem> row =
            RCPtr<LListBoxItem>::DynamicCast(FindChildControl(WString::Format(L"item%d", n)));
        if (!row)
            break;
        // Only item1 is measured, so every row is taken to be as tall as it.
        if (n == 1)
            ComputeItemHeight(row);
        mRows.push_back(row);
        // Row n becomes item n-1, and the item's text is whatever the row showed.
        InsertItemRecord(n - 1);
        SetItemData(n - 1, MakeTextData(row->GetText()));
        SubscribeRow(row);
        // Rows of a drop-down forward the capture to the list, so OnMouseMoveHook and
        // OnLeftMouseUp see the drag.
        row->SetForwardCapture(mDropDown);
        row->SetDragThreshold(mRowDragThreshold);
        ++found;
    }
    if (found) {
        // Refreshing from item 0 disables any found rows beyond the items and writes their records
        // back into them.
        RefreshRows(0);
        if (mDropDown)
            SetClientHeight(GetItemsHeight());
        UpdateClientExtent();
    }
    return result;
}

QNRESULT LListBox::ApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    // Holds a reference on the list while the descriptor is applied and the rows are rebuilt.
    RCPtr<LControl> self(this);
    // While the base applies the skin, children come and go and change size; mApplying keeps
    // EnsureRowControlsCoverView from cloning rows mid-apply. The catch clears it again before the
    // exception leaves.
    mApplying = true;
    // The old template is dropped. A new one arrives through AddChildControl if the descriptor
    // still has a "templateItem".
    mTemplate = nullptr;
    QNRESULT result;
    try {
        result = LScrollView::ApplyControlDescriptor(descriptor);
    } catch (...) {
        mApplying = false;
        throw;
    }
    mApplying = false;
    // Once the skin is in place, rows are cloned to cover the view and filled from the current top
    // item.
    EnsureRowControlsCoverView();
    RefreshRows(mTopItem);
    // Widths are measured only for a created list.
    if (IsCreated())
        RecomputeWidestItem();
    return result;
}

QNRESULT LListBox::AddChildControl(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    // A real child is added by the base only when it comes with a descriptor; one without a
    // descriptor is accepted and not added.
    if (child) {
        if (!descriptor)
            return S_OK;
        return LScrollView::AddChildControl(child, descriptor);
    }
    // A null child stands for a descriptor alone. Only "templateItem" is taken; it becomes the
    // template, and a control is made from it just to measure row height, then closed.
    if (!descriptor || descriptor->GetName() != L"templateItem")
        return E_FAIL;
    mTemplate = descriptor;
    RCPtr<LControl> measured;
    CreateControl(measured, this, descriptor);
    if (measured) {
        ComputeItemHeight(measured);
        measured->Close();
    }
    return S_OK;
}

void LListBox::OnChildRemoved(LControl* child, int index)
{
    // A row that leaves (a re-applied skin detaches the cloned rows) must not stay in the table.
    mRows.erase(std::remove_if(mRows.begin(), mRows.end(), [child](const RCPtr<LListBoxItem>& row) {
                    return row.Get() == child;
                }),
                mRows.end());
    // The row is dropped from mRows before the base handles the removal.
    LScrollView::OnChildRemoved(child, index);
}

QNRESULT LListBox::ComputeItemHeight(const RCPtr<LControl>& control)
{
    if (!control)
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    RectT<double> client;
    GetClientRect(client);
    // nonClient is the list's height minus its client height: a 120 tall list with a 100 tall
    // client gives 20. The drop-down height below adds it back.
    const double listWidth = GetRect().width;
    const int nonClient = int(GetRect().height - client.height);
    // The template measures with the list narrowed to its bars (its size follows its text); the
    // list's own width rules are put back afterwards.
    LSizeLimitRule keptMinimum, keptMaximum;
    GetLayout()->GetSizeLimits(0, keptMinimum, keptMaximum);
    // Axis 0 carries widths here. The minimum becomes a zero Self rule so the list can narrow, and
    // the maximum is kept.
    SetAxisSizeLimits(0, LSizeLimitRule{SizeLimitKind::Self, WString(), 0, 0}, keptMaximum);
    RectT<double> bounds;
    GetClientBounds(bounds);
    // The width is truncated to whole units before it is set.
    SetClientWidth(double(int(listWidth - bounds.width)));

    // The control's text is changed twice to measure it and is put back afterwards.
    const WString kept = control->GetText();
    control->ChangeText(WString());
    // The width with no text is the margin that MeasureItemTextWidth adds to every measured text.
    mItemMargin = RoundHalfAway(control->GetRect().width);
    control->ChangeText(L"{WXyg|}");
    // The row height is the control's height with this sample text in place, so an empty text does
    // not decide it.
    mRowHeight = RoundHalfAway(control->GetRect().height);
    // A height that rounds below 1 (0.4 rounds to 0) falls back to 14.
    if (mRowHeight < 1)
        mRowHeight = 14;
    control->ChangeText(kept);

    // A list that grows with its widest item never shrinks below the width it was made with.
    if (TemplateExpands() && keptMinimum.abs == 0)
        keptMinimum.abs = double(int(listWidth));
    SetAxisSizeLimits(0, keptMinimum, keptMaximum);
    LPlacementRule position, unusedPosition;
    LSizeRule size;
    // The position comes from the current layout; the size rule comes from the descriptor's layout
    // when there is one, and that layout's position is discarded. Setting both undoes the width
    // that SetClientWidth forced above.
    GetLayout()->GetAxisPlacement(0, position, size);
    if (GetDescriptor() && GetDescriptor()->GetLayout())
        GetDescriptor()->GetLayout()->GetAxisPlacement(0, unusedPosition, size);
    SetAxisPlacement(0, position, size);

    // Vertical scrolling steps by whole rows of mRowHeight.
    SetWholeStepScrolling(1, false, mRowHeight);
    if (mDropDown)
        SetClientHeight(double(mRowHeight) * std::max(1, GetItemCount()) + nonClient);
    // EnsureRowControlsCoverView clones no rows until this is set.
    mRowHeightKnown = true;
    return S_OK;
}

QNRESULT LListBox::SubscribeRow(const RCPtr<LListBoxItem>& row)
{
    if (!row)
        return E_FAIL;
    // Rows are cloned as soon as the template is known, which may be before Initialize.
    LNotificationHandler<LListBox>& handlers = OpenLevelHandlers();
    handlers.AddHandler(&LListBox::OnItemMouseDown, row, kNidMouseDown);
    handlers.AddHandler(&LListBox::OnItemMouseUp, row, kNidMouseUp);
    handlers.AddHandler(&LListBox::OnItemLeftDragChanged, row, L"NID_LEFT_DRAG_CONDITION_CHANGE");
    handlers.AddHandler(&LListBox::OnItemHoverChanged, row, L"NID_HOVER_CONDITION_CHANGE");
    return S_OK;
}

// Clones the template as one more row, docked under the last row or at the client's top, and fills
// it. E_FAIL with no template layout, no factory, a failed clone, or a result that is not an
// LListBoxItem.
QNRESULT LListBox::CreateItemControls()
{
    if (!mTemplate || !mTemplate->GetLayout())
        return E_FAIL;
    // The template's layout is copied, so the skin's own layout is left unchanged.
    RCPtr<LLayoutDescriptor> layout = mTemplate->GetLayout()->Copy();
    layout->yIsDocked = true;
    layout->yPosition.anchor = 0;
    layout->yPosition.abs = 0;
    layout->yPosition.isDocked = true;
    layout->textOverflowXType = TextOverflow::Clip;
    if (!mRows.empty()) {
        // The new row is placed relative to the previous row by name, with rel 1, which puts it
        // right below that row.
        layout->yPosition.toControl = PositionKind::Sibling;
        layout->yPosition.reference = mRows.back()->GetName();
        layout->yPosition.rel = 1.0f;
    } else {
        layout->yPosition.toControl = PositionKind::Client;
        layout->yPosition.reference = WString();
        layout->yPosition.rel = 0;
    }
    // Rows are named ItemControl1, ItemControl2 and so on, after their count.
    const WString name = WString::Format(L"ItemControl%d", GetRowCount() + 1);
    RCPtr<LControlFactory> factory = GetControlServices().GetControlFactory();
    if (!factory)
        return E_FAIL;
    RCPtr<LControlDescriptor> descriptor = factory->CloneControlDescriptor(mTemplate, layout, name);
    if (!descriptor)
        return E_FAIL;
    // Rows show the list's tool tip: the flag is read from the create-parameters, so the clone
    // gets a table of its own with it set (the template's table is shared with the skin).
    RCPtr<LStringTable> params = LStringTable::Create();
    if (const RCPtr<LStringTable>& inherited = descriptor->GetCreateParams()) {
        Array<StringTablePair> pairs;
        inherited->GetAllStrings(pairs);
        // Every create-parameter of the clone is copied into the fresh table before the flag is
        // added.
        for (int i = 0; i < pairs.GetCount(); ++i)
            params->Set(pairs[i].key, pairs[i].value);
    }
    params->Set(L"USE_PARENT_TOOLTIP", L"TRUE");
    descriptor->SetCreateParams(params);
    RCPtr<LControl> made;
    CreateControl(made, this, descriptor);
    RCPtr<LListBoxItem> row = RCPtr<LListBoxItem>::DynamicCast(made);
    if (!row) {
        // A template of another class cannot serve as a row.
        if (made)
            made->Close();
        return E_FAIL;
    }
    SubscribeRow(row);
    row->SetForwardCapture(mDropDown);
    // A cloned row shows the list's tool tip unless it has its own.
    row->SetUseParentToolTip(true);
    row->SetDragThreshold(mRowDragThreshold);
    mRows.push_back(row);
    // The new row's item is found by stepping count-1 shown items from the top item.
    UpdateItemControl(ItemAfterTop(GetRowCount() - 1));
    return S_OK;
}

// ---- rows ----

int LListBox::ItemAfterTop(int steps) const
{
    // Stepping goes through VisibleItems(), so hidden items take no row.
    return VisibleItems().Step(mTopItem, steps);
}

RCPtr<LListBoxItem> LListBox::GetRowControl(int row) const
{
    // Gives null for -1, so callers can pass the result of GetRowOfItem straight in.
    if (row < 0 || row >= GetRowCount())
        return nullptr;
    return mRows[size_t(row)];
}

int LListBox::GetItemIndexOfControl(const LControl* control) const
{
    // Rows are matched by pointer. The item returned is the one the row stands for now, which
    // changes as mTopItem moves.
    for (int k = 0; k < GetRowCount(); ++k)
        if (mRows[size_t(k)].Get() == control)
            return ItemAfterTop(k);
    return -1;
}

// Gives -1 for an item above the top item, a hidden item, or an item below the last row.
int LListBox::GetRowOfItem(int index) const
{
    if (index < mTopItem)
        return -1;
    if (IsItemHidden(index))
        return -1;
    const int row = VisibleItems().RowsBetween(mTopItem, index);
    return row < GetRowCount() ? row : -1;
}

RectT<double> LListBox::GetItemRect(int index) const
{
    // An item that is not on a row gives an empty rectangle.
    if (!InRange(index))
        return {};
    const RCPtr<LListBoxItem> row = GetRowControl(GetRowOfItem(index));
    return row ? row->GetRect() : RectT<double>{};
}

QNRESULT LListBox::UpdateItemControl(int index, int& row)
{
    // row stays -1 on every S_FALSE path: an item above the top, a hidden item, or an item below
    // the last row.
    row = -1;
    if (index < 0 || index < mTopItem)
        return S_FALSE;
    const LListBoxItemRecord* record = GetItemRecord(index);
    if (record && record->hidden)
        return S_FALSE;
    const int r = VisibleItems().RowsBetween(mTopItem, index);
    if (r >= GetRowCount())
        return S_FALSE;
    row = r;
    // A row past the last item has no record; it is filled from a default record.
    RCPtr<LListBoxItem> control = mRows[size_t(r)];
    // Rows past the last item stand empty, off and disabled.
    const LListBoxItemRecord empty;
    const LListBoxItemRecord& shown = record ? *record : empty;
    control->ChangeText(TextOf(shown.data));
    control->SetValue(shown.value);
    // The look is updated only when the sub-menu flag actually changes.
    if (control->IsSubMenu() != shown.subMenu) {
        control->SetSubMenu(shown.subMenu);
        control->UpdateLook();
    }
    // Only rows that stand for an item are enabled, and the row handlers ignore disabled rows.
    control->SetEnabled(record != nullptr);
    control->SetSeparator(shown.separator);
    return S_OK;
}

QNRESULT LListBox::RefreshRows(int from)
{
    if (mRows.empty())
        return S_FALSE;
    // last is the item shown on the last row. It may lie past the item count; those rows are
    // emptied.
    const int last = ItemAfterTop(GetRowCount() - 1);
    // Starts positive so that an empty range returns a non-failure. The loop stops at the first
    // negative result.
    QNRESULT result = 1;
    for (int i = std::max(from, 0); i <= last; ++i) {
        result = UpdateItemControl(i);
        if (result < 0)
            break;
    }
    return result;
}

QNRESULT LListBox::EnsureRowControlsCoverView()
{
    // CreateItemControls adds children whose size changes call back into here through
    // OnChildRectChanged; mCovering stops that recursion, and mApplying holds off cloning during a
    // skin apply.
    if (mCovering || mApplying)
        return S_OK;
    if (!mRowHeightKnown || !mTemplate)
        return S_FALSE;
    mCovering = true;
    RectT<double> client;
    GetClientRect(client);
    // The client's bottom in content coordinates: client y 0, height 100 and a scroll of 40 give
    // 140.
    const double limit = client.y + client.height + GetScrollOffset().y;
    auto bottom = [this] {
        return mRows.empty() ? 0.0 : mRows.back()->GetRect().y + mRows.back()->GetRect().height;
    };
    // A row that adds no height (or a clone that fails) would never cover the view: stop when
    // the bottom does not move down. A view taller than the rows allowed keeps its lower part empty.
    for (double reached = bottom(); reached < limit && GetRowCount() < kMaxRowControls;) {
        if (QN_FAILED(CreateItemControls()))
            break;
        const double next = bottom();
        if (!(next > reached))
            break;
        reached = next;
    }
    mCovering = false;
    return S_OK;
}

void LListBox::EndRectChange()
{
    RCPtr<LControl> self(this);
    LScrollView::EndRectChange();
    // A list made taller may need more rows. The top item is then shown again under the new size.
    EnsureRowControlsCoverView();
    if (InRange(mTopItem))
        EnsureItemVisible(mTopItem);
}

void LListBox::OnChildRectChanged(LControl* child)
{
    LScrollView::OnChildRectChanged(child);
    EnsureRowControlsCoverView();
}

void LListBox::OnConditionsChange(const RCPtr<LConditionsParam>& param)
{
    LScrollView::OnConditionsChange(param);
    const int previous = param ? param->previousConditions : 0;
    const int current = param ? param->currentConditions : GetConditions();
    // Only a change in the enabled or focus conditions picks a new look.
    if (!((previous ^ current) & (CONDITION_ENABLED | CONDITION_HAS_FOCUS)))
        return;
    // Look 1 is for disabled and look 2 for focused, otherwise look 0. A skin with two looks shows
    // a focused list in look 0.
    int index = !IsEnabled(true) ? 1 : HasFocus() ? 2 : 0;
    if (index >= GetLookCount())
        index = 0;
    SetLook(index);
}

void LListBox::InvalidateExposedArea(const RectT<double>& oldView, const PointT<double>& offset)
{
    RCPtr<LControl> self(this);
    RectT<double> view;
    GetViewRect(view);
    // Only a vertical move can change the top item.
    if (view.y != oldView.y) {
        // At least 1, so a zero row height cannot divide by zero.
        const int step = std::max(1, mRowHeight);
        const LVisibleIndexMap visible = VisibleItems();
        // The view's top row: with a view y of 45 and rows of 20, 45/20 = 2.25 truncates to row 2,
        // which ItemOfRow turns into an item.
        int i = visible.ItemOfRow(int(std::max(0.0, view.y) / step));
        // Past the end: the last shown item; with every item hidden, item 0 and empty rows.
        if (i < 0)
            i = std::max(visible.LastShown(), 0);
        if (i != mTopItem) {
            mTopItem = i;
            // mTopItem is set here from the view; EnsureItemVisible only moves the scroll offset
            // and leaves this to follow it.
            RefreshRows(i);
            // The pointer now stands over another item: let the hover move to it.
            if (RCPtr<LRootWindow> window = GetRootWindow()) {
                RCPtr<LControl> hovered = window->GetHoverControl();
                if (auto* row = dynamic_cast<LListBoxItem*>(hovered.Get()); row && row->GetParent() == this) {
                    // The hovered row is hidden and shown again.
                    row->SetVisible(false);
                    row->SetVisible(true);
                }
            }
        }
    }
    // The base invalidates the exposed area after the rows are refilled.
    LScrollView::InvalidateExposedArea(oldView, offset);
}

QNRESULT LListBox::EnsureItemVisible(int index)
{
    if (!InRange(index))
        return E_INVALIDARG;
    const LVisibleIndexMap visible = VisibleItems();
    // A hidden index is replaced by a nearby shown one. With no shown item, nothing scrolls.
    index = visible.NearestShown(index);
    if (index < 0)
        return S_FALSE;
    if (mRows.empty())
        return S_FALSE;
    RectT<double> client;
    GetClientRect(client);
    const double limit = client.y + client.height + GetScrollOffset().y;
    // fitting counts the rows whose bottom lies within the view, that is, the rows fully shown.
    int fitting = 0;
    for (const RCPtr<LListBoxItem>& row : mRows)
        if (row->GetRect().y + row->GetRect().height <= limit)
            ++fitting;
    // page is the number of steps from the top item to the last fully shown row: 5 rows that fit
    // give 4.
    const int page = std::max(0, fitting - 1);
    const int lastShown = visible.LastShown();
    // lastTop is the top item that puts the last shown item on the last fitting row, so it is the
    // furthest the list scrolls down.
    const int lastTop = lastShown < 0 ? -1 : visible.Step(lastShown, -page);
    int newTop;
    // An item before the top goes to the top. An item already within a page below the top needs no
    // scroll. Otherwise the item goes to the bottom row: with page 4, top 10 and index 16 (nothing
    // hidden), the new top is 12. An item inside the last page scrolls only to lastTop.
    if (lastTop == -1 || lastTop >= index) {
        newTop = index;
        if (index >= mTopItem) {
            if (visible.Step(mTopItem, page) >= index)
                return S_OK;
            newTop = visible.Step(index, -page);
            // Too near the top for a whole page above it: the first shown item (at or before
            // the index, which is shown) goes to the top.
            if (newTop < 0)
                newTop = visible.FirstShown();
        }
    } else {
        newTop = lastTop;
    }
    // The offset is the number of shown rows before the new top times the row height: new top 12
    // with rows of 20 gives 240.
    const int r = visible.RowsBetween(0, newTop);
    // The min brings mTopItem back into range when SetItemHidden has moved it past the end.
    const int topRow = visible.RowsBetween(0, std::min(mTopItem, GetItemCount()));
    if (r == topRow && newTop == mTopItem)
        return S_OK;
    SetScrollOffset({GetScrollOffset().x, double(r) * std::max(1, mRowHeight)});
    return S_OK;
}

// ---- records ----

LListBoxItemRecord* LListBox::GetItemRecord(int index)
{
    // Gives null for any index out of range. Callers rely on this to ignore bad indices.
    return index >= 0 && index < int(mItems.size()) ? &mItems[size_t(index)] : nullptr;
}

QNRESULT LListBox::InsertItemRecord(int index)
{
    if (index < 0 || index > int(mItems.size()))
        return E_INVALIDARG;
    // An index equal to the count appends.
    mItems.insert(mItems.begin() + index, LListBoxItemRecord{});
    return S_OK;
}

QNRESULT LListBox::EraseItemRecord(int index)
{
    if (index < 0 || index >= int(mItems.size()))
        return E_INVALIDARG;
    mItems.erase(mItems.begin() + index);
    return S_OK;
}

QNRESULT LListBox::SwapItemRecords(int i, int j)
{
    if (!InRange(i) || !InRange(j))
        return E_INVALIDARG;
    std::swap(mItems[size_t(i)], mItems[size_t(j)]);
    return S_OK;
}

// ---- items ----

WString LListBox::GetItemText(int index) const
{
    const LListBoxItemRecord* record = GetItemRecord(index);
    return record ? TextOf(record->data) : WString();
}

int LListBox::InsertItem(int index, const RCPtr<LRefCountedObject>& data)
{
    // Gives the index on success or a negative result, carried in an int.
    if (index < 0 || index > GetItemCount())
        return E_INVALIDARG;
    const QNRESULT inserted = InsertItemRecord(index);
    if (QN_FAILED(inserted))
        return inserted;
    GetItemRecord(index)->data = data;
    // The record goes in first, so the cloned rows and the refresh from index see it. The rows
    // below it shift down one item.
    EnsureRowControlsCoverView();
    RefreshRows(index);
    UpdateClientExtent();
    const int width = MeasureItemTextWidth(index);
    // An insert can only widen the widest item, so no full scan is needed.
    if (width > mWidest)
        SetWidestItemWidth(width);
    if (mDropDown)
        SetClientHeight(GetItemsHeight());
    return index;
}

int LListBox::SetItemCount(int count)
{
    count = std::max(count, 0);
    if (count == GetItemCount())
        return count;
    // While mBulkUpdate is set, UpdateClientExtent, RecomputeWidestItem, SetWidestItemWidth and
    // SetClientHeight return early. Each insert or delete then skips layout, and it is done once
    // below.
    mBulkUpdate = true;
    while (GetItemCount() < count)
        if (InsertItem(GetItemCount(), nullptr) < 0)
            break;
    while (GetItemCount() > count)
        if (DeleteItem(GetItemCount() - 1) < 0)
            break;
    mBulkUpdate = false;
    UpdateClientExtent();
    RecomputeWidestItem();
    if (mDropDown)
        SetClientHeight(GetItemsHeight());
    // Gives the count on success; if an insert or delete failed, it gives the count reached,
    // negated. Asking for 10 and stopping at 7 gives -7.
    return GetItemCount() == count ? count : -GetItemCount();
}

QNRESULT LListBox::DeleteItem(int index)
{
    if (!InRange(index))
        return E_INVALIDARG;
    // The width is measured before the record goes, so it can be compared with mWidest afterwards.
    const int width = MeasureItemTextWidth(index);
    DeselectItem(index);
    const int countBefore = GetItemCount();
    const QNRESULT erased = EraseItemRecord(index);
    if (QN_FAILED(erased))
        return erased;
    // A record may take others with it (a tree node its subtree).
    mSelection.ItemsErased(index, countBefore - GetItemCount(), GetItemCount());
    EnsureRowControlsCoverView();
    RefreshRows(index);
    // Only the removal of an item as wide as the widest can lower the widest width, so only then
    // is every item measured again.
    if (width == mWidest)
        RecomputeWidestItem();
    if (mDropDown)
        SetClientHeight(GetItemsHeight());
    const int count = GetItemCount();
    if (count > 0)
        EnsureItemVisible(std::min(mTopItem, count - 1));
    return count;
}

QNRESULT LListBox::DeleteAllItems()
{
    if (GetItemCount() == 0)
        return S_FALSE;
    bool failed = false;
    // Deleting from the last item down means no remaining index shifts while the loop runs.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        if (DeleteItem(i) < 0) {
            failed = true;
            break;
        }
    }
    mSelection.Clear();
    return failed ? E_FAIL : S_OK;
}

QNRESULT LListBox::SetItemData(int index, const RCPtr<LRefCountedObject>& data)
{
    LListBoxItemRecord* record = GetItemRecord(index);
    // An index out of range is ignored and still returns S_OK.
    if (!record)
        return S_OK;
    const int before = MeasureItemTextWidth(index);
    record->data = data;
    RefreshItemText(index);
    // If this item was the widest, the new data may be narrower, so all items are measured again.
    // Otherwise only growth matters: widest 120 with this item going from 80 to 130 makes 130 the
    // widest.
    if (before == mWidest)
        RecomputeWidestItem();
    else if (const int after = MeasureItemTextWidth(index); after > mWidest)
        SetWidestItemWidth(after);
    return S_OK;
}

QNRESULT LListBox::SetItem(int index, const RCPtr<LRefCountedObject>& data, double value, bool subMenu, bool separator)
{
    LListBoxItemRecord* record = GetItemRecord(index);
    if (!record)
        return S_OK;
    // Unlike SetItemData, this method does not measure widths again.
    record->data = data;
    record->value = value;
    record->subMenu = subMenu;
    record->separator = separator;
    return RefreshItemText(index);
}

QNRESULT LListBox::RefreshItemText(int index)
{
    // The row is updated only when the item is on one; a drop-down's size is always brought up to
    // date.
    if (GetRowOfItem(index) >= 0)
        UpdateItemControl(index);
    if (mDropDown) {
        UpdateClientExtent();
        SetClientHeight(GetItemsHeight());
    }
    return S_OK;
}

QNRESULT LListBox::SetItemSeparator(int index, bool separator)
{
    LListBoxItemRecord* record = GetItemRecord(index);
    if (!record)
        return S_OK;
    record->separator = separator;
    UpdateItemControl(index);
    return S_FALSE;
}

QNRESULT LListBox::SetItemSubFlag(int index, bool subMenu)
{
    LListBoxItemRecord* record = GetItemRecord(index);
    if (!record)
        return S_OK;
    record->subMenu = subMenu;
    UpdateItemControl(index);
    return S_FALSE;
}

bool LListBox::GetItemSubFlag(int index) const
{
    const LListBoxItemRecord* record = GetItemRecord(index);
    return record && record->subMenu;
}

bool LListBox::IsItemHidden(int index) const
{
    const LListBoxItemRecord* record = GetItemRecord(index);
    return record && record->hidden;
}

QNRESULT LListBox::SetItemHidden(int index, bool hidden)
{
    LListBoxItemRecord* record = GetItemRecord(index);
    if (!record)
        return E_INVALIDARG;
    if (record->hidden == hidden)
        return S_FALSE;
    record->hidden = hidden;
    if (hidden) {
        DeselectItem(index);
        if (index == mTopItem) {
            // mTopItem is moved past the last item, so EnsureItemVisible cannot take the hidden
            // item for a top that is already showing. That call then scrolls to the nearest shown
            // item.
            mTopItem = GetItemCount();
            EnsureItemVisible(index);
        }
    }
    return S_OK;
}

QNRESULT LListBox::SetItemHoverOverride(int index, bool hover)
{
    // S_FALSE when the item is not on a row. The override stays with the row control, not with the
    // item.
    const RCPtr<LListBoxItem> row = GetRowControl(GetRowOfItem(index));
    if (!row)
        return S_FALSE;
    row->SetHoverOverride(hover);
    return S_OK;
}

QNRESULT LListBox::SetItemLook(int index, int look)
{
    const RCPtr<LListBoxItem> row = GetRowControl(GetRowOfItem(index));
    // A look index outside the row's looks is refused.
    if (!row || look < 0 || look >= row->GetLookCount())
        return S_FALSE;
    return row->SetLook(look);
}

int LListBox::FindItemByText(const WString& text, bool caseSensitive) const
{
    // The search starts at the last item, so with duplicates the highest index is returned. Items
    // without data never match, even an empty text.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        const LListBoxItemRecord* record = GetItemRecord(i);
        if (record->data && TextsMatch(TextOf(record->data), text, caseSensitive))
            return i;
    }
    return -1;
}

int LListBox::SelectNextItemByText(const WString& text, int after, bool caseSensitive)
{
    const int count = GetItemCount();
    // A start outside -1 to count-1 restarts the search at item 0.
    if (after >= count || after < -1)
        after = -1;
    for (int k = 1; k <= count; ++k) {
        // The search wraps: with 5 items and after 3, it tries 4, 0, 1, 2 and then 3 itself. With
        // no items the loop does not run, so there is no modulo by zero.
        const int i = (after + k) % count;
        const LListBoxItemRecord* record = GetItemRecord(i);
        if (record->data && TextsMatch(TextOf(record->data), text, caseSensitive))
            return SelectItems(i, -1, true);
    }
    return -1;
}

QNRESULT LListBox::SortItems(int start, int count)
{
    if (count == 0)
        return S_FALSE;
    // The count is compared with the items left after start, so start + count cannot overflow.
    if (start < 0 || count < 0 || count > GetItemCount() - start)
        return E_INVALIDARG;
    struct Entry {
        int index;
        WString text;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(count));
    for (int i = start; i < start + count; ++i)
        entries.push_back({i, GetItemText(i)});
    // std::sort does not keep equal texts in their old order.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return CompareFoldingAscii(a.text, b.text) < 0; });
    // originalAt[k] is the old index of the item that ends up at start + k. mSelection uses it to
    // move the selection along before the records move.
    std::vector<int> originalAt;
    originalAt.reserve(entries.size());
    for (const Entry& entry : entries)
        originalAt.push_back(entry.index);
    mSelection.ItemsReordered(start, originalAt);
    // The order is applied by swaps. Once position and from are swapped, the record that stood at
    // position lives at from, so the later entry that pointed at position is sent to from. Entries
    // [2,0,1] over [a,b,c] give [c,b,a] and then [c,a,b].
    for (int k = 0; k < count; ++k) {
        const int position = start + k;
        const int from = entries[size_t(k)].index;
        SwapItemRecords(position, from);
        for (int m = k + 1; m < count; ++m) {
            if (entries[size_t(m)].index == position) {
                entries[size_t(m)].index = from;
                break;
            }
        }
    }
    RefreshRows(mTopItem);
    if (GetCaret() >= 0)
        EnsureItemVisible(GetCaret());
    return S_OK;
}

QNRESULT LListBox::LoadItemStrings(const RCPtr<LStringTable>& table)
{
    if (!table)
        return E_INVALIDARG;
    DeleteAllItems();
    Array<StringTablePair> pairs;
    table->GetAllStrings(pairs);
    std::vector<WString> texts;
    const WString prefix(L"ITEM.");
    for (int i = 0; i < pairs.GetCount(); ++i) {
        const WString& id = pairs[i].key;
        if (id.GetLength() < prefix.GetLength() || id.Left(prefix.GetLength()) != prefix)
            continue;
        // The number after "ITEM." is the item's index. A gap becomes an item with an empty text:
        // ITEM.0 and ITEM.2 give three items.
        const int n = id.Mid(prefix.GetLength(), id.GetLength() - prefix.GetLength()).ToInt();
        // A negative or huge index is a broken table: never a write before the list or a
        // list of that length.
        if (n < 0 || n >= kMaxLoadedItems)
            continue;
        if (size_t(n) >= texts.size())
            texts.resize(size_t(n) + 1);
        texts[size_t(n)] = pairs[i].value;
    }
    mBulkUpdate = true;
    SetItemCount(int(texts.size()));
    // SetItemCount clears mBulkUpdate when it ends, so it is set again for the data loop.
    mBulkUpdate = true;
    for (size_t i = 0; i < texts.size(); ++i)
        SetItemData(int(i), MakeTextData(texts[i]));
    mBulkUpdate = false;
    UpdateClientExtent();
    RecomputeWidestItem();
    if (mDropDown)
        SetClientHeight(GetItemsHeight());
    return S_OK;
}

QNRESULT LListBox::SetDropDownMode(bool dropDown)
{
    // Every row's capture forwarding follows the mode. Rows cloned later read mDropDown.
    for (const RCPtr<LListBoxItem>& row : mRows)
        row->SetForwardCapture(dropDown);
    mDropDown = dropDown;
    return S_OK;
}

// ---- sizing ----

int LListBox::MeasureItemTextWidth(int index) const
{
    // A row is needed for the font: the first row's font measures every item, and with no rows the
    // width is 0.
    if (!InRange(index) || mRows.empty())
        return 0;
    RCPtr<LMeasurementRenderer> renderer = GetMeasurementRenderer();
    if (!renderer)
        return 0;
    RectT<float> measured;
    renderer->MeasureText(measured, GetItemText(index), mRows.front()->GetFont());
    // The margin plus the text width, rounded: a margin of 6 and a text of 41.6 give 48.
    return int(float(mItemMargin) + measured.width + 0.5f);
}

int LListBox::GetItemsHeight() const
{
    // A skin's row may be as tall as an int: the sum stops there.
    const long long height = static_cast<long long>(VisibleItems().ShownCount()) * mRowHeight;
    // For example, 3 shown items at 18 give 54; a product beyond int stops at INT_MAX.
    return static_cast<int>(std::clamp<long long>(height, INT_MIN, INT_MAX));
}

QNRESULT LListBox::SetClientWidth(double width)
{
    RectT<double> client;
    GetClientRect(client);
    LPlacementRule position;
    LSizeRule size;
    GetLayout()->GetAxisPlacement(0, position, size);
    size.toControl = SizeKind::Self;
    size.rel = 0;
    // The size set is the whole control: a list 200 wide with a client 180 wide, asked for 150,
    // becomes 170.
    size.abs = std::round(GetRect().width - client.width + width);
    return SetAxisPlacement(0, position, size);
}

QNRESULT LListBox::SetClientHeight(double height)
{
    // Skipped during a bulk update; the caller sets it once when the bulk update ends.
    if (mBulkUpdate)
        return S_FALSE;
    RectT<double> client;
    GetClientRect(client);
    LPlacementRule position;
    LSizeRule size;
    GetLayout()->GetAxisPlacement(1, position, size);
    size.toControl = SizeKind::Self;
    size.rel = 0;
    size.abs = std::round(GetRect().height - client.height + height);
    return SetAxisPlacement(1, position, size);
}

QNRESULT LListBox::SnapHeightToRows()
{
    RectT<double> client;
    GetClientRect(client);
    // The limits and the size are snapped to whole rows plus the non-client part.
    const int nonClient = int(GetRect().height - client.height);
    const int row = std::max(1, mRowHeight);
    // In doubles: a skin's rows may be as tall as an int.
    auto snap = [nonClient, row](double abs, bool wholeValue) {
        // Limits count the non-client part and the size does not: with nonClient 4 and rows of 18,
        // a limit of 100 gives (96/18) = 5 rows, so 94. A size of 100 gives 5 rows, also 94. At
        // least one row is kept.
        const int rows = int(wholeValue ? abs / row : (abs - nonClient) / row);
        return double(nonClient) + double(row) * std::max(1, rows);
    };
    LSizeLimitRule minimum, maximum;
    GetLayout()->GetSizeLimits(1, minimum, maximum);
    // Limits no larger than the non-client part are left as they are.
    if (minimum.abs > nonClient)
        minimum.abs = snap(minimum.abs, false);
    if (maximum.abs > nonClient)
        maximum.abs = snap(maximum.abs, false);
    QNRESULT result = S_OK;
    if (minimum.abs > 0 || maximum.abs > 0)
        result = SetAxisSizeLimits(1, minimum, maximum);
    LPlacementRule position;
    LSizeRule size;
    GetLayout()->GetAxisPlacement(1, position, size);
    if (size.abs > 0) {
        size.abs = snap(size.abs, true);
        result = SetAxisPlacement(1, position, size);
    }
    return result;
}

bool LListBox::TemplateExpands() const
{
    return mTemplate && mTemplate->GetLayout() && mTemplate->GetLayout()->textOverflowXType == TextOverflow::Expand;
}

void LListBox::ApplyExpandWidth()
{
    if (TemplateExpands())
        SetClientWidth(int(GetScrollBarSizes().x) + mWidest);
}

QNRESULT LListBox::UpdateClientExtent()
{
    if (mBulkUpdate)
        return S_FALSE;
    // Rows fit the widest item when there is no template layout or the template's width is Self.
    // Otherwise the extent width is 0 and the rows keep their own width rule.
    const bool fit = !mTemplate || !mTemplate->GetLayout() || mTemplate->GetLayout()->xSize.toControl == SizeKind::Self;
    const QNRESULT result = SetClientExtent(fit ? mWidest : 0, GetItemsHeight());
    if (fit) {
        // A row placed anew may have the list clone more rows to cover its view: by index, and
        // those are fitted too.
        for (std::size_t i = 0; i < mRows.size(); ++i) {
            const RCPtr<LListBoxItem> row = mRows[i];
            LPlacementRule position;
            LSizeRule size;
            row->GetLayout()->GetAxisPlacement(0, position, size);
            // Each row is centred in the client and is mWidest wide.
            position.anchor = 0.5f;
            position.toControl = PositionKind::Client;
            position.rel = 0.5f;
            position.abs = 0;
            size = {SizeKind::Self, size.reference, 0, double(mWidest)};
            row->SetAxisPlacement(0, position, size);
        }
    }
    return result;
}

QNRESULT LListBox::RecomputeWidestItem()
{
    if (mBulkUpdate)
        return S_FALSE;
    int widest = 0;
    // A full scan of all items. It is skipped during bulk updates, whose callers run it once at
    // the end.
    for (int i = 0; i < GetItemCount(); ++i)
        widest = std::max(widest, MeasureItemTextWidth(i));
    if (widest == mWidest)
        return S_FALSE;
    mWidest = widest;
    UpdateClientExtent();
    ApplyExpandWidth();
    return S_OK;
}

QNRESULT LListBox::SetWidestItemWidth(int width)
{
    if (mBulkUpdate || width == mWidest)
        return S_FALSE;
    mWidest = width;
    UpdateClientExtent();
    ApplyExpandWidth();
    return S_OK;
}

void LListBox::OnScrollBarVisibilityChanged(int axis)
{
    // Only axis 1 calls for the expanded width again, whose sum includes the scroll bar sizes.
    if (axis == 1)
        ApplyExpandWidth();
}

// ---- selection ----

double LListBox::GetItemValue(int index) const
{
    const LListBoxItemRecord* record = GetItemRecord(index);
    return record ? record->value : 0.0;
}

bool LListBox::IsItemSelected(int index) const
{
    // A value of 0.5 or more counts as selected.
    return GetItemValue(index) >= 0.5;
}

QNRESULT LListBox::SetItemSelected(int index, double value)
{
    LListBoxItemRecord* record = GetItemRecord(index);
    if (!record)
        return S_OK;
    // mSelection's count follows the change in the selected state from the old value to the new
    // one.
    mSelection.CountChange(record->value >= 0.5, value >= 0.5);
    record->value = value;
    UpdateItemControl(index);
    return S_OK;
}

QNRESULT LListBox::SelectItems(int first, int last, bool exclusive)
{
    // A negative last means a single item.
    if (last < 0)
        last = first;
    if (!InRange(first))
        return E_INVALIDARG;
    // Only records that exist can be selected: a far `last` must not walk billions of steps.
    last = std::min(last, GetItemCount() - 1);
    // Selecting an item that is already selected, when it is either not exclusive or is the only
    // selection, only scrolls to it and sends no notification.
    if (first == last && IsItemSelected(first) && (!exclusive || GetSelectedCount() == 1)) {
        EnsureItemVisible(first);
        return first;
    }
    mSelection.Place(first, last);
    bool changed = false;
    if (exclusive) {
        const int low = std::min(first, last);
        const int high = std::max(first, last);
        // Every item is set to 1 inside the range and 0 outside it, and only those that change are
        // written.
        for (int i = GetItemCount() - 1; i >= 0; --i) {
            const bool inside = i >= low && i <= high;
            if (inside != IsItemSelected(i)) {
                SetItemSelected(i, inside ? 1.0 : 0.0);
                changed = true;
            }
        }
    } else {
        // Walks from first to last in either direction: first 7 and last 4 give 7, 6, 5, 4. A
        // non-exclusive select never deselects anything.
        const int step = last >= first ? 1 : -1;
        for (int i = first;; i += step) {
            if (!IsItemSelected(i)) {
                SetItemSelected(i, 1.0);
                changed = true;
            }
            if (i == last)
                break;
        }
    }
    // Scrolls to the caret as mSelection placed it, not necessarily to first.
    EnsureItemVisible(GetCaret());
    if (changed)
        NotifySelectionChanged();
    return first;
}

QNRESULT LListBox::DeselectItem(int index)
{
    if (!IsItemSelected(index))
        return S_FALSE;
    SetItemSelected(index, 0.0);
    // mSelection is told after the record is cleared.
    mSelection.ItemDeselected(index, *this);
    NotifySelectionChanged();
    return S_OK;
}

void LListBox::DeselectAllItems()
{
    bool changed = false;
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        if (IsItemSelected(i)) {
            SetItemSelected(i, 0.0);
            changed = true;
        }
    }
    mSelection.Clear();
    if (changed)
        NotifySelectionChanged();
}

const Array<unsigned>& LListBox::GetSelectedIndices()
{
    // The array is rebuilt on each call, and the returned reference is reused by the next call.
    mSelectedIndices.SetCount(0);
    for (int i = 0; i < GetItemCount(); ++i)
        if (IsItemSelected(i))
            mSelectedIndices.AddItem(unsigned(i));
    return mSelectedIndices;
}

void LListBox::NotifySelectionChanged()
{
    RCPtr<LControl> self(this);
    OnSelectionChanged();
    // A drop-down runs only OnSelectionChanged and does not send kNidSelectionChange.
    if (!mDropDown)
        SendFromSelf(kNidSelectionChange, nullptr);
}

void LListBox::ActivateItem(int index)
{
    if (!InRange(index) || !IsItemSelectable(index))
        return;
    RCPtr<LControl> self(this);
    OnItemActivated();
    // A drop-down hides itself before the activation is sent.
    if (mDropDown)
        SetVisible(false);
    if (GetParent())
        SendFromSelf(kNidItemActivated, nullptr);
}

int LListBox::GetItemIndexAtPoint(const PointT<int>& point)
{
    RectT<double> client;
    GetClientRect(client);
    const PointT<int> origin = PointT<double>{client.x, client.y}.ToIntPoint();
    const int cx = point.x - origin.x;
    const int cy = point.y - origin.y;
    // The point is in list coordinates. A point outside the client area hits no item.
    if (cx < 0 || cy < 0 || cx >= client.width || cy >= client.height)
        return -1;
    const PointT<int> offset = GetScrollOffset().ToIntPoint();
    // The scroll offset turns the point into content coordinates, the same space as the row
    // rectangles: client y 2, point y 50 and a scroll of 40 give 88.
    const double px = cx + offset.x;
    const double py = cy + offset.y;
    for (int k = GetRowCount() - 1; k >= 0; --k) {
        const RectT<double>& r = mRows[size_t(k)]->GetRect();
        if (px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height) {
            const int item = ItemAfterTop(k);
            // A row past the last item hits no item.
            return item < GetItemCount() ? item : -1;
        }
    }
    return -1;
}

// ---- keys ----

void LListBox::MoveCursor(CursorMove move, SelectionUpdate update)
{
    const LSelectionStep step = mSelection.MoveCursor(move, update, *this);
    // A negative first means the move selects nothing.
    if (step.first >= 0)
        SelectItems(step.first, step.last, step.exclusive);
}

QNRESULT LListBox::OnKeyHook(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return kKeyPassedOn;
    RCPtr<LControl> self(this);
    const std::uint32_t word = key->keyCode.code & kWordMask;
    // Up and Down, with or without Shift, move the caret through mSelection.
    if (word == kKeyUp || word == kKeyShiftUp || word == kKeyDown || word == kKeyShiftDown) {
        const bool up = word == kKeyUp || word == kKeyShiftUp;
        const bool shift = word == kKeyShiftUp || word == kKeyShiftDown;
        MoveCursor(up ? CursorMove::Previous : CursorMove::Next,
                   shift ? SelectionUpdate::Extend : SelectionUpdate::Replace);
        return kKeyTaken;
    }
    if (word == kKeyEnter) {
        // A deleted item may have left the caret past the end.
        if (InRange(GetCaret()))
            ActivateItem(GetCaret());
        return kKeyTaken;
    }
    const std::uint32_t code = key->keyCode.code;
    // A plain key is a press with no Ctrl, Shift, Alt or Win modifier.
    const bool plainKey = (code & (KeyCode::kKeyDown | KeyCode::kCtrl | KeyCode::kShift | KeyCode::kAlt |
                                   KeyCode::kWin)) == KeyCode::kKeyDown;
    // Keys handed to the scroll bars, matched as virtual keys without modifiers.
    const auto virtualKey = VirtualKey(key->keyCode.GetVirtualKey());
    if (plainKey) {
        auto toBar = [&key](const RCPtr<LScrollbar>& bar) {
            if (bar)
                bar->OnKey(key);
        };
        // These keys are taken even when the bar they go to is missing.
        switch (virtualKey) {
        case VirtualKey::Left:
        case VirtualKey::Right:
            toBar(GetHorizontalBar());
            return kKeyTaken;
        case VirtualKey::PageUp:
        case VirtualKey::PageDown:
            toBar(GetVerticalBar());
            return kKeyTaken;
        case VirtualKey::Home:
        case VirtualKey::End:
            toBar(GetHorizontalBar());
            toBar(GetVerticalBar());
            return kKeyTaken;
        default:
            break;
        }
    }
    return kKeyPassedOn;
}

// ---- mouse ----

RCPtr<LMouseButtonParam> LListBox::ToListCoordinates(LListBoxItem* row, const RCPtr<LMouseButtonParam>& param) const
{
    RectT<double> client;
    GetClientRect(client);
    // Row-local point to list point: add the row's position, subtract the scroll and add the
    // client origin. With y 3 in a row at 60, a scroll of 40 and client y 2, this gives 25. Both
    // row and param must be non-null.
    const PointT<double> moved{param->x + row->GetRect().x - GetScrollOffset().x + client.x,
                               param->y + row->GetRect().y - GetScrollOffset().y + client.y};
    return LMouseButtonParam::Create(param->button, moved.ToIntPoint(), param->modifiers, param->doubleClick,
                                     param->buttonState, param->pointerIndex);
}

QNRESULT LListBox::OnItemMouseDown(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification)
{
    const auto event = ReadRowEvent<LMouseButtonParam>(*this, source, notification);
    // Only buttons 1 and 4 are handled here; button 4 goes to NotifyItemRightClick.
    if (!event || (event.param->button != 1 && event.param->button != 4))
        return kPassOn;
    LListBoxItem* row = event.row.Get();
    const RCPtr<LMouseButtonParam>& param = event.param;
    RCPtr<LMouseButtonParam> copy = ToListCoordinates(row, param);
    // A drop-down ignores presses on rows; OnMouseMoveHook and OnLeftMouseUp select and activate
    // instead.
    if (!copy || mDropDown)
        return kPassOn;
    if (param->button == 4) {
        NotifyItemRightClick(row, copy);
        return kPassOn;
    }
    if (!IsMultipleSelection()) {
        ClickItem(row, copy);
        return kPassOn;
    }
    // With several items selectable, a press on an unselected item clicks at once and records it
    // in mPressedItem. A press on a selected item waits for the release.
    const int item = GetItemIndexOfControl(row);
    if (!IsItemSelected(item)) {
        ClickItem(row, copy);
        mPressedItem = item;
    }
    return kPassOn;
}

QNRESULT LListBox::OnItemMouseUp(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification)
{
    const auto event = ReadRowEvent<LMouseButtonParam>(*this, source, notification);
    if (!event || event.param->button != 1 || mDropDown || !IsMultipleSelection())
        return kPassOn;
    LListBoxItem* row = event.row.Get();
    const RCPtr<LMouseButtonParam>& param = event.param;
    const int item = GetItemIndexOfControl(row);
    // The release clicks only an item that was selected before this press, not one the press just
    // selected.
    if (IsItemSelected(item) && item != mPressedItem) {
        if (RCPtr<LMouseButtonParam> copy = ToListCoordinates(row, param))
            ClickItem(row, copy);
    }
    // Every release clears the pressed item.
    mPressedItem = -1;
    return kPassOn;
}

void LListBox::ClickItem(LListBoxItem* row, const RCPtr<LMouseButtonParam>& param)
{
    const int i = GetItemIndexOfControl(row);
    if (i < 0)
        return;
    auto toggle = [this, i] {
        if (IsItemSelected(i))
            DeselectItem(i);
        else
            SelectItems(i, i, false);
    };
    // Single selection replaces the selection. The multiple-selection modes other than Extended
    // toggle the item. Extended depends on the modifiers: none replaces, Shift takes the range
    // from the anchor, Shift+Ctrl adds the item and moves the caret and anchor there, and Ctrl
    // toggles.
    if (!IsMultipleSelection()) {
        SelectItems(i, i, true);
    } else if (mSelection.GetMode() != SelectionMode::Extended) {
        toggle();
    } else {
        const bool ctrl = (param->modifiers & kModifierCtrl) != 0;
        const bool shift = (param->modifiers & kModifierShift) != 0;
        if (!ctrl && !shift) {
            SelectItems(i, i, true);
        } else if (shift && !ctrl) {
            mSelection.PlaceCaret(i);
            // Without an anchor there is no range to take: nothing is selected.
            SelectItems(GetAnchor(), i, true);
        } else if (shift && ctrl) {
            mSelection.Place(i, i);
            SelectItems(i, i, false);
        } else {
            toggle();
        }
    }
    // A double click is reported after the selection change, and never by a drop-down.
    if (param->doubleClick && !mDropDown)
        SendFromSelf(kNidItemDoubleClicked, nullptr);
}

void LListBox::NotifyItemRightClick(LListBoxItem* row, const RCPtr<LMouseButtonParam>& param)
{
    const int i = GetItemIndexOfControl(row);
    // The item index travels in an LHolder<int>. The second press of a double click sends nothing.
    if (i >= 0 && !param->doubleClick)
        SendFromSelf(kNidItemRightClick, LHolder<int>::Create(i));
}

void LListBox::SendItemConditions(LListBoxItem* row, const RCPtr<LConditionsParam>& param, const wchar_t* nid)
{
    const int item = GetItemIndexOfControl(row);
    // The row's change is passed on with the item index, the row's look and its hover flag, so
    // listeners do not need the row control.
    RCPtr<LItemConditionsParam> sent =
        LItemConditionsParam::Create(item, row->GetCurrentLookIndex(), (row->GetConditions() & CONDITION_HOVER_FLAG) != 0,
                                     param->previousConditions, param->currentConditions, param->pressPoint);
    SendFromSelf(nid, sent);
}

QNRESULT LListBox::OnItemHoverChanged(const RCPtr<LNotificationDistributor>& source,
                                      const RCPtr<LNotification>& notification)
{
    const auto event = ReadRowEvent<LConditionsParam>(*this, source, notification);
    // Disabled rows, which include the empty rows past the last item, are ignored.
    if (!event || !event.row->IsEnabled(true))
        return kPassOn;
    LListBoxItem* row = event.row.Get();
    const RCPtr<LConditionsParam>& param = event.param;
    // In a drop-down, the item under the pointer becomes the selection.
    if (param->Gained(CONDITION_HOVER) && mDropDown) {
        const int item = GetItemIndexOfControl(row);
        if (InRange(item))
            SelectItems(item, -1, true);
    }
    SendItemConditions(row, param, kNidItemHoverConditionChange);
    return kPassOn;
}

QNRESULT LListBox::OnItemLeftDragChanged(const RCPtr<LNotificationDistributor>& source,
                                         const RCPtr<LNotification>& notification)
{
    const auto event = ReadRowEvent<LConditionsParam>(*this, source, notification);
    if (!event || !event.row->IsEnabled(true))
        return kPassOn;
    LListBoxItem* row = event.row.Get();
    const RCPtr<LConditionsParam>& param = event.param;
    SendItemConditions(row, param, kNidItemLeftDragConditionChange);
    return kPassOn;
}

void LListBox::OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& param)
{
    // Only a drop-down that holds the capture during a left drag follows the pointer.
    if (!mDropDown || !param || !HasCapture() || !(GetConditions() & CONDITION_LEFT_DRAG))
        return;
    RCPtr<LControl> self(this);
    const int i = GetItemIndexAtPoint({param->x, param->y});
    // Off the items, nothing is selected. An item that is not selectable keeps the selection as it
    // was.
    if (i < 0)
        DeselectAllItems();
    else if (IsItemSelectable(i))
        SelectItems(i, -1, true);
}

QNRESULT LListBox::OnLeftMouseUp(const RCPtr<LMouseButtonParam>& param)
{
    if (!mDropDown || !param)
        return S_OK;
    RCPtr<LControl> self(this);
    const int i = GetItemIndexAtPoint({param->x, param->y});
    LControl* parent = GetParent();
    // A release over an item activates it, which also hides the drop-down.
    if (i >= 0 && parent) {
        ActivateItem(i);
        return S_OK;
    }
    if (parent && dynamic_cast<IDropDownOwner*>(parent)) {
        RectT<double> client;
        parent->GetClientRect(client);
        // The point is moved into the parent's client coordinates, to test whether it lies within
        // the owner.
        const PointT<int> at = PointT<double>{param->x + GetRect().x - parent->GetScrollOffset().x + client.x,
                                              param->y + GetRect().y - parent->GetScrollOffset().y + client.y}
                                   .ToIntPoint();
        // The press that opened the list is being released over its owner: stay open.
        if (at.x >= 0 && at.y >= 0 && at.x < parent->GetRect().width && at.y < parent->GetRect().height)
            return S_OK;
    }
    // A release anywhere else closes the list without activating an item.
    SetVisible(false);
    return S_OK;
}

}
