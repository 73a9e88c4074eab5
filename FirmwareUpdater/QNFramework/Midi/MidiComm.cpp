#include "QNFramework/Midi/MidiComm.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/Midi/MidiBackend.h"
#include "Platform/Midi/MidiBackendFactory.h"
#include "Platform/Midi/MidiBytes.h"
#include "QNFramework/Notification/Notification.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

using Platform::Midi::MidiBackend;
using Platform::Midi::MidiResult;

namespace {

QNRESULT AppendNames(const std::vector<std::string>& found, IArray<StringT<wchar_t, char>>& names)
{
    for (const std::string& name : found) {
        if (names.AddItem(FromUtf8(name, Utf8Errors::Stop)) < 0)
            return E_FAIL;
    }
    return S_OK;
}

bool AppendBytes(IArray<signed char>& bytes, std::span<const std::uint8_t> chunk)
{
    const int count = bytes.GetCount();
    const int added = static_cast<int>(chunk.size());
    if (added == 0)
        return true;
    if (bytes.SetCount(count + added) != count + added)
        return false;
    std::memcpy(bytes.GetData() + count, chunk.data(), chunk.size());
    return true;
}

}

int GetMidiMessageLength(unsigned char status)
{
    return Platform::Midi::ShortMessageLength(status);
}

bool MidiPortNameMatches(const StringT<wchar_t, char>& deviceName, const StringT<wchar_t, char>& name)
{
    return deviceName.ToLower().Find(name.ToLower()) >= 0;
}

// ---- creation and port names

RCPtr<LMidiCommInterface> LMidiCommInterface::Create()
{
    return RCPtr<LMidiCommInterface>(LMidiComm::Create(Platform::Midi::ProcessMidiBackend()));
}

QNRESULT LMidiCommInterface::GetCapturePortNames(IArray<StringT<wchar_t, char>>& names)
{
    return LMidiComm::GetCapturePortNames(names);
}

RCPtr<LMidiComm> LMidiComm::Create(std::shared_ptr<MidiBackend> backend)
{
    return RCPtr<LMidiComm>(new LMidiComm(std::move(backend)));
}

LMidiComm::LMidiComm(std::shared_ptr<MidiBackend> backend)
    : mBackend(std::move(backend)), mPool(LThreadPool::Create(1, 2))
{
}

// Every port holds the link, so none is left; the pool's thread may be this very thread.
LMidiComm::~LMidiComm() = default;

QNRESULT LMidiComm::GetCapturePortNames(IArray<StringT<wchar_t, char>>& names)
{
    const std::shared_ptr<MidiBackend> backend = Platform::Midi::ProcessMidiBackend();
    return backend ? AppendNames(backend->InputNames(), names) : E_FAIL;
}

QNRESULT LMidiComm::GetRenderPortNames(IArray<StringT<wchar_t, char>>& names)
{
    const std::shared_ptr<MidiBackend> backend = Platform::Midi::ProcessMidiBackend();
    return backend ? AppendNames(backend->OutputNames(), names) : E_FAIL;
}

// ---- port lists

template <class Port>
RCPtr<Port> LMidiComm::FindPort(const RCPtrArray<Port, 1, 0>& ports, const StringT<wchar_t, char>& name)
{
    for (int i = ports.GetCount() - 1; i >= 0; --i) {
        const RCPtr<Port>& port = *ports.GetAt(i);
        if (MidiPortNameMatches(port->mDeviceName, name))
            return port;
    }
    return nullptr;
}

// The list's entry is an internal reference: the port lives as long as someone outside holds it.
template <class Port>
void LMidiComm::ListPort(RCPtrArray<Port, 1, 0>& ports, const RCPtr<Port>& port)
{
    MutexLock guard(mLock);
    ports.AddItem(port);
    port->AddOwnerReferences(1);
}

template <class Port>
QNRESULT LMidiComm::RemovePort(RCPtrArray<Port, 1, 0>& ports, Port* port)
{
    // Released outside the lock: closing a port waits for its input calls, which take the lock.
    RCPtr<Port> entry;
    {
        MutexLock guard(mLock);
        int index = ports.GetCount() - 1;
        while (index >= 0 && ports.GetAt(index)->Get() != port)
            --index;
        if (index < 0)
            return E_FAIL;
        // Found and taken again by an open since its last holder began to let go: it stays, and
        // the release that let go looks again, as the new holder may be gone before it is.
        if (port->GetRefCount() > port->GetOwnerRefCount() + 1) {
            port->RetryDetachFromOwners();
            return E_FAIL;
        }
        if constexpr (std::is_same_v<Port, LMidiCapturePort>)
            port->mClosing = true;
        port->AddOwnerReferences(-1);
        ports.RemoveItem(index, &entry);
    }
    entry = nullptr;
    return port->GetOwnerRefCount() == 0 && port->GetRefCount() == 1 ? S_OK : E_FAIL;
}

