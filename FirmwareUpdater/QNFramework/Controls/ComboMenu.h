#pragma once
// LComboMenu ("Framework.ComboMenu"): one title of a menu bar, dropping down its "popupMenu".
// It fits the popup inside the top-level control, hands a pressed button on to it, and moves an
// open menu to the title under the pointer as the pointer runs along the bar.
#include "QNFramework/Controls/DropDownControl.h"
#include "QNFramework/Controls/ListBox.h"

namespace QN {

class LPopupMenu;

// As a drop-down owner, the release that ends the opening press over the title keeps the popup open.
class LComboMenu : public LStockControl<LComboMenu, LDropDownControl>, public IDropDownOwner {
public:
    static constexpr int kLookNormal = 0;
    static constexpr int kLookHover = 1;
    static constexpr int kLookOpen = 2;
    static constexpr int kLookDisabled = 3;

    LComboMenu(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    void OnConditionsChange(const RCPtr<LConditionsParam>& param) override;
    // E_FAIL without a "popupMenu" popup: a title with nothing to drop down is refused.
    QNRESULT Initialize() override;
    QNRESULT PostInitialize() override;
    bool IsDropDownVisible() override;
    QNRESULT ShowDropDown(bool show) override;

    // Null when missing or not a popup menu.
    RCPtr<LPopupMenu> GetPopupMenu() const;

private:
    QNRESULT OnPopupVisibilityChanged(const RCPtr<LNotificationDistributor>& source,
                                      const RCPtr<LNotification>& notification);
    QNRESULT OnPopupItemActivated(const RCPtr<LNotificationDistributor>& source,
                                  const RCPtr<LNotification>& notification);
    int RestingLook() const;

    double mPopupSkinX = 0;
    PointT<double> mPressPoint;
};

}
