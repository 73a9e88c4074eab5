#pragma once
// IWindowHost: what a native window tells the application that owns it (root windows made and
// gone, the saved placement, the exit request, a second instance's command line) and the system
// cursors it asks for. The application installs one; without it a window still works but has no
// application idle passes (it delivers its own root window's notifications) and saves nothing.
// The idle pass itself, which root window is the main one, and the work area, are asked where
// controls ask them (IControlServices).
#include "Platform/Profile/PlacementRecord.h"
#include "QNFramework/ObjectBase/RCPtr.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LRootWindow;

class IWindowHost {
public:
    virtual ~IWindowHost() = default;

    virtual void AddRootWindow(const RCPtr<LRootWindow>& rootWindow) = 0;
    virtual void RemoveRootWindow(const RCPtr<LRootWindow>& rootWindow) = 0;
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
