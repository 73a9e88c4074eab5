#pragma once
// IWindowHost: what a native window needs of the application that owns it (idle passes, the
// list of root windows, the main window's identity, the work area, the saved placement, the
// exit request, a second instance's command line). The application installs one; without it a
// window still works but has no idle passes and saves nothing.
#include "Platform/Profile/PlacementRecord.h"
#include "QNFramework/ObjectBase/RCPtr.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LRootWindow;

class IWindowHost {
public:
    virtual ~IWindowHost() = default;

    // One idle pass of the application; `firstPass` at the start of an idle period. true
    // while it has more to do.
    virtual bool ProcessIdle(bool firstPass) = 0;
    // The application's main root window is this one.
    virtual bool IsMainRootWindow(const LRootWindow* rootWindow) = 0;
    virtual void AddRootWindow(const RCPtr<LRootWindow>& rootWindow) = 0;
    virtual void RemoveRootWindow(const RCPtr<LRootWindow>& rootWindow) = 0;
    // Screen coordinates.
    virtual RectT<int> GetWorkArea() = 0;
    // A later instance's command line, on the UI thread, while the main window takes input.
    virtual void OnCommandLineFromOtherInstance(const WString& commandLine) = 0;
    // Writes "WP" for the main window (by temp file and rename).
    virtual void SaveWindowPlacement(const Platform::Profile::PlacementRecord& record) = 0;
    // The window system's cursor for one of the application's cursor numbers (0: the arrow).
    virtual int GetSystemCursor(int cursor) = 0;
    // The main window's close: "NID_APP_EXIT_REQ" without data, posted to the application's
    // default notification center (the application may refuse to exit).
    virtual void PostExitRequest() = 0;
};

// Null until the application installs its host; the caller keeps it alive while installed.
void SetWindowHost(IWindowHost* host);
IWindowHost* GetWindowHost();

}
