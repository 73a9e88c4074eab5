#pragma once
// What the device-link tests share: a receiver that collects "NID_MIDI_DATA_CAPTURED", a
// device made of virtual ports that the test plays, and a link over a private virtual backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Midi/Virtual/VirtualMidiBackend.h"
#include "QNFramework/Midi/MidiComm.h"
#include "QNFramework/Utilities/Storage/Array.h"
#include "support/Text.h"

namespace LinkTest {

using namespace QN;
using QNTest::Narrow;
using Platform::Midi::MidiResult;
using Platform::Midi::VirtualMidiBackend;
using Bytes = std::vector<std::uint8_t>;
using Handle = RCPtr<LRefCountedObject>;

inline constexpr auto kEventWait = std::chrono::seconds(10);

struct Captured {
    Bytes bytes;
    std::wstring port;
    std::uint32_t timestamp = 0;
    // "NID_MIDI_PORT_DISCONNECTED", heard by a log subscribed to it.
    bool disconnected = false;
};

inline Bytes BytesOf(const LMidiCaptureNotificationData& data)
{
    Bytes bytes;
    for (int i = 0; i < data.bytes.GetCount(); ++i)
        bytes.push_back(static_cast<std::uint8_t>(data.bytes[i]));
    return bytes;
}

inline Array<signed char> Message(const Bytes& bytes)
{
    Array<signed char> message;
    for (const std::uint8_t byte : bytes)
        message.AddItem(static_cast<signed char>(byte));
    return message;
}

// F0, `size - 2` copies of `fill`, F7.
inline Bytes SysEx(std::size_t size, std::uint8_t fill = 0x11)
{
    Bytes bytes(size, fill);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

// Keeps every captured message. An action set with OnReceive runs inside each delivery, on the
// link's pool thread; a message counts as arrived once its action is done.
class CaptureLog : public LNotificationReceiver {
public:
    using Action = std::function<void()>;

    static RCPtr<CaptureLog> Create() { return RCPtr<CaptureLog>(new CaptureLog); }

    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        const RCPtr<LMidiCaptureNotificationData> data = notification->GetDataAs<LMidiCaptureNotificationData>();
        Action action;
        {
            std::lock_guard lock(mMutex);
            const bool gone = data && data->disconnected;
            EXPECT_TRUE(notification->nid == GetNID(gone ? L"NID_MIDI_PORT_DISCONNECTED" : L"NID_MIDI_DATA_CAPTURED"));
            if (data)
                mCaptured.push_back({BytesOf(*data), data->portName.GetBuffer(), data->timestamp, gone});
            action = mAction;
        }
        if (action)
            action();
        std::lock_guard lock(mMutex);
        ++mHandled;
        mArrived.notify_all();
        return S_OK;
    }

    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, NID nid) override
    {
        return distributor->RemoveClient(RCPtr<LNotificationReceiver>(this), nid);
    }

    void OnReceive(Action action)
    {
        std::lock_guard lock(mMutex);
        mAction = std::move(action);
    }

    // True once at least `count` messages have arrived.
    bool WaitFor(std::size_t count)
    {
        std::unique_lock lock(mMutex);
        return mArrived.wait_for(lock, kEventWait, [&] { return mHandled >= count; });
    }

    // True once the last message handled is `bytes`.
    bool WaitForLast(const Bytes& bytes)
    {
        std::unique_lock lock(mMutex);
        return mArrived.wait_for(lock, kEventWait, [&] {
            return mHandled == mCaptured.size() && !mCaptured.empty() && mCaptured.back().bytes == bytes;
        });
    }

    // True once `count` disconnect notices have arrived.
    bool WaitForNotices(std::size_t count, std::chrono::seconds limit = kEventWait)
    {
        std::unique_lock lock(mMutex);
        return mArrived.wait_for(lock, limit, [&] {
            return mHandled == mCaptured.size() &&
                   std::size_t(std::count_if(mCaptured.begin(), mCaptured.end(),
                                             [](const Captured& c) { return c.disconnected; })) >= count;
        });
    }

    std::vector<Captured> All() const
    {
        std::lock_guard lock(mMutex);
        return mCaptured;
    }

    std::vector<Bytes> Messages() const
    {
        std::vector<Bytes> messages;
        for (const Captured& captured : All())
            messages.push_back(captured.bytes);
        return messages;
    }

private:
    CaptureLog() = default;

