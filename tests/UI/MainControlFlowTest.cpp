// The update as a person makes it through the window, against the simulated keyboard: clicks on
// the shown buttons, the keyboard switched off and on in between, and the window's answer after
// each step. The engine's notifications arrive through the application's idle passes.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "MainControlFixture.h"
#include "Platform/Process/Process.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "support/FakeDesktopTool.h"

namespace MainControlTest {
namespace {

using namespace Texts;
using Platform::Midi::SimMode;

class FlowTest : public MainControlFixture {
protected:
    // The window's close box; `gone`: another client destroyed the window on the display.
    void CloseBox(bool gone)
    {
        Platform::Window::Event close{.type = Platform::Window::EventType::CloseRequest, .windowGone = gone};
        OSWindow::FindMainWindow()->HandleEvent(close);
        Settle();
    }
    void Stop()
    {
        main = nullptr;
        app->Shutdown();
        root = nullptr;
        app = nullptr;
        keyboard.reset();
    }
};

const wchar_t* const kNotFoundInUpdateMode = L"Tolvar device not found in update mode.";
const char* const kExitRefusedBox = "Update in Progress: A firmware update is in progress. Please wait until it has "
                                    "finished before closing this application.";

TEST_F(FlowTest, AnOldKeyboardIsUpdatedAndShowsItsNewVersion)
{
    Plug("version=1.0.8");
    Start(ImageOption());
    Settle();
    EXPECT_EQ(Text(L"labelFileFirmwareVersion"), WString(L"Update Firmware Version: 1.0.9"));
    EXPECT_EQ(Text(L"labelDeviceFirmwareVersion"), WString(L"Device Firmware Version: 1.0.8"));
    EXPECT_TRUE(Shown(L"labelDeviceFirmwareVersion"));
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PR);
    EXPECT_TRUE(Shown(L"buttonExit"));

    // The instruction and NEXT; nothing is sent to the keyboard yet.
    Click(L"buttonUpdateFirmware");
    Settle();
    EXPECT_EQ(main->GetEngine()->GetDeviceState(), Engine::DEVICE_STATE_ENTERING_UPDATE_MODE);
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), P6);
    EXPECT_FALSE(Shown(L"buttonUpdateFirmware"));

    // NEXT before the keyboard was restarted changes nothing; the user may click again.
    Click(L"buttonManualDeviceReadyForUpdateButton");
    Settle();
    EXPECT_EQ(main->GetEngine()->GetDeviceState(), Engine::DEVICE_STATE_ENTERING_UPDATE_MODE);
    EXPECT_TRUE(Shown(L"buttonManualDeviceReadyForUpdateButton"));

    keyboard->PowerCycle(SimMode::Update);
    Click(L"buttonManualDeviceReadyForUpdateButton");
    EXPECT_TRUE(main->IsUpdateRunning());
    FinishTransfer();
    EXPECT_EQ(main->GetEngine()->GetUpdateStatus(false), Engine::UPDATE_STATUS_COMPLETED);
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PT);
    EXPECT_TRUE(Shown(L"buttonManualDeviceHasUpdatedRescanButton"));
    EXPECT_TRUE(Shown(L"buttonExit"));
    EXPECT_FALSE(Shown(L"buttonReinitialize"));
    EXPECT_TRUE(main->CanExit());

    // NEXT before the power cycle finds the keyboard still in update mode: it says so, where it
    // once changed nothing and the click seemed lost; RESTART and NEXT are offered.
    Click(L"buttonManualDeviceHasUpdatedRescanButton");
    Settle();
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PU);
    EXPECT_TRUE(Shown(L"buttonReinitialize"));
    EXPECT_TRUE(Shown(L"buttonManualDeviceHasUpdatedRescanButton"));

    keyboard->PowerCycle(SimMode::Normal);
    Click(L"buttonManualDeviceHasUpdatedRescanButton");
    Settle();
    EXPECT_FALSE(main->IsUpdateRunning());
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PS);
    EXPECT_EQ(Text(L"labelDeviceFirmwareVersion"), WString(L"Device Firmware Version: 1.0.9"));
    EXPECT_TRUE(Shown(L"labelDeviceFirmwareVersion"));
    EXPECT_FALSE(Shown(L"buttonReinitialize"));
    EXPECT_FALSE(Shown(L"buttonManualDeviceHasUpdatedRescanButton"));
    EXPECT_TRUE(Shown(L"buttonExit"));

    Click(L"buttonExit");
    Settle();
    EXPECT_TRUE(app->IsExitRequested());
    EXPECT_EQ(slept, 0u) << "the skin has the rescan button: no polling";
}

