#include "Platform/Midi/Virtual/VirtualMidiBackend.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "Platform/Midi/CallGate.h"
#include "Platform/Midi/MidiBytes.h"

namespace Platform::Midi {

namespace {

using Clock = std::chrono::steady_clock;
using PortId = VirtualMidiBackend::PortId;
using Released = VirtualMidiBackend::Released;
using Bytes = std::vector<std::uint8_t>;

struct Port {
    PortId id = 0;
    std::string name;
    bool isInput = false;
    // Output ports only: the device's receiver and the gate that lets removal wait for it.
    std::shared_ptr<VirtualMidiBackend::Receiver> receiver;
    std::shared_ptr<VirtualMidiBackend::Released> released;
    std::shared_ptr<CallGate> gate;
};

// The program's end of an open input; `connected` and `closed` are guarded by the core's mutex.
struct InputEnd {
    PortId port = 0;
    MidiInputListener* listener = nullptr;
    CallGate gate{false};
    std::atomic<std::uint64_t> startMs{0};
    bool connected = true;
    bool closed = false;
};

struct OutputEnd {
    PortId port = 0;
    bool connected = true;
    bool closed = false;
};

struct Task {
    std::function<void()> run;
    MidiOutput::Completion done; // told Disconnected when the task is dropped at shut-down
};

} // namespace

struct VirtualMidiBackend::Core {
    explicit Core(MidiClock c) : clock(std::move(c)) {}

    MidiClock clock;
    mutable std::mutex mutex;
    std::condition_variable wake;
    mutable std::condition_variable changed;
    std::vector<Port> ports; // ascending id, so in the order they were added
    std::vector<std::shared_ptr<InputEnd>> inputs;
    std::vector<std::shared_ptr<OutputEnd>> outputs;
    std::map<std::pair<Clock::time_point, std::uint64_t>, Task> tasks;
    std::uint64_t nextId = 1;
    std::uint64_t nextSeq = 0;
    std::uint64_t generation = 0;
    bool stopping = false;
    MidiResult access = MidiResult::Ok;
    bool accessSaid = false;
    std::atomic<std::thread::id> threadId{};
    // What a settle runs first; its own lock, held while it runs, so that it can be taken away.
    std::mutex sourceMutex;
    std::function<void()> settleSource;

    // Caller holds `mutex`. Why a keyboard that is there cannot be reached, said once as the ALSA
    // backend says it; a port name for the keyboard held by another program.
    void SayAccess(const std::string& port = {})
    {
        if (accessSaid || access == MidiResult::Ok)
            return;
        accessSaid = true;
        if (access == MidiResult::Busy)
            ReportMidiNotice("the keyboard \"" + port + "\" is held by another program (the simulated keyboard's "
                             "access=busy); close that program, then look for the keyboard again");
        else
            ReportMidiNotice("the system's MIDI may not be used by this user (the simulated keyboard's "
                             "access=denied), so no keyboard can be reached");
    }

    // Caller holds `mutex`.
    bool Queue(Task task, std::chrono::milliseconds delay)
    {
        if (stopping)
            return false;
        tasks.emplace(std::pair{Clock::now() + delay, nextSeq++}, std::move(task));
        wake.notify_all();
        return true;
    }

    const Port* FindPort(PortId id) const
    {
        const auto it = std::find_if(ports.begin(), ports.end(), [id](const Port& p) { return p.id == id; });
        return it == ports.end() ? nullptr : &*it;
    }

    // Caller holds `mutex`. A user who may not use the system's MIDI sees no port at all.
    const Port* NthPort(std::size_t index, bool isInput) const
    {
        if (access == MidiResult::NotPermitted)
            return nullptr;
        for (const Port& port : ports) {
            if (port.isInput != isInput)
                continue;
            if (index == 0)
                return &port;
            --index;
        }
        return nullptr;
    }

    std::vector<std::string> Names(bool isInput) const
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> names;
        if (access == MidiResult::NotPermitted)
            return names;
        for (const Port& port : ports)
            if (port.isInput == isInput)
                names.push_back(port.name);
        return names;
    }

