#pragma once
// What the tests need on the program's side of a MIDI backend: a listener that collects and
// reassembles what arrives, and ports opened by name.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Midi/MidiBackend.h"
#include "Platform/Midi/MidiBytes.h"

namespace MidiTest {

using Bytes = std::vector<std::uint8_t>;
using namespace Platform::Midi;

inline constexpr auto kEventWait = std::chrono::seconds(10);

struct Received {
    Bytes bytes;
    std::uint32_t timeMs = 0;
};

// Reassembles SysEx chunks into whole messages, as the device link does.
class Collector : public MidiInputListener {
public:
    void OnShortMessage(std::uint32_t packed, std::uint32_t timeMs) override
    {
        std::lock_guard lock(mMutex);
        mMessages.push_back({UnpackShortMessage(packed), timeMs});
        mArrived.notify_all();
    }

    // As the device link does: the message under way has a hole and is dropped, up to its F7.
    void OnInputLost() override
    {
        std::lock_guard lock(mMutex);
        mPending.clear();
        mSkipping = true;
        ++mLost;
    }

    int Lost() const
    {
        std::lock_guard lock(mMutex);
        return mLost;
    }

    void OnDisconnected() override
    {
        std::lock_guard lock(mMutex);
        ++mGone;
        mArrived.notify_all();
    }
    int Gone() const
    {
        std::lock_guard lock(mMutex);
        return mGone;
    }
    // True once the device was said to have gone `times` times (its port, then its client).
    bool WaitForGone(int times = 1)
    {
        std::unique_lock lock(mMutex);
        return mArrived.wait_for(lock, kEventWait, [&] { return mGone >= times; });
    }

    void OnSysExChunk(std::span<const std::uint8_t> chunk, bool complete, std::uint32_t timeMs) override
    {
        std::lock_guard lock(mMutex);
        mChunkSizes.push_back(chunk.size());
        if (mSkipping && !chunk.empty() && chunk.front() == kSysExStart)
            mSkipping = false;
        if (mSkipping)
            return;
        mPending.insert(mPending.end(), chunk.begin(), chunk.end());
        if (!complete)
            return;
        mMessages.push_back({std::move(mPending), timeMs});
        mPending.clear();
        mArrived.notify_all();
    }

    // True once at least `count` messages have arrived.
    bool WaitFor(std::size_t count)
    {
        std::unique_lock lock(mMutex);
        return mArrived.wait_for(lock, kEventWait, [&] { return mMessages.size() >= count; });
    }

    std::vector<Bytes> Messages() const
    {
        std::lock_guard lock(mMutex);
        std::vector<Bytes> all;
        for (const auto& message : mMessages)
            all.push_back(message.bytes);
        return all;
    }

    std::vector<Received> WithTimes() const
    {
        std::lock_guard lock(mMutex);
        return mMessages;
    }

    std::vector<std::size_t> ChunkSizes() const
    {
        std::lock_guard lock(mMutex);
        return mChunkSizes;
    }

private:
    mutable std::mutex mMutex;
    std::condition_variable mArrived;
    std::vector<Received> mMessages;
    std::vector<std::size_t> mChunkSizes;
    Bytes mPending;
    bool mSkipping = false;
    int mLost = 0;
    int mGone = 0;
};

// Another process that holds what `hold` takes (a port lock, an open port) until the holder
// ends; `hold` returns what must stay alive, or null when it could not take it.
class ChildHolder {
public:
    explicit ChildHolder(const std::function<std::shared_ptr<void>()>& hold)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        mChild = fork();
        if (mChild == 0) {
            close(ready[0]);
            close(release[1]);
            const std::shared_ptr<void> held = hold();
            const char got = held ? 1 : 0;
            [[maybe_unused]] ssize_t w = write(ready[1], &got, 1);
            char ignored;
            [[maybe_unused]] ssize_t r = read(release[0], &ignored, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        mRelease = release[1];
        char got = 0;
        mHeld = read(ready[0], &got, 1) == 1 && got == 1;
        close(ready[0]);
    }
    ~ChildHolder() { End(); }
    ChildHolder(const ChildHolder&) = delete;
    ChildHolder& operator=(const ChildHolder&) = delete;

    bool Held() const { return mHeld; }
    pid_t Pid() const { return mChild; }
    void End()
    {
        if (mChild <= 0)
            return;
        close(mRelease);
        int status = 0;
        waitpid(mChild, &status, 0);
        mChild = -1;
    }

private:
    pid_t mChild = -1;
    int mRelease = -1;
    bool mHeld = false;
};

inline std::size_t IndexOf(const std::vector<std::string>& names, const std::string& name)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return i;
    return names.size();
}

// A started input and an output of the given names, or a test failure.
struct PortPair {
    Collector collector;
    std::unique_ptr<MidiInput> input;
    std::unique_ptr<MidiOutput> output;

    PortPair(MidiBackend& backend, const std::string& inName, const std::string& outName)
    {
        EXPECT_EQ(backend.OpenInput(IndexOf(backend.InputNames(), inName), collector, input), MidiResult::Ok) << inName;
        EXPECT_EQ(backend.OpenOutput(IndexOf(backend.OutputNames(), outName), output), MidiResult::Ok) << outName;
        if (input) {
            EXPECT_EQ(input->Start(), MidiResult::Ok);
        }
    }
    ~PortPair()
    {
        if (input)
            input->Close();
    }

    MidiResult Send(const Bytes& bytes) { return output->SendLongAndWait(bytes, kEventWait); }
};

inline std::string Hex(const Bytes& bytes)
{
    std::string text;
    char buffer[4];
    for (const auto byte : bytes) {
        std::snprintf(buffer, sizeof buffer, text.empty() ? "%02X" : " %02X", byte);
        text += buffer;
    }
    return text;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

}