    mutable std::mutex mMutex;
    std::condition_variable mArrived;
    std::vector<Captured> mCaptured;
    std::size_t mHandled = 0;
    Action mAction;
};

// A device on the virtual backend: one input port the program reads and one output port whose
// receiver keeps what the program sends. Hold() makes the receiver wait until Release().
class FakeDevice {
public:
    FakeDevice(VirtualMidiBackend& backend, const std::string& inName, const std::string& outName)
        : mBackend(backend),
          mIn(backend.AddInputPort(inName)),
          mOut(backend.AddOutputPort(outName, [this](std::span<const std::uint8_t> bytes) { OnReceived(bytes); }))
    {
    }
    ~FakeDevice()
    {
        Release();
        Remove();
    }

    MidiResult Play(const Bytes& bytes) { return mBackend.SendFromDevice(mIn, bytes); }
    void Remove()
    {
        mBackend.RemovePort(mIn);
        mBackend.RemovePort(mOut);
    }

    void Hold()
    {
        std::lock_guard lock(mMutex);
        mHeld = true;
    }
    void Release()
    {
        std::lock_guard lock(mMutex);
        mHeld = false;
        mChanged.notify_all();
    }
    // True once the receiver is held inside a delivery.
    bool WaitUntilHeld()
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, kEventWait, [&] { return mWaiting; });
    }
    bool WaitForReceived(std::size_t count)
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, kEventWait, [&] { return mReceived.size() >= count; });
    }
    std::vector<Bytes> Received()
    {
        std::lock_guard lock(mMutex);
        return mReceived;
    }

private:
    void OnReceived(std::span<const std::uint8_t> bytes)
    {
        std::unique_lock lock(mMutex);
        mWaiting = true;
        mChanged.notify_all();
        mChanged.wait(lock, [&] { return !mHeld; });
        mWaiting = false;
        mReceived.emplace_back(bytes.begin(), bytes.end());
        mChanged.notify_all();
    }

    VirtualMidiBackend& mBackend;
    VirtualMidiBackend::PortId mIn;
    VirtualMidiBackend::PortId mOut;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Bytes> mReceived;
    bool mHeld = false;
    bool mWaiting = false;
};

// A private virtual backend with a clock the test moves, a link over it and a subscribed log.
// The link gets its own handle on the backend, which tells when the link has gone.
class LinkFixture : public ::testing::Test {
protected:
    LinkFixture()
        : backend(std::make_shared<VirtualMidiBackend>([now = now] { return now->load(); })),
          log(CaptureLog::Create())
    {
        auto gone = std::make_shared<std::promise<void>>();
        linkGone = gone->get_future();
        std::shared_ptr<Platform::Midi::MidiBackend> handle(backend.get(), [gone, keep = backend](auto*) {
            gone->set_value();
        });
        link = LMidiComm::Create(std::move(handle));
        link->AddClient(RCPtr<LNotificationReceiver>(log), L"NID_MIDI_DATA_CAPTURED");
    }
    // Every test ends with the link gone: its ports, pool and queued work must not keep it.
    ~LinkFixture() override
    {
        if (link)
            link->RemoveClient(RCPtr<LNotificationReceiver>(log), L"NID_MIDI_DATA_CAPTURED");
        link = nullptr;
        EXPECT_TRUE(WaitUntilLinkGone());
    }

    Handle OpenCapture(const wchar_t* name)
    {
        Handle port;
        EXPECT_EQ(link->OpenCapturePort(name, port), S_OK) << "capture " << Narrow(name);
        return port;
    }
    Handle OpenRender(const wchar_t* name)
    {
        Handle port;
        EXPECT_EQ(link->OpenRenderPort(name, port), S_OK) << "render " << Narrow(name);
        return port;
    }
    std::int32_t Send(const Handle& port, const Bytes& bytes) { return link->Send(port, Message(bytes)); }

    // True once the link has been destroyed.
    bool WaitUntilLinkGone() { return linkGone.wait_for(kEventWait) == std::future_status::ready; }

    // Milliseconds on the backend's clock; shared, since the backend may outlive the test.
    std::shared_ptr<std::atomic<std::uint64_t>> now = std::make_shared<std::atomic<std::uint64_t>>(1000);
    std::shared_ptr<VirtualMidiBackend> backend;
    RCPtr<CaptureLog> log;
    RCPtr<LMidiComm> link;
    std::future<void> linkGone;
};

}
