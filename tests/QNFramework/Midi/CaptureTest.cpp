#include <gtest/gtest.h>

#include "QNFramework/Midi/LinkTestSupport.h"

namespace {

using namespace LinkTest;

using CaptureTest = LinkFixture;

// An empty chunk stands for input that the system lost before it reached the port.
using Chunk = Bytes;

// The message cut into chunks of `size` bytes, as a backend hands it over.
std::vector<Chunk> Cut(const Bytes& message, std::size_t size = 256)
{
    std::vector<Chunk> chunks;
    for (std::size_t at = 0; at < message.size(); at += size) {
        chunks.emplace_back(message.begin() + at, message.begin() + std::min(message.size(), at + size));
    }
    return chunks;
}

std::vector<Chunk> Join(std::initializer_list<std::vector<Chunk>> parts)
{
    std::vector<Chunk> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// F0 and `size - 1` data bytes: a message that never ends.
Bytes Unterminated(std::size_t size)
{
    Bytes bytes(size, 0x22);
    bytes.front() = 0xF0;
    return bytes;
}

TEST_F(CaptureTest, SysExChunksAreReassembledIntoWholeMessages)
{
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        std::vector<Bytes> delivered;
    };
    const Case cases[] = {
        {"300 bytes as 256 + 44", Cut(SysEx(300)), {SysEx(300)}},
        {"256 bytes that end in F7 at once", Cut(SysEx(256)), {SysEx(256)}},
        {"one message per F7", {{0xF0, 0x01, 0xF7}, {0xF0, 0x02, 0xF7}}, {{0xF0, 0x01, 0xF7}, {0xF0, 0x02, 0xF7}}},
        {"a complete chunk that continues nothing", {{0x01, 0x02, 0xF7}}, {}},
        {"an unfinished chunk that continues nothing", {{0x01, 0x02}, {0x03, 0xF7}}, {}},
        {"an empty chunk", {{}}, {}},
        {"F0 starts afresh after a lost F7", {{0xF0, 0x01, 0x02}, {0xF0, 0x05, 0xF7}}, {{0xF0, 0x05, 0xF7}}},
        {"F0 starts afresh mid-message",
         {{0xF0, 0x01}, {0xF0, 0x02}, {0x03, 0xF7}},
         {{0xF0, 0x02, 0x03, 0xF7}}},
        {"F0 inside a chunk starts afresh", {{0xF0, 0x01, 0xF0, 0x02, 0xF7}}, {{0xF0, 0x02, 0xF7}}},
        {"two messages in one chunk",
         {{0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}},
         {{0xF0, 0x01, 0xF7}, {0xF0, 0x02, 0xF7}}},
        {"real-time bytes inside stand on their own",
         {{0xF0, 0x01, 0xF8, 0x02}, {0xFE, 0x03, 0xF7}},
         {{0xF8}, {0xFE}, {0xF0, 0x01, 0x02, 0x03, 0xF7}}},
        {"a stray real-time byte between messages", {{0xFA}}, {{0xFA}}},
        {"another status byte ends the message unfinished",
         {{0xF0, 0x01, 0x90, 0x40, 0x7F}, {0x02, 0xF7}},
         {}},
        {"a stray F7 inside ends nothing", {{0xF7, 0xF0, 0x01, 0xF7}}, {{0xF0, 0x01, 0xF7}}},
        {"64 KiB is the most", Cut(SysEx(65536)), {SysEx(65536)}},
        {"one byte more is dropped with its tail", Join({Cut(SysEx(65537)), Cut(SysEx(5))}), {SysEx(5)}},
        {"input lost in the middle drops the message under way",
         {{0xF0, 0x01, 0x02}, {}, {0x03, 0xF7}, {0xF0, 0x05, 0xF7}},
         {{0xF0, 0x05, 0xF7}}},
        {"a message that never ends is dropped",
         Join({Cut(Unterminated(70000)), {{0x03, 0x04, 0xF7}}, Cut(SysEx(6))}),
         {SysEx(6)}},
    };
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    const Handle handle = OpenCapture(L"tolvar");
    const RCPtr<LMidiCapturePort> port = RCPtr<LMidiCapturePort>::DynamicCast(handle);
    ASSERT_TRUE(port);

    std::size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Chunk& chunk : c.chunks) {
            if (chunk.empty())
                link->OnInputLost(*port);
            else
                link->OnSysExChunk(*port, chunk, 7);
        }
        // Delivery keeps the order of capture: once this arrives, everything before it has.
        link->OnShortMessage(*port, 0xF8, 0);
        const std::size_t expected = seen + c.delivered.size() + 1;
        ASSERT_TRUE(log->WaitFor(expected));
        const std::vector<Bytes> all = log->Messages();
        ASSERT_EQ(all.size(), expected);
        const std::vector<Bytes> delivered(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end() - 1);
        EXPECT_EQ(delivered.size(), c.delivered.size());
        EXPECT_TRUE(delivered == c.delivered);
        seen = expected;
    }
}

