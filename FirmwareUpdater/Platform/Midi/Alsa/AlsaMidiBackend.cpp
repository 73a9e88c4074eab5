#include "Platform/Midi/Alsa/AlsaMidiBackend.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "Platform/Midi/Alsa/AlsaEvents.h"
#include "Platform/Midi/Alsa/AlsaPortNames.h"
#include "Platform/Midi/Alsa/PortLock.h"
#include "Platform/Midi/CallGate.h"
#include "Platform/Midi/MidiBytes.h"

namespace Platform::Midi {

namespace {

using Address = std::pair<int, int>; // client, port

struct InputEnd {
    Address source;
    MidiInputListener* listener = nullptr;
    CallGate gate{false};
    std::atomic<std::uint64_t> startMs{0};
};

// alsa-lib prints every failure itself; a missing sequencer is normal here and not worth a word.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

MidiResult FromErrno(int error)
{
    return error == -ENOENT || error == -ENXIO ? MidiResult::Disconnected : MidiResult::Failed;
}

} // namespace

struct AlsaMidiBackend::Core {
    explicit Core(MidiClock c) : clock(std::move(c)) {}
    ~Core()
    {
        Shutdown();
        if (seq)
            snd_seq_close(seq);
        if (wake >= 0)
            ::close(wake);
    }

    MidiClock clock;
    std::mutex mutex;       // the lists below and the sequencer's set-up calls
    std::mutex outputMutex; // sending: alsa-lib shares one scratch buffer for all output
    snd_seq_t* seq = nullptr;
    int self = -1;
    int inPort = -1;
    int outPort = -1;
    int wake = -1;
    bool stopping = false;
    std::thread thread;
    std::vector<std::shared_ptr<InputEnd>> inputs;
    std::map<Address, int> subscriptions; // source → open inputs reading it

