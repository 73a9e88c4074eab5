// The keyboard's side of the kernel test: switches the USB MIDI gadget on in a mode and plays the
// Tolvar on the gadget's raw MIDI device with the simulated keyboard's protocol code.
//
// usage: gadget-keyboard GADGET_DIR UDC SETTINGS [--hold-after K [--hold-long]] [--neighbour-sysex N]
//                       [--subscribe]
//   SETTINGS  as QN_SIM_KEYBOARD: mode (normal, update), version, record, fault (none, vanish-after:K)
//   --hold-after K  from the block after the K-th acknowledged one until SIGUSR1, holds back each
//                   answer for a few seconds: the transfer stays under way for as long as a test
//                   needs, and no answer is late enough for the updater to give up on it
//   --hold-long     the hold is not cut short: the answer waits for SIGUSR1 (2 minutes at most),
//                   for a test that times it against the updater's acknowledge wait itself; the
//                   keyboard then says when the held block reached it and when its answer went out
//   --neighbour-sysex N  when it starts holding, another program's N-byte SysEx is sent straight
//                   to the updater's ports (as any local program may), before the answer goes out
//   --subscribe     keeps a write subscription to each of the keyboard's host ports
// Prints "ready" once the host sees the keyboard, "started" when a start pair begins a transfer,
// "holding" when it starts holding, "neighbour sent" once the neighbour's SysEx went out,
// "vanished" when it unplugged itself; with --hold-long also "block arrived at MS" after "holding"
// and "answered at MS" once the held answer went out, MS being the guest's wall clock in
// milliseconds (as `date +%s%3N` reads it). Ends when the gadget goes away or on SIGTERM.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Midi/MidiBytes.h"
#include "Platform/Midi/Virtual/SimKeyboardConfig.h"
#include "Platform/Midi/Virtual/SimKeyboardProtocol.h"
#include "Platform/Midi/Virtual/SimOutputFile.h"

namespace {

using namespace Platform::Midi;
namespace SP = SimProtocol;
using Clock = std::chrono::steady_clock;

// The gadget's card id, set by the guest's init, so that the raw MIDI device is found by name.
constexpr const char* kGadgetCard = "TolvarKeys";
// Cables each way, as the init makes the gadget: the host shows a port for each.
constexpr std::size_t kCables = 2;
// Enumeration on an emulated machine is slow, and a loaded CI machine slower still.
constexpr auto kEnumerationWait = std::chrono::seconds(60);
// The updater gives up on an answer after 10 s, counted on its side from the block going out; a
// starved guest can add seconds between the two sides, and a held answer must never be that late.
constexpr auto kLongestHold = std::chrono::seconds(4);
// With --hold-long: only a test that is stuck waits this long.
constexpr auto kLongHold = std::chrono::seconds(120);
// A message without its F7 that grows past this is noise, not a message still arriving.
constexpr std::size_t kMaxPending = 64 * 1024;

struct Options {
    std::string gadget;
    std::string udc;
    SimKeyboardConfig config;
    std::optional<unsigned> holdAfter;
    std::optional<unsigned> neighbourSysEx;
    bool subscribe = false;
    bool holdLong = false;
};

void Say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// "WHAT at MS": when something happened, by the guest's wall clock, which the test's script reads
// too. Taken by the keyboard itself, as it happens: the script learns of it only later, and on a
// starved guest much later.
void SayWhen(const char* what, std::chrono::system_clock::time_point when)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    std::printf("%s at %lld\n", what, static_cast<long long>(ms));
    std::fflush(stdout);
}

bool WriteAttribute(const std::string& path, const std::string& value)
{
    std::ofstream file(path);
    file << value << '\n';
    file.flush();
    return file.good();
}

