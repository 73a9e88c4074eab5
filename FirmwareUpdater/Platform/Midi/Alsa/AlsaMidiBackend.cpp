#include "Platform/Midi/Alsa/AlsaMidiBackend.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "Platform/Midi/Alsa/AlsaEvents.h"
#include "Platform/Midi/Alsa/AlsaPortNames.h"
#include "Platform/Midi/Alsa/PortLock.h"
#include "Platform/Midi/CallGate.h"
#include "Platform/Midi/MidiBytes.h"

namespace Platform::Midi {

namespace {

// One keyboard port that outputs write to. Subscribing and unsubscribing happen outside the
// backend's main lock, since the kernel drains the device's output (up to 10 s for a keyboard
// that stopped reading) inside the last unsubscription; `order` keeps them in sequence, so that
// an open made meanwhile subscribes after that unsubscription instead of being undone by it.
struct Destination {
    std::mutex order;
    int open = 0;  // open outputs writing to it (under the main lock)
    int users = 0; // those and the opens under way (under the main lock); the entry goes at 0
};

struct InputEnd {
    SeqAddress source;
    MidiInputListener* listener = nullptr;
    CallGate gate{false};
    std::atomic<std::uint64_t> startMs{0};
};

// ENODEV: the kernel's client has no open device behind the port (nobody subscribed, or it went).
MidiResult FromErrno(int error)
{
    switch (error) {
    case -ENOENT:
    case -ENXIO:
    case -ENODEV:
        return MidiResult::Disconnected;
    case -EBUSY:
    case -EAGAIN: // the kernel's answer to a subscription while another program has the device open
        return MidiResult::Busy;
    case -EACCES:
    case -EPERM:
        return MidiResult::NotPermitted;
    default:
        return MidiResult::Failed;
    }
}

// The lock names the device, not its place in the list: "2- Tolvar" becomes "Tolvar" when the
// first of two keyboards goes. A program's client has no card; its name is all there is.
constexpr SeqAddress kAnnounce{SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE};

// The kernel's MIDI client of a card numbers its ports 32 to a raw MIDI device.
constexpr int kSeqPortsPerRawMidiDevice = 32;

std::string LockKey(const SeqPortName& port)
{
    if (port.card >= 0)
        return "card" + std::to_string(port.card) + "-port" + std::to_string(port.port);
    return "client-" + port.clientName + "-port" + std::to_string(port.port);
}

} // namespace

struct AlsaMidiBackend::Core {
    Core(MidiClock c, SequencerOpener o) : clock(std::move(c)), open(std::move(o)) {}
    ~Core()
    {
        Shutdown();
        seq.reset();
        if (wake >= 0)
            ::close(wake);
    }

    MidiClock clock;
    SequencerOpener open;
    std::mutex mutex;       // the lists below and the sequencer's set-up calls
    std::mutex outputMutex; // sending: alsa-lib shares one scratch buffer for all output
    std::unique_ptr<Sequencer> seq;
    int self = -1;
    int inPort = -1;
    int outPort = -1;
    int wake = -1;
    bool stopping = false;
    bool openFailureSaid = false;
    bool notPermitted = false; // the last try to open the sequencer was refused to this user
    std::thread thread;
    std::vector<std::shared_ptr<InputEnd>> inputs;
    std::map<SeqAddress, int> subscriptions; // source → open inputs reading it
    std::map<SeqAddress, std::shared_ptr<Destination>> destinations;
    std::set<std::string> noticesSaid;       // each warning once per process
    // Settle's markers under way, by number: set once the input thread has read it.
    std::mutex markerMutex;
    std::condition_variable markerRead;
    std::uint32_t lastMarker = 0;
    std::map<std::uint32_t, bool> markers;

