#include "Platform/Dialog/ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "Platform/Dialog/ToolStart.h"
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

// The file argv[0] names, found as the exec*p calls find it: a name with a slash is taken as it
// is, an empty entry of PATH is the current folder, no PATH means the system's default. Looked up
// before the fork: the child of a threaded process may make only async-signal-safe calls, and the
// C library's own search is not one of them.
std::optional<std::string> FindProgram(const std::string& name)
{
    const auto isProgram = [](const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
    };
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string::npos)
        return isProgram(name) ? std::optional<std::string>(name) : std::nullopt;
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/bin:/usr/bin";
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (isProgram(candidate))
            return candidate;
        if (end == folders.size())
            return std::nullopt;
        start = end + 1;
    }
}

struct ChildSetup {
    const char* program;
    char* const* argv;
    int output;
    pid_t parent;
    int openLimit;
    // -1, or where a test holds the child back before its setpgid (see StartTool).
    int hold;
};

// `fd` becomes `target`, kept across exec.
bool MoveTo(int fd, int target)
{
    if (fd < 0)
        return false;
    if (fd == target)
        return fcntl(fd, F_SETFD, 0) == 0;
    return dup2(fd, target) == target;
}

// In the forked child: async-signal-safe calls only. Any failure is reported as status 127, as a
// program that could not be run.
[[noreturn]] void BecomeTool(const ChildSetup& setup)
{
    // The kernel ends the tool when we go, however we go: SIGKILL and crashes run no handler of
    // ours, and the box would stay up asking the user to wait for nothing. Set after the fork, so
    // a parent that died in between is checked for by hand.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != setup.parent)
        _exit(127);
    // A test may hold us here, before our own setpgid, to see what the parent alone has set up:
    // no timing would stop us there for sure.
    if (setup.hold >= 0) {
        char byte = 0;
        while (read(setup.hold, &byte, 1) < 0 && errno == EINTR) {
        }
    }
    // A group of its own, so that ending the tool ends what it started too: a zenity that is a
    // wrapper runs the real one as its child, and that one holds the box. The parent sets the
    // same, so the group is there whichever of us runs first.
    if (setpgid(0, 0) != 0)
        _exit(127);
    // The output first: whatever the pipe's number, the /dev/null opened below cannot take its place.
    if (!MoveTo(setup.output, STDOUT_FILENO) || !MoveTo(open("/dev/null", O_RDONLY | O_CLOEXEC), STDIN_FILENO) ||
        !MoveTo(open("/dev/null", O_WRONLY | O_CLOEXEC), STDERR_FILENO))
        _exit(127);
    // Whatever else this process has open (device ports, lock files, sockets) stays ours.
    if (close_range(STDERR_FILENO + 1, ~0U, 0) != 0)
        for (int fd = STDERR_FILENO + 1; fd < setup.openLimit; ++fd)
            close(fd);
    // Our handlers must not run here (the termination notice would be written twice, and our
    // children killed by their sibling): they go back to the default, as exec would do. An ignored
    // signal survives exec, so broken pipes, which this program ignores, get their default back; a
    // caller's nohup is kept. The mask, all blocked since the fork, is cleared for the tool.
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        struct sigaction action {};
        if (sigaction(signalNumber, nullptr, &action) != 0)
            continue;
        const bool handled = (action.sa_flags & SA_SIGINFO) != 0 ||
                             (action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL);
        if (handled || signalNumber == SIGPIPE)
            signal(signalNumber, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(setup.program, setup.argv, environ);
    _exit(127);
}

}

// Forked rather than spawned: posix_spawn cannot ask for a parent-death signal. The kernel sends
// that signal when the *thread* that forked ends, not the process, so this must be called from
// the thread that waits for the tool, and that thread must not end before the tool does. RunTool
// keeps to that: it returns only once the tool has been reaped (ended first by EndTool when the
// wait is given up), and every caller waits in it on its own thread - a message box or the file
// chooser on the UI thread, NoticeBox on the thread that runs its box and nothing else.
pid_t StartTool(const std::string& program, const std::vector<std::string>& argv, int output, int hold)
{
    std::vector<char*> args;
    for (const std::string& argument : argv)
        args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    rlimit files{};
    const int openLimit = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536 ? int(files.rlim_cur) : 65536;
    const ChildSetup setup{program.c_str(), args.data(), output, getpid(), openLimit, hold};

    // No signal reaches the child before its handlers are reset; the parent's pending ones wait
    // the few microseconds of the fork.
    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t child = fork();
    if (child == 0)
        BecomeTool(setup);
    // Set here as well as in the child, so that the group is there when we return: a take-down or
    // a signal that came before the child had run would find no group to kill, the tool would run
    // on, and the take-down would wait for the user to close its box. Fails only once the child
    // has set it itself and gone on to exec (or has ended already).
    if (child > 0)
        setpgid(child, child);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return child;
}

namespace {

// The exit code, -1 for a death by signal; nullopt while the child runs (or when it cannot be
// waited for, which `failed` then says). An ended child is seen before it is reaped: until then
// its pid is nobody else's, nor its group another group, so the process's end may still kill it,
// and must stop doing so first. Whatever is left of its group goes before that: a zenity that
// starts the real one in the background and exits would leave its box up with nothing to end it,
// and the next box would come up beside it.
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
    kill(-child, SIGKILL);
    Platform::Process::ForgetChild(child);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return info.si_code == CLD_EXITED ? info.si_status : -1;
}

void EndTool(pid_t child)
{
    // The child is ours and still unreaped, so the pid cannot name another process, nor its
    // group another group. The whole group: whatever the tool started goes with it.
    kill(-child, SIGKILL);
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

    const std::optional<std::string> program = FindProgram(argv[0]);
    if (!program)
        return result;
    const pid_t child = StartTool(*program, argv, writeEnd.Get());
    if (child < 0)
        return result;
    result.started = true;
    // A box left on screen after the program has gone would speak for nothing. The parent-death
    // signal covers every end, but reaches the tool alone; kept here, its whole group goes at once
    // when a handled signal or exit begins the end, not only once the last thread has gone.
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
