/*
 * Drives the update engine from the command line. Initialize keeps the first command line, makes a
 * fresh engine through the factory, names the firmware image and the keyboard's ports, starts a
 * scan and then acts on the options. The quiet options end the run with QN_E_QUIT_QUIETLY, set an
 * exit code in the framework globals and write their reason to stderr. A rerun through
 * Reinitialize reuses the first command line and may start a transfer, but it never waits for one.
 * StopTransfer aborts and waits for a running transfer, both before an engine is replaced and on
 * destruction.
 */
#include "Engine/UpdateProcessor.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "Engine/UpdateEngine.h"
#include "Platform/Process/Process.h"
#include "QNFramework/Midi/MidiComm.h"
#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/Runtime/FrameworkGlobals.h"
#include "QNFramework/Utilities/Storage/CommandLineArguments.h"
#include "QNFramework/Utilities/Storage/QNFile.h"
#include "QNFramework/Utilities/Storage/StringArray.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

using QN::WString;
using Engine = LUpdateEngineInterface;

namespace {

// A later call replaces the stored code.
void SetExitCode(int code)
{
    QN::GetFrameworkGlobals().mExitCode.store(code);
}

// Status codes of "-RETURN_UPDATE_MODE_STATUS"; 0 leaves the exit code alone.
int StatusCode(Engine::DeviceState state, bool needed)
{
    // Only three states map to codes. IN_UPDATE_MODE with no update needed gives
    // kStatusUpdateModeNotNeeded. Scanning, updating and every other state give 0.
    switch (state) {
    case Engine::DEVICE_STATE_NO_DEVICE_FOUND:
        return LUpdateProcessor::kStatusNoDeviceFound;
    case Engine::DEVICE_STATE_IN_UPDATE_MODE:
        return needed ? LUpdateProcessor::kStatusUpdateModeNeeded : LUpdateProcessor::kStatusUpdateModeNotNeeded;
    case Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE:
        return needed ? LUpdateProcessor::kStatusNormalModeNeeded : LUpdateProcessor::kStatusNormalModeNotNeeded;
    default:
        return 0;
    }
}

}

// The factory is called on every Initialize, so each reinitialization works with a fresh engine.
LUpdateProcessor::LUpdateProcessor() : engineFactory(CreateUpdateEngine) {}

LUpdateProcessor::~LUpdateProcessor()
{
    // A transfer still in progress is aborted and waited for, up to kStopWaitMs, before the
    // processor goes.
    StopTransfer();
}

QNRESULT LUpdateProcessor::SetAlwaysUpdate(bool on)
{
    // S_FALSE reports that nothing changed; S_OK reports a change.
    if (alwaysUpdate == on)
        return S_FALSE;
    alwaysUpdate = on;
    return S_OK;
}

bool LUpdateProcessor::CanExit() const
{
    // Only a transfer under way holds the program; entering update mode does not.
    return !engine || engine->GetDeviceState() != Engine::DEVICE_STATE_UPDATING;
}

