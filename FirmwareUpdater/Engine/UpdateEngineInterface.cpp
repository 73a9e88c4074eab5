/*
 * Holds the engine's shared state machine: the device state, the firmware file state and the
 * update status are atomics, while the definitions, the firmware path and the firmware version sit
 * under mEngineLock. Scanning and selecting call virtual found-device queries
 * (FindConnectedDevices, GetFoundDeviceCount and the rest) that the derived engine answers.
 * StartUpdate hands one TASK_PERFORM_UPDATE to the worker threader, and DoThreadWorkerTask runs
 * the derived PerformUpdate there. Each state change goes out as a notification through Post. The
 * expected order is definitions, scan, select, firmware file, StartUpdate, then
 * WaitForUpdateCompletion and GetUpdateStatus.
 */
#include "Engine/UpdateEngineInterface.h"

#include <exception>

#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/ObjectBase/Holder.h"
#include "QNFramework/Utilities/Storage/QNFile.h"

using namespace QN;

namespace {

using Engine = LUpdateEngineInterface;

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

} // namespace

bool LUpdateEngineInterface::CompareFirmwareVersions(const FirmwareVersion& a, const FirmwareVersion& b)
{
    if (a.major != b.major)
        return a.major < b.major;
    if (a.minor != b.minor)
        return a.minor < b.minor;
    if (a.build != b.build)
        return a.build < b.build;
    return a.revision < b.revision;
}

LUpdateEngineInterface::LUpdateEngineInterface() : mWorkerThreader(WString()), mCompletionEvent(LEvent::Create()) {}

LUpdateEngineInterface::~LUpdateEngineInterface() = default;

// Only a holder of TASK_PERFORM_UPDATE runs; any other data returns E_FAIL without posting a
// completion. A run posts exactly one completion, whether PerformUpdate returned or threw; after a
// throw, result stays E_FAIL.
QNRESULT LUpdateEngineInterface::DoThreadWorkerTask(const RCPtr<LRefCountedObject>& data)
{
    const auto task = RCPtr<LHolder<ThreadWorkerTask>>::DynamicCast(data);
    if (!task || task->Value() != TASK_PERFORM_UPDATE)
        return E_FAIL;
    QNRESULT result = E_FAIL;
    try {
        result = PerformUpdate();
    } catch (const std::exception&) {
        // A run that ends by an exception (out of memory) has failed: it must not stay
        // "updating" for ever, and the window still gets the run's one completion.
        UpdateStatus expected = UPDATE_STATUS_IN_PROGRESS;
        // The compare-exchange replaces only IN_PROGRESS, so a final status that PerformUpdate
        // stored before throwing is kept.
        mUpdateStatus.compare_exchange_strong(expected, UPDATE_STATUS_FAILED);
        RestoreDeviceState(DEVICE_STATE_CANNOT_UPDATE);
    }
    PostFirmwareUpdateCompleted(QN_SUCCEEDED(result));
    return result;
}

QNRESULT LUpdateEngineInterface::Initialize(const WString&)
{
    return S_OK;
}

Engine::DeviceState LUpdateEngineInterface::GetDeviceState() const
{
    return mDeviceState.load();
}

QNRESULT LUpdateEngineInterface::ReservedDeviceOperation(std::int32_t)
{
    return S_OK;
}

QNRESULT LUpdateEngineInterface::SetDeviceDefinitions(const IArray<DeviceDefinition>& definitions)
{
    const DeviceState state = mDeviceState.load();
    // The definitions stay fixed while a scan, an entry into update mode or a transfer uses them.
    // Otherwise they are replaced, the selection is cleared and the state goes to NO_DEVICE_FOUND,
    // which is posted only if it changed.
    if (state == DEVICE_STATE_SCANNING || state == DEVICE_STATE_ENTERING_UPDATE_MODE || state == DEVICE_STATE_UPDATING)
        return E_FAIL;
    {
        MutexLock lock(mEngineLock);
        mDeviceDefinitions.CopyFrom(definitions);
    }
    mSelectedIndex.store(-1);
    SetDeviceState(DEVICE_STATE_NO_DEVICE_FOUND);
    return S_OK;
}

