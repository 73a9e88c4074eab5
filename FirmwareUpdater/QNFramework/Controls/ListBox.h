#pragma once
// LListBox ("Framework.ListBox", "Framework.listboxNoScroll"): a virtual list. Items are small
// records; only the rows on screen are controls, cloned from "templateItem" (or the prebuilt
// "item1", "item2", ...), and scrolling refills them. In drop-down mode it is the open part of a
// combo box or a popup menu: it sizes itself to its items and selects by hovering.
#include <vector>

#include "QNFramework/Controls/ListBoxItem.h"
#include "QNFramework/Controls/ListSelection.h"
#include "QNFramework/Controls/ScrollView.h"
#include "QNFramework/Controls/VisibleIndexMap.h"
#include "QNFramework/Utilities/Graphics/Bitmap.h"
#include "QNFramework/Utilities/Storage/AsciiFold.h"

namespace QN {

inline constexpr const wchar_t* kNidSelectionChange = L"NID_SELECTION_CHANGE";
inline constexpr const wchar_t* kNidItemActivated = L"NID_ITEM_ACTIVATED";
inline constexpr const wchar_t* kNidItemDoubleClicked = L"NID_ITEM_DOUBLE_CLICKED";
inline constexpr const wchar_t* kNidItemRightClick = L"NID_ITEM_RIGHT_CLICK";
inline constexpr const wchar_t* kNidItemHoverConditionChange = L"NID_ITEM_HOVER_CONDITION_CHANGE";
inline constexpr const wchar_t* kNidItemLeftDragConditionChange = L"NID_ITEM_LEFT_DRAG_CONDITION_CHANGE";

// Implemented by the controls that open a list box as their drop-down part: a release over the
// owner (the end of the press that opened the list) leaves the list open.
class IDropDownOwner {
public:
    virtual ~IDropDownOwner() = default;
};

// One item of a list. It carries what the lists built on the plain one need, so that they keep
// no records of their own beside it; a list that has no use for a field leaves it alone.
struct LListBoxItemRecord {
    RCPtr<LRefCountedObject> data;
    // 0.5 and above: selected.
    double value = 0;
    bool subMenu = false;
    bool separator = false;
    bool hidden = false;
    // The checked lists' mark and icon.
    bool checked = false;
    RCPtr<LBitmap> icon;
};

// A row's condition change, with the item it shows (past the last item for an empty row), its
// look and whether the pointer itself is over it.
class LItemConditionsParam : public LConditionsParam {
public:
    static RCPtr<LItemConditionsParam> Create(int itemIndex, int lookIndex, bool hoverFlag, int previous, int current,
                                              const PointT<double>& point);

    int itemIndex = -1;
    int lookIndex = -1;
    bool hoverFlag = false;

protected:
    LItemConditionsParam(int item, int look, bool hover, int previous, int current, const PointT<double>& point)
        : LConditionsParam(previous, current, point), itemIndex(item), lookIndex(look), hoverFlag(hover)
    {
    }
};

class LListBox : public LStockControl<LListBox, LScrollView>, public IListItemStates {
public:
    // Item texts are read from string-table entries "ITEM.<n>"; larger n are ignored.
    static constexpr int kMaxLoadedItems = 65536;

    LListBox(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    void EndRectChange() override;
    void InvalidateExposedArea(const RectT<double>& oldView, const PointT<double>& offset) override;
    void OnChildRectChanged(LControl* child) override;
    void OnConditionsChange(const RCPtr<LConditionsParam>& param) override;
    void OnChildRemoved(LControl* child, int index) override;
    QNRESULT ApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    QNRESULT OnLeftMouseUp(const RCPtr<LMouseButtonParam>& param) override;
    void OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& param) override;
    QNRESULT OnKeyHook(const RCPtr<LKeyParam>& key) override;
    QNRESULT Initialize() override;
    QNRESULT AddChildControl(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor) override;
    void OnScrollBarVisibilityChanged(int axis) override;

    // ---- extension points (the checked list, menus and combo boxes build on them) ----
    int GetItemCount() const override { return int(mItems.size()); }
    virtual int SetItemCount(int count);
    virtual QNRESULT DeleteItem(int index);
    virtual QNRESULT DeleteAllItems();
    virtual bool SortAllItems() { return SortItems(0, GetItemCount()) >= 0; }
    virtual QNRESULT ComputeItemHeight(const RCPtr<LControl>& control);
    virtual void OnSelectionChanged() {}
    virtual void OnItemActivated() {}
    virtual int GetItemIndexOfControl(const LControl* control) const;
    virtual QNRESULT SetItemHidden(int index, bool hidden);
    virtual QNRESULT CreateItemControls();
    virtual QNRESULT UpdateItemControl(int index, int& row);
    virtual int GetRowOfItem(int index) const;
    virtual int MeasureItemTextWidth(int index) const;
    virtual int GetItemsHeight() const;
    bool IsItemSelectable(int) const override { return true; }
    virtual QNRESULT SwapItemRecords(int i, int j);
    virtual QNRESULT SortItems(int start, int count);
    // Null out of range.
    virtual LListBoxItemRecord* GetItemRecord(int index);
    virtual QNRESULT InsertItemRecord(int index);
    virtual QNRESULT EraseItemRecord(int index);

    const LListBoxItemRecord* GetItemRecord(int index) const { return const_cast<LListBox*>(this)->GetItemRecord(index); }
    QNRESULT UpdateItemControl(int index)
    {
        int row;
        return UpdateItemControl(index, row);
    }

