#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <sstream>

#include "Platform/Midi/MidiTestSupport.h"
#include "Platform/Midi/Virtual/SimKeyboard.h"
#include "Platform/Midi/Virtual/SimKeyboardProtocol.h"
#include "support/TempFolder.h"

namespace {

using namespace MidiTest;
using Names = std::vector<std::string>;

const Bytes kHeader = {0x00, 0x20, 0x2B, 0x4D, 0x49, 0x44, 0x49, 0x7F};
const Bytes kIdentityRequest = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

// The update frames as the engine builds them.
Bytes Frame(std::uint8_t command, const Bytes& payload)
{
    return Concat({{0xF0}, kHeader, {command, std::uint8_t(payload.size() & 0x7F), std::uint8_t(payload.size() >> 7)},
                   payload, {0xF7}});
}

Bytes StartA()
{
    return Frame(0x01, Bytes(9, 0x00));
}

Bytes StartB()
{
    return Frame(0x02, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x03, 0x00, 0x37, 0x36, 0x15, 0x04});
}

Bytes Block(const Bytes& data)
{
    Bytes payload;
    std::uint32_t sum = 0;
    for (const auto byte : data) {
        payload.push_back(byte & 0x7F);
        payload.push_back(byte >> 7);
        sum += byte;
    }
    for (int i = 0; i < 4; ++i)
        payload.push_back((sum >> (7 * i)) & 0x7F);
    return Frame(0x03, payload);
}

Bytes Image(std::size_t size, std::uint8_t seed)
{
    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<std::uint8_t>(seed + i * 37);
    return image;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string AsText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A virtual backend with one simulated keyboard on it, time stamps from a test clock.
struct Rig {
    std::atomic<std::uint64_t> now{5000};
    std::shared_ptr<VirtualMidiBackend> backend = std::make_shared<VirtualMidiBackend>();
    std::unique_ptr<SimKeyboard> keyboard;

    explicit Rig(const std::string& settings)
    {
        SimKeyboardConfig config;
        std::string error;
        EXPECT_TRUE(ParseSimKeyboardConfig(settings, config, error)) << error;
        keyboard = SimKeyboard::Create(backend, config, error, [this] { return now.load(); });
        EXPECT_TRUE(keyboard) << error;
    }

    // Sends one buffer and answers with the keyboard's replies to it: "A" acknowledge,
    // "X" abort, "I" identity reply; "gone" when the port has vanished.
    std::string Step(PortPair& ports, const Bytes& message)
    {
        const std::size_t before = ports.collector.Messages().size();
        if (ports.Send(message) == MidiResult::Disconnected)
            return "gone";
        return RepliesSince(ports, before);
    }

    // What a release of held answers lets out, in Step's letters; no count: all of them.
    std::string Release(PortPair& ports, std::optional<unsigned> count = std::nullopt)
    {
        const std::size_t before = ports.collector.Messages().size();
        if (count)
            keyboard->ReleaseAnswers(*count);
        else
            keyboard->ReleaseAnswers();
        return RepliesSince(ports, before);
    }

    std::string RepliesSince(PortPair& ports, std::size_t before)
    {
        EXPECT_TRUE(backend->Flush());
        std::string replies;
        const auto all = ports.collector.Messages();
        for (std::size_t i = before; i < all.size(); ++i) {
            const Bytes& reply = all[i];
            if (reply.size() == 13 && reply[9] == 0x04)
                replies += "A";
            else if (reply.size() == 13 && reply[9] == 0x05)
                replies += "X";
            else if (reply.size() >= 15 && reply[1] == 0x7E)
                replies += "I";
            else
                replies += "?";
        }
        return replies;
    }

    bool WaitForPorts(const Names& inputs, const Names& outputs)
    {
        const auto deadline = std::chrono::steady_clock::now() + kEventWait;
        for (;;) {
            const auto seen = backend->Generation();
            if (backend->InputNames() == inputs && backend->OutputNames() == outputs)
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            backend->WaitForChange(seen, left);
        }
    }
};

TEST(SimKeyboardProtocol, BlocksAreBuiltAsTheEngineBuildsThem)
{
    // The worked example of the update protocol: 01 80 FF.
    EXPECT_EQ(Hex(Block({0x01, 0x80, 0xFF})),
              "F0 00 20 2B 4D 49 44 49 7F 03 0A 00 01 00 00 01 7F 01 00 03 00 00 F7");
    EXPECT_EQ(StartA().size() + StartB().size(), 48u);
    EXPECT_EQ(Block(Bytes(512, 0xFF)).size(), 1041u);
    const Bytes block = Block(Image(512, 3));
    const auto decoded = SimProtocol::DecodeDataBlock(std::span(block).subspan(12, 1028));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, Image(512, 3));
}

