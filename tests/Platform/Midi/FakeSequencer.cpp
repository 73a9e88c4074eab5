/*
 * Runs an in-memory sequencer kernel for the ALSA backend's tests. FakeKernel keeps ports,
 * subscriptions, open clients, injected refusals and failures, and call counts, all guarded by one
 * mutex. FakeClient implements Sequencer on top of it: it registers its input queue in the kernel
 * on construction and removes its ports and subscriptions on destruction. Test-side methods and a
 * client's OutputDirect feed events through Queue, which appends to the destination client's deque
 * and signals that client's eventfd. EventInput pops the events in order. Direct events to device
 * ports, or to program ports with no open client, are recorded as bytes instead.
 */
#include "Platform/Midi/FakeSequencer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>

#include "Platform/Midi/Alsa/AlsaEvents.h"
#include "Platform/Midi/MidiBytes.h"

namespace MidiTest {

constexpr unsigned kDuplex = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE |
                             SND_SEQ_PORT_CAP_SUBS_WRITE;

// One entry in a client's input queue, as EventInput later hands it out.
struct FakeKernel::Event {
    snd_seq_event_t event{};
    Bytes data;        // a SysEx event's bytes, which `event` points at once it is handed out
    bool lost = false; // where the kernel dropped input: the read there reports it
};

// State shared between a FakeClient, which owns it, and the kernel, which reaches it through a raw
// pointer in mClients while the client lives.
struct FakeKernel::Client {
    int id = 0;
    std::deque<Event> input;
    Event current;
    // An eventfd counter. Queue adds 1 per event, and EventInput reads it to zero when the queue
    // empties, so it polls readable exactly while input waits.
    int wake = -1;
};

class FakeClient final : public Sequencer {
public:
    // The kernel is held by shared_ptr, so it outlives every client it opened. The pointer
    // registered here stays valid until the destructor erases it.
    FakeClient(std::shared_ptr<FakeKernel> kernel, int id, const std::string& name)
        : mKernel(std::move(kernel)), mName(name)
    {
        mClient.id = id;
        mClient.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::lock_guard lock(mKernel->mMutex);
        mKernel->mClients[id] = &mClient;
    }

    // As the kernel does when a client closes: its ports and their subscriptions go.
    ~FakeClient() override
    {
        {
            // Queue reaches clients only through mClients and only under the lock. Erasing the
            // entry before closing the eventfd therefore keeps Queue from writing to a closed
            // descriptor.
            std::lock_guard lock(mKernel->mMutex);
            mKernel->mClients.erase(mClient.id);
            std::erase_if(mKernel->mPorts, [&](const auto& port) { return port.first.client == mClient.id; });
            std::erase_if(mKernel->mSubscriptions, [&](const FakeKernel::Subscription& s) {
                return s.sender.client == mClient.id || s.dest.client == mClient.id;
            });
        }
        ::close(mClient.wake);
    }

    int ClientId() override { return mClient.id; }

    // Ignores the name and type. Ports are numbered 0, 1, … per client and recorded as program
    // ports (no card) under this client's name.
    int CreatePort(const char*, unsigned capability, unsigned) override
    {
        std::lock_guard lock(mKernel->mMutex);
        const int port = mNextPort++;
        mKernel->mPorts[{mClient.id, port}] = {mName, capability, -1, false};
        return port;
    }

    // Lists every port in address order, including the system client's and the caller's own,
    // leaving the filtering to the naming code.
    std::vector<Platform::Midi::SeqPortInfo> Ports() override
    {
        std::lock_guard lock(mKernel->mMutex);
        std::vector<Platform::Midi::SeqPortInfo> ports;
        for (const auto& [address, port] : mKernel->mPorts)
            ports.push_back({address.client, address.port, port.clientName, port.capability, port.card});
        return ports;
    }

    // Finds the name through any port of the client. A client that has opened but created no ports
    // gets -ENOENT.
    int ClientName(int client, std::string& name) override
    {
        std::lock_guard lock(mKernel->mMutex);
        for (const auto& [address, port] : mKernel->mPorts)
            if (address.client == client) {
                name = port.clientName;
                return 0;
            }
        return -ENOENT;
    }

    bool PortExists(SeqAddress port) override
    {
        std::lock_guard lock(mKernel->mMutex);
        return mKernel->mPorts.count(port) != 0;
    }

    // ConnectFrom subscribes our port to read from `source`. ConnectTo, below, makes our port
    // write to `dest`.
    int ConnectFrom(int ownPort, SeqAddress source) override { return Subscribe(source, {mClient.id, ownPort}, "ConnectFrom"); }
    int DisconnectFrom(int ownPort, SeqAddress source) override
    {
        return Unsubscribe(source, {mClient.id, ownPort}, "DisconnectFrom");
    }
    int ConnectTo(int ownPort, SeqAddress dest) override { return Subscribe({mClient.id, ownPort}, dest, "ConnectTo"); }
    int DisconnectTo(int ownPort, SeqAddress dest) override { return Unsubscribe({mClient.id, ownPort}, dest, "DisconnectTo"); }

