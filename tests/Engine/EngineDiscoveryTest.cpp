// Finding the keyboard by its port names and reading its version with the Identity exchange.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <mutex>
#include <condition_variable>

#include "Engine/KeyboardFixture.h"
#include "QNFramework/Midi/MidiCaptureNotificationData.h"
#include "support/HeldBackend.h"
#include "support/StallingClock.h"

namespace {

using namespace EngineTest;

using DiscoveryTest = KeyboardFixture;
using Bytes = std::vector<std::uint8_t>;
using Platform::Midi::MidiResult;

constexpr std::uint32_t kShortWaitMs = 50;

TEST_F(DiscoveryTest, ScanFindsTheKeyboardInEachMode)
{
    struct Case {
        const char* settings;
        std::uint32_t identityWaitMs;
        Engine::DeviceDefinition definition;
        Engine::DeviceState state;
        std::vector<Change> changes;
        const wchar_t* versionText;
        std::uint32_t major, minor, build;
    };
    const Case cases[] = {
        {"version=1.0.8", LUpdateEngine::kIdentityWaitMs, TolvarDefinition(), Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE,
         {{5, 3}}, L"1.0.8", 1, 0, 8},
        {"ports=numbered;version=2.3.4", LUpdateEngine::kIdentityWaitMs,
         TolvarDefinition(L"MIDIIN2 (Tolvar)", L"MIDIOUT2 (Tolvar)"), Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE,
         {{5, 3}}, L"2.3.4", 2, 3, 4},
        {"mode=update", kShortWaitMs, TolvarDefinition(), Engine::DEVICE_STATE_IN_UPDATE_MODE, {{7, 3}}, L"Unknown", 0, 0, 0},
        {"mode=absent", kShortWaitMs, TolvarDefinition(), Engine::DEVICE_STATE_NO_DEVICE_FOUND, {}, nullptr, 0, 0, 0},
        // Normal-mode ports that do not answer, and no update-mode ports: not found.
        {"identity=silent", kShortWaitMs, TolvarDefinition(), Engine::DEVICE_STATE_NO_DEVICE_FOUND, {}, nullptr, 0, 0, 0},
        {"identity=long", kShortWaitMs, TolvarDefinition(), Engine::DEVICE_STATE_NO_DEVICE_FOUND, {}, nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Plug(c.settings);
        MakeEngine(c.identityWaitMs, LUpdateEngine::kAcknowledgeWaitMs, c.definition);
        posts->Drain();
        EXPECT_EQ(engine->ScanForDevices(), S_OK);
        EXPECT_EQ(engine->GetDeviceState(), c.state);
        EXPECT_EQ(posts->DrainChanges(), c.changes);
        const bool found = c.versionText != nullptr;
        ASSERT_EQ(engine->GetFoundDeviceCount(), found ? 1 : 0);
        if (found) {
            EXPECT_EQ(engine->GetSelectedDeviceIndex(), 0);
            Engine::FirmwareVersion version;
            ASSERT_EQ(engine->GetFoundDeviceVersion(0, version), S_OK);
            EXPECT_EQ(version.text, c.versionText);
            EXPECT_EQ(version.major * 100 + version.minor * 10 + version.build, c.major * 100 + c.minor * 10 + c.build);
            EXPECT_EQ(engine->IsFoundDeviceInUpdateMode(0), c.state == Engine::DEVICE_STATE_IN_UPDATE_MODE);
        }
        engine = nullptr;
        keyboard.reset();
    }
}

TEST_F(DiscoveryTest, SilentKeyboardInUpdateModeIsFoundThroughItsUpdatePorts)
{
    // A keyboard that shows both pairs but does not answer in normal mode is looked for again
    // under its update-mode names.
    Plug("identity=silent");
    Platform::Midi::SimKeyboardConfig config;
    std::string error;
    ASSERT_TRUE(Platform::Midi::ParseSimKeyboardConfig("mode=update", config, error));
    auto updater = SimKeyboard::Create(backend, config, error);
    MakeEngine(kShortWaitMs);
    EXPECT_EQ(engine->ScanForDevices(), S_OK);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);
    engine = nullptr;
}

// A stop of the program while it waits for the keyboard's identity is not the keyboard's
// silence: a reply that comes after the stop still finds the keyboard, where the probe would have
// reported none.
TEST_F(DiscoveryTest, AStallOfTheProgramInTheIdentityWaitIsNotTheKeyboardsSilence)
{
    Plug("identity=silent"); // the reply is the test's, sent once the stall is over
    MakeEngine();
    const auto clock = std::make_shared<QNTest::StallingClock>();
    engine->SetWaitClock(clock);
    auto scan = std::async(std::launch::async, [this] { return engine->ScanForDevices(); });
    // Only the identity wait asks for so short a wait; a send asks for 10 s.
    const bool waitedOn = clock->StallWhileWaiting(std::chrono::milliseconds(LUpdateEngine::kIdentityWaitMs + 1000),
                                                   LUpdateEngine::kIdentityWaitMs);
    EXPECT_TRUE(waitedOn) << "the probe gave up on the reply at once";
    if (waitedOn) {
        const auto reply = LMidiCaptureNotificationData::Create(L"Tolvar");
        for (const std::uint8_t b : Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x7D, 1, 0, 1, 0, 0, '1', '0', '8', 0xF7})
            reply->bytes.AddItem(static_cast<signed char>(b));
        const RCPtr<LNotificationDistributor> link(engine->GetLink());
        ASSERT_TRUE(link);
        engine->OnMidiDataCapturedNotification(link, LNotification::Create(kNidMidiDataCaptured, reply));
    }
    EXPECT_EQ(scan.get(), S_OK);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE);
}

