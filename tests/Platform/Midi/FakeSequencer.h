#pragma once
// A small sequencer kernel for the ALSA backend's tests: device and program clients with their
// ports, subscriptions, direct events judged by the kernel's rules, and input queued for each
// client, with a log of the calls the backend makes.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Midi/Alsa/Sequencer.h"

namespace MidiTest {

using Platform::Midi::SeqAddress;
using Platform::Midi::Sequencer;
using Platform::Midi::SequencerOpener;

class FakeKernel : public std::enable_shared_from_this<FakeKernel> {
public:
    using Bytes = std::vector<std::uint8_t>;

    // With the system client's timer and announce ports (0:0 and 0:1), as every kernel has.
    FakeKernel();

    // A USB device's client: `ports` duplex ports 0, 1, ... on sound card `card`. Its ports, as
    // the kernel's, refuse a direct event while nobody is subscribed to write to them.
    void AddDevice(int client, const std::string& name, int card, int ports = 1);
    // A program's client (no card) with one duplex port 0.
    void AddProgram(int client, const std::string& name);
    // The device goes: its ports, and every subscription to or from them; the announce port tells
    // its subscribers of each port and then of the client.
    void Unplug(int client);
    // Subscriptions that would write to `port` are refused with `error` (-EBUSY: the raw device is
    // held by another program).
    void RefuseWriters(SeqAddress port, int error);
    // Subscriptions that would read from `port` are refused likewise.
    void RefuseReaders(SeqAddress port, int error);
    // A process that has a card's raw MIDI device open, as the system would name it.
    void HoldRawMidi(int card, int device, const std::string& holder);
    // A program client subscribes to write to `port`, as a sequencer program or a bridge would.
    void SubscribeWriter(SeqAddress writer, SeqAddress port);
    // Unsubscriptions from `dest` wait (as the kernel's does while it drains a device that stopped
    // reading) until the hold ends (30 s at most).
    void HoldUnsubscriptions(SeqAddress dest);
    void EndHold();
    // The `count`-th direct event from now fails with `error` (1: the next one).
    void FailOutput(int count, int error);

    // Every byte the device's port was sent, SysEx pieces and short messages alike, in order.
    Bytes Received(SeqAddress port);
    // The sizes of the SysEx events the port received.
    std::vector<std::size_t> PieceSizes(SeqAddress port);

    // Events from a device's port to each client subscribed to read it: a SysEx piece, or a
    // short message (packed, status byte lowest).
    void PlaySysEx(SeqAddress from, const Bytes& piece);
    void PlayShort(SeqAddress from, std::uint32_t packed);
    // An event straight to a port of client `to`, from anyone.
    void SendDirect(SeqAddress from, SeqAddress to, const Bytes& piece);
    // Each client's input loses events here: its read at this point reports it (-ENOSPC).
    void Overrun();

    // How many times a call was made, by name ("ConnectTo", "DisconnectTo", ...).
    int Calls(const std::string& name);

    // Opens clients 128, 129, ... on this kernel; with `error`, refuses every open with it.
    SequencerOpener Opener(int error = 0);

    struct Event;
    struct Client;

private:
    friend class FakeClient;
    struct PortRecord {
        std::string clientName;
        unsigned capability = 0;
        int card = -1;
        bool device = false;
    };
    struct Subscription {
        SeqAddress sender, dest;
        auto operator<=>(const Subscription&) const = default;
    };

    void Queue(SeqAddress from, SeqAddress to, const Event& event);
    void PlayTo(SeqAddress from, const Event& event);

    std::mutex mMutex;
    std::condition_variable mHoldEnded;
    std::set<SeqAddress> mHeld;
    std::map<SeqAddress, PortRecord> mPorts;
    std::set<Subscription> mSubscriptions;
    std::map<SeqAddress, int> mRefused;
    std::map<SeqAddress, int> mRefusedReaders;
    std::map<std::pair<int, int>, std::vector<std::string>> mRawHolders;
    std::map<SeqAddress, Bytes> mReceived;
    std::map<SeqAddress, std::vector<std::size_t>> mPieces;
    std::map<int, Client*> mClients;
    std::map<std::string, int> mCalls;
    int mNextClient = 128;
    int mFailIn = 0;
    int mFailError = 0;
};

}
