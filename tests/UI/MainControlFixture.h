#pragma once
// What the main control's tests share: the program's application object with the shipped skin
// (or a small one) in an offscreen window, a scripted engine for the display, and the simulated
// keyboard for the flows. Nothing sleeps: the probes' pauses are counted, not waited.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Engine/UpdateEngine.h"
#include "Engine/UpdateProcessor.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Midi/MidiBackendFactory.h"
#include "Platform/Midi/Virtual/SimKeyboard.h"
#include "Platform/Midi/Virtual/VirtualMidiBackend.h"
#include "Platform/Window/Offscreen.h"
#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Notification/NotificationCenter.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/Runtime/FrameworkGlobals.h"
#include "QNFramework/System/ControlFactory.h"
#include "Resources/BuiltInResources.h"
#include "UI/Application.h"
#include "UI/MainControl.h"
#include "support/TempFolder.h"

namespace MainControlTest {

using namespace QN;
using Engine = LUpdateEngineInterface;

// An engine whose answers the test sets; it talks to no keyboard.
class ScriptedEngine : public LUpdateEngineInterface {
public:
    static RCPtr<ScriptedEngine> Create() { return RCPtr<ScriptedEngine>(new ScriptedEngine); }
    ~ScriptedEngine() override
    {
        if (onGone)
            onGone();
    }

    QNRESULT Initialize(const WString&) override { return S_OK; }
    DeviceState GetDeviceState() const override { return DeviceState(device); }
    FirmwareFileState GetFirmwareFileState() const override { return FirmwareFileState(file); }
    UpdateStatus GetUpdateStatus(bool) override { return UpdateStatus(status); }
    bool IsUpdateNeeded() override { return needed; }
    QNRESULT GetCannotUpdateReason(CannotUpdateReason& out) override
    {
        out = CannotUpdateReason(reason);
        return S_OK;
    }
    QNRESULT GetDeviceFirmwareVersionText(WString& text) override
    {
        text = deviceVersion;
        return deviceVersionResult;
    }
    QNRESULT GetFirmwareVersionText(WString& text) const override
    {
        text = fileVersion;
        return S_OK;
    }
    QNRESULT SetDeviceDefinitions(const IArray<DeviceDefinition>&) override { return S_OK; }
    QNRESULT SetFirmwareFile(const WString& path) override
    {
        chosenFile = path;
        return S_OK;
    }
    QNRESULT ScanForDevices() override
    {
        ++scans;
        if (onScan)
            onScan();
        return S_OK;
    }
    QNRESULT SelectDevice(std::int32_t index) override
    {
        selected = index;
        return S_OK;
    }
    QNRESULT RefreshSelectedDevice() override
    {
        ++refreshes;
        if (onRefresh)
            onRefresh(*this);
        return refreshResult;
    }
    QNRESULT RequestUpdateMode() override
    {
        ++updateModeRequests;
        device = DEVICE_STATE_ENTERING_UPDATE_MODE;
        return S_OK;
    }
    QNRESULT StartUpdate() override
    {
        ++starts;
        device = DEVICE_STATE_UPDATING;
        status = UPDATE_STATUS_IN_PROGRESS;
        return S_OK;
    }
    std::int32_t GetUpdateModeEntryType() override { return entryType; }
    QNRESULT WaitForUpdateCompletion(std::uint32_t) override { return S_OK; }
    QNRESULT AbortUpdate() override { return S_OK; }
    QNRESULT GetFoundDevices(IArray<DeviceDefinition>&) override { return S_OK; }
    void SetScanProblem(ScanProblem problem) { mScanProblem.store(problem); }

