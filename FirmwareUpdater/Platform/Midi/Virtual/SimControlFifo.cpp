#include "Platform/Midi/Virtual/SimControlFifo.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <fcntl.h>
#include <poll.h>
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

} // namespace

std::unique_ptr<SimControlFifo> SimControlFifo::Open(const std::string& path, LineHandler onLine, std::string& error)
{
    bool created = false;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISFIFO(info.st_mode)) {
            error = "control path " + path + " exists and is not a FIFO";
            return nullptr;
        }
    } else if (::mkfifo(path.c_str(), 0600) == 0) {
        created = true;
    } else {
        error = "cannot create the control FIFO " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // Opened for writing too, so that the pipe never reports end of file between writers.
    const int fifo = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0) {
        error = "cannot open the control FIFO " + path + ": " + std::strerror(errno);
        if (created)
            ::unlink(path.c_str());
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        error = std::string("cannot make an event descriptor: ") + std::strerror(errno);
        ::close(fifo);
        if (created)
            ::unlink(path.c_str());
        return nullptr;
    }
    return std::unique_ptr<SimControlFifo>(new SimControlFifo(path, created, fifo, wake, std::move(onLine)));
}

SimControlFifo::SimControlFifo(std::string path, bool created, int fifo, int wake, LineHandler onLine)
    : mPath(std::move(path)), mCreated(created), mFifo(fifo), mWake(wake), mOnLine(std::move(onLine))
{
    mThread = std::thread([this] { Run(); });
}

SimControlFifo::~SimControlFifo()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(mWake, &one, sizeof one);
    mThread.join();
    ::close(mFifo);
    ::close(mWake);
    if (mCreated)
        ::unlink(mPath.c_str());
}

void SimControlFifo::Run()
{
    std::string pending;
    // Set while the rest of an overlong line is still coming: it is no command either.
    bool skipping = false;
    for (;;) {
        pollfd fds[2] = {{mFifo, POLLIN, 0}, {mWake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        char buffer[512];
        const ssize_t count = ::read(mFifo, buffer, sizeof buffer);
        if (count <= 0)
            continue;
        pending.append(buffer, static_cast<std::size_t>(count));
        for (auto newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n')) {
            const std::string line = Trim(pending.substr(0, newline));
            pending.erase(0, newline + 1);
            if (!line.empty() && !skipping)
                mOnLine(line);
            skipping = false;
        }
        if (pending.size() > kMaxLine && !skipping) {
            std::cerr << "QN_SIM_KEYBOARD: a control line longer than " << kMaxLine << " bytes is ignored\n";
            skipping = true;
        }
        if (skipping)
            pending.clear();
    }
}

}
