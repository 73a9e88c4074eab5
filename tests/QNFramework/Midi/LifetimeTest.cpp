#include <gtest/gtest.h>

#include <thread>

#include "QNFramework/Midi/LinkTestSupport.h"

namespace {

using namespace LinkTest;

using LifetimeTest = LinkFixture;

Bytes NoteOn(int i)
{
    return {0x90, static_cast<std::uint8_t>(i & 0x7F), static_cast<std::uint8_t>((i >> 7) & 0x7F)};
}

TEST_F(LifetimeTest, LinkDroppedInsideAReceiverEndsOnThePoolThread)
{
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    Handle capture = OpenCapture(L"tolvar");
    Handle render = OpenRender(L"tolvar");
    log->OnReceive([&] {
        capture = nullptr;
        render = nullptr;
        link->RemoveClient(RCPtr<LNotificationReceiver>(log), L"NID_MIDI_DATA_CAPTURED");
        link = nullptr;
    });
    ASSERT_EQ(device.Play(NoteOn(1)), MidiResult::Ok);
    EXPECT_TRUE(WaitUntilLinkGone());
}

TEST_F(LifetimeTest, LinkDroppedWithMessagesStillQueued)
{
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    Handle capture = OpenCapture(L"tolvar");
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(device.Play(i % 10 ? NoteOn(i) : SysEx(300)), MidiResult::Ok);
    capture = nullptr;
    link->RemoveClient(RCPtr<LNotificationReceiver>(log), L"NID_MIDI_DATA_CAPTURED");
    link = nullptr;
    EXPECT_TRUE(WaitUntilLinkGone());
}

// Closing a port waits for input calls that are running, and those take the link's lock:
// a port released on the pool thread while input streams in must not hang.
TEST_F(LifetimeTest, PortReleasedInsideAReceiverWhileInputStreams)
{
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    Handle capture = OpenCapture(L"tolvar");
    std::atomic<bool> released{false};
    log->OnReceive([&] {
        if (!released.exchange(true))
            capture = nullptr;
    });
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(device.Play(NoteOn(i)), MidiResult::Ok);
    ASSERT_TRUE(log->WaitFor(1));
    ASSERT_TRUE(backend->Flush());

    // Input goes on once somebody asks for the port again.
    log->OnReceive(nullptr);
    const Handle again = OpenCapture(L"tolvar");
    ASSERT_EQ(device.Play({0xF0, 0x7D, 0xF7}), MidiResult::Ok);
    EXPECT_TRUE(log->WaitForLast({0xF0, 0x7D, 0xF7}));
}

// Ports asked for and released on one thread, sends on another and input from the device, all
// at once; input reaches the held port in the order it was played.
TEST_F(LifetimeTest, OpeningSendingAndCapturingAtOnce)
{
    constexpr int kCount = 300;
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    const Handle capture = OpenCapture(L"tolvar");
    const Handle render = OpenRender(L"tolvar");

    std::thread opener([&] {
        for (int i = 0; i < kCount; ++i) {
            Handle in, out;
            EXPECT_EQ(link->OpenCapturePort(L"tolvar", in), S_OK);
            EXPECT_EQ(link->OpenRenderPort(L"TOLVAR", out), S_OK);
            Handle other;
            EXPECT_EQ(link->OpenCapturePort(L"absent", other), E_FAIL);
        }
    });
    std::thread sender([&] {
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(Send(render, i % 3 ? NoteOn(i) : SysEx(40)), i % 3 ? 3 : 40);
    });
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(device.Play(i % 5 ? NoteOn(i) : SysEx(260, static_cast<std::uint8_t>(i & 0x7F))), MidiResult::Ok);
    opener.join();
    sender.join();

    ASSERT_TRUE(log->WaitFor(kCount));
    const std::vector<Bytes> captured = log->Messages();
    ASSERT_EQ(captured.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(captured[i], i % 5 ? NoteOn(i) : SysEx(260, static_cast<std::uint8_t>(i & 0x7F))) << i;
    ASSERT_TRUE(device.WaitForReceived(kCount));
}

}

namespace {

using namespace LinkTest;

// The last holder of a port lets go on one thread while another thread asks for the port again
// and drops it at once. Whoever lets go last must close the port: a port left listed with no
// holder outside the link would keep the link alive for good. Each round has a link of its own,
// which must be gone once both threads are done.
TEST(PortLifetime, PortTakenUpAgainWhileItsLastHolderLetsGo)
{
    constexpr int kRounds = 3000;
    auto backend = std::make_shared<VirtualMidiBackend>();
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    for (int round = 0; round < kRounds; ++round) {
        auto gone = std::make_shared<std::promise<void>>();
        std::future<void> linkGone = gone->get_future();
        RCPtr<LMidiComm> link = LMidiComm::Create(
            std::shared_ptr<Platform::Midi::MidiBackend>(backend.get(), [gone, keep = backend](auto*) {
                gone->set_value();
            }));
        const bool capture = round % 2 == 0;
        const auto open = [&](Handle& port) {
            return capture ? link->OpenCapturePort(L"tolvar", port) : link->OpenRenderPort(L"tolvar", port);
        };
        Handle first;
        ASSERT_EQ(open(first), S_OK);

        std::atomic<int> ready{0};
        std::thread other([&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {}
            Handle again;
            EXPECT_EQ(open(again), S_OK);
        });
        ready.fetch_add(1);
        while (ready.load() < 2) {}
        // Let go at a slightly different moment in each round.
        for (std::atomic<int> spin{0}; spin.load(std::memory_order_relaxed) < round % 97 * 8;
             spin.fetch_add(1, std::memory_order_relaxed)) {}
        first = nullptr;
        other.join();

        link = nullptr;
        ASSERT_EQ(linkGone.wait_for(kEventWait), std::future_status::ready) << "round " << round;
    }
}

}