    int device = DEVICE_STATE_NOT_IN_UPDATE_MODE;
    int file = FILE_STATE_VERSION_KNOWN;
    int status = UPDATE_STATUS_IDLE;
    bool needed = true;
    int reason = REASON_NONE_GIVEN;
    WString deviceVersion = L"1.0.8";
    QNRESULT deviceVersionResult = S_OK;
    WString fileVersion = L"1.0.9";
    QNRESULT refreshResult = S_OK;
    std::int32_t entryType = 0;
    std::function<void(ScriptedEngine&)> onRefresh;
    std::function<void()> onScan;
    std::function<void()> onGone;
    WString chosenFile;
    int scans = 0, refreshes = 0, updateModeRequests = 0, starts = 0, selected = -1;

protected:
    QNRESULT FindConnectedDevices() override { return S_OK; }
    std::int32_t GetFoundDeviceCount() override { return 0; }
    bool IsFoundDeviceInUpdateMode(std::int32_t) override { return false; }
    QNRESULT GetFoundDeviceCannotUpdateReason(std::int32_t, CannotUpdateReason&) override { return E_FAIL; }
    QNRESULT GetFoundDeviceVersion(std::int32_t, FirmwareVersion&) override { return E_FAIL; }
    QNRESULT PerformUpdate() override { return S_OK; }
};

// The system's time, but a sleep on it returns at once and is counted.
class CountingClock final : public Platform::IClock {
public:
    explicit CountingClock(std::uint32_t& slept) : mSlept(slept) {}
    std::uint32_t GetMilliseconds() const override { return Platform::GetSystemClock().GetMilliseconds(); }
    void Sleep(std::uint32_t ms) const override { mSlept += ms; }

private:
    std::uint32_t& mSlept;
};

class MainControlFixture : public ::testing::Test {
protected:
    MainControlFixture()
    {
        Platform::Resources::RegisterBuiltInResources();
        Platform::Midi::SetProcessMidiBackend(backend);
        GetFrameworkGlobals().mExitCode.store(0);
    }
    ~MainControlFixture() override
    {
        main = nullptr;
        if (app)
            app->Shutdown();
        root = nullptr;
        app = nullptr;
        keyboard.reset();
        Platform::Midi::SetProcessMidiBackend(nullptr);
        GetDefaultNotificationCenter()->DiscardPostedNotifications();
        GetFrameworkGlobals().mExitCode.store(0);
    }

    // The application with the shipped skin (or `skin`, a whole skin document) started with
    // these options, its main window made and shown; the engine from `engines`, else the real
    // one with short waits.
    void Start(const std::wstring& options, LUpdateProcessor::EngineFactory engines = {}, const std::string& skin = "")
    {
        factory = LControlFactory::Create(L"Tolvar");
        if (skin.empty()) {
            ASSERT_EQ(factory->LoadResources(L"::", 0x0409), S_OK);
        } else {
            ASSERT_EQ(factory->LoadStringTables(L"::APP_STRINGS", L"::FRAMEWORK_STRINGS", 0x0409), S_OK);
            ASSERT_EQ(factory->ParseXML(skin.c_str(), skin.size()), S_OK) << "line " << factory->GetLastXMLErrorLine();
        }
        app = RCPtr<LApplication>(
            new LApplication(factory, factory->GetFrameworkStringTable(), (L"tolvar-updater " + options).c_str()));
        app->SetClock(clock);
        if (!engines)
            engines = [] {
                RCPtr<Engine> made = CreateUpdateEngine();
                const RCPtr<LUpdateEngine> engine = RCPtr<LUpdateEngine>::DynamicCast(made);
                // A keyboard that answers does so at once; the bound is for a slow (sanitized,
                // loaded) run, where 100 ms once left a present keyboard unanswered.
                engine->SetWaitTimes(2000, 2000);
                return made;
            };
        app->SetEngineFactory(std::move(engines));
        app->ForceAutomaticStart();
        app->SetWindowSystem(&system);
        ASSERT_EQ(app->RunApplicationStartup(), S_OK);
        ASSERT_EQ(app->CreateMainWindow(app->GetRendererType()), S_OK);
        root = RCPtr<LRootWindow>::DynamicCast(app->GetRootWindow(0));
        ASSERT_TRUE(root);
        ASSERT_EQ(root->CreateRootControl(app->GetMainControlName()), S_OK);
        app->ShowMainWindow();
        main = RCPtr<LMainControl>::DynamicCast(root->GetRootControl());
        ASSERT_TRUE(main);
    }

    // Starts with a scripted engine in the given states.
    void StartScripted(const std::string& skin = "")
    {
        Start(L"", [engine = scripted] { return RCPtr<Engine>(engine); }, skin);
    }

    void Plug(const std::string& settings)
    {
        Platform::Midi::SimKeyboardConfig config;
        std::string error;
        ASSERT_TRUE(Platform::Midi::ParseSimKeyboardConfig(settings, config, error)) << error;
        keyboard = Platform::Midi::SimKeyboard::Create(backend, config, error);
        ASSERT_TRUE(keyboard) << error;
    }

    std::wstring ImageOption()
    {
        std::string bytes(3000, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7 + 3) & 0xFF);
        const std::string path = folder.Write("FW_V1_09.bin", bytes);
        return L"-ABSOLUTE_FIRMWARE_FILE_PATH=\"" + std::wstring(WString(path.c_str()).GetBuffer()) + L"\"";
    }

