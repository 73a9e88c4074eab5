#pragma once
// LLabel ("Framework.Label"): static text. It never takes the focus, whatever the skin says,
// and offers its own text as tool tip while its look cuts it off.
#include "QNFramework/Controls/StockControl.h"

namespace QN {

class LLabel : public LControl {
public:
    LLabel(const RCPtr<LControl>& parent, const WString& name) : LControl(parent, name) {}

    QNRESULT PostInitialize() override;
    void GetToolTipText(WString& out) const override;
};

}
