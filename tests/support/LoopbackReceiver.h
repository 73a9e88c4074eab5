#pragma once
// A UDP socket on 127.0.0.1 that a test reads datagrams from (debug output over UDP).
#include <string>

namespace QNTest {

class LoopbackReceiver {
public:
    LoopbackReceiver();
    ~LoopbackReceiver();
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

    int Port() const { return mPort; }
    // The next datagram; empty after 10 s without one.
    std::string Next();
    // True when no datagram is waiting.
    bool Idle();

private:
    int mSocket = -1;
    int mPort = 0;
};

}