std::optional<unsigned> Count(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    if (argc < 4)
        return false;
    options.gadget = argv[1];
    options.udc = argv[2];
    std::string error;
    if (!ParseSimKeyboardConfig(argv[3], options.config, error)) {
        std::fprintf(stderr, "gadget-keyboard: %s\n", error.c_str());
        return false;
    }
    const SimKeyboardConfig& c = options.config;
    const bool supported = c.mode != SimMode::Absent && c.identity == SimIdentity::Reply && c.ackDelayMs == 0 &&
                           c.logPath.empty() && c.controlPath.empty() &&
                           (c.fault == SimFault::None || c.fault == SimFault::VanishAfter);
    if (!supported) {
        std::fprintf(stderr, "gadget-keyboard: only mode, version, record and fault=vanish-after are played here\n");
        return false;
    }
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--subscribe")
            options.subscribe = true;
        else if (option == "--hold-long")
            options.holdLong = true;
        else if (option == "--hold-after" && i + 1 < argc)
            options.holdAfter = Count(argv[++i]);
        else if (option == "--neighbour-sysex" && i + 1 < argc)
            options.neighbourSysEx = Count(argv[++i]);
        else
            return false;
        if ((option == "--hold-after" && !options.holdAfter) ||
            (option == "--neighbour-sysex" && (!options.neighbourSysEx || *options.neighbourSysEx < 2)))
            return false;
    }
    return (!options.neighbourSysEx && !options.holdLong) || options.holdAfter;
}

// A sequencer client that hears the system's announcements, so that the wait for the keyboard's
// ports ends when they come, and that can hold subscriptions for the diagnosis.
class Watcher {
public:
    ~Watcher()
    {
        if (mSeq)
            snd_seq_close(mSeq);
    }

    bool Open()
    {
        if (snd_seq_open(&mSeq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
            mSeq = nullptr;
            return false;
        }
        // Clear of the keyboard's names, which the updater matches by containment.
        snd_seq_set_client_name(mSeq, "gadget watcher");
        mPort = snd_seq_create_simple_port(mSeq, "watch",
                                           SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                           SND_SEQ_PORT_TYPE_APPLICATION);
        return mPort >= 0 &&
               snd_seq_connect_from(mSeq, mPort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) == 0;
    }

    // The ports of the client called `name`: the keyboard as the updater sees it.
    std::vector<int> PortsOf(const std::string& name)
    {
        std::vector<int> ports;
        ForEachPort(name, [&](const snd_seq_port_info_t* port) {
            mClient = snd_seq_port_info_get_client(port);
            ports.push_back(snd_seq_port_info_get_port(port));
        });
        return ports;
    }

    // Until `ready` holds, looking again at each announcement; false at the deadline.
    template <typename Ready> bool WaitFor(Ready ready)
    {
        const auto deadline = Clock::now() + kEnumerationWait;
        std::vector<pollfd> fds(static_cast<std::size_t>(snd_seq_poll_descriptors_count(mSeq, POLLIN)));
        snd_seq_poll_descriptors(mSeq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
        while (!ready()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            if (poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0)
                continue;
            snd_seq_event_t* event = nullptr;
            while (snd_seq_event_input_pending(mSeq, 1) > 0 && snd_seq_event_input(mSeq, &event) >= 0) {
            }
        }
        return true;
    }

    // A SysEx of `size` bytes straight to every writable port of the client called `name`, as
    // another program on the machine may send it; false when none took it.
    bool SendSysExTo(const std::string& name, unsigned size)
    {
        std::vector<unsigned char> bytes(size, 0x11);
        bytes.front() = 0xF0;
        bytes.back() = 0xF7;
        bool sent = false;
        ForEachPort(name, [&](const snd_seq_port_info_t* port) {
            if (!(snd_seq_port_info_get_capability(port) & SND_SEQ_PORT_CAP_WRITE))
                return;
            snd_seq_event_t event;
            snd_seq_ev_clear(&event);
            snd_seq_ev_set_source(&event, mPort);
            snd_seq_ev_set_dest(&event, snd_seq_port_info_get_client(port), snd_seq_port_info_get_port(port));
            snd_seq_ev_set_direct(&event);
            snd_seq_ev_set_sysex(&event, bytes.size(), bytes.data());
            const int result = snd_seq_event_output_direct(mSeq, &event);
            if (result < 0)
                std::fprintf(stderr, "gadget-keyboard: the neighbour's SysEx was refused: %s\n", snd_strerror(result));
            sent = sent || result >= 0;
        });
        return sent;
    }

    bool SubscribeTo(const std::vector<int>& ports)
    {
        for (const int port : ports)
            if (snd_seq_connect_to(mSeq, mPort, mClient, port) < 0)
                return false;
        return true;
    }

private:
    // Calls `visit` with each port of every client called `name`.
    template <typename Visit> void ForEachPort(const std::string& name, Visit visit)
    {
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(mSeq, client) >= 0) {
            if (name != snd_seq_client_info_get_name(client))
                continue;
            snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(mSeq, port) >= 0)
                visit(port);
        }
    }

