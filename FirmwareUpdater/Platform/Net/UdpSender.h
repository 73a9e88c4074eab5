#pragma once
// A UDP datagram sender to one IPv4 destination, for the debug log. Send errors are dropped.
#include <cstddef>
#include <string>

namespace Platform::Net {

// The dotted IPv4 address of a host name or address text; with an empty host, or when it
// cannot be resolved, this machine's own name is tried, then "127.0.0.1".
std::string ResolveIPv4(const std::string& host);

class UdpSender {
public:
    UdpSender() = default;
    ~UdpSender();
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    // false when the address is not a dotted IPv4 address or no socket can be made.
    bool Open(const std::string& address, int port);
    bool IsOpen() const { return mSocket >= 0; }
    void Send(const char* data, std::size_t size);

private:
    int mSocket = -1;
    unsigned char mDestination[16] = {}; // a sockaddr_in
};

}