    bool IsSubscribed(SeqAddress sender, SeqAddress dest) override
    {
        std::lock_guard lock(mKernel->mMutex);
        return mKernel->mSubscriptions.count({sender, dest}) != 0;
    }

    // Senders subscribed to write to `port`, in subscription order.
    std::vector<SeqAddress> Writers(SeqAddress port) override
    {
        std::lock_guard lock(mKernel->mMutex);
        std::vector<SeqAddress> writers;
        for (const auto& s : mKernel->mSubscriptions)
            if (s.dest == port)
                writers.push_back(s.sender);
        return writers;
    }

    // Checks run in order: count the call, injected failure, unknown port (-ENOENT), device port
    // nobody writes to (-ENODEV), program port with an open client (queue the event), and
    // otherwise record its bytes.
    int OutputDirect(snd_seq_event_t& event) override
    {
        std::lock_guard lock(mKernel->mMutex);
        mKernel->mCalls["OutputDirect"]++;
        // Counts down on each call. Only the call that reaches zero fails, and just that once.
        // After FailOutput(2, e) the first call proceeds and the second returns e. A count of 0
        // never fails.
        if (mKernel->mFailIn > 0 && --mKernel->mFailIn == 0)
            return mKernel->mFailError;
        const SeqAddress dest{event.dest.client, event.dest.port};
        const auto port = mKernel->mPorts.find(dest);
        if (port == mKernel->mPorts.end())
            return -ENOENT;
        // A device's port has its output open only while someone is subscribed to write to it.
        const bool open = std::any_of(mKernel->mSubscriptions.begin(), mKernel->mSubscriptions.end(),
                                      [&](const auto& s) { return s.dest == dest; });
        if (port->second.device && !open)
            return -ENODEV;
        // A program's port (ours included) gets the event in its client's input queue, behind
        // what came before.
        if (!port->second.device && mKernel->mClients.count(dest.client)) {
            if (!(port->second.capability & SND_SEQ_PORT_CAP_WRITE))
                return -EPERM;
            FakeKernel::Event queued;
            queued.event = event;
            // The event only points at the SysEx bytes, so they are copied into the entry.
            // EventInput re-points the event at the copy.
            if (event.type == SND_SEQ_EVENT_SYSEX) {
                const auto* bytes = static_cast<const std::uint8_t*>(event.data.ext.ptr);
                queued.data.assign(bytes, bytes + event.data.ext.len);
            }
            // The source is this client's id with the event's own source port, whatever
            // `event.source.client` held.
            mKernel->Queue({mClient.id, event.source.port}, dest, queued);
            return static_cast<int>(sizeof event);
        }
        // Bytes are appended in arrival order. SysEx pieces also log their length. Events with no
        // short form record nothing but still report success.
        FakeKernel::Bytes& received = mKernel->mReceived[dest];
        if (event.type == SND_SEQ_EVENT_SYSEX) {
            const auto* bytes = static_cast<const std::uint8_t*>(event.data.ext.ptr);
            received.insert(received.end(), bytes, bytes + event.data.ext.len);
            mKernel->mPieces[dest].push_back(event.data.ext.len);
        } else if (const auto packed = Platform::Midi::PackedFromEvent(event)) {
            const auto bytes = Platform::Midi::UnpackShortMessage(*packed);
            received.insert(received.end(), bytes.begin(), bytes.end());
        }
        return static_cast<int>(sizeof event);
    }

    std::vector<pollfd> PollDescriptors() override { return {{mClient.wake, POLLIN, 0}}; }

    // The handed-out event lives in mClient.current, so its pointer, and a SysEx event's data,
    // stay valid only until the next EventInput call.
    int EventInput(snd_seq_event_t*& event) override
    {
        std::lock_guard lock(mKernel->mMutex);
        event = nullptr;
        if (mClient.input.empty())
            return -EAGAIN;
        mClient.current = std::move(mClient.input.front());
        mClient.input.pop_front();
        // Drains the eventfd once the last queued event is taken, so poll stops reporting input.
        if (mClient.input.empty()) {
            std::uint64_t count;
            [[maybe_unused]] const auto got = ::read(mClient.wake, &count, sizeof count);
        }
        // A lost-input marker is consumed like an event but yields no event, only -ENOSPC.
        if (mClient.current.lost)
            return -ENOSPC;
        // The moved-in entry owns its bytes, so ptr and len are set to point into current.data.
        if (mClient.current.event.type == SND_SEQ_EVENT_SYSEX) {
            mClient.current.event.data.ext.ptr = mClient.current.data.data();
            mClient.current.event.data.ext.len = static_cast<unsigned>(mClient.current.data.size());
        }
        event = &mClient.current.event;
        return 1;
    }