    // ---- items ----
    WString GetItemText(int index) const;
    // -1 and nothing inserted for an index outside 0..count.
    int InsertItem(int index, const RCPtr<LRefCountedObject>& data);
    QNRESULT SetItemData(int index, const RCPtr<LRefCountedObject>& data);
    QNRESULT SetItem(int index, const RCPtr<LRefCountedObject>& data, double value, bool subMenu, bool separator);
    QNRESULT RefreshItemText(int index);
    QNRESULT SetItemSeparator(int index, bool separator);
    QNRESULT SetItemSubFlag(int index, bool subMenu);
    bool GetItemSubFlag(int index) const;
    bool IsItemHidden(int index) const override;
    QNRESULT SetItemHoverOverride(int index, bool hover);
    QNRESULT SetItemLook(int index, int look);
    int FindItemByText(const WString& text, bool caseSensitive) const;
    int SelectNextItemByText(const WString& text, int after, bool caseSensitive);
    QNRESULT LoadItemStrings(const RCPtr<LStringTable>& table);
    QNRESULT SetDropDownMode(bool dropDown);
    QNRESULT EnsureItemVisible(int index);
    static RCPtr<LRefCountedObject> MakeTextData(const WString& text);

    // ---- rows ----
    int GetRowCount() const { return int(mRows.size()); }
    RCPtr<LListBoxItem> GetRowControl(int row) const;
    RectT<double> GetItemRect(int index) const;
    int GetTopItem() const { return mTopItem; }
    int GetRowHeight() const { return mRowHeight; }
    int GetItemMargin() const { return mItemMargin; }
    int GetWidestItemWidth() const { return mWidest; }

    // ---- sizing ----
    QNRESULT SetClientWidth(double width);
    QNRESULT SetClientHeight(double height);
    // The height limits and the height itself cut to whole rows (at least one) plus the frame.
    QNRESULT SnapHeightToRows();
    QNRESULT UpdateClientExtent();
    QNRESULT RecomputeWidestItem();
    QNRESULT SetWidestItemWidth(int width);
    QNRESULT EnsureRowControlsCoverView();
    QNRESULT RefreshRows(int from);

    // ---- selection ----
    double GetItemValue(int index) const;
    bool IsItemSelected(int index) const override;
    QNRESULT SetItemSelected(int index, double value);
    QNRESULT SelectItems(int first, int last, bool exclusive);
    QNRESULT DeselectItem(int index);
    void DeselectAllItems();
    const Array<unsigned>& GetSelectedIndices();
    int GetSelectedCount() const { return mSelection.GetSelectedCount(); }
    void NotifySelectionChanged();
    void ActivateItem(int index);
    int GetItemIndexAtPoint(const PointT<int>& point);
    // Moves the caret to the next selectable item that way and selects as `update` says.
    void MoveCursor(CursorMove move, SelectionUpdate update);
    int GetAnchor() const { return mSelection.GetAnchor(); }
    int GetCaret() const { return mSelection.GetCaret(); }
    bool IsDropDownMode() const { return mDropDown; }
    bool IsMultipleSelection() const { return mSelection.IsMultiple(); }
    // No skin sets these; the owners that need several selected items do.
    void SetMultipleSelection(bool multiple, SelectionMode mode = SelectionMode::Extended)
    {
        mSelection.SetMultiple(multiple, mode);
    }

protected:
    bool InRange(int index) const { return index >= 0 && index < GetItemCount(); }
    LVisibleIndexMap VisibleItems() const { return LVisibleIndexMap(*this); }
    // The item reached from the top item by `steps` steps over visible items (or past the end).
    int ItemAfterTop(int steps) const;
    void ClickItem(LListBoxItem* row, const RCPtr<LMouseButtonParam>& param);
    void NotifyItemRightClick(LListBoxItem* row, const RCPtr<LMouseButtonParam>& param);
    RCPtr<LMouseButtonParam> ToListCoordinates(LListBoxItem* row, const RCPtr<LMouseButtonParam>& param) const;
    QNRESULT SubscribeRow(const RCPtr<LListBoxItem>& row);
    bool TemplateExpands() const;
    void ApplyExpandWidth();

    std::vector<LListBoxItemRecord> mItems;
    // Counted: a re-applied skin may detach rows, which then leave the table (OnChildRemoved).
    std::vector<RCPtr<LListBoxItem>> mRows;
    RCPtr<LControlDescriptor> mTemplate;

private:
    QNRESULT OnItemMouseDown(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    QNRESULT OnItemMouseUp(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    QNRESULT OnItemHoverChanged(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    QNRESULT OnItemLeftDragChanged(const RCPtr<LNotificationDistributor>& source,
                                   const RCPtr<LNotification>& notification);
    void SendItemConditions(LListBoxItem* row, const RCPtr<LConditionsParam>& param, const wchar_t* nid);

    int mItemMargin = 0;
    int mWidest = 0;
    LListSelection mSelection;
    int mPressedItem = -1;
    bool mDropDown = false;
    int mRowHeight = 14;
    Array<unsigned> mSelectedIndices;
    int mRowDragThreshold = 1;
    int mTopItem = 0;
    bool mCovering = false;
    bool mApplying = false;
    bool mRowHeightKnown = false;
    bool mBulkUpdate = false;
};

}
