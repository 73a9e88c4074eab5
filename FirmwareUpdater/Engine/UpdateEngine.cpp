#include "Engine/UpdateEngine.h"

#include <chrono>
#include <utility>

#include "QNFramework/Midi/MidiCaptureNotificationData.h"
#include "QNFramework/Utilities/Storage/SimpleFixedArray.h"

using namespace QN;

RCPtr<LUpdateEngineInterface> CreateUpdateEngine()
{
    return RCPtr<LUpdateEngineInterface>(new LUpdateEngine);
}

LUpdateEngine::LUpdateEngine() = default;

// Every registration was dropped when the last outside holder let go (the client's detach).
LUpdateEngine::~LUpdateEngine() = default;

QNRESULT LUpdateEngine::Initialize(const WString& commandLine)
{
    const QNRESULT r = LUpdateEngineInterface::Initialize(commandLine);
    mBlockSize.store(kBlockSize);
    mBlockPause.store(kBlockPauseMs);
    const RCPtr<LMidiCommInterface> fresh = LMidiCommInterface::Create();
    RCPtr<LMidiCommInterface> old; // let go after the lock
    QNRESULT registered = E_FAIL;
    {
        MutexLock lock(mEngineLock);
        old = ReplaceLink(nullptr);
        mHandlers = Handlers::Create(this);
        ReplaceLink(fresh);
        registered = RegisterHandler(fresh);
    }
    if (QN_FAILED(registered))
        return E_FAIL;
    return QN_FAILED(r) ? r : S_OK;
}

RCPtr<LMidiCommInterface> LUpdateEngine::GetLink() const
{
    MutexLock lock(mEngineLock);
    return mLink;
}

void LUpdateEngine::SetWaitTimes(std::uint32_t identityWaitMs, std::uint32_t acknowledgeWaitMs)
{
    mIdentityWaitMs.store(identityWaitMs);
    mAcknowledgeWaitMs.store(acknowledgeWaitMs);
}

RCPtr<LMidiCommInterface> LUpdateEngine::ReplaceLink(const RCPtr<LMidiCommInterface>& link)
{
    RCPtr<LMidiCommInterface> old = std::exchange(mLink, link);
    if (link)
        link->SetWaitClock(mWaitClock);
    if (old) {
        const RCPtr<LNotificationDistributor> distributor(old);
        for (const NID nid : {kNidMidiDataCaptured, kNidMidiPortDisconnected}) {
            RemoveSubscription(distributor, nid);
            if (mHandlers)
                mHandlers->RemoveHandler(distributor, nid);
        }
    }
    return old;
}

// Under the engine lock. A registration that exists already is only confirmed.
QNRESULT LUpdateEngine::RegisterHandler(const RCPtr<LMidiCommInterface>& link)
{
    if (!link || !mHandlers)
        return E_FAIL;
    const QNRESULT captured = mHandlers->AddHandler(&LUpdateEngine::OnMidiDataCapturedNotification,
                                                    RCPtr<LNotificationDistributor>(link), kNidMidiDataCaptured, 0);
    const QNRESULT gone = mHandlers->AddHandler(&LUpdateEngine::OnMidiPortDisconnectedNotification,
                                                RCPtr<LNotificationDistributor>(link), kNidMidiPortDisconnected, 0);
    return QN_FAILED(captured) ? captured : gone;
}

QNRESULT LUpdateEngine::Receive(const RCPtr<LNotificationDistributor>& distributor,
                                const RCPtr<LNotification>& notification)
{
    RCPtr<Handlers> handlers;
    {
        MutexLock lock(mEngineLock);
        handlers = mHandlers;
    }
    return handlers ? handlers->HandleNotification(distributor, notification) : kPassOn;
}

QNRESULT LUpdateEngine::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, NID nid)
{
    MutexLock lock(mEngineLock);
    if (mHandlers)
        mHandlers->RemoveHandler(distributor, nid);
    return RemoveSubscription(distributor, nid);
}

