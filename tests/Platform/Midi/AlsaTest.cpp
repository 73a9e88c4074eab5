/*
 * Checks three parts of the ALSA MIDI backend. The first is how sequencer ports are named and
 * split into input and output lists. The second is how short sequencer events turn into packed
 * bytes and back. The third is that a backend with no reachable sequencer lists nothing and
 * refuses to open. Each test is table-driven and tags a failing check with the case's name or its
 * packed value in hex.
 */
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include "Platform/Midi/Alsa/AlsaEvents.h"
#include "Platform/Midi/Alsa/AlsaMidiBackend.h"
#include "Platform/Midi/Alsa/AlsaPortNames.h"
#include "Platform/Midi/MidiTestSupport.h"

namespace {

using namespace Platform::Midi;

// Capabilities that let other clients read from a port and subscribe to read it. The cases below
// show that such ports, and only such ports, appear among the inputs.
constexpr unsigned kIn = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned kOut = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned kDuplex = kIn | kOut;

// Keeps only the display names, so a case can state its expected list as plain strings.
std::vector<std::string> Names(const std::vector<SeqPortName>& ports)
{
    std::vector<std::string> names;
    for (const auto& port : ports)
        names.push_back(port.name);
    return names;
}

// The cases show these rules. A client's first capable port takes the client's name. Its k-th
// capable port in one direction becomes "MIDIIN<k> (name)" or "MIDIOUT<k> (name)". The second and
// third clients sharing a name get "2- " and "3- " in front. The system client 0, the caller's own
// client and ports without subscribe capability or marked NO_EXPORT are left out. The result is
// sorted by client and then by port.
TEST(AlsaPortNames, FollowTheSystemDeviceListRules)
{
    // Each port is given as client, port, client name and capability bits. `self` is the caller's
    // own client id, which must be excluded.
    const struct {
        const char* what;
        std::vector<SeqPortInfo> ports;
        int self;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
    } cases[] = {
        {"one keyboard", {{24, 0, "Tolvar", kDuplex}}, 128, {"Tolvar"}, {"Tolvar"}},
        {"second port numbered",
         {{24, 0, "Tolvar", kDuplex}, {24, 1, "Tolvar", kDuplex}},
         128,
         {"Tolvar", "MIDIIN2 (Tolvar)"},
         {"Tolvar", "MIDIOUT2 (Tolvar)"}},
        {"k counts capable ports only",
         {{24, 0, "Tolvar", kOut}, {24, 1, "Tolvar", kIn}, {24, 2, "Tolvar", kDuplex}},
         128,
         {"Tolvar", "MIDIIN2 (Tolvar)"},
         {"Tolvar", "MIDIOUT2 (Tolvar)"}},
        {"system client and self left out",
         {{0, 1, "System", kDuplex}, {130, 0, "Me", kDuplex}, {20, 0, "Synth", kDuplex}},
         130,
         {"Synth"},
         {"Synth"}},
        {"clients and ports sorted by id",
         {{32, 1, "B", kIn}, {20, 0, "A", kIn}, {32, 0, "B", kIn}},
         128,
         {"A", "B", "MIDIIN2 (B)"},
         {}},
        {"second client of a name",
         {{24, 0, "Tolvar", kDuplex}, {28, 0, "Tolvar", kDuplex}, {28, 1, "Tolvar", kDuplex}, {40, 0, "Tolvar", kIn}},
         128,
         {"Tolvar", "2- Tolvar", "MIDIIN2 (2- Tolvar)", "3- Tolvar"},
         {"Tolvar", "2- Tolvar", "MIDIOUT2 (2- Tolvar)"}},
        {"unsubscribable and private ports left out",
         {{24, 0, "X", SND_SEQ_PORT_CAP_READ}, {24, 1, "X", kDuplex | SND_SEQ_PORT_CAP_NO_EXPORT}, {24, 2, "X", kIn}},
         128,
         {"X"},
         {}},
        {"nothing", {}, 128, {}, {}},
    };
    for (const auto& c : cases) {
        const SeqPortNames names = NameSeqPorts(c.ports, c.self);
        EXPECT_EQ(Names(names.inputs), c.inputs) << c.what;
        EXPECT_EQ(Names(names.outputs), c.outputs) << c.what;
    }
    // Checks the whole entry, not just the name. Port 28:3 is client 28's second input port, so it
    // is named MIDIIN2 although its number is 3. The entry keeps its real address and the
    // unprefixed client name.
    const SeqPortNames two = NameSeqPorts({{24, 0, "Tolvar", kDuplex}, {28, 0, "Tolvar", kDuplex}, {28, 3, "Tolvar", kIn}}, 128);
    EXPECT_EQ(two.inputs[2], (SeqPortName{"MIDIIN2 (2- Tolvar)", 28, 3, "Tolvar"}));
}

// snd_seq_ev_clear zeroes the struct first, so fields the event type does not use cannot change
// what PackedFromEvent sees. The casts keep only the low 8 bits.
snd_seq_event_t Note(snd_seq_event_type_t type, int channel, int note, int velocity)
{
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    event.type = type;
    event.data.note.channel = static_cast<unsigned char>(channel);
    event.data.note.note = static_cast<unsigned char>(note);
    event.data.note.velocity = static_cast<unsigned char>(velocity);
    return event;
}

// Builds a control-style event (controller, program, pressure, bend, song position and the like)
// on a zeroed struct. Here `param` and `value` carry the data.
snd_seq_event_t Control(snd_seq_event_type_t type, int channel, unsigned param, int value)
{
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    event.type = type;
    event.data.control.channel = static_cast<unsigned char>(channel);
    event.data.control.param = param;
    event.data.control.value = value;
    return event;
}

// The packed form puts the status byte lowest, then data 1, then data 2. For example, note on for
// channel 0 with note 0x40 and velocity 0x7F gives 0x7F4090. A pitch bend is offset by 8192 and
// split into 7-bit halves: 0 becomes 0x2000, which gives LSB 0x00 and MSB 0x40, so 0x4000E0. The
// range runs from -8192 to 0x0000E0 and from 8191 to 0x7F7FE0. A note on with velocity 0 must come
// back as a note on, not a note off.
TEST(AlsaEvents, ShortEventsBecomeBytesAndBack)
{
    const struct {
        snd_seq_event_t event;
        std::uint32_t packed;
    } cases[] = {
        {Note(SND_SEQ_EVENT_NOTEON, 0, 0x40, 0x7F), 0x7F4090},
        {Note(SND_SEQ_EVENT_NOTEON, 15, 60, 0), 0x003C9F},
        {Note(SND_SEQ_EVENT_NOTEOFF, 2, 60, 64), 0x403C82},
        {Note(SND_SEQ_EVENT_KEYPRESS, 1, 61, 10), 0x0A3DA1},
        {Control(SND_SEQ_EVENT_CONTROLLER, 3, 7, 100), 0x6407B3},
        {Control(SND_SEQ_EVENT_PGMCHANGE, 0, 0, 5), 0x05C0},
        {Control(SND_SEQ_EVENT_CHANPRESS, 4, 0, 90), 0x5AD4},
        {Control(SND_SEQ_EVENT_PITCHBEND, 0, 0, 0), 0x4000E0},
        {Control(SND_SEQ_EVENT_PITCHBEND, 0, 0, -8192), 0x0000E0},
        {Control(SND_SEQ_EVENT_PITCHBEND, 0, 0, 8191), 0x7F7FE0},
        {Control(SND_SEQ_EVENT_SONGPOS, 0, 0, 0x3FFF), 0x7F7FF2},
        {Control(SND_SEQ_EVENT_SONGSEL, 0, 0, 3), 0x03F3},
        {Control(SND_SEQ_EVENT_QFRAME, 0, 0, 0x25), 0x25F1},
        {Control(SND_SEQ_EVENT_TUNE_REQUEST, 0, 0, 0), 0xF6},
        {Control(SND_SEQ_EVENT_CLOCK, 0, 0, 0), 0xF8},
        {Control(SND_SEQ_EVENT_START, 0, 0, 0), 0xFA},
        {Control(SND_SEQ_EVENT_CONTINUE, 0, 0, 0), 0xFB},
        {Control(SND_SEQ_EVENT_STOP, 0, 0, 0), 0xFC},
        {Control(SND_SEQ_EVENT_SENSING, 0, 0, 0), 0xFE},
        {Control(SND_SEQ_EVENT_RESET, 0, 0, 0), 0xFF},
    };
    // Each case packs the event, unpacks the result, checks that the type survives, and repacks to
    // confirm the same bits.
    for (const auto& c : cases) {
        EXPECT_EQ(PackedFromEvent(c.event), c.packed) << std::hex << c.packed;
        snd_seq_event_t back;
        ASSERT_TRUE(EventFromPacked(c.packed, back)) << std::hex << c.packed;
        EXPECT_EQ(back.type, c.event.type) << std::hex << c.packed;
        EXPECT_EQ(PackedFromEvent(back), c.packed) << std::hex << c.packed;
    }
}

// SysEx and sequencer bookkeeping events have no short form. EventFromPacked rejects the undefined
// statuses F4, F5 and FD, the SysEx start F0, and 0x40, which lacks a status bit.
TEST(AlsaEvents, EventsWithoutShortBytes)
{
    snd_seq_event_t sysex;
    snd_seq_ev_clear(&sysex);
    sysex.type = SND_SEQ_EVENT_SYSEX;
    EXPECT_FALSE(PackedFromEvent(sysex));
    EXPECT_FALSE(PackedFromEvent(Control(SND_SEQ_EVENT_PORT_SUBSCRIBED, 0, 0, 0)));
    snd_seq_event_t event;
    for (const std::uint32_t packed : {0xF4u, 0xF5u, 0xFDu, 0xF0u, 0x40u})
        EXPECT_FALSE(EventFromPacked(packed, event)) << std::hex << packed;
}

// A port index equal to the list's size is one past the end, so both opens must fail with
// NoSuchPort and leave the pointers empty. These checks run on every machine. Only the emptiness
// checks need the device file to be absent.
TEST(AlsaMidiBackend, WithoutASequencerListsNothingAndNeverCrashes)
{
    AlsaMidiBackend backend;
    MidiTest::Collector collector;
    std::unique_ptr<MidiInput> input;
    std::unique_ptr<MidiOutput> output;
    const auto inputs = backend.InputNames();
    const auto outputs = backend.OutputNames();
    EXPECT_EQ(backend.OpenInput(inputs.size(), collector, input), MidiResult::NoSuchPort);
    EXPECT_EQ(backend.OpenOutput(outputs.size(), output), MidiResult::NoSuchPort);
    EXPECT_FALSE(input);
    EXPECT_FALSE(output);
    if (::access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has a sequencer";
    EXPECT_TRUE(inputs.empty());
    EXPECT_TRUE(outputs.empty());
}

}