// Nor is a reply that reached the program but waits in the backend's queue when the identity
// wait's time is up (the program woke 50 ms past its end: no stop by the rule): it is delivered
// before the keyboard is taken for absent. A keyboard of the test's own answers the request and
// then keeps the backend's thread busy, so that its reply waits behind.
TEST_F(DiscoveryTest, AReplyThatReachedTheProgramAsTheIdentityWaitEndedIsHeard)
{
    std::mutex heldMutex;
    std::condition_variable heldChanged;
    std::shared_ptr<QNTest::HeldBackend> held;
    std::thread holder;
    const Bytes reply{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x7D, 1, 0, 1, 0, 0, '1', '0', '8', 0xF7};
    const auto in = backend->AddInputPort("Tolvar");
    const auto out = backend->AddOutputPort("Tolvar", [&](std::span<const std::uint8_t>) {
        std::lock_guard lock(heldMutex);
        if (!held && !holder.joinable()) {
            // The hold's task takes the thread once this delivery is done; the reply queues
            // behind it.
            holder = std::thread([&] {
                auto hold = std::make_shared<QNTest::HeldBackend>(*backend);
                std::lock_guard heldLock(heldMutex);
                held = hold;
                heldChanged.notify_all();
            });
            backend->WaitForQueued(1, std::chrono::seconds(10));
        }
        backend->SendFromDevice(in, reply);
    });
    MakeEngine();
    const auto clock = std::make_shared<QNTest::StallingClock>();
    engine->SetWaitClock(clock);
    auto scan = std::async(std::launch::async, [this] { return engine->ScanForDevices(); });
    const bool ran = clock->JumpPastWaitsEnd(std::chrono::milliseconds(50), LUpdateEngine::kIdentityWaitMs);
    EXPECT_TRUE(ran) << "no identity wait";
    // The reply and the worker's settle both wait behind the held thread.
    EXPECT_TRUE(backend->WaitForQueued(2, std::chrono::seconds(10))) << "the probe did not settle";
    {
        std::unique_lock lock(heldMutex);
        ASSERT_TRUE(heldChanged.wait_for(lock, std::chrono::seconds(10), [&] { return held != nullptr; }));
        held->Release();
    }
    EXPECT_EQ(scan.get(), S_OK);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE);
    engine = nullptr;
    backend->RemovePort(in);
    backend->RemovePort(out);
    holder.join();
}

TEST_F(DiscoveryTest, FoundDeviceAccessorsAreBoundsChecked)
{
    Plug("");
    MakeEngine(LUpdateEngine::kIdentityWaitMs, LUpdateEngine::kAcknowledgeWaitMs, TolvarDefinition(), 2);
    EXPECT_EQ(engine->ScanForDevices(), S_OK);
    // The same keyboard answers for both definitions: two found, none selected.
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_DEVICES_AVAILABLE);
    EXPECT_EQ(engine->RequestUpdateMode(), E_FAIL);
    Array<Engine::DeviceDefinition> found;
    found.AddItem(Engine::DeviceDefinition());
    EXPECT_EQ(engine->GetFoundDevices(found), S_OK);
    ASSERT_EQ(found.GetCount(), 2);
    EXPECT_EQ(found[1].normalInPortName, L"Tolvar");

    Engine::CannotUpdateReason reason = Engine::REASON_DEVICE_ACCESS_FAILURE;
    EXPECT_EQ(engine->GetFoundDeviceCannotUpdateReason(2, reason), E_FAIL);
    EXPECT_EQ(reason, Engine::REASON_NONE_GIVEN);
    Engine::FirmwareVersion version{7, 7, 7, 0, L"kept"};
    EXPECT_EQ(engine->GetFoundDeviceVersion(-1, version), E_FAIL);
    EXPECT_EQ(version.text, L"kept");
    EXPECT_FALSE(engine->IsFoundDeviceInUpdateMode(2));
}