QNRESULT LUpdateEngine::OnMidiDataCapturedNotification(const RCPtr<LNotificationDistributor>& distributor,
                                                       const RCPtr<LNotification>& notification)
{
    const RCPtr<LMidiCaptureNotificationData> data =
        notification ? notification->GetDataAs<LMidiCaptureNotificationData>() : nullptr;
    if (!data)
        return kPassOn;
    const IArray<signed char>& bytes = data->bytes;
    MutexLock lock(mEngineLock);
    // A link that was replaced may still deliver what it had queued.
    if (!mLink || distributor.Get() != static_cast<LNotificationDistributor*>(mLink.Get()))
        return kPassOn;
    if (IsIdentityReply(bytes)) {
        // A reply that comes after its query gave up belongs to no probe.
        if (mIdentityWanted) {
            mProbeVersion = ParseIdentityReplyVersion(bytes);
            mIdentityEvent.Set();
        }
        return kPassOn;
    }
    if (bytes.GetCount() != kAnswerLength)
        return kPassOn;
    const auto command = static_cast<std::uint8_t>(bytes[kCommandIndex]);
    if (command == kCommandAbort) {
        // Once the ports are closed after the last acknowledge, the run has ended as written.
        if (mAwaited != Awaited::Released && QN_SUCCEEDED(AbortUpdate()))
            mKeyboardAborted.store(true);
    }
    else if (command == kCommandAcknowledge && !mAbortRequested.load()) {
        mAnsweredAt = data->arrival;
        mAnswerSeenAt = (mWaitClock ? mWaitClock : SteadyWaitClock())->Now();
        if (mAwaited == Awaited::Answer)
            mAwaited = Awaited::Acknowledged;
        else if (mAwaited == Awaited::LastAnswer)
            mAwaited = Awaited::LastAcknowledged;
        mAckEvent.Set();
    }
    return kPassOn;
}

namespace {

void NoteScanProblem(QNRESULT opened, LUpdateEngine::ScanProblem* problem)
{
    if (!problem || *problem != LUpdateEngine::ScanProblem::None)
        return;
    if (opened == QN_E_MIDI_PORT_BUSY)
        *problem = LUpdateEngine::ScanProblem::KeyboardBusy;
    else if (opened == QN_E_MIDI_NOT_PERMITTED)
        *problem = LUpdateEngine::ScanProblem::NotPermitted;
}

}

// An unplug while a block waits for its acknowledge ends the run at once, as one during a send
// does; so does one in the hold after the last acknowledge, before the keyboard could confirm
// the image. Once the ports are let go after a quiet hold, the keyboard may well restart.
QNRESULT LUpdateEngine::OnMidiPortDisconnectedNotification(const RCPtr<LNotificationDistributor>& distributor,
                                                           const RCPtr<LNotification>&)
{
    MutexLock lock(mEngineLock);
    if (!mLink || distributor.Get() != static_cast<LNotificationDistributor*>(mLink.Get()))
        return kPassOn;
    if (mDeviceState.load() != DEVICE_STATE_UPDATING || mAwaited == Awaited::Released)
        return kPassOn;
    mKeyboardGone = true;
    mAckEvent.Set();
    return kPassOn;
}

bool LUpdateEngine::OpenBoth(const RCPtr<LMidiCommInterface>& link, const WString& inName, const WString& outName,
                             Port& capture, Port& render, ScanProblem* problem)
{
    if (!link)
        return false;
    const QNRESULT captured = link->OpenCapturePort(inName, capture);
    const QNRESULT rendered = link->OpenRenderPort(outName, render);
    NoteScanProblem(captured, problem);
    NoteScanProblem(rendered, problem);
    return QN_SUCCEEDED(captured) && QN_SUCCEEDED(rendered) && capture && render;
}

bool LUpdateEngine::OpenPorts(const WString& inName, const WString& outName, ScanProblem& problem)
{
    const RCPtr<LMidiCommInterface> fresh = LMidiCommInterface::Create();
    RCPtr<LMidiCommInterface> old; // let go after the lock
    {
        MutexLock lock(mEngineLock);
        old = ReplaceLink(fresh);
        RegisterHandler(fresh);
    }
    Port capture, render;
    return OpenBoth(fresh, inName, outName, capture, render, &problem);
}

