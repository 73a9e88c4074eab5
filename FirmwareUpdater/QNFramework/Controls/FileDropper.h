#pragma once
// LFileDropper ("Framework.FileDropper"): a token the user picks up with the left button, drags
// over the window and drops on another control. The control's drag machinery moves it and
// delivers the drop; the dropper switches that on at the press and leaves its parent afterwards.
#include "QNFramework/Controls/StockControl.h"

namespace QN {

class LFileDropper : public LControl {
public:
    LFileDropper(const RCPtr<LControl>& parent, const WString& name) : LControl(parent, name) {}

    // The press makes the next movement a drag over drop targets.
    void OnConditionsChange(const RCPtr<LConditionsParam>& param) override;
    // The drop is delivered, then the dropper leaves its parent (hidden now, closed later).
    void OnDragEnd() override;
    QNRESULT PostInitialize() override;
};

}
