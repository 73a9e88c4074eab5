#pragma once
// LCheckedListBoxItem ("Framework.CheckedListBoxItem"): a list row with a "checkBox" button that
// shows the item's check mark or icon. The box stays out of the focus order, shows the row's tool
// tip and keeps the row lit while the pointer is over it.
#include "QNFramework/Controls/Button.h"
#include "QNFramework/Controls/ListBoxItem.h"

namespace QN {

class LCheckedListBoxItem : public LStockControl<LCheckedListBoxItem, LListBoxItem> {
public:
    LCheckedListBoxItem(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    QNRESULT Initialize() override;

    // The row's own look always alone; the box's too when it is created and shown. False when
    // the row refused the look.
    virtual bool SetItemLook(int look, bool exclusive);

    // 1 before the item is created or without a box.
    QNRESULT SetCheckBoxLook(int look, bool exclusive);
    // Null when missing or not a button.
    RCPtr<LButton> GetCheckBoxChild() const;

    void SetCheckBoxShown(bool shown) { mCheckBoxShown = shown; }
    bool IsCheckBoxShown() const { return mCheckBoxShown; }

private:
    QNRESULT OnCheckBoxHoverChanged(const RCPtr<LNotificationDistributor>& source,
                                    const RCPtr<LNotification>& notification);

    bool mCheckBoxShown = false;
};

}