QNRESULT LUpdateEngine::ProbeDevice(DeviceDefinitionEx& record, ScanProblem& problem)
{
    const DeviceDefinition& names = record.definition;
    if (OpenPorts(names.normalInPortName, names.normalOutPortName, problem)) {
        record.inUpdateMode = false;
        record.cannotUpdateReason = REASON_NONE_GIVEN;
        Port capture, render;
        FirmwareVersion version;
        QNRESULT r = E_FAIL;
        if (OpenBoth(GetLink(), names.normalInPortName, names.normalOutPortName, capture, render))
            r = QueryDeviceIdentity(version, render);
        if (QN_SUCCEEDED(r)) {
            record.version = version;
            return r;
        }
    }
    if (OpenPorts(names.updateInPortName, names.updateOutPortName, problem)) {
        record.version.text = L"Unknown";
        record.inUpdateMode = true;
        record.cannotUpdateReason = REASON_NONE_GIVEN;
        return S_OK;
    }
    return E_FAIL;
}

QNRESULT LUpdateEngine::QueryDeviceIdentity(FirmwareVersion& version, const Port& renderPort)
{
    {
        MutexLock lock(mEngineLock);
        mIdentityEvent.Reset();
        mProbeVersion = FirmwareVersion();
        mIdentityWanted = true;
    }
    std::shared_ptr<const WaitClock> clock;
    {
        MutexLock lock(mEngineLock);
        clock = mWaitClock;
    }
    // A request that could not be sent gets no answer: no need to wait for one. A stop of the
    // program meanwhile is not the keyboard's silence (it would read as no keyboard at all), nor
    // is a reply that reached the program and waits for delivery when the time is up.
    if (QN_SUCCEEDED(SendIdentityRequest(renderPort)))
        WaitForLight(clock, mIdentityEvent, mIdentityWaitMs.load(), [this] { DeliverWhatArrived(); });
    MutexLock lock(mEngineLock);
    mIdentityWanted = false;
    if (!mIdentityEvent.IsSignaled())
        return E_FAIL;
    version = mProbeVersion;
    return S_OK;
}

QNRESULT LUpdateEngine::SendIdentityRequest(const Port& renderPort)
{
    const RCPtr<LMidiCommInterface> link = GetLink();
    if (!renderPort || !link)
        return E_FAIL;
    SimpleFixedArray<signed char, 6> request(6);
    const unsigned char bytes[6] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    for (int i = 0; i < 6; ++i)
        request[i] = static_cast<signed char>(bytes[i]);
    return link->Send(renderPort, request);
}

QNRESULT LUpdateEngine::FindConnectedDevices()
{
    // Probing replaces the link that a running transfer works on.
    if (mUpdateStatus.load() == UPDATE_STATUS_IN_PROGRESS)
        return E_FAIL;
    Array<DeviceDefinition> definitions;
    {
        MutexLock lock(mEngineLock);
        mFoundDevices.RemoveAll();
        definitions.CopyFrom(mDeviceDefinitions);
    }
    Array<DeviceDefinitionEx> found;
    ScanProblem problem = ScanProblem::None;
    for (const DeviceDefinition& definition : definitions) {
        DeviceDefinitionEx record;
        record.definition = definition;
        if (QN_SUCCEEDED(ProbeDevice(record, problem)))
            found.AddItem(record);
    }
    MutexLock lock(mEngineLock);
    mFoundDevices.CopyFrom(found);
    // Stored before the scan's state change is posted, so that whoever shows it reads it.
    mScanProblem.store(found.GetCount() > 0 ? ScanProblem::None : problem);
    return S_OK;
}

LUpdateEngine::DeviceDefinitionEx* LUpdateEngine::FoundDevice(std::int32_t index)
{
    // The interface's GetAt answers null past the end where Array's throws.
    return mFoundDevices.IArray<DeviceDefinitionEx>::GetAt(index);
}

