#pragma once
// LMainControl ("FirmwareUpdater.MainControl"): the updater window's top control, the one control
// that knows the update engine. It shows the engine's states and drives the update from clicks.
#include <cstdint>
#include <functional>

#include "Engine/UpdateProcessor.h"
#include "Platform/Dialog/MessageBox.h"
#include "QNFramework/ControlBase/FileDialog.h"
#include "QNFramework/Controls/Button.h"
#include "QNFramework/Controls/Label.h"
#include "QNFramework/Controls/ProgressBar.h"

namespace QN {

class LMainControl : public LStockControl<LMainControl, LControl> {
public:
    using Engine = LUpdateEngineInterface;

    static constexpr const wchar_t* kNidAllowDowngrade = L"NID_MENU_OPTIONS_ALLOW_DOWNGRADE";
    static constexpr const wchar_t* kUpdateModeCursorTitleKey = L"WAITING_FOR_DEVICE_TO_ENTER_UPDATE_MODE_CURSOR_TITLE";

    LMainControl(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    // Binds the children and the engine's notifications and shows the states as they are; a
    // required child that is missing or of another class throws, naming it.
    QNRESULT Initialize() override;
    // Binds the window's menu commands.
    void ProcessRootWindowAquired() override;
    // Checks the allow-downgrade item by the always-update flag; 0 for every item.
    QNRESULT UpdateMenuItem(const RCPtr<LMenuDescriptor>& menu, int index, const WString& nid,
                            LMenuItemInfo& info) override;

    // Not while the keyboard is being written.
    bool CanExit() const;
    // A fresh engine each time: the processor replaces it on a restart.
    RCPtr<Engine> GetEngine() const;
    bool IsUpdateRunning() const { return mUpdateRunning; }

    // ---- the display ----
    void UpdateControls(Engine::UpdateStatus status, Engine::DeviceState deviceState, Engine::FirmwareFileState fileState);
    // UpdateControls with the engine's states as they are now.
    void RefreshDisplay();
    void UpdateDeviceLabel(Engine::DeviceState deviceState);
    void UpdateFirmwareFileLabel(Engine::FirmwareFileState fileState);
    void UpdateProcessLabel(Engine::UpdateStatus status, Engine::DeviceState deviceState);
    void UpdateDeviceVersionLabel();
    void UpdateFileVersionLabel();
    void UpdateCannotUpdateLabel(bool needed);
    // With the not-found text: why a keyboard that may be plugged in could not be reached.
    void ShowScanProblem(Engine::DeviceState deviceState);
    // The always-update flag, else the engine's answer.
    bool IsUpdateNeeded() const;
    bool IsDeviceLabelShown(Engine::DeviceState deviceState, Engine::FirmwareFileState fileState) const;
    bool IsCannotUpdateLabelShown(Engine::DeviceState deviceState, Engine::FirmwareFileState fileState) const;
    bool IsDeviceVersionShown() const;
    bool CanStartUpdate(Engine::DeviceState deviceState, Engine::FirmwareFileState fileState) const;
    bool IsReinitializeButtonShown(Engine::DeviceState deviceState, Engine::UpdateStatus status, Engine::FirmwareFileState fileState) const;
    bool CanScanForDevice(Engine::DeviceState deviceState, Engine::UpdateStatus status, Engine::FirmwareFileState fileState) const;

    // ---- the flow ----
    void StartUpdateFromUI();
    QNRESULT WaitForUpdateMode();
    // The engine's re-probe of the selected keyboard under a busy cursor.
    QNRESULT RefreshSelectedDevice();
    // The processor's start-up again, with a new engine.
    void Reinitialize();
    void SelectFirmwareFile();
    void RequestExit();
    // The application's answer to an exit request. Refused (the keyboard is being written): a
    // box over the window says why, one at a time however often the user asks, while the transfer
    // and its progress go on; it is taken down when the transfer ends. Where the window is gone no one sees a box or the transfer's end, so the
    // granted exit says on stderr what the transfer left behind.
    void OnExitRequestAnswered(bool granted, bool windowGone);
    // After a whole image: whether the keyboard answers in normal mode now (it has restarted).
    static bool IsBackInNormalMode(Engine& engine);
    // What the last transfer left, kept as the process's termination notice: said when the process
    // ends without its window (the display lost, a signal), where no one sees what the window shows.
    void KeepTransferNotice();

    // ---- handlers ----
    QNRESULT OnDeviceStateChangeNotification(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);
    QNRESULT OnFirmwareFileStateChangeNotification(const RCPtr<LNotificationDistributor>&,
                                                   const RCPtr<LNotification>&);
    QNRESULT OnFoundDeviceListChangeNotification(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
    {
        return kHandled;
    }
    QNRESULT OnFirmwareUpdateProgressNotification(const RCPtr<LNotificationDistributor>&,
                                                  const RCPtr<LNotification>&);
    QNRESULT OnFirmwareUpdateCompletedNotification(const RCPtr<LNotificationDistributor>&,
                                                   const RCPtr<LNotification>&);
    QNRESULT OnExitClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);
    QNRESULT OnUpdateFirmwareClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);
    QNRESULT OnReinitializeClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);
    QNRESULT OnScanForDeviceClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);
    QNRESULT OnDeviceReadyForUpdateClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);
    QNRESULT OnDeviceHasUpdatedRescanClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);
    QNRESULT OnSelectFirmwareFileClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);
    QNRESULT OnAllowDowngradeMenu(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);