    // Caller holds `mutex`. Tried again on every call until the sequencer is there.
    bool EnsureOpen()
    {
        if (seq)
            return true;
        if (stopping)
            return false;
        static std::once_flag quiet;
        std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsaErrors); });
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
            seq = nullptr;
            return false;
        }
        // The name stays clear of the keyboard's port names, which are matched by containment.
        snd_seq_set_client_name(seq, "Quendra MIDI link");
        self = snd_seq_client_id(seq);
        inPort = snd_seq_create_simple_port(seq, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        outPort = snd_seq_create_simple_port(seq, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT,
                                             SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (self < 0 || inPort < 0 || outPort < 0 || wake < 0) {
            snd_seq_close(seq);
            seq = nullptr;
            if (wake >= 0)
                ::close(wake);
            wake = -1;
            return false;
        }
        thread = std::thread([this] { Run(); });
        return true;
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

    // Caller holds `mutex`. The kernel drops a subscription when the sending client goes, even
    // if a client comes back at the same address, so this asks the kernel, not our count.
    bool Subscribed(Address source)
    {
        snd_seq_port_subscribe_t* subscription;
        snd_seq_port_subscribe_alloca(&subscription);
        const snd_seq_addr_t sender{static_cast<unsigned char>(source.first), static_cast<unsigned char>(source.second)};
        const snd_seq_addr_t dest{static_cast<unsigned char>(self), static_cast<unsigned char>(inPort)};
        snd_seq_port_subscribe_set_sender(subscription, &sender);
        snd_seq_port_subscribe_set_dest(subscription, &dest);
        return snd_seq_get_port_subscription(seq, subscription) == 0;
    }

    // Caller holds `mutex`.
    SeqPortNames Names()
    {
        std::vector<SeqPortInfo> ports;
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(seq, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq, port) >= 0)
                ports.push_back({id, snd_seq_port_info_get_port(port), snd_seq_client_info_get_name(client),
                                 snd_seq_port_info_get_capability(port)});
        }
        return NameSeqPorts(std::move(ports), self);
    }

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

    void Run()
    {
        const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
        std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
        snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned>(count), POLLIN);
        fds.back() = {wake, POLLIN, 0};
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
            const int result = snd_seq_event_input(seq, &event);
            if (result == -ENOSPC)
                continue; // the kernel dropped input while we were slow; go on with what follows
            if (result < 0 || !event)
                return;
            Dispatch(*event);
        } while (snd_seq_event_input_pending(seq, 0) > 0);
    }

    void Dispatch(const snd_seq_event_t& event)
    {
        const Address source{event.source.client, event.source.port};
        std::vector<std::shared_ptr<InputEnd>> targets;
        {
            std::lock_guard lock(mutex);
            for (const auto& end : inputs)
                if (end->source == source)
                    targets.push_back(end);
        }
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

    // Sends one prepared event straight to `dest`. Caller holds `outputMutex`.
    int Output(snd_seq_event_t& event, Address dest)
    {
        snd_seq_ev_set_source(&event, outPort);
        snd_seq_ev_set_dest(&event, dest.first, dest.second);
        snd_seq_ev_set_direct(&event);
        return snd_seq_event_output_direct(seq, &event);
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
        return !mClosed && mCore->Subscribed(mEnd->source);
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
                snd_seq_disconnect_from(mCore->seq, mCore->inPort, mEnd->source.first, mEnd->source.second);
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
    AlsaOutput(std::shared_ptr<Core> core, Address dest, std::string clientName, std::string name, PortLock lock)
        : mCore(std::move(core)), mDest(dest), mClientName(std::move(clientName)), mName(std::move(name)),
          mLock(std::move(lock))
    {
    }
    ~AlsaOutput() override { Close(); }

    const std::string& Name() const override { return mName; }

    // Sends go straight to the port, so the best sign is that a client of that name still has it.
    bool IsConnected() const override
    {
        std::lock_guard lock(mCore->mutex);
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        return snd_seq_get_any_client_info(mCore->seq, mDest.first, client) == 0 &&
               snd_seq_client_info_get_name(client) == mClientName &&
               snd_seq_get_any_port_info(mCore->seq, mDest.first, mDest.second, port) == 0;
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
    // Pieces stay small for the kernel's event pool; the device sees one byte stream.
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

    void Close() override
    {
        std::lock_guard lock(mCore->outputMutex);
        mClosed = true;
        mLock.Release();
    }

private:
    std::shared_ptr<Core> mCore;
    Address mDest;
    std::string mClientName;
    std::string mName;
    PortLock mLock;
    std::atomic<bool> mClosed{false};
};

} // namespace

AlsaMidiBackend::AlsaMidiBackend(MidiClock clock) : mCore(std::make_shared<Core>(std::move(clock))) {}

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

MidiResult AlsaMidiBackend::OpenInput(std::size_t index, MidiInputListener& listener, std::unique_ptr<MidiInput>& input)
{
    std::lock_guard lock(mCore->mutex);
    if (!mCore->EnsureOpen())
        return MidiResult::NoSuchPort;
    const SeqPortNames names = mCore->Names();
    if (index >= names.inputs.size())
        return MidiResult::NoSuchPort;
    const SeqPortName& port = names.inputs[index];
    // Busy in another updater: refused as a system port held by another program would be.
    PortLock portLock;
    if (!portLock.Acquire(PortDirection::Input, port.name))
        return MidiResult::Failed;
    const Address source{port.client, port.port};
    // Another input may still count a subscription that went with an earlier client there.
    int& readers = mCore->subscriptions[source];
    if (!mCore->Subscribed(source) && snd_seq_connect_from(mCore->seq, mCore->inPort, port.client, port.port) < 0) {
        if (readers == 0)
            mCore->subscriptions.erase(source);
        return MidiResult::Failed;
    }
    ++readers;
    auto end = std::make_shared<InputEnd>();
    end->source = source;
    end->listener = &listener;
    mCore->inputs.push_back(end);
    input = std::make_unique<AlsaInput>(mCore, std::move(end), port.name, std::move(portLock));
    return MidiResult::Ok;
}

MidiResult AlsaMidiBackend::OpenOutput(std::size_t index, std::unique_ptr<MidiOutput>& output)
{
    std::lock_guard lock(mCore->mutex);
    if (!mCore->EnsureOpen())
        return MidiResult::NoSuchPort;
    const SeqPortNames names = mCore->Names();
    if (index >= names.outputs.size())
        return MidiResult::NoSuchPort;
    const SeqPortName& port = names.outputs[index];
    PortLock portLock;
    if (!portLock.Acquire(PortDirection::Output, port.name))
        return MidiResult::Failed;
    output = std::make_unique<AlsaOutput>(mCore, Address{port.client, port.port}, port.clientName, port.name,
                                          std::move(portLock));
    return MidiResult::Ok;
}

}
