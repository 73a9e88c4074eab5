#include "Platform/Midi/Virtual/SimKeyboard.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "Platform/Midi/Virtual/SimKeyboardProtocol.h"

namespace Platform::Midi {

namespace SP = SimProtocol;

namespace {

const char* const kNormalName = "Tolvar";
const char* const kNumberedInName = "MIDIIN2 (Tolvar)";
const char* const kNumberedOutName = "MIDIOUT2 (Tolvar)";
const char* const kUpdateName = "Updater";

bool OpenFile(SimOutputFile& file, const std::string& path, std::string& error)
{
    return path.empty() || file.Open(path, error);
}

// The line as it can be shown on a terminal: other bytes than printable ASCII as \xNN.
std::string Printable(const std::string& line)
{
    std::string text;
    char hex[5];
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += c;
            continue;
        }
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        text += hex;
    }
    return text;
}

// Words separated by single blanks, so that "power-cycle   normal" reads as meant.
std::string Normalize(const std::string& line)
{
    std::istringstream words(line);
    std::string word, result;
    while (words >> word)
        result += (result.empty() ? "" : " ") + word;
    return result;
}

// The N of "release-answers N": 1 to 1000000.
std::optional<unsigned> ReleaseCount(const std::string& command)
{
    const std::string prefix = "release-answers ";
    if (command.rfind(prefix, 0) != 0)
        return std::nullopt;
    const std::string digits = command.substr(prefix.size());
    if (digits.empty() || digits.size() > 7 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long count = std::stoul(digits);
    if (count == 0 || count > 1000000)
        return std::nullopt;
    return static_cast<unsigned>(count);
}

} // namespace

std::unique_ptr<SimKeyboard> SimKeyboard::Create(std::shared_ptr<VirtualMidiBackend> backend, const SimKeyboardConfig& config,
                                                 std::string& error, MidiClock clock)
{
    std::unique_ptr<SimKeyboard> keyboard(new SimKeyboard(std::move(backend), config, std::move(clock)));
    if (!OpenFile(keyboard->mLog, config.logPath, error) || !OpenFile(keyboard->mRecord, config.recordPath, error))
        return nullptr;
    SimKeyboard* self = keyboard.get();
    // Ports first: a control line read at once must find the keyboard switched on already.
    keyboard->RunOnBus([self] { self->ShowPorts(self->mConfig.mode); });
    if (!config.controlPath.empty()) {
        bool heldElsewhere = false;
        keyboard->mControl = SimControlFifo::Open(
            config.controlPath, [self](const std::string& line) { self->OnControlLine(line); }, error, heldElsewhere);
        // Commands go to the run that holds the FIFO; this keyboard works without them.
        if (!keyboard->mControl && heldElsewhere) {
            std::cerr << "QN_SIM_KEYBOARD: " << error << "; this keyboard takes no commands\n";
            error.clear();
        } else if (!keyboard->mControl) {
            return nullptr;
        }
    }
    // A settle (a wait of the updater whose time is up) first reads what the user wrote: a real
    // keyboard would have acted on it meanwhile.
    if (keyboard->mControl)
        keyboard->mBackend->SetSettleSource([self] { self->mControl->ReadNow(); });
    return keyboard;
}

SimKeyboard::SimKeyboard(std::shared_ptr<VirtualMidiBackend> backend, const SimKeyboardConfig& config, MidiClock clock)
    : mBackend(std::move(backend)), mConfig(config), mClock(std::move(clock)), mStartMs(mClock()), mVersion(config.version),
      mHolding(config.holdAnswers)
{
}

SimKeyboard::~SimKeyboard()
{
    // The reader goes first, so that nothing is posted after the ports are gone.
    if (mControl)
        mBackend->SetSettleSource(nullptr);
    mControl.reset();
    RunOnBus([this] { RemovePorts(); });
}

void SimKeyboard::PowerCycle(SimMode mode)
{
    RunOnBus([this, mode] { DoPowerCycle(mode); });
}

void SimKeyboard::Unplug()
{
    RunOnBus([this] { DoUnplug(); });
}

void SimKeyboard::HoldAnswers()
{
    RunOnBus([this] { mHolding = true; });
}

void SimKeyboard::ReleaseAnswers()
{
    RunOnBus([this] { DoRelease(std::nullopt); });
}

void SimKeyboard::ReleaseAnswers(unsigned count)
{
    RunOnBus([this, count] { DoRelease(count); });
}

void SimKeyboard::RunOnBus(const std::function<void()>& task)
{
    if (mBackend->OnBackendThread()) {
        task();
        return;
    }
    mBackend->Post(task);
    mBackend->Flush();
}

