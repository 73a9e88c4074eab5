// The main control's update flow: what its buttons, menu commands and the engine's
// notifications do. Everything runs on the UI thread; the waits for the keyboard block it, and
// the wait cursor's idle pass delivers what was posted meanwhile.
#include "UI/MainControl.h"

#include "Platform/Process/Process.h"
#include "QNFramework/Application/FrameworkApp.h"
#include "QNFramework/ControlBase/CursorNames.h"
#include "QNFramework/ControlBase/FileDialog.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ControlBase/WaitCursor.h"
#include "QNFramework/Notification/NotificationCenter.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

namespace {

using Engine = LUpdateEngineInterface;

// Twenty probes, half a second apart: the keyboard gets ten seconds to come back.
constexpr int kProbePasses = 20;
constexpr std::uint32_t kProbeIntervalMs = 500;
constexpr std::uint32_t kProbeLimitMs = 10000;

}

void LMainControl::Sleep(std::uint32_t ms)
{
    GetApplicationServices().Sleep(ms);
}

void LMainControl::RefreshLayout()
{
    if (const RCPtr<LRootWindow> root = GetRootWindow())
        root->RefreshLayout();
}

// ---- the steps ----

void LMainControl::StartUpdateFromUI()
{
    RCPtr<LControl> self(this);
    if (const RCPtr<Engine> engine = GetEngine(); !engine || engine->GetFirmwareFileState() != Engine::FILE_STATE_VERSION_KNOWN)
        return;
    if (GetEngine()->GetDeviceState() == Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE) {
        // The instruction is on screen before the keyboard is asked anything.
        UpdateControls(Engine::UPDATE_STATUS_IDLE, Engine::DEVICE_STATE_ENTERING_UPDATE_MODE,
                       Engine::FILE_STATE_VERSION_KNOWN);
        RefreshLayout();
        const WString title = GetApplicationString(kUpdateModeCursorTitleKey);
        CAutoWaitCursor wait(title.GetBuffer());
        bool mustWait = false;
        if (const RCPtr<Engine> engine = GetEngine())
            mustWait = engine->RequestUpdateMode() >= 0 &&
                       engine->GetDeviceState() == Engine::DEVICE_STATE_ENTERING_UPDATE_MODE && !mReadyButton;
        // No engine is held past here: a restart replaces it, and the old one keeps the
        // keyboard's ports open for as long as anything holds it.
        if (mustWait && QN_FAILED(WaitForUpdateMode()))
            Reinitialize();
    }
    RefreshDisplay();
    if (const RCPtr<Engine> engine = GetEngine(); engine && engine->GetDeviceState() == Engine::DEVICE_STATE_IN_UPDATE_MODE) {
        mUpdateRunning = true;
        mProgressBar->SetValue(0.0);
        mProgressBar->EnableTimeEstimate(false);
        engine->StartUpdate();
    }
    RefreshDisplay();
    RefreshLayout();
}

QNRESULT LMainControl::WaitForUpdateMode()
{
    if (const RCPtr<Engine> engine = GetEngine(); !engine || engine->GetUpdateModeEntryType() != 4)
        return E_FAIL;
    const WString title = GetApplicationString(kUpdateModeCursorTitleKey);
    std::uint32_t elapsed = 0;
    for (int pass = 0; pass < kProbePasses && elapsed < kProbeLimitMs; ++pass, elapsed += kProbeIntervalMs) {
        RefreshLayout();
        CAutoWaitCursor wait(title.GetBuffer());
        Sleep(kProbeIntervalMs);
        const RCPtr<Engine> engine = GetEngine();
        if (!engine)
            return E_FAIL;
        engine->ScanForDevices();
        if (engine->RefreshSelectedDevice() >= 0 && engine->GetDeviceState() == Engine::DEVICE_STATE_IN_UPDATE_MODE)
            return S_OK;
    }
    return E_FAIL;
}

QNRESULT LMainControl::RefreshSelectedDevice()
{
    CAutoWaitCursor wait(L"");
    const RCPtr<Engine> engine = GetEngine();
    return engine ? engine->RefreshSelectedDevice() : E_FAIL;
}

