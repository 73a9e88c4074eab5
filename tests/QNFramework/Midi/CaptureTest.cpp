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

// The port stays listed across an unplug and is opened afresh on the device that comes back: the
// message the old device left unfinished must not be completed by the new one's bytes.
TEST_F(CaptureTest, AnUnplugDropsTheMessageUnderWay)
{
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    const Handle handle = OpenCapture(L"tolvar");
    const RCPtr<LMidiCapturePort> port = RCPtr<LMidiCapturePort>::DynamicCast(handle);
    ASSERT_TRUE(port);
    link->OnSysExChunk(*port, Bytes{0xF0, 0x01, 0x02}, 0);
    link->OnDisconnected(*port);
    link->OnSysExChunk(*port, Bytes{0x03, 0xF7}, 0);
    link->OnShortMessage(*port, 0xF8, 0);
    // Delivery keeps the order of capture: once the clock arrives, everything before it has.
    ASSERT_TRUE(log->WaitForLast({0xF8}));
    EXPECT_EQ(log->Messages(), std::vector<Bytes>{Bytes{0xF8}});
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

// Holds the receiver inside the delivery under way until Free(): what arrives meanwhile waits in
// the link's queue. The state is shared with the held delivery, which may still be leaving it.
class BusyReceiver {
public:
    explicit BusyReceiver(CaptureLog& log) : mLog(log)
    {
        log.OnReceive([state = mState] {
            std::unique_lock lock(state->mutex);
            state->busy = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->free; });
        });
    }
    ~BusyReceiver() { Free(); }

    bool WaitUntilBusy()
    {
        std::unique_lock lock(mState->mutex);
        return mState->changed.wait_for(lock, kEventWait, [&] { return mState->busy; });
    }
    void Free()
    {
        mLog.OnReceive(nullptr);
        std::lock_guard lock(mState->mutex);
        mState->free = true;
        mState->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool busy = false, free = false;
    };
    CaptureLog& mLog;
    const std::shared_ptr<State> mState = std::make_shared<State>();
};

// A device that sends faster than the receivers take its messages once made the link queue every
// one of them, each queueing slower than the last: memory and time grew without bound. Past a
// backlog, short messages are dropped, and SysEx past twice as many or past the byte budget; the
// keyboard's answer still gets through, and so does the notice that the device has gone (dropped
// by a full queue, it would leave the engine waiting out its whole time-out for an unplugged keyboard).
// Each row runs after the one before has been delivered: what was delivered no longer counts.
TEST_F(CaptureTest, AFloodWhileTheReceiverIsBusyIsCappedAndTheAnswerAndTheNoticeStillArrive)
{
    constexpr int kShort = LMidiComm::kMaxWaitingShortMessages;
    constexpr int kBudgetFor60000 = LMidiComm::kMaxWaitingSysExBytes / 60000;
    const struct {
        const char* device;
        Bytes message;
        int sent;
        int kept;
        bool answerKept;
    } cases[] = {
        {"Tolvar 1 clocks", {0xF8}, 2 * kShort, kShort, true},
        // Twice as many SysEx as short messages may wait: the answer behind them is one too many.
        {"Tolvar 2 small SysEx", {0xF0, 0x01, 0xF7}, 2 * kShort + 64, 2 * kShort, false},
        {"Tolvar 3 SysEx of 60,000 bytes", SysEx(60000, 0x22), 40, kBudgetFor60000, true},
        {"Tolvar 4 the budget again", SysEx(60000, 0x22), 40, kBudgetFor60000, true},
    };
    ASSERT_EQ(link->AddClient(RCPtr<LNotificationReceiver>(log), L"NID_MIDI_PORT_DISCONNECTED"), S_OK);
    const Bytes note = {0x90, 0x40, 0x7F}, answer = SysEx(13, 0x04);
    std::size_t seen = 0, notices = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        FakeDevice device(*backend, c.device, c.device);
        const Handle port = OpenCapture(QN::FromUtf8(c.device, QN::Utf8Errors::Stop).GetBuffer());
        BusyReceiver receiver(*log);
        ASSERT_EQ(device.Play(note), MidiResult::Ok);
        ASSERT_TRUE(receiver.WaitUntilBusy());
        for (int i = 0; i < c.sent; ++i)
            ASSERT_EQ(device.Play(c.message), MidiResult::Ok);
        ASSERT_EQ(device.Play(answer), MidiResult::Ok);
        ASSERT_TRUE(backend->Flush());
        device.Remove();
        receiver.Free();

        // Thousands of deliveries take seconds on a busy machine.
        ASSERT_TRUE(log->WaitForNotices(++notices, std::chrono::minutes(2)));
        const std::vector<Captured> all = log->All();
        const std::vector<Captured> row(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        ASSERT_GE(row.size(), 2u);
        EXPECT_EQ(row.front().bytes, note);
        EXPECT_TRUE(row.back().disconnected);
        EXPECT_EQ(QN::ToUtf8(row.back().port), c.device);
        const auto kept = std::count_if(row.begin(), row.end(), [&](const Captured& m) { return m.bytes == c.message; });
        // One port's input comes from one thread: the bounds hold exactly.
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(row[row.size() - 2].bytes == answer, c.answerKept);
        EXPECT_EQ(row.size(), std::size_t(1 + c.kept + (c.answerKept ? 1 : 0) + 1));
    }
    link->RemoveClient(RCPtr<LNotificationReceiver>(log), L"NID_MIDI_PORT_DISCONNECTED");
}

}