    // Caller holds `mutex`. Tried again on every call until the sequencer is there.
    bool EnsureOpen()
    {
        if (seq)
            return true;
        if (stopping)
            return false;
        int error = 0;
        // The name stays clear of the keyboard's port names, which are matched by containment.
        seq = open("Quendra MIDI link", error);
        notPermitted = !seq && (error == -EACCES || error == -EPERM);
        if (!seq) {
            SayWhyNoSequencer(error);
            return false;
        }
        self = seq->ClientId();
        inPort = seq->CreatePort("in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        outPort = seq->CreatePort("out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT,
                                  SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (self < 0 || inPort < 0 || outPort < 0 || wake < 0) {
            seq.reset();
            if (wake >= 0)
                ::close(wake);
            wake = -1;
            return false;
        }
        // The system's announcements say at once when a keyboard goes. Without them a keyboard
        // that goes is noticed only when something sent to it fails, or an answer does not come.
        seq->ConnectFrom(inPort, kAnnounce);
        thread = std::thread([this] { Run(); });
        return true;
    }

    // A machine without a sequencer is normal here; one the user may not use reads as "no
    // keyboard" unless it is said once why.
    void SayWhyNoSequencer(int error)
    {
        if (openFailureSaid || (error != -EACCES && error != -EPERM))
            return;
        openFailureSaid = true;
        ReportMidiNotice("the ALSA sequencer (/dev/snd/seq) may not be used by this user, so no keyboard can be "
                         "reached; add the user to the \"audio\" group (then log in again) or run the program "
                         "from the seat's own session");
    }

    // Caller holds `mutex`.
    void NoticeOnce(const std::string& line)
    {
        if (noticesSaid.insert(line).second)
            ReportMidiNotice(line);
    }

    void Shutdown()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            if (wake >= 0) {
                const std::uint64_t one = 1;
                [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
            }
        }
        if (thread.joinable())
            thread.join();
    }

    // Caller holds `mutex`.
    SeqPortNames Names() { return NameSeqPorts(seq->Ports(), self); }

    std::vector<std::string> ListNames(bool inputsWanted)
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> names;
        if (!EnsureOpen())
            return names;
        const SeqPortNames all = Names();
        for (const SeqPortName& port : inputsWanted ? all.inputs : all.outputs)
            names.push_back(port.name);
        return names;
    }

    // Caller holds `mutex`. A program that opened the keyboard's raw MIDI device itself keeps the
    // kernel from opening it for our subscription; the user learns which one, where it can be seen.
    void SayDeviceBusy(const SeqPortName& port)
    {
        std::string who;
        if (port.card >= 0) {
            for (const std::string& holder : seq->RawMidiHolders(port.card, port.port / kSeqPortsPerRawMidiDevice))
                who += (who.empty() ? "" : ", ") + holder;
        }
        NoticeOnce("the keyboard \"" + port.clientName + "\" is held by another program" +
                   (who.empty() ? std::string() : " (" + who + ")") +
                   " that uses its MIDI device directly; close that program, then look for the keyboard again");
    }

    // Caller holds `mutex`. Another updater on the port: the open fails, and the user is told who.
    bool Lock(PortLock& lock, PortDirection direction, const SeqPortName& port)
    {
        int holder = 0;
        if (lock.Acquire(direction, LockKey(port), &holder))
            return true;
        NoticeOnce("another updater" + (holder > 0 ? " (pid " + std::to_string(holder) + ")" : std::string()) +
                   " is using the keyboard's port \"" + port.name + "\"; it is left to that one");
        return false;
    }

    // Caller holds `mutex`. Programs that also write to the keyboard's port (a sequencer program,
    // a bridge) can put their bytes into the middle of a block; the acknowledges still guard the
    // transfer, but the user should know why a block may fail.
    void WarnOfOtherWriters(const SeqPortName& port)
    {
        for (const SeqAddress& writer : seq->Writers({port.client, port.port})) {
            if (writer.client == self)
                continue;
            std::string name;
            if (seq->ClientName(writer.client, name) < 0)
                name = "?";
            NoticeOnce("warning: \"" + name + "\" (client " + std::to_string(writer.client) +
                       ") also sends to the keyboard's port \"" + port.name +
                       "\"; what it sends during an update can spoil a block");
        }
    }