private:
    using Handler = QNRESULT (LMainControl::*)(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);

    // The direct child `name` as T, or null (a child of another class counts as missing).
    template <class T>
    RCPtr<T> FindChild(const wchar_t* name) const
    {
        return RCPtr<T>::DynamicCast(FindChildControl(name));
    }
    template <class T>
    RCPtr<T> RequireChild(const wchar_t* name, int line) const;
    RCPtr<LButton> BindButton(const wchar_t* name, Handler handler, int lookupLine, int registrationLine);
    static void Show(const RCPtr<LControl>& control, bool shown);
    // UpdateControls' texts and visibility.
    void ShowStateOf(Engine::UpdateStatus status, Engine::DeviceState deviceState, Engine::FirmwareFileState fileState);
    // Where the pass hid the focused button, the focus goes to the one that carries the flow on.
    void KeepFocusInTheFlow(const RCPtr<LControl>& focusedBefore);
    // The wait between keyboard probes, on the application clock (a test's clock need not sleep).
    static void Sleep(std::uint32_t ms);
    void RefreshLayout();

    RCPtr<LButton> mUpdateButton;
    RCPtr<LButton> mScanButton;
    RCPtr<LButton> mExitButton;
    RCPtr<LButton> mRestartButton;
    RCPtr<LButton> mReadyButton;
    RCPtr<LButton> mRescanButton;
    RCPtr<LButton> mSelectFileButton;
    RCPtr<LLabel> mDeviceLabel;
    RCPtr<LLabel> mFileLabel;
    RCPtr<LLabel> mProcessLabel;
    RCPtr<LLabel> mFileVersionLabel;
    RCPtr<LLabel> mDeviceVersionLabel;
    RCPtr<LLabel> mCannotUpdateLabel;
    RCPtr<LProgressBar> mProgressBar;
    RCPtr<LUpdateProcessor> mUpdateProcessor;
    RCPtr<LFileDialog> mFileDialog;
    Engine::DeviceState mDeviceState = Engine::DEVICE_STATE_NO_DEVICE_DEFINED;
    bool mNoScanButton = false;
    // A pass hid the focused button while none that carries the flow on was shown.
    bool mFocusLostToHiding = false;
    bool mUpdateRunning = false;
    // NEXT found no keyboard in update mode (it answered in normal mode, or not at all): the
    // instruction says so until the state moves on.
    bool mNotFoundInUpdateMode = false;
    // A close was refused while the window was already gone: the transfer ended unseen.
    bool mWindowLostInTransfer = false;
    // The exit granted after the window was gone has said what the transfer left: the passes of the
    // tear-down keep no notice that a signal would then say a second time.
    bool mTransferEndSaid = false;
    // The notice of what the last transfer of this run left the keyboard in, until the keyboard is
    // seen back in normal mode; null with nothing left. Kept here because RESTART makes a new
    // engine, which knows of no transfer.
    const char* mLeftBehind = nullptr;
    Platform::Dialog::NoticeBox mExitRefusedBox;
};

}
