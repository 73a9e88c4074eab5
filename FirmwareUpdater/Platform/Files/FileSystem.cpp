#include "Platform/Files/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Files {
namespace {

char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// One character of UTF-8 text: its lead byte and the continuation bytes after it.
std::size_t CharacterLength(const std::string& text, std::size_t at)
{
    std::size_t n = 1;
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// "*" any run of characters, "?" one character, anything else itself (ASCII case ignored).
// Brackets and backslashes are plain characters, as in the framework's patterns.
bool MatchesWildcard(const std::string& pattern, const std::string& name)
{
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += CharacterLength(name, n);
        } else if (p < pattern.size() && FoldCase(pattern[p]) == FoldCase(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            starN += CharacterLength(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}

// Anything but a regular file is refused before it is opened: opening a device can act on it (a
// watchdog starts its count, a serial line raises its control lines). What the path names may
// change in between, so the open is still made without blocking, a terminal never becomes the
// controlling one, and only a regular file is kept, in blocking mode.
int Open(const std::string& path, const OpenOptions& options)
{
    struct stat named{};
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
        return -1;
    int flags = (options.readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (options.create)
        flags |= options.exclusive ? O_CREAT | O_EXCL : O_CREAT;
    int fd;
    do
        fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat status{};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

std::int64_t Read(int fd, void* buffer, std::size_t count)
{
    ssize_t n;
    do
        n = ::read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

std::int64_t Write(int fd, const void* buffer, std::size_t count)
{
    const char* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += std::size_t(n);
    }
    return std::int64_t(done);
}

std::int64_t Seek(int fd, std::int64_t offset, int whence)
{
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (whence < 0 || whence > 2)
        return -1;
    return ::lseek(fd, off_t(offset), kWhence[whence]);
}

bool GetSize(int fd, std::int64_t& size)
{
    struct stat status{};
    if (::fstat(fd, &status) != 0)
        return false;
    size = status.st_size;
    return true;
}

PathKind GetPathKind(const std::string& path)
{
    if (path.empty())
        return PathKind::Missing;
    struct stat status{};
    if (::stat(path.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? PathKind::Folder : PathKind::File;
    // Only these say that nothing is there; a refused search says nothing of the file.
    return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? PathKind::Missing : PathKind::Unreachable;
}

bool Remove(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool MakeFolder(const std::string& path)
{
    return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

bool ListFolder(const std::string& folder, const std::string& pattern, std::vector<FolderEntry>& out)
{
    out.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return false;
    const bool all = pattern == "*.*";
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return false;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!all && !MatchesWildcard(pattern, name))
            continue;
        struct stat status{};
        const bool isFolder = ::fstatat(::dirfd(dir.get()), name.c_str(), &status, 0) == 0 &&
                              S_ISDIR(status.st_mode);
        out.push_back({name, isFolder});
    }
    std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

bool GetRealPath(const std::string& path, std::string& out)
{
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    if (!resolved)
        return false;
    out = resolved.get();
    return true;
}

std::string GetProgramPath()
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (std::size_t(n) < buffer.size()) {
            buffer.resize(std::size_t(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}