    // Idle passes until nothing is left queued (bounded, so a loop that posts forever fails).
    void Settle()
    {
        for (int pass = 0; pass < 200; ++pass)
            if (!app->ProcessIdle(true))
                return;
        ADD_FAILURE() << "the queues never emptied";
    }

    // How long a test waits for a transfer's end. A silent keyboard's run ends 2 s after the last
    // answer on an idle machine; on a starved one every late look at the engine's wait counts as a
    // stop of the program and gives the keyboard 2 s more, so the bound is generous.
    static constexpr std::uint32_t kTransferEndWaitMs = 120000;

    // The transfer's end, then its notifications delivered.
    void FinishTransfer()
    {
        ASSERT_EQ(main->GetEngine()->WaitForUpdateCompletion(kTransferEndWaitMs), S_OK);
        Settle();
    }

    RCPtr<LControl> Child(const wchar_t* name) const { return main->FindChildControl(name); }
    bool Shown(const wchar_t* name) const
    {
        const RCPtr<LControl> child = Child(name);
        return child && child->IsVisible();
    }
    WString Text(const wchar_t* name) const
    {
        const RCPtr<LControl> child = Child(name);
        return child ? child->GetText() : WString(L"<missing>");
    }
    // A click as the user makes it: only on a button that is shown.
    void Click(const wchar_t* name)
    {
        ASSERT_TRUE(Shown(name)) << "clicked a hidden " << WString(name).Convert().GetBuffer();
        Child(name)->SendNotification(LNotification::Create(kNidLeftClick));
    }
    // A menu command as the menu bar sends it: through the window's queue.
    void Choose(const wchar_t* nid)
    {
        root->PostNotification(LNotification::Create(nid));
        Settle();
    }

    QNTest::TempFolder folder;
    std::shared_ptr<Platform::Midi::VirtualMidiBackend> backend = std::make_shared<Platform::Midi::VirtualMidiBackend>();
    std::unique_ptr<Platform::Midi::SimKeyboard> keyboard;
    Platform::Window::OffscreenWindowSystem system;
    RCPtr<ScriptedEngine> scripted = ScriptedEngine::Create();
    RCPtr<LControlFactory> factory;
    RCPtr<LApplication> app;
    RCPtr<LRootWindow> root;
    RCPtr<LMainControl> main;
    std::uint32_t slept = 0;
    CountingClock clock{slept};
};

// The window's texts, exactly as the shipped tables hold them.
namespace Texts {
inline const wchar_t* const D1 = L"Tolvar device not found.\nPlug in Tolvar and click the \"SCAN FOR DEVICE\" button.";
inline const wchar_t* const D2 = L"Looking for device.";
inline const wchar_t* const Blank2 = L"  ";
inline const wchar_t* const Blank3 = L"   ";
inline const wchar_t* const F0 = L"Use the file menu to open a firmware file.";
inline const wchar_t* const F1 = L"The firmware update file is missing or invalid.";
inline const wchar_t* const PR = L"Click the \"UPDATE FIRMWARE\" button to start the update process.";
inline const wchar_t* const P6 =
    L"Turn the device off. Hold the highest G,A,B keys on the device and turn the device on then press the \"NEXT\" button.";
inline const wchar_t* const PI = L"Firmware update in progress. Do not disconnect Tolvar.";
inline const wchar_t* const PA = L"Update aborted.";
inline const wchar_t* const PS = L"Your Tolvar has been successfully updated. You may now close this application.";
inline const wchar_t* const PF =
    L"The update does not appear to have been successful. Press the \"RESTART\" button to try again.";
inline const wchar_t* const PT = L"Turn your Tolvar off and then turn your Tolvar on.";
inline const wchar_t* const PU = L"Your Tolvar is not responding after an update. The success of the update is unknown. "
                                 L"Unplug and replug in the device and press \"RESTART\"";
inline const wchar_t* const C0 = L"The device can not be updated because of an unknown error.   Press the \"RESTART\" "
                                 L"button to attempt restart the update process.";
inline const wchar_t* const C1 = L" ";
inline const wchar_t* const C2 = L"The device can not be updated because of a system failure. Press the \"RESTART\" "
                                 L"button to attempt restart the update process.";
inline const wchar_t* const C3 = L"The device can not be updated because of a file access error. Press the \"RESTART\" "
                                 L"button to attempt restart the update process.";
inline const wchar_t* const C4 =
    L"The update has failed because the device can not be accessed. Unplug and replug in the device and press \"RESTART\"";
inline const wchar_t* const CN = L"The Tolvar device is up to date. An update is not needed.";
}

}
