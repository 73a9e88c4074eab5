#include "QNFramework/ControlBase/WaitCursor.h"

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/CursorNames.h"
#include "QNFramework/ControlBase/RootWindow.h"

namespace QN {

CAutoWaitCursor::CAutoWaitCursor(const wchar_t* title)
{
    IControlServices& services = GetControlServices();
    mRootWindow = services.GetTopmostVisibleRootWindow();
    if (!mRootWindow)
        mRootWindow = services.GetRootWindowAt(0);
    if (mRootWindow)
        mPreviousCursor = mRootWindow->SetCursor(services.LoadCursor(UI_CURSOR_WAIT));
    try {
        services.SetStatusText(title ? WString(title) : WString(), true);
        // The pass may deliver notifications whose handlers make wait cursors of their own.
        services.ProcessIdle(true);
    } catch (...) {
        // No destructor runs for a scope that never began: the busy cursor would stay up.
        Restore();
        throw;
    }
}

CAutoWaitCursor::~CAutoWaitCursor()
{
    Restore();
}

void CAutoWaitCursor::Restore()
{
    if (mRootWindow)
        mRootWindow->SetCursor(mPreviousCursor);
    GetControlServices().ResetStatusText(false);
}

}
