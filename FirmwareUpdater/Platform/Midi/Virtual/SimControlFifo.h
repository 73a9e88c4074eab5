#pragma once
// A named pipe that plays the user's hands for the simulated keyboard: every line written to it
// is handed, trimmed, to a callback on the pipe's own reader thread.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Platform::Midi {

class SimControlFifo {
public:
    using LineHandler = std::function<void(const std::string& line)>;

    // Creates the FIFO, or takes over one that no run holds, and starts reading; the run holds it
    // (an flock) until it ends, and removes it then. Null with a reason on failure; `heldElsewhere`
    // is set when another run holds it.
    static std::unique_ptr<SimControlFifo> Open(const std::string& path, LineHandler onLine, std::string& error,
                                                bool& heldElsewhere);
    ~SimControlFifo();
    SimControlFifo(const SimControlFifo&) = delete;
    SimControlFifo& operator=(const SimControlFifo&) = delete;

    // Hands every whole line written by now to the callback, on the calling thread (the reader
    // thread does the same whenever the pipe has something).
    void ReadNow();

private:
    SimControlFifo(std::string path, int fifo, int wake, LineHandler onLine);
    void Run();

    std::string mPath;
    int mFifo;
    int mWake;
    LineHandler mOnLine;
    // One reader at a time; what it has read of a line not yet whole.
    std::mutex mReadMutex;
    std::string mPending;
    // Set while the rest of an overlong line is still coming: it is no command either.
    bool mSkipping = false;
    std::thread mThread;
};

}