void SimKeyboard::OnControlLine(const std::string& line)
{
    const std::string command = Normalize(line);
    if (command == "power-cycle normal" || command == "power-cycle update") {
        const SimMode mode = command == "power-cycle normal" ? SimMode::Normal : SimMode::Update;
        mBackend->Post([this, mode] { DoPowerCycle(mode); });
    } else if (command == "unplug") {
        mBackend->Post([this] { DoUnplug(); });
    } else if (command == "hold-answers") {
        mBackend->Post([this] { mHolding = true; });
    } else if (command == "release-answers") {
        mBackend->Post([this] { DoRelease(std::nullopt); });
    } else if (const auto count = ReleaseCount(command)) {
        mBackend->Post([this, count] { DoRelease(count); });
    } else {
        std::cerr << "QN_SIM_KEYBOARD: unknown control command \"" << Printable(line)
                  << "\" (expected power-cycle normal, power-cycle update, unplug, hold-answers, release-answers "
                     "or release-answers N)\n";
    }
}

void SimKeyboard::ShowPorts(SimMode mode)
{
    mMode = mode;
    if (mode == SimMode::Absent)
        return;
    if (mode == SimMode::Update) {
        mAnswerIn = AddPair(kUpdateName, kUpdateName, true);
        return;
    }
    // A keyboard with numbered ports answers only on them; its plain pair is for playing.
    const bool numbered = mConfig.ports == SimPorts::Numbered;
    mAnswerIn = AddPair(kNormalName, kNormalName, !numbered);
    if (numbered)
        mAnswerIn = AddPair(kNumberedInName, kNumberedOutName, true);
}

VirtualMidiBackend::PortId SimKeyboard::AddPair(const char* inName, const char* outName, bool answers)
{
    const auto in = mBackend->AddInputPort(inName);
    const auto out = mBackend->AddOutputPort(
        outName, [this, answers](std::span<const std::uint8_t> bytes) { OnReceived(answers, bytes); },
        [this, answers] { OnReleased(answers); });
    mPorts.push_back(in);
    mPorts.push_back(out);
    return in;
}

void SimKeyboard::RemovePorts()
{
    for (const auto port : mPorts)
        mBackend->RemovePort(port);
    mPorts.clear();
    mAnswerIn = 0;
    // Answers to a keyboard that was switched off go nowhere.
    mHeld.clear();
}

// The updater lets go of the update port after the start pair too, before any block: only a
// release after blocks can end a transfer. Written needs the port held quiet for the updater's
// whole hold after the last answer went out, as the updater holds it before it calls the image
// whole; one millisecond is allowed for the two clocks' ticks. Let go sooner, or with an answer
// still on its way, the updater gave up: the transfer failed, and a later release (a scan that
// opens the port again) changes nothing.
void SimKeyboard::OnReleased(bool answers)
{
    if (!answers || mMode != SimMode::Update || mTransfer != Transfer::Running || mAcknowledgedBlocks == 0)
        return;
    constexpr std::uint64_t kClockSlackMs = 1;
    const bool quiet = mHeld.empty() && mAnswersOut->onTheWay == 0 &&
                       mClock() - mAnswersOut->lastOutMs + kClockSlackMs >= kUpdaterHoldMs;
    mTransfer = quiet ? Transfer::Written : Transfer::Failed;
}

void SimKeyboard::DoPowerCycle(SimMode mode)
{
    RemovePorts();
    // Only a transfer that ended as a whole one does was written: one still running when the
    // keyboard went off was cut, and the next start runs the old firmware.
    const bool updated = mTransfer == Transfer::Written;
    if (updated)
        mVersion = mConfig.newVersion;
    mTransfer = Transfer::None;
    mStartASeen = false;
    mHalted = false;
    mAcknowledgedBlocks = 0;
    if (mode == SimMode::Normal && updated)
        mode = mConfig.afterUpdate;
    ShowPorts(mode);
}

// A written transfer stays written: switching on again still runs the new firmware. One under
// way is cut.
void SimKeyboard::DoUnplug()
{
    RemovePorts();
    if (mTransfer == Transfer::Running)
        mTransfer = Transfer::Failed;
    mMode = SimMode::Absent;
}

void SimKeyboard::OnReceived(bool answers, std::span<const std::uint8_t> bytes)
{
    Log(bytes);
    if (!answers)
        return;
    for (const auto message : SP::SplitSysEx(bytes)) {
        if (mMode == SimMode::Normal)
            HandleNormal(message);
        else if (mMode == SimMode::Update)
            HandleUpdate(message);
    }
}

void SimKeyboard::HandleNormal(std::span<const std::uint8_t> message)
{
    if (!SP::IsIdentityRequest(message) || mConfig.identity == SimIdentity::Silent)
        return;
    mBackend->SendFromDevice(mAnswerIn, SP::IdentityReply(mVersion, mConfig.identity == SimIdentity::Long));
}