TEST(SimKeyboard, PortsPerMode)
{
    const struct {
        const char* settings;
        Names inputs;
        Names outputs;
    } cases[] = {
        {"", {"Tolvar"}, {"Tolvar"}},
        {"ports=numbered", {"Tolvar", "MIDIIN2 (Tolvar)"}, {"Tolvar", "MIDIOUT2 (Tolvar)"}},
        {"mode=update", {"Updater"}, {"Updater"}},
        {"mode=update;ports=numbered", {"Updater"}, {"Updater"}},
        {"mode=absent", {}, {}},
    };
    for (const auto& c : cases) {
        Rig rig(c.settings);
        EXPECT_EQ(rig.backend->InputNames(), c.inputs) << c.settings;
        EXPECT_EQ(rig.backend->OutputNames(), c.outputs) << c.settings;
        rig.keyboard.reset();
        EXPECT_TRUE(rig.backend->InputNames().empty()) << "a keyboard that is gone leaves no ports";
    }
}

TEST(SimKeyboard, IdentityReplies)
{
    const struct {
        const char* settings;
        const char* in;
        const char* out;
        const char* reply; // empty: no reply
    } cases[] = {
        {"", "Tolvar", "Tolvar", "F0 7E 7F 06 02 7D 01 00 01 00 00 31 30 38 F7"},
        {"version=2.5.7", "Tolvar", "Tolvar", "F0 7E 7F 06 02 7D 01 00 01 00 00 32 35 37 F7"},
        {"identity=long", "Tolvar", "Tolvar", "F0 7E 7F 06 02 00 20 2B 01 00 01 00 00 31 30 38 F7"},
        {"identity=silent", "Tolvar", "Tolvar", ""},
        {"ports=numbered", "MIDIIN2 (Tolvar)", "MIDIOUT2 (Tolvar)", "F0 7E 7F 06 02 7D 01 00 01 00 00 31 30 38 F7"},
        {"ports=numbered", "Tolvar", "Tolvar", ""},
        {"mode=update", "Updater", "Updater", ""},
    };
    for (const auto& c : cases) {
        Rig rig(c.settings);
        PortPair ports(*rig.backend, c.in, c.out);
        const std::string replies = rig.Step(ports, kIdentityRequest);
        const auto messages = ports.collector.Messages();
        EXPECT_EQ(messages.empty() ? "" : Hex(messages.front()), c.reply) << c.settings << " on " << c.out;
        EXPECT_LE(messages.size(), 1u) << c.settings;
        // Anything but the exact request goes unanswered.
        EXPECT_EQ(rig.Step(ports, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0x00, 0xF7}), "") << c.settings;
        EXPECT_EQ(rig.Step(ports, StartA()), "") << "normal mode takes no update: " << c.settings;
    }
}

TEST(SimKeyboard, StartPairIsAcknowledgedOnceInOneBufferOrTwo)
{
    Rig rig("mode=update");
    PortPair ports(*rig.backend, "Updater", "Updater");
    EXPECT_EQ(rig.Step(ports, Concat({StartA(), StartB()})), "A");
    EXPECT_EQ(rig.Step(ports, StartA()), "");
    EXPECT_EQ(rig.Step(ports, StartB()), "A");
    // The second half alone, or a start whose payload is not the constant one, is refused.
    EXPECT_EQ(rig.Step(ports, StartB()), "X");
    EXPECT_EQ(rig.Step(ports, Concat({Frame(0x01, Bytes(9, 0x01)), StartB()})), "XX");
    // Every reply is a message of its own, never two in one.
    for (const Bytes& reply : ports.collector.Messages())
        EXPECT_EQ(reply.size(), 13u);
}

