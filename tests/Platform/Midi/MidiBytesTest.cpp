/*
 * Tests the byte helpers the MIDI backends share, the wait on a long send, and CallGate's closing.
 * Short messages are covered by their length per status byte, and packing into a 32-bit word and
 * back. A SysEx stream is split into chunks that must join back into the stream. LateOutput is a
 * MidiOutput stub that keeps the completion instead of calling it, so SendLongAndWait times out
 * and the completion can be fired later. The CallGate tests use a mutex and condition variable to
 * hold calls at known points while another thread closes the gate.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/Midi/CallGate.h"
#include "Platform/Midi/MidiBackend.h"
#include "Platform/Midi/MidiBytes.h"
#include "Platform/Midi/MidiTestSupport.h"

namespace {

using namespace Platform::Midi;
using MidiTest::Bytes;

TEST(MidiBytes, ShortMessageLengths)
{
    // Bytes below 0x80 count as 1, 0xF0 and 0xF7 give 0 since a SysEx has no fixed length, and
    // 0xF6 and 0xF8 to 0xFF stand alone as 1.
    const struct {
        std::uint8_t status;
        int length;
    } cases[] = {
        {0x00, 1}, {0x7F, 1}, {0x80, 3}, {0x9F, 3}, {0xB0, 3}, {0xBF, 3}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3},
        {0xEF, 3}, {0xF0, 0}, {0xF7, 0}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF4, 2}, {0xF5, 2}, {0xF6, 1},
        {0xF8, 1}, {0xFF, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortMessageLength(c.status), c.length) << std::hex << int(c.status);
}

TEST(MidiBytes, PackingKeepsTheBytesTheStatusCallsFor)
{
    const struct {
        Bytes bytes;
        std::uint32_t packed;
    } cases[] = {
        {{0x90, 0x40, 0x7F}, 0x007F4090},
        {{0xC0, 0x05}, 0x000005C0},
        {{0xF8}, 0x000000F8},
        {{0xF2, 0x01, 0x02}, 0x000201F2},
    };
    // The status byte goes in the low byte and data bytes above it, for example 90 40 7F packs to
    // 0x007F4090. Unpacking must give back the same bytes.
    for (const auto& c : cases) {
        EXPECT_EQ(PackShortMessage(c.bytes), c.packed);
        EXPECT_EQ(UnpackShortMessage(c.packed), c.bytes);
    }
    // Bytes beyond the status byte's length are not part of the message.
    EXPECT_EQ(UnpackShortMessage(0x1234F8), Bytes{0xF8});
}

// Builds a SysEx of `size` bytes filled with 0x11 between F0 and F7. Both markers survive only
// when size is at least 2.
Bytes SysEx(std::size_t size)
{
    Bytes bytes(size, 0x11);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

TEST(MidiBytes, SysExChunks)
{
    const struct {
        const char* what;
        Bytes stream;
        std::vector<std::pair<std::size_t, bool>> chunks; // size, complete
    } cases[] = {
        {"300 bytes", SysEx(300), {{256, false}, {44, true}}},
        {"exactly 256", SysEx(256), {{256, true}}},
        {"257", SysEx(257), {{256, false}, {1, true}}},
        {"two messages", MidiTest::Concat({SysEx(22), SysEx(26)}), {{22, true}, {26, true}}},
        {"no end", Bytes{0xF0, 0x01, 0x02}, {{3, false}}},
        {"tail of a message", Bytes{0x01, 0xF7}, {{2, true}}},
        {"empty", Bytes{}, {}},
    };
    // Chunks hold at most 256 bytes, so 300 splits as 256 + 44 with only the last marked complete.
    // Each F7 ends a chunk, as with two messages of 22 and 26. A stream with no F7 yields one
    // incomplete chunk, and an empty stream yields no call. Joining the chunks must rebuild the
    // stream exactly.
    for (const auto& c : cases) {
        std::vector<std::pair<std::size_t, bool>> chunks;
        Bytes joined;
        ForEachSysExChunk(c.stream, [&](std::span<const std::uint8_t> chunk, bool complete) {
            chunks.emplace_back(chunk.size(), complete);
            joined.insert(joined.end(), chunk.begin(), chunk.end());
        });
        EXPECT_EQ(chunks, c.chunks) << c.what;
        EXPECT_EQ(joined, c.stream) << c.what;
    }
}

// A send whose completion comes only when the test says so, from another thread.
class LateOutput : public MidiOutput {
public:
    const std::string& Name() const override { return mName; }
    bool IsConnected() const override { return true; }
    MidiResult SendShort(std::uint32_t) override { return MidiResult::Ok; }
    // Copies the bytes and stores the completion without calling it while still reporting Ok. The
    // fields are public so the test can fire the completion itself.
    MidiResult SendLong(std::span<const std::uint8_t> bytes, Completion done) override
    {
        mCopy.assign(bytes.begin(), bytes.end());
        mDone = std::move(done);
        return MidiResult::Ok;
    }
    void Close() override {}

    std::string mName = "late";
    Bytes mCopy;
    Completion mDone;
};

TEST(MidiOutput, WaitTimesOutAndALateCompletionIsHarmless)
{
    LateOutput output;
    {
        auto bytes = std::make_unique<Bytes>(SysEx(40));
        // A 1 ms wait times out because nothing ever completes the send.
        EXPECT_EQ(output.SendLongAndWait(*bytes, std::chrono::milliseconds(1)), MidiResult::TimedOut);
    } // the caller's bytes are gone; the output works on its own copy
    // The completion fires from another thread after the wait has given up. It must not crash, and
    // the output's copy must still match the bytes sent.
    std::thread late([&] { output.mDone(MidiResult::Ok); });
    late.join();
    EXPECT_EQ(output.mCopy, SysEx(40));
}

TEST(CallGate, CloseWaitsForARunningCallButNotForItsOwnCaller)
{
    // The gate starts open.
    CallGate gate(true);
    std::mutex mutex;
    std::condition_variable cv;
    bool inside = false, release = false;
    std::atomic<bool> finished{false};
    std::thread caller([&] {
        gate.Call([&] {
            std::unique_lock lock(mutex);
            inside = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            finished = true;
        });
    });
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return inside; });
    }
    // Close runs while the caller is held inside Call. It must not return before that call sets
    // finished.
    std::thread closer([&] {
        gate.Close();
        EXPECT_TRUE(finished.load()) << "Close returned while the call was still running";
    });
    {
        std::lock_guard lock(mutex);
        release = true;
        cv.notify_all();
    }
    caller.join();
    closer.join();
    // Once closed, Call returns false without running the function.
    EXPECT_FALSE(gate.Call([] { ADD_FAILURE() << "called through a closed gate"; }));

    gate.Open();
    // Closing from within a call through the same gate must return, and that call still counts as
    // made.
    EXPECT_TRUE(gate.Call([&] { gate.Close(); })); // from inside: must not wait for itself
    EXPECT_FALSE(gate.IsOpen());
}

// The virtual backend tells a listener of a removed port from the remover's thread while its own
// thread may be delivering to it: the first call's end once let Close return while the second
// still ran, and the listener was destroyed under it. Calls from two threads now take turns.
TEST(CallGate, CloseWaitsForCallsFromTwoThreads)
{
    // The order of the threads varies between runs, so the check is repeated 50 times.
    for (int round = 0; round < 50; ++round) {
        CallGate gate(true);
        std::mutex mutex;
        std::condition_variable cv;
        bool firstInside = false, releaseFirst = false, releaseSecond = false, closed = false;
        std::atomic<bool> secondTrying{false}, secondRunning{false};
        const auto wait = [&](const bool& flag) {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return flag; });
        };
        const auto set = [&](bool& flag) {
            std::lock_guard lock(mutex);
            flag = true;
            cv.notify_all();
        };
        std::thread first([&] {
            gate.Call([&] {
                set(firstInside);
                wait(releaseFirst);
            });
        });
        wait(firstInside);
        // The second thread tries to enter while the first is still inside.
        std::thread second([&] {
            secondTrying = true;
            gate.Call([&] {
                secondRunning = true;
                wait(releaseSecond);
                secondRunning = false;
            });
        });
        // Spins until the second thread has begun its Call, so that releasing the first leaves it
        // entering or about to enter.
        while (!secondTrying)
            std::this_thread::yield();
        set(releaseFirst);
        std::thread closer([&] {
            gate.Close();
            // Close must not return while the second call is still running.
            EXPECT_FALSE(secondRunning.load()) << "Close returned while a call was still running, round " << round;
            set(closed);
        });
        {
            // Rightly, Close waits for the second call, which waits for this release.
            std::unique_lock lock(mutex);
            // Gives Close up to 20 ms. The second call is still held here, so closed should stay
            // false until releaseSecond is set below.
            cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return closed; });
        }
        set(releaseSecond);
        first.join();
        second.join();
        closer.join();
        // Stops after the first failing round so one fault is not reported 50 times.
        if (HasFailure())
            return;
    }
}

}
