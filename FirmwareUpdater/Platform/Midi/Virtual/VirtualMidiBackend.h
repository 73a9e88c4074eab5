#pragma once
// In-process MIDI ports for simulated devices: devices add and remove ports while the program
// runs, and everything travels on the backend's one thread, SysEx in chunks of at most 256 bytes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Midi/MidiBackend.h"

namespace Platform::Midi {

class VirtualMidiBackend final : public MidiBackend {
public:
    using PortId = std::uint64_t;
    // Gets every message the program sends on a device's output port (the backend's own copy).
    using Receiver = std::function<void(std::span<const std::uint8_t> bytes)>;
    // Told on the backend thread when the program closes an end it had open on a device's output
    // port, in order with what it sent there; never once the port is gone.
    using Released = std::function<void()>;

    explicit VirtualMidiBackend(MidiClock clock = SteadyMidiClock());
    ~VirtualMidiBackend() override;
    VirtualMidiBackend(const VirtualMidiBackend&) = delete;
    VirtualMidiBackend& operator=(const VirtualMidiBackend&) = delete;

    std::vector<std::string> InputNames() override;
    std::vector<std::string> OutputNames() override;
    MidiResult OpenInput(std::size_t index, MidiInputListener& listener, std::unique_ptr<MidiInput>& input) override;
    MidiResult OpenOutput(std::size_t index, std::unique_ptr<MidiOutput>& output) override;
    MidiResult CheckAccess() override;
    // Behind every task due by now (and what those queue at once), after the settle source.
    bool Settle(std::chrono::milliseconds bound) override;

    // What the program meets instead of open ports: Busy plays ports that another program holds
    // (they are listed, and opening one answers Busy), NotPermitted a user who may not use the
    // system's MIDI (nothing is listed, and CheckAccess says why). Ok, the default, opens them.
    // The first open or check that meets Busy or NotPermitted says why once, as ALSA's backend does.
    void SetAccess(MidiResult access);

    // Device side. An input port is one the program reads from, an output port one it writes to.
    PortId AddInputPort(std::string name);
    PortId AddOutputPort(std::string name, Receiver receiver, Released released = nullptr);
    // Open ends on the port are cut off: sends fail at once; the inputs' readers hear that the
    // port went after what it sent before (due by now), and nothing later. Waits for a running
    // receiver call on the port unless it is made from inside that call.
    void RemovePort(PortId port);
    // One SysEx stream (from F0) or one short message, delivered to the program after `delay`.
    MidiResult SendFromDevice(PortId input, std::span<const std::uint8_t> bytes,
                              std::chrono::milliseconds delay = std::chrono::milliseconds{0});

    // Runs `task` on the backend thread, in order with deliveries and sends; with a delay, after
    // whatever was queued before it with the same or a shorter one.
    void Post(std::function<void()> task, std::chrono::milliseconds delay = std::chrono::milliseconds{0});
    // Waits until everything queued before it without delay has run; false on the backend thread.
    bool Flush();
    // Runs first in every Settle, on the settling thread: a simulated device hands in there what
    // its user did meanwhile (a control line not yet read), as a real device would have sent it.
    // Null takes it away, once any call under way has returned.
    void SetSettleSource(std::function<void()> source);
    bool OnBackendThread() const;

    // Counts port additions and removals, so that a watcher can wait for ports without polling.
    std::uint64_t Generation() const;
    bool WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const;
    // Waits until at least `count` tasks wait on the queue, not yet run; false once `timeout` has
    // passed. A test that holds the backend's thread learns so that a call made on another thread
    // has queued its work behind what the test queued (a close behind a removal). On the backend
    // thread it holds the thread meanwhile.
    bool WaitForQueued(std::size_t count, std::chrono::milliseconds timeout) const;

    struct Core;

private:
    std::shared_ptr<Core> mCore;
    std::thread mThread;
};

}
