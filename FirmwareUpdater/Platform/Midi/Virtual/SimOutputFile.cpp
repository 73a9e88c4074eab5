/*
 * Wraps a POSIX file descriptor for the simulator's log or record. Open creates or empties the
 * file without blocking and then switches it back to blocking writes. Write loops until every byte
 * is out and retries on EINTR; on any other failure it reports once on stderr and closes, so later
 * writes do nothing. Close may be called any number of times, and both Open and the destructor
 * call it.
 */
#include "Platform/Midi/Virtual/SimOutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace Platform::Midi {

SimOutputFile::~SimOutputFile()
{
    Close();
}

bool SimOutputFile::Open(const std::string& path, std::string& error)
{
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + path + ": " +
                (errno == ENXIO ? std::string("it is a FIFO that nobody reads") : std::strerror(errno));
        return false;
    }
    // Once open, a FIFO's reader is waited for like a slow disk, so no line is lost.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    mPath = path;
    mFd = fd;
    return true;
}

void SimOutputFile::Write(std::string_view bytes)
{
    while (mFd >= 0 && !bytes.empty()) {
        const ssize_t written = ::write(mFd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A zero-byte write is also treated as a failure, so the loop cannot spin without making
        // progress.
        if (written <= 0) {
            std::cerr << "QN_SIM_KEYBOARD: writing " << mPath << " failed: " << std::strerror(errno)
                      << "; nothing more is written to it\n";
            Close();
            return;
        }
        // A partial write drops what was written and loops on the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void SimOutputFile::Close()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
}

}