    void Run()
    {
        std::vector<pollfd> fds = seq->PollDescriptors();
        fds.push_back({wake, POLLIN, 0});
        for (;;) {
            // Reads block: one is made only when the sequencer said it has something, or a
            // signal would leave this thread stuck in a read that the shut-down cannot end.
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds.back().revents)
                return;
            bool readable = false;
            for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
                // A broken sequencer descriptor would wake the loop forever; input just ends then.
                if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL))
                    return;
                readable = readable || (fds[i].revents & POLLIN);
            }
            if (readable)
                ReadEvents();
        }
    }

    void ReadEvents()
    {
        do {
            snd_seq_event_t* event = nullptr;
            const int result = seq->EventInput(event);
            if (result == -ENOSPC) {
                // The kernel dropped input while this thread was slow: whatever SysEx was under
                // way has a hole, so each reader drops it; what follows is read as usual.
                InputLost();
                continue;
            }
            if (result < 0 || !event)
                return;
            Dispatch(*event);
        } while (seq->EventInputPending() > 0);
    }

    std::vector<std::shared_ptr<InputEnd>> Readers(const SeqAddress* source)
    {
        std::vector<std::shared_ptr<InputEnd>> targets;
        std::lock_guard lock(mutex);
        for (const auto& end : inputs)
            if (!source || end->source == *source)
                targets.push_back(end);
        return targets;
    }

    void InputLost()
    {
        for (const auto& end : Readers(nullptr))
            end->gate.Call([&] { end->listener->OnInputLost(); });
    }

    // A port or a whole client went: every reader of it hears so.
    void Announced(const snd_seq_event_t& event)
    {
        if (event.type != SND_SEQ_EVENT_PORT_EXIT && event.type != SND_SEQ_EVENT_CLIENT_EXIT)
            return;
        const bool wholeClient = event.type == SND_SEQ_EVENT_CLIENT_EXIT;
        for (const auto& end : Readers(nullptr)) {
            if (end->source.client == event.data.addr.client && (wholeClient || end->source.port == event.data.addr.port))
                end->gate.Call([&] { end->listener->OnDisconnected(); });
        }
    }

    void Dispatch(const snd_seq_event_t& event)
    {
        const SeqAddress source{event.source.client, event.source.port};
        if (source == kAnnounce) {
            Announced(event);
            return;
        }
        if (source.client == self) {
            MarkerRead(event);
            return;
        }
        const std::vector<std::shared_ptr<InputEnd>> targets = Readers(&source);
        if (targets.empty())
            return;
        const std::uint64_t now = clock();
        if (event.type == SND_SEQ_EVENT_SYSEX) {
            const std::span bytes(static_cast<const std::uint8_t*>(event.data.ext.ptr), event.data.ext.len);
            for (const auto& end : targets) {
                const auto stamp = static_cast<std::uint32_t>(now - end->startMs.load());
                end->gate.Call([&] {
                    ForEachSysExChunk(bytes, [&](std::span<const std::uint8_t> chunk, bool complete) {
                        end->listener->OnSysExChunk(chunk, complete, stamp);
                    });
                });
            }
            return;
        }
        const auto packed = PackedFromEvent(event);
        if (!packed)
            return;
        for (const auto& end : targets) {
            const auto stamp = static_cast<std::uint32_t>(now - end->startMs.load());
            end->gate.Call([&] { end->listener->OnShortMessage(*packed, stamp); });
        }
    }

    // A marker of Settle's: everything that the kernel queued for us before it has been read.
    void MarkerRead(const snd_seq_event_t& event)
    {
        if (event.type != kMarkerEvent)
            return;
        std::lock_guard lock(markerMutex);
        const auto waiting = markers.find(event.data.raw32.d[0]);
        if (waiting == markers.end())
            return;
        waiting->second = true;
        markerRead.notify_all();
    }

    // The kernel keeps one input queue for the client, in arrival order: an event sent to our
    // own input port now is read after everything that reached any of our ports before it.
    bool Settle(std::chrono::milliseconds bound)
    {
        {
            std::lock_guard lock(mutex);
            // Without a sequencer nothing can have come.
            if (!seq)
                return true;
            if (std::this_thread::get_id() == thread.get_id())
                return false;
        }
        std::uint32_t number = 0;
        {
            std::lock_guard lock(markerMutex);
            number = ++lastMarker;
            markers[number] = false;
        }
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        event.type = kMarkerEvent;
        event.data.raw32.d[0] = number;
        int sent = 0;
        {
            std::lock_guard lock(outputMutex);
            sent = Output(event, {self, inPort});
        }
        std::unique_lock lock(markerMutex);
        const bool read = sent >= 0 && WaitWhileRunning(markerRead, lock, bound, [&] { return markers[number]; });
        markers.erase(number);
        return read;
    }
    static constexpr snd_seq_event_type_t kMarkerEvent = SND_SEQ_EVENT_USR0;

    // Caller holds `mutex`: the entry of `dest`, counted as used until Unuse.
    std::shared_ptr<Destination> Use(SeqAddress dest)
    {
        std::shared_ptr<Destination>& entry = destinations[dest];
        if (!entry)
            entry = std::make_shared<Destination>();
        ++entry->users;
        return entry;
    }

    // Caller holds `mutex`.
    void Unuse(SeqAddress dest, const std::shared_ptr<Destination>& entry)
    {
        if (--entry->users == 0)
            destinations.erase(dest);
    }

    // Sends one prepared event straight to `dest`, which our output port is subscribed to: the
    // kernel opens a device's output only for a subscriber. Caller holds `outputMutex`.
    int Output(snd_seq_event_t& event, SeqAddress dest)
    {
        snd_seq_ev_set_source(&event, outPort);
        snd_seq_ev_set_dest(&event, dest.client, dest.port);
        snd_seq_ev_set_direct(&event);
        return seq->OutputDirect(event);
    }
};

