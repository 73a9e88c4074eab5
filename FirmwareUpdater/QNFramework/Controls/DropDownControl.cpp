/*
 * Keeps the press and focus bookkeeping shared by the drop-down controls. A press first moves the
 * focus: SetFocus closes an open part and remembers that it did. The mouse-down notification turns
 * that into a skip. The button condition then either uses up the skip or opens the part.
 */
#include "QNFramework/Controls/DropDownControl.h"

#include <stdexcept>

namespace QN {

bool LDropDownControl::IsPartShown(const LControl* part)
{
    return part && part->IsVisible(false);
}

QNRESULT LDropDownControl::Initialize()
{
    const QNRESULT result = LControl::Initialize();
    try {
        OpenLevelHandlers().AddHandler(&LDropDownControl::OnOwnMouseDown, RCPtr<LNotificationDistributor>(this),
                                       kNidMouseDown);
    } catch (const std::runtime_error&) {
        // Without the subscription a press on an open part reopens it; the control still works.
    }
    return result;
}

QNRESULT LDropDownControl::OnOwnMouseDown(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    // Set only when the focus step of this same press closed the part.
    if (mClosedOnFocus)
        mSkipNextPress = true;
    return kPassOn;
}

QNRESULT LDropDownControl::SetFocus(bool forward)
{
    RCPtr<LControl> self(this);
    const QNRESULT result = LControl::SetFocus(forward);
    if (IsDropDownVisible()) {
        ShowDropDown(false);
        mClosedOnFocus = true;
    } else {
        mClosedOnFocus = false;
    }
    return result;
}

void LDropDownControl::OnConditionsChange(const RCPtr<LConditionsParam>& param)
{
    if (!param)
        return;
    if (!param->Gained(CONDITION_LEFT_BUTTON_DOWN))
        return;
    RCPtr<LControl> self(this);
    // Used up once, so the next press opens the part again.
    if (mSkipNextPress)
        mSkipNextPress = false;
    else
        ShowDropDown(true);
}

QNRESULT LDropDownControl::KillFocus()
{
    RCPtr<LControl> self(this);
    // The part closes before the base gives up the focus.
    ShowDropDown(false);
    return LControl::KillFocus();
}

}
