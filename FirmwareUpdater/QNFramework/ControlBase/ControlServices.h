#pragma once
// IControlServices: what controls ask of the running application (factory, default font,
// cursors, the list of root windows, the work area, keys and buttons held, global hot keys,
// default center, status text, idle passes). What a native window tells its application (root
// windows made and gone, placement, exit) is IWindowHost's; the clock is IApplicationServices'. The controls library cannot
// link the application, so the application installs an implementation; tests install fakes.
#include <cstdint>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/ObjectBase/Result.h"
#include "QNFramework/Utilities/Geometry/PointT.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace Platform::Window {
class WindowSystem;
}

namespace QN {

class LClipboard;
class LControlFactory;
class LFont;
class LGlobalHotKeyManager;
class LNotificationCenter;
class LRootWindow;

class IControlServices {
public:
    virtual ~IControlServices() = default;

    // Null while the application has none; controls then have no string tables and no children.
    virtual RCPtr<LControlFactory> GetControlFactory() = 0;
    // The font of a control that inherits from nobody; null when there is none.
    virtual RCPtr<LFont> GetDefaultFont() = 0;
    // A cursor by identifier ("UI_CURSOR_ARROW"); 0 for none.
    virtual int LoadCursor(const WString& id) = 0;
    // The first root window of the application; null before the main window exists.
    virtual RCPtr<LRootWindow> GetMainRootWindow() = 0;
    // The usable part of the screen, in screen coordinates.
    virtual RectT<int> GetWorkArea() = 0;
    // The pointer in screen coordinates.
    virtual PointT<int> GetCursorPos() = 0;
    virtual RCPtr<LGlobalHotKeyManager> GetGlobalHotKeys() = 0;
    virtual RCPtr<LNotificationCenter> GetDefaultNotificationCenter() = 0;

    // What root windows ask beyond that. Not pure: an application without windows (and a test
    // that needs none) answers "none".
    // The application's root windows, the main window's first.
    virtual int GetRootWindowCount() { return 0; }
    virtual RCPtr<LRootWindow> GetRootWindowAt(int index);
    // Searched from the last to the first; -1 when the window is not listed.
    virtual int IndexOfRootWindow(const LRootWindow* window);
    // The modifier keys held now: Ctrl 1, Shift 8, Alt 64.
    virtual int GetKeyModifiers() { return 0; }
    // The mouse buttons held now: 1 left, 2 middle, 4 right.
    virtual int GetMouseButtons() { return 0; }

    // What the wait cursor and the file chooser ask. Not pure either, for the same reason.
    // The last shown root window of the list (the window layer knows no stacking order).
    virtual RCPtr<LRootWindow> GetTopmostVisibleRootWindow();
    // The status bar's text; E_FAIL while there is no status bar.
    virtual QNRESULT SetStatusText(const WString&, bool /*immediate*/) { return E_FAIL; }
    virtual QNRESULT ResetStatusText(bool /*immediate*/) { return E_FAIL; }
    // Called again and again while the UI thread waits on something outside the program (the
    // desktop's file chooser): the windows repaint what is exposed, but take no input, so
    // nothing that the wait belongs to can be clicked again underneath it.
    virtual void PumpWhileBlocked() {}
    // One idle pass of the application; `firstPass` at the start of an idle period. true while
    // anything is still queued. The native windows' run loop and the busy cursor call it.
    virtual bool ProcessIdle(bool /*firstPass*/) { return false; }

    // The application's clipboard; null without an application.
    virtual RCPtr<LClipboard> GetClipboard();
    // The desktop the windows live on; null before the main window is made and in the quiet
    // runs, which never open one.
    virtual Platform::Window::WindowSystem* GetWindowSystem() { return nullptr; }
};

// The installed services, else defaults that answer "none" (and the default center).
IControlServices& GetControlServices();
// The application passes itself (or an adapter) when it starts and null when it goes.
void SetControlServices(IControlServices* services);

}
