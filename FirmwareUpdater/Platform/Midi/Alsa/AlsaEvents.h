#pragma once
// Conversion between sequencer events and the bytes of short MIDI messages (status byte lowest),
// since the sequencer hands out decoded events where the program deals in bytes.
#include <alsa/asoundlib.h>

#include <cstdint>
#include <optional>

namespace Platform::Midi {

// The packed message of a channel or system event; nothing for SysEx and non-MIDI events.
std::optional<std::uint32_t> PackedFromEvent(const snd_seq_event_t& event);

// Sets the type and data of `event` for a packed short message; false when there is no such event.
bool EventFromPacked(std::uint32_t packed, snd_seq_event_t& event);

}
