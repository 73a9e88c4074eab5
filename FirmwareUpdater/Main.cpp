// The updater's process entry.
#include <clocale>
#include <cstdio>
#include <string>

#include "Platform/Midi/MidiBackendFactory.h"
#include "Platform/Process/Process.h"
#include "QNFramework/Application/CommandLine.h"
#include "QNFramework/Application/MFCFrameworkApp.h"
#if QN_HAVE_BUILT_IN_RESOURCES
#include "Resources/BuiltInResources.h"
#endif

int main(int argc, char** argv)
{
    // Before anything opens a file: a closed stderr must not hand its number to a log or lock
    // file that would then receive the error text.
    Platform::Process::SecureStandardStreams();
    Platform::Process::IgnoreBrokenPipes();
    Platform::Process::InstallTerminationNotice();
    // 8-bit text is UTF-8 wherever the C library converts it (wide formats of 8-bit arguments).
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // An argument the options cannot read exactly as given is refused before anything happens:
    // read otherwise, a path could name another firmware image.
    QN::WString commandLine;
    std::string reason;
    if (!QN::JoinCommandLine(argc, argv, commandLine, reason)) {
        std::fprintf(stderr, "tolvar-updater: %s\n", reason.c_str());
        return QN::kStartupFailedExitCode;
    }
    // A malformed MIDI setting is a start-up failure too: the status codes 1 to 5 must never be
    // mistaken for it.
    if (Platform::Midi::InstallProcessMidiBackend() != Platform::Midi::MidiResult::Ok)
        return QN::kStartupFailedExitCode;
#if QN_HAVE_BUILT_IN_RESOURCES
    Platform::Resources::RegisterBuiltInResources();
#endif
    QN::SetProcessCommandLine(commandLine);
    return QN::FrameworkWinMain(-1);
}
