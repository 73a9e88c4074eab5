#pragma once
// LMidiCaptureNotificationData: the payload of "NID_MIDI_DATA_CAPTURED", one complete MIDI
// message as it arrived on a capture port. Made for every message, so it comes from a pool.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Storage/ArrayBufferM.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LMidiCaptureNotificationData final : public virtual LRefCountedObject {
public:
    static RCPtr<LMidiCaptureNotificationData> Create(const StringT<wchar_t, char>& portName);

    // Blocks come from a process-wide pool with its own lock: objects are made on the input
    // thread and dropped on the pool thread or by receivers.
    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    // A short message of one to three bytes, or a SysEx message from F0 through F7.
    ArrayBufferM<signed char, 4> bytes;
    // The system name of the capture port that received it.
    StringT<wchar_t, char> portName;
    // Milliseconds since the input was started, for short messages; 0 for SysEx.
    std::uint32_t timestamp = 0;
    // When its last byte came in on the input thread: a receiver that counts time from the
    // message's arrival leaves out the wait for the pool thread.
    std::chrono::steady_clock::time_point arrival = std::chrono::steady_clock::now();
    // Not a message: the port's device went away (sent as "NID_MIDI_PORT_DISCONNECTED").
    bool disconnected = false;

private:
    explicit LMidiCaptureNotificationData(const StringT<wchar_t, char>& name) : portName(name) {}
};

}