// Where a step hides the focused button, the focus goes to the button that carries the flow on:
// it fell to EXIT, and the user's next Enter ended the program in the middle of the update. Across
// the transfer, which shows none, it waits for the next one shown.
TEST_F(FlowTest, TheFocusFollowsTheFlowNeverToExit)
{
    struct Case {
        const char* keyboard;
        const wchar_t* focusedAfter; // after the click on UPDATE FIRMWARE and the transfer, if any
    };
    const Case cases[] = {
        {"version=1.0.8", L"buttonManualDeviceReadyForUpdateButton"},
        {"mode=update", L"buttonManualDeviceHasUpdatedRescanButton"},
        {"mode=update;fault=abort-after:1", L"buttonReinitialize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyboard);
        Plug(c.keyboard);
        Start(ImageOption());
        Settle();
        // A click focuses the button it lands on.
        Child(L"buttonUpdateFirmware")->SetFocus(true);
        ASSERT_TRUE(Child(L"buttonUpdateFirmware")->HasFocus());
        Click(L"buttonUpdateFirmware");
        Settle();
        if (main->IsUpdateRunning())
            FinishTransfer();
        EXPECT_TRUE(Child(c.focusedAfter)->HasFocus());
        EXPECT_FALSE(Child(L"buttonExit")->HasFocus());
    }
}

TEST_F(FlowTest, ATransferThatDoesNotCompleteOffersRestart)
{
    struct Case {
        const char* keyboard;
        const wchar_t* process;  // nullptr: the process label is hidden
        const wchar_t* cannot;   // nullptr: the cannot-update label is hidden
        int device;
    };
    const Case cases[] = {
        {"mode=update;fault=abort-after:2", PA, nullptr, Engine::DEVICE_STATE_IN_UPDATE_MODE},
        {"mode=update;fault=no-start-ack", nullptr, C0, Engine::DEVICE_STATE_CANNOT_UPDATE},
        {"mode=update;fault=stop-after:1", nullptr, C4, Engine::DEVICE_STATE_CANNOT_UPDATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyboard);
        Plug(c.keyboard);
        Start(ImageOption());
        Settle();
        // Already in update mode: the button starts the transfer at once.
        Click(L"buttonUpdateFirmware");
        FinishTransfer();
        EXPECT_FALSE(main->IsUpdateRunning());
        EXPECT_EQ(main->GetEngine()->GetDeviceState(), c.device);
        EXPECT_EQ(Shown(L"labelUpdateProcessInformation"), c.process != nullptr);
        if (c.process) {
            EXPECT_EQ(Text(L"labelUpdateProcessInformation"), c.process);
        }
        EXPECT_EQ(Shown(L"labelDeviceCannotUpdateError"), c.cannot != nullptr);
        if (c.cannot) {
            EXPECT_EQ(Text(L"labelDeviceCannotUpdateError"), c.cannot);
        }
        EXPECT_TRUE(Shown(L"buttonReinitialize"));
        EXPECT_TRUE(Shown(L"buttonExit"));

        // RESTART: a new engine looks again and the display follows it.
        const RCPtr<Engine> before = main->GetEngine();
        keyboard->PowerCycle(SimMode::Update);
        Click(L"buttonReinitialize");
        Settle();
        EXPECT_NE(main->GetEngine().Get(), before.Get());
        EXPECT_EQ(main->GetEngine()->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);
        EXPECT_TRUE(Shown(L"buttonUpdateFirmware"));
        EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PR);

        main = nullptr;
        app->Shutdown();
        root = nullptr;
        app = nullptr;
        keyboard.reset();
    }
}

TEST_F(FlowTest, ATransferStartedFromTheCommandLineEndsWithTheSwitchOffInstruction)
{
    // The keyboard holds its acknowledges until the window has been looked at mid-transfer.
    Plug("mode=update;answers=hold");
    Start(L"-START_UPDATE_AUTOMATICALLY " + ImageOption());
    ASSERT_EQ(main->GetEngine()->GetDeviceState(), Engine::DEVICE_STATE_UPDATING);
    EXPECT_TRUE(main->IsUpdateRunning());
    EXPECT_FALSE(app->CanExit());
    GetDefaultNotificationCenter()->PostNotification(LNotification::Create(kNidAppExitReq));
    Settle();
    EXPECT_FALSE(app->IsExitRequested()) << "no exit while the keyboard is written";

    keyboard->ReleaseAnswers();
    FinishTransfer();
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PT);
    EXPECT_FALSE(Shown(L"buttonReinitialize"));
    EXPECT_TRUE(app->CanExit());
}

TEST_F(FlowTest, RestartWithSilentStoredStartsTheTransferAndReturnsAtOnce)
{
    // The window shows under -SILENT because no keyboard was there.
    Plug("mode=absent;answers=hold");
    Start(L"-SILENT " + ImageOption());
    Settle();
    EXPECT_EQ(Text(L"labelDeviceInformation"), D1);
    EXPECT_TRUE(Shown(L"buttonScanForDevice"));

    keyboard->PowerCycle(SimMode::Update);
    testing::internal::CaptureStderr();
    main->Reinitialize();
    const std::string errors = testing::internal::GetCapturedStderr();
    // Back before the transfer ended: the window shows its progress.
    EXPECT_EQ(main->GetEngine()->GetDeviceState(), Engine::DEVICE_STATE_UPDATING);
    EXPECT_TRUE(main->IsUpdateRunning());
    EXPECT_EQ(errors, "");
    Settle();
    EXPECT_TRUE(Shown(L"progressBar"));

    keyboard->ReleaseAnswers();
    FinishTransfer();
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PT);
    EXPECT_EQ(GetFrameworkGlobals().mExitCode.load(), 0);
    EXPECT_FALSE(app->IsExitRequested());
}

