/*
 * Builds menu trees: a menu holds entries in mItems, each entry knows its parent, and an entry can
 * hold entries of its own. InsertItem links an entry in, and the convenience inserts and the
 * cloning code all go through it, while RemoveAllItems unlinks entries. Clone rebuilds a tree from
 * fresh, parentless copies.
 */
#include "QNFramework/System/MenuDescriptor.h"

namespace QN {

RCPtr<LMenuDescriptor> LMenuDescriptor::Create()
{
    return RCPtr<LMenuDescriptor>(new LMenuDescriptor);
}

int LMenuDescriptor::InsertItem(int index, const RCPtr<LMenuItemDescriptor>& item)
{
    // An entry already in a menu is refused rather than moved; it has to be unlinked from its
    // parent first.
    if (!item || item->GetParent())
        return E_INVALIDARG;
    // Walks from this menu up through its parents, so an entry is never inserted into itself or
    // below itself, which would make a cycle.
    for (const LMenuDescriptor* menu = this; menu; menu = menu->GetParent()) {
        if (menu == item.Get())
            return E_INVALIDARG;
    }
    const int result = mItems.InsertItem(index, item);
    if (result < 0)
        return result;
    // The parent link is set only after mItems accepted the entry, so a failed insert leaves the
    // entry free.
    item->SetParent(this);
    return result;
}

int LMenuDescriptor::InsertNewItem(int index, const WString& label, const WString& notificationId, bool enabled,
                                   bool checked)
{
    return InsertItem(index, LMenuItemDescriptor::Create(label, notificationId, enabled, checked));
}

int LMenuDescriptor::InsertSeparator(int index)
{
    return InsertItem(index, LMenuItemDescriptor::CreateSeparator());
}

// Each link is cut before its entry is dropped: the entry may go with it, and its own entries
// with it in turn, none of them still pointing here.
int LMenuDescriptor::RemoveAllItems()
{
    for (int i = mItems.GetCount() - 1; i >= 0; --i) {
        mItems[i]->SetParent(nullptr);
        mItems.RemoveItem(i, nullptr);
    }
    // This menu is also cut from its own parent.
    SetParent(nullptr);
    return 0;
}

QNRESULT LMenuDescriptor::GetItemInfo(unsigned index, LMenuItemInfo& out) const
{
    // The output is reset first, so on E_INVALIDARG the caller sees default values.
    out = LMenuItemInfo{};
    if (index >= static_cast<unsigned>(mItems.GetCount()))
        return E_INVALIDARG;
    const LMenuItemDescriptor& item = *mItems[static_cast<int>(index)];
    out.enabled = item.enabled;
    out.checked = item.checked;
    out.label = item.label;
    return S_OK;
}

RCPtr<LMenuDescriptor> LMenuDescriptor::Clone() const
{
    RCPtr<LMenuDescriptor> copy = Create();
    CloneItemsInto(*copy);
    return copy;
}

void LMenuDescriptor::CloneItemsInto(LMenuDescriptor& copy) const
{
    // Each clone starts with no parent, so InsertItem accepts it; appending at the current count
    // keeps the original order.
    for (int i = 0; i < mItems.GetCount(); ++i)
        copy.InsertItem(copy.GetItemCount(), mItems[i]->Clone());
}

RCPtr<LMenuItemDescriptor> LMenuDescriptor::GetItem(int index) const
{
    if (index < 0 || index >= mItems.GetCount())
        return nullptr;
    return mItems[index];
}

QNRESULT LMenuDescriptor::DetachFromOwners()
{
    RemoveAllItems();
    return S_OK;
}

// ---- entries

LMenuItemDescriptor::LMenuItemDescriptor(const WString& text, const WString& nid, bool isEnabled, bool isChecked,
                                         bool isSeparator)
    : label(text), notificationId(nid), enabled(isEnabled), checked(isChecked), separator(isSeparator)
{
}

RCPtr<LMenuItemDescriptor> LMenuItemDescriptor::Create(const WString& label, const WString& notificationId,
                                                       bool enabled, bool checked)
{
    return RCPtr<LMenuItemDescriptor>(new LMenuItemDescriptor(label, notificationId, enabled, checked, false));
}

RCPtr<LMenuItemDescriptor> LMenuItemDescriptor::CreateSeparator()
{
    return RCPtr<LMenuItemDescriptor>(new LMenuItemDescriptor(WString(), WString(), true, false, true));
}

RCPtr<LMenuItemDescriptor> LMenuItemDescriptor::Clone() const
{
    // The parent is not copied, so a clone starts detached.
    RCPtr<LMenuItemDescriptor> copy(new LMenuItemDescriptor(label, notificationId, enabled, checked, separator));
    copy->statusText = statusText;
    copy->hotKeyText = hotKeyText;
    CloneItemsInto(*copy);
    return copy;
}

}
