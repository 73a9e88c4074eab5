/*
 * Opens and holds one platform MIDI output for the link. The output pointer and the device name
 * are read and swapped under the owner link's mLock, but an output is only closed after that lock
 * is let go. Open picks the first listed output whose name contains the wanted name. A sender
 * takes its own shared reference through GetOutput, so a reopen or a close cannot take the output
 * away in the middle of a send.
 */
#include "QNFramework/Midi/MidiRenderPort.h"

#include "QNFramework/Midi/MidiComm.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

using Platform::Midi::MidiResult;

RCPtr<LMidiRenderPort> LMidiRenderPort::Create(const StringT<wchar_t, char>& wantedName, const RCPtr<LMidiComm>& owner)
{
    return RCPtr<LMidiRenderPort>(new LMidiRenderPort(wantedName, owner));
}

LMidiRenderPort::LMidiRenderPort(const StringT<wchar_t, char>& wantedName, const RCPtr<LMidiComm>& owner)
    : mWantedName(wantedName), mOwner(owner)
{
    // The light starts set because no long message is in flight yet, so the first long send does
    // not wait.
    mDoneEvent.Set();
}

// A send still running keeps its own reference to the output.
LMidiRenderPort::~LMidiRenderPort()
{
    SetOutput(nullptr);
}

std::shared_ptr<Platform::Midi::MidiOutput> LMidiRenderPort::GetOutput() const
{
    MutexLock guard(mOwner->mLock);
    return mMidiOut;
}

void LMidiRenderPort::SetOutput(std::shared_ptr<Platform::Midi::MidiOutput> output)
{
    {
        MutexLock guard(mOwner->mLock);
        // The lock covers only the swap; the old output, now in `output`, is closed after the lock
        // is released.
        std::swap(mMidiOut, output);
    }
    if (output)
        output->Close();
}

MidiResult LMidiRenderPort::Open()
{
    // Whatever was open is closed first, so a failed open leaves the port with no output rather
    // than the old one.
    SetOutput(nullptr);
    Platform::Midi::MidiBackend* backend = mOwner->mBackend.get();
    if (!backend)
        return MidiResult::NoSuchPort;
    const std::vector<std::string> names = backend->OutputNames();
    for (std::size_t index = 0; index < names.size(); ++index) {
        const StringT<wchar_t, char> deviceName = FromUtf8(names[index], Utf8Errors::Stop);
        if (!MidiPortNameMatches(deviceName, mWantedName))
            continue;
        std::unique_ptr<Platform::Midi::MidiOutput> output;
        const MidiResult opened = backend->OpenOutput(index, output);
        // A backend failure on the first matching name ends the search; later matching names are
        // not tried.
        if (opened != MidiResult::Ok)
            return opened;
        // An output whose name differs from the name listed at that index is not the device that
        // matched, so it is closed and the open fails as NoSuchPort.
        if (output->Name() != names[index]) {
            output->Close();
            return MidiResult::NoSuchPort;
        }
        {
            MutexLock guard(mOwner->mLock);
            mDeviceName = deviceName;
        }
        SetOutput(std::move(output));
        return MidiResult::Ok;
    }
    return MidiResult::NoSuchPort;
}

bool LMidiRenderPort::CloseConnected()
{
    std::shared_ptr<Platform::Midi::MidiOutput> output;
    {
        MutexLock guard(mOwner->mLock);
        std::swap(mMidiOut, output);
    }
    // Unlike SetOutput, this asks the output whether its device was still there; the answer is
    // false when nothing was open.
    return output && output->CloseConnected();
}

bool LMidiRenderPort::IsConnected() const
{
    const std::shared_ptr<Platform::Midi::MidiOutput> output = GetOutput();
    return output && output->IsConnected();
}

StringT<wchar_t, char> LMidiRenderPort::GetDeviceName() const
{
    MutexLock guard(mOwner->mLock);
    return mDeviceName;
}

QNRESULT LMidiRenderPort::DetachFromOwners()
{
    // The link decides: it drops its entry only when this handle is the last reference left.
    return mOwner->RemoveRenderPort(this);
}

}
