#include <gtest/gtest.h>

#include <future>

#include "QNFramework/Midi/LinkTestSupport.h"
#include "support/HeldBackend.h"
#include "support/StallingClock.h"

namespace {

using namespace LinkTest;

using SendTest = LinkFixture;

TEST_F(SendTest, ResultIsTheMessageLengthOrTheBytesSent)
{
    struct Case {
        Bytes sent;
        std::int32_t result;
        Bytes received;
    };
    const Case cases[] = {
        {SysEx(20), 20, SysEx(20)},
        {SysEx(1000, 0x55), 1000, SysEx(1000, 0x55)},
        {{0x90, 0x40, 0x7F}, 3, {0x90, 0x40, 0x7F}},
        {{0xC1, 0x07}, 2, {0xC1, 0x07}},
        {{0xF8}, 1, {0xF8}},
        {{0xF2, 0x10, 0x20}, 3, {0xF2, 0x10, 0x20}},
        // At most three bytes of a short message go out.
        {{0x90, 0x40, 0x7F, 0x55}, 3, {0x90, 0x40, 0x7F}},
        // Data that starts with no status byte goes out as it is.
        {{0x01, 0x02, 0x03}, 3, {0x01, 0x02, 0x03}},
    };
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    const Handle port = OpenRender(L"tolvar");
    for (const Case& c : cases)
        EXPECT_EQ(Send(port, c.sent), c.result);
    ASSERT_TRUE(device.WaitForReceived(std::size(cases)));
    const std::vector<Bytes> received = device.Received();
    ASSERT_EQ(received.size(), std::size(cases));
    for (std::size_t i = 0; i < received.size(); ++i)
        EXPECT_EQ(received[i], cases[i].received) << i;
}

TEST_F(SendTest, RefusesWhatIsNoRenderPortOfThisLinkAndEmptyData)
{
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    const Handle render = OpenRender(L"tolvar");
    const Handle capture = OpenCapture(L"tolvar");
    const RCPtr<LMidiComm> other = LMidiComm::Create(backend);
    Handle foreign;
    ASSERT_EQ(other->OpenRenderPort(L"tolvar", foreign), S_OK);

    EXPECT_EQ(Send(nullptr, {0x90, 0x40, 0x7F}), E_INVALIDARG);
    EXPECT_EQ(Send(capture, {0x90, 0x40, 0x7F}), E_INVALIDARG);
    EXPECT_EQ(Send(foreign, {0x90, 0x40, 0x7F}), E_INVALIDARG);
    EXPECT_EQ(Send(render, {}), E_INVALIDARG);
    EXPECT_TRUE(backend->Flush());
    EXPECT_TRUE(device.Received().empty());
}

// A send that times out must leave the backend nothing of the caller's: the device gets the
// bytes whole even though the caller's buffer is gone by then.
TEST_F(SendTest, TimedOutLongMessageStillGoesOutWholeAndTheNextSendWorks)
{
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    const Handle port = OpenRender(L"tolvar");
    link->SetSendWait(20);
    device.Hold();
    {
        auto message = std::make_unique<Array<signed char>>(Message(SysEx(600, 0x22)));
        EXPECT_EQ(link->Send(port, *message), E_FAIL);
        message->SetCount(0);
    }
    ASSERT_TRUE(device.WaitUntilHeld());
    device.Release();
    link->SetSendWait(LMidiComm::kSendWaitMs);
    EXPECT_EQ(Send(port, SysEx(30)), 30);
    ASSERT_TRUE(device.WaitForReceived(2));
    EXPECT_EQ(device.Received(), (std::vector<Bytes>{SysEx(600, 0x22), SysEx(30)}));
}

// A stop of the program while a long message goes out is not the backend's silence: the thread
// that reports the message out did not run either. A send whose wait a stop carried past its end
// (by the link's wait clock; the stop is a jump of it) gets a fresh wait and ends as sent; one
// whose message never goes out still fails after it. Such a stop failed the send.
TEST_F(SendTest, AStopOfTheProgramDuringALongSendIsNoFailure)
{
    const struct {
        std::uint32_t pastTheEndMs; // how far past the send wait's end the stop ends
        bool goesOut;
        std::int32_t result;
    } cases[] = {
        {200, true, 30},
        {2000, true, 30},
        {200, false, E_FAIL},
    };
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    const Handle port = OpenRender(L"tolvar");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pastTheEndMs) + " ms past, " + (c.goesOut ? "goes out" : "never goes out"));
        const auto clock = std::make_shared<QNTest::StallingClock>();
        link->SetWaitClock(clock);
        device.Hold();
        auto sent = std::async(std::launch::async, [&] { return Send(port, SysEx(30)); });
        ASSERT_TRUE(device.WaitUntilHeld());
        EXPECT_TRUE(clock->StallWhileWaiting(std::chrono::milliseconds(LMidiComm::kSendWaitMs + c.pastTheEndMs)))
            << "the send gave up at once";
        if (c.goesOut)
            device.Release();
        EXPECT_EQ(sent.get(), c.result);
        device.Release();
        link->SetWaitClock(nullptr);
    }
    ASSERT_TRUE(device.WaitForReceived(std::size(cases)));
}

