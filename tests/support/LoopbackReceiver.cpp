#include "support/LoopbackReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace QNTest {

LoopbackReceiver::LoopbackReceiver()
{
    mSocket = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port stays zero, so the kernel picks a free port; getsockname then reads it back for
    // Port.
    bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
}

LoopbackReceiver::~LoopbackReceiver()
{
    close(mSocket);
}

std::string LoopbackReceiver::Next()
{
    pollfd wait{mSocket, POLLIN, 0};
    if (poll(&wait, 1, 10000) != 1)
        return {};
    char buffer[2048];
    const ssize_t got = recv(mSocket, buffer, sizeof buffer, 0);
    // A longer datagram is cut to 2048 bytes; a receive error yields empty text, as a timeout
    // does.
    return got > 0 ? std::string(buffer, std::size_t(got)) : std::string();
}

bool LoopbackReceiver::Idle()
{
    pollfd wait{mSocket, POLLIN, 0};
    return poll(&wait, 1, 0) == 0;
}

}
