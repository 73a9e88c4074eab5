#pragma once
// A file the simulated keyboard writes its log or record to. It is opened without waiting, so a
// FIFO that nobody reads is refused at once instead of holding up the program for good.
#include <string>
#include <string_view>

namespace Platform::Midi {

class SimOutputFile {
public:
    SimOutputFile() = default;
    ~SimOutputFile();
    SimOutputFile(const SimOutputFile&) = delete;
    SimOutputFile& operator=(const SimOutputFile&) = delete;

    // Opens `path` emptied (closing what was open); false with a sentence in `error`.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return mFd >= 0; }
    // Writes all of `bytes`; the first failure is reported on stderr and closes the file.
    void Write(std::string_view bytes);
    void Close();

private:
    std::string mPath;
    int mFd = -1;
};

}
