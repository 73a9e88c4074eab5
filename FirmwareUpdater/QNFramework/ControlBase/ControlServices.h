#pragma once
// IControlServices: what controls ask of the running application (factory, default font, clock,
// cursors, main window, screen, global hot keys, default center). The controls library cannot
// link the application, so the application installs an implementation; tests install fakes.
#include <cstdint>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Geometry/PointT.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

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
    // The application clock: milliseconds (a wrapping 32-bit count) and seconds, from one clock.
    virtual std::uint32_t GetMilliseconds() = 0;
    virtual double GetTime() = 0;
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
};

// The installed services, else defaults that answer "none" (and the default center).
IControlServices& GetControlServices();
// The application passes itself (or an adapter) when it starts and null when it goes.
void SetControlServices(IControlServices* services);

}