void LMainControl::Reinitialize()
{
    RCPtr<LControl> self(this);
    if (mUpdateProcessor)
        mUpdateProcessor->Reinitialize();
    const RCPtr<Engine> engine = GetEngine();
    mDeviceState = engine ? engine->GetDeviceState() : Engine::DEVICE_STATE_NO_DEVICE_DEFINED;
    mNoScanButton = !mScanButton;
    // A re-run that found the keyboard in update mode may have started the transfer: this
    // window follows it to its end. A transfer already followed keeps its flag.
    if (mDeviceState == Engine::DEVICE_STATE_UPDATING)
        mUpdateRunning = true;
    RefreshDisplay();
}

void LMainControl::SelectFirmwareFile()
{
    RCPtr<LControl> self(this);
    const WString title = GetApplicationString(L"SELECT_FIRMWARE_FILE_DIALOG_TITLE");
    const WString filter = GetApplicationString(L"SELECT_FIRMWARE_FILE_DIALOG_FILE_FILTER");
    const WString extension = GetApplicationString(L"SELECT_FIRMWARE_FILE_DEFAULT_FILE_EXTENSION");
    // Kept, so that the next choice opens in the folder of this one.
    if (!mFileDialog)
        mFileDialog = RCPtr<LFileDialog>(new LFileDialog(WString()));
    if (mFileDialog->Show(filter, extension, title, false) < 0)
        return;
    if (const RCPtr<Engine> engine = GetEngine())
        engine->SetFirmwareFile(mFileDialog->GetFileName());
}

void LMainControl::RequestExit()
{
    GetDefaultNotificationCenter()->PostNotification(LNotification::Create(kNidAppExitReq));
}

void LMainControl::OnExitRequestAnswered(bool granted, bool windowGone)
{
    if (!granted) {
        if (windowGone) {
            mWindowLostInTransfer = true;
            return;
        }
        // A close that seemed to do nothing is tried again, or the program killed mid-transfer.
        mExitRefusedBox.Show(ToUtf8(GetApplicationString(L"EXIT_APPLICATION_DIALOG_MESSAGE")),
                             ToUtf8(GetApplicationString(L"EXIT_APPLICATION_DIALOG_TITLE")),
                             Platform::Dialog::MessageKind::Warning, OSWindow::SystemIdOf(GetRootWindow().Get()));
        return;
    }
    if (!windowGone)
        return;
    const RCPtr<Engine> engine = GetEngine();
    if (!engine)
        return;
    Engine::UpdateStatus status = engine->GetUpdateStatus(false);
    // A failed or aborted transfer left the keyboard in update mode however the window went, and
    // whether or not it had shown that end first: the window may take its loss only after the end
    // has been shown in it (its draws fail before anything says it is gone), and a lost display
    // and every signal say the same then. So after RESTART, whose engine has run no transfer. A
    // keyboard seen back in normal mode since has nothing left to say.
    if (status == Engine::UPDATE_STATUS_IDLE && mLeftBehind == Engine::kLeftInUpdateModeNotice)
        status = Engine::UPDATE_STATUS_FAILED;
    const bool leftInUpdateMode = (status == Engine::UPDATE_STATUS_FAILED || status == Engine::UPDATE_STATUS_ABORTED) &&
                                  engine->GetDeviceState() != Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE;
    if (!(mWindowLostInTransfer || mUpdateRunning || leftInUpdateMode))
        return;
    // From here on the window's end speaks for the transfer. Until its line is out, the notice
    // stays what the end left (a signal while the keyboard is looked at once more says that).
    mTransferEndSaid = true;
    const char* said = nullptr;
    if (status == Engine::UPDATE_STATUS_FAILED || status == Engine::UPDATE_STATUS_ABORTED)
        // The words of every other way out of an unfinished transfer (a signal, a lost display).
        said = Engine::kLeftInUpdateModeNotice;
    else if (status == Engine::UPDATE_STATUS_COMPLETED && !IsBackInNormalMode(*engine))
        said = "tolvar-updater: the window was closed after the whole image was sent: the keyboard still awaits its "
               "power-cycle; switch it off and on to start the new firmware\n";
    else if (status == Engine::UPDATE_STATUS_COMPLETED && engine->IsUpdateNeeded())
        // What the window would have said instead of its success.
        said = "tolvar-updater: the window was closed after the whole image was sent, but the keyboard came back "
               "with its old firmware: the update does not appear to have been successful; run the update again\n";
    // The line takes the notice's place and is written by whichever comes first, this or a
    // signal: said once, with no notice left for a later end to say again. A literal: a signal
    // reads the notice at any time.
    Platform::Process::SetTerminationNotice(said);
    Platform::Process::WriteTerminationNotice();
}

