#pragma once
// A Tolvar keyboard made of virtual ports, so the program can be tried and tested without one:
// it answers the Identity Request in normal mode and takes firmware blocks in update mode.
#include <cstdint>
#include <functional>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Midi/Virtual/SimControlFifo.h"
#include "Platform/Midi/Virtual/SimKeyboardConfig.h"
#include "Platform/Midi/Virtual/SimOutputFile.h"
#include "Platform/Midi/Virtual/VirtualMidiBackend.h"

namespace Platform::Midi {

class SimKeyboard {
public:
    // Null with a reason when a file or the control FIFO of the settings cannot be made.
    static std::unique_ptr<SimKeyboard> Create(std::shared_ptr<VirtualMidiBackend> backend, const SimKeyboardConfig& config,
                                               std::string& error, MidiClock clock = SteadyMidiClock());
    ~SimKeyboard();
    SimKeyboard(const SimKeyboard&) = delete;
    SimKeyboard& operator=(const SimKeyboard&) = delete;

    // The user's hands, as the control FIFO plays them; done when the call returns.
    // PowerCycle(Update) is switching on while holding the update keys.
    void PowerCycle(SimMode mode);
    void Unplug();
    // Lets a test decide when a transfer may go on. While held, the answers in update mode
    // (acknowledges and aborts alike, so that their order stays) are kept back in order; a
    // release sends them and lets later ones through, or with a count only that many, held ones
    // first, before holding again. Switching off drops what is held.
    void HoldAnswers();
    void ReleaseAnswers();
    void ReleaseAnswers(unsigned count);

    // The updater keeps the update port for this long after the last acknowledge has reached it
    // (so that a late abort is still heard), and lets go at once when it gives up.
    static constexpr std::uint64_t kUpdaterHoldMs = 250;

private:
    // Written: every block it took was acknowledged, and the updater let go of the update port
    // only after holding it quiet (no block, no answer under way) for its whole hold, as it does
    // after a whole image. The protocol carries no length, so this is all a keyboard can know of
    // a transfer's end; a port let go sooner was given up, and the transfer failed.
    enum class Transfer { None, Running, Failed, Written };
    // The answers sent with the delay: how many are not yet delivered, and when the last one went
    // out. Shared with the backend's queue, which may outlive the keyboard.
    struct AnswersOut {
        unsigned onTheWay = 0;
        std::uint64_t lastOutMs = 0;
    };

    SimKeyboard(std::shared_ptr<VirtualMidiBackend> backend, const SimKeyboardConfig& config, MidiClock clock);
    void RunOnBus(const std::function<void()>& task);
    void OnControlLine(const std::string& line);

    // Everything below runs on the backend's thread.
    void ShowPorts(SimMode mode);
    VirtualMidiBackend::PortId AddPair(const char* inName, const char* outName, bool answers);
    void OnReleased(bool answers);
    void RemovePorts();
    void DoPowerCycle(SimMode mode);
    void DoUnplug();
    void OnReceived(bool answers, std::span<const std::uint8_t> bytes);
    void HandleNormal(std::span<const std::uint8_t> message);
    void HandleUpdate(std::span<const std::uint8_t> message);
    void BeginTransfer();
    void HandleBlock(std::span<const std::uint8_t> payload);
    void Answer(std::uint8_t command);
    void SendAnswer(std::span<const std::uint8_t> reply);
    void DoRelease(std::optional<unsigned> count);
    void Reject();
    void Log(std::span<const std::uint8_t> bytes);

    std::shared_ptr<VirtualMidiBackend> mBackend;
    const SimKeyboardConfig mConfig;
    const MidiClock mClock;
    const std::uint64_t mStartMs;
    SimOutputFile mLog;
    SimOutputFile mRecord;
    std::unique_ptr<SimControlFifo> mControl;

    SimMode mMode = SimMode::Absent;
    SimVersion mVersion;
    std::vector<VirtualMidiBackend::PortId> mPorts;
    VirtualMidiBackend::PortId mAnswerIn = 0; // where replies go
    Transfer mTransfer = Transfer::None;
    bool mStartASeen = false;
    bool mHalted = false;
    unsigned mAcknowledgedBlocks = 0;
    bool mHolding = false;
    unsigned mPassing = 0; // answers let through before the hold takes hold again
    std::deque<std::vector<std::uint8_t>> mHeld;
    std::shared_ptr<AnswersOut> mAnswersOut = std::make_shared<AnswersOut>();
};

}