namespace {

using Core = AlsaMidiBackend::Core;

class AlsaInput final : public MidiInput {
public:
    AlsaInput(std::shared_ptr<Core> core, std::shared_ptr<InputEnd> end, std::string name, PortLock lock)
        : mCore(std::move(core)), mEnd(std::move(end)), mName(std::move(name)), mLock(std::move(lock))
    {
    }
    ~AlsaInput() override { Close(); }

    const std::string& Name() const override { return mName; }

    // The kernel drops the subscription when the device's client goes, even if its id comes back.
    bool IsConnected() const override
    {
        std::lock_guard lock(mCore->mutex);
        return !mClosed && mCore->seq->IsSubscribed(mEnd->source, {mCore->self, mCore->inPort});
    }

    MidiResult Start() override
    {
        if (mClosed)
            return MidiResult::InvalidArgument;
        mEnd->startMs = mCore->clock();
        mEnd->gate.Open();
        return MidiResult::Ok;
    }

    MidiResult Stop() override
    {
        mEnd->gate.Close();
        return MidiResult::Ok;
    }

    void Close() override
    {
        if (mClosed)
            return;
        mClosed = true;
        {
            std::lock_guard lock(mCore->mutex);
            std::erase(mCore->inputs, mEnd);
            if (--mCore->subscriptions[mEnd->source] == 0) {
                mCore->subscriptions.erase(mEnd->source);
                mCore->seq->DisconnectFrom(mCore->inPort, mEnd->source);
            }
        }
        mEnd->gate.Close();
        mLock.Release();
    }

private:
    std::shared_ptr<Core> mCore;
    std::shared_ptr<InputEnd> mEnd;
    std::string mName;
    PortLock mLock;
    std::atomic<bool> mClosed{false};
};

class AlsaOutput final : public MidiOutput {
public:
    AlsaOutput(std::shared_ptr<Core> core, SeqAddress dest, std::shared_ptr<Destination> entry, std::string name,
               PortLock lock)
        : mCore(std::move(core)), mDest(dest), mEntry(std::move(entry)), mName(std::move(name)), mLock(std::move(lock))
    {
    }
    ~AlsaOutput() override { Close(); }

    const std::string& Name() const override { return mName; }

    // The kernel drops our subscription when the device's client goes, even if its id comes back.
    bool IsConnected() const override
    {
        std::lock_guard lock(mCore->mutex);
        return !mClosed && mCore->seq->IsSubscribed({mCore->self, mCore->outPort}, mDest);
    }

    MidiResult SendShort(std::uint32_t packed) override
    {
        snd_seq_event_t event;
        if (!IsShortStatus(static_cast<std::uint8_t>(packed)) || !EventFromPacked(packed, event))
            return MidiResult::InvalidArgument;
        std::lock_guard lock(mCore->outputMutex);
        if (mClosed)
            return MidiResult::InvalidArgument;
        const int result = mCore->Output(event, mDest);
        return result < 0 ? FromErrno(result) : MidiResult::Ok;
    }

    // The sequencer takes the bytes before the write returns, so the send is done right here.
    // The device sees one byte stream however it is cut; pieces of the listeners' chunk size
    // keep each event small.
    MidiResult SendLong(std::span<const std::uint8_t> bytes, Completion done) override
    {
        if (bytes.empty())
            return MidiResult::InvalidArgument;
        {
            std::lock_guard lock(mCore->outputMutex);
            if (mClosed)
                return MidiResult::InvalidArgument;
            for (std::size_t at = 0; at < bytes.size(); at += kMaxSysExChunk) {
                const auto piece = bytes.subspan(at, std::min(kMaxSysExChunk, bytes.size() - at));
                snd_seq_event_t event;
                snd_seq_ev_clear(&event);
                snd_seq_ev_set_sysex(&event, static_cast<unsigned>(piece.size()), const_cast<std::uint8_t*>(piece.data()));
                const int result = mCore->Output(event, mDest);
                if (result < 0)
                    return FromErrno(result);
            }
        }
        if (done)
            done(MidiResult::Ok);
        return MidiResult::Ok;
    }

