/*
 * Every look change counts as accepted: the row passes it to the checked row and returns true. It
 * also finds the shortcut label among its children by name.
 */
#include "QNFramework/Controls/MenuListBoxItem.h"

#include "QNFramework/Controls/Label.h"

namespace QN {

bool LMenuListBoxItem::SetItemLook(int look, bool exclusive)
{
    LCheckedListBoxItem::SetItemLook(look, exclusive);
    return true;
}

RCPtr<LLabel> LMenuListBoxItem::GetHotKeyLabel() const
{
    return RCPtr<LLabel>::DynamicCast(FindChildControl(L"hotKeyLabel"));
}

}
