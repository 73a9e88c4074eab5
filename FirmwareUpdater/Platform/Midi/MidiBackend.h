#pragma once
// The narrow MIDI port interface the device link is written against: ports listed by name in
// system order, opened by index, short and SysEx messages out, short messages and SysEx chunks in.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace Platform::Midi {

enum class MidiResult {
    Ok,
    NoSuchPort,      // nothing at that index (any more)
    InvalidArgument, // empty or unsendable message
    Disconnected,    // the device went away; the port is only good for closing
    TimedOut,        // no completion within the wait; the backend still owns its copy
    Failed,          // the system refused
    Busy,            // another program holds the port (another updater, or the raw device)
    NotPermitted,    // this user may not use the system's MIDI at all
};

const char* ToString(MidiResult result);

// Milliseconds on a monotonic clock; injectable so that time stamps can be tested.
using MidiClock = std::function<std::uint64_t()>;
MidiClock SteadyMidiClock();

// Receives what arrives on an open input, on the backend's input thread, one call at a time.
// Time stamps are milliseconds since the input was started, wrapping at 32 bits.
class MidiInputListener {
public:
    virtual ~MidiInputListener() = default;
    // A short message, first (status) byte lowest, unused bytes zero.
    virtual void OnShortMessage(std::uint32_t packed, std::uint32_t timeMs) = 0;
    // At most kMaxSysExChunk bytes of a SysEx stream; `complete` marks the chunk ending in F7.
    virtual void OnSysExChunk(std::span<const std::uint8_t> chunk, bool complete, std::uint32_t timeMs) = 0;
    // Input was lost before it reached the backend (the system's buffer overran): a SysEx message
    // under way has a hole and must not be delivered.
    virtual void OnInputLost() {}
    // The device behind the input went away (unplugged, or restarting): nothing more comes from
    // it. Said as soon as the system says it; a caller waiting for an answer need wait no longer.
    virtual void OnDisconnected() {}
};

// An open input port. Nothing is delivered until Start. Stop and Close return only when no
// listener call is running (unless called from inside one), so the listener may go right after.
class MidiInput {
public:
    virtual ~MidiInput() = default;
    virtual const std::string& Name() const = 0;
    // False once the device behind the port is known to have gone.
    virtual bool IsConnected() const = 0;
    virtual MidiResult Start() = 0;
    virtual MidiResult Stop() = 0;
    virtual void Close() = 0;
};

// An open output port. Every send copies its bytes before it returns.
class MidiOutput {
public:
    using Completion = std::function<void(MidiResult)>;

    virtual ~MidiOutput() = default;
    virtual const std::string& Name() const = 0;
    virtual bool IsConnected() const = 0;
    // One short message (status byte lowest); its length follows from the status byte.
    virtual MidiResult SendShort(std::uint32_t packed) = 0;
    // Any bytes, normally one or more SysEx messages. On Ok, `done` runs exactly once when the
    // bytes are out (on a backend thread, or before SendLong returns); otherwise it never runs.
    // "Out" means handed to the system: on ALSA the kernel accepts a SysEx it cannot fit into the
    // device's buffer and drops the rest, so a protocol that must know its bytes arrived waits for
    // the device's answer to each message (the update's acknowledges do).
    virtual MidiResult SendLong(std::span<const std::uint8_t> bytes, Completion done) = 0;
    virtual void Close() = 0;
    // Close, telling whether the device was still there when the port let go of it. A backend
    // that hands the device the close in order with what was sent before answers once the
    // device has it, so that a device that went away just before is not missed.
    virtual bool CloseConnected()
    {
        const bool connected = IsConnected();
        Close();
        return connected;
    }

    // SendLong, then waits for its completion; TimedOut leaves nothing behind that the caller owns.
    // The wait is plain steady time: the device link, which must not count a stop of the program
    // as a time-out, waits for SendLong's completion by its own clock instead.
    MidiResult SendLongAndWait(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout);
};

// One source of MIDI ports. Names are listed afresh on every call; an index is valid for the
// list as it stands when the open runs. The listener must outlive the input it was opened with.
class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    virtual std::vector<std::string> InputNames() = 0;
    virtual std::vector<std::string> OutputNames() = 0;
    virtual MidiResult OpenInput(std::size_t index, MidiInputListener& listener, std::unique_ptr<MidiInput>& input) = 0;
    virtual MidiResult OpenOutput(std::size_t index, std::unique_ptr<MidiOutput>& output) = 0;
    // NotPermitted when this user may not use the system's MIDI, so that an empty list is not
    // mistaken for a machine without the keyboard; Ok otherwise.
    virtual MidiResult CheckAccess() { return MidiResult::Ok; }
    // Returns once everything that reached the backend before the call has been handed on: each
    // message that came in on an open input to its listener, each send's completion. A marker goes
    // through the same queue as the device's messages and is waited for; false when it did not
    // come through within `bound` (or cannot, as on the backend's own thread). A waiter whose time
    // is up settles before it concludes that nothing came: a program stopped across the end of its
    // wait finds the answer that came meanwhile still queued, not yet delivered.
    virtual bool Settle(std::chrono::milliseconds bound) = 0;
};

// Waits on `changed` until `ready()`, for `bound` counted in the waits asked for, not in the time
// that passed: a program stopped meanwhile wakes past any deadline, and so does the thread that
// was to make `ready` true, so a stop must not use the bound up.
template <class Ready>
bool WaitWhileRunning(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                      std::chrono::milliseconds bound, Ready ready)
{
    constexpr std::chrono::milliseconds kSlice{20};
    for (std::chrono::milliseconds left = bound; !ready(); left -= kSlice) {
        if (left <= std::chrono::milliseconds::zero())
            return false;
        changed.wait_for(lock, std::min(left, kSlice));
    }
    return true;
}

// Where a backend says what its user should know (a port held by another program, why there is
// no sequencer): standard error, and the extra sink if the application set one.
using MidiNoticeSink = std::function<void(const std::string& line)>;
void SetMidiNoticeSink(MidiNoticeSink sink);
void ReportMidiNotice(const std::string& line);

}
