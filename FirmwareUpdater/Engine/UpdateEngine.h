#pragma once
// LUpdateEngine: the update engine that talks to the keyboard: it finds it by its port names,
// reads its version with the MIDI Identity exchange and sends it the firmware in SysEx blocks.
#include <chrono>
#include <cstdint>
#include <memory>

#include "Engine/UpdateEngineInterface.h"
#include "QNFramework/Midi/MidiCommInterface.h"
#include "QNFramework/Notification/NotificationClient.h"
#include "QNFramework/Notification/NotificationHandler.h"
#include "QNFramework/Threads/WaitClock.h"
#include "QNFramework/Utilities/Storage/QNFile.h"

QN::RCPtr<LUpdateEngineInterface> CreateUpdateEngine();

class LUpdateEngine : public LUpdateEngineInterface, public QN::LNotificationClient {
public:
    using Port = QN::RCPtr<QN::LRefCountedObject>;

    // The update protocol: byte 9 of every update message is its command. The start pair and
    // the data blocks go out; the keyboard answers each with a 13-byte acknowledge or abort.
    enum UpdateCommand : std::uint8_t {
        kCommandStartA = 0x01,
        kCommandStartB = 0x02,
        kCommandDataBlock = 0x03,
        kCommandAcknowledge = 0x04,
        kCommandAbort = 0x05,
    };
    static constexpr int kCommandIndex = 9;
    static constexpr int kAnswerLength = 13;
    // The image goes in blocks of this many bytes, with a pause after each acknowledge.
    static constexpr std::uint16_t kBlockSize = 512;
    static constexpr std::uint16_t kBlockPauseMs = 2;

    static constexpr std::uint32_t kIdentityWaitMs = 2000;
    static constexpr std::uint32_t kAcknowledgeWaitMs = 10000;
    // How long after the last acknowledge the ports stay open: a keyboard that refuses the whole
    // image (as one that checks it may) is heard until then, and so is a caller's abort.
    static constexpr std::uint32_t kLateAbortWaitMs = 250;
    // The time the answer waits and the link's send waits go by (a stop of the program is not
    // counted against them: see WaitDeadline). A test stands in one whose time jumps.
    using WaitClock = QN::WaitClock;

    // One found device.
    struct DeviceDefinitionEx {
        virtual ~DeviceDefinitionEx() = default;
        DeviceDefinition definition;
        FirmwareVersion version;
        bool inUpdateMode = false;
        CannotUpdateReason cannotUpdateReason = REASON_NONE_GIVEN;
    };

    ~LUpdateEngine() override;

    QNRESULT Initialize(const WString& commandLine) override;
    QNRESULT GetFoundDevices(QN::IArray<DeviceDefinition>& definitions) override;
    // E_FAIL while a transfer runs: it must keep its link.
    QNRESULT RefreshSelectedDevice() override;
    QNRESULT RequestUpdateMode() override;
    QNRESULT AbortUpdate() override;
    QNRESULT FindConnectedDevices() override;
    std::int32_t GetFoundDeviceCount() override;
    bool IsFoundDeviceInUpdateMode(std::int32_t index) override;
    QNRESULT GetFoundDeviceCannotUpdateReason(std::int32_t index, CannotUpdateReason& reason) override;
    QNRESULT GetFoundDeviceVersion(std::int32_t index, FirmwareVersion& version) override;

    QNRESULT Receive(const QN::RCPtr<QN::LNotificationDistributor>& distributor,
                     const QN::RCPtr<QN::LNotification>& notification) override;
    QNRESULT Unsubscribe(const QN::RCPtr<QN::LNotificationDistributor>& distributor, QN::NID nid) override;

    // The identity and acknowledge waits (kIdentityWaitMs, kAcknowledgeWaitMs unless changed)
    // and the pause after each block (kBlockPauseMs).
    void SetWaitTimes(std::uint32_t identityWaitMs, std::uint32_t acknowledgeWaitMs);
    void SetBlockPause(std::uint16_t ms) { mBlockPause.store(ms); }
    void SetLateAbortWait(std::uint32_t ms) { mLateAbortWaitMs.store(ms); }
    // Before a run, for the answer waits and the link's sends; null goes back to the steady clock.
    void SetWaitClock(std::shared_ptr<const WaitClock> clock);

    // The eight bytes between F0 and the command of every update message.
    static void GetSysExHeader(QN::IArray<signed char>& bytes);
    // The two start messages joined, command 01 first (48 bytes).
    static void BuildStartMessages(QN::IArray<signed char>& bytes);
    // Replaces the raw block in `bytes` (1 to kBlockSize bytes) by its data-block message.
    static void BuildDataBlockMessage(QN::IArray<signed char>& bytes);
    // A 15-byte F0 7E <id> 06 02 ... reply; its last three revision bytes are the version.
    static bool IsIdentityReply(const QN::IArray<signed char>& bytes);
    static FirmwareVersion ParseIdentityReplyVersion(const QN::IArray<signed char>& bytes);

    // The link's pool thread: identity replies, acknowledges and aborts.
    QNRESULT OnMidiDataCapturedNotification(const QN::RCPtr<QN::LNotificationDistributor>& distributor,
                                            const QN::RCPtr<QN::LNotification>& notification);
    // The link's pool thread: the keyboard went away while a transfer runs.
    QNRESULT OnMidiPortDisconnectedNotification(const QN::RCPtr<QN::LNotificationDistributor>& distributor,
                                                const QN::RCPtr<QN::LNotification>& notification);
    QN::RCPtr<QN::LMidiCommInterface> GetLink() const;

protected:
    LUpdateEngine();
    friend QN::RCPtr<LUpdateEngineInterface> CreateUpdateEngine();

    QNRESULT PerformUpdate() override;