QNRESULT LUpdateEngineInterface::ScanForDevices()
{
    const DeviceState state = mDeviceState.load();
    // While the keyboard enters update mode, only the found list is rebuilt: the selection and the
    // device state are left for RefreshSelectedDevice to settle.
    if (state == DEVICE_STATE_ENTERING_UPDATE_MODE)
        return FindConnectedDevices();
    if (state == DEVICE_STATE_SCANNING || state == DEVICE_STATE_UPDATING)
        return E_FAIL;
    mSelectedIndex.store(-1);
    const QNRESULT result = FindConnectedDevices();
    const std::int32_t count = GetFoundDeviceCount();
    if (count == 0 || QN_FAILED(result)) {
        SetDeviceState(DEVICE_STATE_NO_DEVICE_FOUND);
    } else if (count == 1) {
        // Silently: the one change posted is from "available" to the selected device's state.
        mDeviceState.store(DEVICE_STATE_DEVICES_AVAILABLE);
        // SelectDevice refuses every no-device state except DEVICES_AVAILABLE, which is why the
        // state must be stored before this call.
        SelectDevice(0);
    } else {
        SetDeviceState(DEVICE_STATE_DEVICES_AVAILABLE);
    }
    return result;
}

QNRESULT LUpdateEngineInterface::SelectDevice(std::int32_t index)
{
    const DeviceState state = mDeviceState.load();
    // Nothing to choose from, or a choice under way that a new one would cut short.
    if ((IsNoDeviceChosen(state) && state != DEVICE_STATE_DEVICES_AVAILABLE) ||
        state == DEVICE_STATE_ENTERING_UPDATE_MODE || state == DEVICE_STATE_UPDATING)
        return E_FAIL;
    mSelectedIndex.store(-1);
    // The unsigned cast turns -1 into 4294967295, so this one comparison rejects both negative and
    // past-the-end indexes; the selection then stays -1.
    if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(GetFoundDeviceCount())) {
        SetDeviceState(DEVICE_STATE_DEVICES_AVAILABLE);
        return E_INVALIDARG;
    }
    mSelectedIndex.store(index);
    CannotUpdateReason reason = REASON_NONE_GIVEN;
    // A missing record counts like a recorded reason: the device cannot be updated.
    if (QN_FAILED(GetFoundDeviceCannotUpdateReason(index, reason)) || reason != REASON_NONE_GIVEN)
        SetDeviceState(DEVICE_STATE_CANNOT_UPDATE);
    else
        SetDeviceState(IsFoundDeviceInUpdateMode(index) ? DEVICE_STATE_IN_UPDATE_MODE : DEVICE_STATE_NOT_IN_UPDATE_MODE);
    return S_OK;
}

std::int32_t LUpdateEngineInterface::GetSelectedDeviceIndex() const
{
    return mSelectedIndex.load();
}

QNRESULT LUpdateEngineInterface::GetCannotUpdateReason(CannotUpdateReason& reason)
{
    // A reason is only given in the CANNOT_UPDATE state; in any other state `reason` is
    // REASON_NONE_GIVEN and the call fails.
    if (mDeviceState.load() == DEVICE_STATE_CANNOT_UPDATE)
        return GetFoundDeviceCannotUpdateReason(mSelectedIndex.load(), reason);
    reason = REASON_NONE_GIVEN;
    return E_FAIL;
}

QNRESULT LUpdateEngineInterface::GetDeviceFirmwareVersionText(WString& text)
{
    // Set first so that every failing path leaves "N/A" in `text`.
    text = L"N/A";
    if (IsNoDeviceChosen(mDeviceState.load()))
        return E_FAIL;
    FirmwareVersion version;
    if (QN_FAILED(GetFoundDeviceVersion(mSelectedIndex.load(), version)))
        return E_FAIL;
    text = version.text;
    return S_OK;
}

std::int32_t LUpdateEngineInterface::GetUpdateModeEntryType()
{
    return 0;
}

