#pragma once
// LDropDownControl: the base of the controls that show a secondary part on demand (a list, a
// slider panel, a popup menu). A left press opens it, a press while open closes it for good, and
// losing the focus closes it; the derived class finds, places, shows and hides the part.
#include "QNFramework/Controls/StockControl.h"

namespace QN {

class LDropDownControl : public LStockControl<LDropDownControl, LControl> {
public:
    LDropDownControl(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    // Closes an open part on every request, also when the control already holds the focus.
    QNRESULT SetFocus(bool forward) override;
    // Only the rise of the left button: it opens, unless the same press closed the part.
    void OnConditionsChange(const RCPtr<LConditionsParam>& param) override;
    QNRESULT KillFocus() override;
    QNRESULT Initialize() override;

    virtual bool IsDropDownVisible() = 0;
    virtual QNRESULT ShowDropDown(bool show) = 0;

    bool IsSkippingNextPress() const { return mSkipNextPress; }

protected:
    // The test every derived class applies to its part: present, its own visible flag set and
    // a positive size; ancestors are not asked.
    static bool IsPartShown(const LControl* part);

private:
    QNRESULT OnOwnMouseDown(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);

    // The three steps of one press (focus, mouse-down, button condition) must agree that the
    // press closed the part, or the condition step would open it again at once.
    bool mClosedOnFocus = false;
    bool mSkipNextPress = false;
};

}
