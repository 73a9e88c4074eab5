#pragma once
// How sequencer ports are named for the program: like the system's own MIDI device list, so
// that "Tolvar" and "MIDIIN2 (Tolvar)" mean for a USB keyboard here what they mean elsewhere.
#include <string>
#include <vector>

namespace Platform::Midi {

struct SeqPortInfo {
    int client = 0;
    int port = 0;
    std::string clientName;
    unsigned capability = 0; // SND_SEQ_PORT_CAP_* bits
    int card = -1;           // the client's sound card; -1 for a program's client
};

struct SeqPortName {
    std::string name;
    int client = 0;
    int port = 0;
    std::string clientName; // as the sequencer has it
    int card = -1;
    bool operator==(const SeqPortName&) const = default;
};

struct SeqPortNames {
    std::vector<SeqPortName> inputs;  // ports the program can read from
    std::vector<SeqPortName> outputs; // ports the program can write to
};

// Clients in ascending id, their ports in ascending id, leaving out client 0 and `self`. With C
// the client's name ("N- C" for the N-th client of that name), the k-th input port is named C
// for k = 1, else "MIDIIN<k> (C)"; outputs likewise with "MIDIOUT<k> (C)".
SeqPortNames NameSeqPorts(std::vector<SeqPortInfo> ports, int self);

bool IsInputCapable(unsigned capability);
bool IsOutputCapable(unsigned capability);

}
