/*
 * Controls reach the application's services through GetControlServices: the object installed by
 * SetControlServices if there is one, otherwise a built-in object that answers with nulls, zeros
 * and a fixed screen. SetControlServices stores the pointer with release order and
 * GetControlServices loads it with acquire order, so a thread that sees the pointer also sees the
 * installed object's setup. The root window, clipboard and topmost-window defaults declared in the
 * header answer "none" here.
 */
#include "QNFramework/ControlBase/ControlServices.h"

#include <atomic>

#include "Platform/Clock/Clock.h"
#include "QNFramework/ControlBase/Clipboard.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Notification/NotificationCenter.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/Utilities/Graphics/Font.h"

namespace QN {

namespace {

// What controls get before an application exists: no factory, no font, no window; the
// system's monotonic clock; a 1024 x 768 screen.
class NoApplicationServices final : public IControlServices {
public:
    RCPtr<LControlFactory> GetControlFactory() override { return nullptr; }
    RCPtr<LFont> GetDefaultFont() override { return nullptr; }
    int LoadCursor(const WString&) override { return 0; }
    RCPtr<LRootWindow> GetMainRootWindow() override { return nullptr; }
    RectT<int> GetWorkArea() override { return {0, 0, 1024, 768}; }
    PointT<int> GetCursorPos() override { return {}; }
    RCPtr<LGlobalHotKeyManager> GetGlobalHotKeys() override { return nullptr; }
    // The QN:: qualification calls the free function; unqualified, the name would find this member
    // and call itself.
    RCPtr<LNotificationCenter> GetDefaultNotificationCenter() override { return QN::GetDefaultNotificationCenter(); }
};

// One instance for the whole process, so GetControlServices always has an object to return and
// never hands out null.
NoApplicationServices gNoApplication;
std::atomic<IControlServices*> gInstalled{nullptr};

}

int IControlServices::IndexOfRootWindow(const LRootWindow* window)
{
    // Uses the virtual count and accessor, so a subclass that overrides only those two gets this
    // search; with the defaults the count is 0 and the answer is -1.
    for (int i = GetRootWindowCount() - 1; i >= 0; --i)
        if (GetRootWindowAt(i).Get() == window)
            return i;
    return -1;
}

// Out of line, so that the header serves files that never see a root window's definition.
RCPtr<LRootWindow> IControlServices::GetRootWindowAt(int)
{
    return nullptr;
}

RCPtr<LClipboard> IControlServices::GetClipboard()
{
    return nullptr;
}

RCPtr<LRootWindow> IControlServices::GetTopmostVisibleRootWindow()
{
    return nullptr;
}

IControlServices& GetControlServices()
{
    IControlServices* installed = gInstalled.load(std::memory_order_acquire);
    return installed ? *installed : gNoApplication;
}

void SetControlServices(IControlServices* services)
{
    // Null uninstalls, and later calls fall back to the built-in defaults; nothing here deletes
    // the object passed in.
    gInstalled.store(services, std::memory_order_release);
}

}