    int EventInputPending() override
    {
        std::lock_guard lock(mKernel->mMutex);
        return static_cast<int>(mClient.input.size());
    }

    // Names recorded by HoldRawMidi for that card and device, or an empty list.
    std::vector<std::string> RawMidiHolders(int card, int device) override
    {
        std::lock_guard lock(mKernel->mMutex);
        const auto found = mKernel->mRawHolders.find({card, device});
        return found == mKernel->mRawHolders.end() ? std::vector<std::string>() : found->second;
    }

private:
    // Checks run in order: count the call, both ports exist, dest refuses writers, sender refuses
    // readers, and the pair is already subscribed.
    int Subscribe(SeqAddress sender, SeqAddress dest, const char* call)
    {
        std::lock_guard lock(mKernel->mMutex);
        mKernel->mCalls[call]++;
        if (!mKernel->mPorts.count(sender) || !mKernel->mPorts.count(dest))
            return -ENOENT;
        if (const auto refused = mKernel->mRefused.find(dest); refused != mKernel->mRefused.end())
            return refused->second;
        if (const auto refused = mKernel->mRefusedReaders.find(sender); refused != mKernel->mRefusedReaders.end())
            return refused->second;
        if (!mKernel->mSubscriptions.insert({sender, dest}).second)
            return -EBUSY; // the kernel refuses a subscription that exists
        return 0;
    }

    // A unique_lock is needed because wait_for releases the mutex while waiting. After the 30 s
    // bound it erases anyway. A pair that was never subscribed gives -ENOENT.
    int Unsubscribe(SeqAddress sender, SeqAddress dest, const char* call)
    {
        std::unique_lock lock(mKernel->mMutex);
        mKernel->mCalls[call]++;
        // Bounded, so that a test that fails while holding still ends.
        mKernel->mHoldEnded.wait_for(lock, std::chrono::seconds(30), [&] { return mKernel->mHeld.count(dest) == 0; });
        return mKernel->mSubscriptions.erase({sender, dest}) ? 0 : -ENOENT;
    }

