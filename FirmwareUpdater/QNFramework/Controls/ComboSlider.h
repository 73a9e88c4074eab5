#pragma once
// LComboSlider ("Framework.ComboSlider"): a value field that shows its mapped value as a whole
// number and, when pressed, drops down its "dropDownPanel" with a "slider" that sets the value.
// The field and the slider keep one value; the panel is kept inside the top-level control.
#include "QNFramework/Controls/DropDownControl.h"
#include "QNFramework/Controls/Panel.h"
#include "QNFramework/Controls/Slider.h"

namespace QN {

class LComboSlider : public LStockControl<LComboSlider, LDropDownControl> {
public:
    // The drop-down family's seven looks.
    static constexpr int kLookNormal = 0;
    static constexpr int kFocusBit = 1;
    static constexpr int kHoverBit = 2;
    static constexpr int kLookOpen = 4;
    static constexpr int kLookOpenHover = 5;
    static constexpr int kLookDisabled = 6;

    LComboSlider(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    // The slider first, then the field itself.
    double SetValue(double value) override;
    void OnValueChanged() override;
    void OnConditionsChange(const RCPtr<LConditionsParam>& param) override;
    // E_FAIL when the drop-down base fails; 0 with or without a panel.
    QNRESULT Initialize() override;
    bool IsDropDownVisible() override;
    // E_FAIL without a panel.
    QNRESULT ShowDropDown(bool show) override;

    const RCPtr<LPanel>& GetDropDownPanel() const { return mDropDownPanel; }
    // The panel's "slider"; null without one.
    RCPtr<LSlider> GetSlider() const;

private:
    QNRESULT OnSliderValueChange(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    void PlacePanel();

    RCPtr<LPanel> mDropDownPanel;
};

}
