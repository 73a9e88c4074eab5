#pragma once
// LUpdateEngineInterface: the updater's state keeper. It holds the device, firmware-file and
// update-run states, posts every change, and runs the transfer on its own worker thread.
#include <atomic>
#include <cstdint>

#include "QNFramework/Notification/Notification.h"
#include "QNFramework/Threads/Event.h"
#include "QNFramework/Threads/Mutex.h"
#include "QNFramework/Threads/RetriggerableThreader.h"
#include "QNFramework/Threads/ThreadWorker.h"
#include "QNFramework/Utilities/Storage/Array.h"
#include "QNFramework/Utilities/Storage/StringT.h"

inline constexpr const wchar_t* kNidDeviceStateChange = L"NID_DEVICE_STATE_CHANGE";
inline constexpr const wchar_t* kNidFirmwareFileStateChange = L"NID_FIRMWARE_FILE_STATE_CHANGE";
inline constexpr const wchar_t* kNidFoundDeviceListChange = L"NID_FOUND_DEVICE_LIST_CHANGE";
inline constexpr const wchar_t* kNidFirmwareUpdateProgress = L"NID_FIRMWARE_UPDATE_PROGRESS";
inline constexpr const wchar_t* kNidFirmwareUpdateCompleted = L"NID_FIRMWARE_UPDATE_COMPLETED";

class LUpdateEngineInterface : public QN::LThreadWorker {
public:
    using WString = QN::StringT<wchar_t, char>;

    enum DeviceState : std::int32_t {
        DEVICE_STATE_NO_DEVICE_DEFINED = 0,
        DEVICE_STATE_NO_DEVICE_FOUND = 1,
        DEVICE_STATE_SCANNING = 2,
        DEVICE_STATE_DEVICES_AVAILABLE = 3,
        DEVICE_STATE_CANNOT_UPDATE = 4,
        DEVICE_STATE_NOT_IN_UPDATE_MODE = 5,
        DEVICE_STATE_ENTERING_UPDATE_MODE = 6,
        DEVICE_STATE_IN_UPDATE_MODE = 7,
        DEVICE_STATE_UPDATING = 8,
    };
    // No keyboard chosen yet: none defined, none found, a scan under way, or found but none selected.
    static constexpr bool IsNoDeviceChosen(DeviceState state)
    {
        return state == DEVICE_STATE_NO_DEVICE_DEFINED || state == DEVICE_STATE_NO_DEVICE_FOUND ||
               state == DEVICE_STATE_SCANNING || state == DEVICE_STATE_DEVICES_AVAILABLE;
    }
    // A chosen keyboard that answers: in normal mode, on its way to update mode, in it, or being written.
    static constexpr bool IsChosenDeviceAnswering(DeviceState state)
    {
        return state == DEVICE_STATE_NOT_IN_UPDATE_MODE || state == DEVICE_STATE_ENTERING_UPDATE_MODE ||
               state == DEVICE_STATE_IN_UPDATE_MODE || state == DEVICE_STATE_UPDATING;
    }
    enum FirmwareFileState : std::int32_t {
        FILE_STATE_NO_FILE_DEFINED = 0,
        FILE_STATE_INVALID = 1,
        FILE_STATE_VERSION_UNKNOWN = 2,
        FILE_STATE_VERSION_KNOWN = 3,
    };
    enum UpdateStatus : std::int32_t {
        UPDATE_STATUS_IDLE = 0,
        UPDATE_STATUS_IN_PROGRESS = 1,
        UPDATE_STATUS_FAILED = 2,
        UPDATE_STATUS_ABORTED = 3,
        UPDATE_STATUS_COMPLETED = 4,
    };
    enum CannotUpdateReason : std::int32_t {
        REASON_NONE_GIVEN = 0,
        REASON_DRIVER_TOO_OLD = 1,
        REASON_SYSTEM_FAILURE = 2,
        REASON_FILE_ACCESS_FAILURE = 3,
        REASON_DEVICE_ACCESS_FAILURE = 4,
    };
    enum ThreadWorkerTask : std::int32_t { TASK_PERFORM_UPDATE = 1 };
    // How the last transfer ended when it did not complete, so that the quiet modes can say
    // which failure it was.
    enum class TransferEnd : std::int32_t {
        None = 0,
        PortsUnavailable,   // the update ports could not be opened
        ImageUnusable,      // missing, empty, too large or unreadable
        NoStartAcknowledge, // the keyboard never acknowledged the start pair
        StoppedAnswering,   // a block went unacknowledged, or the keyboard went away
        KeyboardAborted,    // the keyboard sent an abort, in place of an acknowledge or after one
        Unconfirmed,        // every block was acknowledged, but the keyboard went away while the
                            // ports were held for its confirmation
    };
    // What the process says of the keyboard when it ends without the window's word on it (a
    // signal, a lost display): from the transfer's start the first; from its end what that end
    // left, set before the end is told, so that no moment says nothing. The window and the quiet
    // run take it over from there. One array each: a notice is known by its address.
    static constexpr char kLeftInUpdateModeNotice[] =
        "tolvar-updater: stopped during the update: the keyboard was left in update mode; run the update again\n";
    static constexpr char kAwaitsPowerCycleNotice[] =
        "tolvar-updater: the whole image was sent: the keyboard still awaits its power-cycle; switch it off and on "
        "to start the new firmware\n";
    // Why the last search found no keyboard although one may be plugged in: the window and the
    // quiet modes say what the user can do about it.
    enum class ScanProblem : std::int32_t {
        None = 0,
        KeyboardBusy, // another program holds the keyboard's ports
        NotPermitted, // this user may not use the system's MIDI
    };
    // Larger than any keyboard's flash: refused before anything is sent.
    static constexpr std::int64_t kMaxImageBytes = 16 * 1024 * 1024;
    enum class ImageProblem : std::int32_t { None = 0, Missing, Unreadable, Empty, TooLarge };
    // The one judgement of an image, for the window and the quiet modes alike: an image that no
    // keyboard can take counts as missing, so that nothing is offered that fails only after the
    // keyboard was put into update mode.
    static ImageProblem JudgeFirmwareImage(const WString& path);

