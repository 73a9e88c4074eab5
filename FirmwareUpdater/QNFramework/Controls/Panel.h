#pragma once
// LPanel ("Framework.Panel", "Framework.ScrollChannel", "Framework.ComboSlider.DropDownPanel"):
// the plain container. A scroll view that is also a keyboard and focus scope for its children:
// it hands its parent's sibling keys down to them, passes keys they left upwards, and moves the
// focus with Tab among them without wrapping round inside itself.
#include "QNFramework/Controls/ScrollView.h"

namespace QN {

class LPanel : public LStockControl<LPanel, LScrollView> {
public:
    LPanel(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    // A panel with a parent stops at its last (or first) child instead of wrapping round.
    RCPtr<LControl> GetNextFocusTarget(const RCPtr<LControl>& child, bool backwards) override;
    // Own children's sibling keys first; then the parent, or at the top the application's hot keys.
    void OnChildKey(const RCPtr<LKeyParam>& key) override;
    void MoveFocus(const RCPtr<LKeyParam>& key) override;
    // 0; the base's failure as it is; E_FAIL for a runtime error while subscribing. A failed
    // subscription is thrown.
    QNRESULT Initialize() override;

private:
    QNRESULT OnParentSiblingKey(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
};

}
