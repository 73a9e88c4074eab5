#include "Platform/Instance/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Platform/Folders/Folders.h"

namespace Platform::Instance {
namespace {

using Clock = std::chrono::steady_clock;

// The first instance's one-byte answer.
constexpr char kTaken = 1;
constexpr char kNotTaken = 2;

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PeerIsSameUser(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == getuid();
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Moves `size` bytes in the direction of `events` before the deadline; false on an error, an
// early end, the deadline, or a byte on `stopFd` (the listener is closing).
bool Transfer(int fd, char* data, std::size_t size, short events, Clock::time_point deadline, int stopFd = -1)
{
    std::size_t done = 0;
    while (done < size) {
        pollfd waits[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        const int ready = poll(waits, stopFd >= 0 ? 2 : 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || waits[1].revents)
            return false;
        const ssize_t moved = events == POLLIN ? recv(fd, data + done, size - done, 0)
                                               : send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (moved < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (moved <= 0)
            return false;
        done += std::size_t(moved);
    }
    return true;
}

// Connects before the deadline. A full queue (later instances started together, or the listener
// busy with a slow one) is waited out: given up at once, the later instance would run beside the
// first one as if nobody were listening.
bool Connect(int fd, const sockaddr_un& address, Clock::time_point deadline)
{
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return true;
        if ((errno != EAGAIN && errno != EINTR) || RemainingMs(deadline) == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

}

InstanceLock::~InstanceLock()
{
    if (mThread.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t ignored = write(mWakeFds[1], &stop, 1);
        mThread.join();
    }
    if (mListenFd >= 0)
        unlink(mSocketPath.c_str());
    CloseFd(mListenFd);
    CloseFd(mWakeFds[0]);
    CloseFd(mWakeFds[1]);
    CloseFd(mLockFd);
}

bool InstanceLock::Acquire(const std::string& name)
{
    const std::string folder = Folders::GetRuntimeFolder();
    if (folder.empty())
        return true;
    mSocketPath = folder + "/" + name + ".sock";
    mLockFd = open((folder + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (mLockFd < 0)
        return true;
    if (flock(mLockFd, LOCK_EX | LOCK_NB) == 0)
        return true;
    // Only a lock that another process holds makes this a later instance; a lock that cannot be
    // taken at all (no locks on that file system) must not end the program as if it had run.
    const bool heldElsewhere = errno == EWOULDBLOCK;
    CloseFd(mLockFd);
    return !heldElsewhere;
}

bool InstanceLock::Listen(Handler handler)
{
    sockaddr_un address{};
    if (mLockFd < 0 || mListenFd >= 0 || !MakeAddress(mSocketPath, address))
        return false;
    // We hold the lock, so a socket file left here belongs to an instance that has ended.
    unlink(mSocketPath.c_str());
    mListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mListenFd < 0 || bind(mListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(mListenFd, 4) != 0 || pipe2(mWakeFds, O_CLOEXEC) != 0) {
        CloseFd(mListenFd);
        return false;
    }
    mHandler = std::move(handler);
    mThread = std::thread([this] { Serve(); });
    return true;
}

void InstanceLock::Serve()
{
    for (;;) {
        pollfd waits[2] = {{mListenFd, POLLIN, 0}, {mWakeFds[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents)
            return;
        const int connection = accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            // Out of descriptors the socket stays readable: pause (or stop) instead of spinning.
            if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
                pollfd wake{mWakeFds[0], POLLIN, 0};
                if (poll(&wake, 1, 100) > 0)
                    return;
            }
            continue;
        }
        TakeOne(connection);
        close(connection);
    }
}

void InstanceLock::TakeOne(int connection)
{
    if (!PeerIsSameUser(connection))
        return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kGiveUpMs);
    std::uint32_t length = 0;
    // A peer that stalls must not hold up the listener's end for the whole deadline.
    const int stop = mWakeFds[0];
    if (!Transfer(connection, reinterpret_cast<char*>(&length), sizeof length, POLLIN, deadline, stop) ||
        length > kMaxMessageBytes)
        return;
    std::string text(length, '\0');
    if (!Transfer(connection, text.data(), length, POLLIN, deadline, stop))
        return;
    char answer = mHandler && mHandler(text) ? kTaken : kNotTaken;
    Transfer(connection, &answer, 1, POLLOUT, deadline, stop);
}

InstanceLock::ForwardResult InstanceLock::Forward(const std::string& name, const std::string& commandLine, int giveUpMs)
{
    const std::string folder = Folders::GetRuntimeFolder();
    sockaddr_un address{};
    if (folder.empty() || commandLine.size() > kMaxMessageBytes || !MakeAddress(folder + "/" + name + ".sock", address))
        return ForwardResult::Failed;
    const auto deadline = Clock::now() + std::chrono::milliseconds(giveUpMs);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return ForwardResult::Failed;
    bool sent = Connect(fd, address, deadline) && PeerIsSameUser(fd);
    const std::uint32_t length = std::uint32_t(commandLine.size());
    std::vector<char> message(sizeof length + commandLine.size());
    std::memcpy(message.data(), &length, sizeof length);
    std::memcpy(message.data() + sizeof length, commandLine.data(), commandLine.size());
    sent = sent && Transfer(fd, message.data(), message.size(), POLLOUT, deadline);
    char answer = 0;
    sent = sent && Transfer(fd, &answer, 1, POLLIN, deadline);
    CloseFd(fd);
    if (!sent)
        return ForwardResult::Failed;
    return answer == kTaken ? ForwardResult::HandedOver : answer == kNotTaken ? ForwardResult::NotTaken : ForwardResult::Failed;
}

}
