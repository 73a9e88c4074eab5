/*
 * Keeps a check flag and an icon in each item record, plus a running count of checked items, and
 * mirrors them onto a button in each row control. CreateItemControls configures and subscribes the
 * box of a newly made row. UpdateItemControl writes a record into its row without reporting the
 * change back. A box's own changes return through TakeCheckBoxValue, which updates the record and
 * count, then reports kNidItemCheckChange or kNidItemCheckboxClicked. SetCheckBoxesToggle switches
 * every box between being heard on value change and on left click.
 */
#include "QNFramework/Controls/CheckedListBox.h"

#include <typeinfo>

namespace QN {

QNRESULT LCheckedListBox::Initialize()
{
    const QNRESULT result = LListBox::Initialize();
    OpenLevelHandlers();
    // Icons belong to the plain class only: the classes built on it (menus, trees) use the
    // fourth look for themselves.
    if (typeid(*this) != typeid(LCheckedListBox) || GetLookCount() <= 3)
        return result;
    // The fourth look (index 3) supplies the icons: each of its non-client parts that has a bitmap
    // adds one, in part order.
    RCPtr<LLook> look = GetLook(3);
    if (!look)
        return result;
    for (int i = 0; i < look->GetNonClientPartCount(); ++i) {
        RCPtr<LVisualPart> part = look->GetNonClientPart(i);
        if (part && part->GetBitmap())
            mIcons.push_back(part->GetBitmap());
    }
    // With icons from the skin, the row boxes only show them and take no hits.
    SetCheckBoxesPassive(true);
    return result;
}

// ---- records ----

QNRESULT LCheckedListBox::EraseItemRecord(int index)
{
    // The flag is read before the base erases the record, so the count drops only when a checked
    // item is actually removed.
    const LCheckedListBoxItemRecord* record = GetCheckedItemRecord(index);
    if (!record)
        return E_INVALIDARG;
    const bool checked = record->checked;
    const QNRESULT erased = LListBox::EraseItemRecord(index);
    if (QN_SUCCEEDED(erased) && checked)
        --mCheckedCount;
    return erased;
}

int LCheckedListBox::SetItemCount(int count)
{
    const int result = LListBox::SetItemCount(count);
    // The count is rebuilt from the records after resizing, whatever records the base added or
    // dropped.
    RecountCheckedItems();
    return result;
}

void LCheckedListBox::RecountCheckedItems()
{
    mCheckedCount = 0;
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetCheckedItemRecord(i)->checked)
            ++mCheckedCount;
}

bool LCheckedListBox::IsItemChecked(int index) const
{
    const auto* record = const_cast<LCheckedListBox*>(this)->GetCheckedItemRecord(index);
    return record && record->checked;
}

void LCheckedListBox::SetItemChecked(int index, bool checked)
{
    LCheckedListBoxItemRecord* record = GetCheckedItemRecord(index);
    // An unchanged flag returns early, so the count moves only on real changes.
    if (!record || record->checked == checked)
        return;
    record->checked = checked;
    mCheckedCount += checked ? 1 : -1;
    UpdateItemControl(index);
}

RCPtr<LBitmap> LCheckedListBox::GetItemIcon(int index) const
{
    const auto* record = const_cast<LCheckedListBox*>(this)->GetCheckedItemRecord(index);
    if (!record)
        return nullptr;
    // Skin icons override the record's icon and repeat by item index: with 3 icons, item 4 gets
    // icon 1.
    if (!mIcons.empty())
        return mIcons[size_t(index) % mIcons.size()];
    return record->icon;
}

void LCheckedListBox::SetItemIcon(int index, const RCPtr<LBitmap>& icon)
{
    if (LCheckedListBoxItemRecord* record = GetCheckedItemRecord(index)) {
        record->icon = icon;
        UpdateItemControl(index);
    }
}

// ---- rows ----

RCPtr<LCheckedListBoxItem> LCheckedListBox::GetCheckedRowControl(int row) const
{
    return RCPtr<LCheckedListBoxItem>::DynamicCast(GetRowControl(row));
}

