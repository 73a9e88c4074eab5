#include "Platform/Midi/Alsa/PortLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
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

std::mutex gFoldersMutex;
std::vector<std::string> gFolders;

std::vector<std::string> LockFolders();

}

std::vector<std::string> PortLock::FoldersInUse()
{
    return LockFolders();
}

namespace {

std::vector<std::string> LockFolders()
{
    {
        std::lock_guard lock(gFoldersMutex);
        if (!gFolders.empty())
            return gFolders;
    }
    return {"/run/lock", Folders::GetRuntimeFolder()};
}

bool IsWritableFolder(const std::string& folder)
{
    struct stat info {};
    return !folder.empty() && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           access(folder.c_str(), W_OK | X_OK) == 0;
}

// The lock file, made if missing. In a sticky folder the kernel may refuse O_CREAT on another
// user's file even to root (fs.protected_regular), so an existing file is opened without it, for
// writing where this user may and else for reading (flock works on either); a symbolic link is
// never followed. -1 when it cannot be had.
int OpenLockFile(const std::string& path, bool& writable)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        writable = true;
        int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) {
            writable = false;
            fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd >= 0 || errno != ENOENT)
            return fd;
        writable = true;
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Whatever the umask: other users must be able to open it to find it held.
            fchmod(fd, 0644);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        // Made by another process just now: opened as an existing one.
    }
    return -1;
}

// The pid that holds a flock on the file, from the kernel's own table: right even when the holder
// could not write its pid into a file that another user made.
int FlockHolder(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return 0;
    char inode[64];
    std::snprintf(inode, sizeof inode, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, kind, advisory, mode, device;
        int pid = 0;
        if (words >> number >> kind && kind == "->")
            continue; // a waiter
        if (kind == "FLOCK" && words >> advisory >> mode >> pid >> device && device == inode && pid > 0)
            return pid;
    }
    return 0;
}

}

void PortLock::UseFolders(std::vector<std::string> folders)
{
    std::lock_guard lock(gFoldersMutex);
    gFolders = std::move(folders);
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
    const std::vector<std::string> folders = LockFolders();
    std::string folder;
    for (std::size_t i = 0; i < folders.size() && folder.empty(); ++i) {
        if (IsWritableFolder(folders[i]) || (i + 1 == folders.size() && !folders[i].empty()))
            folder = folders[i];
    }
    if (folder.empty())
        return true;
    bool writable = false;
    const int fd = OpenLockFile(PathFor(folder, direction, key), writable);
    if (fd < 0) {
        // A file there that this user cannot open may well be another user's lock.
        return errno == ENOENT;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        mFd = fd;
        // Who holds it, for the message of whoever finds it held.
        const std::string pid = std::to_string(getpid()) + "\n";
        if (writable && ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const auto written = pwrite(fd, pid.data(), pid.size(), 0);
        }
        return true;
    }
    // Only a holder makes the port busy; a file system without locks must not hide the keyboard.
    const bool held = errno == EWOULDBLOCK;
    if (held && holder) {
        *holder = FlockHolder(fd);
        char text[16] = {};
        const ssize_t got = *holder > 0 ? 0 : pread(fd, text, sizeof text - 1, 0);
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