bool LUpdateEngineInterface::IsUpdateNeeded()
{
    const std::int32_t index = mSelectedIndex.load();
    // False unless the file's version is known and a valid device is selected. Otherwise it is
    // true only when the device is strictly older: the same or a newer version needs no update.
    if (mFirmwareFileState.load() != FILE_STATE_VERSION_KNOWN || IsNoDeviceChosen(mDeviceState.load()) ||
        index < 0 || index >= GetFoundDeviceCount())
        return false;
    FirmwareVersion device;
    if (QN_FAILED(GetFoundDeviceVersion(index, device)))
        return false;
    FirmwareVersion file;
    GetFirmwareVersion(file);
    return CompareFirmwareVersions(device, file);
}

QNRESULT LUpdateEngineInterface::ReservedUpdateQuery()
{
    return S_FALSE;
}

QNRESULT LUpdateEngineInterface::StartUpdate()
{
    const FirmwareFileState file = mFirmwareFileState.load();
    // VERSION_UNKNOWN is accepted here; only a missing or invalid file, or a device not in update
    // mode, blocks a start.
    if (file == FILE_STATE_NO_FILE_DEFINED || file == FILE_STATE_INVALID || mDeviceState.load() != DEVICE_STATE_IN_UPDATE_MODE)
        return E_FAIL;
    const UpdateStatus previousStatus = mUpdateStatus.load();
    // Cleared before the run starts, so that a stop left from an earlier run does not end this one
    // at once.
    mAbortRequested.store(false);
    SetDeviceState(DEVICE_STATE_UPDATING);
    mUpdateStatus.store(UPDATE_STATUS_IN_PROGRESS);
    const QNRESULT result = mWorkerThreader.Trigger(RCPtr<LThreadWorker>(this),
                                                    LHolder<ThreadWorkerTask>::Create(TASK_PERFORM_UPDATE),
                                                    mCompletionEvent, 0);
    if (QN_SUCCEEDED(result))
        return result;
    // Nothing runs: the engine must not stay "updating" for ever.
    UpdateStatus expected = UPDATE_STATUS_IN_PROGRESS;
    // Both rollbacks are compare-exchanges: a status or state that someone else changed in the
    // meantime is left alone.
    mUpdateStatus.compare_exchange_strong(expected, previousStatus);
    RestoreDeviceState(DEVICE_STATE_IN_UPDATE_MODE);
    return E_FAIL;
}

QNRESULT LUpdateEngineInterface::WaitForUpdateCompletion(std::uint32_t ms)
{
    // The final status is set before the task posts its completion: the run is over once
    // the worker has let go of the task too.
    if (mUpdateStatus.load() != UPDATE_STATUS_IN_PROGRESS && !mWorkerThreader.IsBusy())
        return S_OK;
    // `ms` goes straight to the completion event; a timeout reads as E_FAIL, and anything else
    // counts as done.
    return mCompletionEvent->Wait(ms) == kWaitTimeout ? E_FAIL : S_OK;
}

Engine::UpdateStatus LUpdateEngineInterface::GetUpdateStatus(bool reset)
{
    UpdateStatus status = mUpdateStatus.load();
    // Only statuses ordered above IN_PROGRESS (the final ones) are reset to IDLE. The
    // compare-exchange keeps a status that changed since the read, and the caller still gets the
    // value read before the reset.
    if (reset && status > UPDATE_STATUS_IN_PROGRESS)
        mUpdateStatus.compare_exchange_strong(status, UPDATE_STATUS_IDLE);
    return status;
}

Engine::FirmwareFileState LUpdateEngineInterface::GetFirmwareFileState() const
{
    return mFirmwareFileState.load();
}

