#include "Engine/UpdateProcessor.h"

#include <cstdio>

#include "Engine/UpdateEngine.h"
#include "QNFramework/Application/Globals/ApplicationServices.h"
#include "QNFramework/Application/Globals/FrameworkGlobals.h"
#include "QNFramework/Midi/MidiComm.h"
#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Utilities/Storage/StringArray.h"

using QN::WString;
using Engine = LUpdateEngineInterface;

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

int FindBlank(const WString& text, int start)
{
    const wchar_t* chars = text.GetBuffer();
    for (int i = start; i < text.GetLength(); ++i)
        if (IsBlank(chars[i]))
            return i;
    return -1;
}

void SetExitCode(int code)
{
    QN::GetFrameworkGlobals().mExitCode.store(code);
}

// Status codes of "-RETURN_UPDATE_MODE_STATUS"; 0 leaves the exit code alone.
int StatusCode(Engine::DeviceState state, bool needed)
{
    switch (state) {
    case Engine::DEVICE_STATE_NO_DEVICE_FOUND:
        return 1;
    case Engine::DEVICE_STATE_IN_UPDATE_MODE:
        return needed ? 3 : 2;
    case Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE:
        return needed ? 5 : 4;
    default:
        return 0;
    }
}

}

LUpdateProcessor::LUpdateProcessor() : engineFactory(CreateUpdateEngine) {}

LUpdateProcessor::~LUpdateProcessor()
{
    StopTransfer();
}

QNRESULT LUpdateProcessor::SetAlwaysUpdate(bool on)
{
    if (alwaysUpdate == on)
        return S_FALSE;
    alwaysUpdate = on;
    return S_OK;
}

bool LUpdateProcessor::CanExit() const
{
    return !engine || engine->GetDeviceState() != Engine::DEVICE_STATE_UPDATING;
}

bool LUpdateProcessor::GetCommandLineOption(const WString& commandLine, const WString& option, WString& value)
{
    value.Empty();
    if (option.GetLength() < 2 || option.GetBuffer()[0] != L'-')
        return false;
    const WString wanted = option.ToUpper();
    const int at = commandLine.ToUpper().Find(wanted);
    if (at < 0)
        return false;
    const int end = at + wanted.GetLength();
    const int length = commandLine.GetLength();
    const wchar_t* text = commandLine.GetBuffer();
    const bool isFlag = wanted.GetBuffer()[wanted.GetLength() - 1] != L'=';
    if (isFlag)
        return end == length || IsBlank(text[end]);
    if (end < length && IsBlank(text[end]))
        return false;
    if (end < length && text[end] == L'"') {
        // One pair of quotes around the value is taken off, so a path may hold blanks.
        const int close = commandLine.Find(L'"', end + 1);
        value = close < 0 ? commandLine.MidToEnd(end) : commandLine.Mid(end + 1, close - end - 1);
        return true;
    }
    const int blank = FindBlank(commandLine, end);
    value = blank < 0 ? commandLine.MidToEnd(end) : commandLine.Mid(end, blank - end);
    return true;
}

WString LUpdateProcessor::GetNormalInPortName()
{
    QN::StringArrayT<wchar_t, char> names;
    QN::LMidiComm::GetCapturePortNames(names);
    return names.IndexOf(L"MIDIIN2 (Tolvar)") >= 0 ? WString(L"MIDIIN2 (Tolvar)") : WString(L"Tolvar");
}

WString LUpdateProcessor::GetNormalOutPortName()
{
    QN::StringArrayT<wchar_t, char> names;
    QN::LMidiComm::GetRenderPortNames(names);
    return names.IndexOf(L"MIDIOUT2 (Tolvar)") >= 0 ? WString(L"MIDIOUT2 (Tolvar)") : WString(L"Tolvar");
}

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
    if (GetCommandLineOption(commandLine, kAbsoluteFirmwareFilePath, value)) {
        path = value;
    } else {
        path = QN::GetApplicationServices().GetFolder(0) + L"/";
        path += GetCommandLineOption(commandLine, kFirmwareImageName, value) ? value : WString(kDefaultImageName);
    }
    if (!path.IsEmpty())
        engine->SetFirmwareFile(path);
}

bool LUpdateProcessor::HasOption(const wchar_t* option) const
{
    WString ignored;
    return GetCommandLineOption(commandLine, option, ignored);
}

QNRESULT LUpdateProcessor::Initialize(const WString& argument)
{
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
    if (engine->GetDeviceState() == Engine::DEVICE_STATE_NO_DEVICE_FOUND)
        engine->ScanForDevices();
    if (HasOption(kReturnUpdateModeStatus)) {
        // The status ignores "-ALWAYS_UPDATE".
        if (const int code = StatusCode(engine->GetDeviceState(), engine->IsUpdateNeeded()))
            SetExitCode(code);
        return QN_E_QUIT_QUIETLY;
    }
    return ActOnUpdateOptions();
}

QNRESULT LUpdateProcessor::ActOnUpdateOptions()
{
    if (engine->GetDeviceState() <= Engine::DEVICE_STATE_CANNOT_UPDATE ||
        engine->GetFirmwareFileState() != Engine::FILE_STATE_VERSION_KNOWN)
        return S_OK;
    const bool needed = engine->IsUpdateNeeded() || alwaysUpdate;
    if (!needed && HasOption(kSilentIfUpdateNotNeeded))
        return QN_E_QUIT_QUIETLY;
    const bool silent = HasOption(kSilent);
    const bool automatic = automaticStartAllowed && HasOption(kStartUpdateAutomatically);
    const bool started = needed && (silent || automatic) && StartWherePossible();
    if (!silent)
        return S_OK;
    // Success only when nothing was to be done or the image arrived whole.
    if (!needed)
        return QN_E_QUIT_QUIETLY;
    bool timedOut = false;
    if (!started || !WaitForSilentTransfer(timedOut)) {
        SetExitCode(kSilentUpdateFailedExitCode);
        std::fprintf(stderr, "tolvar-updater: %s\n", SilentFailureText(started, timedOut));
    }
    return QN_E_QUIT_QUIETLY;
}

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
    if (engine->GetUpdateStatus(false) == Engine::UPDATE_STATUS_ABORTED)
        return "the keyboard aborted the update";
    Engine::CannotUpdateReason reason = Engine::REASON_NONE_GIVEN;
    engine->GetCannotUpdateReason(reason);
    switch (reason) {
    case Engine::REASON_FILE_ACCESS_FAILURE:
        return "the update failed: the firmware image is missing, empty or unreadable";
    case Engine::REASON_DEVICE_ACCESS_FAILURE:
        return "the update failed: the keyboard stopped answering";
    default:
        return "the update failed";
    }
}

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
    if (QN_FAILED(engine->WaitForUpdateCompletion(silentWaitMs))) {
        timedOut = true;
        StopTransfer();
        return false;
    }
    return engine->GetUpdateStatus(false) == Engine::UPDATE_STATUS_COMPLETED;
}

void LUpdateProcessor::StopTransfer()
{
    if (!engine || engine->GetUpdateStatus(false) != Engine::UPDATE_STATUS_IN_PROGRESS)
        return;
    engine->AbortUpdate();
    engine->WaitForUpdateCompletion(kStopWaitMs);
}