TEST_F(FlowTest, ScanFindsAKeyboardPluggedInLater)
{
    Plug("mode=absent");
    Start(ImageOption());
    Settle();
    EXPECT_EQ(Text(L"labelDeviceInformation"), D1);
    keyboard->PowerCycle(SimMode::Normal);
    Click(L"buttonScanForDevice");
    Settle();
    EXPECT_EQ(main->GetEngine()->GetDeviceState(), Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE);
    EXPECT_TRUE(Shown(L"buttonUpdateFirmware"));
    EXPECT_FALSE(Shown(L"buttonScanForDevice"));
    EXPECT_EQ(Text(L"labelDeviceFirmwareVersion"), WString(L"Device Firmware Version: 1.0.8"));
}

// ---- steps the simulated keyboard cannot reach, with the scripted engine ----

TEST_F(FlowTest, AKeyboardBackInNormalModeRightAfterTheTransferIsNoDeadEnd)
{
    StartScripted();
    scripted->device = Engine::DEVICE_STATE_IN_UPDATE_MODE;
    Click(L"buttonUpdateFirmware");
    ASSERT_TRUE(main->IsUpdateRunning());
    // It restarted by itself, still on the old firmware.
    scripted->status = Engine::UPDATE_STATUS_COMPLETED;
    scripted->onRefresh = [](ScriptedEngine& e) { e.device = Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE; };
    GetDefaultNotificationCenter()->PostNotification(LNotification::Create(
        kNidFirmwareUpdateCompleted, RCPtr<LRefCountedObject>(new LFirmwareUpdateCompletedNotificationData(true))));
    Settle();
    EXPECT_EQ(scripted->refreshes, 1);
    EXPECT_FALSE(main->IsUpdateRunning());
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PF);
    EXPECT_TRUE(Shown(L"buttonReinitialize")) << "the text asks for RESTART: it must be there";
}

// A skin with only the required children: no ready, rescan or scan button.
const std::string kSkinWithoutManualButtons = R"(<Quendra_Skin_Definitions><Skins><Skin Name="Only">
      <SubControl Class="FirmwareUpdater.MainControl" Name="mainControl" XSizeAbs="400" YSizeAbs="300">
        <SubControl Class="Framework.Button" Name="buttonExit" XSizeAbs="10" YSizeAbs="10"/>
        <SubControl Class="Framework.Button" Name="buttonUpdateFirmware" XSizeAbs="10" YSizeAbs="10"/>
        <SubControl Class="Framework.Button" Name="buttonReinitialize" XSizeAbs="10" YSizeAbs="10"/>
        <SubControl Class="Framework.Label" Name="labelDeviceInformation" XSizeAbs="10" YSizeAbs="10"/>
        <SubControl Class="Framework.Label" Name="labelFirmwareFileInformation" XSizeAbs="10" YSizeAbs="10"/>
        <SubControl Class="Framework.Label" Name="labelUpdateProcessInformation" XSizeAbs="10" YSizeAbs="10"/>
        <SubControl Class="Framework.Label" Name="labelFileFirmwareVersion" XSizeAbs="10" YSizeAbs="10"/>
        <SubControl Class="Framework.Label" Name="labelDeviceFirmwareVersion" XSizeAbs="10" YSizeAbs="10"/>
        <SubControl Class="Framework.Label" Name="labelDeviceCannotUpdateError" XSizeAbs="10" YSizeAbs="10"/>
        <SubControl Class="Framework.ProgressBar" Name="progressBar" XSizeAbs="10" YSizeAbs="10"/>
      </SubControl></Skin></Skins></Quendra_Skin_Definitions>)";