std::int32_t LUpdateEngine::GetFoundDeviceCount()
{
    MutexLock lock(mEngineLock);
    return mFoundDevices.GetCount();
}

QNRESULT LUpdateEngine::GetFoundDevices(IArray<DeviceDefinition>& definitions)
{
    definitions.RemoveAll();
    MutexLock lock(mEngineLock);
    for (const DeviceDefinitionEx& record : mFoundDevices)
        definitions.AddItem(record.definition);
    return S_OK;
}

bool LUpdateEngine::IsFoundDeviceInUpdateMode(std::int32_t index)
{
    MutexLock lock(mEngineLock);
    const DeviceDefinitionEx* record = FoundDevice(index);
    return record && record->inUpdateMode;
}

QNRESULT LUpdateEngine::GetFoundDeviceCannotUpdateReason(std::int32_t index, CannotUpdateReason& reason)
{
    MutexLock lock(mEngineLock);
    const DeviceDefinitionEx* record = FoundDevice(index);
    reason = record ? record->cannotUpdateReason : REASON_NONE_GIVEN;
    return record ? S_OK : E_FAIL;
}

QNRESULT LUpdateEngine::GetFoundDeviceVersion(std::int32_t index, FirmwareVersion& version)
{
    MutexLock lock(mEngineLock);
    const DeviceDefinitionEx* record = FoundDevice(index);
    if (!record)
        return E_FAIL;
    version = record->version;
    return S_OK;
}

QNRESULT LUpdateEngine::RefreshSelectedDevice()
{
    // A running transfer works on the current link; a probe would replace it.
    if (mUpdateStatus.load() == UPDATE_STATUS_IN_PROGRESS)
        return E_FAIL;
    const DeviceState state = mDeviceState.load();
    const std::int32_t index = mSelectedIndex.load();
    DeviceDefinitionEx record;
    {
        MutexLock lock(mEngineLock);
        const DeviceDefinitionEx* selected = FoundDevice(index);
        if (IsNoDeviceChosen(state) || !selected)
            return E_FAIL;
        record = *selected;
    }
    ScanProblem problem = ScanProblem::None;
    const bool found = QN_SUCCEEDED(ProbeDevice(record, problem));
    const bool entering = state == DEVICE_STATE_ENTERING_UPDATE_MODE;
    if (!found && !entering)
        record.cannotUpdateReason = REASON_DEVICE_ACCESS_FAILURE;
    {
        MutexLock lock(mEngineLock);
        if (DeviceDefinitionEx* selected = FoundDevice(index))
            *selected = record;
    }
    if (found)
        SetDeviceState(record.inUpdateMode ? DEVICE_STATE_IN_UPDATE_MODE
                                           : (entering ? DEVICE_STATE_ENTERING_UPDATE_MODE : DEVICE_STATE_NOT_IN_UPDATE_MODE));
    else if (!entering)
        SetDeviceState(DEVICE_STATE_CANNOT_UPDATE);
    return S_OK;
}

QNRESULT LUpdateEngine::RequestUpdateMode()
{
    const DeviceState state = mDeviceState.load();
    if (state == DEVICE_STATE_IN_UPDATE_MODE)
        return S_FALSE;
    if (state != DEVICE_STATE_NOT_IN_UPDATE_MODE)
        return E_FAIL;
    SetDeviceState(DEVICE_STATE_ENTERING_UPDATE_MODE);
    return S_OK;
}

QNRESULT LUpdateEngine::AbortUpdate()
{
    MutexLock lock(mEngineLock);
    // A run that has ended leaves nothing to stop, the device state still "updating" after a whole
    // image included; once the hold after the last acknowledge has passed, a stop changes nothing.
    if (mDeviceState.load() != DEVICE_STATE_UPDATING || mUpdateStatus.load() != UPDATE_STATUS_IN_PROGRESS)
        return E_FAIL;
    // The worker wakes from its acknowledge wait at once.
    mAbortRequested.store(true);
    mAckEvent.Set();
    return S_OK;
}
