// Tool tips and context menus of LControl: both are children made on demand from the skin's
// "toolTip" and "contextMenu" descriptions; the menus' hot keys end in the same posted
// notification as choosing the item.
#include "QNFramework/ControlBase/Control.h"

#include <algorithm>
#include <string>
#include <vector>

#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/PopupHooks.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/System/StringTable.h"

namespace QN {

namespace {

const wchar_t* const kToolTipName = L"toolTip";
const wchar_t* const kContextMenuName = L"contextMenu";
const wchar_t* const kContextMenuPrefix = L"CONTEXT_MENU";

// Menu groups are ordered as the identifiers' UTF-16 code units would be: a character beyond
// U+FFFF is a surrogate pair there, which sorts below U+E000..U+FFFF.
std::u16string ToUtf16Units(const WString& text)
{
    std::u16string units;
    for (const wchar_t* c = text.GetBuffer(); *c; ++c) {
        const std::uint32_t code = std::uint32_t(*c);
        if (code < 0x10000) {
            units.push_back(char16_t(code));
        } else {
            units.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
        }
    }
    return units;
}

// The entries starting with `prefix`, with it cut off, as one menu appended to `out`.
void AppendMenuFromPrefix(const LStringTable& table, const WString& prefix, RCPtrArray<LMenuDescriptor, 1, 0>& out)
{
    Array<StringTablePair> entries;
    table.GetStringsWithPrefix(prefix, entries);
    if (entries.GetCount() == 0)
        return;
    const int cut = prefix.GetLength();
    for (StringTablePair& entry : entries)
        entry.key = entry.key.MidToEnd(cut);
    if (RCPtr<LMenuDescriptor> menu = LMenuDescriptor::CreateFromStringTable(entries))
        out.AddItem(menu);
}

// The child of that name made fresh from the skin's description; a left-over one of the same
// name goes first, so the new one does not clash with it. Null when the skin has none.
RCPtr<LControl> CreatePopupChild(LControl& owner, const wchar_t* name)
{
    RCPtr<LControlFactory> factory = GetControlServices().GetControlFactory();
    if (!factory)
        return nullptr;
    RCPtr<LControlDescriptor> descriptor = factory->FindControlDescriptor(name);
    if (!descriptor)
        return nullptr;
    if (RCPtr<LControl> stale = owner.FindChildControl(name))
        owner.RemoveChildControl(stale);
    RCPtr<LControl> child;
    CreateControl(factory, child, RCPtr<LControl>(&owner), descriptor);
    return child;
}

}

void LControl::FindToolTipControl(RCPtr<LControl>& out)
{
    WString text;
    GetToolTipText(text);
    if (text.IsEmpty() && mUseParentToolTip && mParent) {
        mParent->FindToolTipControl(out);
        return;
    }
    out = RCPtr<LControl>(this);
}

QNRESULT LControl::ShowToolTip(bool show)
{
    RCPtr<LControl> self(this);
    if (!show) {
        RCPtr<LControl> tip = FindChildControl(kToolTipName);
        if (auto* hook = dynamic_cast<IToolTip*>(tip.Get()))
            hook->Hide();
        return S_OK;
    }
    WString text;
    GetToolTipText(text);
    if (text.IsEmpty())
        return S_OK;
    RCPtr<LControl> tip = CreatePopupChild(*this, kToolTipName);
    auto* hook = dynamic_cast<IToolTip*>(tip.Get());
    if (!hook) {
        // A skin description of another class: nothing to show, and nothing left behind.
        if (tip)
            RemoveChildControl(tip);
        return S_OK;
    }
    tip->ChangeText(text);
    hook->Show();
    return S_OK;
}

QNRESULT LControl::ShowContextMenu()
{
    RCPtr<LControl> self(this);
    RCPtr<LControl> popup = CreatePopupChild(*this, kContextMenuName);
    auto* hook = dynamic_cast<IPopupMenu*>(popup.Get());
    if (!hook) {
        if (popup)
            RemoveChildControl(popup);
        return S_FALSE;
    }
    popup->SetVisible(false);
    hook->SetMenuDescriptor(GetContextMenu());
    OnContextMenuCreated(popup);
    hook->Popup();
    return S_OK;
}

QNRESULT LControl::SetContextMenu(const RCPtr<LMenuDescriptor>& menu)
{
    RCPtr<LControl> self(this);
    if (RCPtr<LMenuDescriptor> current = mContextMenu)
        RegisterMenuHotKeyHandlers(current, false);
    mContextMenu = menu;
    if (menu)
        RegisterMenuHotKeyHandlers(menu, true);
    return S_OK;
}

QNRESULT LControl::RegisterMenuHotKeyHandlers(const RCPtr<LMenuDescriptor>& menu, bool doRegister)
{
    if (!menu)
        return E_INVALIDARG;
    // Before Initialize there is no table to hold the handlers.
    if (!mHandler)
        return S_FALSE;
    RCPtr<LRootWindow> root = GetRootWindow();
    RCPtr<LGlobalHotKeyManager> global = GetControlServices().GetGlobalHotKeys();
    for (int i = 0; i < menu->GetItemCount(); ++i) {
        RCPtr<LMenuItemDescriptor> item = menu->GetItem(i);
        if (!item)
            continue;
        if (item->GetItemCount() > 0) {
            RegisterMenuHotKeyHandlers(item, doRegister);
            continue;
        }
        const wchar_t* nid = item->notificationId.GetBuffer();
        if (!*nid)
            continue;
        const bool bound = (root && root->GetHotKeys() && root->GetHotKeys()->GetHotKeys().HasHotKey(nid)) ||
                           (global && global->GetHotKeys().HasHotKey(nid));
        if (!bound)
            continue;
        if (doRegister)
            mHandler->AddDirectHandler(&LControl::OnMenuHotKeyNotification, nid);
        else
            mHandler->RemoveHandler(nullptr, nid);
    }
    return S_OK;
}

QNRESULT LControl::OnMenuHotKeyNotification(const RCPtr<LNotificationDistributor>&,
                                            const RCPtr<LNotification>& notification)
{
    if (!notification || !notification->nid)
        return S_FALSE;
    RCPtr<LGlobalHotKeyManager> manager;
    if (RCPtr<LRootWindow> root = GetRootWindow())
        if (root->GetHotKeys() && root->GetHotKeys()->GetHotKeys().HasHotKey(notification->nid))
            manager = root->GetHotKeys();
    if (!manager)
        manager = GetControlServices().GetGlobalHotKeys();
    if (!manager || !manager->GetReceiver())
        return S_FALSE;
    RCPtr<LNotificationReceiver> receiver = manager->GetReceiver();
    receiver->Receive(nullptr, LNotification::Create(notification->nid));
    return S_FALSE;
}

void LControl::BuildContextMenuDescriptors(RCPtrArray<LMenuDescriptor, 1, 0>& out) const
{
    RCPtr<LStringTable> table = GetStringTable();
    if (!table)
        return;
    const WString prefix(kContextMenuPrefix);
    // One unnumbered menu wins over the numbered ones.
    const WString single = prefix + L".";
    Array<StringTablePair> entries;
    table->GetStringsWithPrefix(single, entries);
    if (entries.GetCount() > 0) {
        AppendMenuFromPrefix(*table, single, out);
        return;
    }
    table->GetStringsWithPrefix(prefix, entries);
    std::vector<WString> groups;
    for (const StringTablePair& entry : entries) {
        const int dot = entry.key.Find(L'.');
        // An identifier without a "." belongs to no menu.
        if (dot < 0)
            continue;
        WString group = entry.key.Left(dot);
        if (std::find(groups.begin(), groups.end(), group) == groups.end())
            groups.push_back(group);
    }
    std::sort(groups.begin(), groups.end(),
              [](const WString& a, const WString& b) { return ToUtf16Units(a) < ToUtf16Units(b); });
    // The "." after the group keeps "CONTEXT_MENU1" from taking the entries of "CONTEXT_MENU10".
    for (const WString& group : groups)
        AppendMenuFromPrefix(*table, group + L".", out);
}

}
