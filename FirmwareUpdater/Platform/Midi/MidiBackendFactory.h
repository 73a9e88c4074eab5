#pragma once
// Picks the process's MIDI backend: QN_MIDI_BACKEND names it ("alsa", the default, or
// "virtual", which also starts the simulated keyboard that QN_SIM_KEYBOARD describes).
#include <memory>
#include <string>

#include "Platform/Midi/MidiBackend.h"

namespace Platform::Midi {

struct MidiBackendChoice {
    std::shared_ptr<MidiBackend> backend; // null when a setting is malformed
    std::string error;                    // then why, as one line for the user
};

// From the two settings' values; null or empty means not set.
MidiBackendChoice CreateMidiBackend(const char* backendName, const char* simKeyboard);

// Makes the process's backend from the environment once. On a malformed setting it prints the
// reason to stderr and answers Failed: the program must then exit non-zero before any MIDI traffic.
MidiResult InstallProcessMidiBackend();

// The process's backend, installed on first use if nobody did; null when the settings are malformed.
std::shared_ptr<MidiBackend> ProcessMidiBackend();

// Puts a backend in place of the process's one (null: made afresh on next use), for tests.
void SetProcessMidiBackend(std::shared_ptr<MidiBackend> backend);

}