TEST_F(FlowTest, WithoutTheManualButtonsTheWindowPollsAndGivesUpInTime)
{
    StartScripted(kSkinWithoutManualButtons);

    // The update-mode request cannot be waited for (the engine has no such wait): the
    // processor starts again.
    Click(L"buttonUpdateFirmware");
    EXPECT_EQ(scripted->updateModeRequests, 1);
    EXPECT_EQ(scripted->starts, 0);

    // An engine that can wait for update mode is probed until the keyboard shows it, and the
    // transfer starts from the same click.
    scripted->entryType = 4;
    scripted->device = Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE;
    main->RefreshDisplay();
    int modeProbes = 0;
    scripted->onRefresh = [&modeProbes](ScriptedEngine& e) {
        if (++modeProbes == 3)
            e.device = Engine::DEVICE_STATE_IN_UPDATE_MODE;
    };
    Click(L"buttonUpdateFirmware");
    EXPECT_EQ(modeProbes, 3);
    EXPECT_EQ(slept, 1500u);
    EXPECT_EQ(scripted->starts, 1);
    EXPECT_TRUE(main->IsUpdateRunning());
    scripted->onRefresh = nullptr;
    slept = 0;

    // After a success the keyboard is polled every half second for at most ten seconds.
    scripted->status = Engine::UPDATE_STATUS_COMPLETED;
    const int before = scripted->refreshes;
    main->Receive(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter()),
                  LNotification::Create(kNidFirmwareUpdateCompleted,
                                        RCPtr<LRefCountedObject>(new LFirmwareUpdateCompletedNotificationData(true))));
    EXPECT_EQ(scripted->refreshes - before, 20);
    EXPECT_EQ(slept, 20u * 500u);
    EXPECT_FALSE(main->IsUpdateRunning());
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PU);

    // A keyboard that comes back in normal mode ends the polling at once.
    slept = 0;
    int probes = 0;
    scripted->onRefresh = [&probes](ScriptedEngine& e) {
        if (++probes == 3)
            e.device = Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE;
    };
    scripted->needed = false;
    main->Receive(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter()),
                  LNotification::Create(kNidFirmwareUpdateCompleted,
                                        RCPtr<LRefCountedObject>(new LFirmwareUpdateCompletedNotificationData(true))));
    EXPECT_EQ(probes, 3);
    EXPECT_EQ(slept, 1500u);
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PS);
}

// The update button's fall-back restart must not keep the old engine: it holds the keyboard's
// ports, which a port lock then refuses to the new engine's scan, and the keyboard reads as gone.
TEST_F(FlowTest, TheUpdateButtonsRestartLetsGoOfTheOldEngineBeforeTheNewOneScans)
{
    bool firstGone = false;
    bool goneAtScan = false;
    int made = 0;
    Start(
        L"",
        [&]() -> RCPtr<Engine> {
            const RCPtr<ScriptedEngine> engine = ScriptedEngine::Create();
            if (made++ == 0) {
                engine->onGone = [&firstGone] { firstGone = true; };
            } else {
                engine->device = Engine::DEVICE_STATE_NO_DEVICE_FOUND;
                engine->onScan = [&] { goneAtScan = firstGone; };
            }
            return engine;
        },
        kSkinWithoutManualButtons);
    Click(L"buttonUpdateFirmware");
    ASSERT_EQ(made, 2) << "the processor started again";
    EXPECT_TRUE(goneAtScan);
}

// The file menu's chooser: the application's title and filters, one dialog kept so that the
// next choice opens in the last one's folder, and a cancel that changes nothing.
TEST_F(FlowTest, TheFileMenuChoosesTheImageAndACancelChangesNothing)
{
    StartScripted();
    QNTest::FakeDesktop desktop;
    desktop.AddTool("zenity");
    desktop.Answer("/images/v2/tolvar.bin\n");
    Choose(L"NID_MENU_FILE_SELECT");
    EXPECT_EQ(scripted->chosenFile, WString(L"/images/v2/tolvar.bin"));

    scripted->chosenFile = L"unchanged";
    desktop.Answer("", 1);
    Choose(L"NID_MENU_FILE_SELECT");
    EXPECT_EQ(scripted->chosenFile, WString(L"unchanged"));

    const auto calls = desktop.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"zenity", "--file-selection", "--title=Select Firmware File",
                                                  "--file-filter=Firmware Files (*.bin) | *.bin",
                                                  "--file-filter=All files (*.*) | *"}));
    EXPECT_NE(std::find(calls[1].begin(), calls[1].end(), "--filename=/images/v2/"), calls[1].end());
}

TEST_F(FlowTest, NotificationsWithoutTheirDataAreIgnored)
{
    StartScripted();
    Child(L"labelDeviceInformation")->ChangeText(L"kept");
    for (const wchar_t* nid : {kNidDeviceStateChange, kNidFirmwareUpdateProgress, kNidFirmwareUpdateCompleted})
        GetDefaultNotificationCenter()->PostNotification(LNotification::Create(nid));
    GetDefaultNotificationCenter()->PostNotification(
        LNotification::Create(kNidDeviceStateChange, RCPtr<LRefCountedObject>(new LFirmwareUpdateCompletedNotificationData(true))));
    Settle();
    EXPECT_EQ(Text(L"labelDeviceInformation"), WString(L"kept"));
    EXPECT_EQ(scripted->refreshes, 0);
}