TEST_F(CaptureTest, ShortMessagesCarryTheirLengthAndTimeStamp)
{
    struct Case {
        Bytes bytes;
        std::uint64_t atMs;
        std::uint32_t timestamp;
    };
    const Case cases[] = {
        {{0x90, 0x40, 0x7F}, 1250, 250}, // note on
        {{0xC0, 0x05}, 1300, 300},       // program change
        {{0xF8}, 1301, 301},             // clock
        {{0xF2, 0x10, 0x20}, 1400, 400}, // song position keeps its data bytes
        {{0xF1, 0x31}, 1400, 400},       // time code quarter frame
    };
    FakeDevice device(*backend, "MIDIIN2 (Tolvar)", "MIDIOUT2 (Tolvar)");
    *now = 1000; // the input starts here
    const Handle port = OpenCapture(L"tolvar");
    for (const Case& c : cases) {
        *now = c.atMs;
        ASSERT_EQ(device.Play(c.bytes), MidiResult::Ok);
        ASSERT_TRUE(backend->Flush());
    }
    ASSERT_TRUE(log->WaitFor(std::size(cases)));
    const std::vector<Captured> captured = log->All();
    ASSERT_EQ(captured.size(), std::size(cases));
    for (std::size_t i = 0; i < captured.size(); ++i) {
        EXPECT_EQ(captured[i].bytes, cases[i].bytes) << i;
        EXPECT_EQ(captured[i].timestamp, cases[i].timestamp) << i;
        EXPECT_EQ(captured[i].port, L"MIDIIN2 (Tolvar)") << i;
    }
}

TEST_F(CaptureTest, SysExFromTheDeviceArrivesWholeWithoutTimeStamp)
{
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    *now = 1000; // the input starts here
    const Handle port = OpenCapture(L"tolvar");
    *now = 5000;
    // The backend cuts these into 256 + 44, 256 and 3 + 4 (a stray tail that starts nothing).
    ASSERT_EQ(device.Play(SysEx(300, 0x33)), MidiResult::Ok);
    ASSERT_EQ(device.Play(SysEx(256, 0x44)), MidiResult::Ok);
    ASSERT_EQ(device.Play({0xF0, 0x01, 0xF7, 0x05, 0x06, 0x07, 0xF7}), MidiResult::Ok);
    // A clock byte inside a message is a message of its own, stamped as short messages are.
    ASSERT_EQ(device.Play({0xF0, 0x02, 0xF8, 0x03, 0xF7}), MidiResult::Ok);
    ASSERT_TRUE(log->WaitFor(5));
    const std::vector<Captured> captured = log->All();
    ASSERT_EQ(captured.size(), 5u);
    EXPECT_EQ(captured[0].bytes, SysEx(300, 0x33));
    EXPECT_EQ(captured[1].bytes, SysEx(256, 0x44));
    EXPECT_EQ(captured[2].bytes, (Bytes{0xF0, 0x01, 0xF7}));
    EXPECT_EQ(captured[3].bytes, (Bytes{0xF8}));
    EXPECT_EQ(captured[3].timestamp, 4000u);
    EXPECT_EQ(captured[4].bytes, (Bytes{0xF0, 0x02, 0x03, 0xF7}));
    for (const int i : {0, 1, 2, 4}) {
        EXPECT_EQ(captured[i].timestamp, 0u) << i;
        EXPECT_EQ(captured[i].port, L"Tolvar") << i;
    }
}

}

namespace {

// A device that sends faster than the receivers take its messages once made the link queue every
// one of them, each queueing slower than the last: memory and time grew without bound. Past a
// backlog, short messages are dropped; the keyboard's SysEx answers still get through.
TEST_F(CaptureTest, AFloodWhileTheReceiverIsBusyIsCappedAndSysExStillArrives)
{
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    const Handle port = OpenCapture(L"tolvar");
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false, free = false;
    log->OnReceive([&] {
        std::unique_lock lock(mutex);
        busy = true;
        changed.notify_all();
        changed.wait(lock, [&] { return free; });
    });
    ASSERT_EQ(device.Play({0x90, 0x40, 0x7F}), MidiResult::Ok);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kEventWait, [&] { return busy; }));
    }
    constexpr int kFlood = 3 * LMidiComm::kMaxWaitingShortMessages;
    for (int i = 0; i < kFlood; ++i)
        ASSERT_EQ(device.Play({0xF8}), MidiResult::Ok);
    const Bytes answer = SysEx(13, 0x04);
    ASSERT_EQ(device.Play(answer), MidiResult::Ok);
    ASSERT_TRUE(backend->Flush());
    log->OnReceive(nullptr);
    {
        std::lock_guard lock(mutex);
        free = true;
        changed.notify_all();
    }
    ASSERT_TRUE(log->WaitForLast(answer));
    const std::size_t clocks = log->All().size() - 2;
    EXPECT_LE(clocks, static_cast<std::size_t>(LMidiComm::kMaxWaitingShortMessages));
    EXPECT_GT(clocks, 0u);
}

}