QNRESULT LMidiComm::RemoveCapturePort(LMidiCapturePort* port)
{
    return RemovePort(mCapturePorts, port);
}

QNRESULT LMidiComm::RemoveRenderPort(LMidiRenderPort* port)
{
    return RemovePort(mRenderPorts, port);
}

bool LMidiComm::IsListed(const LMidiCapturePort& port) const
{
    for (int i = mCapturePorts.GetCount() - 1; i >= 0; --i) {
        if (mCapturePorts.GetAt(i)->Get() == &port)
            return true;
    }
    return false;
}

// ---- opening

// What the handle held may be the last reference to a port: it is let go before any lock.
template <class Port, class Add, class Reopen>
QNRESULT LMidiComm::OpenPort(RCPtrArray<Port, 1, 0>& ports, const StringT<wchar_t, char>& name,
                             RCPtr<LRefCountedObject>& port, Add add, Reopen reopen)
{
    port = nullptr;
    MutexLock opening(mOpenLock);
    RCPtr<Port> found;
    {
        MutexLock guard(mLock);
        found = FindPort(ports, name);
    }
    MidiResult why = MidiResult::Ok;
    if (!found) {
        port = add(name, why);
        return port ? S_OK : OpenFailure(why);
    }
    // A device that went away (a keyboard restarting) is looked up and opened afresh.
    if (!found->IsConnected()) {
        why = reopen(*found);
        if (why != MidiResult::Ok)
            return OpenFailure(why);
    }
    port = found;
    return S_OK;
}

// A list without the keyboard means "not found" only where the user may look at all.
QNRESULT LMidiComm::OpenFailure(MidiResult why) const
{
    if (why == MidiResult::NoSuchPort && mBackend && mBackend->CheckAccess() == MidiResult::NotPermitted)
        why = MidiResult::NotPermitted;
    switch (why) {
    case MidiResult::Busy:
        return QN_E_MIDI_PORT_BUSY;
    case MidiResult::NotPermitted:
        return QN_E_MIDI_NOT_PERMITTED;
    default:
        return E_FAIL;
    }
}

QNRESULT LMidiComm::OpenCapturePort(const StringT<wchar_t, char>& name, RCPtr<LRefCountedObject>& port)
{
    return OpenPort(
        mCapturePorts, name, port,
        [this](const StringT<wchar_t, char>& wanted, MidiResult& why) { return AddCapturePort(wanted, why); },
        [](LMidiCapturePort& found) {
            const MidiResult opened = found.Open();
            return opened == MidiResult::Ok ? found.Start() : opened;
        });
}

RCPtr<LMidiCapturePort> LMidiComm::AddCapturePort(const StringT<wchar_t, char>& name, MidiResult& why)
{
    RCPtr<LMidiCapturePort> port = LMidiCapturePort::Create(name, RCPtr<LMidiComm>(this));
    why = port->Open();
    if (why != MidiResult::Ok)
        return nullptr;
    // Listed before it starts, so that its first input finds it.
    ListPort(mCapturePorts, port);
    why = port->Start();
    if (why == MidiResult::Ok)
        return port;
    RemoveCapturePort(port.Get());
    return nullptr;
}

QNRESULT LMidiComm::OpenRenderPort(const StringT<wchar_t, char>& name, RCPtr<LRefCountedObject>& port)
{
    return OpenPort(
        mRenderPorts, name, port,
        [this](const StringT<wchar_t, char>& wanted, MidiResult& why) { return AddRenderPort(wanted, why); },
        [](LMidiRenderPort& found) { return found.Open(); });
}

RCPtr<LMidiRenderPort> LMidiComm::AddRenderPort(const StringT<wchar_t, char>& name, MidiResult& why)
{
    RCPtr<LMidiRenderPort> port = LMidiRenderPort::Create(name, RCPtr<LMidiComm>(this));
    why = port->Open();
    if (why != MidiResult::Ok)
        return nullptr;
    ListPort(mRenderPorts, port);
    return port;
}

// ---- sending

void LMidiComm::SetWaitClock(std::shared_ptr<const WaitClock> clock)
{
    MutexLock guard(mClockLock);
    mWaitClock = std::move(clock);
}

std::shared_ptr<const WaitClock> LMidiComm::CurrentWaitClock()
{
    MutexLock guard(mClockLock);
    return mWaitClock;
}

bool LMidiComm::SettleBackend()
{
    return mBackend && mBackend->Settle(std::chrono::milliseconds(kSettleWaitMs));
}

