#pragma once
// DebugOutput: the process's diagnostic text streams, narrow and wide. By default the text is
// dropped (tests may catch it); "-DEBUG_CONSOLE" sends it to stderr as UTF-8 and
// "-DEBUG_CONSOLE:port[:host]" as UDP datagrams. Text leaves in pieces of at most 1023 characters.
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

namespace Platform::Net {
class UdpSender;
}

namespace QN {

class DebugOutput;

// A string buffer that hands its text to its DebugOutput when flushed.
template <class T>
class basic_debugbuf : public std::basic_stringbuf<T> {
public:
    static constexpr std::streamsize kPiece = 1023;

    explicit basic_debugbuf(DebugOutput& owner) : mOwner(owner) {}
    ~basic_debugbuf() override { sync(); }

protected:
    std::streamsize xsputn(const T* text, std::streamsize count) override;
    int sync() override;

private:
    std::streamsize Pending() const { return this->pptr() - this->pbase(); }
    DebugOutput& mOwner;
};

template <class T>
class basic_dostream : public std::basic_ostream<T> {
public:
    explicit basic_dostream(DebugOutput& owner) : std::basic_ostream<T>(nullptr), mBuffer(owner)
    {
        this->init(&mBuffer);
    }
    ~basic_dostream() override { mBuffer.pubsync(); }

private:
    basic_debugbuf<T> mBuffer;
};

class DebugOutput {
public:
    // Where the default target's text goes; null drops it.
    using DebuggerSink = std::function<void(const std::string& utf8)>;

    DebugOutput();
    ~DebugOutput();
    DebugOutput(const DebugOutput&) = delete;
    DebugOutput& operator=(const DebugOutput&) = delete;

    std::ostream& Narrow() { return *mNarrowStream; }
    std::wostream& Wide() { return *mWideStream; }

    // Host null keeps the host; a port of 0 or below (or past 65535) keeps the default target.
    void SetUdpTarget(const char* host, int port);
    // Text goes to stderr as UTF-8 from now on, at once.
    void OpenConsole();
    // Reads "-DEBUG_CONSOLE" from the upper-cased 8-bit command line and sets the target.
    void ApplyCommandLine(const std::string& upperCommandLine);
    void SetDebuggerSink(DebuggerSink sink) { mDebuggerSink = std::move(sink); }

    const std::string& GetHost() const { return mHost; }
    int GetPort() const { return mPort; }
    bool IsConsoleOpen() const { return mConsole; }

    // One flushed piece of text, UTF-8. The first UDP piece ever opens the socket and sends the
    // three opening datagrams, even when the piece is empty. Pieces from several threads are
    // delivered one at a time (the streams themselves belong to one thread).
    void Deliver(const std::string& utf8);

private:
    void SendUdp(const std::string& utf8);

    // Declared before the streams: a stream flushes into them when it is destroyed.
    std::string mHost;
    int mPort = -1;
    bool mConsole = false;
    DebuggerSink mDebuggerSink;
    std::unique_ptr<Platform::Net::UdpSender> mSender;
    std::mutex mDeliverMutex;

    basic_dostream<char> mNarrowDebugStream;
    basic_dostream<wchar_t> mWideDebugStream;
    std::ostream* mNarrowStream;
    std::wostream* mWideStream;
};

// The process's one record.
DebugOutput& GetDebugOutput();

}
