#pragma once
// A display test's set-up opens the display afresh for each test. On a heavily loaded machine the
// X server at times refuses a connection made just after this process closed its last ones (seen
// with every core busy); the set-up then tries again for a while instead of failing the test.
#include <chrono>
#include <thread>

namespace QNTest {

// Calls `open` until it answers something true or ten seconds have passed; its last answer.
template <typename Open>
auto OpenWithRetry(Open open)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto result = open();
    while (!result && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        result = open();
    }
    return result;
}

}
