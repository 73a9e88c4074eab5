#pragma once
// The sequencer calls the ALSA backend makes, behind one interface: alsa-lib's client in the
// program, and in tests a recording stand-in that plays the kernel's rules (see SequencerApi).
#include <alsa/asoundlib.h>

#include <compare>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Midi/Alsa/AlsaPortNames.h"

namespace Platform::Midi {

struct SeqAddress {
    int client = 0;
    int port = 0;
    auto operator<=>(const SeqAddress&) const = default;
};

// One client of the sequencer. Every call returns 0 (or an id) on success and a negative errno
// otherwise, as alsa-lib does. Calls come under the backend's own locks (an output's subscription
// under its port's lock alone); input is read by one thread while the others send.
class Sequencer {
public:
    virtual ~Sequencer() = default;

    virtual int ClientId() = 0;
    virtual int CreatePort(const char* name, unsigned capability, unsigned type) = 0;
    // Every port of every client, with the client's name and its sound card (-1: none).
    virtual std::vector<SeqPortInfo> Ports() = 0;
    // The client's name, or an error once it has gone.
    virtual int ClientName(int client, std::string& name) = 0;
    virtual bool PortExists(SeqAddress port) = 0;

    // Subscriptions: our port reading `source`, or writing to `dest`.
    virtual int ConnectFrom(int ownPort, SeqAddress source) = 0;
    virtual int DisconnectFrom(int ownPort, SeqAddress source) = 0;
    virtual int ConnectTo(int ownPort, SeqAddress dest) = 0;
    virtual int DisconnectTo(int ownPort, SeqAddress dest) = 0;
    virtual bool IsSubscribed(SeqAddress sender, SeqAddress dest) = 0;
    // The senders subscribed to write to `port`.
    virtual std::vector<SeqAddress> Writers(SeqAddress port) = 0;

    // One event, sent at once to the destination it names.
    virtual int OutputDirect(snd_seq_event_t& event) = 0;

    // Input: descriptors to poll for it, then events one at a time. -ENOSPC means that events
    // were lost because the client's input pool was full.
    virtual std::vector<pollfd> PollDescriptors() = 0;
    virtual int EventInput(snd_seq_event_t*& event) = 0;
    virtual int EventInputPending() = 0;

    // Who has a sound card's raw MIDI device open, as "name (pid N)" for each such process this
    // user may see; empty when nobody can be named. The kernel refuses a subscription to a
    // device's port (EAGAIN, or EBUSY) while another program holds the device itself.
    virtual std::vector<std::string> RawMidiHolders(int card, int device) = 0;
};

// Opens a client of that name; null with a negative errno in `error` when there is no sequencer
// (-ENOENT) or it may not be used (-EACCES).
using SequencerOpener = std::function<std::unique_ptr<Sequencer>(const char* clientName, int& error)>;

// alsa-lib's sequencer at "default".
std::unique_ptr<Sequencer> OpenAlsaSequencer(const char* clientName, int& error);

}
