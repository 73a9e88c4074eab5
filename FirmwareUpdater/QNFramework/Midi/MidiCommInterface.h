#pragma once
// LMidiCommInterface: the system's access to MIDI. It hands out capture and render ports by
// name, sends on render ports and distributes every captured message as "NID_MIDI_DATA_CAPTURED".
#include <cstdint>
#include <memory>

#include "QNFramework/Notification/NotificationDistributor.h"
#include "QNFramework/Threads/WaitClock.h"
#include "QNFramework/Utilities/Storage/IArray.h"
#include "QNFramework/Utilities/Storage/StringT.h"

// What the opens answer in place of E_FAIL when a port cannot be had although it may be there:
// another program holds it, or this user may not use the system's MIDI at all.
inline constexpr QNRESULT QN_E_MIDI_PORT_BUSY = static_cast<QNRESULT>(0x8000B001u);
inline constexpr QNRESULT QN_E_MIDI_NOT_PERMITTED = static_cast<QNRESULT>(0x8000B002u);

namespace QN {

// Receivers subscribe to it at the link; each message arrives on the link's pool thread.
inline constexpr const wchar_t* kNidMidiDataCaptured = L"NID_MIDI_DATA_CAPTURED";
// The device behind a capture port went away; the payload names the port and has no bytes. It
// comes in order with the port's captured messages, on the same thread.
inline constexpr const wchar_t* kNidMidiPortDisconnected = L"NID_MIDI_PORT_DISCONNECTED";

class LMidiCommInterface : public LNotificationDistributor {
public:
    // A new link over the process's MIDI backend.
    static RCPtr<LMidiCommInterface> Create();
    // Appends the name of every MIDI input, in system order; E_FAIL without a backend.
    static QNRESULT GetCapturePortNames(IArray<StringT<wchar_t, char>>& names);

    // A started input whose name contains `name` (any case): S_OK with `port` set, else
    // QN_E_MIDI_PORT_BUSY, QN_E_MIDI_NOT_PERMITTED or E_FAIL.
    // The port stays open while somebody holds the handle.
    virtual QNRESULT OpenCapturePort(const StringT<wchar_t, char>& name, RCPtr<LRefCountedObject>& port) = 0;
    virtual QNRESULT OpenRenderPort(const StringT<wchar_t, char>& name, RCPtr<LRefCountedObject>& port) = 0;
    // A short message gives its length, a long one the number of bytes sent; E_INVALIDARG for a
    // port of no render port of this link or empty data; E_FAIL when refused or not done in time.
    virtual std::int32_t Send(const RCPtr<LRefCountedObject>& port, const IArray<signed char>& bytes) = 0;
    // The time Send waits by (the steady clock when null); a stop of the program is not counted.
    virtual void SetWaitClock(std::shared_ptr<const WaitClock> clock) = 0;
    // Returns once every message that had reached the link's capture ports when it was called
    // has been delivered to the receivers (S_OK), or after a bound (E_FAIL). A waiter whose time
    // is up calls it before it concludes that no answer came. Not from the delivering thread.
    virtual QNRESULT DeliverWhatArrived() = 0;
};

}