    void Run()
    {
        threadId.store(std::this_thread::get_id());
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (tasks.empty()) {
                wake.wait(lock);
                continue;
            }
            const auto next = tasks.begin();
            if (next->first.first > Clock::now()) {
                wake.wait_until(lock, next->first.first);
                continue;
            }
            Task task = std::move(next->second);
            tasks.erase(next);
            lock.unlock();
            task.run();
            task = {};
            lock.lock();
        }
        auto dropped = std::move(tasks);
        tasks.clear();
        lock.unlock();
        for (auto& [key, task] : dropped)
            if (task.done)
                task.done(MidiResult::Disconnected);
    }

    void Stop()
    {
        std::lock_guard lock(mutex);
        stopping = true;
        wake.notify_all();
    }

    // On the backend thread: hands one message to every started input on the port. A port that
    // was removed after the message was due still delivers it: its ends' gates close when the
    // removal's turn in the queue comes, behind what the port sent before it went.
    void DeliverToProgram(PortId port, const Bytes& bytes)
    {
        std::vector<std::shared_ptr<InputEnd>> targets;
        {
            std::lock_guard lock(mutex);
            for (const auto& end : inputs)
                if (end->port == port)
                    targets.push_back(end);
        }
        const std::uint64_t now = clock();
        for (const auto& end : targets) {
            const auto stamp = static_cast<std::uint32_t>(now - end->startMs.load());
            end->gate.Call([&] {
                if (bytes.front() != kSysExStart) {
                    end->listener->OnShortMessage(PackShortMessage(bytes), stamp);
                    return;
                }
                ForEachSysExChunk(bytes, [&](std::span<const std::uint8_t> chunk, bool complete) {
                    end->listener->OnSysExChunk(chunk, complete, stamp);
                });
            });
        }
    }

    // On the backend thread: hands a sent message to the device that owns the port.
    MidiResult DeliverToDevice(PortId id, const Bytes& bytes)
    {
        std::shared_ptr<Receiver> receiver;
        std::shared_ptr<CallGate> gate;
        {
            std::lock_guard lock(mutex);
            const Port* port = FindPort(id);
            if (!port)
                return MidiResult::Disconnected;
            receiver = port->receiver;
            gate = port->gate;
        }
        const bool called = gate->Call([&] { (*receiver)(bytes); });
        return called ? MidiResult::Ok : MidiResult::Disconnected;
    }

    // Caller holds `mutex`: the device learns, after what was sent before, that an end let go;
    // `told` hears whether the port was still there then (false also when the task is dropped).
    bool QueueReleased(PortId id, std::function<void(bool)> told = nullptr)
    {
        auto run = [this, id, told] {
            std::shared_ptr<Released> released;
            std::shared_ptr<CallGate> gate;
            {
                std::lock_guard lock(mutex);
                const Port* current = FindPort(id);
                if (!current) {
                    if (told)
                        told(false);
                    return;
                }
                released = current->released;
                gate = current->gate;
            }
            const bool there = gate->Call([&] {
                if (released && *released)
                    (*released)();
            });
            if (told)
                told(there);
        };
        MidiOutput::Completion dropped;
        if (told)
            dropped = [told](MidiResult) { told(false); };
        return Queue(Task{std::move(run), std::move(dropped)}, std::chrono::milliseconds{0});
    }

    // A marker behind everything due by now, the work that this work queues at once included (a
    // device that answers what it was just sent): it passes only once nothing due is left before
    // it, or after kMaxMarkerRounds places in the queue, so that a flood cannot hold it forever.
    struct Marker {
        std::mutex mutex;
        std::condition_variable reached;
        bool done = false;
        void Reach()
        {
            std::lock_guard lock(mutex);
            done = true;
            reached.notify_all();
        }
    };
    static constexpr int kMaxMarkerRounds = 64;

    // Caller holds `mutex`.
    bool QueueMarker(const std::shared_ptr<Marker>& marker, int roundsLeft)
    {
        auto run = [this, marker, roundsLeft] {
            {
                std::lock_guard lock(mutex);
                const bool dueLeft = !tasks.empty() && tasks.begin()->first.first <= Clock::now();
                if (dueLeft && roundsLeft > 0 && QueueMarker(marker, roundsLeft - 1))
                    return;
            }
            marker->Reach();
        };
        // Dropped at shut-down, it still releases the wait.
        return Queue(Task{std::move(run), [marker](MidiResult) { marker->Reach(); }}, std::chrono::milliseconds{0});
    }

    MidiResult QueueSend(const std::shared_ptr<OutputEnd>& end, Bytes bytes, MidiOutput::Completion done)
    {
        std::lock_guard lock(mutex);
        if (end->closed)
            return MidiResult::InvalidArgument;
        if (!end->connected || stopping)
            return MidiResult::Disconnected;
        const PortId port = end->port;
        auto run = [this, port, bytes = std::move(bytes), done] {
            const MidiResult result = DeliverToDevice(port, bytes);
            if (done)
                done(result);
        };
        Queue(Task{std::move(run), done}, std::chrono::milliseconds{0});
        return MidiResult::Ok;
    }
};

