/*
 * Keeps a value field and the slider in its drop-down panel on one value, and opens the panel at a
 * horizontal place held inside the top-level control. Initialize finds the panel, hides it and
 * subscribes to the slider's value changes. Values set on the field go to the slider first; slider
 * moves are written only to the field's own store. ShowDropDown places the panel before showing
 * it, and OnConditionsChange picks a look from the enabled, open, focus and hover state.
 */
#include "QNFramework/Controls/ComboSlider.h"

#include <algorithm>
#include <stdexcept>

#include "QNFramework/System/ControlDescriptor.h"
#include "QNFramework/System/LayoutDescriptor.h"

namespace QN {

QNRESULT LComboSlider::Initialize()
{
    if (QN_FAILED(LDropDownControl::Initialize()))
        return E_FAIL;
    // The panel is optional: without one Initialize still succeeds and GetSlider returns null.
    mDropDownPanel = RCPtr<LPanel>::DynamicCast(FindChildControl(L"dropDownPanel"));
    const RCPtr<LPanel> panel = mDropDownPanel;
    if (!panel)
        return S_OK;
    // Hidden until a press opens it.
    panel->SetVisible(false);
    try {
        // A failing subscription throws runtime_error, caught below so that initialization still
        // succeeds.
        LNotificationHandler<LComboSlider>& handlers = OpenLevelHandlers();
        if (const RCPtr<LSlider> slider = GetSlider())
            handlers.AddHandler(&LComboSlider::OnSliderValueChange, RCPtr<LNotificationDistributor>(slider.Get()),
                                kNidValueChange);
    } catch (const std::runtime_error&) {
        // The field then only follows values set on it; the slider still moves with them.
    }
    return S_OK;
}

RCPtr<LSlider> LComboSlider::GetSlider() const
{
    const RCPtr<LPanel> panel = mDropDownPanel;
    return panel ? RCPtr<LSlider>::DynamicCast(panel->FindChildControl(L"slider")) : RCPtr<LSlider>();
}

QNRESULT LComboSlider::OnSliderValueChange(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    // The slider holds the value already: the field's own store only.
    if (const RCPtr<LSlider> slider = GetSlider())
        LControl::SetValue(slider->GetValue());
    return kHandled;
}

double LComboSlider::SetValue(double value)
{
    // Keeps this control referenced while the calls out to the slider run.
    RCPtr<LControl> self(this);
    if (const RCPtr<LSlider> slider = GetSlider())
        slider->SetValue(value);
    return LControl::SetValue(value);
}

void LComboSlider::OnValueChanged()
{
    RCPtr<LControl> self(this);
    if (const RCPtr<LSlider> slider = GetSlider())
        slider->SetValue(GetValue());
    // The text is the mapped value with no decimals, so a mapped 42.6 shows as "43".
    ChangeText(WString::Format(L"%0.0f", MapNormalizedToValue(GetValue())));
}

bool LComboSlider::IsDropDownVisible()
{
    return IsPartShown(mDropDownPanel.Get());
}

void LComboSlider::OnConditionsChange(const RCPtr<LConditionsParam>& param)
{
    RCPtr<LControl> self(this);
    LDropDownControl::OnConditionsChange(param);
    const bool hover = mHover;
    int look = kLookNormal;
    // An enabled, closed, focused and hovered field gets 0 + 1 + 2 = 3; an open, hovered one gets
    // 5.
    if (!IsEnabled(true)) {
        look = kLookDisabled;
    } else if (IsDropDownVisible()) {
        look = hover ? kLookOpenHover : kLookOpen;
    } else {
        if (GetConditions() & (CONDITION_HAS_FOCUS | CONDITION_CONTAINS_FOCUS))
            look += kFocusBit;
        if (hover)
            look += kHoverBit;
    }
    SetLook(look);
}

void LComboSlider::PlacePanel()
{
    const RCPtr<LPanel> panel = mDropDownPanel;
    const RCPtr<LControlDescriptor>& described = panel->GetDescriptor();
    if (!panel->GetLayout() || !described || !described->GetLayout())
        return;
    // The skin's place, not the working copy that an earlier opening moved.
    double x = described->GetLayout()->xPosition.abs;
    if (LControl* top = GetTopLevelControl()) {
        PointT<double> mapped{x, 0};
        top->MapPointFromControl(*this, mapped);
        const double topWidth = top->GetRect().width;
        const double width = panel->GetRect().width;
        // For example, an x that maps to 300 in the top-level control, with a top width of 400 and
        // a panel width of 150, ends at 450, so it moves back to 250 and is then mapped back into
        // this control's space.
        if (mapped.x + width > topWidth)
            mapped.x = std::max(topWidth - width, 0.0);
        MapPointFromControl(*top, mapped);
        x = mapped.x;
    }
    LPlacementRule position;
    LSizeRule size;
    // Only a changed x is written back to the panel's layout.
    if (QN_SUCCEEDED(panel->GetLayout()->GetAxisPlacement(0, position, size)) && position.abs != x) {
        position.abs = x;
        panel->SetAxisPlacement(0, position, size);
    }
}

QNRESULT LComboSlider::ShowDropDown(bool show)
{
    const RCPtr<LPanel> panel = mDropDownPanel;
    if (!panel)
        return E_FAIL;
    RCPtr<LControl> self(this);
    // The panel is placed before it becomes visible.
    if (show)
        PlacePanel();
    panel->SetVisible(show);
    return S_OK;
}

}
