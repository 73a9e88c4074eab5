#include "Platform/Midi/Alsa/PortLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "Platform/Folders/Folders.h"

namespace Platform::Midi {
namespace {

// Port names come from device firmware; long ones are cut and told apart by a hash so that the
// file name stays below NAME_MAX.
constexpr std::size_t kMaxEscaped = 160;

std::uint64_t Fnv1a(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string Escape(const std::string& name)
{
    std::string out;
    for (const unsigned char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (plain) {
            out += char(c);
            continue;
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
    }
    if (out.size() > kMaxEscaped) {
        char hash[20];
        std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a(name)));
        out = out.substr(0, kMaxEscaped) + hash;
    }
    return out;
}

}

PortLock::PortLock(PortLock&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}

PortLock& PortLock::operator=(PortLock&& other) noexcept
{
    if (this != &other) {
        Release();
        mFd = std::exchange(other.mFd, -1);
    }
    return *this;
}

std::string PortLock::PathFor(const std::string& folder, PortDirection direction, const std::string& key)
{
    return folder + (direction == PortDirection::Input ? "/midi-in-" : "/midi-out-") + Escape(key) + ".lock";
}

bool PortLock::Acquire(PortDirection direction, const std::string& key, int* holder)
{
    Release();
    if (holder)
        *holder = 0;
    const std::string folder = Folders::GetRuntimeFolder();
    if (folder.empty())
        return true;
    const int fd = open(PathFor(folder, direction, key).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        mFd = fd;
        // Who holds it, for the message of whoever finds it held.
        const std::string pid = std::to_string(getpid()) + "\n";
        if (ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const auto written = pwrite(fd, pid.data(), pid.size(), 0);
        }
        return true;
    }
    // Only a holder makes the port busy; a file system without locks must not hide the keyboard.
    const bool held = errno == EWOULDBLOCK;
    if (held && holder) {
        char text[16] = {};
        const ssize_t got = pread(fd, text, sizeof text - 1, 0);
        int pid = 0;
        if (got > 0 && std::sscanf(text, "%d", &pid) == 1 && pid > 0)
            *holder = pid;
    }
    close(fd);
    return !held;
}

void PortLock::Release()
{
    if (mFd >= 0)
        close(mFd);
    mFd = -1;
}

}
