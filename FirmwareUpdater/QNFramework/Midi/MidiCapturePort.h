#pragma once
// LMidiCapturePort: one MIDI input opened by the link, handed out as a counted handle. It is
// open exactly while someone outside the link holds it; its input arrives through the link.
#include <cstdint>
#include <memory>
#include <span>

#include "Platform/Midi/MidiBackend.h"
#include "QNFramework/Midi/MidiCaptureNotificationData.h"
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LMidiComm;

class LMidiCapturePort final : public virtual LRefCountedObject, private Platform::Midi::MidiInputListener {
public:
    static RCPtr<LMidiCapturePort> Create(const StringT<wchar_t, char>& wantedName, const RCPtr<LMidiComm>& owner);
    ~LMidiCapturePort() override;

    // Closes what is open, then opens the first input whose name contains the wanted name.
    Platform::Midi::MidiResult Open();
    Platform::Midi::MidiResult Start();
    // Open, and its device has not gone away.
    bool IsConnected() const;

    const StringT<wchar_t, char>& GetWantedName() const { return mWantedName; }
    // The system's name of the device opened; a reopen may change it.
    StringT<wchar_t, char> GetDeviceName() const;

    // The last outside holder lets go: the link drops its entry, and the port closes.
    QNRESULT DetachFromOwners() override;

private:
    friend class LMidiComm;

    LMidiCapturePort(const StringT<wchar_t, char>& wantedName, const RCPtr<LMidiComm>& owner);
    void OnShortMessage(std::uint32_t packed, std::uint32_t timeMs) override;
    void OnSysExChunk(std::span<const std::uint8_t> chunk, bool complete, std::uint32_t timeMs) override;
    void OnInputLost() override;
    void OnDisconnected() override;
    // Input calls that are still running end before this returns.
    void CloseInput();

    const StringT<wchar_t, char> mWantedName;
    StringT<wchar_t, char> mDeviceName;
    std::unique_ptr<Platform::Midi::MidiInput> mMidiIn;
    const RCPtr<LMidiComm> mOwner;
    // Guarded by the link's lock, like the message being reassembled.
    bool mClosing = true;
    RCPtr<LMidiCaptureNotificationData> mPending;
};

}