namespace {

using Core = VirtualMidiBackend::Core;

class VirtualInput final : public MidiInput {
public:
    VirtualInput(std::shared_ptr<Core> core, std::shared_ptr<InputEnd> end, std::string name)
        : mCore(std::move(core)), mEnd(std::move(end)), mName(std::move(name))
    {
    }
    ~VirtualInput() override { Close(); }

    const std::string& Name() const override { return mName; }

    bool IsConnected() const override
    {
        std::lock_guard lock(mCore->mutex);
        return mEnd->connected;
    }

    MidiResult Start() override
    {
        std::lock_guard lock(mCore->mutex);
        if (mEnd->closed)
            return MidiResult::InvalidArgument;
        if (!mEnd->connected)
            return MidiResult::Disconnected;
        mEnd->startMs = mCore->clock();
        // Opened under the core's lock so that a concurrent removal cannot be overtaken.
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
        {
            std::lock_guard lock(mCore->mutex);
            if (mEnd->closed)
                return;
            mEnd->closed = true;
            std::erase(mCore->inputs, mEnd);
        }
        mEnd->gate.Close();
    }

private:
    std::shared_ptr<Core> mCore;
    std::shared_ptr<InputEnd> mEnd;
    std::string mName;
};

class VirtualOutput final : public MidiOutput {
public:
    VirtualOutput(std::shared_ptr<Core> core, std::shared_ptr<OutputEnd> end, std::string name)
        : mCore(std::move(core)), mEnd(std::move(end)), mName(std::move(name))
    {
    }
    ~VirtualOutput() override { Close(); }

    const std::string& Name() const override { return mName; }

    bool IsConnected() const override
    {
        std::lock_guard lock(mCore->mutex);
        return mEnd->connected;
    }

    MidiResult SendShort(std::uint32_t packed) override
    {
        if (!IsShortStatus(static_cast<std::uint8_t>(packed & 0xFF)))
            return MidiResult::InvalidArgument;
        return mCore->QueueSend(mEnd, UnpackShortMessage(packed), nullptr);
    }

    MidiResult SendLong(std::span<const std::uint8_t> bytes, Completion done) override
    {
        if (bytes.empty())
            return MidiResult::InvalidArgument;
        return mCore->QueueSend(mEnd, Bytes(bytes.begin(), bytes.end()), std::move(done));
    }

    void Close() override
    {
        std::lock_guard lock(mCore->mutex);
        if (!TakeClosed())
            return;
        if (mEnd->connected)
            mCore->QueueReleased(mEnd->port);
    }

    // Waits for the device to have the close: a removal queued before it has run by then.
    bool CloseConnected() override
    {
        struct Verdict {
            std::mutex mutex;
            std::condition_variable told;
            std::optional<bool> there;
        };
        const auto verdict = std::make_shared<Verdict>();
        {
            std::lock_guard lock(mCore->mutex);
            if (!TakeClosed() || !mEnd->connected)
                return false;
            const bool queued = mCore->QueueReleased(mEnd->port, [verdict](bool there) {
                std::lock_guard told(verdict->mutex);
                verdict->there = there;
                verdict->told.notify_all();
            });
            if (!queued)
                return false;
        }
        // On the backend thread the task runs only after this returns.
        if (OnBackendThread())
            return true;
        std::unique_lock lock(verdict->mutex);
        verdict->told.wait(lock, [&] { return verdict->there.has_value(); });
        return *verdict->there;
    }

private:
    // Caller holds the core's mutex: false when it was closed already.
    bool TakeClosed()
    {
        if (mEnd->closed)
            return false;
        mEnd->closed = true;
        std::erase(mCore->outputs, mEnd);
        return true;
    }
    bool OnBackendThread() const { return std::this_thread::get_id() == mCore->threadId.load(); }

