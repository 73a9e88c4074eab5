/*
 * Resolves host names to dotted IPv4 text and sends UDP datagrams to one fixed IPv4 destination.
 * Open checks the address and port, stores them as a sockaddr_in in a byte buffer and makes a new
 * socket. Send then writes each datagram there and ignores any error.
 */
#include "Platform/Net/UdpSender.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace Platform::Net {
namespace {

bool LookUp(const std::string& host, std::string& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // An empty host fails at once, with no lookup. Otherwise only the first IPv4 result is used.
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(found);
    if (ok)
        address = text;
    return ok;
}

}

std::string ResolveIPv4(const std::string& host)
{
    std::string address;
    if (LookUp(host, address))
        return address;
    char name[256] = {};
    // The buffer starts zero-filled and gets one byte less than its size, so the name stays
    // terminated even when it is cut short.
    if (gethostname(name, sizeof name - 1) == 0 && LookUp(name, address))
        return address;
    return "127.0.0.1";
}

UdpSender::~UdpSender()
{
    if (mSocket >= 0)
        close(mSocket);
}

bool UdpSender::Open(const std::string& address, int port)
{
    static_assert(sizeof(sockaddr_in) <= sizeof(mDestination));
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(static_cast<std::uint16_t>(port));
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &destination.sin_addr) != 1)
        return false;
    std::memcpy(mDestination, &destination, sizeof destination);
    // The old socket is closed only after the new destination parses, so a failed Open leaves the
    // previous sender working.
    if (mSocket >= 0)
        close(mSocket);
    mSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return mSocket >= 0;
}

void UdpSender::Send(const char* data, std::size_t size)
{
    if (mSocket < 0)
        return;
    sendto(mSocket, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(mDestination), sizeof(sockaddr_in));
}

}