TEST(SimKeyboard, BlocksAreCheckedAcknowledgedAndRecorded)
{
    QNTest::TempFolder folder;
    const std::string record = folder.File("record.bin");
    Rig rec("mode=update;record=" + record);
    PortPair ports(*rec.backend, "Updater", "Updater");
    EXPECT_EQ(rec.Step(ports, Concat({StartA(), StartB()})), "A");
    EXPECT_EQ(rec.Step(ports, Block(Image(512, 1))), "A");
    EXPECT_EQ(rec.Step(ports, Block(Image(1, 2))), "A");
    EXPECT_EQ(ReadFile(record), AsText(Image(512, 1)) + AsText(Image(1, 2)));
    // A new start pair empties the record.
    EXPECT_EQ(rec.Step(ports, Concat({StartA(), StartB()})), "A");
    EXPECT_EQ(ReadFile(record), "");
    EXPECT_EQ(rec.Step(ports, Block({0x01, 0x80, 0xFF})), "A");
    EXPECT_EQ(ReadFile(record), AsText({0x01, 0x80, 0xFF}));
    EXPECT_EQ(Hex(ports.collector.Messages().back()), "F0 00 20 2B 4D 49 44 49 7F 04 00 00 F7");
}

TEST(SimKeyboard, BadBlocksAreAborted)
{
    auto with = [](Bytes message, std::size_t at, std::uint8_t value) {
        message[at] = value;
        return message;
    };
    const Bytes good = Block({0x10, 0x20, 0x30});
    Bytes noEnd = good;
    noEnd.pop_back();
    Bytes lengthTooShort = good;
    lengthTooShort[10] -= 2;
    const struct {
        const char* what;
        Bytes block;
    } cases[] = {
        {"bad sum", with(good, 18, 0x61)},
        {"high half above 1", with(good, 13, 0x02)},
        {"byte with top bit", with(good, 12, 0x90)},
        {"no F7", noEnd},
        {"length does not match", lengthTooShort},
        {"odd payload", Frame(0x03, {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00})},
        {"no data", Frame(0x03, {0x00, 0x00, 0x00, 0x00})},
        {"more than 512 bytes", Block(Bytes(513, 0x01))},
        {"unknown command", Frame(0x07, {})},
    };
    for (const auto& c : cases) {
        Rig rig("mode=update");
        PortPair ports(*rig.backend, "Updater", "Updater");
        EXPECT_EQ(rig.Step(ports, c.block), "X") << "before any start pair: " << c.what;
        EXPECT_EQ(rig.Step(ports, Concat({StartA(), StartB()})), "A") << c.what;
        EXPECT_EQ(rig.Step(ports, c.block), "X") << c.what;
        // The abort ended the transfer: even a good block is refused until a new start pair.
        EXPECT_EQ(rig.Step(ports, good), "X") << c.what;
        EXPECT_EQ(rig.Step(ports, Concat({StartA(), StartB()})), "A") << c.what;
        EXPECT_EQ(rig.Step(ports, good), "A") << c.what;
    }
    // Not an update frame at all: ignored.
    Rig rig("mode=update");
    PortPair ports(*rig.backend, "Updater", "Updater");
    EXPECT_EQ(rig.Step(ports, kIdentityRequest), "");
    EXPECT_EQ(rig.Step(ports, {0xF0, 0x00, 0x20, 0xF7}), "");
}

TEST(SimKeyboard, FaultModes)
{
    const struct {
        const char* fault;
        std::vector<std::string> replies; // to the start pair, then to blocks 1, 2, 3
        std::size_t recorded;             // blocks in the record
        bool portsLeft;
    } cases[] = {
        {"none", {"A", "A", "A", "A"}, 3, true},
        {"no-start-ack", {"", "X", "X", "X"}, 0, true},
        {"stop-after:2", {"A", "A", "A", ""}, 2, true},
        {"stop-after:0", {"A", "", "", ""}, 0, true},
        {"abort-after:2", {"A", "A", "AX", "X"}, 2, true},
        {"abort-after:0", {"AX", "X", "X", "X"}, 0, true},
        {"abort-instead:1", {"A", "A", "X", "X"}, 1, true},
        {"abort-instead:0", {"A", "X", "X", "X"}, 0, true},
        {"vanish-after:1", {"A", "A", "", "gone"}, 1, false},
    };
    for (const auto& c : cases) {
        QNTest::TempFolder folder;
        const std::string record = folder.File("record.bin");
        Rig rig(std::string("mode=update;fault=") + c.fault + ";record=" + record);
        PortPair ports(*rig.backend, "Updater", "Updater");
        std::vector<std::string> replies = {rig.Step(ports, Concat({StartA(), StartB()}))};
        for (std::uint8_t k = 1; k <= 3; ++k)
            replies.push_back(rig.Step(ports, Block(Image(100, k))));
        EXPECT_EQ(replies, c.replies) << c.fault;
        std::string expected;
        for (std::uint8_t k = 1; k <= c.recorded; ++k)
            expected += AsText(Image(100, k));
        EXPECT_EQ(ReadFile(record), expected) << c.fault;
        EXPECT_EQ(rig.backend->InputNames().empty(), !c.portsLeft) << c.fault;
    }
}