    // The last writer's unsubscription lets the kernel drain the device's output and close it,
    // which for a keyboard that stopped reading takes a while: nothing else waits for it but a
    // later open of the same port. The port is free for that open from here on.
    void Close() override
    {
        {
            std::lock_guard lock(mCore->outputMutex);
            if (mClosed)
                return;
            mClosed = true;
        }
        mLock.Release();
        std::lock_guard order(mEntry->order);
        bool last = false;
        {
            std::lock_guard lock(mCore->mutex);
            last = --mEntry->open == 0;
        }
        if (last)
            mCore->seq->DisconnectTo(mCore->outPort, mDest);
        std::lock_guard lock(mCore->mutex);
        mCore->Unuse(mDest, mEntry);
    }

private:
    std::shared_ptr<Core> mCore;
    SeqAddress mDest;
    std::shared_ptr<Destination> mEntry;
    std::string mName;
    PortLock mLock;
    std::atomic<bool> mClosed{false};
};

} // namespace

AlsaMidiBackend::AlsaMidiBackend(MidiClock clock, SequencerOpener open)
    : mCore(std::make_shared<Core>(std::move(clock), std::move(open)))
{
}

AlsaMidiBackend::~AlsaMidiBackend()
{
    mCore->Shutdown();
}

std::vector<std::string> AlsaMidiBackend::InputNames()
{
    return mCore->ListNames(true);
}

std::vector<std::string> AlsaMidiBackend::OutputNames()
{
    return mCore->ListNames(false);
}

bool AlsaMidiBackend::Settle(std::chrono::milliseconds bound)
{
    return mCore->Settle(bound);
}

MidiResult AlsaMidiBackend::CheckAccess()
{
    std::lock_guard lock(mCore->mutex);
    return mCore->EnsureOpen() || !mCore->notPermitted ? MidiResult::Ok : MidiResult::NotPermitted;
}

MidiResult AlsaMidiBackend::OpenInput(std::size_t index, MidiInputListener& listener, std::unique_ptr<MidiInput>& input)
{
    std::lock_guard lock(mCore->mutex);
    if (!mCore->EnsureOpen())
        return MidiResult::NoSuchPort;
    const SeqPortNames names = mCore->Names();
    if (index >= names.inputs.size())
        return MidiResult::NoSuchPort;
    const SeqPortName& port = names.inputs[index];
    PortLock portLock;
    if (!mCore->Lock(portLock, PortDirection::Input, port))
        return MidiResult::Busy;
    const SeqAddress source{port.client, port.port};
    // Another input may still count a subscription that went with an earlier client there.
    int& readers = mCore->subscriptions[source];
    if (!mCore->seq->IsSubscribed(source, {mCore->self, mCore->inPort})) {
        const int result = mCore->seq->ConnectFrom(mCore->inPort, source);
        if (result < 0) {
            if (readers == 0)
                mCore->subscriptions.erase(source);
            if (FromErrno(result) == MidiResult::Busy)
                mCore->SayDeviceBusy(port);
            return FromErrno(result);
        }
    }
    ++readers;
    auto end = std::make_shared<InputEnd>();
    end->source = source;
    end->listener = &listener;
    mCore->inputs.push_back(end);
    input = std::make_unique<AlsaInput>(mCore, std::move(end), port.name, std::move(portLock));
    return MidiResult::Ok;
}

// Events go straight to the keyboard's port, but only after our port has subscribed to it: a
// device's port opens its output for subscribers alone and refuses a direct event without one.
MidiResult AlsaMidiBackend::OpenOutput(std::size_t index, std::unique_ptr<MidiOutput>& output)
{
    SeqPortName port;
    SeqAddress dest;
    PortLock portLock;
    std::shared_ptr<Destination> entry;
    {
        std::lock_guard lock(mCore->mutex);
        if (!mCore->EnsureOpen())
            return MidiResult::NoSuchPort;
        const SeqPortNames names = mCore->Names();
        if (index >= names.outputs.size())
            return MidiResult::NoSuchPort;
        port = names.outputs[index];
        if (!mCore->Lock(portLock, PortDirection::Output, port))
            return MidiResult::Busy;
        dest = {port.client, port.port};
        entry = mCore->Use(dest);
    }
    // After any unsubscription of this port still under way. As for inputs, the kernel is asked:
    // a count may outlive a client that went.
    std::lock_guard order(entry->order);
    const int result = mCore->seq->IsSubscribed({mCore->self, mCore->outPort}, dest)
                           ? 0
                           : mCore->seq->ConnectTo(mCore->outPort, dest);
    std::lock_guard lock(mCore->mutex);
    if (result < 0) {
        mCore->Unuse(dest, entry);
        if (FromErrno(result) == MidiResult::Busy)
            mCore->SayDeviceBusy(port);
        return FromErrno(result);
    }
    ++entry->open;
    mCore->WarnOfOtherWriters(port);
    output = std::make_unique<AlsaOutput>(mCore, dest, std::move(entry), port.name, std::move(portLock));
    return MidiResult::Ok;
}

}