TEST_F(DiscoveryTest, NoPortsAtAllFindsNothing)
{
    MakeEngine(kShortWaitMs, LUpdateEngine::kAcknowledgeWaitMs, TolvarDefinition(), 2);
    EXPECT_EQ(engine->FindConnectedDevices(), S_OK);
    EXPECT_EQ(engine->GetFoundDeviceCount(), 0);
}

// A keyboard whose ports are listed but whose output the system refuses, as a USB keyboard's
// port does to a program that did not subscribe to it.
class RefusingBackend final : public Platform::Midi::MidiBackend {
public:
    std::vector<std::string> InputNames() override { return {"Tolvar"}; }
    std::vector<std::string> OutputNames() override { return {"Tolvar"}; }
    MidiResult OpenInput(std::size_t, Platform::Midi::MidiInputListener&, std::unique_ptr<Platform::Midi::MidiInput>& input) override
    {
        input = std::make_unique<Input>();
        return MidiResult::Ok;
    }
    MidiResult OpenOutput(std::size_t, std::unique_ptr<Platform::Midi::MidiOutput>& output) override
    {
        output = std::make_unique<Output>(sends);
        return MidiResult::Ok;
    }
    bool Settle(std::chrono::milliseconds) override { return true; }

    std::atomic<int> sends{0};

private:
    struct Input final : Platform::Midi::MidiInput {
        const std::string& Name() const override { return name; }
        bool IsConnected() const override { return true; }
        MidiResult Start() override { return MidiResult::Ok; }
        MidiResult Stop() override { return MidiResult::Ok; }
        void Close() override {}
        std::string name = "Tolvar";
    };
    struct Output final : Platform::Midi::MidiOutput {
        explicit Output(std::atomic<int>& count) : sends(count) {}
        const std::string& Name() const override { return name; }
        bool IsConnected() const override { return false; }
        MidiResult SendShort(std::uint32_t) override { return ++sends, MidiResult::Disconnected; }
        MidiResult SendLong(std::span<const std::uint8_t>, Completion) override { return ++sends, MidiResult::Disconnected; }
        void Close() override {}
        std::atomic<int>& sends;
        std::string name = "Tolvar";
    };
};

// A request that never left gets no answer: the probe fails at once instead of waiting for one.
TEST_F(DiscoveryTest, AnIdentityRequestThatCannotBeSentFailsTheProbeAtOnce)
{
    const auto refusing = std::make_shared<RefusingBackend>();
    Platform::Midi::SetProcessMidiBackend(refusing);
    // A wait that no test outlasts: a probe that waited would never end in time.
    MakeEngine(600000);
    auto scan = std::async(std::launch::async, [this] { return engine->ScanForDevices(); });
    ASSERT_EQ(scan.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    scan.get();
    EXPECT_EQ(engine->GetFoundDeviceCount(), 0);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_NO_DEVICE_FOUND);
    EXPECT_GE(refusing->sends.load(), 1);
}

// A keyboard whose ports are listed but cannot be had (`open`), or a system whose MIDI this user
// may not use (`access`, with no ports listed).
class UnreachableBackend final : public Platform::Midi::MidiBackend {
public:
    UnreachableBackend(MidiResult open, MidiResult access) : mOpen(open), mAccess(access) {}
    std::vector<std::string> InputNames() override { return Names(); }
    std::vector<std::string> OutputNames() override { return Names(); }
    MidiResult OpenInput(std::size_t, Platform::Midi::MidiInputListener&, std::unique_ptr<Platform::Midi::MidiInput>&) override
    {
        return mOpen;
    }
    MidiResult OpenOutput(std::size_t, std::unique_ptr<Platform::Midi::MidiOutput>&) override { return mOpen; }
    bool Settle(std::chrono::milliseconds) override { return true; }
    MidiResult CheckAccess() override { return mAccess; }

private:
    std::vector<std::string> Names() const
    {
        return mAccess == MidiResult::Ok ? std::vector<std::string>{"Tolvar", "Updater"} : std::vector<std::string>{};
    }
    MidiResult mOpen, mAccess;
};

