#pragma once
// One running instance per user: a lock file held with flock, and a Unix socket beside it on
// which the first instance takes the command lines of later ones (length-prefixed, at most
// 64 KiB, from the same user only). Both live in $XDG_RUNTIME_DIR, else /tmp/quendra-UID.
// Only a first instance with its window takes a command line over: one that runs a quiet mode
// says so, and the later one then runs on its own (nothing would answer it otherwise).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace Platform::Instance {

inline constexpr std::uint32_t kMaxMessageBytes = 64 * 1024;
inline constexpr int kGiveUpMs = 5000;

class InstanceLock {
public:
    // true when the command line was taken over (the first instance has its window).
    using Handler = std::function<bool(const std::string& commandLine)>;

    enum class ForwardResult {
        HandedOver,   // the first instance took it: the later one has nothing left to do
        NotTaken,     // the first instance runs without its window
        Failed,       // nobody listening, no answer in time, or the message too long
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes "<folder>/<name>.lock": true when this process holds it (the first instance), and
    // also when no private folder exists to hold a lock in.
    bool Acquire(const std::string& name);
    // After Acquire: false when no lock could be held at all (no private folder, no lock file),
    // so that more than one instance may run.
    bool IsGuarding() const { return mLockFd >= 0; }
    // The first instance takes forwarded command lines on a thread of its own from now on.
    bool Listen(Handler handler);
    // A later instance offers its command line to the first one, waiting at most giveUpMs.
    static ForwardResult Forward(const std::string& name, const std::string& commandLine, int giveUpMs = kGiveUpMs);

    const std::string& GetSocketPath() const { return mSocketPath; }

private:
    void Serve();
    void TakeOne(int connection);

    std::string mSocketPath;
    int mLockFd = -1;
    int mListenFd = -1;
    int mWakeFds[2] = {-1, -1};
    Handler mHandler;
    std::thread mThread;
};

}