namespace {

// Queued for the pool thread behind the messages before it: passed once they are delivered.
class DeliveryMarker final : public virtual LRefCountedObject {
public:
    static RCPtr<DeliveryMarker> Create() { return RCPtr<DeliveryMarker>(new DeliveryMarker); }
    TrafficLight passed;

private:
    DeliveryMarker() = default;
};

} // namespace

// What the backend hands on goes to the pool's queue on the backend's thread, so a marker queued
// after the backend has settled follows all of it.
QNRESULT LMidiComm::DeliverWhatArrived()
{
    const std::shared_ptr<const WaitClock> clock = CurrentWaitClock();
    if (!SettleBackend())
        return E_FAIL;
    const RCPtr<DeliveryMarker> marker = DeliveryMarker::Create();
    mPool->QueueWork(RCPtr<LThreadWorker>(this), RCPtr<LRefCountedObject>(marker), 0);
    return WaitForLight(clock, marker->passed, kSettleWaitMs) ? S_OK : E_FAIL;
}

namespace {

// What a long message's completion leaves its sender. Shared: it may come after the sender has
// given up and gone.
struct LongSend {
    TrafficLight out;
    std::atomic<MidiResult> result{MidiResult::TimedOut};
};

} // namespace

std::int32_t LMidiComm::Send(const RCPtr<LRefCountedObject>& handle, const IArray<signed char>& bytes)
{
    const RCPtr<LMidiRenderPort> port = RCPtr<LMidiRenderPort>::DynamicCast(handle);
    if (!port || port->mOwner.Get() != this || bytes.GetCount() <= 0)
        return E_INVALIDARG;
    const std::uint32_t waitMs = mSendWaitMs;
    const std::shared_ptr<const WaitClock> clock = CurrentWaitClock();
    // A completion that did not come in time may have reached the program and wait for the
    // backend's thread: the backend hands on what it holds before the send gives up.
    const auto settle = [this] { SettleBackend(); };
    // One long message per port in flight; what is sent meanwhile waits for it.
    WaitForLight(clock, port->mDoneEvent, waitMs, settle);
    const std::shared_ptr<Platform::Midi::MidiOutput> output = port->GetOutput();
    if (!output)
        return E_FAIL;
    const std::span message(reinterpret_cast<const std::uint8_t*>(bytes.GetData()),
                            static_cast<std::size_t>(bytes.GetCount()));
    const std::uint8_t status = message.front();
    if (Platform::Midi::IsShortStatus(status)) {
        const std::uint32_t packed = Platform::Midi::PackShortMessage(message.first(std::min<std::size_t>(message.size(), 3)));
        return output->SendShort(packed) == MidiResult::Ok ? GetMidiMessageLength(status) : E_FAIL;
    }
    // The backend sends a copy, so a time-out leaves it nothing of the caller's.
    port->mDoneEvent.Reset();
    const auto send = std::make_shared<LongSend>();
    MidiResult sent = output->SendLong(message, [send](MidiResult result) {
        send->result.store(result);
        send->out.Set();
    });
    if (sent == MidiResult::Ok)
        sent = WaitForLight(clock, send->out, waitMs, settle) ? send->result.load() : MidiResult::TimedOut;
    port->mDoneEvent.Set();
    return sent == MidiResult::Ok ? bytes.GetCount() : E_FAIL;
}

// ---- input

RCPtr<LMidiCaptureNotificationData> LMidiComm::MakeShortMessage(const LMidiCapturePort& port, std::uint32_t packed,
                                                                 std::uint32_t timeMs)
{
    RCPtr<LMidiCaptureNotificationData> message = LMidiCaptureNotificationData::Create(port.mDeviceName);
    const auto status = static_cast<unsigned char>(packed & 0xFF);
    const int length = std::max(GetMidiMessageLength(status), 1);
    message->timestamp = timeMs;
    message->bytes.SetCount(length);
    for (int i = 0; i < length; ++i)
        message->bytes[i] = static_cast<signed char>((packed >> (8 * i)) & 0xFF);
    return message;
}

void LMidiComm::OnShortMessage(LMidiCapturePort& port, std::uint32_t packed, std::uint32_t timeMs)
{
    RCPtr<LMidiCaptureNotificationData> message;
    {
        MutexLock guard(mLock);
        if (port.mClosing || !IsListed(port))
            return;
        message = MakeShortMessage(port, packed, timeMs);
    }
    QueueCaptured(message);
}

void LMidiComm::OnSysExChunk(LMidiCapturePort& port, std::span<const std::uint8_t> chunk, std::uint32_t timeMs)
{
    std::vector<RCPtr<LMidiCaptureNotificationData>> finished;
    {
        MutexLock guard(mLock);
        if (port.mClosing || !IsListed(port))
            return;
        Reassemble(port, chunk, timeMs, finished);
    }
    for (const RCPtr<LMidiCaptureNotificationData>& message : finished)
        QueueCaptured(message);
}