// "In use" and "not allowed" are outcomes of their own: the state stays "not found" (the quiet
// modes' codes rest on it) and the scan says why; a later scan that finds the keyboard forgets it.
TEST_F(DiscoveryTest, AScanSaysWhyAKeyboardThatMayBeThereCouldNotBeReached)
{
    const struct {
        MidiResult open, access;
        Engine::ScanProblem problem;
    } cases[] = {
        {MidiResult::Busy, MidiResult::Ok, Engine::ScanProblem::KeyboardBusy},
        {MidiResult::NoSuchPort, MidiResult::NotPermitted, Engine::ScanProblem::NotPermitted},
        {MidiResult::Failed, MidiResult::Ok, Engine::ScanProblem::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Platform::Midi::ToString(c.open));
        Platform::Midi::SetProcessMidiBackend(std::make_shared<UnreachableBackend>(c.open, c.access));
        MakeEngine(kShortWaitMs);
        EXPECT_EQ(engine->ScanForDevices(), S_OK);
        EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_NO_DEVICE_FOUND);
        EXPECT_EQ(engine->GetScanProblem(), c.problem);

        Platform::Midi::SetProcessMidiBackend(backend);
        Plug("version=1.0.8");
        EXPECT_EQ(engine->ScanForDevices(), S_OK);
        EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE);
        EXPECT_EQ(engine->GetScanProblem(), Engine::ScanProblem::None);
        engine = nullptr;
        keyboard.reset();
    }
}

TEST_F(DiscoveryTest, UpdateModeIsRequestedAndNoticedAfterTheKeyboardRestarts)
{
    Plug("");
    MakeEngine();
    ASSERT_EQ(engine->ScanForDevices(), S_OK);
    ASSERT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE);
    posts->Drain();

    EXPECT_EQ(engine->RequestUpdateMode(), S_OK);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_ENTERING_UPDATE_MODE);
    // Still restarting: a refresh changes nothing.
    keyboard->Unplug();
    EXPECT_EQ(engine->RefreshSelectedDevice(), S_OK);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_ENTERING_UPDATE_MODE);
    // Back in normal mode: still waiting.
    keyboard->PowerCycle(SimMode::Normal);
    EXPECT_EQ(engine->RefreshSelectedDevice(), S_OK);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_ENTERING_UPDATE_MODE);

    keyboard->PowerCycle(SimMode::Update);
    EXPECT_EQ(engine->RefreshSelectedDevice(), S_OK);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);
    EXPECT_EQ(engine->RequestUpdateMode(), S_FALSE);
    EXPECT_EQ(posts->DrainChanges(), (std::vector<Change>{{6, 5}, {7, 6}}));

    // A refresh keeps the numbers that the normal-mode probe read; a scan starts afresh.
    Engine::FirmwareVersion version;
    ASSERT_EQ(engine->GetFoundDeviceVersion(0, version), S_OK);
    EXPECT_EQ(version.text, L"Unknown");
    EXPECT_EQ(version.major * 100 + version.minor * 10 + version.build, 108u);
    EXPECT_EQ(engine->ScanForDevices(), S_OK);
    ASSERT_EQ(engine->GetFoundDeviceVersion(0, version), S_OK);
    EXPECT_EQ(version.major * 100 + version.minor * 10 + version.build, 0u);
}

TEST_F(DiscoveryTest, RefreshThatCannotFindTheKeyboardMarksItUnreachable)
{
    Plug("");
    MakeEngine(kShortWaitMs);
    ASSERT_EQ(engine->ScanForDevices(), S_OK);
    keyboard->Unplug();
    posts->Drain();
    EXPECT_EQ(engine->RefreshSelectedDevice(), S_OK);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_CANNOT_UPDATE);
    Engine::CannotUpdateReason reason = Engine::REASON_NONE_GIVEN;
    EXPECT_EQ(engine->GetCannotUpdateReason(reason), S_OK);
    EXPECT_EQ(reason, Engine::REASON_DEVICE_ACCESS_FAILURE);
    EXPECT_EQ(posts->DrainChanges(), (std::vector<Change>{{4, 5}}));

    // Found again: a good probe clears the reason.
    keyboard->PowerCycle(SimMode::Normal);
    EXPECT_EQ(engine->RefreshSelectedDevice(), S_OK);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE);
}

