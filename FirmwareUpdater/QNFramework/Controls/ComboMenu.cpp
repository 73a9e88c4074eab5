/*
 * Runs a menu title that opens a child "popupMenu". Initialize requires the popup, subscribes to
 * its visibility and activation reports and stops it from closing itself. PostInitialize records
 * the popup's skin x position, and ShowDropDown starts from it on every opening. Opening shifts
 * the popup left when it would pass the top-level control's right edge, then shows and focuses it.
 * While one title's popup is open, hovering a sibling title closes that popup and opens the
 * hovered one.
 */
#include "QNFramework/Controls/ComboMenu.h"

#include <stdexcept>

#include "QNFramework/Controls/PopupMenu.h"
#include "QNFramework/System/LayoutDescriptor.h"

namespace QN {

RCPtr<LPopupMenu> LComboMenu::GetPopupMenu() const
{
    return RCPtr<LPopupMenu>::DynamicCast(FindChildControl(L"popupMenu"));
}

QNRESULT LComboMenu::Initialize()
{
    if (QN_FAILED(LDropDownControl::Initialize()))
        return E_FAIL;
    const RCPtr<LPopupMenu> popup = GetPopupMenu();
    if (!popup)
        return E_FAIL;
    try {
        LNotificationHandler<LComboMenu>& handlers = OpenLevelHandlers();
        const RCPtr<LNotificationDistributor> source(popup.Get());
        handlers.AddHandler(&LComboMenu::OnPopupVisibilityChanged, source, L"NID_VISIBLITY_CONDITION_CHANGE");
        handlers.AddHandler(&LComboMenu::OnPopupItemActivated, source, kNidItemActivated);
    } catch (const std::runtime_error&) {
        return E_FAIL;
    }
    // Only this title hides its popup; the popup must never remove itself from the bar.
    popup->SetClosesItself(false);
    return S_OK;
}

QNRESULT LComboMenu::PostInitialize()
{
    if (const RCPtr<LPopupMenu> popup = GetPopupMenu()) {
        LPlacementRule position;
        LSizeRule size;
        // The skin's x is kept before ShowDropDown rewrites the placement, so each opening starts
        // from it rather than from the last shifted position.
        if (popup->GetLayout() && QN_SUCCEEDED(popup->GetLayout()->GetAxisPlacement(0, position, size)))
            mPopupSkinX = position.abs;
    }
    return S_OK;
}

bool LComboMenu::IsDropDownVisible()
{
    const RCPtr<LPopupMenu> popup = GetPopupMenu();
    return IsPartShown(popup.Get());
}

// The look when closed and enabled: hover or normal.
int LComboMenu::RestingLook() const
{
    return (GetConditions() & CONDITION_HOVER_FLAG) ? kLookHover : kLookNormal;
}

QNRESULT LComboMenu::ShowDropDown(bool show)
{
    const RCPtr<LPopupMenu> popup = GetPopupMenu();
    // Without a popup there is nothing to show, and that still counts as success.
    if (!popup)
        return S_OK;
    RCPtr<LControl> self(this);
    if (show) {
        double x = mPopupSkinX;
        if (LControl* top = GetTopLevelControl()) {
            PointT<double> mapped{x, 0};
            top->MapPointFromControl(*this, mapped);
            const double topWidth = top->GetRect().width;
            const double width = popup->GetRect().width;
            // The right edge is checked in the top-level control's coordinates. On overflow, the
            // left edge becomes topWidth minus the popup's width, not below 0, mapped back; width
            // 800, popup 200 and mapped x 700 give 600.
            if (mapped.x + width > topWidth) {
                PointT<double> back{std::max(topWidth - width, 0.0), 0};
                MapPointFromControl(*top, back);
                x = back.x;
            }
        }
        LPlacementRule position;
        LSizeRule size;
        if (popup->GetLayout() && QN_SUCCEEDED(popup->GetLayout()->GetAxisPlacement(0, position, size)) &&
            position.abs != x) {
            position.abs = x;
            popup->SetAxisPlacement(0, position, size);
        }
    }
    popup->SetVisible(show);
    if (show) {
        popup->SetFocus(true);
        SetLook(kLookOpen);
        // A held left press becomes a capture in the popup at the stored point.
        if (GetConditions() & CONDITION_LEFT_BUTTON_DOWN)
            popup->BeginMouseCapture(kMouseButtonLeft, int(mPressPoint.x), int(mPressPoint.y));
    } else {
        SetLook(RestingLook());
    }
    return S_OK;
}

void LComboMenu::OnConditionsChange(const RCPtr<LConditionsParam>& param)
{
    if (!param)
        return;
    RCPtr<LControl> self(this);
    const RCPtr<LPopupMenu> popup = GetPopupMenu();
    if (!IsEnabled(true)) {
        SetLook(kLookDisabled);
    } else {
        SetLook(IsDropDownVisible() ? kLookOpen : RestingLook());
        LControl* parent = GetParent();
        // Hovering this title while a sibling's popup is open hides that popup, resets the
        // sibling's look and opens this one; nothing moves when none is open or this one is.
        if (param->Gained(CONDITION_HOVER_FLAG) && parent) {
            // The open title is searched from the last child, as the bar stacks them.
            RCPtr<LComboMenu> open;
            auto& children = parent->GetChildren();
            for (int i = children.GetCount() - 1; i >= 0 && !open; --i) {
                RCPtr<LComboMenu> sibling = RCPtr<LComboMenu>::DynamicCast(children.GetAt(i));
                if (sibling && sibling->IsDropDownVisible())
                    open = sibling;
            }
            if (open && open.Get() != this) {
                if (const RCPtr<LPopupMenu> other = open->GetPopupMenu())
                    other->SetVisible(false);
                open->SetLook(open->RestingLook());
                ShowDropDown(true);
            }
        }
    }
    // Stored relative to the popup's position before the base handles the press, which may open
    // the popup.
    if (param->Gained(CONDITION_LEFT_BUTTON_DOWN) && popup)
        mPressPoint = {param->pressPoint.x - popup->GetRect().x, param->pressPoint.y - popup->GetRect().y};
    LDropDownControl::OnConditionsChange(param);
}

QNRESULT LComboMenu::OnPopupItemActivated(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    RCPtr<LControl> self(this);
    // Choosing an item hides the popup directly and restores the resting look; kHandled ends the
    // report here.
    if (const RCPtr<LPopupMenu> popup = GetPopupMenu())
        popup->SetVisible(false);
    SetLook(RestingLook());
    return kHandled;
}

QNRESULT LComboMenu::OnPopupVisibilityChanged(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    // The look follows the popup's visibility, and the report passes on.
    SetLook(IsDropDownVisible() ? kLookOpen : RestingLook());
    return kPassOn;
}

}