void LCheckedListBox::SetCheckBoxesPassive(bool passive)
{
    mCheckBoxesPassive = passive;
    // Only existing rows are changed here; rows made later take mCheckBoxesPassive in
    // CreateItemControls.
    for (int r = 0; r < GetRowCount(); ++r)
        if (RCPtr<LCheckedListBoxItem> row = GetCheckedRowControl(r))
            if (RCPtr<LButton> box = row->GetCheckBoxChild())
                box->SetPassive(passive);
}

void LCheckedListBox::SubscribeCheckBox(const RCPtr<LButton>& box)
{
    if (!box)
        return;
    LNotificationHandler<LCheckedListBox>& handlers = OpenLevelHandlers();
    // A toggle box sets its own value on click, so its value change is heard; otherwise its click
    // is heard.
    if (mCheckBoxesToggle)
        handlers.AddHandler(&LCheckedListBox::OnItemCheckBoxValueChanged, box, kNidValueChange);
    else
        handlers.AddHandler(&LCheckedListBox::OnItemCheckBoxClicked, box, kNidLeftClick);
}

QNRESULT LCheckedListBox::SetCheckBoxesToggle(bool on)
{
    if (mCheckBoxesToggle == on)
        return S_OK;
    mCheckBoxesToggle = on;
    for (int r = 0; r < GetRowCount(); ++r) {
        RCPtr<LCheckedListBoxItem> row = GetCheckedRowControl(r);
        RCPtr<LButton> box = row ? row->GetCheckBoxChild() : nullptr;
        if (!box)
            continue;
        // The box changes its own value on click only in toggle mode.
        box->SetAutoValueSet(on);
        // The old mode's subscription is removed from both places before the new one is added, so
        // each box is heard once.
        const wchar_t* dropped = on ? kNidLeftClick : kNidValueChange;
        RemoveSubscription(box, dropped);
        if (LevelHandlers())
            LevelHandlers()->RemoveHandler(box, dropped);
        SubscribeCheckBox(box);
    }
    return S_OK;
}

QNRESULT LCheckedListBox::CreateItemControls()
{
    const int before = GetRowCount();
    const QNRESULT result = LListBox::CreateItemControls();
    // No new row was made, so there is nothing to set up.
    if (GetRowCount() == before)
        return result;
    // The last row is taken as the one just made.
    RCPtr<LCheckedListBoxItem> row = GetCheckedRowControl(GetRowCount() - 1);
    RCPtr<LButton> box = row ? row->GetCheckBoxChild() : nullptr;
    if (row)
        row->SetCheckBoxShown(mMirrorLooks);
    if (box) {
        box->SetPassive(mCheckBoxesPassive);
        box->SetAutoValueSet(mCheckBoxesToggle);
        SubscribeCheckBox(box);
        // The row was filled before its box was heard; show the record now.
        UpdateItemControl(GetItemIndexOfControl(row.Get()));
    }
    return result;
}

void LCheckedListBox::SetRowCheckBoxValue(int row, bool on)
{
    RCPtr<LCheckedListBoxItem> control = GetCheckedRowControl(row);
    if (RCPtr<LButton> box = control ? control->GetCheckBoxChild() : nullptr)
        box->SetValue(on ? 1.0 : 0.0);
}

void LCheckedListBox::SetRowCheckBoxVisible(int row, bool visible)
{
    RCPtr<LCheckedListBoxItem> control = GetCheckedRowControl(row);
    if (RCPtr<LButton> box = control ? control->GetCheckBoxChild() : nullptr)
        box->SetVisible(visible);
}

void LCheckedListBox::SetRowCheckBoxImage(int row, const RCPtr<LBitmap>& icon)
{
    RCPtr<LCheckedListBoxItem> control = GetCheckedRowControl(row);
    RCPtr<LButton> box = control ? control->GetCheckBoxChild() : nullptr;
    if (!box)
        return;
    for (int i = box->GetLookCount() - 1; i >= 0; --i)
        box->SetLookImage(icon, ResizeType::Center, i, false);
}

