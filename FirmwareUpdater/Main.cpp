// The updater's process entry.
#include <clocale>

#include "Platform/Midi/MidiBackendFactory.h"
#include "QNFramework/Application/CommandLine.h"
#include "QNFramework/Application/MFCFrameworkApp.h"
#if QN_HAVE_BUILT_IN_RESOURCES
#include "Resources/BuiltInResources.h"
#endif

namespace {

// A malformed MIDI setting ends the program before any MIDI traffic, as a start-up failure:
// the status codes 1 to 5 must never be mistaken for it.
constexpr int kBadMidiSettingExitCode = 70;

}

int main(int argc, char** argv)
{
    // 8-bit text is UTF-8 wherever the C library converts it (wide formats of 8-bit arguments).
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (Platform::Midi::InstallProcessMidiBackend() != Platform::Midi::MidiResult::Ok)
        return kBadMidiSettingExitCode;
#if QN_HAVE_BUILT_IN_RESOURCES
    Platform::Resources::RegisterBuiltInResources();
#endif
    QN::SetProcessCommandLine(QN::JoinCommandLine(argc, argv));
    return QN::FrameworkWinMain(-1);
}
