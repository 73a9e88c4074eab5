#pragma once
// Keeps a MIDI port to one process at a time, as the system ports the updater was designed for
// do: the sequencer lets any number of programs talk to a keyboard, and two updaters sending to
// one keyboard in the middle of a transfer would ruin it. An advisory lock file per device port
// and direction, held while the port is open, in a folder that every user of the machine meets
// (/run/lock; the user's runtime folder where that is missing or not writable), so that a run
// with sudo and the user's own run exclude each other too. The holder's pid is named.
#include <string>
#include <vector>

namespace Platform::Midi {

enum class PortDirection { Input, Output };

class PortLock {
public:
    PortLock() = default;
    ~PortLock() { Release(); }
    PortLock(PortLock&& other) noexcept;
    PortLock& operator=(PortLock&& other) noexcept;
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // false when another open of the port holds it, in this process or another; `holder` is then
    // the holder's pid, or 0 when the file does not say. `key` names the device's port (any text).
    // A lock file that cannot be opened (another user's that this one may not read, or not a
    // plain file) counts as held. Without any folder to lock in the port opens unguarded.
    bool Acquire(PortDirection direction, const std::string& key, int* holder = nullptr);
    void Release();
    bool IsHeld() const { return mFd >= 0; }

    // The lock file of a port: the key is escaped so that any key makes one file name.
    static std::string PathFor(const std::string& folder, PortDirection direction, const std::string& key);

    // The folders tried in order: the first that exists and may be written to takes the locks,
    // and the last is taken even so (the user's private one). Empty: /run/lock, then the runtime
    // folder. For tests, which must not meet the locks of real runs.
    static void UseFolders(std::vector<std::string> folders);
    static std::vector<std::string> FoldersInUse();

private:
    int mFd = -1;
};

}
