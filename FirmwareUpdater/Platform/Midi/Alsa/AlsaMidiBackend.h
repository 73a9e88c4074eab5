#pragma once
// MIDI ports of the ALSA sequencer: one sequencer client for the process with one input thread.
// Without a sequencer (no /dev/snd/seq) it simply lists no ports.
#include <memory>

#include "Platform/Midi/Alsa/Sequencer.h"
#include "Platform/Midi/MidiBackend.h"

namespace Platform::Midi {

class AlsaMidiBackend final : public MidiBackend {
public:
    // The sequencer is opened on first use, and again on later calls while it cannot be.
    explicit AlsaMidiBackend(MidiClock clock = SteadyMidiClock(), SequencerOpener open = OpenAlsaSequencer);
    ~AlsaMidiBackend() override;
    AlsaMidiBackend(const AlsaMidiBackend&) = delete;
    AlsaMidiBackend& operator=(const AlsaMidiBackend&) = delete;

    std::vector<std::string> InputNames() override;
    std::vector<std::string> OutputNames() override;
    MidiResult OpenInput(std::size_t index, MidiInputListener& listener, std::unique_ptr<MidiInput>& input) override;
    MidiResult OpenOutput(std::size_t index, std::unique_ptr<MidiOutput>& output) override;
    MidiResult CheckAccess() override;
    bool Settle(std::chrono::milliseconds bound) override;

    struct Core;

private:
    std::shared_ptr<Core> mCore;
};

}
