/*
 * Keeps labels out of the focus order and uses the shared tool-tip rule.
 */
#include "QNFramework/Controls/Label.h"

namespace QN {

QNRESULT LLabel::PostInitialize()
{
    SetNotFocusable(true);
    return S_OK;
}

void LLabel::GetToolTipText(WString& out) const
{
    GetToolTipOrOwnText(*this, out);
}

}
