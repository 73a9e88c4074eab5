#include "Platform/Dialog/ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "Platform/Process/Process.h"

extern char** environ;

namespace Platform::Dialog {
namespace {

// Closes the descriptor when the scope ends, however it ends.
class Fd {
public:
    explicit Fd(int fd = -1) : mFd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return mFd; }
    void Reset()
    {
        if (mFd >= 0)
            close(mFd);
        mFd = -1;
    }

private:
    int mFd;
};

// A spawn setting that is made and released in one scope.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnSetting {
public:
    SpawnSetting() { Init(&mValue); }
    ~SpawnSetting() { Destroy(&mValue); }
    SpawnSetting(const SpawnSetting&) = delete;
    SpawnSetting& operator=(const SpawnSetting&) = delete;
    T* Get() { return &mValue; }

private:
    T mValue;
};

using SpawnActions = SpawnSetting<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                  posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnSetting<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// The exit code, -1 for a death by signal; nullopt while the child runs (or when it cannot be
// waited for, which `failed` then says). An ended child is seen before it is reaped: until then
// its pid is nobody else's, so the process's end may still kill it, and must stop doing so first.
std::optional<int> Reap(pid_t child, bool block, bool& failed)
{
    siginfo_t info{};
    for (;;) {
        info.si_pid = 0;
        if (waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG)) == 0)
            break;
        if (errno != EINTR) {
            failed = true;
            return std::nullopt;
        }
    }
    if (info.si_pid == 0)
        return std::nullopt;
    Platform::Process::ForgetChild(child);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return info.si_code == CLD_EXITED ? info.si_status : -1;
}

void EndTool(pid_t child)
{
    // The child is ours and still unreaped, so the pid cannot name another process.
    kill(child, SIGKILL);
    bool failed = false;
    Reap(child, true, failed);
}

enum class Reading { Open, Closed, TooLong, Failed };

// Takes what the pipe holds now, without waiting for more.
Reading Drain(int fd, std::size_t limit, std::string& out)
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN ? Reading::Open : Reading::Failed;
        }
        if (got == 0)
            return Reading::Closed;
        if (out.size() + std::size_t(got) > limit)
            return Reading::TooLong;
        out.append(chunk, std::size_t(got));
    }
}

// Waits for the tool to end, reading its output meanwhile. Its exit decides, not the end of its
// output: a descendant it left behind may hold the pipe open for ever, and a tool may close its
// output long before it exits, while the caller's windows still need `whileWaiting`.
// Returns the exit code; nullopt when the tool was ended (too much output, a failed read).
std::optional<int> WaitForTool(pid_t child, Fd& output, const ToolRun& run, ToolResult& result)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastCall = Clock::now();
    for (;;) {
        int ready = 0;
        if (output.Get() >= 0) {
            pollfd waiting{output.Get(), POLLIN, 0};
            ready = poll(&waiting, 1, run.pollMs);
        } else {
            ready = poll(nullptr, 0, run.pollMs);
        }
        if (ready < 0 && errno != EINTR) {
            EndTool(child);
            return std::nullopt;
        }
        bool failed = false;
        const std::optional<int> exitCode = Reap(child, false, failed);
        if (output.Get() >= 0 && (ready > 0 || exitCode)) {
            // After the exit, what the tool wrote is all in the pipe already.
            const Reading reading = Drain(output.Get(), run.outputLimit, result.output);
            if (reading == Reading::Closed)
                output.Reset();
            if (reading == Reading::TooLong || reading == Reading::Failed) {
                if (!exitCode)
                    EndTool(child);
                result.outputTooLong = reading == Reading::TooLong;
                return std::nullopt;
            }
        }
        if (exitCode)
            return exitCode;
        // Someone else reaped it: the pid is no longer ours to end.
        if (failed)
            return std::nullopt;
        // By the clock as well: a tool that trickles output would otherwise never let a poll time
        // out, and the windows would go unpainted for as long as it kept on.
        const Clock::time_point now = Clock::now();
        if (run.whileWaiting && (ready == 0 || now - lastCall >= std::chrono::milliseconds(run.pollMs))) {
            lastCall = now;
            run.whileWaiting();
        }
    }
}

}

ToolResult RunTool(const std::vector<std::string>& argv, const ToolRun& run)
{
    ToolResult result;
    if (argv.empty())
        return result;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return result;
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);
    // Only our end: the tool's output stays an ordinary blocking one.
    if (fcntl(readEnd.Get(), F_SETFL, O_NONBLOCK) != 0)
        return result;

    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(actions.Get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Whatever else this process has open (device ports, lock files, sockets) stays ours.
    posix_spawn_file_actions_addclosefrom_np(actions.Get(), STDERR_FILENO + 1);

    // An ignored signal survives exec, and so does the calling thread's mask: the tool would run
    // with broken pipes ignored (as this program has them) and signals blocked that it never
    // asked for. A caller's nohup is kept.
    SpawnAttributes attributes;
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(attributes.Get(), &none);
    posix_spawnattr_setsigdefault(attributes.Get(), &defaults);
    posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const std::string& argument : argv)
        args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, args[0], actions.Get(), attributes.Get(), args.data(), environ) != 0)
        return result;
    result.started = true;
    // A box left on screen after the program has gone would speak for nothing.
    Platform::Process::EndWithProcess(child);
    // Only the child may hold the write end, or the read below never sees the end of output.
    writeEnd.Reset();

    std::optional<int> exitCode;
    try {
        exitCode = WaitForTool(child, readEnd, run, result);
    } catch (...) {
        // The caller's callback failed: the tool is not left running (or a zombie) behind it.
        EndTool(child);
        throw;
    }
    if (!exitCode) {
        result.output.clear();
        return result;
    }
    result.exitCode = *exitCode;
    return result;
}

}
