#pragma once
// LListBoxItem ("Framework.ListBoxItem", "Framework.OverlayButton"): a row of a list box, or a
// button standing on its own. Its look comes from a list of 14 by state, separator and sub-menu;
// inside a drop-down list it hands a capture that starts on it to the list.
#include "QNFramework/Controls/StockControl.h"

namespace QN {

class LListBoxItem : public LControl {
public:
    static constexpr int kLookNormal = 0;
    static constexpr int kLookHover = 1;
    static constexpr int kLookPressed = 2;
    static constexpr int kSubMenuOffset = 3;
    static constexpr int kLookDisabled = 6;
    static constexpr int kOnOffset = 7;
    static constexpr int kLookSeparator = 13;

    LListBoxItem(const RCPtr<LControl>& parent, const WString& name) : LControl(parent, name) {}

    void OnValueChanged() override { UpdateLook(); }
    void OnConditionsChange(const RCPtr<LConditionsParam>&) override { UpdateLook(); }
    QNRESULT PostInitialize() override;
    void GetToolTipText(WString& out) const override;
    QNRESULT BeginMouseCapture(int button, int x, int y) override;

    virtual int GetLookIndex() const;

    QNRESULT UpdateLook();
    void SetSeparator(bool separator);
    // Set by the owning list; the caller updates the look.
    void SetSubMenu(bool subMenu) { mSubMenu = subMenu; }
    void SetForwardCapture(bool forward) { mForwardCapture = forward; }

    bool IsOn() const { return GetValue() >= 0.5; }
    bool IsSubMenu() const { return mSubMenu; }
    bool IsSeparator() const { return mSeparator; }
    bool ForwardsCapture() const { return mForwardCapture; }

private:
    bool mSubMenu = false;
    bool mForwardCapture = false;
    bool mSeparator = false;
};

}