    std::shared_ptr<FakeKernel> mKernel;
    std::string mName;
    FakeKernel::Client mClient;
    int mNextPort = 0;
};

// Ports are marked as device ports on `card`, which makes OutputDirect demand a writer
// subscription. Calling again replaces the records at the same addresses.
void FakeKernel::AddDevice(int client, const std::string& name, int card, int ports)
{
    std::lock_guard lock(mMutex);
    for (int port = 0; port < ports; ++port)
        mPorts[{client, port}] = {name, kDuplex, card, true};
}

// A program port with no open client: direct events to it are recorded, not queued.
void FakeKernel::AddProgram(int client, const std::string& name)
{
    std::lock_guard lock(mMutex);
    mPorts[{client, 0}] = {name, kDuplex, -1, false};
}

// Ports 0:0 and 0:1 exist from the start. The announce port is read-only, so subscribers can only
// listen to it.
FakeKernel::FakeKernel()
{
    mPorts[{SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_TIMER}] = {"System", kDuplex, -1, false};
    mPorts[{SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE}] = {"System", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, -1, false};
}

// Announcements are queued before the ports are erased. PORT_EXIT goes out for each port in port
// order, then CLIENT_EXIT once, and only if the client had any port. An open FakeClient with that
// id stays in mClients.
void FakeKernel::Unplug(int client)
{
    std::lock_guard lock(mMutex);
    const SeqAddress announce{SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE};
    const auto tell = [&](int type, SeqAddress gone) {
        Event event;
        event.event.type = static_cast<snd_seq_event_type_t>(type);
        event.event.data.addr = {static_cast<unsigned char>(gone.client), static_cast<unsigned char>(gone.port)};
        for (const auto& s : mSubscriptions)
            if (s.sender == announce)
                Queue(announce, s.dest, event);
    };
    bool existed = false;
    for (const auto& [address, port] : mPorts) {
        if (address.client == client) {
            tell(SND_SEQ_EVENT_PORT_EXIT, address);
            existed = true;
        }
    }
    if (existed)
        tell(SND_SEQ_EVENT_CLIENT_EXIT, {client, 0});
    std::erase_if(mPorts, [&](const auto& port) { return port.first.client == client; });
    std::erase_if(mSubscriptions, [&](const Subscription& s) { return s.sender.client == client || s.dest.client == client; });
}

// Stays in force for the kernel's life. A later call for the same port replaces the error.
void FakeKernel::RefuseWriters(SeqAddress port, int error)
{
    std::lock_guard lock(mMutex);
    mRefused[port] = error;
}

void FakeKernel::RefuseReaders(SeqAddress port, int error)
{
    std::lock_guard lock(mMutex);
    mRefusedReaders[port] = error;
}

// Appended, so several holders of one device are reported in the order they were added.
void FakeKernel::HoldRawMidi(int card, int device, const std::string& holder)
{
    std::lock_guard lock(mMutex);
    mRawHolders[{card, device}].push_back(holder);
}

// Inserts the pair directly, without checking that the ports exist, applying refusals, or counting
// a call.
void FakeKernel::SubscribeWriter(SeqAddress writer, SeqAddress port)
{
    std::lock_guard lock(mMutex);
    mSubscriptions.insert({writer, port});
}

void FakeKernel::HoldUnsubscriptions(SeqAddress dest)
{
    std::lock_guard lock(mMutex);
    mHeld.insert(dest);
}

// Notifies after releasing the lock. Every waiting Unsubscribe then wakes and finds mHeld empty.
void FakeKernel::EndHold()
{
    {
        std::lock_guard lock(mMutex);
        mHeld.clear();
    }
    mHoldEnded.notify_all();
}

// Replaces any countdown already pending.
void FakeKernel::FailOutput(int count, int error)
{
    std::lock_guard lock(mMutex);
    mFailIn = count;
    mFailError = error;
}

// Returns a copy. An unknown port yields an empty list.
FakeKernel::Bytes FakeKernel::Received(SeqAddress port)
{
    std::lock_guard lock(mMutex);
    return mReceived[port];
}

std::vector<std::size_t> FakeKernel::PieceSizes(SeqAddress port)
{
    std::lock_guard lock(mMutex);
    return mPieces[port];
}

// Every caller holds mMutex. An event for a client that is not open is dropped silently.
void FakeKernel::Queue(SeqAddress from, SeqAddress to, const Event& event)
{
    const auto client = mClients.find(to.client);
    if (client == mClients.end())
        return;
    Event queued = event;
    queued.event.source = {static_cast<unsigned char>(from.client), static_cast<unsigned char>(from.port)};
    queued.event.dest = {static_cast<unsigned char>(to.client), static_cast<unsigned char>(to.port)};
    client->second->input.push_back(std::move(queued));
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(client->second->wake, &one, sizeof one);
}

// Delivers to every subscriber of `from` whose client is open.
void FakeKernel::PlayTo(SeqAddress from, const Event& event)
{
    std::lock_guard lock(mMutex);
    for (const auto& s : mSubscriptions)
        if (s.sender == from)
            Queue(from, s.dest, event);
}

void FakeKernel::PlaySysEx(SeqAddress from, const Bytes& piece)
{
    Event event;
    event.event.type = SND_SEQ_EVENT_SYSEX;
    event.data = piece;
    PlayTo(from, event);
}

void FakeKernel::PlayShort(SeqAddress from, std::uint32_t packed)
{
    Event event;
    Platform::Midi::EventFromPacked(packed, event.event);
    PlayTo(from, event);
}

// Ignores subscriptions, and whether either port exists. Only the destination client must be open.
void FakeKernel::SendDirect(SeqAddress from, SeqAddress to, const Bytes& piece)
{
    Event event;
    event.event.type = SND_SEQ_EVENT_SYSEX;
    event.data = piece;
    std::lock_guard lock(mMutex);
    Queue(from, to, event);
}

// Queues a marker to port 0 of every open client, behind what each already has waiting. The read
// that reaches the marker reports -ENOSPC.
void FakeKernel::Overrun()
{
    Event lost;
    lost.lost = true;
    std::lock_guard lock(mMutex);
    for (auto& [id, client] : mClients)
        Queue({0, 0}, {id, 0}, lost);
}

// A name never called gives 0.
int FakeKernel::Calls(const std::string& name)
{
    std::lock_guard lock(mMutex);
    return mCalls[name];
}

// The opener holds only a weak reference, so it does not keep the kernel alive. Once the kernel is
// gone, every open fails with -ENOENT. A negative `error` refuses without using up a client id or
// counting an "Open".
SequencerOpener FakeKernel::Opener(int error)
{
    std::weak_ptr<FakeKernel> weak = weak_from_this();
    return [weak, error](const char* name, int& result) -> std::unique_ptr<Sequencer> {
        const auto kernel = weak.lock();
        result = kernel ? error : -ENOENT;
        if (result < 0)
            return nullptr;
        int id;
        {
            std::lock_guard lock(kernel->mMutex);
            kernel->mCalls["Open"]++;
            id = kernel->mNextClient++;
        }
        return std::make_unique<FakeClient>(kernel, id, name);
    };
}

}