// Matches case-insensitively, comparing an upper-cased copy at the same offsets as the original,
// whose case the value keeps. An option ending in '=' takes a value; any other is a flag that must
// fill its whole argument. An option shorter than two characters, or one not starting with '-',
// never matches.
bool LUpdateProcessor::GetCommandLineOption(const WString& commandLine, const WString& option, WString& value)
{
    value.Empty();
    if (option.GetLength() < 2 || option.GetBuffer()[0] != L'-')
        return false;
    const WString wanted = option.ToUpper();
    const WString upper = commandLine.ToUpper();
    const wchar_t* text = commandLine.GetBuffer();
    const std::size_t length = std::size_t(commandLine.GetLength());
    const std::size_t optionLength = std::size_t(wanted.GetLength());
    // Only the first argument that begins with the option counts, so "-SILENT" is taken for the
    // start of "-SILENT_IF_UPDATE_NOT_NEEDED" and a later "-SILENT" goes unseen.
    for (const QN::ArgumentSpan& argument : QN::SplitCommandLine(text, length)) {
        if (argument.end - argument.begin < optionLength ||
            std::wmemcmp(upper.GetBuffer() + argument.begin, wanted.GetBuffer(), optionLength) != 0)
            continue;
        const int end = int(argument.begin + optionLength);
        const bool isFlag = wanted.GetBuffer()[optionLength - 1] != L'=';
        if (isFlag)
            return std::size_t(end) == argument.end;
        if (std::size_t(end) == argument.end)
            return std::size_t(end) == length; // a blank follows: no value
        if (text[end] == L'"') {
            // One pair of quotes around the value is taken off, so a path may hold blanks.
            const int close = commandLine.Find(L'"', end + 1);
            // The closing quote is looked for in the whole line, so `-X="a b"` yields `a b`.
            value = close < 0 ? commandLine.MidToEnd(end) : commandLine.Mid(end + 1, close - end - 1);
            return true;
        }
        // An unquoted value runs to the end of its argument.
        value = commandLine.Mid(end, int(argument.end) - end);
        return true;
    }
    return false;
}

WString LUpdateProcessor::GetNormalInPortName()
{
    QN::StringArrayT<wchar_t, char> names;
    QN::LMidiComm::GetCapturePortNames(names);
    // The exact port name is used when the system lists it. Otherwise the bare name is used, which
    // matches the first port that contains it.
    return names.IndexOf(L"MIDIIN2 (Tolvar)") >= 0 ? WString(L"MIDIIN2 (Tolvar)") : WString(L"Tolvar");
}

WString LUpdateProcessor::GetNormalOutPortName()
{
    QN::StringArrayT<wchar_t, char> names;
    QN::LMidiComm::GetRenderPortNames(names);
    return names.IndexOf(L"MIDIOUT2 (Tolvar)") >= 0 ? WString(L"MIDIOUT2 (Tolvar)") : WString(L"Tolvar");
}

// Defines one keyboard, whose update-mode in and out ports share one name. The engine's answer is
// not checked; Initialize rereads the state afterwards.
void LUpdateProcessor::DefineDevice()
{
    Engine::DeviceDefinition definition;
    definition.normalInPortName = GetNormalInPortName();
    definition.updateInPortName = GetUpdateModePortName();
    definition.normalOutPortName = GetNormalOutPortName();
    definition.updateOutPortName = GetUpdateModePortName();
    QN::Array<Engine::DeviceDefinition> definitions;
    definitions.AddItem(definition);
    engine->SetDeviceDefinitions(definitions);
}

void LUpdateProcessor::SelectFirmwareFile()
{
    WString path;
    WString value;
    // An absolute path wins. Otherwise the image is the named one, or kDefaultImageName, in the
    // program's folder. With neither, no file is set, and ReportImageProblem says why.
    if (GetCommandLineOption(commandLine, kAbsoluteFirmwareFilePath, value)) {
        path = value;
    } else if (const WString folder = QN::GetApplicationServices().GetFolder(QN::FolderId::Program);
               !folder.IsEmpty()) {
        // Without its folder a name alone would be looked for in the root folder.
        path = folder + L"/";
        path += GetCommandLineOption(commandLine, kFirmwareImageName, value) ? value : WString(kDefaultImageName);
    }
    if (!path.IsEmpty())
        engine->SetFirmwareFile(path);
}

QNRESULT LUpdateProcessor::Reinitialize()
{
    // Set before Initialize, so it returns through the rerun branch, which skips the status option
    // and the image report.
    rerun = true;
    return Initialize(commandLine);
}

bool LUpdateProcessor::HasOption(const wchar_t* option) const
{
    WString ignored;
    return GetCommandLineOption(commandLine, option, ignored);
}