// NEXT with the keyboard not yet back in update mode changed nothing on screen, and the click
// seemed lost: the window says that no keyboard was found in update mode, until one is.
TEST_F(FlowTest, NextWithTheKeyboardNotInUpdateModeSaysSo)
{
    for (const bool unplugged : {false, true}) {
        SCOPED_TRACE(unplugged ? "unplugged" : "still in normal mode");
        Plug("version=1.0.8");
        Start(ImageOption());
        Settle();
        Click(L"buttonUpdateFirmware");
        Settle();
        EXPECT_FALSE(Shown(L"labelDeviceCannotUpdateError"));
        if (unplugged)
            keyboard->Unplug();
        Click(L"buttonManualDeviceReadyForUpdateButton");
        Settle();
        EXPECT_EQ(main->GetEngine()->GetDeviceState(), Engine::DEVICE_STATE_ENTERING_UPDATE_MODE);
        EXPECT_TRUE(Shown(L"labelDeviceCannotUpdateError"));
        EXPECT_EQ(Text(L"labelDeviceCannotUpdateError"), kNotFoundInUpdateMode);
        EXPECT_EQ(Text(L"labelUpdateProcessInformation"), P6);
        EXPECT_TRUE(Shown(L"buttonManualDeviceReadyForUpdateButton"));

        keyboard->PowerCycle(SimMode::Update);
        Click(L"buttonManualDeviceReadyForUpdateButton");
        EXPECT_TRUE(main->IsUpdateRunning());
        EXPECT_FALSE(Shown(L"labelDeviceCannotUpdateError"));
        FinishTransfer();
        EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PT);
        Stop();
    }
}

// The keyboard left in update mode with an image that is gone: after RESTART the window showed
// no text at all. It says the image is missing, as it does with the keyboard in normal mode.
TEST_F(FlowTest, AnImageGoneBeforeRestartIsSaidWithTheKeyboardInUpdateMode)
{
    Plug("mode=update;fault=abort-after:1");
    Start(ImageOption());
    Settle();
    Click(L"buttonUpdateFirmware");
    FinishTransfer();
    ASSERT_TRUE(Shown(L"buttonReinitialize"));
    std::filesystem::remove(folder.File("FW_V1_09.bin"));
    Click(L"buttonReinitialize");
    Settle();
    EXPECT_EQ(main->GetEngine()->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);
    EXPECT_TRUE(Shown(L"labelFirmwareFileInformation"));
    EXPECT_EQ(Text(L"labelFirmwareFileInformation"), F1);
    EXPECT_FALSE(Shown(L"labelDeviceInformation"));
    EXPECT_FALSE(Shown(L"buttonUpdateFirmware"));
}

