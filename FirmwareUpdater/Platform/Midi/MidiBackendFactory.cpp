/*
 * Builds the process's single MIDI backend from two settings and keeps it in a function-local
 * static guarded by a mutex. CreateMidiBackend checks the backend name and the simulated-keyboard
 * description, and returns either an ALSA backend or the virtual backend bundled with its
 * keyboard. InstallProcessMidiBackend runs it once until the backend is replaced,
 * ProcessMidiBackend reads the result, and SetProcessMidiBackend swaps it.
 */
#include "Platform/Midi/MidiBackendFactory.h"

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string_view>

#include "Platform/Midi/Alsa/AlsaMidiBackend.h"
#include "Platform/Midi/Virtual/SimKeyboard.h"
#include "Platform/Midi/Virtual/SimKeyboardConfig.h"
#include "Platform/Midi/Virtual/VirtualMidiBackend.h"

namespace Platform::Midi {

namespace {

// The virtual ports and the keyboard on them, handed out as one backend; the keyboard goes first.
struct SimulatedSetup {
    std::shared_ptr<VirtualMidiBackend> backend;
    std::unique_ptr<SimKeyboard> keyboard;
};

struct ProcessBackend {
    std::mutex mutex;
    bool installed = false;
    std::shared_ptr<MidiBackend> backend;
};

ProcessBackend& TheProcessBackend()
{
    static ProcessBackend process;
    return process;
}

MidiBackendChoice Failure(std::string error)
{
    return {nullptr, std::move(error)};
}

} // namespace

MidiBackendChoice CreateMidiBackend(const char* backendName, const char* simKeyboard)
{
    // A null name reads as empty, which, like "alsa", selects ALSA.
    const std::string_view name = backendName ? backendName : "";
    if (!name.empty() && name != "alsa" && name != "virtual")
        return Failure("QN_MIDI_BACKEND: unknown backend \"" + std::string(name) + "\" (expected alsa or virtual)");
    // Checked whichever backend runs, so that a typo never goes unnoticed.
    SimKeyboardConfig config;
    std::string error;
    if (!ParseSimKeyboardConfig(simKeyboard ? simKeyboard : "", config, error))
        return Failure("QN_SIM_KEYBOARD: " + error);
    if (name != "virtual")
        return {std::make_shared<AlsaMidiBackend>(), {}};

    // The returned pointer below aliases the backend but shares ownership of the whole setup, so
    // the keyboard stays alive as long as any holder of the backend does.
    auto setup = std::make_shared<SimulatedSetup>();
    setup->backend = std::make_shared<VirtualMidiBackend>();
    setup->keyboard = SimKeyboard::Create(setup->backend, config, error);
    if (!setup->keyboard)
        return Failure("QN_SIM_KEYBOARD: " + error);
    if (config.access != SimAccess::Open)
        setup->backend->SetAccess(config.access == SimAccess::Busy ? MidiResult::Busy : MidiResult::NotPermitted);
    MidiBackend* backend = setup->backend.get();
    return {std::shared_ptr<MidiBackend>(std::move(setup), backend), {}};
}

MidiResult InstallProcessMidiBackend()
{
    ProcessBackend& process = TheProcessBackend();
    std::lock_guard lock(process.mutex);
    // The flag is set before the attempt, so a malformed setting is reported once and later calls
    // answer Failed without reading the environment again.
    if (!process.installed) {
        process.installed = true;
        MidiBackendChoice choice = CreateMidiBackend(std::getenv("QN_MIDI_BACKEND"), std::getenv("QN_SIM_KEYBOARD"));
        if (!choice.backend)
            std::cerr << choice.error << '\n';
        process.backend = std::move(choice.backend);
    }
    return process.backend ? MidiResult::Ok : MidiResult::Failed;
}

std::shared_ptr<MidiBackend> ProcessMidiBackend()
{
    InstallProcessMidiBackend();
    ProcessBackend& process = TheProcessBackend();
    std::lock_guard lock(process.mutex);
    return process.backend;
}

void SetProcessMidiBackend(std::shared_ptr<MidiBackend> backend)
{
    ProcessBackend& process = TheProcessBackend();
    // The old backend is moved out under the lock and released only after it, so its destructor
    // runs without the mutex held.
    std::shared_ptr<MidiBackend> previous;
    {
        std::lock_guard lock(process.mutex);
        previous = std::move(process.backend);
        process.backend = std::move(backend);
        process.installed = process.backend != nullptr;
    }
}

}