QNRESULT LUpdateProcessor::Initialize(const WString& argument)
{
    // Only the first call stores the line and reads -ALWAYS_UPDATE. Later calls keep that line
    // while still passing their own argument to the engine.
    if (commandLine.IsEmpty()) {
        commandLine = argument;
        alwaysUpdate = HasOption(kAlwaysUpdate);
    }
    // The old engine may still be sending: it lets go of the keyboard before the new one looks.
    StopTransfer();
    engine = engineFactory();
    if (!engine)
        QN::ThrowFailedResult(E_FAIL, "LUpdateProcessor::Initialize", "Engine\\UpdateProcessor", 52);
    const QNRESULT rc = engine->Initialize(argument);
    if (QN_FAILED(rc))
        QN::ThrowFailedResult(rc, "LUpdateProcessor::Initialize", "Engine\\UpdateProcessor", 52);
    SelectFirmwareFile();
    if (engine->GetDeviceState() == Engine::DEVICE_STATE_NO_DEVICE_DEFINED)
        DefineDevice();
    // The state is read again here, so a definition just made can lead straight to a scan.
    if (engine->GetDeviceState() == Engine::DEVICE_STATE_NO_DEVICE_FOUND)
        engine->ScanForDevices();
    if (rerun)
        return ActOnUpdateOptions();
    if (IsQuietRun())
        ReportImageProblem();
    if (HasOption(kReturnUpdateModeStatus)) {
        // The status ignores "-ALWAYS_UPDATE".
        if (const int code = StatusCode(engine->GetDeviceState(), engine->IsUpdateNeeded()))
            SetExitCode(code);
        // The status run never starts a transfer, and a state without a code leaves the exit code
        // as it was.
        return QN_E_QUIT_QUIETLY;
    }
    return ActOnUpdateOptions();
}

bool LUpdateProcessor::IsQuietRun() const
{
    return IsQuietCommandLine(commandLine);
}

// True as soon as any one of the three quiet options is present.
bool LUpdateProcessor::IsQuietCommandLine(const WString& line)
{
    WString ignored;
    for (const wchar_t* option : {kReturnUpdateModeStatus, kSilentIfUpdateNotNeeded, kSilent})
        if (GetCommandLineOption(line, option, ignored))
            return true;
    return false;
}

// Unlike HasUnusableImage, this also reports a missing image, since every quiet run should say why
// it may find nothing to send.
void LUpdateProcessor::ReportImageProblem() const
{
    WString path;
    if (QN_FAILED(engine->GetFirmwareFilePath(path))) {
        // An empty path names no image at all; the run must still say that it has none.
        WString given;
        if (!GetCommandLineOption(commandLine, kAbsoluteFirmwareFilePath, given))
            std::fprintf(stderr, "tolvar-updater: firmware image not found: the program's folder is unknown or not "
                                 "named in UTF-8, so no image beside it can be named\n");
        else if (given.IsEmpty())
            std::fprintf(stderr,
                         "tolvar-updater: firmware image not found: -ABSOLUTE_FIRMWARE_FILE_PATH= names no file\n");
        return;
    }
    const char* problem = nullptr;
    switch (Engine::JudgeFirmwareImage(path)) {
    case Engine::ImageProblem::None:
        return;
    case Engine::ImageProblem::Missing:
        problem = "firmware image not found";
        break;
    case Engine::ImageProblem::Unreadable:
        problem = "firmware image cannot be read";
        break;
    case Engine::ImageProblem::Empty:
        problem = "firmware image is empty";
        break;
    case Engine::ImageProblem::TooLarge:
        problem = "firmware image is larger than 16 MiB, more than any keyboard holds";
        break;
    }
    std::fprintf(stderr, "tolvar-updater: %s: %s\n", problem, QN::ToUtf8(path).c_str());
}

// A missing image is not counted here; it is left to the file-state check that follows in
// ActOnUpdateOptions.
bool LUpdateProcessor::HasUnusableImage() const
{
    WString path;
    if (QN_FAILED(engine->GetFirmwareFilePath(path)))
        return false;
    const Engine::ImageProblem problem = Engine::JudgeFirmwareImage(path);
    return problem != Engine::ImageProblem::None && problem != Engine::ImageProblem::Missing;
}