// A close during the transfer is refused with a box over the window that says why: one box
// however often the user asks, while the transfer and its progress go on beneath it. A dismissed
// box is shown again by the next refused close, and the transfer's end takes the box down (it sat
// over the next instruction, saying the opposite).
TEST_F(FlowTest, ACloseDuringTheTransferShowsOneBoxWhileTheTransferGoesOn)
{
    QNTest::FakeDesktop desktop;
    // Up until the test dismisses it; the dismissal is used up by the box it ends.
    desktop.AddTool("zenity", "echo $$ > \"$D/pid-$n\"\n"
                              "while [ ! -e \"$D/dismiss\" ]; do sleep 0.02; done; rm \"$D/dismiss\"");
    Plug("mode=update;answers=hold");
    // The held answers wait for the boxes, which take their time on a busy machine.
    Start(ImageOption(), [] {
        RCPtr<Engine> made = CreateUpdateEngine();
        RCPtr<LUpdateEngine>::DynamicCast(made)->SetWaitTimes(2000, 60000);
        return made;
    });
    Settle();
    auto* window = dynamic_cast<Platform::Window::OffscreenWindow*>(OSWindow::FindMainWindow()->GetNativeWindow());
    ASSERT_TRUE(window);
    window->systemId = 0x2a00007;
    Click(L"buttonUpdateFirmware");
    ASSERT_TRUE(main->IsUpdateRunning());
    // The later requests come while the first box is surely up.
    CloseBox(false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (desktop.Calls().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto pidOfBox = [&](int call) {
        int pid = 0;
        while (!(std::ifstream(desktop.Folder().File("pid-" + std::to_string(call))) >> pid) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pid;
    };
    const int first = pidOfBox(0);
    ASSERT_GT(first, 0);
    for (int request = 0; request < 2; ++request)
        CloseBox(false);
    Choose(L"NID_MENU_FILE_EXIT_REQ");
    EXPECT_FALSE(app->IsExitRequested());

    // Blocks go out and the bar moves while the box is up.
    keyboard->ReleaseAnswers(3);
    const RCPtr<LControl> bar = Child(L"progressBar");
    while (bar->GetValue() <= 0.0 && std::chrono::steady_clock::now() < until) {
        Settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(bar->GetValue(), 0.0);
    ASSERT_EQ(desktop.Calls().size(), 1u) << "one box for four requests";
    EXPECT_EQ(kill(first, 0), 0) << "the first box was replaced";
    EXPECT_EQ(desktop.Calls()[0], (std::vector<std::string>{
                                      "zenity", "--warning", "--title=Update in Progress",
                                      "--text=A firmware update is in progress. Please wait until it has finished "
                                      "before closing this application.",
                                      "--no-markup", "--attach=44040199", "--modal"}));

    // Dismissed, it is shown again by the next refused close (a close before the window has seen
    // the dismissal shows none: the user asks again).
    desktop.Folder().Write("dismiss", "");
    while (desktop.Calls().size() < 2 && std::chrono::steady_clock::now() < until) {
        CloseBox(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(desktop.Calls().size(), 2u) << "no box after the first was dismissed";
    EXPECT_FALSE(app->IsExitRequested());

    const int box = pidOfBox(1);
    ASSERT_GT(box, 0);
    keyboard->ReleaseAnswers();
    FinishTransfer();
    EXPECT_EQ(main->GetEngine()->GetUpdateStatus(false), Engine::UPDATE_STATUS_COMPLETED);
    // Ours, and reaped by the time the end was shown: no such process any more.
    EXPECT_NE(kill(box, 0), 0) << "the box outlived the transfer";
    EXPECT_EQ(desktop.Calls().size(), 2u);

    CloseBox(false);
    EXPECT_TRUE(app->IsExitRequested());
    Stop();
}

// Every way out of a transfer says what it left behind. A refused close prints its box where
// boxes are printed; a window destroyed by another client lets the transfer end unseen, so the
// exit that follows says on stderr how it ended. A keyboard switched off and on again after a
// whole image, before the close was taken, was still said to await its power-cycle.
TEST_F(FlowTest, AClosedOrDestroyedWindowSaysWhatTheTransferLeftBehind)
{
    struct Case {
        const char* keyboard;
        bool gone;
        const char* said; // what stderr holds at the end
        bool restartedBeforeTheClose = false; // power-cycled into normal mode after the transfer
    };
    const std::string stopped =
        "tolvar-updater: stopped during the update: the keyboard was left in update mode; run the update again\n";
    const std::string awaits = "tolvar-updater: the window was closed after the whole image was sent: the keyboard "
                               "still awaits its power-cycle; switch it off and on to start the new firmware\n";
    const std::string notTaken = "tolvar-updater: the window was closed after the whole image was sent, but the "
                                 "keyboard came back with its old firmware: the update does not appear to have been "
                                 "successful; run the update again\n";
    const Case cases[] = {
        {"mode=update;answers=hold", false, kExitRefusedBox},
        {"mode=update;answers=hold", true, awaits.c_str()},
        {"mode=update;answers=hold;fault=abort-after:2", true, stopped.c_str()},
        {"mode=update;answers=hold;fault=stop-after:2", true, stopped.c_str()},
        {"mode=update;answers=hold", true, "", true},
        {"mode=update;answers=hold;new-version=1.0.8", true, notTaken.c_str(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyboard << (c.gone ? " gone" : "")
                                        << (c.restartedBeforeTheClose ? " restarted" : ""));
        Plug(c.keyboard);
        Start(ImageOption());
        Settle();
        Click(L"buttonUpdateFirmware");
        ASSERT_TRUE(main->IsUpdateRunning());
        testing::internal::CaptureStderr();
        // The close of a window that is gone is asked again until it is taken.
        CloseBox(c.gone);
        CloseBox(c.gone);
        EXPECT_FALSE(app->IsExitRequested());
        keyboard->ReleaseAnswers();
        FinishTransfer();
        if (c.restartedBeforeTheClose)
            keyboard->PowerCycle(SimMode::Normal);
        CloseBox(c.gone);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(app->IsExitRequested());
        if (c.gone) {
            EXPECT_EQ(said, c.said);
        } else {
            // One box however often the close is refused: it was printed for each request.
            EXPECT_EQ(said, std::string(c.said) + "\n");
        }
        Stop();
    }
}

// What a lost display or a signal adds to its own words is what the window shows of the last
// transfer: nothing before one, the power-cycle line after a whole image until the keyboard is
// back in normal mode, the update-mode line after a failed or aborted one. A lost display said
// nothing of the keyboard once the transfer had ended. The window destroyed by another client
// says its own line, and leaves nothing for the same end to say twice, also where it had shown a
// failed transfer's end before it learnt that it was gone (it said nothing then).
TEST_F(FlowTest, TheProcessSaysWhatTheTransferLeftWhenItEndsWithoutItsWindow)
{
    enum class Then { Nothing, PowerCycledIntoNormalMode, WindowDestroyed };
    struct Case {
        const char* keyboard;
        Then then;
        std::string said; // the notice, and what the window's end printed before it
    };
    const std::string awaits = "tolvar-updater: the whole image was sent: the keyboard still awaits its power-cycle; "
                               "switch it off and on to start the new firmware\n";
    const std::string left =
        "tolvar-updater: stopped during the update: the keyboard was left in update mode; run the update again\n";
    const std::string closed = "tolvar-updater: the window was closed after the whole image was sent: the keyboard "
                               "still awaits its power-cycle; switch it off and on to start the new firmware\n";
    const Case cases[] = {
        {"version=1.0.8", Then::Nothing, ""},
        {"mode=update;answers=hold", Then::Nothing, awaits},
        {"mode=update;answers=hold", Then::PowerCycledIntoNormalMode, ""},
        {"mode=update;answers=hold;fault=stop-after:2", Then::Nothing, left},
        {"mode=update;answers=hold;fault=abort-after:2", Then::Nothing, left},
        {"mode=update;answers=hold", Then::WindowDestroyed, closed},
        // The window had shown the failure's end before it took its loss: the same line, once.
        {"mode=update;answers=hold;fault=abort-after:2", Then::WindowDestroyed, left},
        {"mode=update;answers=hold;fault=stop-after:2", Then::WindowDestroyed, left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyboard << " then " << int(c.then));
        // Whatever an earlier test of this process left.
        Platform::Process::SetTerminationNotice(nullptr);
        Plug(c.keyboard);
        Start(ImageOption());
        Settle();
        if (main->GetEngine()->GetDeviceState() == Engine::DEVICE_STATE_IN_UPDATE_MODE) {
            Click(L"buttonUpdateFirmware");
            keyboard->ReleaseAnswers();
            FinishTransfer();
        }
        testing::internal::CaptureStderr();
        if (c.then == Then::PowerCycledIntoNormalMode) {
            keyboard->PowerCycle(SimMode::Normal);
            Click(L"buttonManualDeviceHasUpdatedRescanButton");
            Settle();
        }
        if (c.then == Then::WindowDestroyed)
            CloseBox(true);
        const std::string atTheEnd = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        Platform::Process::WriteTerminationNotice();
        EXPECT_EQ(atTheEnd + testing::internal::GetCapturedStderr(), c.said);
        // The exit a close is granted ends the process with no signal to say the notice: the
        // window's end says it all itself.
        if (c.then == Then::WindowDestroyed) {
            EXPECT_EQ(atTheEnd, c.said);
        }
        Stop();
    }
}


// RESTART makes a new engine, which has run no transfer: after a failed or aborted transfer and
// RESTART, a destroyed window and a signal said nothing although the keyboard was still in update
// mode. What the last transfer left is said until the keyboard is seen back in normal mode,
// RESTART or not, once; a keyboard switched back into normal mode before RESTART gets nothing.
TEST_F(FlowTest, WhatAFailedTransferLeftIsStillSaidAfterRestart)
{
    const std::string left = Engine::kLeftInUpdateModeNotice;
    const struct {
        const char* keyboard;
        bool powerCycledIntoNormalMode; // before RESTART
        bool windowDestroyed;           // after RESTART; else the process ends by a signal
        const std::string said;
    } cases[] = {
        {"mode=update;answers=hold;fault=abort-after:2", false, true, left},
        {"mode=update;answers=hold;fault=abort-after:2", false, false, left},
        {"mode=update;answers=hold;fault=stop-after:2", false, true, left},
        {"mode=update;answers=hold;fault=stop-after:2", false, false, left},
        {"mode=update;answers=hold;fault=abort-after:2", true, true, ""},
        {"mode=update;answers=hold;fault=abort-after:2", true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyboard << (c.powerCycledIntoNormalMode ? ", power-cycled" : "")
                                        << (c.windowDestroyed ? ", window destroyed" : ", signalled"));
        Platform::Process::SetTerminationNotice(nullptr);
        Plug(c.keyboard);
        Start(ImageOption());
        Settle();
        Click(L"buttonUpdateFirmware");
        keyboard->ReleaseAnswers();
        FinishTransfer();
        if (c.powerCycledIntoNormalMode)
            keyboard->PowerCycle(SimMode::Normal);
        Click(L"buttonReinitialize");
        Settle();
        ASSERT_EQ(main->GetEngine()->GetUpdateStatus(false), Engine::UPDATE_STATUS_IDLE) << "not a new engine";
        EXPECT_EQ(main->GetEngine()->GetDeviceState(), c.powerCycledIntoNormalMode
                                                           ? Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE
                                                           : Engine::DEVICE_STATE_IN_UPDATE_MODE);
        testing::internal::CaptureStderr();
        if (c.windowDestroyed)
            CloseBox(true);
        const std::string atTheEnd = testing::internal::GetCapturedStderr();
        // What a signal then says, or a later end after the window's own.
        testing::internal::CaptureStderr();
        Platform::Process::WriteTerminationNotice();
        EXPECT_EQ(atTheEnd + testing::internal::GetCapturedStderr(), c.said);
        if (c.windowDestroyed) {
            EXPECT_TRUE(app->IsExitRequested());
            EXPECT_EQ(atTheEnd, c.said) << "the destroyed window's end left its line to another";
        }
        Stop();
    }
}


// The real engine, but its worker can be held in the transfer's end, once the end is told (the
// completion posted, after the status and state), so that the window hears of the end before the
// transfer's thread has finished. It notes the notice at each look for the keyboard.
class HeldEndEngine : public LUpdateEngine {
public:
    static RCPtr<HeldEndEngine> Create(bool holds)
    {
        RCPtr<HeldEndEngine> engine(new HeldEndEngine);
        engine->mHolds = holds;
        engine->SetWaitTimes(2000, 2000);
        return engine;
    }
    // True once the worker is held (false after a generous bound).
    bool WaitUntilHeld()
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(60), [&] { return mHeld; });
    }
    void LetGo()
    {
        std::lock_guard lock(mMutex);
        mLetGo = true;
        mChanged.notify_all();
    }
    QNRESULT ScanForDevices() override
    {
        const char* notice = Platform::Process::GetTerminationNotice();
        noticesAtScans.push_back(notice ? notice : "");
        return LUpdateEngine::ScanForDevices();
    }
    std::vector<std::string> noticesAtScans; // on the UI thread only

protected:
    void PostFirmwareUpdateCompleted(bool success) override
    {
        LUpdateEngine::PostFirmwareUpdateCompleted(success);
        if (!mHolds)
            return;
        std::unique_lock lock(mMutex);
        mHeld = true;
        mChanged.notify_all();
        mChanged.wait_for(lock, std::chrono::seconds(60), [&] { return mLetGo; });
    }

private:
    bool mHolds = false;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mHeld = false;
    bool mLetGo = false;
};

// What the transfer left is the process's notice from the moment its end is told on, whenever the
// window hears of it, before the transfer's thread has finished or after: a signal or a lost
// display says that line. The engine cleared its notice as the run returned, and the window set
// its own only on hearing of the end: in between (0.2-0.4 s after the last block with a real
// keyboard) they said nothing. So did a destroyed window's end while it looked at the keyboard once
// more; its own line is said once, and nothing is left to say after it, after a failure too.
TEST_F(FlowTest, WhatTheTransferLeftIsSaidFromItsEndOnHoweverTheWindowHearsOfIt)
{
    const std::string awaits = Engine::kAwaitsPowerCycleNotice;
    const std::string left = Engine::kLeftInUpdateModeNotice;
    const std::string closed = "tolvar-updater: the window was closed after the whole image was sent: the keyboard "
                               "still awaits its power-cycle; switch it off and on to start the new firmware\n";
    const std::string none;
    const struct {
        const char* keyboard;
        const std::string& notice; // from the end on
        // A window that showed a failure says it again as it ends: the exit it is granted says
        // nothing of the notice, and no one may have seen what the window showed.
        const std::string& saidByTheDestroyedWindow;
        const std::string& noticeAfterIt;
    } cases[] = {
        {"mode=update;answers=hold", awaits, closed, none},
        {"mode=update;answers=hold;fault=stop-after:2", left, left, none},
        {"mode=update;answers=hold;fault=abort-after:2", left, left, none},
    };
    const auto notice = [] {
        const char* now = Platform::Process::GetTerminationNotice();
        return std::string(now ? now : "");
    };
    for (const auto& c : cases) {
        for (const bool heardFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.keyboard << (heardFirst ? ", heard before the worker finished"
                                                                         : ", heard after the worker finished"));
            Platform::Process::SetTerminationNotice(nullptr);
            Plug(c.keyboard);
            RCPtr<HeldEndEngine> engine;
            Start(ImageOption(), [&engine, heardFirst] {
                engine = HeldEndEngine::Create(heardFirst);
                return RCPtr<Engine>(engine);
            });
            Settle();
            ASSERT_TRUE(engine);
            Click(L"buttonUpdateFirmware");
            ASSERT_TRUE(main->IsUpdateRunning());
            keyboard->ReleaseAnswers();
            if (heardFirst) {
                const bool held = engine->WaitUntilHeld();
                EXPECT_TRUE(held);
                EXPECT_EQ(notice(), c.notice) << "told, not yet heard";
                Settle();
                EXPECT_EQ(notice(), c.notice) << "heard";
                engine->LetGo();
                ASSERT_TRUE(held);
                ASSERT_EQ(engine->WaitForUpdateCompletion(kTransferEndWaitMs), S_OK);
                EXPECT_EQ(notice(), c.notice) << "heard, then the worker finished";
            } else {
                ASSERT_EQ(engine->WaitForUpdateCompletion(kTransferEndWaitMs), S_OK);
                EXPECT_EQ(notice(), c.notice) << "the worker finished, not yet heard";
                Settle();
                EXPECT_EQ(notice(), c.notice) << "heard";
            }
            // The window destroyed by another client: its end speaks for the transfer.
            engine->noticesAtScans.clear();
            testing::internal::CaptureStderr();
            CloseBox(true);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.saidByTheDestroyedWindow);
            EXPECT_EQ(notice(), c.noticeAfterIt);
            for (const std::string& atScan : engine->noticesAtScans)
                EXPECT_EQ(atScan, c.notice) << "while the keyboard was looked at once more";
            if (&c.notice == &awaits) {
                EXPECT_FALSE(engine->noticesAtScans.empty()) << "the keyboard was not looked at once more";
            }
            Stop();
        }
    }
}

}
}