using QNTest::HeldBackend;

// A completion that reached the program but waits for the backend's thread when the send's time
// is up (the program stopped across the wait's end, however little past it) is heard: the send
// ends as sent. One that reports a failure fails the send, as a time-out does.
TEST_F(SendTest, ASendEndsAsItsCompletionSaysEvenPastTheWaitsEnd)
{
    const struct {
        const char* what;
        bool unplugged; // the device goes before the backend's thread reaches the send
        std::int32_t result;
    } cases[] = {
        {"the completion waits in the queue as the time runs out", false, 30},
        {"the device went before its bytes could go out", true, E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDevice device(*backend, "Tolvar", "Tolvar");
        const Handle port = OpenRender(L"tolvar");
        const auto clock = std::make_shared<QNTest::StallingClock>();
        link->SetWaitClock(clock);
        HeldBackend held(*backend);
        auto sent = std::async(std::launch::async, [&] { return Send(port, SysEx(30)); });
        if (c.unplugged) {
            ASSERT_TRUE(backend->WaitForQueued(1, kEventWait));
            device.Remove();
        } else {
            // 50 ms past the end: too little to count as a stop.
            ASSERT_TRUE(clock->JumpWhileWaiting(std::chrono::milliseconds(LMidiComm::kSendWaitMs + 50)));
            // The send, then the settle's marker, wait behind the held thread.
            ASSERT_TRUE(backend->WaitForQueued(2, kEventWait)) << "the send gave up without a settle";
        }
        held.Release();
        EXPECT_EQ(sent.get(), c.result);
        link->SetWaitClock(nullptr);
    }
}

// Every message that had reached the capture ports when the call was made is delivered to the
// receivers when it returns, however long the backend's thread, and then the link's own delivery
// thread, kept it.
TEST_F(SendTest, DeliverWhatArrivedReturnsOnceTheMessagesBeforeItAreDelivered)
{
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    const Handle capture = OpenCapture(L"tolvar");
    std::promise<void> receiverFree;
    auto receiverFreed = receiverFree.get_future().share();
    log->OnReceive([receiverFreed] { receiverFreed.wait(); });
    HeldBackend held(*backend);
    device.Play({0xF0, 0x43, 0x10, 0xF7});
    device.Play({0x90, 0x40, 0x7F});
    auto delivered = std::async(std::launch::async, [&] { return link->DeliverWhatArrived(); });
    ASSERT_TRUE(backend->WaitForQueued(3, kEventWait));
    EXPECT_EQ(delivered.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    held.Release();
    // The backend has handed both on; the receiver still holds the first.
    EXPECT_EQ(delivered.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    receiverFree.set_value();
    EXPECT_EQ(delivered.get(), S_OK);
    EXPECT_EQ(log->Messages(), (std::vector<Bytes>{{0xF0, 0x43, 0x10, 0xF7}, {0x90, 0x40, 0x7F}}));
    log->OnReceive(nullptr);
}

}
