#pragma once
// LUpdateProcessor: owns the update engine and the updater's command line. At start-up it makes
// the engine, picks the firmware image, defines the Tolvar, scans for it and acts on the options.
#include <cstdint>
#include <functional>
#include <string>

#include "Engine/UpdateEngineInterface.h"

class LUpdateProcessor : public virtual QN::LRefCountedObject {
public:
    using WString = QN::WString;
    using EngineFactory = std::function<QN::RCPtr<LUpdateEngineInterface>()>;

    static constexpr const wchar_t* kAlwaysUpdate = L"-ALWAYS_UPDATE";
    static constexpr const wchar_t* kAbsoluteFirmwareFilePath = L"-ABSOLUTE_FIRMWARE_FILE_PATH=";
    static constexpr const wchar_t* kFirmwareImageName = L"-FIRMWARE_IMAGE_NAME=";
    static constexpr const wchar_t* kReturnUpdateModeStatus = L"-RETURN_UPDATE_MODE_STATUS";
    static constexpr const wchar_t* kSilentIfUpdateNotNeeded = L"-SILENT_IF_UPDATE_NOT_NEEDED";
    static constexpr const wchar_t* kSilent = L"-SILENT";
    static constexpr const wchar_t* kStartUpdateAutomatically = L"-START_UPDATE_AUTOMATICALLY";
    static constexpr const wchar_t* kDefaultImageName = L"VR31_NUC120RD2BN_APP_V1.0.9_171027.bin";

    static constexpr std::uint32_t kSilentWaitMs = 600000;
    // How long a stopped transfer is given to let go of the keyboard.
    static constexpr std::uint32_t kStopWaitMs = 60000;
    // "-RETURN_UPDATE_MODE_STATUS" answers with the keyboard's mode and whether it needs the image.
    static constexpr int kStatusNoDeviceFound = 1;
    static constexpr int kStatusUpdateModeNotNeeded = 2;
    static constexpr int kStatusUpdateModeNeeded = 3;
    static constexpr int kStatusNormalModeNotNeeded = 4;
    static constexpr int kStatusNormalModeNeeded = 5;
    // "-SILENT" ends with this when the update was needed but did not complete.
    static constexpr int kSilentUpdateFailedExitCode = 6;
    // A later instance with a quiet option whose line the running window took: it did nothing
    // itself, and says so instead of reporting a status or success.
    static constexpr int kHandedOverQuietExitCode = 75;

    LUpdateProcessor();
    // Never leaves a transfer running behind it.
    ~LUpdateProcessor() override;

    // 0 to go on and show the window, or QN_E_QUIT_QUIETLY; throws the failed result when the
    // engine cannot start.
    QNRESULT Initialize(const WString& commandLine);
    // The start-up again from the window, with a new engine. A re-run is never quiet: a stored
    // "-SILENT" starts the transfer where the keyboard allows, as "-START_UPDATE_AUTOMATICALLY"
    // does, and returns at once; the window follows the rest.
    // It neither waits, nor sets an exit code, nor writes to stderr, nor asks to quit.
    QNRESULT Reinitialize();
    bool IsRerun() const { return rerun; }
    QN::RCPtr<LUpdateEngineInterface> GetEngine() const { return engine; }
    bool GetAlwaysUpdate() const { return alwaysUpdate; }
    // S_FALSE when it was so already.
    QNRESULT SetAlwaysUpdate(bool on);
    // Not while a transfer runs.
    bool CanExit() const;

    // Case ignored; found only where an argument begins (never inside the program's path or a
    // value), and only the first argument that begins with it counts; a flag must end the text or
    // be followed by a blank; a value runs to the next blank, or is quoted (the quotes are not
    // part of it).
    static bool GetCommandLineOption(const WString& commandLine, const WString& option, WString& value);
    // A status, silent or silent-if-not-needed line: its caller waits for an exit code.
    static bool IsQuietCommandLine(const WString& commandLine);
    // "MIDIIN2 (Tolvar)" / "MIDIOUT2 (Tolvar)" when the system lists that exact name, else "Tolvar".
    static WString GetNormalInPortName();
    static WString GetNormalOutPortName();
    static WString GetUpdateModePortName() { return L"Updater"; }
    void DefineDevice();
    void SelectFirmwareFile();

    // Why a quiet run goes on to the window after all (the state it leaves the keyboard and the
    // image in), naming its option, for the line that says no display can be opened; empty for
    // a run that asked for the window.
    std::string GetQuietWindowCause() const;

    // "-START_UPDATE_AUTOMATICALLY" starts a transfer only where a window can show it; without
    // one the transfer would be stopped again at once.
    void SetAutomaticStartAllowed(bool allowed) { automaticStartAllowed = allowed; }

    // For tests: how the engine is made and how long "-SILENT" waits.
    void SetEngineFactory(EngineFactory factory) { engineFactory = std::move(factory); }
    void SetSilentWaitMs(std::uint32_t ms) { silentWaitMs = ms; }

private:
    bool HasOption(const wchar_t* option) const;
    // A status, silent or silent-if-not-needed run: nobody sees a window, so problems go to stderr.
    bool IsQuietRun() const;
    // Names the firmware image on stderr when it is missing, unreadable, empty or too large.
    void ReportImageProblem() const;
    // The image is there but empty, unreadable or too large.
    bool HasUnusableImage() const;
    void ActOnOptions();
    QNRESULT ActOnUpdateOptions();
    // Starts the transfer where the keyboard allows; true when it runs.
    bool StartWherePossible();
    // The silent wait: true when the transfer completed. A transfer still running is stopped.
    bool WaitForSilentTransfer(bool& timedOut);
    void StopTransfer();
    // Why a silent update did not happen, in a line for whoever ran the program unattended.
    const char* SilentFailureText(bool started, bool timedOut) const;

    WString commandLine;
    QN::RCPtr<LUpdateEngineInterface> engine;
    bool alwaysUpdate = false;
    EngineFactory engineFactory;
    std::uint32_t silentWaitMs = kSilentWaitMs;
    bool automaticStartAllowed = true;
    // Set by the first Reinitialize; every later start-up comes from the window.
    bool rerun = false;
};
