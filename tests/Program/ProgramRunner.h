#pragma once
// Runs the built updater as a child process with its own HOME and XDG folders (so runs never
// share a settings file or a single-instance lock), and collects its exit code and stderr.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace ProgramTest {

struct Outcome {
    int exitCode = -1; // -1: did not end normally
    int signal = 0;    // the signal that ended it, if one did
    std::string errors;
};

// What the child gets as its stderr.
enum class ErrorStream {
    Collected,  // a pipe the runner reads (Outcome::errors)
    Closed,     // no descriptor 2 at all, as with 2>&-
    BrokenPipe, // a pipe whose reader has gone
};

class ProgramRunner {
public:
    ProgramRunner();

    // QN_MIDI_BACKEND=virtual with these keyboard settings.
    void SetKeyboard(const std::string& settings) { mEnvironment["QN_SIM_KEYBOARD"] = settings; }
    void SetVariable(const std::string& name, const std::string& value) { mEnvironment[name] = value; }
    // The program to run; the built one by default.
    void SetProgram(const std::string& path) { mProgram = path; }
    void SetErrorStream(ErrorStream stream) { mErrorStream = stream; }
    // Called with the child's pid once it runs, on the runner's thread, before its stderr is read.
    void SetOnStarted(std::function<void(int pid)> onStarted) { mOnStarted = std::move(onStarted); }

    Outcome Run(const std::vector<std::string>& arguments) const { return Run(arguments, {}); }
    // With some variables set otherwise for this run only.
    Outcome Run(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& overrides) const;

    const QNTest::TempFolder& Folder() const { return mFolder; }
    std::string ConfigHome() const { return mFolder.File("home/.config"); }
    std::string RuntimeFolder() const { return mFolder.File("run"); }

private:
    QNTest::TempFolder mFolder;
    std::string mProgram;
    std::map<std::string, std::string> mEnvironment;
    ErrorStream mErrorStream = ErrorStream::Collected;
    std::function<void(int pid)> mOnStarted;
};

std::string ReadFile(const std::string& path);

// Waits until `done` holds, looking again whenever something in `folder` is made, written or
// moved in (inotify), and at least once a second; false when `limit` passed first.
bool WaitInFolder(const std::string& folder, const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(60));
bool WaitForFile(const std::string& folder, const std::string& name);

// One command line to a simulated keyboard's control FIFO ("power-cycle update", "release-answers",
// ...), once the program has opened it (up to 30 s); false with the reason in `error`.
bool TellKeyboard(const std::string& controlPath, const std::string& line, std::string& error);

}
