#pragma once
// LCheckedComboBox ("Framework.CheckedComboBox", "Framework.ComboBoxWithIcons"): a combo box whose
// list is a checked list box. Its own "checkBox" shows the selected item's check mark and icon,
// its looks move to a second set of seven while any item is checked, and the list's check
// changes are reported as its own.
#include "QNFramework/Controls/CheckedListBox.h"
#include "QNFramework/Controls/ComboBox.h"

namespace QN {

class LCheckedComboBox : public LStockControl<LCheckedComboBox, LComboBox> {
public:
    // Added to the combo box's look while any item is checked.
    static constexpr int kCheckedLookOffset = 7;

    LCheckedComboBox(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    // E_FAIL unless "listBox" is a checked list box (or derived from one).
    QNRESULT Initialize() override;
    QNRESULT PostInitialize() override;
    QNRESULT SetItemCount(int count) override;
    // The own check box takes the item's mark and icon first.
    int SelectItem(int index) override;
    QNRESULT UpdateLook() override;

    void SetCheckBoxPassive(bool passive);
    bool IsCheckBoxPassive() const { return mCheckBoxPassive; }
    const RCPtr<LCheckedListBox>& GetCheckedList() const { return mCheckedList; }
    // Null when missing or not a button.
    RCPtr<LButton> GetCheckBoxChild() const;

private:
    QNRESULT OnListItemCheckChange(const RCPtr<LNotificationDistributor>& source,
                                   const RCPtr<LNotification>& notification);
    // Every look of the own check box shows `icon` (none: an empty picture).
    void ShowIconInCheckBox(const RCPtr<LBitmap>& icon);

    RCPtr<LCheckedListBox> mCheckedList;
    bool mCheckBoxPassive = false;
};

}