Engine::ImageProblem LUpdateEngineInterface::JudgeFirmwareImage(const WString& path)
{
    // The checks run in order: empty path, existence, open, length. A negative length or any
    // exception means Unreadable, zero bytes means Empty, and more than kMaxImageBytes means
    // TooLarge.
    if (path.IsEmpty())
        return ImageProblem::Missing;
    // An image in a folder this user may not enter is there for all we know: telling the user
    // it is missing sends them looking for a file that exists.
    if (!File::FileExists(path))
        return File::IsUnreachable(path) ? ImageProblem::Unreadable : ImageProblem::Missing;
    try {
        File file;
        if (file.Open(path, WString(), File::kRead) != S_OK)
            return ImageProblem::Unreadable;
        const std::int64_t length = file.GetLength();
        if (length < 0)
            return ImageProblem::Unreadable;
        if (length == 0)
            return ImageProblem::Empty;
        return length > kMaxImageBytes ? ImageProblem::TooLarge : ImageProblem::None;
    } catch (const std::exception&) {
        return ImageProblem::Unreadable;
    }
}

QNRESULT LUpdateEngineInterface::SetFirmwareFileAndVersion(const WString& path, const FirmwareVersion& version)
{
    {
        // The path and version are stored even when the image proves unusable; the file state then
        // says INVALID.
        MutexLock lock(mEngineLock);
        mFirmwarePath = path;
        mFirmwareVersion = version;
    }
    const bool usable = JudgeFirmwareImage(path) == ImageProblem::None;
    SetFirmwareFileState(usable ? FILE_STATE_VERSION_KNOWN : FILE_STATE_INVALID);
    return usable ? S_OK : E_FAIL;
}

QNRESULT LUpdateEngineInterface::SetFirmwareFile(const WString& path)
{
    const bool usable = JudgeFirmwareImage(path) == ImageProblem::None;
    {
        MutexLock lock(mEngineLock);
        mFirmwarePath = path;
        // Only a usable image gets this fixed version; an unusable one keeps whatever version was
        // stored before.
        if (usable)
            mFirmwareVersion = FirmwareVersion{1, 0, 9, 0, L"1.0.9"};
    }
    SetFirmwareFileState(usable ? FILE_STATE_VERSION_KNOWN : FILE_STATE_INVALID);
    return usable ? S_OK : E_FAIL;
}

void LUpdateEngineInterface::SetFirmwareVersion(const FirmwareVersion& version)
{
    {
        MutexLock lock(mEngineLock);
        mFirmwareVersion = version;
    }
    // This only turns VERSION_UNKNOWN into VERSION_KNOWN; a missing or invalid file keeps its
    // state.
    if (mFirmwareFileState.load() == FILE_STATE_VERSION_UNKNOWN)
        SetFirmwareFileState(FILE_STATE_VERSION_KNOWN);
}

QNRESULT LUpdateEngineInterface::GetFirmwareFilePath(WString& path) const
{
    MutexLock lock(mEngineLock);
    path = mFirmwarePath;
    return path.IsEmpty() ? E_FAIL : S_OK;
}

QNRESULT LUpdateEngineInterface::GetFirmwareVersionText(WString& text) const
{
    // This relies on the order of the file states: every state below VERSION_KNOWN has no version
    // to show.
    if (mFirmwareFileState.load() < FILE_STATE_VERSION_KNOWN) {
        text = L"N/A";
        return E_FAIL;
    }
    MutexLock lock(mEngineLock);
    text = mFirmwareVersion.text;
    return S_OK;
}

QNRESULT LUpdateEngineInterface::GetFirmwareVersion(FirmwareVersion& version) const
{
    {
        MutexLock lock(mEngineLock);
        version = mFirmwareVersion;
    }
    // The stored version is copied out even when the call reports E_FAIL.
    return mFirmwareFileState.load() < FILE_STATE_VERSION_KNOWN ? E_FAIL : S_OK;
}