    std::shared_ptr<Core> mCore;
    std::shared_ptr<OutputEnd> mEnd;
    std::string mName;
};

bool IsDeviceMessage(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return false;
    if (bytes.front() == kSysExStart)
        return true;
    return IsShortStatus(bytes.front()) && static_cast<int>(bytes.size()) == ShortMessageLength(bytes.front());
}

} // namespace

VirtualMidiBackend::VirtualMidiBackend(MidiClock clock)
    : mCore(std::make_shared<Core>(std::move(clock)))
{
    mThread = std::thread([core = mCore.get()] { core->Run(); });
}

VirtualMidiBackend::~VirtualMidiBackend()
{
    mCore->Stop();
    mThread.join();
}

std::vector<std::string> VirtualMidiBackend::InputNames()
{
    return mCore->Names(true);
}

std::vector<std::string> VirtualMidiBackend::OutputNames()
{
    return mCore->Names(false);
}

MidiResult VirtualMidiBackend::OpenInput(std::size_t index, MidiInputListener& listener, std::unique_ptr<MidiInput>& input)
{
    std::lock_guard lock(mCore->mutex);
    const Port* port = mCore->NthPort(index, true);
    if (!port)
        return MidiResult::NoSuchPort;
    if (mCore->access == MidiResult::Busy) {
        mCore->SayAccess(port->name);
        return MidiResult::Busy;
    }
    auto end = std::make_shared<InputEnd>();
    end->port = port->id;
    end->listener = &listener;
    mCore->inputs.push_back(end);
    input = std::make_unique<VirtualInput>(mCore, std::move(end), port->name);
    return MidiResult::Ok;
}

MidiResult VirtualMidiBackend::OpenOutput(std::size_t index, std::unique_ptr<MidiOutput>& output)
{
    std::lock_guard lock(mCore->mutex);
    const Port* port = mCore->NthPort(index, false);
    if (!port)
        return MidiResult::NoSuchPort;
    if (mCore->access == MidiResult::Busy) {
        mCore->SayAccess(port->name);
        return MidiResult::Busy;
    }
    auto end = std::make_shared<OutputEnd>();
    end->port = port->id;
    mCore->outputs.push_back(end);
    output = std::make_unique<VirtualOutput>(mCore, std::move(end), port->name);
    return MidiResult::Ok;
}

MidiResult VirtualMidiBackend::CheckAccess()
{
    std::lock_guard lock(mCore->mutex);
    if (mCore->access != MidiResult::NotPermitted)
        return MidiResult::Ok;
    mCore->SayAccess();
    return MidiResult::NotPermitted;
}

void VirtualMidiBackend::SetAccess(MidiResult access)
{
    std::lock_guard lock(mCore->mutex);
    mCore->access = access;
    mCore->accessSaid = false;
}

VirtualMidiBackend::PortId VirtualMidiBackend::AddInputPort(std::string name)
{
    std::lock_guard lock(mCore->mutex);
    const PortId id = mCore->nextId++;
    mCore->ports.push_back(Port{id, std::move(name), true, nullptr, nullptr, nullptr});
    ++mCore->generation;
    mCore->changed.notify_all();
    return id;
}

VirtualMidiBackend::PortId VirtualMidiBackend::AddOutputPort(std::string name, Receiver receiver, Released released)
{
    std::lock_guard lock(mCore->mutex);
    const PortId id = mCore->nextId++;
    mCore->ports.push_back(Port{id, std::move(name), false, std::make_shared<Receiver>(std::move(receiver)),
                                std::make_shared<Released>(std::move(released)), std::make_shared<CallGate>(true)});
    ++mCore->generation;
    mCore->changed.notify_all();
    return id;
}

