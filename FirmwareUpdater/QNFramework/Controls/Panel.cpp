#include "QNFramework/Controls/Panel.h"

#include <stdexcept>

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/System/GlobalHotKeyManager.h"

namespace QN {

QNRESULT LPanel::Initialize()
{
    const QNRESULT result = LScrollView::Initialize();
    LControl* parent = GetParent();
    if (QN_FAILED(result) || !parent)
        return result;
    try {
        const QNRESULT added =
            OpenLevelHandlers().AddHandler(&LPanel::OnParentSiblingKey, RCPtr<LControl>(parent), kNidSiblingKey);
        if (QN_FAILED(added))
            ThrowFailedResult(added, "QN::LPanel::Initialize", "Controls\\Panel", 37);
    } catch (const std::runtime_error&) {
        return E_FAIL;
    }
    return S_OK;
}

QNRESULT LPanel::OnParentSiblingKey(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    // Only a sibling-key offer is read; anything else is dropped.
    RCPtr<LSiblingKeyParam> offer = DataOf<LSiblingKeyParam>(notification);
    if (!offer)
        return kHandled;
    RCPtr<LControl> self(this);
    const RCPtr<LKeyParam> key = LKeyParam::Create(offer->keyCode, 0);
    if (!key)
        return kHandled;
    offer->result = DispatchSiblingKey(key) ? kKeyPassedOn : kKeyTaken;
    return kHandled;
}

void LPanel::OnChildKey(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return;
    RCPtr<LControl> self(this);
    if (!DispatchSiblingKey(key))
        return;
    if (LControl* parent = GetParent()) {
        key->controls.AddItem(self);
        RCPtr<LControl>(parent)->OnChildKey(key);
        return;
    }
    if (const RCPtr<LGlobalHotKeyManager> hotKeys = GetControlServices().GetGlobalHotKeys())
        hotKeys->ProcessKey(key->keyCode);
}

RCPtr<LControl> LPanel::GetNextFocusTarget(const RCPtr<LControl>& child, bool backwards)
{
    RCPtr<LControl> target = LControl::GetNextFocusTarget(child, backwards);
    if (!GetParent() || !target)
        return target;
    const int from = GetChildIndex(child, ChildOrder::Tab);
    const int to = GetChildIndex(target, ChildOrder::Tab);
    const bool beyond = backwards ? to < from : to > from;
    return beyond ? target : nullptr;
}

void LPanel::MoveFocus(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return;
    RCPtr<LControl> self(this);
    const std::uint32_t code = key->keyCode.code;
    // Ctrl leaves this container as every control's focus move does: a plain Tab from here, one
    // level up. Passing the Ctrl request itself up would leave the parent as well.
    if (code & KeyCode::kCtrl) {
        LControl::MoveFocus(key);
        return;
    }
    // A request that names nobody to start from goes on up.
    if (key->controls.GetCount() > 0) {
        const bool backwards = (code & KeyCode::kShift) != 0;
        RCPtr<LControl> start = *key->controls.GetAt(key->controls.GetCount() - 1);
        RCPtr<LControl> candidate = GetNextFocusTarget(start, backwards);
        // Each round moves one step; two laps are more than any search needs.
        for (int round = 0; candidate && candidate != start && round <= 2 * GetChildren().GetCount() + 1; ++round) {
            if (candidate->CanTakeFocus() || candidate->HasFocusableChild()) {
                candidate->SetFocus(!backwards);
                return;
            }
            // A start that is hidden or disabled is never met again: the walk must end elsewhere.
            if (start && !(start->IsVisible(true) && start->IsEnabled(true)))
                start = candidate;
            candidate = GetNextFocusTarget(candidate, backwards);
        }
    }
    key->controls.AddItem(self);
    if (LControl* parent = GetParent())
        RCPtr<LControl>(parent)->MoveFocus(key);
}

}