bool LUpdateEngineInterface::ParseFirmwareVersionFromFileName()
{
    WString path;
    if (QN_FAILED(GetFirmwareFilePath(path)))
        return false;
    // The name is uppercased and only the first "_V" is tried. It takes one or two digits of
    // major, then "_", then one digit each of minor and build. For example, "FW_V12_34" gives
    // 12.3.4, and "_V1_234" gives 1.2.3, with the third digit ignored.
    const WString name = File::GetFileNamePart(path).ToUpper();
    const int p = name.Find(WString(L"_V"));
    if (p < 0)
        return false;
    const wchar_t* c = name.GetBuffer();
    const int length = name.GetLength();
    // Past the end this yields L'\0', so a name that stops short fails the digit checks instead of
    // reading past the buffer.
    const auto at = [&](int i) { return i < length ? c[i] : L'\0'; };
    if (!IsDigit(at(p + 2)))
        return false;
    std::uint32_t major = static_cast<std::uint32_t>(at(p + 2) - L'0');
    int q = p + 3;
    if (IsDigit(at(p + 3))) {
        major = major * 10 + static_cast<std::uint32_t>(at(p + 3) - L'0');
        q = p + 4;
    }
    if (at(q) != L'_' || !IsDigit(at(q + 1)) || !IsDigit(at(q + 2)))
        return false;
    const auto minor = static_cast<std::uint32_t>(at(q + 1) - L'0');
    const auto build = static_cast<std::uint32_t>(at(q + 2) - L'0');
    // The revision is always 0. SetFirmwareVersion makes the version known only if the file state
    // was VERSION_UNKNOWN.
    SetFirmwareVersion({major, minor, build, 0, WString::Format(L"%d.%d.%d", major, minor, build)});
    return true;
}

void LUpdateEngineInterface::PostFirmwareUpdateProgress(double fraction, bool estimateTimeRemaining,
                                                        std::int32_t secondsRemaining)
{
    Post(kNidFirmwareUpdateProgress,
         RCPtr<LRefCountedObject>(new LFirmwareUpdateProgressNotificationData(fraction, secondsRemaining, estimateTimeRemaining)));
}

void LUpdateEngineInterface::PostDeviceStateChange(DeviceState newState, DeviceState oldState)
{
    Post(kNidDeviceStateChange, RCPtr<LRefCountedObject>(new LDeviceStateChangeNotificationData(newState, oldState)));
}

void LUpdateEngineInterface::PostFirmwareFileStateChange(FirmwareFileState newState, FirmwareFileState oldState)
{
    Post(kNidFirmwareFileStateChange,
         RCPtr<LRefCountedObject>(new LFirmwareFileStateChangeNotificationData(newState, oldState)));
}

void LUpdateEngineInterface::PostFoundDeviceListChange()
{
    Post(kNidFoundDeviceListChange, nullptr);
}

void LUpdateEngineInterface::PostFirmwareUpdateCompleted(bool success)
{
    Post(kNidFirmwareUpdateCompleted, RCPtr<LRefCountedObject>(new LFirmwareUpdateCompletedNotificationData(success)));
}

void LUpdateEngineInterface::SetDeviceState(DeviceState state)
{
    // The exchange gives the old state in the same step, so only a real change is posted, with
    // both states; setting the same state twice posts nothing.
    const DeviceState old = mDeviceState.exchange(state);
    if (old != state)
        PostDeviceStateChange(state, old);
}

void LUpdateEngineInterface::SetFirmwareFileState(FirmwareFileState state)
{
    const FirmwareFileState old = mFirmwareFileState.exchange(state);
    if (old != state)
        PostFirmwareFileStateChange(state, old);
}

void LUpdateEngineInterface::RestoreDeviceState(DeviceState state)
{
    // This leaves only UPDATING. If another thread has moved the state on already, nothing changes
    // and nothing is posted.
    DeviceState expected = DEVICE_STATE_UPDATING;
    if (mDeviceState.compare_exchange_strong(expected, state))
        PostDeviceStateChange(state, DEVICE_STATE_UPDATING);
}

void LUpdateEngineInterface::Post(const wchar_t* name, const RCPtr<LRefCountedObject>& data)
{
    // While posting is disabled, or when there is no default center, every notification is dropped
    // without error.
    if (!mPostingEnabled.load())
        return;
    const RCPtr<LNotificationCenter> center = GetDefaultNotificationCenter();
    if (center)
        center->PostNotification(LNotification::Create(name, data));
}