TEST_F(DiscoveryTest, RefreshAndRequestNeedASelectedDevice)
{
    MakeEngine(kShortWaitMs);
    EXPECT_EQ(engine->RefreshSelectedDevice(), E_FAIL);
    EXPECT_EQ(engine->RequestUpdateMode(), E_FAIL);

    // Entering update mode, then a scan that finds nothing: nothing to refresh.
    Plug("");
    ASSERT_EQ(engine->ScanForDevices(), S_OK);
    ASSERT_EQ(engine->RequestUpdateMode(), S_OK);
    keyboard->Unplug();
    EXPECT_EQ(engine->ScanForDevices(), S_OK);
    EXPECT_EQ(engine->RefreshSelectedDevice(), E_FAIL);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_ENTERING_UPDATE_MODE);
}

// A fake keyboard on the backend whose identity replies the test writes.
class ReplyingDevice {
public:
    ReplyingDevice(VirtualMidiBackend& backend, Bytes reply) : mBackend(backend), mReply(std::move(reply))
    {
        mIn = backend.AddInputPort("Tolvar");
        mOut = backend.AddOutputPort("Tolvar", [this](std::span<const std::uint8_t>) {
            mBackend.SendFromDevice(mIn, mReply);
        });
    }
    ~ReplyingDevice()
    {
        mBackend.RemovePort(mOut);
        mBackend.RemovePort(mIn);
    }

private:
    VirtualMidiBackend& mBackend;
    Bytes mReply;
    VirtualMidiBackend::PortId mIn = 0, mOut = 0;
};

TEST_F(DiscoveryTest, RevisionBytesThatAreNoDigitsCountAsZero)
{
    ReplyingDevice device(*backend, {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7A, '3', 0x05, 0xF7});
    MakeEngine();
    ASSERT_EQ(engine->ScanForDevices(), S_OK);
    ASSERT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE);
    Engine::FirmwareVersion version;
    ASSERT_EQ(engine->GetFoundDeviceVersion(0, version), S_OK);
    EXPECT_EQ(version.major, 0u);
    EXPECT_EQ(version.minor, 3u);
    EXPECT_EQ(version.build, 0u);
    EXPECT_EQ(version.text, L"z.3.?");
}

TEST_F(DiscoveryTest, IdentityRepliesCountOnlyWhileAQueryWaits)
{
    Plug("");
    MakeEngine();
    ASSERT_EQ(engine->ScanForDevices(), S_OK);
    const RCPtr<LNotificationDistributor> link(engine->GetLink());
    ASSERT_TRUE(link);

    // A reply that comes through the current link when nobody asked is dropped.
    const auto stray = LMidiCaptureNotificationData::Create(L"Tolvar");
    for (const std::uint8_t b : Bytes{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x41, 0, 0, 0, 0, 0, '7', '7', '7', 0xF7})
        stray->bytes.AddItem(static_cast<signed char>(b));
    engine->OnMidiDataCapturedNotification(link, LNotification::Create(kNidMidiDataCaptured, stray));

    // The next probe reads only its own reply.
    EXPECT_EQ(engine->RefreshSelectedDevice(), S_OK);
    Engine::FirmwareVersion version;
    ASSERT_EQ(engine->GetFoundDeviceVersion(0, version), S_OK);
    EXPECT_EQ(version.text, L"1.0.8");
}

TEST_F(DiscoveryTest, ReplyThroughAnotherLinkIsNotTheKeyboardsAnswer)
{
    // A keyboard whose answer arrives only through a link the engine does not use (another
    // device's, or one the engine has let go): the query waits in vain.
    const RCPtr<LNotificationDistributor> otherLink(LMidiCommInterface::Create());
    const auto in = backend->AddInputPort("Tolvar");
    const auto out = backend->AddOutputPort("Tolvar", [&](std::span<const std::uint8_t>) {
        const auto reply = LMidiCaptureNotificationData::Create(L"Tolvar");
        for (const std::uint8_t b : Bytes{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x41, 0, 0, 0, 0, 0, '1', '0', '9', 0xF7})
            reply->bytes.AddItem(static_cast<signed char>(b));
        engine->OnMidiDataCapturedNotification(otherLink, LNotification::Create(kNidMidiDataCaptured, reply));
    });
    MakeEngine(kShortWaitMs);
    EXPECT_EQ(engine->ScanForDevices(), S_OK);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_NO_DEVICE_FOUND);
    engine = nullptr;
    backend->RemovePort(out);
    backend->RemovePort(in);
}

}
