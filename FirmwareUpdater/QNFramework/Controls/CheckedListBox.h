#pragma once
// LCheckedListBox ("Framework.CheckedListBox", "Framework.ListBoxWithIcons"): a list box whose
// rows carry a check box showing the item's check mark, or, in a list with icons, the item's
// icon. The check state lives in the list's own item records; rows only show it.
#include "QNFramework/Controls/CheckedListBoxItem.h"
#include "QNFramework/Controls/ListBox.h"

namespace QN {

inline constexpr const wchar_t* kNidItemCheckChange = L"NID_ITEM_CHECK_CHANGE";
inline constexpr const wchar_t* kNidItemCheckboxClicked = L"NID_ITEM_CHECKBOX_CLICKED";

// The plain record carries the check mark and the icon.
using LCheckedListBoxItemRecord = LListBoxItemRecord;

class LIndexedDataParam : public virtual LRefCountedObject {
public:
    LIndexedDataParam(const RCPtr<LRefCountedObject>& itemData, int item) : data(itemData), index(item) {}
    RCPtr<LRefCountedObject> data;
    int index = -1;
};

class LIndexedDataWithValueParam : public LIndexedDataParam {
public:
    LIndexedDataWithValueParam(const RCPtr<LRefCountedObject>& itemData, int item, double itemValue)
        : LIndexedDataParam(itemData, item), value(itemValue)
    {
    }
    double value = 0;
};

class LCheckedListBox : public LStockControl<LCheckedListBox, LListBox> {
public:
    LCheckedListBox(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    QNRESULT Initialize() override;

    int SetItemCount(int count) override;
    QNRESULT CreateItemControls() override;
    QNRESULT UpdateItemControl(int index, int& row) override;
    using LListBox::UpdateItemControl;
    // The count follows the records that exist.
    QNRESULT EraseItemRecord(int index) override;

    virtual QNRESULT SetCheckBoxesToggle(bool on);
    virtual void RecountCheckedItems();
    // Null out of range.
    virtual LCheckedListBoxItemRecord* GetCheckedItemRecord(int index) { return GetItemRecord(index); }

    bool IsItemChecked(int index) const;
    void SetItemChecked(int index, bool checked);
    RCPtr<LBitmap> GetItemIcon(int index) const;
    void SetItemIcon(int index, const RCPtr<LBitmap>& icon);
    void SetCheckBoxesPassive(bool passive);
    RCPtr<LCheckedListBoxItem> GetCheckedRowControl(int row) const;
    int GetCheckedCount() const { return mCheckedCount; }
    int GetIconCount() const { return int(mIcons.size()); }
    bool AreCheckBoxesPassive() const { return mCheckBoxesPassive; }
    bool DoCheckBoxesToggle() const { return mCheckBoxesToggle; }

    // Row check-box operations; a row without its box is skipped.
    void SetRowCheckBoxValue(int row, bool on);
    void SetRowCheckBoxVisible(int row, bool visible);
    void SetRowCheckBoxImage(int row, const RCPtr<LBitmap>& icon);

private:
    QNRESULT OnItemCheckBoxValueChanged(const RCPtr<LNotificationDistributor>& source,
                                        const RCPtr<LNotification>& notification);
    QNRESULT OnItemCheckBoxClicked(const RCPtr<LNotificationDistributor>& source,
                                   const RCPtr<LNotification>& notification);
    // What both of a box's reports do: the item's record takes the box's value (the count moves
    // only on a transition), the item is selected, and `nid` reports it with the value.
    QNRESULT TakeCheckBoxValue(const RCPtr<LNotificationDistributor>& source, const wchar_t* nid);
    // The item of the row a check box stands in; -1 for a row past the end or no row.
    int ItemOfCheckBox(const RCPtr<LNotificationDistributor>& source) const;
    void SubscribeCheckBox(const RCPtr<LButton>& box);
    // The box's value set without the list hearing it as a user's check.
    void SetRowCheckBoxValueSilently(int row, bool on);

    bool mMirrorLooks = false;
    bool mCheckBoxesPassive = false;
    bool mCheckBoxesToggle = true;
    int mCheckedCount = 0;
    std::vector<RCPtr<LBitmap>> mIcons;
};

}
