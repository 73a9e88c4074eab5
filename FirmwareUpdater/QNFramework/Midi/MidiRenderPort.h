#pragma once
// LMidiRenderPort: one MIDI output opened by the link, handed out as a counted handle and
// open exactly while someone outside the link holds it. Sends go through the link.
#include <memory>

#include "Platform/Midi/MidiBackend.h"
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Threads/Event.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LMidiComm;

class LMidiRenderPort final : public virtual LRefCountedObject {
public:
    static RCPtr<LMidiRenderPort> Create(const StringT<wchar_t, char>& wantedName, const RCPtr<LMidiComm>& owner);
    ~LMidiRenderPort() override;

    // Closes what is open, then opens the first output whose name contains the wanted name.
    Platform::Midi::MidiResult Open();
    bool IsConnected() const;
    // Closes what is open: true when the device was still there when the port let go of it.
    bool CloseConnected();

    const StringT<wchar_t, char>& GetWantedName() const { return mWantedName; }
    StringT<wchar_t, char> GetDeviceName() const;

    QNRESULT DetachFromOwners() override;

private:
    friend class LMidiComm;

    LMidiRenderPort(const StringT<wchar_t, char>& wantedName, const RCPtr<LMidiComm>& owner);
    // The output as it stands; a sender keeps it even if the port is reopened meanwhile.
    std::shared_ptr<Platform::Midi::MidiOutput> GetOutput() const;
    void SetOutput(std::shared_ptr<Platform::Midi::MidiOutput> output);

    const StringT<wchar_t, char> mWantedName;
    StringT<wchar_t, char> mDeviceName;
    std::shared_ptr<Platform::Midi::MidiOutput> mMidiOut; // swapped under the link's lock
    const RCPtr<LMidiComm> mOwner;
    // Set while no long message is in flight, so that one goes out at a time.
    TrafficLight mDoneEvent;
};

}