    snd_seq_t* mSeq = nullptr;
    int mPort = -1;
    int mClient = -1;
};

class Keyboard {
public:
    Keyboard(const Options& options, Watcher& watcher, snd_rawmidi_t* in, snd_rawmidi_t* out)
        : mOptions(options), mWatcher(watcher), mIn(in), mOut(out)
    {
    }

    // Blocking reads: on the gadget's device, poll does not report incoming bytes.
    void Serve()
    {
        std::uint8_t buffer[1024];
        for (;;) {
            const ssize_t count = snd_rawmidi_read(mIn, buffer, sizeof buffer);
            if (count == -EINTR || count == -EAGAIN)
                continue;
            if (count <= 0) {
                std::fprintf(stderr, "gadget-keyboard: the gadget's device ended (%s)\n",
                             count < 0 ? snd_strerror(static_cast<int>(count)) : "no bytes");
                return;
            }
            mPending.insert(mPending.end(), buffer, buffer + count);
            if (!HandlePending())
                return;
        }
    }

private:
    // False once the keyboard has left the bus.
    bool HandlePending()
    {
        std::size_t used = 0;
        for (const auto message : SP::SplitSysEx(mPending)) {
            if (message.back() != kSysExEnd)
                break;
            used = static_cast<std::size_t>(message.data() - mPending.data()) + message.size();
            if (!Handle(message))
                return false;
        }
        if (used == 0 && mPending.size() > kMaxPending)
            used = mPending.size();
        mPending.erase(mPending.begin(), mPending.begin() + static_cast<std::ptrdiff_t>(used));
        return true;
    }

    bool Handle(std::span<const std::uint8_t> message)
    {
        if (mOptions.config.mode == SimMode::Normal) {
            if (SP::IsIdentityRequest(message))
                Send(SP::IdentityReply(mOptions.config.version, false));
            return true;
        }
        bool malformed = false;
        const auto frame = SP::ParseUpdateFrame(message, malformed);
        if (!frame) {
            if (malformed)
                Reject();
            return true;
        }
        const auto payloadIs = [&](std::span<const std::uint8_t> expected) {
            return std::ranges::equal(frame->payload, expected);
        };
        switch (frame->command) {
        case SP::kStartA:
            mStartASeen = payloadIs(SP::kStartAPayload);
            if (!mStartASeen)
                Reject();
            return true;
        case SP::kStartB:
            if (mStartASeen && payloadIs(SP::kStartBPayload))
                Begin();
            else
                Reject();
            mStartASeen = false;
            return true;
        case SP::kDataBlock:
            return HandleBlock(frame->payload);
        default:
            Reject();
            return true;
        }
    }

    void Begin()
    {
        mRunning = true;
        mAcknowledged = 0;
        std::string error;
        if (!mOptions.config.recordPath.empty() && !mRecord.Open(mOptions.config.recordPath, error))
            std::fprintf(stderr, "gadget-keyboard: %s\n", error.c_str());
        Send(SP::UpdateReply(SP::kAcknowledge));
        Say("started");
    }

    bool HandleBlock(std::span<const std::uint8_t> payload)
    {
        const auto arrived = std::chrono::system_clock::now();
        const auto block = SP::DecodeDataBlock(payload);
        if (!mRunning || !block) {
            Reject();
            return true;
        }
        const SimKeyboardConfig& config = mOptions.config;
        if (config.fault == SimFault::VanishAfter && mAcknowledged >= config.faultBlocks) {
            // Pulled out in the middle of the transfer: the host loses the device at once.
            WriteAttribute(mOptions.gadget + "/UDC", "");
            Say("vanished");
            return false;
        }
        const bool held = mOptions.holdAfter && mAcknowledged >= *mOptions.holdAfter && !mReleased;
        if (held)
            Hold(arrived);
        mRecord.Write(std::string_view(reinterpret_cast<const char*>(block->data()), block->size()));
        ++mAcknowledged;
        Send(SP::UpdateReply(SP::kAcknowledge));
        if (held && mOptions.holdLong)
            SayWhen("answered", std::chrono::system_clock::now());
        return true;
    }

