#pragma once
// Keeps a MIDI port to one process at a time, as the system ports the updater was designed for
// do: the sequencer lets any number of programs talk to a keyboard, and two updaters sending to
// one keyboard in the middle of a transfer would ruin it. An advisory lock file per device port
// and direction in the runtime folder, held while the port is open; it names its holder's pid.
#include <string>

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
    // Without a private runtime folder there is nothing to lock in, and the port opens unguarded.
    bool Acquire(PortDirection direction, const std::string& key, int* holder = nullptr);
    void Release();
    bool IsHeld() const { return mFd >= 0; }

    // The lock file of a port: the key is escaped so that any key makes one file name.
    static std::string PathFor(const std::string& folder, PortDirection direction, const std::string& key);

private:
    int mFd = -1;
};

}
