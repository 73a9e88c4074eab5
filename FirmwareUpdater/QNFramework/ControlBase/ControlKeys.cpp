// The way a key travels: the focused control's own local hot keys, its hook, its siblings'
// local hot keys in tab order, then the window's and the application's hot keys.
#include "QNFramework/ControlBase/Control.h"

#include <algorithm>
#include <climits>

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Notification/Notification.h"
#include "QNFramework/System/GlobalHotKeyManager.h"

namespace QN {

namespace {

// True only for a key-down whose virtual-key field, shifted down 16 bits, is Tab. A code with its
// top bit set fails the signed test.
bool IsTab(std::uint32_t code)
{
    return std::int32_t(code) >= 0 && (code & KeyCode::kVirtualKeyMask) != 0 && (code & KeyCode::kKeyDown) != 0 &&
           ((code & KeyCode::kVirtualKeyMask) >> 16) == std::uint32_t(VirtualKey::Tab);
}

}

QNRESULT LControl::OnKey(const RCPtr<LKeyParam>& key)
{
    if (!key || !IsReachable())
        return S_FALSE;
    RCPtr<LControl> self(this);
    // The control first offers the key to its own sibling-key handler, which fires a local hot key
    // and marks the offer taken. Then it offers the key to its hook. Either one taking the key
    // ends its travel with S_OK.
    RCPtr<LSiblingKeyParam> offer(new LSiblingKeyParam(key->keyCode, self));
    Receive(nullptr, LNotification::Create(kNidSiblingKey, offer));
    if (offer->result == kKeyTaken || OnKeyHook(key) != kKeyPassedOn)
        return S_OK;
    // The path entry tells the parent which child the key comes from; MoveFocus and the sibling
    // dispatch read the last entry.
    key->controls.AddItem(self);
    // Tab goes to focus movement unless the control keeps Tab for itself. Other keys go to the
    // siblings through the parent, or straight to the hot keys at the top.
    if (!IsTab(key->keyCode.code)) {
        if (mParent)
            RCPtr<LControl>(mParent.Get())->OnChildKey(key);
        else
            OfferToHotKeys(key->keyCode);
    } else if (!mWantsTab) {
        PassFocusMoveUp(key);
    }
    return S_OK;
}

void LControl::OnChildKey(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return;
    RCPtr<LControl> self(this);
    // DispatchSiblingKey answers true when no sibling took the key; only then are the hot keys
    // asked.
    if (DispatchSiblingKey(key))
        OfferToHotKeys(key->keyCode);
}

bool LControl::OfferToHotKeys(const KeyCode& key)
{
    RCPtr<LRootWindow> root = GetRootWindow();
    if (!root)
        return false;
    // The window's hot keys come before the application's. A manager counts as taking the key when
    // ProcessKey returns S_OK.
    if (const RCPtr<LGlobalHotKeyManager>& own = root->GetHotKeys(); own && own->ProcessKey(key) == S_OK)
        return true;
    RCPtr<LGlobalHotKeyManager> application = GetControlServices().GetGlobalHotKeys();
    return application && application->ProcessKey(key) == S_OK;
}

bool LControl::DispatchSiblingKey(const RCPtr<LKeyParam>& key)
{
    RCPtr<LNotificationClientPool> pool = GetClientPool(GetNID(kNidSiblingKey));
    // Without sibling-key listeners, the key counts as not taken.
    if (!key || !pool || pool->GetCount() == 0)
        return true;
    RCPtr<LControl> self(this);
    std::vector<int> order;
    OrderSiblingKeyReceivers(key, pool, order);
    RCPtr<LControl> sender =
        key->controls.GetCount() > 0 ? *key->controls.GetAt(key->controls.GetCount() - 1) : RCPtr<LControl>();
    RCPtr<LSiblingKeyParam> offer(new LSiblingKeyParam(key->keyCode, sender));
    RCPtr<LNotification> notification = LNotification::Create(kNidSiblingKey, offer);
    const LNotificationReceiver* senderReceiver = sender.Get();
    // Walks the computed order from its end. The sender is skipped because it already had its turn
    // in OnKey, and the first receiver that marks the offer taken stops the walk.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (pool->GetClient(*it).Get() == senderReceiver)
            continue;
        pool->SendNotificationToClient(RCPtr<LNotificationDistributor>(this), *it, notification);
        if (offer->result == kKeyTaken)
            return false;
    }
    return true;
}

void LControl::OrderSiblingKeyReceivers(const RCPtr<LKeyParam>& key, const RCPtr<LNotificationClientPool>& pool,
                                        std::vector<int>& order)
{
    struct Entry {
        long long key;
        bool focusable;
        int index;
    };
    std::vector<Entry> entries;
    // Listeners that are not children sort first, under keys counting up from INT_MIN in pool
    // order; children sort by their tab index.
    int strangers = 0;
    for (int i = 0; i < pool->GetCount(); ++i) {
        RCPtr<LNotificationReceiver> client = pool->GetClient(i);
        auto* child = dynamic_cast<LControl*>(client.Get());
        if (child && child->mParent.Get() == this)
            entries.push_back({GetChildIndex(RCPtr<LControl>(child), ChildOrder::Tab),
                               !child->mNotFocusable, i});
        else
            entries.push_back({(long long)INT_MIN + strangers++, false, i});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    long long senderPosition = -1;
    if (key && key->controls.GetCount() > 0) {
        RCPtr<LControl> sender = *key->controls.GetAt(key->controls.GetCount() - 1);
        if (sender && sender->mParent.Get() == this)
            senderPosition = GetChildIndex(sender, ChildOrder::Tab);
    }
    // The built order is: everything before the first focusable entry, then the entries after the
    // sender's tab position, then the rest from the first focusable entry up to the sender.
    // Example: tab indexes 0 to 3, all focusable, sender at 1, gives 2, 3, 0, 1. Without a child
    // sender the position is -1, and the order is simply sorted.
    const auto firstFocusable =
        std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.focusable; });
    const auto after = std::find_if(firstFocusable, entries.end(),
                                    [&](const Entry& e) { return e.key > senderPosition; });
    order.clear();
    for (auto it = entries.begin(); it != firstFocusable; ++it)
        order.push_back(it->index);
    for (auto it = after; it != entries.end(); ++it)
        order.push_back(it->index);
    for (auto it = firstFocusable; it != after; ++it)
        order.push_back(it->index);
}

QNRESULT LControl::OnSiblingKeyNotification(const RCPtr<LNotificationDistributor>&,
                                            const RCPtr<LNotification>& notification)
{
    // Unreachable controls ignore keys, and a notification without a sibling-key offer is ignored
    // too.
    if (!notification || !IsReachable())
        return S_FALSE;
    auto* offer = dynamic_cast<LSiblingKeyParam*>(notification->data.Get());
    if (!offer)
        return S_FALSE;
    const NID nid = mHotKeys.FindNotification(offer->keyCode);
    // A key bound to the sibling-key id itself would come straight back here.
    if (!nid || !*nid || nid == GetNID(kNidSiblingKey))
        return S_FALSE;
    RCPtr<LControl> self(this);
    // The offer is marked taken before the bound notification goes out. The answer travels in the
    // offer, so the return value stays S_FALSE.
    offer->result = kKeyTaken;
    Receive(nullptr, LNotification::Create(nid, RCPtr<LRefCountedObject>(offer)));
    return S_FALSE;
}

}