bool LMainControl::IsBackInNormalMode(Engine& engine)
{
    if (engine.GetDeviceState() == Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE)
        return true;
    // The state is that of the last look, taken before the user could switch the keyboard off
    // and on (the window that would have asked for NEXT is gone): one more look, as NEXT takes.
    engine.ScanForDevices();
    engine.RefreshSelectedDevice();
    return engine.GetDeviceState() == Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE;
}

void LMainControl::KeepTransferNotice()
{
    const RCPtr<Engine> engine = GetEngine();
    if (!engine || mTransferEndSaid)
        return;
    // Read afresh, not from the notification being shown, which may be older than the transfer.
    // The engine keeps its own notice while it writes the keyboard: from the start call on the
    // device state says so, before the worker has set the status.
    const Engine::UpdateStatus status = engine->GetUpdateStatus(false);
    const Engine::DeviceState deviceState = engine->GetDeviceState();
    if (status == Engine::UPDATE_STATUS_IN_PROGRESS || deviceState == Engine::DEVICE_STATE_UPDATING)
        return;
    // The engine's own lines, which it handed over at the end: the same words, whoever says them.
    // Nothing to tell once the keyboard is back in normal mode; an idle engine (none run yet, or
    // RESTART's new one) leaves what the last transfer of this run left.
    if (deviceState == Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE)
        mLeftBehind = nullptr;
    else if (status == Engine::UPDATE_STATUS_COMPLETED)
        mLeftBehind = Engine::kAwaitsPowerCycleNotice;
    else if (status != Engine::UPDATE_STATUS_IDLE)
        mLeftBehind = Engine::kLeftInUpdateModeNotice;
    Platform::Process::SetTerminationNotice(mLeftBehind);
}

// ---- engine notifications ----

QNRESULT LMainControl::OnDeviceStateChangeNotification(const RCPtr<LNotificationDistributor>&,
                                                       const RCPtr<LNotification>& notification)
{
    const auto data = DataOf<LDeviceStateChangeNotificationData>(notification);
    const RCPtr<Engine> engine = GetEngine();
    if (!data || !engine)
        return kHandled;
    RCPtr<LControl> self(this);
    const auto state = static_cast<Engine::DeviceState>(data->newState);
    UpdateDeviceLabel(state);
    const Engine::UpdateStatus status = engine->GetUpdateStatus(false);
    const Engine::FirmwareFileState fileState = engine->GetFirmwareFileState();
    if (const RCPtr<LRootWindow> root = GetRootWindow())
        if (LFrameworkApp* application = GetRunningApplication())
            root->SetCursor(application->GetCursorByName(UI_CURSOR_ARROW));
    // No keyboard found with no scan button in the skin would start a background search; none
    // exists, so the window says so and waits for RESTART. Several found: the first is taken.
    if (state == Engine::DEVICE_STATE_DEVICES_AVAILABLE)
        engine->SelectDevice(0);
    UpdateControls(status, state, fileState);
    return kHandled;
}

QNRESULT LMainControl::OnFirmwareFileStateChangeNotification(const RCPtr<LNotificationDistributor>&,
                                                             const RCPtr<LNotification>& notification)
{
    RCPtr<LControl> self(this);
    if (const auto data = DataOf<LFirmwareFileStateChangeNotificationData>(notification)) {
        UpdateFirmwareFileLabel(static_cast<Engine::FirmwareFileState>(data->newState));
        if (data->newState == Engine::FILE_STATE_VERSION_KNOWN)
            UpdateFileVersionLabel();
    }
    RefreshDisplay();
    return kHandled;
}

QNRESULT LMainControl::OnFirmwareUpdateProgressNotification(const RCPtr<LNotificationDistributor>&,
                                                            const RCPtr<LNotification>& notification)
{
    const auto data = DataOf<LFirmwareUpdateProgressNotificationData>(notification);
    if (!data || !mProgressBar)
        return kHandled;
    RCPtr<LControl> self(this);
    mProgressBar->SetValue(data->fraction);
    if (!data->estimateTimeRemaining)
        mProgressBar->SetTimeRemaining(data->secondsRemaining);
    mProgressBar->EnableTimeEstimate(data->estimateTimeRemaining);
    return kHandled;
}

