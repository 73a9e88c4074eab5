#include "Platform/Midi/Virtual/SimControlFifo.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Midi {

namespace {

constexpr std::size_t kMaxLine = 4096;

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The FIFO at `path`, opened and locked; -1 with a reason. `retry` when the path changed under it.
int OpenAndLock(const std::string& path, std::string& error, bool& heldElsewhere, bool& retry)
{
    struct stat info {};
    bool created = false;
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISFIFO(info.st_mode)) {
            error = "control path " + path + " exists and is not a FIFO";
            return -1;
        }
    } else if (::mkfifo(path.c_str(), 0600) == 0) {
        created = true;
    } else if (errno == EEXIST) {
        retry = true;
        return -1;
    } else {
        error = "cannot create the control FIFO " + path + ": " + std::strerror(errno);
        return -1;
    }
    // Opened for writing too, so that the pipe never reports end of file between writers.
    const int fifo = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0) {
        if (errno == ENOENT) {
            retry = true;
            return -1;
        }
        error = "cannot open the control FIFO " + path + ": " + std::strerror(errno);
        if (created)
            ::unlink(path.c_str());
        return -1;
    }
    if (::flock(fifo, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        ::close(fifo);
        if (lockError == EWOULDBLOCK) {
            heldElsewhere = true;
            error = "the control FIFO " + path + " is in use by another run";
        } else {
            error = "cannot lock the control FIFO " + path + ": " + std::strerror(lockError);
            if (created)
                ::unlink(path.c_str());
        }
        return -1;
    }
    // A run that held it may have removed it (or something replaced it) before the lock was ours.
    struct stat opened {};
    if (::fstat(fifo, &opened) != 0 || ::stat(path.c_str(), &info) != 0 || opened.st_dev != info.st_dev ||
        opened.st_ino != info.st_ino) {
        ::close(fifo);
        retry = true;
        return -1;
    }
    return fifo;
}

void ReportOverlong()
{
    std::cerr << "QN_SIM_KEYBOARD: a control line longer than " << kMaxLine << " bytes is ignored\n";
}

} // namespace

std::unique_ptr<SimControlFifo> SimControlFifo::Open(const std::string& path, LineHandler onLine, std::string& error,
                                                     bool& heldElsewhere)
{
    heldElsewhere = false;
    int fifo = -1;
    for (int attempt = 0; attempt < 5 && fifo < 0; ++attempt) {
        bool retry = false;
        fifo = OpenAndLock(path, error, heldElsewhere, retry);
        if (fifo < 0 && !retry)
            return nullptr;
    }
    if (fifo < 0) {
        error = "cannot take the control FIFO " + path + ": it keeps changing";
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        error = std::string("cannot make an event descriptor: ") + std::strerror(errno);
        ::unlink(path.c_str());
        ::close(fifo);
        return nullptr;
    }
    return std::unique_ptr<SimControlFifo>(new SimControlFifo(path, fifo, wake, std::move(onLine)));
}

SimControlFifo::SimControlFifo(std::string path, int fifo, int wake, LineHandler onLine)
    : mPath(std::move(path)), mFifo(fifo), mWake(wake), mOnLine(std::move(onLine))
{
    mThread = std::thread([this] { Run(); });
}

SimControlFifo::~SimControlFifo()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(mWake, &one, sizeof one);
    mThread.join();
    // Removed while the lock is still held, so that no run takes over a FIFO on its way out; only
    // if the path still names it.
    struct stat held {}, named {};
    if (::fstat(mFifo, &held) == 0 && ::stat(mPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        ::unlink(mPath.c_str());
    ::close(mFifo);
    ::close(mWake);
}

void SimControlFifo::Run()
{
    for (;;) {
        pollfd fds[2] = {{mFifo, POLLIN, 0}, {mWake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        ReadNow();
    }
}

void SimControlFifo::ReadNow()
{
    std::lock_guard lock(mReadMutex);
    char buffer[512];
    // The pipe does not block: a read finds what was written by now, or nothing.
    for (ssize_t count; (count = ::read(mFifo, buffer, sizeof buffer)) > 0;) {
        mPending.append(buffer, static_cast<std::size_t>(count));
        for (auto newline = mPending.find('\n'); newline != std::string::npos; newline = mPending.find('\n')) {
            // Its newline may come in the read that takes a line past the limit.
            const bool overlong = newline > kMaxLine;
            const std::string line = Trim(mPending.substr(0, newline));
            mPending.erase(0, newline + 1);
            if (overlong && !mSkipping)
                ReportOverlong();
            else if (!line.empty() && !mSkipping)
                mOnLine(line);
            mSkipping = false;
        }
        if (mPending.size() > kMaxLine && !mSkipping) {
            ReportOverlong();
            mSkipping = true;
        }
        if (mSkipping)
            mPending.clear();
    }
}

}
