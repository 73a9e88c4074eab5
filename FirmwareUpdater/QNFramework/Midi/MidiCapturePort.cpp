/*
 * Wraps one backend MIDI input. Opening matches the system's input names against the wanted name,
 * and the input is swapped in and out under the link's lock. That lock also guards the closing
 * flag, the SysEx message being reassembled and the device name. Every input callback is handed to
 * the link, which checks the closing flag and the port's listing before it delivers anything.
 */
#include "QNFramework/Midi/MidiCapturePort.h"

#include "QNFramework/Midi/MidiComm.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

using Platform::Midi::MidiResult;

RCPtr<LMidiCapturePort> LMidiCapturePort::Create(const StringT<wchar_t, char>& wantedName, const RCPtr<LMidiComm>& owner)
{
    return RCPtr<LMidiCapturePort>(new LMidiCapturePort(wantedName, owner));
}

LMidiCapturePort::LMidiCapturePort(const StringT<wchar_t, char>& wantedName, const RCPtr<LMidiComm>& owner)
    : mWantedName(wantedName), mOwner(owner)
{
}

LMidiCapturePort::~LMidiCapturePort()
{
    CloseInput();
}

void LMidiCapturePort::CloseInput()
{
    // These are taken out under the lock and released at scope end, once the lock is no longer
    // held.
    std::unique_ptr<Platform::Midi::MidiInput> input;
    RCPtr<LMidiCaptureNotificationData> pending;
    {
        // Closing first, so that input still arriving is ignored.
        MutexLock guard(mOwner->mLock);
        mClosing = true;
        input = std::move(mMidiIn);
        pending = std::move(mPending);
    }
    // A port that was never opened, or was closed already, has no input to stop.
    if (!input)
        return;
    input->Stop();
    input->Close();
}

MidiResult LMidiCapturePort::Open()
{
    // Reopening closes first, so mClosing stays true until a new input is in place, and any
    // failure leaves the port closed.
    CloseInput();
    Platform::Midi::MidiBackend* backend = mOwner->mBackend.get();
    if (!backend)
        return MidiResult::NoSuchPort;
    const std::vector<std::string> names = backend->InputNames();
    for (std::size_t index = 0; index < names.size(); ++index) {
        // The UTF-8 names are converted, then compared by case-insensitive containment.
        const StringT<wchar_t, char> deviceName = FromUtf8(names[index], Utf8Errors::Stop);
        if (!MidiPortNameMatches(deviceName, mWantedName))
            continue;
        // Only the first match is tried.
        std::unique_ptr<Platform::Midi::MidiInput> input;
        // The port itself listens to the new input's callbacks.
        const MidiResult opened = backend->OpenInput(index, *this, input);
        if (opened != MidiResult::Ok)
            return opened;
        // The list changed between listing and opening.
        if (input->Name() != names[index]) {
            input->Close();
            return MidiResult::NoSuchPort;
        }
        // The input is published and the flag cleared under the link's lock, so callbacks that
        // check the flag start delivering only from here.
        MutexLock guard(mOwner->mLock);
        mDeviceName = deviceName;
        mMidiIn = std::move(input);
        mClosing = false;
        return MidiResult::Ok;
    }
    return MidiResult::NoSuchPort;
}

MidiResult LMidiCapturePort::Start()
{
    // Without an opened input, Start reports no such port.
    return mMidiIn ? mMidiIn->Start() : MidiResult::NoSuchPort;
}

bool LMidiCapturePort::IsConnected() const
{
    return mMidiIn && mMidiIn->IsConnected();
}

StringT<wchar_t, char> LMidiCapturePort::GetDeviceName() const
{
    MutexLock guard(mOwner->mLock);
    return mDeviceName;
}

QNRESULT LMidiCapturePort::DetachFromOwners()
{
    // The link decides whether the entry goes, and its result is returned as this call's result.
    return mOwner->RemoveCapturePort(this);
}

void LMidiCapturePort::OnShortMessage(std::uint32_t packed, std::uint32_t timeMs)
{
    // Each callback forwards to the link, which takes the lock itself.
    mOwner->OnShortMessage(*this, packed, timeMs);
}

// Where a message ends is told by its F7, whatever the chunk's flag says.
void LMidiCapturePort::OnSysExChunk(std::span<const std::uint8_t> chunk, bool, std::uint32_t timeMs)
{
    mOwner->OnSysExChunk(*this, chunk, timeMs);
}

void LMidiCapturePort::OnInputLost()
{
    mOwner->OnInputLost(*this);
}

void LMidiCapturePort::OnDisconnected()
{
    mOwner->OnDisconnected(*this);
}

}
