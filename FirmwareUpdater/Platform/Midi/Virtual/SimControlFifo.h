#pragma once
// A named pipe that plays the user's hands for the simulated keyboard: every line written to it
// is handed, trimmed, to a callback on the pipe's own reader thread.
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Platform::Midi {

class SimControlFifo {
public:
    using LineHandler = std::function<void(const std::string& line)>;

    // Creates the FIFO (or takes an existing one) and starts reading; null with a reason on failure.
    static std::unique_ptr<SimControlFifo> Open(const std::string& path, LineHandler onLine, std::string& error);
    ~SimControlFifo();
    SimControlFifo(const SimControlFifo&) = delete;
    SimControlFifo& operator=(const SimControlFifo&) = delete;

private:
    SimControlFifo(std::string path, bool created, int fifo, int wake, LineHandler onLine);
    void Run();

    std::string mPath;
    bool mCreated;
    int mFifo;
    int mWake;
    LineHandler mOnLine;
    std::thread mThread;
};

}
