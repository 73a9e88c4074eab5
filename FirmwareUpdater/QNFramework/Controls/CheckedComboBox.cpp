/*
 * Binds a combo box to its checked list child. Initialize finds "listBox", puts it in drop-down
 * mode and relays its item check changes as the combo box's own. Selecting an item copies that
 * item's check mark and icon into the "checkBox" button. The combo box's look shifts by
 * kCheckedLookOffset whenever at least one item is checked.
 */
#include "QNFramework/Controls/CheckedComboBox.h"

#include <stdexcept>

namespace QN {

RCPtr<LButton> LCheckedComboBox::GetCheckBoxChild() const
{
    return RCPtr<LButton>::DynamicCast(FindChildControl(L"checkBox"));
}

QNRESULT LCheckedComboBox::Initialize()
{
    // Taken before the combo box binds its list, so any class built on the checked list counts.
    mCheckedList = RCPtr<LCheckedListBox>::DynamicCast(FindChildControl(L"listBox"));
    // The base has already run when a missing or wrong-class list makes this fail.
    if (QN_FAILED(LComboBox::Initialize()) || !mCheckedList)
        return E_FAIL;
    if (const RCPtr<LButton> box = GetCheckBoxChild())
        box->SetUseParentToolTip(true);
    mCheckedList->SetDropDownMode(true);
    // When the list brings its own icons, the check box becomes passive: it only shows the icon
    // and takes no hits.
    if (mCheckedList->GetIconCount() > 0)
        SetCheckBoxPassive(true);
    try {
        OpenLevelHandlers().AddHandler(&LCheckedComboBox::OnListItemCheckChange,
                                       RCPtr<LNotificationDistributor>(mCheckedList.Get()), kNidItemCheckChange);
    } catch (const std::runtime_error&) {
        return E_FAIL;
    }
    return S_OK;
}

QNRESULT LCheckedComboBox::PostInitialize()
{
    const int selected = GetSelectedIndex();
    // The initial selection's icon is shown; no selection or no list gives an empty picture.
    ShowIconInCheckBox(selected >= 0 && mCheckedList ? mCheckedList->GetItemIcon(selected) : nullptr);
    return LComboBox::PostInitialize();
}

void LCheckedComboBox::ShowIconInCheckBox(const RCPtr<LBitmap>& icon)
{
    const RCPtr<LButton> box = GetCheckBoxChild();
    if (!box)
        return;
    // A slot the skin left empty refuses the picture.
    for (int i = 0; i < box->GetLookCount(); ++i)
        box->SetLookImage(icon, ResizeType::Center, i, false);
}

void LCheckedComboBox::SetCheckBoxPassive(bool passive)
{
    mCheckBoxPassive = passive;
    if (const RCPtr<LButton> box = GetCheckBoxChild())
        box->SetPassive(passive);
}

int LCheckedComboBox::SelectItem(int index)
{
    RCPtr<LControl> self(this);
    if (const RCPtr<LButton> box = GetCheckBoxChild()) {
        RCPtr<LBitmap> icon;
        // An out-of-range index leaves the box's value unchanged and clears its picture.
        if (mCheckedList && index >= 0 && index < mCheckedList->GetItemCount()) {
            box->SetValue(mCheckedList->IsItemChecked(index) ? 1.0 : 0.0);
            icon = mCheckedList->GetItemIcon(index);
        }
        ShowIconInCheckBox(icon);
    }
    return LComboBox::SelectItem(index);
}

QNRESULT LCheckedComboBox::SetItemCount(int count)
{
    const QNRESULT result = LComboBox::SetItemCount(count);
    UpdateLook();
    return result;
}

QNRESULT LCheckedComboBox::UpdateLook()
{
    const bool anyChecked = mCheckedList && mCheckedList->GetCheckedCount() > 0;
    // Example: base look 2 with one checked item gives 9.
    SetLook(ComputeLookIndex() + (anyChecked ? kCheckedLookOffset : 0));
    return S_OK;
}

QNRESULT LCheckedComboBox::OnListItemCheckChange(const RCPtr<LNotificationDistributor>&,
                                                 const RCPtr<LNotification>& notification)
{
    RCPtr<LControl> self(this);
    // Only the first check and the last uncheck can move the look to the other set.
    if (mCheckedList && mCheckedList->GetCheckedCount() <= 1)
        UpdateLook();
    // The list's data is forwarded unchanged, with the combo box as the sender.
    SendFromSelf(kNidItemCheckChange, notification ? notification->data : nullptr);
    return kHandled;
}

}