void VirtualMidiBackend::RemovePort(PortId id)
{
    std::shared_ptr<CallGate> receiverGate;
    {
        std::lock_guard lock(mCore->mutex);
        const auto it = std::find_if(mCore->ports.begin(), mCore->ports.end(), [id](const Port& p) { return p.id == id; });
        if (it == mCore->ports.end())
            return;
        receiverGate = it->gate;
        mCore->ports.erase(it);
        std::vector<std::shared_ptr<InputEnd>> cut;
        for (const auto& end : mCore->inputs) {
            if (end->port == id) {
                end->connected = false;
                cut.push_back(end);
            }
        }
        for (const auto& end : mCore->outputs)
            if (end->port == id)
                end->connected = false;
        ++mCore->generation;
        mCore->changed.notify_all();
        // The readers hear that the port went in its turn, after what it sent before: a device
        // that answers and then goes is heard answering. The gates close there too, so that
        // nothing the port was to send later gets through.
        auto tell = [cut] {
            for (const auto& end : cut) {
                end->gate.Call([&] { end->listener->OnDisconnected(); });
                end->gate.Close();
            }
        };
        if (!mCore->Queue(Task{tell, nullptr}, std::chrono::milliseconds{0})) {
            for (const auto& end : cut)
                end->gate.Close();
        }
    }
    if (receiverGate)
        receiverGate->Close();
}

MidiResult VirtualMidiBackend::SendFromDevice(PortId input, std::span<const std::uint8_t> bytes,
                                              std::chrono::milliseconds delay)
{
    if (!IsDeviceMessage(bytes))
        return MidiResult::InvalidArgument;
    std::lock_guard lock(mCore->mutex);
    const Port* port = mCore->FindPort(input);
    if (!port || !port->isInput)
        return MidiResult::NoSuchPort;
    Core* core = mCore.get();
    auto run = [core, input, copy = Bytes(bytes.begin(), bytes.end())] { core->DeliverToProgram(input, copy); };
    return mCore->Queue(Task{std::move(run), nullptr}, delay) ? MidiResult::Ok : MidiResult::Disconnected;
}

void VirtualMidiBackend::Post(std::function<void()> task, std::chrono::milliseconds delay)
{
    std::lock_guard lock(mCore->mutex);
    mCore->Queue(Task{std::move(task), nullptr}, delay);
}

bool VirtualMidiBackend::OnBackendThread() const
{
    return std::this_thread::get_id() == mThread.get_id();
}

bool VirtualMidiBackend::Flush()
{
    if (OnBackendThread())
        return false;
    // A marker that takes its one place in the queue, behind what was queued before it.
    const auto marker = std::make_shared<Core::Marker>();
    {
        std::lock_guard lock(mCore->mutex);
        if (!mCore->QueueMarker(marker, 0))
            return false;
    }
    std::unique_lock lock(marker->mutex);
    marker->reached.wait(lock, [&] { return marker->done; });
    return true;
}

bool VirtualMidiBackend::Settle(std::chrono::milliseconds bound)
{
    if (OnBackendThread())
        return false;
    {
        std::lock_guard lock(mCore->sourceMutex);
        if (mCore->settleSource)
            mCore->settleSource();
    }
    const auto marker = std::make_shared<Core::Marker>();
    {
        std::lock_guard lock(mCore->mutex);
        if (!mCore->QueueMarker(marker, Core::kMaxMarkerRounds))
            return false;
    }
    std::unique_lock lock(marker->mutex);
    return WaitWhileRunning(marker->reached, lock, bound, [&] { return marker->done; });
}

void VirtualMidiBackend::SetSettleSource(std::function<void()> source)
{
    std::lock_guard lock(mCore->sourceMutex);
    mCore->settleSource = std::move(source);
}

std::uint64_t VirtualMidiBackend::Generation() const
{
    std::lock_guard lock(mCore->mutex);
    return mCore->generation;
}

bool VirtualMidiBackend::WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mCore->mutex);
    return mCore->changed.wait_for(lock, timeout, [&] { return mCore->generation != seen; });
}

bool VirtualMidiBackend::WaitForQueued(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mCore->mutex);
    // Every task queued wakes the thread through `wake`.
    return mCore->wake.wait_for(lock, timeout, [&] { return mCore->tasks.size() >= count; });
}

}
