#include "QNFramework/ControlBase/WindowEventPump.h"

#include "QNFramework/ControlBase/Clipboard.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ControlBase/WindowHost.h"
#include "QNFramework/Notification/NotificationCenterManager.h"

namespace QN {

using Platform::Window::Event;
using Platform::Window::EventType;

bool LWindowEventPump::Dispatch(const Event& event)
{
    switch (event.type) {
    case EventType::Quit:
        return false;
    case EventType::Wake:
        // A notification was posted from another thread: the idle pass delivers it.
        return true;
    case EventType::CloseRequest:
        if (event.windowId == 0) {
            // The session asks to quit: as the main window's close, so an update may refuse.
            if (OSWindow* main = OSWindow::FindMainWindow())
                main->RequestClose();
            else if (IWindowHost* host = GetWindowHost())
                host->PostExitRequest();
            return true;
        }
        break;
    case EventType::ClipboardChanged:
        // Another program took the clipboard: what this one kept of it is gone.
        if (const RCPtr<LClipboard> clipboard = GetControlServices().GetClipboard())
            clipboard->OnClipboardChanged();
        return true;
    case EventType::DisplayChanged:
        // Every window repaints whole.
        OSWindow::ForEach([&event](OSWindow& window) { window.HandleEvent(event); });
        return true;
    default:
        break;
    }
    OSWindow* window = OSWindow::FromId(event.windowId);
    if (!window)
        return true;
    return window->HandleEvent(event);
}

bool LWindowEventPump::TickWanted()
{
    if (LNotificationCenterManager::GetInstance()->WantsIdleTime())
        return true;
    bool wanted = false;
    OSWindow::ForEach([&wanted](OSWindow& window) {
        if (const RCPtr<LRootWindow>& root = window.GetRootWindow(); root && root->WantsIdleTime())
            wanted = true;
    });
    return wanted;
}

LWindowEventPump::Outcome LWindowEventPump::Run(const std::function<bool(int)>& idle,
                                                const std::function<bool()>& ended)
{
    int idleCount = 0;
    std::uint32_t nextTick = mSystem.NowMs() + kTickMs;
    for (;;) {
        if (ended())
            return Outcome::Ended;
        // The tick counts as a message even while events keep coming, so timed behaviour runs.
        const std::uint32_t now = mSystem.NowMs();
        int untilTick = int(std::int32_t(nextTick - now));
        if (untilTick <= 0) {
            nextTick = now + kTickMs;
            untilTick = kTickMs;
            idleCount = 0;
        }
        // Idle passes while the application asks for them; they deliver posted notifications,
        // which invalidate, so pending windows are painted once more before the wait.
        if (idleCount < kMaxIdlePasses) {
            while (idleCount < kMaxIdlePasses) {
                const bool more = idle(idleCount);
                ++idleCount;
                if (ended())
                    return Outcome::Ended;
                if (!more)
                    idleCount = kMaxIdlePasses;
            }
            OSWindow::PaintPendingWindows();
            if (ended())
                return Outcome::Ended;
        }
        // Wait for the first event or the tick, then take whatever else is waiting. With nothing
        // listening to the tick the first wait has no limit, and the tick restarts from the
        // event that ends it.
        Event event;
        bool activity = false;
        for (int wait = TickWanted() ? untilTick : Platform::Window::kWaitForever; mSystem.WaitEvent(event, wait);
             wait = 0) {
            if (wait == Platform::Window::kWaitForever)
                nextTick = mSystem.NowMs() + kTickMs;
            if (event.type == EventType::Quit)
                return Outcome::Quit;
            if (Dispatch(event))
                activity = true;
            if (ended())
                return Outcome::Ended;
            // Events that keep coming must not starve the idle passes that deliver what was
            // posted (an exit request among it): the tick ends the burst.
            if (std::int32_t(nextTick - mSystem.NowMs()) <= 0)
                break;
        }
        OSWindow::PaintPendingWindows();
        if (activity)
            idleCount = 0;
    }
}

}
