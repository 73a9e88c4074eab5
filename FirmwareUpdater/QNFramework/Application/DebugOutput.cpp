#include "QNFramework/Application/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Net/UdpSender.h"
#include "QNFramework/Utilities/Storage/CommandLineArguments.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {
namespace {

// Narrow text is UTF-8 already; wide text is cut at a zero, as the framework's wide strings are.
const std::string& AsUtf8(const std::string& text)
{
    return text;
}

std::string AsUtf8(const std::wstring& text)
{
    return ToUtf8(text.c_str());
}

constexpr const char* kOptionName = "-DEBUG_CONSOLE";
constexpr const char* kOptionWithPort = "-DEBUG_CONSOLE:";

}

template <class T>
std::streamsize basic_debugbuf<T>::xsputn(const T* text, std::streamsize count)
{
    if (count <= 0)
        return 0;
    std::streamsize taken = 0;
    while (taken < count) {
        if (Pending() >= kPiece)
            sync();
        const std::streamsize room = kPiece - Pending();
        const std::streamsize piece = std::min(room, count - taken);
        std::basic_stringbuf<T>::xsputn(text + taken, piece);
        taken += piece;
    }
    return count;
}

template <class T>
int basic_debugbuf<T>::sync()
{
    const std::basic_string<T> text = this->str();
    this->str({});
    mOwner.Deliver(AsUtf8(text));
    return 0;
}

template class basic_debugbuf<char>;
template class basic_debugbuf<wchar_t>;

DebugOutput::DebugOutput()
    : mSender(std::make_unique<Platform::Net::UdpSender>()),
      mNarrowDebugStream(*this),
      mWideDebugStream(*this),
      mNarrowStream(&mNarrowDebugStream),
      mWideStream(&mWideDebugStream)
{
}

DebugOutput::~DebugOutput() = default;

void DebugOutput::SetUdpTarget(const char* host, int port)
{
    if (host)
        mHost = host;
    mPort = port > 65535 ? -1 : port;
}

void DebugOutput::OpenConsole()
{
    mConsole = true;
    mNarrowDebugStream.setf(std::ios_base::unitbuf);
    mWideDebugStream.setf(std::ios_base::unitbuf);
}

void DebugOutput::ApplyCommandLine(const std::string& line)
{
    // Like every option it counts only where an argument begins, never inside a path or value.
    std::string text;
    for (const ArgumentSpan& argument : SplitCommandLine(line.data(), line.size())) {
        if (line.compare(argument.begin, std::strlen(kOptionName), kOptionName) == 0) {
            text = line.substr(argument.begin, argument.end - argument.begin);
            break;
        }
    }
    if (text.empty())
        return;
    if (text.compare(0, std::strlen(kOptionWithPort), kOptionWithPort) != 0) {
        OpenConsole();
        return;
    }
    const std::size_t s = std::strlen(kOptionWithPort);
    const std::size_t blank = text.size();
    const std::size_t colon = text.find(':', s);
    const std::size_t e = colon != std::string::npos ? colon : blank;
    // A port of fewer than two characters opens nothing at all.
    if (e < s + 2)
        return;
    // A number past any port (or past int) is no port; strtol saturates where atoi would wrap.
    const long number = std::strtol(text.substr(s, e - s).c_str(), nullptr, 10);
    const int port = number < 0 || number > 65535 ? -1 : int(number);
    const std::string host = e + 1 < blank ? text.substr(e + 1, blank - e - 1) : std::string();
    SetUdpTarget(host.empty() ? nullptr : host.c_str(), port);
}

void DebugOutput::Deliver(const std::string& utf8)
{
    std::lock_guard lock(mDeliverMutex);
    if (mPort > 0) {
        SendUdp(utf8);
        return;
    }
    if (utf8.empty())
        return;
    if (mConsole) {
        // Whatever stdio holds goes first, so the pieces keep their order on stderr.
        std::fflush(stdout);
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
        return;
    }
    if (mDebuggerSink)
        mDebuggerSink(utf8);
}

// The destination is fixed by the first piece; a failed socket is tried again on the next.
void DebugOutput::SendUdp(const std::string& utf8)
{
    if (!mSender->IsOpen()) {
        const std::string address = Platform::Net::ResolveIPv4(mHost);
        if (!mSender->Open(address, mPort))
            return;
        const std::string opening[] = {"*** APPLICATION Launched on ", address, "***\n"};
        for (const std::string& datagram : opening)
            mSender->Send(datagram.data(), datagram.size());
    }
    if (!utf8.empty())
        mSender->Send(utf8.data(), utf8.size());
}

DebugOutput& GetDebugOutput()
{
    static DebugOutput output;
    return output;
}

}
