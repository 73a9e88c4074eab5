#pragma once
// LMenuListBoxItem ("Framework.MenuItem"): a row of a popup menu. The popup writes everything that
// makes it a menu row (text, separator, sub-menu mark, check mark, shortcut, enabled state); the
// row only shows it, through its "checkBox" and "hotKeyLabel" children when the skin gives them.
#include "QNFramework/Controls/CheckedListBoxItem.h"

namespace QN {

class LLabel;

class LMenuListBoxItem : public LCheckedListBoxItem {
public:
    LMenuListBoxItem(const RCPtr<LControl>& parent, const WString& name) : LCheckedListBoxItem(parent, name) {}

    // The popup treats a refused look as nothing worse than an unchanged row.
    bool SetItemLook(int look, bool exclusive) override;

    // Null when missing or not a label.
    RCPtr<LLabel> GetHotKeyLabel() const;
};

}
