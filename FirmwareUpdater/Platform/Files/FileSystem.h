#pragma once
// The file-system calls that File and the application services are written against: descriptors
// opened by UTF-8 path, folders, wildcard listings and the program's own path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Files {

struct OpenOptions {
    bool readWrite = false; // else read only
    bool create = false;    // create a missing file (read and write permission)
    bool exclusive = false; // with create: fail when the file exists
};

// A descriptor, or -1. A folder, pipe or device is refused: only regular files are opened.
int Open(const std::string& path, const OpenOptions& options);
void Close(int fd);

// Interrupted calls are retried. Read answers up to count bytes (0 at the end), Write all of
// them; -1 when the system refuses.
std::int64_t Read(int fd, void* buffer, std::size_t count);
std::int64_t Write(int fd, const void* buffer, std::size_t count);
// whence 0 start, 1 current, 2 end; the new position or -1.
std::int64_t Seek(int fd, std::int64_t offset, int whence);
bool GetSize(int fd, std::int64_t& size);

enum class PathKind {
    Missing,
    Folder,
    File,        // anything else that exists
    Unreachable, // a folder on the way may not be entered (or the system would not say)
};
PathKind GetPathKind(const std::string& path);

bool Remove(const std::string& path);
bool MakeFolder(const std::string& path);

struct FolderEntry {
    std::string name;
    bool isFolder = false;
};
// The entries of a folder whose names match a wildcard pattern ("*" and "?", case ignored;
// "*.*" matches every name), in name order. false when the folder cannot be read.
bool ListFolder(const std::string& folder, const std::string& pattern, std::vector<FolderEntry>& out);

// The absolute path with links resolved; false when the path cannot be resolved.
bool GetRealPath(const std::string& path, std::string& out);
// The running program's file; empty when the system does not say.
std::string GetProgramPath();

}