QNRESULT LUpdateProcessor::ActOnUpdateOptions()
{
    // An image that is there but that no keyboard can take fails a silent update outright: the
    // window would only show it as missing, and the line above has named it.
    if (!rerun && HasOption(kSilent) && Engine::IsChosenDeviceAnswering(engine->GetDeviceState()) &&
        HasUnusableImage()) {
        SetExitCode(kSilentUpdateFailedExitCode);
        std::fprintf(stderr, "tolvar-updater: the update was not started: the firmware image cannot be used\n");
        return QN_E_QUIT_QUIETLY;
    }
    // Without an answering chosen keyboard and an image of known version there is nothing to
    // decide, so the window is left to show the state.
    if (!Engine::IsChosenDeviceAnswering(engine->GetDeviceState()) ||
        engine->GetFirmwareFileState() != Engine::FILE_STATE_VERSION_KNOWN)
        return S_OK;
    // -ALWAYS_UPDATE forces an update even when the versions say none is needed.
    const bool needed = engine->IsUpdateNeeded() || alwaysUpdate;
    if (rerun) {
        // The window is there to show the transfer and its end, so nothing here waits for it.
        // "-SILENT_IF_UPDATE_NOT_NEEDED" only ever ends a run; it never starts a transfer.
        const bool unattended = HasOption(kSilent) || (automaticStartAllowed && HasOption(kStartUpdateAutomatically));
        if (needed && unattended)
            StartWherePossible();
        return S_OK;
    }
    if (!needed && HasOption(kSilentIfUpdateNotNeeded))
        return QN_E_QUIT_QUIETLY;
    const bool silent = HasOption(kSilent);
    const bool automatic = automaticStartAllowed && HasOption(kStartUpdateAutomatically);
    // StartWherePossible runs only when an update is needed and either -SILENT or an allowed
    // automatic start asks for one.
    const bool started = needed && (silent || automatic) && StartWherePossible();
    if (!silent)
        return S_OK;
    // Success only when nothing was to be done or the image arrived whole.
    if (!needed)
        return QN_E_QUIT_QUIETLY;
    bool timedOut = false;
    // A transfer that never started is not waited for; both paths share one failure code and line.
    if (!started || !WaitForSilentTransfer(timedOut)) {
        SetExitCode(kSilentUpdateFailedExitCode);
        std::fprintf(stderr, "tolvar-updater: %s\n", SilentFailureText(started, timedOut));
        // That line has said what the transfer's end left: a signal before the program is gone
        // does not say it again. After a whole image the notice stays: no line here says that
        // the keyboard awaits its power-cycle.
        Platform::Process::ClearTerminationNotice(Engine::kLeftInUpdateModeNotice);
    }
    return QN_E_QUIT_QUIETLY;
}

// Empty for a rerun, with no engine, in the status run, or without either silent option; -SILENT
// is checked first. With -SILENT and two keyboards the result is "more than one Tolvar was found,
// so -SILENT would show the window".
std::string LUpdateProcessor::GetQuietWindowCause() const
{
    if (rerun || !engine || HasOption(kReturnUpdateModeStatus))
        return {};
    const char* option = HasOption(kSilent)                   ? "-SILENT"
                         : HasOption(kSilentIfUpdateNotNeeded) ? "-SILENT_IF_UPDATE_NOT_NEEDED"
                                                               : nullptr;
    if (!option)
        return {};
    const char* cause = "the Tolvar is not ready for an update";
    switch (engine->GetDeviceState()) {
    case Engine::DEVICE_STATE_NO_DEVICE_DEFINED:
    case Engine::DEVICE_STATE_NO_DEVICE_FOUND:
        switch (engine->GetScanProblem()) {
        case Engine::ScanProblem::KeyboardBusy: cause = "the Tolvar is in use by another program"; break;
        case Engine::ScanProblem::NotPermitted: cause = "the Tolvar cannot be reached by this user"; break;
        case Engine::ScanProblem::None:
            cause = "no Tolvar was found (none is connected, or it did not answer)";
            break;
        }
        break;
    case Engine::DEVICE_STATE_DEVICES_AVAILABLE: cause = "more than one Tolvar was found"; break;
    case Engine::DEVICE_STATE_CANNOT_UPDATE: cause = "the Tolvar cannot be updated"; break;
    // Also covers scanning and the update-mode states. When none of the three tests holds, the
    // general cause stays.
    default:
        if (engine->GetFirmwareFileState() != Engine::FILE_STATE_VERSION_KNOWN)
            cause = "there is no usable firmware image to send";
        else if (engine->IsUpdateNeeded())
            cause = "the Tolvar needs an update";
        else if (alwaysUpdate)
            cause = "-ALWAYS_UPDATE asks for an update";
        break;
    }
    return std::string(cause) + ", so " + option + " would show the window";
}