void SimKeyboard::HandleUpdate(std::span<const std::uint8_t> message)
{
    if (mHalted)
        return;
    bool malformed = false;
    const auto frame = SP::ParseUpdateFrame(message, malformed);
    if (!frame) {
        if (malformed)
            Reject();
        return;
    }
    const auto payloadIs = [&](std::span<const std::uint8_t> expected) {
        return std::ranges::equal(frame->payload, expected);
    };
    switch (frame->command) {
    case SP::kStartA:
        mStartASeen = payloadIs(SP::kStartAPayload);
        if (!mStartASeen)
            Reject();
        return;
    case SP::kStartB:
        if (mStartASeen && payloadIs(SP::kStartBPayload))
            BeginTransfer();
        else
            Reject();
        mStartASeen = false;
        return;
    case SP::kDataBlock:
        HandleBlock(frame->payload);
        return;
    default:
        Reject();
    }
}

void SimKeyboard::BeginTransfer()
{
    mTransfer = Transfer::Running;
    mAcknowledgedBlocks = 0;
    if (mRecord.IsOpen()) {
        std::string error;
        if (!mRecord.Open(mConfig.recordPath, error))
            std::cerr << "QN_SIM_KEYBOARD: " << error << "; nothing more is recorded\n";
    }
    if (mConfig.fault == SimFault::NoStartAck) {
        mTransfer = Transfer::Failed;
        return;
    }
    Answer(SP::kAcknowledge);
    if (mConfig.fault == SimFault::AbortAfter && mConfig.faultBlocks == 0)
        Reject();
}

void SimKeyboard::HandleBlock(std::span<const std::uint8_t> payload)
{
    const auto block = SP::DecodeDataBlock(payload);
    if (mTransfer != Transfer::Running || !block) {
        Reject();
        return;
    }
    if (mAcknowledgedBlocks >= mConfig.faultBlocks) {
        switch (mConfig.fault) {
        case SimFault::StopAfter:
            mTransfer = Transfer::Failed;
            mHalted = true;
            return;
        case SimFault::AbortInstead:
            Reject();
            return;
        case SimFault::VanishAfter:
            mTransfer = Transfer::Failed;
            DoUnplug();
            return;
        default:
            break;
        }
    }
    mRecord.Write(std::string_view(reinterpret_cast<const char*>(block->data()), block->size()));
    ++mAcknowledgedBlocks;
    Answer(SP::kAcknowledge);
    if (mConfig.fault == SimFault::AbortAfter && mAcknowledgedBlocks == mConfig.faultBlocks)
        Reject();
}

void SimKeyboard::Answer(std::uint8_t command)
{
    auto reply = SP::UpdateReply(static_cast<SP::Command>(command));
    if (mHolding && mPassing == 0) {
        mHeld.emplace_back(reply.begin(), reply.end());
        return;
    }
    if (mHolding)
        --mPassing;
    SendAnswer(reply);
}

// Every answer waits the same time, so an abort never overtakes the acknowledge before it.
void SimKeyboard::SendAnswer(std::span<const std::uint8_t> reply)
{
    const std::chrono::milliseconds delay{mConfig.ackDelayMs};
    // Stamped just before the answer goes out (queued ahead of it with the same delay): the
    // updater counts its hold from the answer's arrival, which is never earlier.
    mBackend->Post([out = mAnswersOut, clock = mClock] { out->lastOutMs = clock(); }, delay);
    if (mBackend->SendFromDevice(mAnswerIn, reply, delay) != MidiResult::Ok)
        return;
    // Queued after the delivery with the same delay, so it runs once the answer is out.
    ++mAnswersOut->onTheWay;
    mBackend->Post([out = mAnswersOut] { --out->onTheWay; }, delay);
}

void SimKeyboard::DoRelease(std::optional<unsigned> count)
{
    mPassing = count.value_or(0);
    mHolding = count.has_value();
    while (!mHeld.empty() && (!mHolding || mPassing > 0)) {
        SendAnswer(mHeld.front());
        mHeld.pop_front();
        if (mHolding)
            --mPassing;
    }
}

// An abort ends the transfer: later blocks are refused too.
void SimKeyboard::Reject()
{
    if (mTransfer == Transfer::Running)
        mTransfer = Transfer::Failed;
    Answer(SP::kAbort);
}

void SimKeyboard::Log(std::span<const std::uint8_t> bytes)
{
    if (!mLog.IsOpen())
        return;
    // Written before the keyboard answers, so a block's line is made by hand rather than by
    // a formatted print for each byte.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string line = std::to_string(mClock() - mStartMs);
    std::size_t at = line.size();
    line.resize(at + bytes.size() * 3 + 1);
    for (const std::uint8_t byte : bytes) {
        line[at++] = ' ';
        line[at++] = kDigits[byte >> 4];
        line[at++] = kDigits[byte & 0x0F];
    }
    line[at] = '\n';
    mLog.Write(line);
}

}