TEST(SimKeyboard, AcknowledgesWaitTheDelayAndKeepTheirOrder)
{
    Rig rig("mode=update;ack-delay-ms=30;fault=abort-after:1");
    PortPair ports(*rig.backend, "Updater", "Updater");
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(ports.Send(Concat({StartA(), StartB()})), MidiResult::Ok);
    ASSERT_TRUE(ports.collector.WaitFor(1));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(30));
    ASSERT_EQ(ports.Send(Block({0x01})), MidiResult::Ok);
    ASSERT_TRUE(ports.collector.WaitFor(3));
    const auto replies = ports.collector.Messages();
    EXPECT_EQ(replies[1][9], 0x04);
    EXPECT_EQ(replies[2][9], 0x05) << "the abort must not overtake the acknowledge";
}

// A test decides when a transfer may go on: held answers keep their order (an abort never
// overtakes the acknowledge before it), a counted release lets that many out and holds again,
// and answers held for a keyboard that was switched off never come.
TEST(SimKeyboard, HeldAnswersWaitForTheirReleaseInOrder)
{
    Rig rig("mode=update;answers=hold;fault=abort-after:2");
    {
        PortPair ports(*rig.backend, "Updater", "Updater");
        EXPECT_EQ(rig.Step(ports, Concat({StartA(), StartB()})), "");
        EXPECT_EQ(rig.Step(ports, Block(Image(10, 1))), "");
        EXPECT_EQ(rig.Release(ports, 1), "A");
        EXPECT_EQ(rig.Step(ports, Block(Image(10, 2))), "") << "held again after the one let out";
        EXPECT_EQ(rig.Release(ports, 2), "AA");
        EXPECT_EQ(rig.Release(ports), "X");
        EXPECT_EQ(rig.Step(ports, Concat({StartA(), StartB()})), "A") << "released: answers flow";
        rig.keyboard->HoldAnswers();
        EXPECT_EQ(rig.Step(ports, Block(Image(10, 3))), "");
    }
    rig.keyboard->PowerCycle(SimMode::Update);
    PortPair ports(*rig.backend, "Updater", "Updater");
    EXPECT_EQ(rig.Release(ports, 5), "") << "what was held went with the power";
    EXPECT_EQ(rig.Step(ports, Concat({StartA(), StartB()})), "A");
}

