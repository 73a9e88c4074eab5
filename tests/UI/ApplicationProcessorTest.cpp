// The updater's application with its update processor: an automatic start that runs the transfer
// and holds off the exit, and the close request while a transfer runs or not.
#include <gtest/gtest.h>

#include <string>

#include "Engine/ProcessorFixture.h"
#include "Platform/Profile/PlacementRecord.h"
#include "Platform/Window/Offscreen.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Controls/StockControl.h"
#include "QNFramework/Notification/Notification.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/Utilities/Storage/Utf8.h"
#include "UI/Application.h"

namespace {

using QN::RCPtr;
using QN::WString;
using Engine = LUpdateEngineInterface;
using EngineTest::ProcessorTest;


TEST_F(ProcessorTest, AnAutomaticStartRunsUntilTheProcessorGoesAndHoldsOffExit)
{
    Plug("mode=update;ack-delay-ms=100");
    RCPtr<LApplication> app(new LApplication(nullptr, nullptr, (L"app -START_UPDATE_AUTOMATICALLY " + ImageOption()).c_str()));
    app->SetEngineFactory([] {
        RCPtr<LUpdateEngineInterface> made = CreateUpdateEngine();
        RCPtr<LUpdateEngine>::DynamicCast(made)->SetWaitTimes(100, 2000);
        return made;
    });
    // The window would show the progress; the transfer runs meanwhile.
    app->ForceAutomaticStart();
    EXPECT_EQ(app->RunApplicationStartup(), S_OK);
    const RCPtr<LUpdateEngineInterface> engine = app->GetUpdateProcessor()->GetEngine();
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_UPDATING);
    EXPECT_FALSE(app->CanExit());
    app->Receive(nullptr, QN::LNotification::Create(L"NID_APP_EXIT_REQ"));
    EXPECT_FALSE(app->IsExitRequested()) << "no exit while the keyboard is being written";

    // Tearing down stops the transfer and waits for its worker first.
    app = nullptr;
    EXPECT_NE(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_IN_PROGRESS);
    EXPECT_NE(engine->GetDeviceState(), Engine::DEVICE_STATE_UPDATING);
    EXPECT_LT(Recorded().size(), MakeImage(3000).size());
}


// The exit request as the main window's close sends it: refused while the keyboard is being
// written (the window stays, nothing is saved); granted otherwise, when the loop ends, the main
// window closes and leaves its placement behind.
TEST_F(ProcessorTest, TheCloseRequestEndsTheRunOnlyWhileNoUpdateRuns)
{
    const RCPtr<QN::LControlFactory> factory = QN::LControlFactory::Create(L"Tolvar");
    ASSERT_EQ(factory->ParseXML(R"(<Quendra_Skin_Definitions><Skins><Skin Name="Only">
      <SubControl Class="FirmwareUpdater.MainControl" Name="mainControl" XPositionAbs="40" YPositionAbs="30"
                  XSizeAbs="200" YSizeAbs="100" XMinSizeAbs="200" YMinSizeAbs="100" XMaxSizeAbs="200" YMaxSizeAbs="100"/>
    </Skin></Skins></Quendra_Skin_Definitions>)", 0), S_OK);
    // The skin has none of the window's children, so a plain control stands in for the main
    // control (the first registration of a class holds); the processor then answers the exit
    // question.
    factory->RegisterControlCreateFunction(L"FirmwareUpdater.MainControl", &QN::CreateStockControl<QN::LControl>);
    const std::string section = QN::ToUtf8(WString(QN::GetWindowClassName()));
    struct Case {
        const char* keyboard;
        bool updating;
    };
    for (const Case c : {Case{"mode=update;ack-delay-ms=100", true}, Case{"version=1.0.9", false}}) {
        SCOPED_TRACE(c.keyboard);
        Plug(c.keyboard);
        Platform::Window::OffscreenWindowSystem system;
        RCPtr<LApplication> app(new LApplication(factory, nullptr, (L"app -START_UPDATE_AUTOMATICALLY " + ImageOption()).c_str()));
        app->SetWindowSystem(&system);
        ASSERT_EQ(app->RunApplicationStartup(), S_OK);
        ASSERT_EQ(app->CreateMainWindow(app->GetRendererType()), S_OK);
        const RCPtr<QN::LRootWindow> root = RCPtr<QN::LRootWindow>::DynamicCast(app->GetRootWindow(0));
        ASSERT_TRUE(root);
        ASSERT_EQ(root->CreateRootControl(app->GetMainControlName()), S_OK);
        app->ShowMainWindow();
        EXPECT_EQ(app->GetUpdateProcessor()->GetEngine()->GetDeviceState() == Engine::DEVICE_STATE_UPDATING, c.updating);

        QN::GetDefaultNotificationCenter()->PostNotification(QN::LNotification::Create(QN::kNidAppExitReq));
        if (c.updating) {
            app->ProcessIdle(true);
            EXPECT_FALSE(app->IsExitRequested());
            EXPECT_NE(QN::OSWindow::FindMainWindow(), nullptr);
        } else {
            app->RunMessageLoop();
            EXPECT_TRUE(app->IsExitRequested());
            EXPECT_EQ(QN::OSWindow::FindMainWindow(), nullptr) << "closed by the granted exit";
        }
        app->Shutdown();
        app = nullptr;
        const auto saved = Platform::Profile::LoadPlacement(section);
        EXPECT_EQ(saved.has_value(), !c.updating) << "no placement from the tear-down";
        if (saved) {
            EXPECT_EQ(*saved, (Platform::Profile::PlacementRecord{.left = 40, .top = 30, .right = 240, .bottom = 130}));
        }
        keyboard.reset();
    }
}

}