void LCheckedListBox::SetRowCheckBoxValueSilently(int row, bool on)
{
    RCPtr<LCheckedListBoxItem> control = GetCheckedRowControl(row);
    RCPtr<LButton> box = control ? control->GetCheckBoxChild() : nullptr;
    if (!box)
        return;
    // In toggle mode, setting the value would raise kNidValueChange back into TakeCheckBoxValue;
    // the disabler mutes that for this box while in scope. In click mode, no value handler is
    // subscribed.
    if (mCheckBoxesToggle && CanDisableNotification(LevelHandlers(), box, kNidValueChange)) {
        CAutoNotificationDisabler<LCheckedListBox> quiet(LevelHandlers(), box, kNidValueChange);
        box->SetValue(on ? 1.0 : 0.0);
        return;
    }
    box->SetValue(on ? 1.0 : 0.0);
}

QNRESULT LCheckedListBox::UpdateItemControl(int index, int& row)
{
    const QNRESULT result = LListBox::UpdateItemControl(index, row);
    // On failure, or when the item is shown in no row, there is nothing to mirror.
    if (result < 0 || row < 0)
        return result;
    if (const LCheckedListBoxItemRecord* record = GetCheckedItemRecord(index)) {
        SetRowCheckBoxValueSilently(row, record->checked);
        SetRowCheckBoxImage(row, GetItemIcon(index));
        SetRowCheckBoxVisible(row, true);
    } else {
        SetRowCheckBoxValueSilently(row, false);
        SetRowCheckBoxImage(row, nullptr);
        SetRowCheckBoxVisible(row, false);
    }
    return result;
}

// ---- check box events ----

int LCheckedListBox::ItemOfCheckBox(const RCPtr<LNotificationDistributor>& source) const
{
    auto* box = dynamic_cast<LControl*>(source.Get());
    if (!box || !box->GetParent())
        return -1;
    // The box's parent is the row control, whose item index identifies the record.
    const int item = GetItemIndexOfControl(box->GetParent());
    // A row past the last item shows no item: its box must not write a record.
    return item >= 0 && item < GetItemCount() ? item : -1;
}

QNRESULT LCheckedListBox::OnItemCheckBoxValueChanged(const RCPtr<LNotificationDistributor>& source,
                                                     const RCPtr<LNotification>&)
{
    return TakeCheckBoxValue(source, kNidItemCheckChange);
}

QNRESULT LCheckedListBox::OnItemCheckBoxClicked(const RCPtr<LNotificationDistributor>& source,
                                                const RCPtr<LNotification>&)
{
    return TakeCheckBoxValue(source, kNidItemCheckboxClicked);
}

// A click is recorded too: a listener that then calls SetItemChecked finds the flag set and changes
// nothing, so the count would otherwise drift from the records.
QNRESULT LCheckedListBox::TakeCheckBoxValue(const RCPtr<LNotificationDistributor>& source, const wchar_t* nid)
{
    const int i = ItemOfCheckBox(source);
    if (i < 0)
        return kHandled;
    RCPtr<LControl> self(this);
    // ItemOfCheckBox has already confirmed that the source is a control.
    const double v = dynamic_cast<LControl*>(source.Get())->GetValue();
    LCheckedListBoxItemRecord* record = GetCheckedItemRecord(i);
    const bool checked = v >= 0.5;
    if (record->checked != checked) {
        record->checked = checked;
        mCheckedCount += checked ? 1 : -1;
    }
    // The item whose box changed is selected as well.
    SelectItems(i, i, !IsMultipleSelection());
    // Listeners get the item index and the box's value: checking item 2 sends index 2 with 1.0.
    SendFromSelf(nid, RCPtr<LRefCountedObject>(new LIndexedDataWithValueParam(nullptr, i, v)));
    return kHandled;
}

}