TEST(SimKeyboard, ControlFifoHoldsAndReleasesAnswers)
{
    QNTest::TempFolder folder;
    const std::string control = folder.File("control");
    Rig rig("mode=update;answers=hold;control=" + control);
    const int fifo = ::open(control.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    auto say = [&](const std::string& text) {
        ASSERT_EQ(::write(fifo, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    {
        PortPair ports(*rig.backend, "Updater", "Updater");
        EXPECT_EQ(rig.Step(ports, Concat({StartA(), StartB()})), "");
        EXPECT_EQ(rig.Step(ports, Block(Image(10, 1))), "");
        say("release-answers   1\n");
        ASSERT_TRUE(ports.collector.WaitFor(1));
        EXPECT_EQ(rig.Step(ports, Block(Image(10, 2))), "");
        say("release-answers\n");
        ASSERT_TRUE(ports.collector.WaitFor(3));
        EXPECT_EQ(rig.Step(ports, Block(Image(10, 3))), "A");
        EXPECT_EQ(ports.collector.Messages().size(), 4u);
    }
    // Lines take effect in order: once the power cycle shows, the hold before it holds.
    const auto before = rig.backend->Generation();
    say("hold-answers\npower-cycle update\n");
    const auto deadline = std::chrono::steady_clock::now() + kEventWait;
    for (auto seen = rig.backend->Generation(); seen < before + 4; seen = rig.backend->Generation()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ASSERT_GT(left.count(), 0) << "the power cycle never showed";
        rig.backend->WaitForChange(seen, left);
    }
    PortPair ports(*rig.backend, "Updater", "Updater");
    EXPECT_EQ(rig.Step(ports, Concat({StartA(), StartB()})), "");
    ::close(fifo);
}

TEST(SimKeyboard, LogHasOneLinePerReceivedMessage)
{
    QNTest::TempFolder folder;
    const std::string log = folder.File("midi.log");
    Rig rig("mode=update;log=" + log);
    PortPair ports(*rig.backend, "Updater", "Updater");
    rig.now = 5012;
    rig.Step(ports, kIdentityRequest);
    rig.now = 6500;
    rig.Step(ports, Concat({StartA(), StartB()}));
    rig.now = 6501;
    ASSERT_EQ(ports.output->SendShort(0x7F4090), MidiResult::Ok);
    ASSERT_TRUE(rig.backend->Flush());
    EXPECT_EQ(ReadFile(log), "12 F0 7E 7F 06 01 F7\n"
                             "1500 " + Hex(Concat({StartA(), StartB()})) + "\n"
                             "1501 90 40 7F\n");
}

TEST(SimKeyboard, PowerCycleAfterATransfer)
{
    const struct {
        const char* settings;
        bool goodTransfer;
        SimMode cycle;
        Names inputs;
        const char* version; // of the identity reply, if it answers
    } cases[] = {
        {"", true, SimMode::Normal, {"Tolvar"}, "1.0.9"},
        {"new-version=2.0.0", true, SimMode::Normal, {"Tolvar"}, "2.0.0"},
        {"after-update=update", true, SimMode::Normal, {"Updater"}, ""},
        {"after-update=absent", true, SimMode::Normal, {}, ""},
        {"after-update=absent", true, SimMode::Update, {"Updater"}, ""},
        {"", false, SimMode::Normal, {"Tolvar"}, "1.0.8"},
        {"fault=stop-after:0", true, SimMode::Normal, {"Tolvar"}, "1.0.8"},
    };
    for (const auto& c : cases) {
        Rig rig(std::string("mode=update;") + c.settings);
        {
            PortPair ports(*rig.backend, "Updater", "Updater");
            rig.Step(ports, Concat({StartA(), StartB()}));
            rig.Step(ports, c.goodTransfer ? Block({1, 2, 3}) : Frame(0x03, {0x01}));
            rig.now += SimKeyboard::kUpdaterHoldMs; // held quiet, as the updater holds a whole image
        }
        rig.keyboard->PowerCycle(c.cycle);
        EXPECT_EQ(rig.backend->InputNames(), c.inputs) << c.settings;
        if (*c.version) {
            PortPair ports(*rig.backend, "Tolvar", "Tolvar");
            EXPECT_EQ(rig.Step(ports, kIdentityRequest), "I");
            const Bytes reply = ports.collector.Messages().front();
            EXPECT_EQ(std::string(reply.begin() + 11, reply.begin() + 14), std::string(c.version).erase(1, 1).erase(2, 1))
                << c.settings;
        }
        // Only the next power cycle: the one after that is an ordinary start.
        rig.keyboard->PowerCycle(SimMode::Normal);
        EXPECT_EQ(rig.backend->InputNames(), Names{"Tolvar"}) << c.settings;
    }
}

// The protocol carries no length: a transfer is written only when the updater lets go of the
// update port after holding it quiet for its whole hold after the last answer, as the updater does
// before it calls an image whole. Cut by the power switch or the cable at any block, let go
// sooner, or let go with an answer held or still on its way, the keyboard comes back with the
// firmware it had: the updater gave up.
TEST(SimKeyboard, OnlyATransferEndedAsAWholeOneIsWritten)
{
    constexpr std::size_t kBlocks = 48;
    constexpr std::uint64_t kHold = SimKeyboard::kUpdaterHoldMs;
    enum class End {
        PowerCycle,
        Unplug,
        LetGo,
        SwitchedOffFirst,
        LetGoWithAnAnswerHeld,
        LetGoWithAnAnswerOnItsWay,
        LetGoAfterALateAnswer,
    };
    const struct {
        End end;
        std::size_t blocks; // sent before the end
        std::uint64_t quietMs; // on the keyboard's clock, between the last answer's arrival and the let-go
        const char* version;
        bool scannedAfter = false; // the port opened and let go again after the hold, as a scan does
    } cases[] = {
        {End::PowerCycle, 0, kHold, "108"},
        {End::PowerCycle, 1, kHold, "108"},
        {End::PowerCycle, 15, kHold, "108"},
        {End::PowerCycle, 47, kHold, "108"},
        {End::Unplug, 0, kHold, "108"},
        {End::Unplug, 1, kHold, "108"},
        {End::Unplug, 15, kHold, "108"},
        {End::Unplug, 47, kHold, "108"},
        {End::LetGo, 48, kHold, "109"},
        {End::LetGo, 48, kHold - 1, "109"}, // a tick of either clock apart
        // Let go before the hold was over: it gave up (a time-out, a stop), however many blocks
        // went in, and a scan that opens the port again afterwards does not make it whole.
        {End::LetGo, 48, kHold - 2, "108"},
        {End::LetGo, 48, 0, "108", true},
        {End::LetGo, 15, 0, "108", true},
        // Every block in, but switched off while the updater still held its ports.
        {End::SwitchedOffFirst, 48, kHold, "108"},
        // The updater let go before the last acknowledge reached it: it stopped, it did not end.
        {End::LetGoWithAnAnswerHeld, 48, kHold, "108"},
        {End::LetGoWithAnAnswerOnItsWay, 48, kHold, "108"},
        // Answers 200 ms late: the hold counts from when the last one went out, not from when the
        // keyboard decided to send it.
        {End::LetGoAfterALateAnswer, 48, 150, "108"},
        {End::LetGoAfterALateAnswer, 48, kHold, "109"},
    };
    for (const char* delay : {"ack-delay-ms=0", "ack-delay-ms=20"}) {
        for (const auto& c : cases) {
            const bool hold = c.end == End::LetGoWithAnAnswerHeld;
            // Blocks sent back to back, each answer 200 ms late: the ports are let go right after
            // the last block, its answer still on its way.
            const bool onItsWay = c.end == End::LetGoWithAnAnswerOnItsWay;
            // Held, then let out all at once, while the keyboard's clock moves on by the delay.
            const bool late = c.end == End::LetGoAfterALateAnswer;
            const std::string settings = std::string("mode=update;") + (onItsWay || late ? "ack-delay-ms=200" : delay) +
                                         (hold || late ? ";answers=hold" : "");
            SCOPED_TRACE(settings + ", " + std::to_string(c.blocks) + " blocks, quiet " + std::to_string(c.quietMs) +
                         " ms, end " + std::to_string(static_cast<int>(c.end)));
            Rig rig(settings);
            {
                PortPair ports(*rig.backend, "Updater", "Updater");
                if (hold)
                    rig.keyboard->ReleaseAnswers(kBlocks);
                ASSERT_EQ(ports.Send(Concat({StartA(), StartB()})), MidiResult::Ok);
                for (std::size_t k = 0; k < c.blocks; ++k)
                    ASSERT_EQ(ports.Send(Block(Image(512, static_cast<std::uint8_t>(k)))), MidiResult::Ok);
                if (late) {
                    ASSERT_TRUE(rig.backend->Flush()); // every answer is held
                    // In one turn of the backend's thread, so that no answer goes out before the
                    // clock has moved.
                    rig.backend->Post([&rig] {
                        rig.keyboard->ReleaseAnswers();
                        rig.now += 200;
                    });
                }
                // As the updater waits for each answer before it lets go.
                if (!onItsWay) {
                    ASSERT_TRUE(ports.collector.WaitFor(hold ? kBlocks : c.blocks + 1));
                }
                rig.now += c.quietMs;
                if (c.end == End::PowerCycle || c.end == End::SwitchedOffFirst)
                    rig.keyboard->PowerCycle(SimMode::Normal);
                if (c.end == End::Unplug)
                    rig.keyboard->Unplug();
            } // the updater lets go, after its failure or its success
            if (c.scannedAfter) {
                ASSERT_TRUE(rig.backend->Flush()); // the keyboard has the first let-go
                rig.now += kHold;
                PortPair scan(*rig.backend, "Updater", "Updater");
            }
            rig.keyboard->PowerCycle(SimMode::Normal);
            PortPair ports(*rig.backend, "Tolvar", "Tolvar");
            ASSERT_EQ(rig.Step(ports, kIdentityRequest), "I");
            const Bytes reply = ports.collector.Messages().front();
            EXPECT_EQ(std::string(reply.begin() + 11, reply.begin() + 14), c.version);
        }
    }
}

TEST(SimKeyboard, ControlFifoPlaysTheUsersHands)
{
    QNTest::TempFolder folder;
    const std::string control = folder.File("control");
    const std::string record = folder.File("record.bin");
    Rig rig("control=" + control + ";record=" + record);
    struct stat info {};
    ASSERT_EQ(::stat(control.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    const int fifo = ::open(control.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    auto say = [&](const std::string& text) {
        ASSERT_EQ(::write(fifo, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };

    say("power-cycle update\n");
    ASSERT_TRUE(rig.WaitForPorts({"Updater"}, {"Updater"}));
    {
        PortPair ports(*rig.backend, "Updater", "Updater");
        EXPECT_EQ(rig.Step(ports, Concat({StartA(), StartB()})), "A");
        EXPECT_EQ(rig.Step(ports, Block(Image(512, 9))), "A");
        rig.now += SimKeyboard::kUpdaterHoldMs;
    }
    EXPECT_EQ(ReadFile(record), AsText(Image(512, 9)));

    // A line may come in pieces and with stray blanks; an unknown one is reported and ignored.
    testing::internal::CaptureStderr();
    say("switch it off\n  power-cycle ");
    say("  normal \r\n");
    ASSERT_TRUE(rig.WaitForPorts({"Tolvar"}, {"Tolvar"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "QN_SIM_KEYBOARD: unknown control command \"switch it off\" "
              "(expected power-cycle normal, power-cycle update, unplug, hold-answers, release-answers or "
              "release-answers N)\n");
    {
        PortPair ports(*rig.backend, "Tolvar", "Tolvar");
        EXPECT_EQ(rig.Step(ports, kIdentityRequest), "I");
        EXPECT_EQ(Hex(ports.collector.Messages().front()), "F0 7E 7F 06 02 7D 01 00 01 00 00 31 30 39 F7");

        say("unplug\n");
        ASSERT_TRUE(rig.WaitForPorts({}, {}));
        EXPECT_EQ(rig.Step(ports, kIdentityRequest), "gone") << "an open port of an unplugged keyboard fails softly";
    }
    say("power-cycle normal\n");
    ASSERT_TRUE(rig.WaitForPorts({"Tolvar"}, {"Tolvar"}));
    ::close(fifo);
    rig.keyboard.reset();
    EXPECT_NE(::access(control.c_str(), F_OK), 0) << "the FIFO it made goes with it";
}

// The run that reads the control FIFO holds it: a FIFO left by a run that was killed is taken
// over and removed at exit; one that a running keyboard holds is left to it, and the second
// keyboard says it takes no commands.
TEST(SimKeyboard, TheControlFifoBelongsToTheRunThatHoldsIt)
{
    QNTest::TempFolder folder;
    const std::string control = folder.File("control");
    ASSERT_EQ(::mkfifo(control.c_str(), 0600), 0) << "left behind by a killed run";
    auto first = std::make_unique<Rig>("control=" + control);
    testing::internal::CaptureStderr();
    auto second = std::make_unique<Rig>("mode=absent;control=" + control);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "QN_SIM_KEYBOARD: the control FIFO " + control + " is in use by another run; this keyboard takes no commands\n");
    ASSERT_TRUE(second->keyboard);

    const int fifo = ::open(control.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const std::string line = "power-cycle update\n";
    ASSERT_EQ(::write(fifo, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(fifo);
    ASSERT_TRUE(first->WaitForPorts({"Updater"}, {"Updater"})) << "the command went to the run that holds it";
    EXPECT_TRUE(second->backend->InputNames().empty());

    second.reset();
    EXPECT_EQ(::access(control.c_str(), F_OK), 0) << "the run that does not hold it leaves it";
    first.reset();
    EXPECT_NE(::access(control.c_str(), F_OK), 0) << "the run that took it over removes it";

    // Once nobody holds it, the next run has it.
    ASSERT_EQ(::mkfifo(control.c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    Rig third("control=" + control);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    third.keyboard.reset();
    EXPECT_NE(::access(control.c_str(), F_OK), 0);
}

// Junk on the control FIFO is reported and changes nothing; the reader stays at work.
TEST(SimKeyboard, ControlFifoShrugsOffJunk)
{
    QNTest::TempFolder folder;
    const std::string control = folder.File("control");
    Rig rig("control=" + control);
    const int fifo = ::open(control.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    auto say = [&](const std::string& text) {
        ASSERT_EQ(::write(fifo, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    const auto before = rig.backend->Generation();
    testing::internal::CaptureStderr();
    // An overlong line is no command, not even its tail.
    say(std::string(5000, 'x'));
    say("power-cycle update\n");
    say(std::string("\x1B[2J\x01\xFF\\ \0x\n", 11));
    say("release-answers 0\n");
    say("unplug\n");
    ASSERT_TRUE(rig.WaitForPorts({}, {}));
    EXPECT_EQ(rig.backend->Generation(), before + 2) << "only the unplug took effect";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "QN_SIM_KEYBOARD: a control line longer than 4096 bytes is ignored\n"
              "QN_SIM_KEYBOARD: unknown control command \"\\x1B[2J\\x01\\xFF\\x5C \\x00x\" "
              "(expected power-cycle normal, power-cycle update, unplug, hold-answers, release-answers or "
              "release-answers N)\n"
              "QN_SIM_KEYBOARD: unknown control command \"release-answers 0\" "
              "(expected power-cycle normal, power-cycle update, unplug, hold-answers, release-answers or "
              "release-answers N)\n");
    ::close(fifo);
}

// A line whose newline comes in the same read that takes it past the limit was once carried out:
// the limit held only for what was still waiting for its newline.
TEST(SimKeyboard, ControlLineJustPastTheLimitIsNoCommand)
{
    QNTest::TempFolder folder;
    const std::string control = folder.File("control");
    Rig rig("control=" + control);
    const int fifo = ::open(control.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const auto before = rig.backend->Generation();
    testing::internal::CaptureStderr();
    // 4200 bytes before the newline, written at once to a reader that waits with nothing pending.
    for (const std::string& text : {"power-cycle" + std::string(4183, ' ') + "update\n", std::string("unplug\n")})
        ASSERT_EQ(::write(fifo, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_TRUE(rig.WaitForPorts({}, {}));
    EXPECT_EQ(rig.backend->Generation(), before + 2) << "only the unplug took effect";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QN_SIM_KEYBOARD: a control line longer than 4096 bytes is ignored\n");
    ::close(fifo);
}

TEST(SimKeyboard, SettingsThatCannotBeCarriedOut)
{
    QNTest::TempFolder folder;
    const std::string plainFile = folder.Write("plain", "x");
    const std::string unreadFifo = folder.File("unread");
    ASSERT_EQ(::mkfifo(unreadFifo.c_str(), 0600), 0);
    const struct {
        std::string settings;
        std::string error;
    } cases[] = {
        {"log=" + folder.File("missing/midi.log"), "cannot write " + folder.File("missing/midi.log") + ": No such file or directory"},
        {"record=" + folder.Path(), "cannot write " + folder.Path() + ": Is a directory"},
        {"log=" + unreadFifo, "cannot write " + unreadFifo + ": it is a FIFO that nobody reads"},
        {"control=" + plainFile, "control path " + plainFile + " exists and is not a FIFO"},
        {"control=" + folder.File("missing/fifo"),
         "cannot create the control FIFO " + folder.File("missing/fifo") + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        auto backend = std::make_shared<VirtualMidiBackend>();
        SimKeyboardConfig config;
        std::string error;
        ASSERT_TRUE(ParseSimKeyboardConfig(c.settings, config, error)) << error;
        EXPECT_FALSE(SimKeyboard::Create(backend, config, error)) << c.settings;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(backend->InputNames().empty()) << "a keyboard that failed to start shows no ports";
    }
}

TEST(SimKeyboard, GoesAwayWhileTheProgramHoldsItsPorts)
{
    Rig rig("");
    PortPair ports(*rig.backend, "Tolvar", "Tolvar");
    rig.keyboard.reset();
    EXPECT_EQ(ports.Send(kIdentityRequest), MidiResult::Disconnected);
    EXPECT_EQ(ports.input->Start(), MidiResult::Disconnected);
}

}