// The cause is chosen in order: never started, then timed out, then how the transfer ended, and
// last the update status.
const char* LUpdateProcessor::SilentFailureText(bool started, bool timedOut) const
{
    if (!started) {
        const auto state = engine->GetDeviceState();
        return state == Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE || state == Engine::DEVICE_STATE_ENTERING_UPDATE_MODE
                   ? "the keyboard is not in update mode; the update was not started"
                   : "the update could not be started";
    }
    if (timedOut)
        return "the update did not finish in time and was stopped";
    switch (engine->GetTransferEnd()) {
    case Engine::TransferEnd::PortsUnavailable:
        return "the update failed: the keyboard's update ports could not be opened";
    case Engine::TransferEnd::ImageUnusable:
        return "the update failed: the firmware image is missing, empty, larger than 16 MiB or unreadable";
    case Engine::TransferEnd::NoStartAcknowledge:
        return "the update failed: the keyboard did not acknowledge the start of the update";
    case Engine::TransferEnd::StoppedAnswering:
        return "the update failed: the keyboard stopped answering";
    case Engine::TransferEnd::KeyboardAborted:
        return "the keyboard aborted the update";
    case Engine::TransferEnd::Unconfirmed:
        return "the update was not confirmed: the keyboard went away before it could confirm the image; switch "
               "it on and run the update again";
    case Engine::TransferEnd::None:
        break;
    }
    // With no recorded end, only an aborted status is told apart from a plain failure.
    return engine->GetUpdateStatus(false) == Engine::UPDATE_STATUS_ABORTED ? "the update was aborted"
                                                                          : "the update failed";
}

// The state is read as soon as RequestUpdateMode returns, so a keyboard still entering update mode
// counts as not started.
bool LUpdateProcessor::StartWherePossible()
{
    if (engine->GetDeviceState() == Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE) {
        engine->RequestUpdateMode();
        if (engine->GetDeviceState() != Engine::DEVICE_STATE_IN_UPDATE_MODE)
            return false;
    }
    return QN_SUCCEEDED(engine->StartUpdate());
}

bool LUpdateProcessor::WaitForSilentTransfer(bool& timedOut)
{
    // A failed wait means the transfer outlasted silentWaitMs; it is aborted before the failure is
    // reported.
    if (QN_FAILED(engine->WaitForUpdateCompletion(silentWaitMs))) {
        timedOut = true;
        StopTransfer();
        return false;
    }
    // Only a completed status counts as success. A failed or aborted run returns false with
    // timedOut still false, so SilentFailureText reads the transfer's end.
    return engine->GetUpdateStatus(false) == Engine::UPDATE_STATUS_COMPLETED;
}

void LUpdateProcessor::StopTransfer()
{
    // Only a transfer in progress is aborted. The wait is bounded by kStopWaitMs, and its result
    // is not checked.
    if (!engine || engine->GetUpdateStatus(false) != Engine::UPDATE_STATUS_IN_PROGRESS)
        return;
    engine->AbortUpdate();
    engine->WaitForUpdateCompletion(kStopWaitMs);
}
