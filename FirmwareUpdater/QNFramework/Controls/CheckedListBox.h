#pragma once
// LCheckedListBox ("Framework.CheckedListBox", "Framework.ListBoxWithIcons"): a list box whose
// rows carry a check box showing the item's check mark, or, in a list with icons, the item's
// icon. The check state lives in the records; rows only show it.
#include "QNFramework/Controls/CheckedListBoxItem.h"
#include "QNFramework/Controls/ListBox.h"
#include "QNFramework/Utilities/Graphics/Bitmap.h"

namespace QN {


inline constexpr const wchar_t* kNidItemCheckChange = L"NID_ITEM_CHECK_CHANGE";
inline constexpr const wchar_t* kNidItemCheckboxClicked = L"NID_ITEM_CHECKBOX_CLICKED";

struct LCheckedListBoxItemRecord : LListBoxItemRecord {
    bool checked = false;
    RCPtr<LBitmap> icon;
};

class LIndexedDataParam : public virtual LRefCountedObject {
public:
    LIndexedDataParam(const RCPtr<LRefCountedObject>& data, int index) : data(data), index(index) {}
    RCPtr<LRefCountedObject> data;
    int index = -1;
};

class LIndexedDataWithValueParam : public LIndexedDataParam {
public:
    LIndexedDataWithValueParam(const RCPtr<LRefCountedObject>& data, int index, double value)
        : LIndexedDataParam(data, index), value(value)
    {
    }
    double value = 0;
};

class LCheckedListBox : public LListBox {
public:
    LCheckedListBox(const RCPtr<LControl>& parent, const WString& name) : LListBox(parent, name) {}

    QNRESULT Receive(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification) override;
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& source, NID nid) override;
    QNRESULT Initialize() override;

    int GetItemCount() const override { return int(mCheckedItems.size()); }
    int SetItemCount(int count) override;
    QNRESULT CreateItemControls() override;
    QNRESULT UpdateItemControl(int index, int& row) override;
    using LListBox::UpdateItemControl;
    QNRESULT SwapItemRecords(int i, int j) override;
    LListBoxItemRecord* GetItemRecord(int index) override { return GetCheckedItemRecord(index); }
    using LListBox::GetItemRecord;
    QNRESULT InsertItemRecord(int index) override;
    QNRESULT EraseItemRecord(int index) override;

    virtual QNRESULT SetCheckBoxesToggle(bool on);
    virtual void RecountCheckedItems();
    // Null out of range.
    virtual LCheckedListBoxItemRecord* GetCheckedItemRecord(int index);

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

    RCPtr<LNotificationHandler<LCheckedListBox>> mCheckedHandler;
    std::vector<LCheckedListBoxItemRecord> mCheckedItems;
    bool mMirrorLooks = false;
    bool mCheckBoxesPassive = false;
    bool mCheckBoxesToggle = true;
    int mCheckedCount = 0;
    std::vector<RCPtr<LBitmap>> mIcons;
};

}