    // The port names a keyboard shows in each mode; a port is found by the first system port
    // whose name contains the given name, without regard to case.
    struct DeviceDefinition {
        std::int32_t reserved[4] = {};
        WString normalInPortName;
        WString updateInPortName;
        WString normalOutPortName;
        WString updateOutPortName;
        WString reservedName;
    };

    struct FirmwareVersion {
        std::uint32_t major = 0;
        std::uint32_t minor = 0;
        std::uint32_t build = 0;
        std::uint32_t revision = 0;
        WString text;
    };

    // True when `a` is lower than `b`; the text is not compared.
    static bool CompareFirmwareVersions(const FirmwareVersion& a, const FirmwareVersion& b);

    ~LUpdateEngineInterface() override;

    // The worker thread's entry: runs the transfer and posts its one completion.
    QNRESULT DoThreadWorkerTask(const QN::RCPtr<QN::LRefCountedObject>& data) override;

    virtual QNRESULT Initialize(const WString& commandLine);
    virtual DeviceState GetDeviceState() const;
    virtual QNRESULT ReservedDeviceOperation(std::int32_t value);
    // E_FAIL while scanning, entering update mode or updating.
    virtual QNRESULT SetDeviceDefinitions(const QN::IArray<DeviceDefinition>& definitions);
    virtual QNRESULT ScanForDevices();
    virtual QNRESULT GetFoundDevices(QN::IArray<DeviceDefinition>& definitions) = 0;
    virtual QNRESULT SelectDevice(std::int32_t index);
    virtual std::int32_t GetSelectedDeviceIndex() const;
    // The selected device's reason in DEVICE_STATE_CANNOT_UPDATE; else REASON_NONE_GIVEN, E_FAIL.
    virtual QNRESULT GetCannotUpdateReason(CannotUpdateReason& reason);
    virtual QNRESULT GetDeviceFirmwareVersionText(WString& text);
    virtual QNRESULT RefreshSelectedDevice() = 0;
    virtual std::int32_t GetUpdateModeEntryType();
    virtual QNRESULT RequestUpdateMode() = 0;
    virtual bool IsUpdateNeeded();
    virtual QNRESULT ReservedUpdateQuery();
    // Hands the transfer to the worker thread; the states are back as they were when it refuses.
    virtual QNRESULT StartUpdate();
    // E_FAIL when a running transfer did not end within `ms`; 0 at once when none runs. Once
    // it answers 0 after a run, the run's completion has been posted.
    virtual QNRESULT WaitForUpdateCompletion(std::uint32_t ms);
    virtual QNRESULT AbortUpdate() = 0;
    // With `reset`, a final status reads as UPDATE_STATUS_IDLE afterwards.
    virtual UpdateStatus GetUpdateStatus(bool reset);
    virtual FirmwareFileState GetFirmwareFileState() const;
    virtual QNRESULT SetFirmwareFileAndVersion(const WString& path, const FirmwareVersion& version);
    // Every usable file is taken as version 1.0.9; any other is invalid.
    virtual QNRESULT SetFirmwareFile(const WString& path);
    virtual void SetFirmwareVersion(const FirmwareVersion& version);
    virtual QNRESULT GetFirmwareFilePath(WString& path) const;
    virtual QNRESULT GetFirmwareVersionText(WString& text) const;
    virtual QNRESULT GetFirmwareVersion(FirmwareVersion& version) const;
    // Reads "_V<major>_<minor><build>" from the file name (FW_V1_23.bin is 1.2.3).
    virtual bool ParseFirmwareVersionFromFileName();

