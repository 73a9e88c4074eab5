#include "Platform/Process/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Platform::Process {
namespace {

std::atomic<const char*> gNotice{nullptr};

// Lock-free, for the signal handler reads it: a slot holds a pid or 0. More boxes than this are
// never up at once (the program shows one at a time, and a file chooser).
constexpr int kChildSlots = 16;
std::atomic<int> gChildren[kChildSlots];
std::once_flag gChildrenAtExit;

// Only async-signal-safe calls. Each slot is emptied by one exchange, here or in ForgetChild,
// so a child's group is killed at most once, and never after its owner forgot it.
void EndChildren()
{
    for (std::atomic<int>& slot : gChildren)
        if (const int pid = slot.exchange(0); pid > 0)
            kill(-pid, SIGKILL);
}

// Only async-signal-safe calls.
void WriteAll(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0)
            break;
        text += written;
        left -= std::size_t(written);
    }
}

void OnTermination(int signalNumber)
{
    const int savedErrno = errno;
    if (const char* notice = gNotice.exchange(nullptr))
        WriteAll(notice);
    EndChildren();
    // The default action, so the caller sees the same death by this signal as before (SIGQUIT
    // with its core, where cores are written).
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
    errno = savedErrno;
}

}

void SecureStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // open() takes the lowest free descriptor, which is this one.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
            close(opened);
    }
}

void IgnoreBrokenPipes()
{
    signal(SIGPIPE, SIG_IGN);
}

void InstallTerminationNotice()
{
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    // Every signal that can be caught and whose default ends the process quietly or with a core:
    // a transfer it stops needs explaining all the same. Crash signals are left to the default
    // (and the sanitizers); a box goes with them through its parent-death signal.
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
        // A signal that the caller told us to ignore (nohup) stays ignored.
        struct sigaction previous {};
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

void SetTerminationNotice(const char* line)
{
    gNotice.store(line);
}

void ClearTerminationNotice(const char* line)
{
    ReplaceTerminationNotice(line, nullptr);
}

void ReplaceTerminationNotice(const char* line, const char* next)
{
    gNotice.compare_exchange_strong(line, next);
}

const char* GetTerminationNotice()
{
    return gNotice.load();
}

void WriteTerminationNotice()
{
    if (const char* notice = gNotice.exchange(nullptr))
        WriteAll(notice);
}

PreciseTimers::PreciseTimers()
{
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    if (slack <= 0)
        return;
    // 0 would mean "the default" again: 1 ns is the least there is.
    if (prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0)
        mPreviousSlack = static_cast<unsigned long>(slack);
}

PreciseTimers::~PreciseTimers()
{
    if (mPreviousSlack != 0)
        prctl(PR_SET_TIMERSLACK, mPreviousSlack, 0, 0, 0);
}

void EndWithNotice(const char* reason, int exitCode)
{
    if (reason)
        WriteAll(reason);
    if (const char* notice = gNotice.exchange(nullptr))
        WriteAll(notice);
    EndChildren();
    _exit(exitCode);
}

bool EndWithProcess(int pid)
{
    if (pid <= 0)
        return false;
    std::call_once(gChildrenAtExit, [] { std::atexit(EndChildren); });
    for (std::atomic<int>& slot : gChildren) {
        int empty = 0;
        if (slot.compare_exchange_strong(empty, pid))
            return true;
    }
    return false;
}

void ForgetChild(int pid)
{
    if (pid <= 0)
        return;
    for (std::atomic<int>& slot : gChildren) {
        int kept = pid;
        if (slot.compare_exchange_strong(kept, 0))
            return;
    }
}

}
