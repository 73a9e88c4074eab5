/*
 * Starts the program under test with posix_spawn in a private home and a merged environment,
 * gathers what it writes to descriptor 2 through a pipe until end of file or a silence of two
 * minutes, then reaps it for its exit code and signal. Two helpers wait on a folder with inotify
 * until a test's condition holds, and send one line to a FIFO once its reader has opened it. The
 * SetOnStarted callback runs on Run's own thread before any stderr is read, so a callback that
 * blocks holds off that reading.
 */
#include "Program/ProgramRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace ProgramTest {

namespace {

// A run that takes longer than this is a hang: the child is killed and the run fails.
constexpr int kHangMs = 120000;

}

ProgramRunner::ProgramRunner() : mProgram(QN_PROGRAM_PATH)
{
    for (const auto& [name, path] : QNTest::MakePrivateHome(mFolder.Path()))
        mEnvironment[name] = path;
    mEnvironment["QN_NONINTERACTIVE"] = "1";
    mEnvironment["QN_MIDI_BACKEND"] = "virtual";
    // Empty until SetKeyboard supplies settings.
    mEnvironment["QN_SIM_KEYBOARD"] = "";
    // No display unless a test names one: a run that wants the window then says so and ends.
    mEnvironment["DISPLAY"] = "";
    mEnvironment["WAYLAND_DISPLAY"] = "";
}

Outcome ProgramRunner::Run(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& overrides) const
{
    // Precedence by later assignment: the test process's environment, then the runner's variables,
    // then this run's overrides; entries without '=' are dropped.
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals)
            environment[std::string(*entry, std::size_t(equals - *entry))] = equals + 1;
    }
    for (const auto& [name, value] : mEnvironment)
        environment[name] = value;
    for (const auto& [name, value] : overrides)
        environment[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : environment)
        envText.push_back(name + "=" + value);
    // These pointers point into envText's strings, which must stay unchanged until posix_spawn has
    // copied them.
    std::vector<char*> envp;
    for (std::string& text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    std::vector<std::string> argText{mProgram};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argText)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    Outcome outcome;
    // On failure the Outcome keeps its defaults: exitCode -1, signal 0, no text.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (mErrorStream == ErrorStream::Closed)
        posix_spawn_file_actions_addclose(&actions, 2);
    else
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    // The child starts with SIGPIPE at its default action, whatever the test program set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // With the read end closed before the spawn, the child's writes to descriptor 2 find no reader
    // and fail with EPIPE, since SIGPIPE was reset to default only if it ends the child.
    if (mErrorStream == ErrorStream::BrokenPipe)
        close(pipeFds[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, mProgram.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Without closing the parent's write end, read would never return 0 and every run would last
    // until the hang limit.
    close(pipeFds[1]);
    if (mErrorStream == ErrorStream::BrokenPipe)
        pipeFds[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (spawned != 0) {
        close(pipeFds[0]);
        return outcome;
    }
    if (mOnStarted)
        mOnStarted(int(child));
    char buffer[4096];
    for (;;) {
        pollfd wait{pipeFds[0], POLLIN, 0};
        // The limit counts from each chunk read, not from the start: a child that writes a line
        // every minute is never killed here. A poll error is treated as a hang too.
        if (poll(&wait, 1, kHangMs) <= 0) {
            kill(child, SIGKILL);
            outcome.errors += "\n[killed: no end within the hang limit]";
            break;
        }
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        outcome.errors.append(buffer, std::size_t(got));
    }
    close(pipeFds[0]);
    int status = 0;
    // No time limit here: a child that has closed its stderr but keeps running holds this call.
    waitpid(child, &status, 0);
    // For example, a child ended by SIGKILL gives exitCode -1 and signal 9.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitInFolder(const std::string& folder, const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE);
    // The watch exists before this first check, so a change just after it still wakes the loop.
    bool found = done();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{watch, POLLIN, 0};
        if (poll(&wait, 1, 1000) == 1) {
            alignas(inotify_event) char buffer[4096];
            // Only drains the events; their contents are not needed because done() looks again.
            [[maybe_unused]] const ssize_t ignored = read(watch, buffer, sizeof buffer);
        }
        found = done();
    }
    close(watch);
    return found;
}

bool WaitForFile(const std::string& folder, const std::string& name)
{
    return WaitInFolder(folder, [&] { return std::filesystem::exists(folder + "/" + name); });
}

bool TellKeyboard(const std::string& controlPath, const std::string& line, std::string& error)
{
    // Opening for writing fails until the program has its end open, just after making the FIFO.
    int fifo = -1;
    const auto opened = [&] {
        // A non-blocking open for writing fails (ENXIO) while no reader has the FIFO open, so each
        // retry is a plain check.
        fifo = open(controlPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fifo >= 0;
    };
    if (!WaitInFolder(std::filesystem::path(controlPath).parent_path().string(), opened, std::chrono::seconds(30))) {
        error = "the keyboard's control FIFO never opened: " + controlPath;
        return false;
    }
    const std::string text = line + "\n";
    // A short write counts as a failure.
    const bool written = write(fifo, text.data(), text.size()) == ssize_t(text.size());
    if (!written)
        error = "cannot write to " + controlPath + ": " + std::strerror(errno);
    close(fifo);
    return written;
}

}
