#include "QNFramework/ControlBase/Control.h"

namespace QN {

// Pointer input is not handled yet: every event is left to the caller.
QNRESULT LControl::OnMouseEnter() { return S_OK; }
QNRESULT LControl::OnMouseLeave() { return S_OK; }
QNRESULT LControl::OnMouseDown(const RCPtr<LMouseButtonParam>&) { return S_FALSE; }
QNRESULT LControl::OnMouseMove(const RCPtr<LPointWithModifiersParam>&) { return S_OK; }
QNRESULT LControl::OnMouseUp(const RCPtr<LMouseButtonParam>&) { return S_FALSE; }
QNRESULT LControl::BeginMouseCapture(int, int, int) { return S_FALSE; }
QNRESULT LControl::OnMouseWheel(const RCPtr<LMouseWheelParam>&) { return S_FALSE; }
QNRESULT LControl::OnMouseHWheel(const RCPtr<LMouseWheelParam>&) { return S_FALSE; }
void LControl::FindToolTipControl(RCPtr<LControl>& out) { out = RCPtr<LControl>(this); }
QNRESULT LControl::ShowToolTip(bool) { return S_FALSE; }

}