    // The devices that the last search found, by index (bounds-checked).
    virtual QNRESULT FindConnectedDevices() = 0;
    virtual std::int32_t GetFoundDeviceCount() = 0;
    virtual bool IsFoundDeviceInUpdateMode(std::int32_t index) = 0;
    virtual QNRESULT GetFoundDeviceCannotUpdateReason(std::int32_t index, CannotUpdateReason& reason) = 0;
    virtual QNRESULT GetFoundDeviceVersion(std::int32_t index, FirmwareVersion& version) = 0;

    TransferEnd GetTransferEnd() const { return mTransferEnd.load(); }
    // None whenever the last search found a keyboard.
    ScanProblem GetScanProblem() const { return mScanProblem.load(); }

    // Notifications go out only while this is on (it is after construction).
    void SetNotificationPostingEnabled(bool on) { mPostingEnabled.store(on); }
    bool IsNotificationPostingEnabled() const { return mPostingEnabled.load(); }

protected:
    LUpdateEngineInterface();

    virtual void PostFirmwareUpdateProgress(double fraction, bool estimateTimeRemaining, std::int32_t secondsRemaining);
    virtual void PostDeviceStateChange(DeviceState newState, DeviceState oldState);
    virtual void PostFirmwareFileStateChange(FirmwareFileState newState, FirmwareFileState oldState);
    virtual void PostFoundDeviceListChange();
    virtual void PostFirmwareUpdateCompleted(bool success);
    // A change is stored and posted; the current value changes nothing.
    virtual void SetDeviceState(DeviceState state);
    virtual void SetFirmwareFileState(FirmwareFileState state);

    // On the worker thread.
    virtual QNRESULT PerformUpdate() = 0;

    // Moves 8 to `state` only if nobody moved it meanwhile; posts that change.
    void RestoreDeviceState(DeviceState state);
    void Post(const wchar_t* name, const QN::RCPtr<QN::LRefCountedObject>& data);

    // Guards the definitions, the path and the version, and in the engine the link, the
    // handler table and the device records. Never held across a wait or a link's release.
    mutable QN::Mutex mEngineLock;
    QN::RetriggerableThreader mWorkerThreader;
    QN::RCPtr<QN::LEvent> mCompletionEvent;
    std::atomic<DeviceState> mDeviceState{DEVICE_STATE_NO_DEVICE_DEFINED};
    QN::Array<DeviceDefinition> mDeviceDefinitions;
    std::atomic<std::int32_t> mSelectedIndex{-1};
    std::atomic<UpdateStatus> mUpdateStatus{UPDATE_STATUS_IDLE};
    std::atomic<bool> mAbortRequested{false};
    std::atomic<TransferEnd> mTransferEnd{TransferEnd::None};
    std::atomic<ScanProblem> mScanProblem{ScanProblem::None};
    std::atomic<FirmwareFileState> mFirmwareFileState{FILE_STATE_NO_FILE_DEFINED};
    WString mFirmwarePath;
    FirmwareVersion mFirmwareVersion;
    std::atomic<bool> mPostingEnabled{true};
};

namespace QN {

class LDeviceStateChangeNotificationData : public virtual LRefCountedObject {
public:
    LDeviceStateChangeNotificationData(LUpdateEngineInterface::DeviceState now,
                                       LUpdateEngineInterface::DeviceState before)
        : newState(now), oldState(before)
    {
    }
    LUpdateEngineInterface::DeviceState newState;
    LUpdateEngineInterface::DeviceState oldState;
};

class LFirmwareFileStateChangeNotificationData : public virtual LRefCountedObject {
public:
    LFirmwareFileStateChangeNotificationData(LUpdateEngineInterface::FirmwareFileState now,
                                             LUpdateEngineInterface::FirmwareFileState before)
        : newState(now), oldState(before)
    {
    }
    LUpdateEngineInterface::FirmwareFileState newState;
    LUpdateEngineInterface::FirmwareFileState oldState;
};

class LFirmwareUpdateProgressNotificationData : public virtual LRefCountedObject {
public:
    LFirmwareUpdateProgressNotificationData(double sent, std::int32_t seconds, bool estimate)
        : fraction(sent), secondsRemaining(seconds), estimateTimeRemaining(estimate)
    {
    }
    std::int32_t reserved = 0;
    // Share of the image sent, 0 to 1.
    double fraction;
    // -1 when not known.
    std::int32_t secondsRemaining;
    // The receiver is to estimate the remaining time itself from the progress.
    bool estimateTimeRemaining;
    bool reservedFlag = false;
};

class LFirmwareUpdateCompletedNotificationData : public virtual LRefCountedObject {
public:
    explicit LFirmwareUpdateCompletedNotificationData(bool succeeded) : success(succeeded) {}
    bool success;
};

}
