#pragma once
// LMidiComm: the device link over the platform's MIDI backend. Input is reassembled into whole
// messages on the backend's thread and delivered, in capture order, by the link's one pool thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "QNFramework/Midi/MidiCaptureNotificationData.h"
#include "QNFramework/Midi/MidiCapturePort.h"
#include "QNFramework/Midi/MidiCommInterface.h"
#include "QNFramework/Midi/MidiRenderPort.h"
#include "QNFramework/Threads/Mutex.h"
#include "QNFramework/Threads/ThreadPool.h"
#include "QNFramework/Threads/ThreadWorker.h"
#include "QNFramework/Utilities/Storage/RCPtrArray.h"

namespace Platform::Midi {
class MidiBackend;
enum class MidiResult;
}

namespace QN {

// The length of a MIDI message that starts with `status`, as MIDI 1.0 defines it: 0 for F0 and
// F7 (variable), 1 for a data byte.
int GetMidiMessageLength(unsigned char status);

// True when the device name contains `name`, without regard to case.
bool MidiPortNameMatches(const StringT<wchar_t, char>& deviceName, const StringT<wchar_t, char>& name);

class LMidiComm final : public LMidiCommInterface, public LThreadWorker {
public:
    // How long a send waits for the port's message before it and for its own to go out. A stop
    // of the program meanwhile does not count (WaitDeadline): the backend thread that reports
    // the message out did not run either.
    static constexpr std::uint32_t kSendWaitMs = 10000;
    // How long the backend and the pool thread get to hand on what had arrived when a wait's
    // time is up (DeliverWhatArrived, and a send whose completion did not come).
    static constexpr std::uint32_t kSettleWaitMs = 2000;
    // A SysEx message that grows past this is dropped: a device that never sends F7 must not
    // make the link hold ever more memory.
    static constexpr int kMaxSysExMessage = 64 * 1024;
    // A device that sends faster than the receivers take its messages must not grow the queue
    // without end: a short message is dropped while this many messages wait for delivery, a
    // SysEx message while twice as many or kMaxWaitingSysExBytes of SysEx wait. A flood of
    // notes or clock bytes thus leaves room for the keyboard's answers.
    static constexpr int kMaxWaitingShortMessages = 4096;
    static constexpr int kMaxWaitingSysExBytes = 1024 * 1024;

    static RCPtr<LMidiComm> Create(std::shared_ptr<Platform::Midi::MidiBackend> backend);
    // Append the process backend's input (output) names in system order; E_FAIL without one.
    static QNRESULT GetCapturePortNames(IArray<StringT<wchar_t, char>>& names);
    static QNRESULT GetRenderPortNames(IArray<StringT<wchar_t, char>>& names);
    ~LMidiComm() override;

    QNRESULT OpenCapturePort(const StringT<wchar_t, char>& name, RCPtr<LRefCountedObject>& port) override;
    QNRESULT OpenRenderPort(const StringT<wchar_t, char>& name, RCPtr<LRefCountedObject>& port) override;
    std::int32_t Send(const RCPtr<LRefCountedObject>& port, const IArray<signed char>& bytes) override;
    void SetWaitClock(std::shared_ptr<const WaitClock> clock) override;
    QNRESULT DeliverWhatArrived() override;
    // On the pool thread: one captured message to every receiver.
    QNRESULT DoThreadWorkerTask(const RCPtr<LRefCountedObject>& data) override;

    // Drops the link's entry for the port; S_OK when only the caller's reference is left, E_FAIL
    // when the port is not listed or someone took it up again meanwhile (the entry stays then).
    QNRESULT RemoveCapturePort(LMidiCapturePort* port);
    QNRESULT RemoveRenderPort(LMidiRenderPort* port);

    // From a capture port's input thread. A finished message is queued for delivery.
    void OnShortMessage(LMidiCapturePort& port, std::uint32_t packed, std::uint32_t timeMs);
    // A piece of a SysEx stream: every F7 in it ends the message pending, and real-time bytes
    // in it are messages of their own, stamped `timeMs`.
    void OnSysExChunk(LMidiCapturePort& port, std::span<const std::uint8_t> chunk, std::uint32_t timeMs);
    // Input was lost before it reached the port: the message under way has a hole and is dropped.
    void OnInputLost(LMidiCapturePort& port);
    // The port's device went away: its receivers hear so after what it sent before.
    void OnDisconnected(LMidiCapturePort& port);

    // How long Send waits for a long message to go out (kSendWaitMs unless a test shortens it).
    void SetSendWait(std::uint32_t ms) { mSendWaitMs = ms; }

private:
    friend class LMidiCapturePort;
    friend class LMidiRenderPort;

    explicit LMidiComm(std::shared_ptr<Platform::Midi::MidiBackend> backend);

    template <class Port>
    static RCPtr<Port> FindPort(const RCPtrArray<Port, 1, 0>& ports, const StringT<wchar_t, char>& name);
    template <class Port>
    QNRESULT RemovePort(RCPtrArray<Port, 1, 0>& ports, Port* port);
    template <class Port>
    void ListPort(RCPtrArray<Port, 1, 0>& ports, const RCPtr<Port>& port);
    bool IsListed(const LMidiCapturePort& port) const;
    template <class Port, class Add, class Reopen>
    QNRESULT OpenPort(RCPtrArray<Port, 1, 0>& ports, const StringT<wchar_t, char>& name, RCPtr<LRefCountedObject>& port,
                      Add add, Reopen reopen);
    RCPtr<LMidiCapturePort> AddCapturePort(const StringT<wchar_t, char>& name, Platform::Midi::MidiResult& why);
    RCPtr<LMidiRenderPort> AddRenderPort(const StringT<wchar_t, char>& name, Platform::Midi::MidiResult& why);
    // The open's answer for a port that could not be had.
    QNRESULT OpenFailure(Platform::Midi::MidiResult why) const;
    // Under mLock: adds to `finished` every message that this chunk completes, in order.
    static void Reassemble(LMidiCapturePort& port, std::span<const std::uint8_t> chunk, std::uint32_t timeMs,
                           std::vector<RCPtr<LMidiCaptureNotificationData>>& finished);
    static RCPtr<LMidiCaptureNotificationData> MakeShortMessage(const LMidiCapturePort& port, std::uint32_t packed,
                                                                std::uint32_t timeMs);
    void QueueCaptured(const RCPtr<LMidiCaptureNotificationData>& message);
    std::shared_ptr<const WaitClock> CurrentWaitClock();
    // The backend hands on what it holds for the link (input, send completions).
    bool SettleBackend();

    // First in, last out: the backend outlives everything of the link that may still use it.
    const std::shared_ptr<Platform::Midi::MidiBackend> mBackend;
    RCPtrArray<LMidiCapturePort, 1, 0> mCapturePorts;
    RCPtrArray<LMidiRenderPort, 1, 0> mRenderPorts;
    RCPtr<LThreadPool> mPool;
    // The port lists, the ports' outputs and the reassembly state; also taken by input calls,
    // so no port is ever closed while it is held.
    Mutex mLock;
    // One open at a time. Input calls never take it, so ports may be closed under it.
    Mutex mOpenLock;
    std::atomic<std::uint32_t> mSendWaitMs{kSendWaitMs};
    // Null for the steady clock. A lock of its own: the engine sets it under its lock.
    Mutex mClockLock;
    std::shared_ptr<const WaitClock> mWaitClock;
    // Queued for the pool thread and not yet delivered: messages, and the bytes of those that are SysEx.
    std::atomic<int> mWaitingMessages{0};
    std::atomic<int> mWaitingSysExBytes{0};
};

}