QNRESULT LMainControl::OnFirmwareUpdateCompletedNotification(const RCPtr<LNotificationDistributor>&,
                                                             const RCPtr<LNotification>& notification)
{
    const auto data = DataOf<LFirmwareUpdateCompletedNotificationData>(notification);
    if (!data)
        return kHandled;
    RCPtr<LControl> self(this);
    // The refused close's reason has ended with the transfer: a box still up would sit over the
    // next instruction (switch the keyboard off and on), saying the opposite.
    mExitRefusedBox.TakeDown();
    if (!data->success) {
        mUpdateRunning = false;
        RefreshDisplay();
        return kHandled;
    }
    CAutoWaitCursor wait(L"Waiting for Device Reset To Complete...");
    RefreshDisplay();
    RefreshLayout();
    if (mRescanButton) {
        const RCPtr<Engine> engine = GetEngine();
        if (engine)
            engine->RefreshSelectedDevice();
        // A keyboard that restarted by itself is back already: the rescan button is gone in
        // that state and RESTART hidden while the flag holds, so settle the outcome here.
        if (engine && engine->GetDeviceState() == Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE) {
            mUpdateRunning = false;
            RefreshDisplay();
        }
        return kHandled;
    }
    std::uint32_t elapsed = 0;
    for (int pass = 0; pass < kProbePasses && elapsed < kProbeLimitMs; ++pass, elapsed += kProbeIntervalMs) {
        Sleep(kProbeIntervalMs);
        const RCPtr<Engine> engine = GetEngine();
        if (!engine)
            break;
        engine->ScanForDevices();
        if (engine->RefreshSelectedDevice() < 0 || engine->GetDeviceState() == Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE)
            break;
    }
    mUpdateRunning = false;
    RefreshDisplay();
    return kHandled;
}

// ---- clicks and menu commands ----

QNRESULT LMainControl::OnExitClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    RequestExit();
    return kHandled;
}

QNRESULT LMainControl::OnUpdateFirmwareClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    StartUpdateFromUI();
    return kHandled;
}

QNRESULT LMainControl::OnReinitializeClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    Reinitialize();
    return kHandled;
}

QNRESULT LMainControl::OnScanForDeviceClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    // The result arrives as the engine's state notifications.
    if (const RCPtr<Engine> engine = GetEngine())
        engine->ScanForDevices();
    return kHandled;
}

QNRESULT LMainControl::OnDeviceReadyForUpdateClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    RCPtr<LControl> self(this);
    if (RefreshSelectedDevice() >= 0)
        if (const RCPtr<Engine> engine = GetEngine(); engine && engine->GetDeviceState() == Engine::DEVICE_STATE_IN_UPDATE_MODE) {
            StartUpdateFromUI();
            return kHandled;
        }
    // Still in normal mode, or unplugged: a click that changed nothing on screen seemed lost.
    const RCPtr<Engine> engine = GetEngine();
    mNotFoundInUpdateMode = engine && engine->GetDeviceState() == Engine::DEVICE_STATE_ENTERING_UPDATE_MODE;
    RefreshDisplay();
    return kHandled;
}

QNRESULT LMainControl::OnDeviceHasUpdatedRescanClick(const RCPtr<LNotificationDistributor>&,
                                                     const RCPtr<LNotification>&)
{
    RCPtr<LControl> self(this);
    if (const RCPtr<Engine> engine = GetEngine())
        engine->ScanForDevices();
    const WString title = GetApplicationString(kUpdateModeCursorTitleKey);
    CAutoWaitCursor wait(title.GetBuffer());
    RefreshSelectedDevice();
    // The user has switched the keyboard off and on: one that is not back in normal mode now
    // (gone, or still in update mode) is not responding, and the window says so, with RESTART
    // and NEXT for another look. Left as it was, the click seemed not to have been taken.
    mUpdateRunning = false;
    RefreshDisplay();
    return kHandled;
}

QNRESULT LMainControl::OnSelectFirmwareFileClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    SelectFirmwareFile();
    return kHandled;
}

QNRESULT LMainControl::OnAllowDowngradeMenu(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    if (!mUpdateProcessor)
        return kHandled;
    RCPtr<LControl> self(this);
    mUpdateProcessor->SetAlwaysUpdate(!mUpdateProcessor->GetAlwaysUpdate());
    RefreshDisplay();
    return kHandled;
}

}