    // SIGUSR1 is blocked from the start, so a release sent early is not lost. Each wait is cut
    // short at kLongestHold, as the updater would give up on the answer; the next block is held
    // again, so the transfer still cannot end before the release.
    void Hold(std::chrono::system_clock::time_point arrived)
    {
        if (!mHolding) {
            mHolding = true;
            Say("holding");
            if (mOptions.holdLong)
                SayWhen("block arrived", arrived);
            // The updater's sequencer client, as the backend names it.
            if (mOptions.neighbourSysEx && mWatcher.SendSysExTo("Quendra MIDI link", *mOptions.neighbourSysEx))
                Say("neighbour sent");
        }
        sigset_t release;
        sigemptyset(&release);
        sigaddset(&release, SIGUSR1);
        const auto bound = mOptions.holdLong ? kLongHold : kLongestHold;
        const timespec longest{std::chrono::duration_cast<std::chrono::seconds>(bound).count(), 0};
        int signal = -1;
        while ((signal = sigtimedwait(&release, nullptr, &longest)) < 0 && errno == EINTR) {
        }
        mReleased = signal == SIGUSR1;
    }

    // An abort ends the transfer: later blocks are refused until a new start pair.
    void Reject()
    {
        mRunning = false;
        Send(SP::UpdateReply(SP::kAbort));
    }

    void Send(const SP::Bytes& bytes)
    {
        const ssize_t written = snd_rawmidi_write(mOut, bytes.data(), bytes.size());
        if (written != static_cast<ssize_t>(bytes.size()))
            std::fprintf(stderr, "gadget-keyboard: a reply was not sent whole (%zd)\n", written);
    }

    const Options& mOptions;
    Watcher& mWatcher;
    snd_rawmidi_t* mIn;
    snd_rawmidi_t* mOut;
    SP::Bytes mPending;
    SimOutputFile mRecord;
    bool mStartASeen = false;
    bool mRunning = false;
    unsigned mAcknowledged = 0;
    bool mHolding = false;
    bool mReleased = false;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: gadget-keyboard GADGET_DIR UDC SETTINGS [--hold-after K [--hold-long]] [--neighbour-sysex N] "
                     "[--subscribe]\n");
        return 2;
    }
    sigset_t release;
    sigemptyset(&release);
    sigaddset(&release, SIGUSR1);
    sigprocmask(SIG_BLOCK, &release, nullptr);

    Watcher watcher;
    if (!watcher.Open()) {
        std::fprintf(stderr, "gadget-keyboard: no sequencer\n");
        return 1;
    }
    // Switched off, then on again in its mode: the host sees a new device, as after a power cycle.
    const bool update = options.config.mode == SimMode::Update;
    const std::string product = update ? "Updater" : "Tolvar";
    WriteAttribute(options.gadget + "/UDC", "");
    if (!WriteAttribute(options.gadget + "/strings/0x409/product", product) ||
        !WriteAttribute(options.gadget + "/UDC", options.udc)) {
        std::fprintf(stderr, "gadget-keyboard: the gadget in %s cannot be switched on\n", options.gadget.c_str());
        return 1;
    }
    // The updater talks to "Updater" in update mode, and to the second pair of a keyboard that has
    // one ("MIDIIN2 (Tolvar)", cable 2) in normal mode.
    const int cable = update ? 0 : 1;
    std::vector<int> ports;
    const bool seen = watcher.WaitFor([&] {
        ports = watcher.PortsOf(product);
        return snd_card_get_index(kGadgetCard) >= 0 && ports.size() >= kCables;
    });
    if (!seen) {
        std::fprintf(stderr, "gadget-keyboard: the host did not show the keyboard \"%s\" in time\n", product.c_str());
        return 1;
    }
    snd_rawmidi_t* in = nullptr;
    snd_rawmidi_t* out = nullptr;
    const std::string device =
        "hw:" + std::to_string(snd_card_get_index(kGadgetCard)) + ",0," + std::to_string(cable);
    if (const int error = snd_rawmidi_open(&in, &out, device.c_str(), 0); error < 0) {
        std::fprintf(stderr, "gadget-keyboard: %s: %s\n", device.c_str(), snd_strerror(error));
        return 1;
    }
    if (options.subscribe && !watcher.SubscribeTo(ports)) {
        std::fprintf(stderr, "gadget-keyboard: the keyboard's ports cannot be subscribed to\n");
        return 1;
    }
    Say("ready");
    Keyboard(options, watcher, in, out).Serve();
    snd_rawmidi_close(in);
    snd_rawmidi_close(out);
    return 0;
}
