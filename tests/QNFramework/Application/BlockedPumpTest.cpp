// The application's pump for the time the UI thread waits on a desktop helper: its windows keep
// repainting, but no key, click or close request reaches them, and a quit is kept for later.
#include <gtest/gtest.h>

#include "Platform/Window/Offscreen.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/System/ControlFactory.h"
#include "UI/Application.h"

namespace {

using Platform::Window::Event;
using Platform::Window::EventType;
using QN::RCPtr;

// Builds a real application on the offscreen window system and queues input, close, quit and
// expose events for its main window. It then runs one blocked pump and checks three things: only
// the expose had an effect, and the quit is still queued.
TEST(BlockedPump, RepaintsAndDropsInputAndKeepsAQuit)
{
    const RCPtr<QN::LControlFactory> factory = QN::LControlFactory::Create(L"Tolvar");
    ASSERT_EQ(factory->ParseXML(R"(<Quendra_Skin_Definitions><Skins><Skin Name="Only">
      <SubControl Class="FirmwareUpdater.MainControl" Name="mainControl" XPositionAbs="10" YPositionAbs="10"
                  XSizeAbs="300" YSizeAbs="200"/>
    </Skin></Skins></Quendra_Skin_Definitions>)", 0), S_OK);
    Platform::Window::OffscreenWindowSystem system;
    RCPtr<LApplication> app(new LApplication(factory, nullptr, L"tolvar-updater"));
    // The application listens for exit requests on the default notification center, and the
    // IsExitRequested check further down rests on this subscription.
    app->Subscribe(RCPtr<QN::LNotificationDistributor>(QN::GetDefaultNotificationCenter()), QN::kNidAppExitReq);
    // The window system is a local here, so it is detached again at the end of the test after
    // Shutdown.
    app->SetWindowSystem(&system);
    ASSERT_EQ(app->RunApplicationStartup(), S_OK);
    ASSERT_EQ(app->CreateMainWindow(app->GetRendererType()), S_OK);
    app->ShowMainWindow();
    QN::OSWindow* main = QN::OSWindow::FindMainWindow();
    ASSERT_NE(main, nullptr);
    // The cast holds only because the offscreen system made this native window; its presents list
    // records each frame the window showed.
    auto& native = static_cast<Platform::Window::OffscreenWindow&>(*main->GetNativeWindow());
    EXPECT_EQ(QN::GetControlServices().GetTopmostVisibleRootWindow().Get(), main->GetRootWindow().Get());
    // Frames shown before the pump, so any growth afterwards comes from the pump alone.
    const std::size_t paints = native.presents.size();

    const std::uint32_t id = native.Id();
    // The queue holds a mouse press at (5, 5), a key down and a character with code 13, and two
    // close requests. One close request names the window and one names id 0. After those come a
    // quit and an exposed notice, which is the only event that should act.
    for (const Event& event : {
             Event{.type = EventType::MouseButton, .windowId = id, .down = true, .button = 1, .position = {5, 5}},
             Event{.type = EventType::Key, .windowId = id, .virtualKey = 13, .down = true},
             Event{.type = EventType::Character, .windowId = id, .character = 13},
             Event{.type = EventType::CloseRequest, .windowId = id},
             Event{.type = EventType::CloseRequest, .windowId = 0},
             Event{.type = EventType::Quit},
             Event{.type = EventType::Window, .windowId = id, .change = Platform::Window::WindowChange::Exposed},
         })
        system.Push(event);
    // One pass over everything queued.
    QN::GetControlServices().PumpWhileBlocked();

    EXPECT_GT(native.presents.size(), paints) << "the exposed window repainted";
    EXPECT_EQ(main->GetMouseButtons(), 0) << "the press never reached the window";
    // Runs an idle step so that an exit request, had one been posted, would be seen by the check
    // below.
    app->ProcessIdle(true);
    EXPECT_FALSE(app->IsExitRequested()) << "the close requests were dropped";
    Event kept;
    // A zero timeout returns at once. The quit must be the one event still queued, and Pending()
    // of zero shows the pump took the other six.
    ASSERT_TRUE(system.WaitEvent(kept, 0));
    EXPECT_EQ(kept.type, EventType::Quit);
    EXPECT_EQ(system.Pending(), 0u);

    // Shutdown comes before the window system is detached, while the windows still have a system
    // to close against.
    app->Shutdown();
    app->SetWindowSystem(nullptr);
}

}
