#include "Platform/Dialog/ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&mActions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&mActions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &mActions; }

private:
    posix_spawn_file_actions_t mActions;
};

int WaitForExit(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void EndTool(pid_t child)
{
    // The child is ours and still unreaped, so the pid cannot name another process.
    kill(child, SIGKILL);
    WaitForExit(child);
}

enum class Reading { Complete, TooLong, Failed };

// Reads the tool's output until it closes it.
Reading ReadOutput(int fd, const ToolRun& run, std::string& out)
{
    char chunk[4096];
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = poll(&waiting, 1, run.whileWaiting ? run.pollMs : -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Reading::Failed;
        }
        if (ready == 0) {
            run.whileWaiting();
            continue;
        }
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return Reading::Failed;
        }
        if (got == 0)
            return Reading::Complete;
        if (out.size() + std::size_t(got) > run.outputLimit)
            return Reading::TooLong;
        out.append(chunk, std::size_t(got));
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

    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(actions.Get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Whatever else this process has open (device ports, lock files, sockets) stays ours.
    posix_spawn_file_actions_addclosefrom_np(actions.Get(), STDERR_FILENO + 1);

    std::vector<char*> args;
    for (const std::string& argument : argv)
        args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, args[0], actions.Get(), nullptr, args.data(), environ) != 0)
        return result;
    result.started = true;
    // Only the child may hold the write end, or the read below never sees the end of output.
    writeEnd.Reset();

    Reading reading;
    try {
        reading = ReadOutput(readEnd.Get(), run, result.output);
    } catch (...) {
        // The caller's callback failed: the tool is not left running (or a zombie) behind it.
        EndTool(child);
        throw;
    }
    readEnd.Reset();
    if (reading != Reading::Complete) {
        EndTool(child);
        result.outputTooLong = reading == Reading::TooLong;
        result.output.clear();
        return result;
    }
    result.exitCode = WaitForExit(child);
    return result;
}

}
