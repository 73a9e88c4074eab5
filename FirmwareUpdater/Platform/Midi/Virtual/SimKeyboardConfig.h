#pragma once
// Settings of the simulated keyboard, read from a "key=value;key=value" text such as the value
// of QN_SIM_KEYBOARD; every key and its default is described in docs/simulated-keyboard.md.
#include <string>
#include <string_view>

namespace Platform::Midi {

struct SimVersion {
    int major = 0;
    int minor = 0;
    int build = 0;
    bool operator==(const SimVersion&) const = default;
};

enum class SimMode { Normal, Update, Absent };
enum class SimPorts { Plain, Numbered };
enum class SimIdentity { Reply, Silent, Long };
enum class SimFault { None, NoStartAck, StopAfter, AbortAfter, AbortInstead, VanishAfter };
// Whether the program may reach the keyboard: its ports held by another program, or a user who
// may not use the system's MIDI at all.
enum class SimAccess { Open, Busy, Denied };

struct SimKeyboardConfig {
    SimMode mode = SimMode::Normal;
    SimVersion version{1, 0, 8};
    SimPorts ports = SimPorts::Plain;
    SimIdentity identity = SimIdentity::Reply;
    unsigned ackDelayMs = 0;
    // Answers in update mode are held from the start, until the control FIFO releases them.
    bool holdAnswers = false;
    SimFault fault = SimFault::None;
    unsigned faultBlocks = 0; // the K of the fault
    SimMode afterUpdate = SimMode::Normal;
    SimVersion newVersion{1, 0, 9};
    std::string recordPath;
    std::string logPath;
    std::string controlPath;
    SimAccess access = SimAccess::Open;
};

// False on the first malformed entry, with a sentence for the user in `error`.
bool ParseSimKeyboardConfig(std::string_view text, SimKeyboardConfig& config, std::string& error);

}
