/*
 * Converts between ALSA sequencer events and packed short MIDI messages: status in the low byte,
 * first data byte in bits 8 to 14, second in bits 16 to 22. Two tables tie event types to status
 * bytes, one for channel kinds by high nibble and one for system messages by whole status.
 * PackedFromEvent searches both tables and packs by kind. EventFromPacked indexes the channel
 * table by the high nibble or searches the system table, then fills the note or control fields.
 */
#include "Platform/Midi/Alsa/AlsaEvents.h"

#include <array>

namespace Platform::Midi {

namespace {

struct ChannelKind {
    snd_seq_event_type_t type;
    std::uint8_t status; // high nibble
};

// Kept in status order so that (status >> 4) - 8 in EventFromPacked is the index: 0x90 gives 1,
// NOTEON.
constexpr std::array<ChannelKind, 7> kChannelKinds = {{
    {SND_SEQ_EVENT_NOTEOFF, 0x80},
    {SND_SEQ_EVENT_NOTEON, 0x90},
    {SND_SEQ_EVENT_KEYPRESS, 0xA0},
    {SND_SEQ_EVENT_CONTROLLER, 0xB0},
    {SND_SEQ_EVENT_PGMCHANGE, 0xC0},
    {SND_SEQ_EVENT_CHANPRESS, 0xD0},
    {SND_SEQ_EVENT_PITCHBEND, 0xE0},
}};

struct SystemKind {
    snd_seq_event_type_t type;
    std::uint8_t status;
};

constexpr std::array<SystemKind, 11> kSystemKinds = {{
    {SND_SEQ_EVENT_QFRAME, 0xF1},
    {SND_SEQ_EVENT_SONGPOS, 0xF2},
    {SND_SEQ_EVENT_SONGSEL, 0xF3},
    {SND_SEQ_EVENT_TUNE_REQUEST, 0xF6},
    {SND_SEQ_EVENT_CLOCK, 0xF8},
    {SND_SEQ_EVENT_TICK, 0xF9},
    {SND_SEQ_EVENT_START, 0xFA},
    {SND_SEQ_EVENT_CONTINUE, 0xFB},
    {SND_SEQ_EVENT_STOP, 0xFC},
    {SND_SEQ_EVENT_SENSING, 0xFE},
    {SND_SEQ_EVENT_RESET, 0xFF},
}};

// Each data byte is cut to 7 bits; Pack(0x90, 60, 100) gives 0x00643C90.
std::uint32_t Pack(std::uint32_t status, std::uint32_t first = 0, std::uint32_t second = 0)
{
    return status | ((first & 0x7F) << 8) | ((second & 0x7F) << 16);
}

std::uint32_t PackChannel(const snd_seq_event_t& event, std::uint8_t kind)
{
    // Note off, note on and key pressure keep their data in the note fields; the other four kinds
    // use the control fields.
    if (kind <= 0xA0)
        return Pack(kind | (event.data.note.channel & 0x0F), event.data.note.note, event.data.note.velocity);
    const std::uint32_t status = kind | (event.data.control.channel & 0x0F);
    const auto value = static_cast<std::uint32_t>(event.data.control.value);
    switch (kind) {
    case 0xB0:
        return Pack(status, event.data.control.param, value);
    case 0xC0:
    case 0xD0:
        return Pack(status, value);
    default: {
        // Shifting into 0 to 16383: value 0 gives 8192, packed as low 7 bits 0 and high bits 8192
        // >> 7 = 64, since Pack masks each part.
        const std::uint32_t bend = value + 8192; // sent as -8192 to 8191
        return Pack(status, bend, bend >> 7);
    }
    }
}

std::uint32_t PackSystem(const snd_seq_event_t& event, std::uint8_t status)
{
    const auto value = static_cast<std::uint32_t>(event.data.control.value);
    switch (status) {
    case 0xF1:
    case 0xF3:
        return Pack(status, value);
    case 0xF2:
        // The 14-bit song position is split low 7 bits first, high 7 bits second, with no offset.
        return Pack(status, value, value >> 7);
    // The remaining system messages carry no data bytes, so the status alone is the message.
    default:
        return status;
    }
}

void FillChannel(std::uint8_t status, std::uint8_t first, std::uint8_t second, snd_seq_event_t& event)
{
    const auto channel = static_cast<unsigned char>(status & 0x0F);
    switch (status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xA0:
        event.data.note.channel = channel;
        event.data.note.note = first;
        event.data.note.velocity = second;
        return;
    case 0xB0:
        event.data.control.channel = channel;
        event.data.control.param = first;
        event.data.control.value = second;
        return;
    case 0xC0:
    case 0xD0:
        event.data.control.channel = channel;
        event.data.control.value = first;
        return;
    default:
        event.data.control.channel = channel;
        // Undoes the +8192 shift: first 0 and second 64 give 8192 - 8192 = 0.
        event.data.control.value = (first | (second << 7)) - 8192;
    }
}

} // namespace

std::optional<std::uint32_t> PackedFromEvent(const snd_seq_event_t& event)
{
    for (const ChannelKind& kind : kChannelKinds)
        if (kind.type == event.type)
            return PackChannel(event, kind.status);
    for (const SystemKind& kind : kSystemKinds)
        if (kind.type == event.type)
            return PackSystem(event, kind.status);
    return std::nullopt;
}

bool EventFromPacked(std::uint32_t packed, snd_seq_event_t& event)
{
    const auto status = static_cast<std::uint8_t>(packed);
    const auto first = static_cast<std::uint8_t>((packed >> 8) & 0x7F);
    const auto second = static_cast<std::uint8_t>((packed >> 16) & 0x7F);
    snd_seq_ev_clear(&event);
    // Every status from 0x80 to 0xEF has one of seven high nibbles, so the index stays within 0 to
    // 6.
    if (status >= 0x80 && status < 0xF0) {
        event.type = kChannelKinds[(status >> 4) - 8].type;
        FillChannel(status, first, second, event);
        return true;
    }
    for (const SystemKind& kind : kSystemKinds) {
        if (kind.status != status)
            continue;
        event.type = kind.type;
        if (status == 0xF2)
            event.data.control.value = first | (second << 7);
        else if (status == 0xF1 || status == 0xF3)
            event.data.control.value = first;
        return true;
    }
    // Data bytes below 0x80 and system statuses missing from the table, such as 0xF0, have no
    // event.
    return false;
}

}