void LMidiComm::OnInputLost(LMidiCapturePort& port)
{
    MutexLock guard(mLock);
    port.mPending = nullptr;
}

void LMidiComm::OnDisconnected(LMidiCapturePort& port)
{
    RCPtr<LMidiCaptureNotificationData> notice;
    {
        MutexLock guard(mLock);
        if (port.mClosing || !IsListed(port))
            return;
        port.mPending = nullptr;
        notice = LMidiCaptureNotificationData::Create(port.mDeviceName);
        notice->disconnected = true;
    }
    QueueCaptured(notice);
}

// The bytes are read as MIDI 1.0 defines them, wherever the chunks were cut: F0 always begins a
// message (one that lost its F7 is dropped), F7 ends it, real-time bytes (F8 to FF) may stand
// anywhere and are messages of their own, and any other status byte ends a message unfinished.
// Data bytes that continue no message are dropped, and so is a message that grows too long.
void LMidiComm::Reassemble(LMidiCapturePort& port, std::span<const std::uint8_t> chunk, std::uint32_t timeMs,
                           std::vector<RCPtr<LMidiCaptureNotificationData>>& finished)
{
    const auto append = [&port](std::span<const std::uint8_t> bytes) {
        if (!port.mPending)
            return;
        const bool fits = port.mPending->bytes.GetCount() + static_cast<long long>(bytes.size()) <= kMaxSysExMessage;
        if (!fits || !AppendBytes(port.mPending->bytes, bytes))
            port.mPending = nullptr;
    };
    std::size_t at = 0;
    while (at < chunk.size()) {
        std::size_t end = at;
        while (end < chunk.size() && chunk[end] < 0x80)
            ++end;
        if (end > at) {
            append(chunk.subspan(at, end - at));
            at = end;
            continue;
        }
        const std::uint8_t status = chunk[at];
        if (status >= 0xF8) {
            finished.push_back(MakeShortMessage(port, status, timeMs));
        } else if (status == Platform::Midi::kSysExStart) {
            port.mPending = LMidiCaptureNotificationData::Create(port.mDeviceName);
            append(chunk.subspan(at, 1));
        } else if (status == Platform::Midi::kSysExEnd) {
            append(chunk.subspan(at, 1));
            if (port.mPending) {
                port.mPending->arrival = std::chrono::steady_clock::now();
                finished.push_back(std::move(port.mPending));
            }
        } else {
            port.mPending = nullptr;
        }
        ++at;
    }
}

namespace {

// The bytes a queued message counts against the SysEx budget: none for a short one or a notice.
int SysExBytes(const LMidiCaptureNotificationData& message)
{
    const bool sysEx = message.bytes.GetCount() > 0 &&
                       static_cast<std::uint8_t>(message.bytes[0]) == Platform::Midi::kSysExStart;
    return sysEx ? message.bytes.GetCount() : 0;
}

}

// Called from the ports' input threads at once: the bounds are kept loosely, never far exceeded.
void LMidiComm::QueueCaptured(const RCPtr<LMidiCaptureNotificationData>& message)
{
    const int sysExBytes = SysExBytes(*message);
    const int waiting = mWaitingMessages.load();
    if (!message->disconnected) {
        const bool full = sysExBytes == 0 ? waiting >= kMaxWaitingShortMessages
                                          : waiting >= 2 * kMaxWaitingShortMessages ||
                                                mWaitingSysExBytes.load() + sysExBytes > kMaxWaitingSysExBytes;
        if (full)
            return;
    }
    mWaitingMessages.fetch_add(1);
    mWaitingSysExBytes.fetch_add(sysExBytes);
    mPool->QueueWork(RCPtr<LThreadWorker>(this), RCPtr<LRefCountedObject>(message), 0);
}

QNRESULT LMidiComm::DoThreadWorkerTask(const RCPtr<LRefCountedObject>& data)
{
    if (const RCPtr<DeliveryMarker> marker = RCPtr<DeliveryMarker>::DynamicCast(data)) {
        marker->passed.Set();
        return S_OK;
    }
    const RCPtr<LMidiCaptureNotificationData> message = RCPtr<LMidiCaptureNotificationData>::DynamicCast(data);
    if (message) {
        mWaitingMessages.fetch_sub(1);
        mWaitingSysExBytes.fetch_sub(SysExBytes(*message));
    }
    const bool gone = message && message->disconnected;
    return SendNotification(LNotification::Create(gone ? kNidMidiPortDisconnected : kNidMidiDataCaptured, data));
}

}
