// One truth at the end of a transfer: whatever befalls it (the keyboard's faults, answers held and
// let go at any point, the keyboard cut off at any moment, the hold after the last acknowledge
// included, the program stalled past its acknowledge wait), the updater calls a run whole exactly
// when the keyboard, switched on again, runs the new firmware. A seeded random table: a failing
// row prints the seed and the row, and QN_TRUTH_SEED=<seed> runs that table again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>

#include "Engine/KeyboardFixture.h"

namespace {

using namespace EngineTest;
using std::chrono::milliseconds;

constexpr int kRows = 240;
// Short, so that a silent keyboard ends its row soon; a stall jumps past it.
constexpr std::uint32_t kAckWaitMs = 300;

enum class Cut { None, Unplug, PowerCycleNormal, PowerCycleUpdate };

struct Row {
    std::size_t imageSize = 0;
    std::string fault = "none";
    unsigned ackDelayMs = 0;
    bool hold = false;
    // From the start: when held answers are let go, all at once; after the last one they flow
    // freely unless `holdAgain`.
    std::vector<int> releasesMs;
    bool holdAgain = false;
    Cut cut = Cut::None;
    int cutMs = 0;      // from the start, or from the image's arrival when `cutInHold`
    bool cutInHold = false;
    int stallMs = -1;   // from the start: the engine's clock jumps past the acknowledge wait

    std::string Describe() const
    {
        std::ostringstream text;
        text << imageSize << " bytes, fault=" << fault << ", ack-delay-ms=" << ackDelayMs;
        if (hold) {
            text << ", held, released at";
            for (const int ms : releasesMs)
                text << ' ' << ms;
            text << (holdAgain ? " ms, held again" : " ms");
        }
        static const char* const kCuts[] = {"", "unplug", "power-cycle normal", "power-cycle update"};
        if (cut != Cut::None)
            text << ", " << kCuts[static_cast<int>(cut)] << " at " << cutMs << " ms" << (cutInHold ? " after the image" : "");
        if (stallMs >= 0)
            text << ", stall at " << stallMs << " ms";
        return text.str();
    }
};

Row RandomRow(std::mt19937& rng)
{
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    Row row;
    static const std::size_t kSizes[] = {0, 1, 511, 512, 513, 24576};
    row.imageSize = pick(0, 9) < 6 ? kSizes[pick(0, 5)] : static_cast<std::size_t>(pick(1, 65536));
    const int blocks = static_cast<int>((row.imageSize + 511) / 512);
    const int k = pick(0, blocks + 1);
    switch (pick(0, 9)) {
    case 0: row.fault = "no-start-ack"; break;
    case 1: row.fault = "stop-after:" + std::to_string(k); break;
    case 2: row.fault = "abort-after:" + std::to_string(k); break;
    case 3: row.fault = "abort-instead:" + std::to_string(k); break;
    case 4: row.fault = "vanish-after:" + std::to_string(k); break;
    default: break;
    }
    row.ackDelayMs = pick(0, 3) == 0 ? static_cast<unsigned>(pick(1, 4)) : 0;
    const int runMs = 20 + blocks * static_cast<int>(row.ackDelayMs + 1);
    if (pick(0, 3) == 0) {
        row.hold = true;
        for (int i = pick(1, 4); i > 0; --i)
            row.releasesMs.push_back(pick(0, runMs + 400));
        std::sort(row.releasesMs.begin(), row.releasesMs.end());
        row.holdAgain = pick(0, 2) == 0;
    }
    if (pick(0, 9) < 6) {
        row.cut = static_cast<Cut>(pick(1, 3));
        row.cutInHold = pick(0, 1) == 0;
        row.cutMs = row.cutInHold ? pick(0, 300) : pick(0, runMs);
    }
    if (pick(0, 9) == 0)
        row.stallMs = pick(0, runMs);
    return row;
}

class TransferTruthTest : public KeyboardFixture {
protected:
    // Plays the row's events against the run until the run has ended and every event is done.
    void Play(const Row& row, StallingClock& clock, const std::atomic<bool>& ended)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        struct Event {
            int atMs;
            std::function<void()> run;
        };
        std::vector<Event> events;
        for (std::size_t i = 0; i < row.releasesMs.size(); ++i) {
            const bool last = i + 1 == row.releasesMs.size();
            events.push_back({row.releasesMs[i], [this, again = !last || row.holdAgain] {
                                  keyboard->ReleaseAnswers();
                                  if (again)
                                      keyboard->HoldAnswers();
                              }});
        }
        if (row.stallMs >= 0)
            events.push_back({row.stallMs, [&clock] { clock.Jump(milliseconds(kAckWaitMs + 1500)); }});
        const auto cut = [this, &row] {
            switch (row.cut) {
            case Cut::Unplug: keyboard->Unplug(); break;
            case Cut::PowerCycleNormal: keyboard->PowerCycle(SimMode::Normal); break;
            case Cut::PowerCycleUpdate: keyboard->PowerCycle(SimMode::Update); break;
            case Cut::None: break;
            }
        };
        if (row.cut != Cut::None && !row.cutInHold)
            events.push_back({row.cutMs, cut});
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.atMs < b.atMs; });
        for (const Event& event : events) {
            std::this_thread::sleep_until(start + milliseconds(event.atMs));
            event.run();
        }
        if (row.cut == Cut::None || !row.cutInHold)
            return;
        // Once the whole image is in, however the answers go: the moment the hold begins, near enough.
        while (!ended.load() && Recorded().size() < row.imageSize)
            std::this_thread::sleep_for(milliseconds(1));
        if (ended.load())
            return;
        std::this_thread::sleep_for(milliseconds(row.cutMs));
        cut();
    }
};

