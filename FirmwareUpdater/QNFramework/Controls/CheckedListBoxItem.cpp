#include "QNFramework/Controls/CheckedListBoxItem.h"

namespace QN {

RCPtr<LButton> LCheckedListBoxItem::GetCheckBoxChild() const
{
    return RCPtr<LButton>::DynamicCast(FindChildControl(L"checkBox"));
}

QNRESULT LCheckedListBoxItem::Initialize()
{
    const QNRESULT result = LListBoxItem::Initialize();
    LNotificationHandler<LCheckedListBoxItem>& handlers = OpenLevelHandlers();
    // A row without its box still works as a plain row.
    RCPtr<LButton> box = GetCheckBoxChild();
    if (!box)
        return result;
    handlers.AddHandler(&LCheckedListBoxItem::OnCheckBoxHoverChanged, box, L"NID_HOVER_CONDITION_CHANGE");
    box->SetNotFocusable(true);
    box->SetUseParentToolTip(true);
    return result;
}

QNRESULT LCheckedListBoxItem::OnCheckBoxHoverChanged(const RCPtr<LNotificationDistributor>&,
                                                     const RCPtr<LNotification>& notification)
{
    RCPtr<LConditionsParam> param = DataOf<LConditionsParam>(notification);
    if (!param)
        return kPassOn;
    // The box takes the pointer from the row: the row stays lit while it is over the box, and
    // lets go as soon as the box loses it, or the hover look would stay for good.
    SetHoverOverride(param->Gained(CONDITION_HOVER_FLAG));
    return kPassOn;
}

bool LCheckedListBoxItem::SetItemLook(int look, bool exclusive)
{
    RCPtr<LControl> self(this);
    const QNRESULT own = SetLookOpacity(look, 1.0f, true);
    if (QN_FAILED(own))
        return false;
    RCPtr<LButton> box = GetCheckBoxChild();
    if (IsCreated() && mCheckBoxShown && box)
        return QN_SUCCEEDED(box->SetLookOpacity(look, 1.0f, exclusive));
    return true;
}

QNRESULT LCheckedListBoxItem::SetCheckBoxLook(int look, bool exclusive)
{
    RCPtr<LButton> box = GetCheckBoxChild();
    if (!IsCreated() || !box)
        return S_FALSE;
    return box->SetLookOpacity(look, 1.0f, exclusive);
}

}
