#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "Platform/Midi/MidiTestSupport.h"
#include "Platform/Midi/Virtual/SimKeyboard.h"
#include "Platform/Midi/Virtual/VirtualMidiBackend.h"
#include "support/HeldBackend.h"

namespace {

using namespace MidiTest;
using PortId = VirtualMidiBackend::PortId;

// A device's output port that keeps what the program sent.
struct DeviceSink {
    std::mutex mutex;
    std::vector<Bytes> received;

    VirtualMidiBackend::Receiver Receiver()
    {
        return [this](std::span<const std::uint8_t> bytes) {
            std::lock_guard lock(mutex);
            received.emplace_back(bytes.begin(), bytes.end());
        };
    }
    std::vector<Bytes> Received()
    {
        std::lock_guard lock(mutex);
        return received;
    }
};

using QNTest::HeldBackend;

Bytes SysEx(std::size_t size, std::uint8_t fill = 0x11)
{
    Bytes bytes(size, fill);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

TEST(VirtualMidiBackend, PortsComeAndGoWhileOpenPortsKeepWorking)
{
    VirtualMidiBackend backend;
    DeviceSink sink;
    const PortId inA = backend.AddInputPort("A");
    const PortId outA = backend.AddOutputPort("A", sink.Receiver());
    const PortId inB = backend.AddInputPort("B");
    EXPECT_EQ(backend.InputNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(backend.OutputNames(), (std::vector<std::string>{"A"}));

    Collector collector;
    std::unique_ptr<MidiInput> input;
    ASSERT_EQ(backend.OpenInput(1, collector, input), MidiResult::Ok);
    EXPECT_EQ(input->Name(), "B");
    ASSERT_EQ(input->Start(), MidiResult::Ok);

    const auto seen = backend.Generation();
    backend.RemovePort(inA);
    backend.RemovePort(outA);
    EXPECT_TRUE(backend.WaitForChange(seen, kEventWait));
    EXPECT_EQ(backend.InputNames(), (std::vector<std::string>{"B"}));
    EXPECT_TRUE(backend.OutputNames().empty());
    backend.AddInputPort("C");
    EXPECT_EQ(backend.InputNames(), (std::vector<std::string>{"B", "C"}));

    EXPECT_EQ(backend.SendFromDevice(inB, Bytes{0x90, 0x40, 0x7F}), MidiResult::Ok);
    ASSERT_TRUE(collector.WaitFor(1));
    EXPECT_EQ(collector.Messages(), (std::vector<Bytes>{{0x90, 0x40, 0x7F}}));

    std::unique_ptr<MidiOutput> output;
    EXPECT_EQ(backend.OpenInput(2, collector, input), MidiResult::NoSuchPort);
    EXPECT_EQ(backend.OpenOutput(0, output), MidiResult::NoSuchPort);
}

TEST(VirtualMidiBackend, DeliversChunkedSysExAndStampedShortMessages)
{
    std::atomic<std::uint64_t> now{1000};
    VirtualMidiBackend backend([&] { return now.load(); });
    const PortId in = backend.AddInputPort("Dev");
    Collector collector;
    std::unique_ptr<MidiInput> input;
    ASSERT_EQ(backend.OpenInput(0, collector, input), MidiResult::Ok);
    ASSERT_EQ(input->Start(), MidiResult::Ok);
    now = 1250;

    const Bytes big = SysEx(300, 0x22);
    const Bytes exact = SysEx(256, 0x33);
    for (const Bytes& message : {big, exact, Bytes{0xC0, 0x05}, Bytes{0xF8}})
        ASSERT_EQ(backend.SendFromDevice(in, message), MidiResult::Ok);
    ASSERT_TRUE(collector.WaitFor(4));
    EXPECT_EQ(collector.Messages(), (std::vector<Bytes>{big, exact, {0xC0, 0x05}, {0xF8}}));
    EXPECT_EQ(collector.ChunkSizes(), (std::vector<std::size_t>{256, 44, 256}));
    EXPECT_EQ(collector.WithTimes()[2].timeMs, 250u);

    // Neither a half short message nor an empty one is a message.
    EXPECT_EQ(backend.SendFromDevice(in, Bytes{0x90, 0x40}), MidiResult::InvalidArgument);
    EXPECT_EQ(backend.SendFromDevice(in, Bytes{}), MidiResult::InvalidArgument);
    EXPECT_EQ(backend.SendFromDevice(in + 100, Bytes{0xF8}), MidiResult::NoSuchPort);
}

TEST(VirtualMidiBackend, NothingArrivesBeforeStartOrAfterStop)
{
    VirtualMidiBackend backend;
    const PortId in = backend.AddInputPort("Dev");
    Collector collector;
    std::unique_ptr<MidiInput> input;
    ASSERT_EQ(backend.OpenInput(0, collector, input), MidiResult::Ok);
    backend.SendFromDevice(in, Bytes{0xF8});
    ASSERT_TRUE(backend.Flush());
    ASSERT_EQ(input->Start(), MidiResult::Ok);
    backend.SendFromDevice(in, Bytes{0xFA});
    ASSERT_TRUE(backend.Flush());
    ASSERT_EQ(input->Stop(), MidiResult::Ok);
    backend.SendFromDevice(in, Bytes{0xFC});
    ASSERT_TRUE(backend.Flush());
    EXPECT_EQ(collector.Messages(), (std::vector<Bytes>{{0xFA}}));
}

TEST(VirtualMidiBackend, SendsAreCopiedBeforeTheCallReturns)
{
    VirtualMidiBackend backend;
    DeviceSink sink;
    backend.AddOutputPort("Dev", sink.Receiver());
    std::unique_ptr<MidiOutput> output;
    ASSERT_EQ(backend.OpenOutput(0, output), MidiResult::Ok);

    HeldBackend blocker(backend);
    {
        auto bytes = std::make_unique<Bytes>(SysEx(48, 0x44));
        EXPECT_EQ(output->SendLong(*bytes, nullptr), MidiResult::Ok);
        std::fill(bytes->begin(), bytes->end(), 0x00);
    } // freed while the send is still queued
    // A wait that times out leaves the backend with its own copy as well.
    {
        auto bytes = std::make_unique<Bytes>(SysEx(30, 0x55));
        EXPECT_EQ(output->SendLongAndWait(*bytes, std::chrono::milliseconds(1)), MidiResult::TimedOut);
    }
    EXPECT_EQ(output->SendShort(0x7F4090), MidiResult::Ok);
    EXPECT_EQ(output->SendShort(0x000040), MidiResult::InvalidArgument); // no status byte
    EXPECT_EQ(output->SendLong({}, nullptr), MidiResult::InvalidArgument);
    blocker.Release();
    ASSERT_TRUE(backend.Flush());
    EXPECT_EQ(sink.Received(), (std::vector<Bytes>{SysEx(48, 0x44), SysEx(30, 0x55), {0x90, 0x40, 0x7F}}));
}

TEST(VirtualMidiBackend, AVanishedDeviceFailsSendsAndStopsInput)
{
    VirtualMidiBackend backend;
    DeviceSink sink;
    const PortId in = backend.AddInputPort("Dev");
    const PortId out = backend.AddOutputPort("Dev", sink.Receiver());
    PortPair ports(backend, "Dev", "Dev");
    EXPECT_TRUE(ports.input->IsConnected());
    EXPECT_TRUE(ports.output->IsConnected());

    // One send is still queued when the device goes.
    HeldBackend blocker(backend);
    std::mutex mutex;
    std::optional<MidiResult> late;
    ASSERT_EQ(ports.output->SendLong(SysEx(10), [&](MidiResult r) {
        std::lock_guard lock(mutex);
        late = r;
    }),
              MidiResult::Ok);
    backend.RemovePort(in);
    backend.RemovePort(out);
    blocker.Release();
    ASSERT_TRUE(backend.Flush());
    EXPECT_EQ(late, MidiResult::Disconnected);
    EXPECT_FALSE(ports.input->IsConnected());
    EXPECT_FALSE(ports.output->IsConnected());

    EXPECT_EQ(ports.output->SendLongAndWait(SysEx(10), kEventWait), MidiResult::Disconnected);
    EXPECT_EQ(ports.output->SendShort(0xF8), MidiResult::Disconnected);
    EXPECT_EQ(ports.input->Stop(), MidiResult::Ok);
    EXPECT_EQ(ports.input->Start(), MidiResult::Disconnected);
    EXPECT_EQ(backend.SendFromDevice(in, Bytes{0xF8}), MidiResult::NoSuchPort);

    // A device of the same name that comes back is a new port; the old ends stay cut off.
    const PortId again = backend.AddInputPort("Dev");
    backend.SendFromDevice(again, Bytes{0xF8});
    ASSERT_TRUE(backend.Flush());
    EXPECT_TRUE(ports.collector.Messages().empty());
    EXPECT_TRUE(sink.Received().empty());
}

// A close is the device's news in order with everything queued before it: a removal queued first
// is one the program let go after, though its port still looked connected when it closed. The
// updater judges a whole image by this answer, as the keyboard judges it by the release.
TEST(VirtualMidiBackend, ACloseTellsWhetherTheDeviceWasThereWhenItGotIt)
{
    for (const bool removedFirst : {false, true}) {
        SCOPED_TRACE(removedFirst ? "removed first" : "closed first");
        VirtualMidiBackend backend;
        DeviceSink sink;
        int releases = 0;
        const PortId out = backend.AddOutputPort("Dev", sink.Receiver(), [&releases] { ++releases; });
        std::unique_ptr<MidiOutput> output;
        ASSERT_EQ(backend.OpenOutput(0, output), MidiResult::Ok);
        HeldBackend blocker(backend);
        if (removedFirst)
            backend.Post([&] { backend.RemovePort(out); });
        EXPECT_TRUE(output->IsConnected());
        std::optional<bool> told;
        std::thread closer([&] { told = output->CloseConnected(); });
        // The close is queued behind the removal before the thread runs again; let go sooner,
        // the removal would run first and the close would find its port cut off already.
        EXPECT_TRUE(backend.WaitForQueued(removedFirst ? 2 : 1, kEventWait));
        blocker.Release();
        closer.join();
        EXPECT_EQ(told, !removedFirst);
        EXPECT_EQ(releases, removedFirst ? 0 : 1);
        EXPECT_FALSE(output->CloseConnected()) << "closed already";
    }
}

// A port that an unplug or a power cycle removed tells its holder that it is gone, never that it
// is there, whichever end is held: a power cycle into normal mode shows a port of the same name
// again, and the old end stays cut off from it.
TEST(VirtualMidiBackend, APortRemovedByTheKeyboardSaysItIsGone)
{
    const struct {
        const char* what;
        std::function<void(SimKeyboard&)> cut;
    } cuts[] = {
        {"unplug", [](SimKeyboard& k) { k.Unplug(); }},
        {"power-cycle normal", [](SimKeyboard& k) { k.PowerCycle(SimMode::Normal); }},
        {"power-cycle update", [](SimKeyboard& k) { k.PowerCycle(SimMode::Update); }},
    };
    for (const auto& c : cuts) {
        for (const bool inputHeld : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (inputHeld ? ", input held" : ", output held"));
            const auto backend = std::make_shared<VirtualMidiBackend>();
            SimKeyboardConfig config;
            std::string error;
            auto keyboard = SimKeyboard::Create(backend, config, error);
            ASSERT_TRUE(keyboard) << error;
            Collector collector;
            std::unique_ptr<MidiInput> input;
            std::unique_ptr<MidiOutput> output;
            if (inputHeld) {
                ASSERT_EQ(backend->OpenInput(0, collector, input), MidiResult::Ok);
                ASSERT_EQ(input->Start(), MidiResult::Ok);
            } else {
                ASSERT_EQ(backend->OpenOutput(0, output), MidiResult::Ok);
            }
            c.cut(*keyboard); // done on the backend's thread when it returns

            if (inputHeld) {
                EXPECT_FALSE(input->IsConnected());
                // The news goes behind what the port sent before it went.
                ASSERT_TRUE(backend->Flush());
                EXPECT_EQ(collector.Gone(), 1) << "told once, as the port went";
                EXPECT_EQ(input->Start(), MidiResult::Disconnected);
            } else {
                EXPECT_FALSE(output->IsConnected());
                EXPECT_EQ(output->SendShort(0xF8), MidiResult::Disconnected);
                EXPECT_EQ(output->SendLongAndWait(SysEx(10), kEventWait), MidiResult::Disconnected);
                EXPECT_FALSE(output->CloseConnected());
            }
            // What the keyboard's new ports carry never reaches the old end.
            if (!backend->InputNames().empty() && backend->InputNames().front() == "Tolvar") {
                PortPair fresh(*backend, "Tolvar", "Tolvar");
                EXPECT_EQ(fresh.Send({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}), MidiResult::Ok);
                ASSERT_TRUE(fresh.collector.WaitFor(1)) << "the new port answers";
            }
            ASSERT_TRUE(backend->Flush());
            EXPECT_TRUE(collector.Messages().empty());
        }
    }
}

// What a reader hears, in order: messages by their first byte, and "gone".
class OrderLog : public MidiInputListener {
public:
    void OnShortMessage(std::uint32_t packed, std::uint32_t) override { Add(Hex(packed & 0xFF)); }
    void OnSysExChunk(std::span<const std::uint8_t> chunk, bool complete, std::uint32_t) override
    {
        if (complete)
            Add("sysex");
        (void)chunk;
    }
    void OnDisconnected() override { Add("gone"); }
    std::vector<std::string> Heard()
    {
        std::lock_guard lock(mutex);
        return heard;
    }

private:
    static std::string Hex(std::uint32_t byte)
    {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        return {kDigits[(byte >> 4) & 0xF], kDigits[byte & 0xF]};
    }
    void Add(std::string what)
    {
        std::lock_guard lock(mutex);
        heard.push_back(std::move(what));
    }
    std::mutex mutex;
    std::vector<std::string> heard;
};

// A device that answers and then goes is heard answering, however late the backend's thread
// gets to it; what the port was to send after it went never comes.
TEST(VirtualMidiBackend, WhatAPortSentBeforeItWentArrivesBeforeTheNews)
{
    VirtualMidiBackend backend;
    const PortId in = backend.AddInputPort("Dev");
    OrderLog log;
    std::unique_ptr<MidiInput> input;
    ASSERT_EQ(backend.OpenInput(0, log, input), MidiResult::Ok);
    ASSERT_EQ(input->Start(), MidiResult::Ok);

    HeldBackend blocker(backend);
    ASSERT_EQ(backend.SendFromDevice(in, Bytes{0xF8}), MidiResult::Ok);
    ASSERT_EQ(backend.SendFromDevice(in, SysEx(600)), MidiResult::Ok);
    ASSERT_EQ(backend.SendFromDevice(in, Bytes{0xFA}, std::chrono::milliseconds(200)), MidiResult::Ok);
    backend.RemovePort(in);
    EXPECT_FALSE(input->IsConnected()) << "gone at once for whoever asks";
    blocker.Release();
    ASSERT_TRUE(backend.Flush());
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // past the late message's time
    ASSERT_TRUE(backend.Flush());
    EXPECT_EQ(log.Heard(), (std::vector<std::string>{"F8", "sysex", "gone"}));
}

// A settle returns once everything due by then is handed on: messages the device sent, the
// completion of a send, what the device answered to that send at once, and what its settle
// source handed in first.
TEST(VirtualMidiBackend, ASettleHandsOnEverythingThatArrivedFirst)
{
    VirtualMidiBackend backend;
    const PortId in = backend.AddInputPort("Dev");
    // A device that echoes at once what it was sent, after a moment's work on the backend's
    // thread (up to 1 s, or until the test has looked): a settle that passed before the echo
    // would find it missing.
    std::mutex lookMutex;
    std::condition_variable lookedChanged;
    bool looked = false;
    backend.AddOutputPort("Dev", [&](std::span<const std::uint8_t> bytes) {
        backend.Post([&] {
            std::unique_lock lock(lookMutex);
            lookedChanged.wait_for(lock, std::chrono::seconds(1), [&] { return looked; });
        });
        backend.SendFromDevice(in, bytes);
    });
    PortPair ports(backend, "Dev", "Dev");
    std::atomic<int> sourceCalls{0};
    backend.SetSettleSource([&] {
        ++sourceCalls;
        backend.SendFromDevice(in, Bytes{0xFE});
    });

    HeldBackend blocker(backend);
    ASSERT_EQ(backend.SendFromDevice(in, Bytes{0xF8}), MidiResult::Ok);
    std::atomic<bool> completed{false};
    ASSERT_EQ(ports.output->SendLong(SysEx(20), [&](MidiResult r) { completed = r == MidiResult::Ok; }), MidiResult::Ok);
    std::atomic<bool> settled{false};
    std::thread settler([&] { settled = backend.Settle(std::chrono::seconds(60)); });
    // The source's message and the marker are queued behind the held thread.
    ASSERT_TRUE(backend.WaitForQueued(4, kEventWait));
    EXPECT_FALSE(settled.load());
    blocker.Release();
    settler.join();
    ASSERT_TRUE(settled.load());
    EXPECT_EQ(sourceCalls.load(), 1);
    EXPECT_TRUE(completed.load());
    EXPECT_EQ(ports.collector.Messages(), (std::vector<Bytes>{{0xF8}, {0xFE}, SysEx(20)}));
    {
        std::lock_guard lock(lookMutex);
        looked = true;
        lookedChanged.notify_all();
    }

    // Not on the backend's own thread, where it would wait for itself.
    std::atomic<int> onThread{-1};
    backend.Post([&] { onThread = backend.Settle(std::chrono::seconds(1)); });
    ASSERT_TRUE(backend.Flush());
    EXPECT_EQ(onThread.load(), 0);
    backend.SetSettleSource(nullptr);
}

// Closes its own input from inside the call, as a link may when it drops a port there.
class SelfClosing : public MidiInputListener {
public:
    std::unique_ptr<MidiInput> input;
    int calls = 0;
    void OnShortMessage(std::uint32_t, std::uint32_t) override
    {
        ++calls;
        input->Close();
    }
    void OnSysExChunk(std::span<const std::uint8_t>, bool, std::uint32_t) override {}
};

TEST(VirtualMidiBackend, AListenerMayCloseItsInputFromInsideACall)
{
    VirtualMidiBackend backend;
    const PortId in = backend.AddInputPort("Dev");
    SelfClosing listener;
    ASSERT_EQ(backend.OpenInput(0, listener, listener.input), MidiResult::Ok);
    ASSERT_EQ(listener.input->Start(), MidiResult::Ok);
    backend.SendFromDevice(in, Bytes{0xF8});
    backend.SendFromDevice(in, Bytes{0xF8});
    ASSERT_TRUE(backend.Flush());
    EXPECT_EQ(listener.calls, 1);
}

TEST(VirtualMidiBackend, ShutDownReleasesAWaitingSender)
{
    auto backend = std::make_unique<VirtualMidiBackend>();
    DeviceSink sink;
    backend->AddOutputPort("Dev", sink.Receiver());
    std::unique_ptr<MidiOutput> output;
    ASSERT_EQ(backend->OpenOutput(0, output), MidiResult::Ok);
    HeldBackend blocker(*backend);
    std::optional<MidiResult> result;
    std::thread sender([&] { result = output->SendLongAndWait(SysEx(10), kEventWait); });
    std::thread closer([&] { backend.reset(); });
    blocker.Release();
    closer.join();
    sender.join();
    // Sent before the shut-down or dropped by it, but never left to time out.
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result == MidiResult::Ok || *result == MidiResult::Disconnected) << ToString(*result);
    EXPECT_EQ(output->SendShort(0xF8), MidiResult::Disconnected);
}

// Ports change on one thread while the program lists, opens and hears on others.
TEST(VirtualMidiBackend, PortChangesRaceWithUseSafely)
{
    VirtualMidiBackend backend;
    std::atomic<bool> done{false};
    std::thread device([&] {
        for (int i = 0; i < 200; ++i) {
            const PortId in = backend.AddInputPort("Dev");
            const PortId out = backend.AddOutputPort("Dev", [](std::span<const std::uint8_t>) {});
            backend.SendFromDevice(in, SysEx(600));
            backend.SendFromDevice(in, Bytes{0xF8});
            backend.RemovePort(in);
            backend.RemovePort(out);
        }
        done = true;
    });
    while (!done) {
        Collector collector;
        std::unique_ptr<MidiInput> input;
        std::unique_ptr<MidiOutput> output;
        if (backend.OpenInput(0, collector, input) == MidiResult::Ok)
            input->Start();
        if (backend.OpenOutput(0, output) == MidiResult::Ok)
            output->SendLong(SysEx(20), nullptr);
        backend.InputNames();
    }
    device.join();
    EXPECT_TRUE(backend.Flush());
    EXPECT_TRUE(backend.InputNames().empty());
}

}