TEST_F(TransferTruthTest, TheUpdaterAndTheKeyboardAgreeOnEveryEnd)
{
    unsigned seed = std::random_device{}();
    if (const char* given = std::getenv("QN_TRUTH_SEED"))
        seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    std::mt19937 rng(seed);
    int whole = 0;
    for (int i = 0; i < kRows; ++i) {
        const Row row = RandomRow(rng);
        SCOPED_TRACE("QN_TRUTH_SEED=" + std::to_string(seed) + ", row " + std::to_string(i) + ": " + row.Describe());
        std::string bytes(row.imageSize, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(rng());
        Plug("mode=update;fault=" + row.fault + ";ack-delay-ms=" + std::to_string(row.ackDelayMs) +
             (row.hold ? ";answers=hold" : ""));
        MakeEngine(LUpdateEngine::kIdentityWaitMs, kAckWaitMs);
        engine->SetBlockPause(0);
        const auto clock = std::make_shared<StallingClock>();
        engine->SetWaitClock(clock);
        // An empty image is refused when it is chosen; one emptied after that, by the run.
        const std::string path = folder.Write("fw.bin", bytes.empty() ? std::string("x") : bytes);
        ASSERT_EQ(engine->SetFirmwareFile(WString(path.c_str())), S_OK);
        if (bytes.empty())
            folder.Write("fw.bin", bytes);
        ASSERT_EQ(engine->ScanForDevices(), S_OK);
        ASSERT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);

        std::atomic<bool> ended{false};
        ASSERT_EQ(engine->StartUpdate(), S_OK);
        std::thread hands([&] { Play(row, *clock, ended); });
        const QNRESULT finished = engine->WaitForUpdateCompletion(60000);
        ended.store(true);
        hands.join();
        ASSERT_EQ(finished, S_OK) << "the run never ended";
        posts->Drain();
        const bool updaterSaysWhole = engine->GetUpdateStatus(false) == Engine::UPDATE_STATUS_COMPLETED;
        const int version = VersionAfterPowerCycle();
        ASSERT_NE(version, -1) << "the keyboard did not come back";
        EXPECT_EQ(updaterSaysWhole, version == 109) << "the updater says " << (updaterSaysWhole ? "whole" : "not whole")
                                                    << ", the keyboard runs " << version;
        whole += updaterSaysWhole;
        posts->Drain();
        engine = nullptr;
        keyboard.reset();
    }
    std::cout << "[ truth    ] seed " << seed << ": " << whole << " of " << kRows << " runs whole\n";
}

}
