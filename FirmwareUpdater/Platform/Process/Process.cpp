#include "Platform/Process/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace Platform::Process {
namespace {

std::atomic<const char*> gNotice{nullptr};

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
    // The default action, so the caller sees the same death by this signal as before.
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
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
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
    _exit(exitCode);
}

}
