#include "QNFramework/ControlBase/WaitCursor.h"

#include "QNFramework/ControlBase/RootWindow.h"

namespace QN {

CAutoWaitCursor::CAutoWaitCursor(const wchar_t*) {}

CAutoWaitCursor::~CAutoWaitCursor() = default;

}