    std::int32_t SendSysEx(const QN::IArray<signed char>& bytes, const Port& renderPort);
    QNRESULT ReservedTransferOperation(std::int32_t, std::int32_t, std::int32_t) { return S_OK; }
    QNRESULT SendFirmwareData(const QN::IArray<unsigned char>& image, const WString& inName, const WString& outName);
    // Sends each message of a ready stream after the block pause, with nothing to say it arrived:
    // the system accepts a SysEx that does not fit the device's buffer (4 KiB on ALSA) and drops
    // the rest. Fit for streams of small messages only; the firmware goes block by acknowledged block.
    QNRESULT SendSysExStream(const QN::IArray<unsigned char>& stream, const WString& inName, const WString& outName);
    QNRESULT SendIdentityRequest(const Port& renderPort);
    // Fills `version` from the reply to a request sent now; E_FAIL when none came in time. The
    // caller holds the capture port meanwhile, so that the reply can arrive.
    QNRESULT QueryDeviceIdentity(FirmwareVersion& version, const Port& renderPort);

private:
    using Handlers = QN::LNotificationHandler<LUpdateEngine>;

    // A port check on a fresh link: true when both ports exist. Both are closed again. Why a
    // port could not be had goes to `problem`, unless it holds a reason already.
    bool OpenPorts(const WString& inName, const WString& outName, ScanProblem& problem);
    QNRESULT ProbeDevice(DeviceDefinitionEx& record, ScanProblem& problem);
    // Under the engine lock: makes `link` current and leaves the old one, which the caller
    // releases outside the lock (its pool thread may be waiting for the lock).
    QN::RCPtr<QN::LMidiCommInterface> ReplaceLink(const QN::RCPtr<QN::LMidiCommInterface>& link);
    QNRESULT RegisterHandler(const QN::RCPtr<QN::LMidiCommInterface>& link);
    bool OpenBoth(const QN::RCPtr<QN::LMidiCommInterface>& link, const WString& inName, const WString& outName,
                  Port& capture, Port& render, ScanProblem* problem = nullptr);
    // Fails the run: the states and E_FAIL; with a reason, the selected device's reason too.
    QNRESULT FailUpdate(TransferEnd end);
    QNRESULT FailUpdate(TransferEnd end, CannotUpdateReason reason);
    // The whole image at the stored path; false when it cannot be read.
    bool ReadImage(QN::File& file, QN::Array<unsigned char>& image);

    // What answered a message sent during the transfer.
    enum class Answer { Acknowledged, Aborted, TimedOut, KeyboardGone };
    // Before a message is sent: its answer is awaited; `last` for the last block.
    void ExpectAnswer(bool last);
    // The acknowledge, an abort (the keyboard's or a caller's), the keyboard going away or the end
    // of the acknowledge wait, whichever comes first.
    Answer AwaitAnswer();
    // Has the link deliver every answer that reached it: a wait whose time is up does so before
    // it concludes that none came.
    void DeliverWhatArrived();
    // The block pause, counted from the moment the acknowledge came in: the time the worker
    // takes to wake up for it is part of the pause instead of coming on top of it.
    void PauseAfterAnswer();
    // After the last acknowledge, the hold: the ports stay open for the late-abort wait (and the
    // block pause), counted from the acknowledge's arrival, so that an abort is still heard and
    // a keyboard that goes away is seen. Acknowledged when it passed quietly.
    Answer AwaitLateAbort();
    // At the end of a quiet hold: lets go of the update port; false when the keyboard was no
    // longer there when it did (cut at the very end of the hold).
    static bool LetGo(Port& render);
    // Ends the run as aborted: the keyboard stays in update mode.
    QNRESULT EndAborted();
    // Under the engine lock: the found device at `index`, or null.
    DeviceDefinitionEx* FoundDevice(std::int32_t index);

    QN::Array<DeviceDefinitionEx> mFoundDevices;
    QN::RCPtr<Handlers> mHandlers;
    QN::RCPtr<QN::LMidiCommInterface> mLink;
    QN::TrafficLight mIdentityEvent;
    // Set on every answer and abort; what came is in mAwaited.
    QN::TrafficLight mAckEvent;
    // Under the engine lock: where the awaited answer stands. An abort counts from the start pair
    // until the hold after the last acknowledge has passed (Released); an acknowledge that
    // follows an abort counts for nothing.
    enum class Awaited { Nothing, Answer, LastAnswer, Acknowledged, LastAcknowledged, Released };
    Awaited mAwaited = Awaited::Nothing;
    // Under the engine lock: when the last acknowledge came in (for the block pause), and when
    // its receiver saw it by the wait clock (for the hold).
    std::chrono::steady_clock::time_point mAnsweredAt;
    std::chrono::steady_clock::time_point mAnswerSeenAt;
    // The keyboard sent an abort during this transfer (in place of an acknowledge or after one).
    std::atomic<bool> mKeyboardAborted{false};
    // Under the engine lock: the keyboard's capture port lost its device during this transfer.
    bool mKeyboardGone = false;
    std::atomic<std::uint16_t> mBlockSize{kBlockSize};
    std::atomic<std::uint16_t> mBlockPause{kBlockPauseMs};
    std::atomic<std::uint32_t> mLateAbortWaitMs{kLateAbortWaitMs};
    // The reply to the query that waits, if any; replies come in only while one waits.
    FirmwareVersion mProbeVersion;
    bool mIdentityWanted = false;
    std::atomic<std::uint32_t> mIdentityWaitMs{kIdentityWaitMs};
    std::atomic<std::uint32_t> mAcknowledgeWaitMs{kAcknowledgeWaitMs};
    // Under the engine lock.
    std::shared_ptr<const WaitClock> mWaitClock;
};
