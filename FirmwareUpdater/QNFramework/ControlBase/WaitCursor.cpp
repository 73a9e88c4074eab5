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
    if (mRootWindow && mRootWindow->GetOSServices()) {
        mPreviousCursor = mRootWindow->SetCursor(services.LoadCursor(UI_CURSOR_WAIT));
        mCursorSet = true;
    }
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
    IControlServices& services = GetControlServices();
    if (mCursorSet) {
        // The cursor is one for the whole program, not one per window: when the busy window lost
        // its native window during the scope (a dialog closed meanwhile), any window that still
        // has one puts the cursor back, or the busy cursor would stay up over all of them.
        RCPtr<LRootWindow> window = mRootWindow;
        if (!window->GetOSServices())
            window = services.GetTopmostVisibleRootWindow();
        for (int i = 0; (!window || !window->GetOSServices()) && i < services.GetRootWindowCount(); ++i)
            window = services.GetRootWindowAt(i);
        if (window && window->GetOSServices())
            window->SetCursor(mPreviousCursor);
    }
    services.ResetStatusText(false);
}

}
