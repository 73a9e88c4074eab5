// The ALSA backend against a small sequencer kernel that keeps the real one's rules: a device's
// port takes direct events only while someone subscribes to write to it, subscriptions go with
// their clients, and input can be lost when a client reads too slowly.
#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <future>
#include <thread>

#include "Platform/Midi/Alsa/AlsaMidiBackend.h"
#include "Platform/Midi/Alsa/PortLock.h"
#include "Platform/Midi/FakeSequencer.h"
#include "Platform/Midi/MidiTestSupport.h"

namespace {

using namespace MidiTest;

constexpr SeqAddress kKeyboard{24, 0};

// Every notice the backends give, for the tests that look for one.
class Notices {
public:
    Notices()
    {
        SetMidiNoticeSink([this](const std::string& line) {
            std::lock_guard lock(mMutex);
            mLines.push_back(line);
        });
    }
    ~Notices() { SetMidiNoticeSink(nullptr); }

    std::vector<std::string> Lines()
    {
        std::lock_guard lock(mMutex);
        return mLines;
    }
    bool Any(const std::string& part)
    {
        for (const std::string& line : Lines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mLines;
};

class AlsaBackendTest : public ::testing::Test {
protected:
    AlsaBackendTest() { kernel->AddDevice(kKeyboard.client, "Tolvar", 1); }

    std::unique_ptr<AlsaMidiBackend> MakeBackend()
    {
        return std::make_unique<AlsaMidiBackend>(SteadyMidiClock(), kernel->Opener());
    }

    MidiResult OpenOutput(AlsaMidiBackend& on, const std::string& name, std::unique_ptr<MidiOutput>& output)
    {
        return on.OpenOutput(IndexOf(on.OutputNames(), name), output);
    }

    std::shared_ptr<FakeKernel> kernel = std::make_shared<FakeKernel>();
    std::unique_ptr<AlsaMidiBackend> backend = MakeBackend();
    Notices notices;
};

// Without the subscription a USB keyboard's port refuses every event with ENODEV: the identity
// request never left, and the keyboard looked absent.
TEST_F(AlsaBackendTest, AnOutputSubscribesOnceAndTheLastCloseUnsubscribes)
{
    std::unique_ptr<MidiOutput> first, second;
    ASSERT_EQ(OpenOutput(*backend, "Tolvar", first), MidiResult::Ok);
    ASSERT_EQ(OpenOutput(*backend, "Tolvar", second), MidiResult::Busy) << "the port lock holds within the process too";
    EXPECT_EQ(kernel->Calls("ConnectTo"), 1);
    EXPECT_TRUE(first->IsConnected());
    const Bytes request = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    EXPECT_EQ(first->SendLongAndWait(request, kEventWait), MidiResult::Ok);
    EXPECT_EQ(first->SendShort(0x7F4090), MidiResult::Ok);
    EXPECT_EQ(kernel->Received(kKeyboard), Concat({request, {0x90, 0x40, 0x7F}}));
    first->Close();
    first->Close();
    EXPECT_EQ(kernel->Calls("DisconnectTo"), 1);
    EXPECT_FALSE(first->IsConnected());
    EXPECT_EQ(first->SendShort(0x7F4090), MidiResult::InvalidArgument);
}

TEST_F(AlsaBackendTest, EachPortOfADeviceHasItsOwnSubscription)
{
    // Two ports of one client: two locks, one subscription each, each undone by its own close.
    kernel->AddDevice(30, "Twin", 2, 2);
    std::unique_ptr<MidiOutput> a, b;
    ASSERT_EQ(OpenOutput(*backend, "Twin", a), MidiResult::Ok);
    ASSERT_EQ(OpenOutput(*backend, "MIDIOUT2 (Twin)", b), MidiResult::Ok);
    EXPECT_EQ(kernel->Calls("ConnectTo"), 2);
    a.reset();
    EXPECT_EQ(kernel->Calls("DisconnectTo"), 1);
    EXPECT_EQ(b->SendShort(0xF8), MidiResult::Ok);
    b.reset();
    EXPECT_EQ(kernel->Calls("DisconnectTo"), 2);
}

// Another program holding the keyboard's raw MIDI device (for input, output or both) makes the
// kernel refuse our subscription in that direction: the open says Busy, the lock goes with it,
// and the user is told once which program it is and what to do.
TEST(AlsaBackendBusy, ARefusedSubscriptionIsBusyFreesTheLockAndNamesTheHolderOnce)
{
    const struct {
        const char* what;
        bool input, output;
        int error; // the kernel's raw MIDI layer says EAGAIN; EBUSY is taken alike
    } cases[] = {{"input", true, false, -EAGAIN}, {"output", false, true, -EAGAIN}, {"both", true, true, -EBUSY}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Notices notices;
        auto kernel = std::make_shared<FakeKernel>();
        kernel->AddDevice(kKeyboard.client, "Tolvar", 1);
        if (c.input)
            kernel->RefuseReaders(kKeyboard, c.error);
        if (c.output)
            kernel->RefuseWriters(kKeyboard, c.error);
        kernel->HoldRawMidi(1, 0, "amidi (pid 4242)");
        AlsaMidiBackend backend(SteadyMidiClock(), kernel->Opener());
        for (int round = 0; round < 2; ++round) {
            std::unique_ptr<MidiOutput> output;
            EXPECT_EQ(backend.OpenOutput(IndexOf(backend.OutputNames(), "Tolvar"), output),
                      c.output ? MidiResult::Busy : MidiResult::Ok);
            std::unique_ptr<MidiInput> input;
            Collector collector;
            EXPECT_EQ(backend.OpenInput(IndexOf(backend.InputNames(), "Tolvar"), collector, input),
                      c.input ? MidiResult::Busy : MidiResult::Ok);
        }
        ASSERT_EQ(notices.Lines().size(), 1u) << ::testing::PrintToString(notices.Lines());
        const std::string line = notices.Lines()[0];
        EXPECT_NE(line.find("\"Tolvar\" is held by another program (amidi (pid 4242))"), std::string::npos) << line;
        EXPECT_NE(line.find("close that program"), std::string::npos) << line;
        for (const PortDirection direction : {PortDirection::Output, PortDirection::Input}) {
            PortLock lock;
            EXPECT_TRUE(lock.Acquire(direction, "card1-port0")) << "the lock went with the open";
        }
    }
}

// Until `done` holds, or a bound no healthy run comes near.
bool Eventually(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + kEventWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// For a keyboard that stops reading, the kernel drains the device's output inside our last
// unsubscription, for up to 10 s. Input, listings and other ports go on meanwhile; an open of the
// same port made then subscribes after that unsubscription, so that it is not undone by it.
TEST_F(AlsaBackendTest, ASlowUnsubscriptionHoldsUpNothingButItsOwnPort)
{
    kernel->AddDevice(40, "Other", 3);
    PortPair pair(*backend, "Tolvar", "Tolvar");
    ASSERT_TRUE(pair.output);
    kernel->HoldUnsubscriptions(kKeyboard);
    auto closing = std::async(std::launch::async, [&] { pair.output->Close(); });
    ASSERT_TRUE(Eventually([&] { return kernel->Calls("DisconnectTo") == 1; }));

    kernel->PlaySysEx(kKeyboard, {0xF0, 0x7E, 0x7F, 0xF7});
    EXPECT_TRUE(pair.collector.WaitFor(1)) << "input waited for the unsubscription";
    auto listing = std::async(std::launch::async, [&] { return backend->OutputNames(); });
    ASSERT_EQ(listing.wait_for(kEventWait), std::future_status::ready) << "a listing waited for the unsubscription";
    EXPECT_EQ(listing.get().size(), 2u);
    std::unique_ptr<MidiOutput> other;
    auto openingOther = std::async(std::launch::async, [&] { return OpenOutput(*backend, "Other", other); });
    ASSERT_EQ(openingOther.wait_for(kEventWait), std::future_status::ready) << "another port waited";
    EXPECT_EQ(openingOther.get(), MidiResult::Ok);

    std::unique_ptr<MidiOutput> again;
    auto reopening = std::async(std::launch::async, [&] { return OpenOutput(*backend, "Tolvar", again); });
    // However long it is given, the reopen does not subscribe before the unsubscription ends.
    reopening.wait_for(std::chrono::milliseconds(50));
    EXPECT_EQ(kernel->Calls("ConnectTo"), 2) << "Tolvar and Other only";
    kernel->EndHold();
    closing.get();
    ASSERT_EQ(reopening.get(), MidiResult::Ok);
    EXPECT_TRUE(again->IsConnected()) << "the unsubscription undid the reopen";
    EXPECT_EQ(again->SendShort(0xF8), MidiResult::Ok);
}

// An unplug is heard at once through the system's announcements, by the readers of that device
// alone: a transfer waiting for the keyboard's answer need not wait out its time.
TEST_F(AlsaBackendTest, ReadersHearAtOnceThatTheirDeviceWent)
{
    kernel->AddDevice(40, "Other", 3);
    PortPair keyboard(*backend, "Tolvar", "Tolvar");
    PortPair other(*backend, "Other", "Other");
    kernel->Unplug(40);
    // Both announcements come from the one input thread, in order: the wait for the second is a
    // wait for the whole unplug.
    ASSERT_TRUE(other.collector.WaitForGone(2)) << "its port, then its client";
    EXPECT_EQ(keyboard.collector.Gone(), 0) << "only its own device";
    kernel->Unplug(kKeyboard.client);
    ASSERT_TRUE(keyboard.collector.WaitForGone(2));
    EXPECT_EQ(other.collector.Gone(), 2);
    EXPECT_EQ(keyboard.collector.Gone(), 2) << "only its own device";
    EXPECT_FALSE(keyboard.input->IsConnected());
}

// A settle's marker goes through the kernel behind what reached the client before it: while the
// input thread is held inside a delivery, the settle waits, and once it returns every message
// queued before it has been delivered.
TEST_F(AlsaBackendTest, ASettleReturnsOnceWhatCameBeforeItIsDelivered)
{
    class Holding : public Collector {
    public:
        void OnShortMessage(std::uint32_t packed, std::uint32_t timeMs) override
        {
            std::unique_lock lock(mHold);
            mHeld.wait_for(lock, std::chrono::seconds(60), [&] { return mReleased; });
            lock.unlock();
            Collector::OnShortMessage(packed, timeMs);
        }
        void Release()
        {
            std::lock_guard lock(mHold);
            mReleased = true;
            mHeld.notify_all();
        }

    private:
        std::mutex mHold;
        std::condition_variable mHeld;
        bool mReleased = false;
    } holding;
    std::unique_ptr<MidiInput> input;
    ASSERT_EQ(backend->OpenInput(IndexOf(backend->InputNames(), "Tolvar"), holding, input), MidiResult::Ok);
    ASSERT_EQ(input->Start(), MidiResult::Ok);

    kernel->PlayShort(kKeyboard, 0xF8); // the input thread is held inside its delivery
    kernel->PlaySysEx(kKeyboard, {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0xF7});
    kernel->PlayShort(kKeyboard, 0xFA);
    const int sentBefore = kernel->Calls("OutputDirect");
    auto settled = std::async(std::launch::async, [&] { return backend->Settle(std::chrono::seconds(60)); });
    // The marker is on its way once the backend has sent it.
    for (int i = 0; i < 1000 && kernel->Calls("OutputDirect") == sentBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(kernel->Calls("OutputDirect"), sentBefore);
    EXPECT_EQ(settled.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    holding.Release();
    ASSERT_TRUE(settled.get());
    EXPECT_EQ(holding.Messages(), (std::vector<Bytes>{{0xF8}, {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0xF7}, {0xFA}}));
    EXPECT_TRUE(kernel->Received(kKeyboard).empty()) << "the marker went to our own port, not the keyboard";
    input->Close();
}

// A send that the kernel refuses is a failure the caller sees, never a completion.
TEST_F(AlsaBackendTest, WhatTheKernelRefusesIsReportedAndNeverCompleted)
{
    struct Case {
        const char* what;
        int error;           // the refusal, at the third event
        MidiResult expected;
    };
    const Case cases[] = {
        {"the device's output closed", -ENODEV, MidiResult::Disconnected},
        {"the client went", -ENOENT, MidiResult::Disconnected},
        {"anything else", -EIO, MidiResult::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<MidiOutput> output;
        ASSERT_EQ(OpenOutput(*backend, "Tolvar", output), MidiResult::Ok);
        kernel->FailOutput(3, c.error);
        bool completed = false;
        const Bytes block(1041, 0x11);
        EXPECT_EQ(output->SendLong(block, [&](MidiResult) { completed = true; }), c.expected);
        EXPECT_FALSE(completed);
    }
    // The keyboard re-enumerates at the same address: our subscription went with it.
    std::unique_ptr<MidiOutput> output;
    ASSERT_EQ(OpenOutput(*backend, "Tolvar", output), MidiResult::Ok);
    kernel->Unplug(kKeyboard.client);
    kernel->AddDevice(kKeyboard.client, "Tolvar", 1);
    EXPECT_FALSE(output->IsConnected());
    EXPECT_EQ(output->SendShort(0xF8), MidiResult::Disconnected);
}

TEST_F(AlsaBackendTest, LongMessagesGoOutInPiecesThatJoinToTheMessage)
{
    std::unique_ptr<MidiOutput> output;
    ASSERT_EQ(OpenOutput(*backend, "Tolvar", output), MidiResult::Ok);
    const struct {
        std::size_t size;
        std::vector<std::size_t> pieces;
    } cases[] = {
        {6, {6}}, {48, {48}}, {256, {256}}, {257, {256, 1}}, {1041, {256, 256, 256, 256, 17}},
    };
    Bytes all;
    std::vector<std::size_t> pieces;
    for (const auto& c : cases) {
        Bytes message(c.size, static_cast<std::uint8_t>(c.size & 0x7F));
        message.front() = 0xF0;
        message.back() = 0xF7;
        ASSERT_EQ(output->SendLongAndWait(message, kEventWait), MidiResult::Ok) << c.size;
        all.insert(all.end(), message.begin(), message.end());
        pieces.insert(pieces.end(), c.pieces.begin(), c.pieces.end());
    }
    EXPECT_EQ(kernel->Received(kKeyboard), all);
    EXPECT_EQ(kernel->PieceSizes(kKeyboard), pieces);
}

TEST_F(AlsaBackendTest, InputArrivesAsTheKeyboardSentIt)
{
    kernel->AddDevice(40, "Other", 3);
    struct Step {
        enum { SysEx, Short, Foreign, Overrun } kind;
        Bytes bytes;
    };
    const Bytes full = Concat({{0xF0}, Bytes(255, 0x22)});
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::vector<Bytes> messages;
        int lost;
    } cases[] = {
        {"a lone F7 after a full piece", {{Step::SysEx, full}, {Step::SysEx, {0xF7}}}, {Concat({full, {0xF7}})}, 0},
        {"a note between the pieces",
         {{Step::SysEx, {0xF0, 0x01}}, {Step::Short, {0x90, 0x40, 0x7F}}, {Step::SysEx, {0x02, 0xF7}}},
         {{0x90, 0x40, 0x7F}, {0xF0, 0x01, 0x02, 0xF7}},
         0},
        {"another client's event is not the keyboard's",
         {{Step::Foreign, {0xF0, 0x09, 0xF7}}, {Step::SysEx, {0xF0, 0x03, 0xF7}}},
         {{0xF0, 0x03, 0xF7}},
         0},
        {"lost input drops the message with the hole",
         {{Step::SysEx, {0xF0, 0x01}}, {Step::Overrun, {}}, {Step::SysEx, {0x02, 0xF7}}, {Step::SysEx, {0xF0, 0x04, 0xF7}}},
         {{0xF0, 0x04, 0xF7}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Collector collector;
        std::unique_ptr<MidiInput> input;
        ASSERT_EQ(backend->OpenInput(IndexOf(backend->InputNames(), "Tolvar"), collector, input), MidiResult::Ok);
        ASSERT_EQ(input->Start(), MidiResult::Ok);
        EXPECT_TRUE(input->IsConnected());
        for (const Step& step : c.steps) {
            if (step.kind == Step::SysEx)
                kernel->PlaySysEx(kKeyboard, step.bytes);
            else if (step.kind == Step::Short)
                kernel->PlayShort(kKeyboard, PackShortMessage(step.bytes));
            else if (step.kind == Step::Foreign)
                kernel->SendDirect({40, 0}, {128, 0}, step.bytes);
            else
                kernel->Overrun();
        }
        // The kernel keeps the order of one client's input: a last mark shows all before it is in.
        kernel->PlayShort(kKeyboard, 0xF8);
        ASSERT_TRUE(collector.WaitFor(c.messages.size() + 1));
        std::vector<Bytes> messages = collector.Messages();
        messages.pop_back();
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(collector.Lost(), c.lost);
        input->Close();
        EXPECT_FALSE(input->IsConnected());
    }
    EXPECT_EQ(kernel->Calls("ConnectFrom"), 5) << "four inputs and the system's announcements";
    EXPECT_EQ(kernel->Calls("DisconnectFrom"), 4);
}

// The reading thread waits in poll with nothing to read; the backend's end must still be prompt.
TEST_F(AlsaBackendTest, TheBackendGoesWhileItsThreadWaitsForInput)
{
    Collector collector;
    std::unique_ptr<MidiInput> input;
    ASSERT_EQ(backend->OpenInput(0, collector, input), MidiResult::Ok);
    ASSERT_EQ(input->Start(), MidiResult::Ok);
    input.reset();
    backend.reset();
    SUCCEED();
}

// Port names are positional: when the first of two keyboards goes, "2- Tolvar" is "Tolvar". The
// lock follows the device, so the same keyboard is never held under two names.
TEST_F(AlsaBackendTest, TheLockNamesTheDeviceNotItsPlaceInTheList)
{
    kernel->AddDevice(28, "Tolvar", 2);
    std::unique_ptr<MidiOutput> held;
    ASSERT_EQ(OpenOutput(*backend, "2- Tolvar", held), MidiResult::Ok);
    kernel->Unplug(kKeyboard.client);
    const auto other = MakeBackend();
    ASSERT_EQ(other->OutputNames(), std::vector<std::string>{"Tolvar"});
    std::unique_ptr<MidiOutput> output;
    EXPECT_EQ(OpenOutput(*other, "Tolvar", output), MidiResult::Busy);
    EXPECT_TRUE(notices.Any("another updater (pid " + std::to_string(getpid()) + ") is using the keyboard's port"));
    held.reset();
    EXPECT_EQ(OpenOutput(*other, "Tolvar", output), MidiResult::Ok);
}

// Two updaters on one keyboard would interleave their blocks: the second is refused and told who.
TEST_F(AlsaBackendTest, ASecondProcessIsRefusedTheKeyboardAndToldWhoHasIt)
{
    ChildHolder first([] () -> std::shared_ptr<void> {
        auto childKernel = std::make_shared<FakeKernel>();
        childKernel->AddDevice(kKeyboard.client, "Tolvar", 1);
        auto childBackend = std::make_shared<AlsaMidiBackend>(SteadyMidiClock(), childKernel->Opener());
        auto output = std::make_shared<std::unique_ptr<MidiOutput>>();
        if (childBackend->OpenOutput(0, *output) != MidiResult::Ok)
            return nullptr;
        using Held = std::tuple<decltype(childKernel), decltype(childBackend), decltype(output)>;
        return std::make_shared<Held>(childKernel, childBackend, output);
    });
    ASSERT_TRUE(first.Held());
    std::unique_ptr<MidiOutput> output;
    EXPECT_EQ(OpenOutput(*backend, "Tolvar", output), MidiResult::Busy);
    EXPECT_TRUE(notices.Any("another updater (pid " + std::to_string(first.Pid()) + ")"))
        << ::testing::PrintToString(notices.Lines());
    first.End();
    EXPECT_EQ(OpenOutput(*backend, "Tolvar", output), MidiResult::Ok);
}

TEST_F(AlsaBackendTest, OtherProgramsWritingToTheKeyboardAreNamed)
{
    kernel->AddProgram(130, "Sequencer Program");
    kernel->SubscribeWriter({130, 0}, kKeyboard);
    std::unique_ptr<MidiOutput> output;
    ASSERT_EQ(OpenOutput(*backend, "Tolvar", output), MidiResult::Ok);
    EXPECT_TRUE(notices.Any("\"Sequencer Program\" (client 130) also sends to the keyboard's port \"Tolvar\""))
        << ::testing::PrintToString(notices.Lines());
    // Our own subscription is no warning.
    EXPECT_EQ(notices.Lines().size(), 1u);
}

// Kernel clients (the devices) have lower ids than programs, so a program that names itself after
// the keyboard lists after it, and a device that does not carry the name is not the keyboard.
TEST_F(AlsaBackendTest, DevicesListBeforeProgramsOfTheSameName)
{
    kernel->AddProgram(130, "Tolvar Editor");
    kernel->AddDevice(20, "USB Device 0x1234:0x5678", 0);
    EXPECT_EQ(backend->OutputNames(), (std::vector<std::string>{"USB Device 0x1234:0x5678", "Tolvar", "Tolvar Editor"}));
    EXPECT_EQ(backend->InputNames(), (std::vector<std::string>{"USB Device 0x1234:0x5678", "Tolvar", "Tolvar Editor"}));
}

// Not being allowed the sequencer looks like "no keyboard" unless it is said, once.
TEST(AlsaBackendOpen, ASequencerThatMayNotBeUsedIsExplainedOnce)
{
    const struct {
        int error;
        bool said;
    } cases[] = {{-EACCES, true}, {-EPERM, true}, {-ENOENT, false}};
    for (const auto& c : cases) {
        Notices notices;
        auto kernel = std::make_shared<FakeKernel>();
        AlsaMidiBackend backend(SteadyMidiClock(), kernel->Opener(c.error));
        EXPECT_TRUE(backend.OutputNames().empty());
        EXPECT_TRUE(backend.InputNames().empty());
        // An empty list is not "no keyboard" when the user may not look.
        EXPECT_EQ(backend.CheckAccess(), c.said ? MidiResult::NotPermitted : MidiResult::Ok) << c.error;
        EXPECT_EQ(notices.Lines().size(), c.said ? 1u : 0u) << c.error;
        if (c.said) {
            EXPECT_TRUE(notices.Any("\"audio\" group"));
        }
    }
}

}
