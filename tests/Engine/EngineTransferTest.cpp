// The firmware transfer end to end: the engine's worker against the simulated keyboard in
// update mode, in every fault it can play.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

#include "Engine/KeyboardFixture.h"
#include "support/HeldBackend.h"
#include "Engine/UpdateProcessor.h"
#include "Platform/Process/Process.h"

namespace {

using namespace EngineTest;

constexpr std::uint32_t kShortWaitMs = 100;
constexpr std::uint32_t kRunWaitMs = 60000;

std::string Image(std::size_t size)
{
    std::string image(size, '\0');
    std::uint32_t seed = static_cast<std::uint32_t>(size) + 7;
    for (char& c : image)
        c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    return image;
}

class TransferTest : public KeyboardFixture {
protected:
    // The keyboard in update mode, found, with the image as the firmware file.
    void Ready(const std::string& settings, const std::string& image, std::uint32_t ackWaitMs = LUpdateEngine::kAcknowledgeWaitMs)
    {
        Plug("mode=update;log=" + LogPath() + (settings.empty() ? "" : ";" + settings));
        MakeEngine(kShortWaitMs, ackWaitMs);
        // An empty image is refused when it is chosen; one emptied after that is refused by the
        // transfer itself.
        imagePath = folder.Write("fw.bin", image.empty() ? std::string("x") : image);
        ASSERT_EQ(engine->SetFirmwareFile(WString(imagePath.c_str())), S_OK);
        if (image.empty())
            folder.Write("fw.bin", image);
        ASSERT_EQ(engine->ScanForDevices(), S_OK);
        ASSERT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);
        posts->Drain();
    }

    // Starts the run and waits for its end; what it posted.
    std::vector<Posted> Run()
    {
        EXPECT_EQ(engine->StartUpdate(), S_OK);
        EXPECT_EQ(engine->WaitForUpdateCompletion(kRunWaitMs), S_OK);
        return posts->Drain();
    }

    Engine::CannotUpdateReason Reason()
    {
        Engine::CannotUpdateReason reason = Engine::REASON_NONE_GIVEN;
        engine->GetFoundDeviceCannotUpdateReason(0, reason);
        return reason;
    }

    std::string LogPath() const { return folder.File("log.txt"); }
    std::string Log() const
    {
        std::ifstream in(LogPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // True once the keyboard has received `count` messages (one log line each).
    bool WaitForReceived(std::size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunWaitMs);
        while (static_cast<std::size_t>(std::ranges::count(Log(), '\n')) < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // True once the keyboard has recorded `count` bytes of blocks.
    bool WaitForRecorded(std::size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunWaitMs);
        while (Recorded().size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::string imagePath;
};

struct Outcome {
    const char* settings;
    std::size_t imageSize;
    // Where the keyboard falls silent: the answers it gives before (-1: it never does). Those come
    // within the real acknowledge wait; only the wait that is to run out is the short one.
    int answersBeforeSilence;
    std::uint16_t blockPauseMs;
    Engine::UpdateStatus status;
    Engine::DeviceState state;
    Engine::CannotUpdateReason reason;
    int progressPosts;      // -1: not checked
    std::size_t recordedBytes;
};

TEST_F(TransferTest, EveryOutcomeEndsWithItsStatesAndOneCompletion)
{
    constexpr auto kNone = Engine::REASON_NONE_GIVEN;
    constexpr auto kDevice = Engine::REASON_DEVICE_ACCESS_FAILURE;
    const Outcome cases[] = {
        // An empty image is refused before the start pair: nothing is sent.
        {"", 0, -1, 2, Engine::UPDATE_STATUS_FAILED, Engine::DEVICE_STATE_CANNOT_UPDATE,
         Engine::REASON_FILE_ACCESS_FAILURE, 0, 0},
        {"", 1, -1, 2, Engine::UPDATE_STATUS_COMPLETED, Engine::DEVICE_STATE_UPDATING, kNone, 1, 1},
        {"", 512, -1, 2, Engine::UPDATE_STATUS_COMPLETED, Engine::DEVICE_STATE_UPDATING, kNone, 1, 512},
        {"", 513, -1, 2, Engine::UPDATE_STATUS_COMPLETED, Engine::DEVICE_STATE_UPDATING, kNone, 2, 513},
        {"", 61440, -1, 2, Engine::UPDATE_STATUS_COMPLETED, Engine::DEVICE_STATE_UPDATING, kNone, 120, 61440},
        {"ack-delay-ms=3", 1300, -1, 2, Engine::UPDATE_STATUS_COMPLETED, Engine::DEVICE_STATE_UPDATING, kNone, 3, 1300},
        // No reason is recorded when the start pair goes unanswered.
        {"fault=no-start-ack", 1000, 0, 2, Engine::UPDATE_STATUS_FAILED, Engine::DEVICE_STATE_CANNOT_UPDATE,
         kNone, 0, 0},
        {"fault=stop-after:2", 2000, 3, 2, Engine::UPDATE_STATUS_FAILED, Engine::DEVICE_STATE_CANNOT_UPDATE,
         kDevice, 3, 1024},
        {"fault=stop-after:0", 2000, 1, 2, Engine::UPDATE_STATUS_FAILED, Engine::DEVICE_STATE_CANNOT_UPDATE,
         kDevice, 1, 0},
        // An abort ends the run as an abort whether it follows an acknowledge or takes its place.
        {"fault=abort-after:2", 2000, -1, 2, Engine::UPDATE_STATUS_ABORTED, Engine::DEVICE_STATE_IN_UPDATE_MODE,
         kNone, -1, 1024},
        {"fault=abort-instead:1", 2000, -1, 2, Engine::UPDATE_STATUS_ABORTED, Engine::DEVICE_STATE_IN_UPDATE_MODE,
         kNone, 2, 512},
        {"fault=vanish-after:1", 2000, 2, 2, Engine::UPDATE_STATUS_FAILED, Engine::DEVICE_STATE_CANNOT_UPDATE,
         kDevice, -1, 512},
    };
    for (const Outcome& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " with " + std::to_string(c.imageSize) + " bytes");
        const std::string image = Image(c.imageSize);
        const bool fallsSilent = c.answersBeforeSilence >= 0;
        Ready(std::string(c.settings) + (fallsSilent ? ";answers=hold" : ""), image);
        engine->SetBlockPause(c.blockPauseMs);
        std::vector<Posted> posted;
        if (!fallsSilent) {
            posted = Run();
        } else {
            // All answers but the last go; once the message that earns the last one is in, the
            // wait is made short and the last answer let through.
            if (c.answersBeforeSilence == 0)
                engine->SetWaitTimes(kShortWaitMs, kShortWaitMs);
            else
                keyboard->ReleaseAnswers(static_cast<unsigned>(c.answersBeforeSilence - 1));
            ASSERT_EQ(engine->StartUpdate(), S_OK);
            if (c.answersBeforeSilence > 0) {
                ASSERT_TRUE(WaitForReceived(static_cast<std::size_t>(c.answersBeforeSilence)));
                engine->SetWaitTimes(kShortWaitMs, kShortWaitMs);
                keyboard->ReleaseAnswers();
            }
            ASSERT_EQ(engine->WaitForUpdateCompletion(kRunWaitMs), S_OK);
            posted = posts->Drain();
        }

        EXPECT_EQ(engine->GetUpdateStatus(false), c.status);
        EXPECT_EQ(engine->GetDeviceState(), c.state);
        EXPECT_EQ(Reason(), c.reason);
        EXPECT_EQ(Recorded(), image.substr(0, c.recordedBytes));

        ASSERT_FALSE(posted.empty());
        EXPECT_EQ(Count(posted, kNidFirmwareUpdateCompleted), 1);
        EXPECT_EQ(posted.back().name, kNidFirmwareUpdateCompleted);
        EXPECT_EQ(posted.back().success, c.status == Engine::UPDATE_STATUS_COMPLETED);
        std::vector<Change> changes = {{8, 7}};
        if (c.state != Engine::DEVICE_STATE_UPDATING)
            changes.push_back({c.state, 8});
        std::vector<Change> seen;
        for (const Posted& p : posted)
            if (p.name == kNidDeviceStateChange)
                seen.push_back({p.newState, p.oldState});
        EXPECT_EQ(seen, changes);
        if (c.progressPosts >= 0) {
            EXPECT_EQ(Count(posted, kNidFirmwareUpdateProgress), c.progressPosts);
        }

        engine = nullptr;
        keyboard.reset();
    }
}

// Notes the process's termination notice whenever the run tells of a change, on whichever thread.
class NoticeNotingEngine : public LUpdateEngine {
public:
    static RCPtr<NoticeNotingEngine> Create() { return RCPtr<NoticeNotingEngine>(new NoticeNotingEngine); }
    std::vector<std::string> Noted()
    {
        std::lock_guard lock(mMutex);
        return mNoted;
    }
    // Runs on the worker once the first block is out: the transfer is under way, its end to come.
    void SetDuringTheTransfer(std::function<void()> task) { mDuringTheTransfer = std::move(task); }

protected:
    void PostFirmwareUpdateProgress(double fraction, bool estimate, std::int32_t secondsRemaining) override
    {
        if (const auto task = std::exchange(mDuringTheTransfer, nullptr))
            task();
        LUpdateEngine::PostFirmwareUpdateProgress(fraction, estimate, secondsRemaining);
    }
    void PostDeviceStateChange(DeviceState now, DeviceState before) override
    {
        // From the run on: the start's own change is told before the status changes.
        if (mUpdateStatus.load() != UPDATE_STATUS_IDLE)
            Note("state " + std::to_string(now));
        LUpdateEngine::PostDeviceStateChange(now, before);
    }
    void PostFirmwareUpdateCompleted(bool success) override
    {
        Note("completed");
        LUpdateEngine::PostFirmwareUpdateCompleted(success);
    }

private:
    void Note(const std::string& what)
    {
        const char* notice = Platform::Process::GetTerminationNotice();
        std::lock_guard lock(mMutex);
        mNoted.push_back(what + ": " + (notice ? notice : "none\n"));
    }

    std::mutex mMutex;
    std::vector<std::string> mNoted;
    std::function<void()> mDuringTheTransfer;
};

// The run's end hands what it left to the process's notice before it tells of the end: the
// window hears of it only later, and a signal or a lost display in between said nothing. A
// failure before the start pair finds the keyboard in update mode and leaves it there, as every
// other failure does. A notice that the run no longer holds when it ends (a quiet run that said
// its failure gave it up, or another line took its place) stays as it is, after a whole image
// too: a signal would say that the keyboard awaits its power-cycle after the failure line.
TEST_F(TransferTest, TheRunsEndHandsWhatItLeftToTheNoticeBeforeItTellsOfIt)
{
    static constexpr char kOtherLine[] = "tolvar-updater: the window was closed\n";
    const std::string awaits = Engine::kAwaitsPowerCycleNotice;
    const std::string left = Engine::kLeftInUpdateModeNotice;
    const std::string other = kOtherLine;
    // What becomes of the notice while the transfer is under way.
    enum class Meanwhile { Nothing, GivenUp, TakenOver };
    const struct {
        const char* settings;
        std::size_t imageSize;
        bool unpluggedFirst;
        std::vector<std::string> noted;
        Meanwhile meanwhile = Meanwhile::Nothing;
    } cases[] = {
        {"", 1300, false, {"completed: " + awaits}},
        {"fault=abort-after:2", 2000, false, {"state 7: " + left, "completed: " + left}},
        {"fault=vanish-after:1", 2000, false, {"state 4: " + left, "completed: " + left}},
        {"fault=no-start-ack", 1000, false, {"state 4: " + left, "completed: " + left}},
        // Nothing sent: the image is empty, or the keyboard's ports are gone.
        {"", 0, false, {"state 4: " + left, "completed: " + left}},
        {"", 600, true, {"state 4: " + left, "completed: " + left}},
        {"", 1300, false, {"completed: none\n"}, Meanwhile::GivenUp},
        {"", 1300, false, {"completed: " + other}, Meanwhile::TakenOver},
        {"fault=abort-after:2", 2000, false, {"state 7: none\n", "completed: none\n"}, Meanwhile::GivenUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " with " + std::to_string(c.imageSize) + " bytes" +
                     (c.unpluggedFirst ? ", unplugged" : "") +
                     (c.meanwhile == Meanwhile::GivenUp     ? ", given up meanwhile"
                      : c.meanwhile == Meanwhile::TakenOver ? ", taken over meanwhile"
                                                            : ""));
        Platform::Process::SetTerminationNotice(nullptr);
        const RCPtr<NoticeNotingEngine> noting = NoticeNotingEngine::Create();
        if (c.meanwhile == Meanwhile::GivenUp)
            noting->SetDuringTheTransfer([] { Platform::Process::ClearTerminationNotice(Engine::kLeftInUpdateModeNotice); });
        else if (c.meanwhile == Meanwhile::TakenOver)
            noting->SetDuringTheTransfer([] { Platform::Process::SetTerminationNotice(kOtherLine); });
        nextEngine = noting;
        // Only the start pair's acknowledge is to time out.
        Ready(c.settings, Image(c.imageSize), std::string(c.settings) == "fault=no-start-ack" ? kShortWaitMs : kRunWaitMs);
        if (c.unpluggedFirst)
            keyboard->Unplug();
        Run();
        EXPECT_EQ(noting->Noted(), c.noted);
        const char* notice = Platform::Process::GetTerminationNotice();
        EXPECT_EQ(std::string(notice ? notice : "none\n"), c.noted.back().substr(c.noted.back().find(": ") + 2));
        engine = nullptr;
        keyboard.reset();
    }
    Platform::Process::SetTerminationNotice(nullptr);
}

// The pause is counted from the acknowledge's arrival, not from the worker's wake-up after it:
// the keyboard still gets every millisecond of it between a block and the next. (A lower bound
// only, which a busy machine can only widen.)
TEST_F(TransferTest, TheKeyboardGetsThePauseBetweenEveryTwoBlocks)
{
    Ready("", Image(12 * 512));
    engine->SetBlockPause(3);
    Run();
    ASSERT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_COMPLETED);
    // One line per message at the keyboard: milliseconds, then the bytes; command 03 is a block.
    std::istringstream lines(Log());
    std::vector<long> blocks;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" F0 00 20 2B 4D 49 44 49 7F 03 ") != std::string::npos)
            blocks.push_back(std::stol(line));
    }
    ASSERT_EQ(blocks.size(), 12u) << Log();
    for (std::size_t k = 1; k < blocks.size(); ++k)
        EXPECT_GE(blocks[k] - blocks[k - 1], 3) << "between blocks " << k << " and " << k + 1;
}

// An abort from the keyboard ends the run as an abort, however late the worker wakes: the
// acknowledge wait is long enough that a run which waited it out would end as a failure.
TEST_F(TransferTest, AnAbortEndsTheRunAtOnceAndAsAnAbort)
{
    constexpr std::uint32_t kNeverMs = 600000;
    struct Case {
        const char* fault;
        Engine::UpdateStatus status;
        std::size_t recordedBlocks;
    };
    // 2048 bytes: four blocks.
    const Case cases[] = {
        {"abort-after:0", Engine::UPDATE_STATUS_ABORTED, 0},   // right behind the start acknowledge
        {"abort-after:1", Engine::UPDATE_STATUS_ABORTED, 1},
        {"abort-after:3", Engine::UPDATE_STATUS_ABORTED, 3},   // behind the last block but one
        {"abort-instead:0", Engine::UPDATE_STATUS_ABORTED, 0}, // in place of the first block's
        {"abort-instead:3", Engine::UPDATE_STATUS_ABORTED, 3}, // in place of the last block's
        {"abort-after:4", Engine::UPDATE_STATUS_ABORTED, 4},   // after the last acknowledge, ports still open
    };
    const std::string image = Image(2048);
    for (int round = 0; round < 5; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fault) + ", round " + std::to_string(round));
            // Without and with a late keyboard, so that an abort also lands while the worker sleeps.
            Ready(std::string("fault=") + c.fault + (round % 2 ? ";ack-delay-ms=5" : ""), image, kNeverMs);
            engine->SetLateAbortWait(kNeverMs);
            const std::vector<Posted> posted = Run();
            EXPECT_EQ(engine->GetUpdateStatus(false), c.status);
            const bool aborted = c.status == Engine::UPDATE_STATUS_ABORTED;
            EXPECT_EQ(engine->GetDeviceState(),
                      aborted ? Engine::DEVICE_STATE_IN_UPDATE_MODE : Engine::DEVICE_STATE_UPDATING);
            EXPECT_EQ(engine->GetTransferEnd(),
                      aborted ? Engine::TransferEnd::KeyboardAborted : Engine::TransferEnd::None);
            EXPECT_EQ(Reason(), Engine::REASON_NONE_GIVEN);
            EXPECT_EQ(Recorded(), image.substr(0, 512 * c.recordedBlocks));
            ASSERT_FALSE(posted.empty());
            EXPECT_EQ(posted.back().name, kNidFirmwareUpdateCompleted);
            EXPECT_EQ(posted.back().success, !aborted);
            engine = nullptr;
            keyboard.reset();
        }
    }
}

// The caller's abort wakes the acknowledge wait too: the keyboard here holds its answer, and the
// wait is ten minutes, so a run that waited it out would outlast the test's wait for its end.
TEST_F(TransferTest, AnAbortFromTheCallerEndsTheWaitForAnAnswer)
{
    Ready("answers=hold", Image(1000), 600000);
    ASSERT_EQ(engine->StartUpdate(), S_OK);
    ASSERT_TRUE(WaitForReceived(1)) << "the start pair";
    EXPECT_NE(engine->WaitForUpdateCompletion(100), S_OK) << "the run waits for the answer";
    EXPECT_EQ(engine->AbortUpdate(), S_OK);
    ASSERT_EQ(engine->WaitForUpdateCompletion(kRunWaitMs), S_OK);
    EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_ABORTED);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);
    EXPECT_EQ(engine->GetTransferEnd(), Engine::TransferEnd::None);
    EXPECT_EQ(Recorded(), "");
}

// The ports stay open for a while after the last acknowledge: a caller's abort then still ends
// the run as aborted, however late it comes within that time.
TEST_F(TransferTest, AnAbortFromTheCallerAfterTheLastAcknowledgeEndsTheRunAsAborted)
{
    const std::string image = Image(1024);
    Ready("", image);
    engine->SetLateAbortWait(600000);
    ASSERT_EQ(engine->StartUpdate(), S_OK);
    ASSERT_TRUE(WaitForRecorded(image.size()));
    EXPECT_NE(engine->WaitForUpdateCompletion(300), S_OK) << "the run still holds the keyboard's ports";
    EXPECT_EQ(engine->AbortUpdate(), S_OK);
    ASSERT_EQ(engine->WaitForUpdateCompletion(kRunWaitMs), S_OK);
    EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_ABORTED);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);
    const std::vector<Posted> posted = posts->Drain();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back().name, kNidFirmwareUpdateCompleted);
    EXPECT_FALSE(posted.back().success);
}

// The steady clock, which runs a task once at the first look after it was asked to: what comes
// between a look and the next one, on the looking thread.
class LookingClock final : public QN::WaitClock {
public:
    std::chrono::steady_clock::time_point Now() const override
    {
        std::function<void()> task;
        {
            std::lock_guard lock(mMutex);
            task = std::exchange(mAtNextLook, nullptr);
        }
        if (task)
            task();
        return std::chrono::steady_clock::now();
    }
    void Wait(QN::TrafficLight& light, std::uint32_t ms) const override { light.Wait(ms); }

    void RunAtNextLook(std::function<void()> task)
    {
        std::lock_guard lock(mMutex);
        mAtNextLook = std::move(task);
    }

private:
    mutable std::mutex mMutex;
    mutable std::function<void()> mAtNextLook;
};

// The hold after the last acknowledge is there because the keyboard has not confirmed the image
// yet: a keyboard switched off or unplugged inside it has not confirmed it either. The run ends
// as not confirmed (it was a success before), and the keyboard runs its old firmware. So does one
// that goes as the hold's time is up, heard only by the hold's settle; and one that goes after
// the settle and the worker's last look, unheard by the hold: the let-go, which the keyboard gets
// in order with its going, finds it gone.
TEST_F(TransferTest, AKeyboardGoneInTheHoldIsNotASuccess)
{
    const std::string image = Image(2048); // four blocks
    const std::function<void(SimKeyboard&)> unplug = [](SimKeyboard& k) { k.Unplug(); };
    const std::function<void(SimKeyboard&)> powerCycleUpdate = [](SimKeyboard& k) { k.PowerCycle(SimMode::Update); };
    enum class When { InTheHold, AtTheHoldsEnd, BeforeTheLetGo };
    const struct {
        const char* name;
        std::function<void(SimKeyboard&)> cut;
        When when;
    } cuts[] = {
        {"unplug", unplug, When::InTheHold},
        {"power-cycle normal", [](SimKeyboard& k) { k.PowerCycle(SimMode::Normal); }, When::InTheHold},
        {"power-cycle update", powerCycleUpdate, When::InTheHold},
        {"unplug at the hold's end", unplug, When::AtTheHoldsEnd},
        // Back at once with an update port of the same name: still not the one the updater held.
        {"power-cycle update at the hold's end", powerCycleUpdate, When::AtTheHoldsEnd},
        {"unplug before the let-go", unplug, When::BeforeTheLetGo},
        {"power-cycle update before the let-go", powerCycleUpdate, When::BeforeTheLetGo},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.name);
        Ready("answers=hold", image);
        // However long the hold: the cut ends the run, not the hold's end.
        if (c.when == When::InTheHold)
            engine->SetLateAbortWait(600000);
        const auto letGoQueued = std::make_shared<std::atomic<bool>>(false);
        if (c.when == When::BeforeTheLetGo) {
            // The first settle of the run is the hold's: every acknowledge comes well within its
            // wait. By the next look at the clock after it, the settle has delivered all there
            // was; a task queued there holds the backend's thread until the let-go is queued
            // behind it, after the worker's last look, and then cuts. So the hold passes quietly,
            // and the let-go reaches a keyboard that went in the meantime.
            const auto clock = std::make_shared<LookingClock>();
            engine->SetWaitClock(clock);
            const auto settled = std::make_shared<std::atomic<bool>>(false);
            VirtualMidiBackend* const bus = backend.get();
            SimKeyboard* const cutKeyboard = keyboard.get();
            backend->SetSettleSource([bus, clock, settled, letGoQueued, cut = c.cut, cutKeyboard] {
                if (settled->exchange(true))
                    return;
                clock->RunAtNextLook([bus, letGoQueued, cut, cutKeyboard] {
                    bus->Post([bus, letGoQueued, cut, cutKeyboard] {
                        letGoQueued->store(bus->WaitForQueued(1, std::chrono::milliseconds(kRunWaitMs)));
                        cut(*cutKeyboard);
                    });
                });
            });
        }
        keyboard->ReleaseAnswers(4); // the start pair's and the first three blocks'
        ASSERT_EQ(engine->StartUpdate(), S_OK);
        ASSERT_TRUE(WaitForRecorded(image.size()));
        switch (c.when) {
        case When::InTheHold:
            // The last acknowledge goes out ahead of the cut, and reaches the engine ahead of it too.
            keyboard->ReleaseAnswers();
            c.cut(*keyboard);
            break;
        case When::AtTheHoldsEnd:
            // All in one turn of the backend's thread: the last acknowledge is queued, then a task
            // that holds the thread, then the cut. Nothing reaches the updater in the hold; the
            // thread runs again only once the hold's settle has queued its marker behind the cut
            // (the two tasks then waiting), and the settle hears the keyboard go.
            backend->Post([this, &c] {
                keyboard->ReleaseAnswers();
                backend->Post([this] { EXPECT_TRUE(backend->WaitForQueued(2, std::chrono::milliseconds(kRunWaitMs))); });
                backend->Post([this, &c] { c.cut(*keyboard); });
            });
            break;
        case When::BeforeTheLetGo:
            keyboard->ReleaseAnswers();
            break;
        }
        const QNRESULT ended = engine->WaitForUpdateCompletion(20000);
        if (ended != S_OK)
            engine->AbortUpdate(); // a run that waits out the hold is stopped, not waited for
        backend->SetSettleSource(nullptr);
        ASSERT_EQ(ended, S_OK) << "the run went on holding the ports of a keyboard that was gone";
        if (c.when == When::BeforeTheLetGo) {
            EXPECT_TRUE(letGoQueued->load()) << "the let-go did not follow the hold's settle";
        }
        EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_FAILED);
        EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_CANNOT_UPDATE);
        EXPECT_EQ(engine->GetTransferEnd(), Engine::TransferEnd::Unconfirmed);
        EXPECT_EQ(Reason(), Engine::REASON_DEVICE_ACCESS_FAILURE);
        const std::vector<Posted> posted = posts->Drain();
        ASSERT_FALSE(posted.empty());
        EXPECT_FALSE(posted.back().success);
        EXPECT_EQ(VersionAfterPowerCycle(), 108);
        engine = nullptr;
        keyboard.reset();
    }
}

// The hold lasts its 250 ms, not only the block pause: a keyboard's abort that comes 100 ms after
// the last acknowledge still ends the run as aborted, and the keyboard agrees.
TEST_F(TransferTest, AKeyboardAbortLateInTheHoldEndsTheRunAsAborted)
{
    const std::string image = Image(2048); // four blocks
    Ready("answers=hold;fault=abort-after:4", image);
    keyboard->ReleaseAnswers(5); // the start pair's and every block's; the abort behind them is held
    ASSERT_EQ(engine->StartUpdate(), S_OK);
    ASSERT_TRUE(WaitForRecorded(image.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    keyboard->ReleaseAnswers();
    ASSERT_EQ(engine->WaitForUpdateCompletion(kRunWaitMs), S_OK);
    EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_ABORTED);
    EXPECT_EQ(engine->GetTransferEnd(), Engine::TransferEnd::KeyboardAborted);
    EXPECT_EQ(VersionAfterPowerCycle(), 108);
}

// A stall of the program is not the keyboard's silence: after one that ends past the
// acknowledge wait's end, however little past, the answer gets a fresh wait, and a keyboard that
// answers in it has the run go on to a whole image. One that stays silent still fails the run,
// and neither runs the new firmware unless the run was whole. A stall that ended less than 1 s
// past the end was taken for silence.
TEST_F(TransferTest, AStallOfTheProgramIsNotTheKeyboardsSilence)
{
    const struct {
        std::uint32_t pastTheEndMs; // how far past the wait's end the stall ends
        bool answersAfterTheStall;
    } cases[] = {
        {2000, true}, {2000, false}, {900, true}, {900, false}, {200, true}, {200, false},
    };
    const std::string image = Image(24576);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pastTheEndMs) + " ms past, " +
                     (c.answersAfterTheStall ? "answers after the stall" : "silent after the stall"));
        Ready("answers=hold", image);
        const auto clock = std::make_shared<StallingClock>();
        engine->SetWaitClock(clock);
        keyboard->ReleaseAnswers(15); // the start pair's and 14 blocks'; the 15th block's waits
        ASSERT_EQ(engine->StartUpdate(), S_OK);
        ASSERT_TRUE(WaitForRecorded(15 * 512));
        // The 15th block's send has ended too, so the wait that stalls is the answer's.
        ASSERT_TRUE(backend->Flush());
        EXPECT_TRUE(clock->StallWhileWaiting(std::chrono::milliseconds(LUpdateEngine::kAcknowledgeWaitMs + c.pastTheEndMs)))
            << "the worker gave up on the answer at once";
        if (c.answersAfterTheStall)
            keyboard->ReleaseAnswers();
        ASSERT_EQ(engine->WaitForUpdateCompletion(kRunWaitMs), S_OK);
        const bool whole = engine->GetUpdateStatus(false) == Engine::UPDATE_STATUS_COMPLETED;
        EXPECT_EQ(whole, c.answersAfterTheStall);
        if (!c.answersAfterTheStall) {
            EXPECT_EQ(engine->GetTransferEnd(), Engine::TransferEnd::StoppedAnswering);
        }
        EXPECT_EQ(Recorded().size(), c.answersAfterTheStall ? image.size() : 15 * 512u);
        EXPECT_EQ(VersionAfterPowerCycle(), whole ? 109 : 108);
        engine = nullptr;
        keyboard.reset();
    }
}

// Nor is a stop in the hold after the last acknowledge: a refusal the keyboard sent meanwhile
// waits undelivered, and a hold that ended with the stop took the image for whole while the
// keyboard had refused it.
TEST_F(TransferTest, AStallOfTheProgramInTheHoldIsNotTheKeyboardsSilence)
{
    const std::string image = Image(2048); // four blocks
    Ready("answers=hold;fault=abort-after:4", image);
    const auto clock = std::make_shared<StallingClock>();
    engine->SetWaitClock(clock);
    keyboard->ReleaseAnswers(5); // the start pair's and every block's; the abort behind them is held
    ASSERT_EQ(engine->StartUpdate(), S_OK);
    ASSERT_TRUE(WaitForRecorded(image.size()));
    // Only the hold asks for so short a wait; the acknowledge waits ask for 10 s.
    EXPECT_TRUE(clock->StallWhileWaiting(std::chrono::milliseconds(1000), LUpdateEngine::kLateAbortWaitMs))
        << "the worker let go of the keyboard at once";
    keyboard->ReleaseAnswers();
    ASSERT_EQ(engine->WaitForUpdateCompletion(kRunWaitMs), S_OK);
    EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_ABORTED);
    EXPECT_EQ(engine->GetTransferEnd(), Engine::TransferEnd::KeyboardAborted);
    EXPECT_EQ(VersionAfterPowerCycle(), 108);
}

// What reached the program is heard, however little past a wait's end the program woke: an
// answer that waits in the backend's queue (its thread not yet run, as after a stop) when the
// wait's time is up is delivered before the keyboard is taken for silent. The keyboard's answer
// is let go while the backend's thread is held, and the worker's time runs 50 ms past the end
// of its wait: too little to count as a stop. The run once ended as if nothing had come.
TEST_F(TransferTest, AnAnswerThatReachedTheProgramAsAWaitEndedIsHeard)
{
    const struct {
        const char* what;
        const char* settings;
        unsigned answersFirst; // answers let through before the wait that runs out
        std::uint32_t waitMs;  // the wait that runs out asks for at most this
        Engine::UpdateStatus status;
        std::uint32_t version;
    } cases[] = {
        {"a refusal at the hold's end", "answers=hold;fault=abort-after:4", 5, LUpdateEngine::kLateAbortWaitMs,
         Engine::UPDATE_STATUS_ABORTED, 108},
        {"an acknowledge at the acknowledge wait's end", "answers=hold", 3, LUpdateEngine::kAcknowledgeWaitMs,
         Engine::UPDATE_STATUS_COMPLETED, 109},
    };
    const std::string image = Image(2048); // four blocks
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ready(c.settings, image);
        const auto clock = std::make_shared<StallingClock>();
        engine->SetWaitClock(clock);
        keyboard->ReleaseAnswers(c.answersFirst);
        ASSERT_EQ(engine->StartUpdate(), S_OK);
        ASSERT_TRUE(WaitForRecorded(std::min<std::size_t>(image.size(), c.answersFirst * 512)));
        // The block's send has ended too: the wait that runs out is the answer's or the hold's.
        ASSERT_TRUE(backend->Flush());
        {
            QNTest::HeldBackend held(*backend);
            // The keyboard's release waits behind the held thread, and so its answers.
            std::thread release([&] { keyboard->ReleaseAnswers(); });
            ASSERT_TRUE(backend->WaitForQueued(2, std::chrono::seconds(10)));
            EXPECT_TRUE(clock->JumpPastWaitsEnd(std::chrono::milliseconds(50), c.waitMs));
            // The worker's settle queues behind them (a worker that gave up at once never does).
            EXPECT_TRUE(backend->WaitForQueued(3, std::chrono::seconds(10))) << "the worker did not settle";
            held.Release();
            release.join();
        }
        ASSERT_EQ(engine->WaitForUpdateCompletion(kRunWaitMs), S_OK);
        EXPECT_EQ(engine->GetUpdateStatus(false), c.status);
        EXPECT_EQ(VersionAfterPowerCycle(), c.version);
        engine = nullptr;
        keyboard.reset();
    }
}

// A backend that cannot hand anything on (its thread stuck) does not hold the run up for ever: the
// settle at the acknowledge wait's end gives up after its bound, and the time it took is no stop
// of the program that would start the wait again.
TEST_F(TransferTest, AStuckBackendStillLetsTheAcknowledgeWaitEnd)
{
    Ready("answers=hold", Image(1024), kShortWaitMs);
    keyboard->ReleaseAnswers(1); // the start pair's; the first block's is held
    ASSERT_EQ(engine->StartUpdate(), S_OK);
    ASSERT_TRUE(WaitForRecorded(512));
    ASSERT_TRUE(backend->Flush());
    QNTest::HeldBackend held(*backend);
    ASSERT_EQ(engine->WaitForUpdateCompletion(kRunWaitMs), S_OK) << "the wait began again after each settle";
    EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_FAILED);
    EXPECT_EQ(engine->GetTransferEnd(), Engine::TransferEnd::StoppedAnswering);
    held.Release();
}

// A stop of the program just before the hold (after the worker woke to the last acknowledge) is
// not the keyboard's silence either: the hold gives the keyboard kAfterStallWaitMs, and a
// refusal in them is heard. The check read the steady clock, which a test's clock never moves.
TEST_F(TransferTest, AStopJustBeforeTheHoldGivesTheKeyboardItsTime)
{
    const std::string image = Image(2048); // four blocks
    Ready("answers=hold;fault=abort-after:4", image);
    const auto clock = std::make_shared<StallingClock>();
    engine->SetWaitClock(clock);
    keyboard->ReleaseAnswers(4); // the start pair's and three blocks'
    ASSERT_EQ(engine->StartUpdate(), S_OK);
    ASSERT_TRUE(WaitForRecorded(image.size()));
    // The last block's send has ended (its light is set), so the one long wait on a light that
    // is not set is the last acknowledge's. Let go before the worker waits for it, the
    // acknowledge is found at a look, no wait wakes to it, and no stop is played.
    ASSERT_TRUE(backend->Flush());
    ASSERT_TRUE(clock->WaitUntilWaiting(UINT32_MAX, LUpdateEngine::kAcknowledgeWaitMs / 2))
        << "the worker never waited for the last acknowledge";
    clock->JumpOnNextWake(std::chrono::milliseconds(1000));
    keyboard->ReleaseAnswers(1); // the last acknowledge; the refusal behind it stays held
    // The hold that follows a stop asks for more than 1 s; the plain one for 250 ms at most.
    const bool held = clock->JumpWhileWaiting(std::chrono::milliseconds(0), WaitDeadline::kAfterStallWaitMs,
                                              WaitDeadline::kAfterStallWaitMs / 2);
    EXPECT_TRUE(held) << "the hold took no account of the stop";
    keyboard->ReleaseAnswers();
    ASSERT_EQ(engine->WaitForUpdateCompletion(kRunWaitMs), S_OK);
    EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_ABORTED);
    EXPECT_EQ(engine->GetTransferEnd(), Engine::TransferEnd::KeyboardAborted);
    EXPECT_EQ(VersionAfterPowerCycle(), 108);
}

// Once the hold has passed quietly the image is whole: a stop that comes later is refused, and
// the run ends as the keyboard sees it, written.
TEST_F(TransferTest, AStopAfterTheHoldChangesNothing)
{
    const std::string image = Image(1024);
    Ready("", image);
    Run();
    EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_COMPLETED);
    EXPECT_EQ(engine->AbortUpdate(), E_FAIL);
}

// What the keyboard makes of the run's end: a whole run, which lets go of its ports after the
// late-abort wait, is written; one the keyboard aborted at the end, or one switched off halfway,
// is not.
TEST_F(TransferTest, TheKeyboardRunsTheNewFirmwareOnlyAfterAWholeRun)
{
    const struct {
        const char* settings;
        bool switchedOffHalfway;
        Engine::UpdateStatus status;
        std::uint32_t version; // after the next power cycle, as major * 100 + minor * 10 + build
    } cases[] = {
        {"", false, Engine::UPDATE_STATUS_COMPLETED, 109},
        {"fault=abort-after:4", false, Engine::UPDATE_STATUS_ABORTED, 108},
        {"answers=hold", true, Engine::UPDATE_STATUS_FAILED, 108},
    };
    const std::string image = Image(2048);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Ready(c.settings, image);
        if (c.status == Engine::UPDATE_STATUS_ABORTED)
            engine->SetLateAbortWait(600000); // however late the abort comes behind the acknowledge
        if (c.switchedOffHalfway) {
            // The answers to the start pair and the first block go at once; the second block's
            // only once the wait is short, so that only the third block's wait runs out.
            keyboard->ReleaseAnswers(2);
            ASSERT_EQ(engine->StartUpdate(), S_OK);
            ASSERT_TRUE(WaitForReceived(3));
            engine->SetWaitTimes(kShortWaitMs, kShortWaitMs);
            keyboard->ReleaseAnswers(1);
            ASSERT_TRUE(WaitForReceived(4));
            keyboard->PowerCycle(SimMode::Normal);
            ASSERT_EQ(engine->WaitForUpdateCompletion(kRunWaitMs), S_OK);
        } else {
            Run();
        }
        EXPECT_EQ(engine->GetUpdateStatus(false), c.status);
        keyboard->PowerCycle(SimMode::Normal);
        MakeEngine();
        ASSERT_EQ(engine->ScanForDevices(), S_OK);
        Engine::FirmwareVersion version;
        ASSERT_EQ(engine->GetFoundDeviceVersion(0, version), S_OK);
        EXPECT_EQ(version.major * 100 + version.minor * 10 + version.build, c.version);
        engine = nullptr;
        keyboard.reset();
    }
}

// An unplug while the keyboard's answer is awaited ends the run at once, as an unplug during a
// send does, whether it waits for the start pair's answer or a block's: the wait here is ten minutes.
TEST_F(TransferTest, AnUnplugDuringTheWaitForAnAnswerEndsTheRunAtOnce)
{
    const struct {
        unsigned answered;      // answers let through before the keyboard holds the rest
        std::size_t messages;   // messages it has taken when it is unplugged
    } cases[] = {{0, 1}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answered);
        Ready("", Image(2000), 600000);
        keyboard->HoldAnswers();
        if (c.answered > 0)
            keyboard->ReleaseAnswers(c.answered);
        ASSERT_EQ(engine->StartUpdate(), S_OK);
        const auto lines = [this] {
            const std::string log = Log();
            return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunWaitMs);
        while (lines() < c.messages && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(lines(), c.messages);
        keyboard->Unplug();
        ASSERT_EQ(engine->WaitForUpdateCompletion(kRunWaitMs), S_OK);
        EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_FAILED);
        EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_CANNOT_UPDATE);
        EXPECT_EQ(engine->GetTransferEnd(), Engine::TransferEnd::StoppedAnswering);
        EXPECT_EQ(Reason(), Engine::REASON_DEVICE_ACCESS_FAILURE);
        engine = nullptr;
        keyboard.reset();
    }
}

// The waits that docs/exit-codes.md promises, so that a change of one is a change of the documentation.
TEST(EngineWaits, AreTheDocumentedOnes)
{
    EXPECT_EQ(LUpdateEngine::kIdentityWaitMs, 2000u);
    EXPECT_EQ(LUpdateEngine::kAcknowledgeWaitMs, 10000u);
    EXPECT_EQ(LUpdateEngine::kLateAbortWaitMs, 250u);
    EXPECT_EQ(LUpdateProcessor::kSilentWaitMs, 600000u);
}

TEST_F(TransferTest, ProgressFollowsTheBytesSent)
{
    Ready("", Image(1300));
    std::vector<double> fractions;
    for (const Posted& p : Run()) {
        if (p.name != kNidFirmwareUpdateProgress)
            continue;
        fractions.push_back(p.fraction);
        EXPECT_TRUE(p.estimate);
        EXPECT_EQ(p.secondsRemaining, -1);
    }
    EXPECT_EQ(fractions, (std::vector<double>{512.0 / 1300, 1024.0 / 1300, 1.0}));
}

TEST_F(TransferTest, KeyboardSeesTheStartPairThenEveryBlockOnce)
{
    Ready("", Image(1025));
    Run();
    // One line per message received: the start pair as one, then three blocks.
    std::vector<std::size_t> sizes;
    std::istringstream lines(Log());
    for (std::string line; std::getline(lines, line);)
        sizes.push_back(static_cast<std::size_t>(std::count(line.begin(), line.end(), ' ')));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{48, 1041, 1041, 19}));
}

TEST_F(TransferTest, UnreadableOrEmptyImageFailsBeforeAnyMidi)
{
    namespace fs = std::filesystem;
    // What becomes of the image between its choice and the run.
    const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
        {"removed", [](const std::string& path) { fs::remove(path); }},
        {"emptied", [](const std::string& path) { fs::resize_file(path, 0); }},
        {"a folder", [](const std::string& path) { fs::remove(path), fs::create_directory(path); }},
        {"a pipe", [](const std::string& path) { fs::remove(path), ::mkfifo(path.c_str(), 0600); }},
        {"not readable", [](const std::string& path) { fs::permissions(path, fs::perms::none); }},
    };
    for (const auto& [what, spoil] : cases) {
        SCOPED_TRACE(what);
        Ready("", Image(100));
        spoil(imagePath);
        if (fs::is_regular_file(imagePath) && fs::file_size(imagePath) > 0 && std::ifstream(imagePath).good())
            continue; // a user who may read every file
        const std::vector<Posted> posted = Run();
        EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_FAILED);
        EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_CANNOT_UPDATE);
        Engine::CannotUpdateReason reason = Engine::REASON_NONE_GIVEN;
        EXPECT_EQ(engine->GetCannotUpdateReason(reason), S_OK);
        EXPECT_EQ(reason, Engine::REASON_FILE_ACCESS_FAILURE);
        EXPECT_EQ(Count(posted, kNidFirmwareUpdateCompleted), 1);
        EXPECT_EQ(Log(), "");
        fs::remove_all(imagePath);
        engine = nullptr;
        keyboard.reset();
    }
}

TEST_F(TransferTest, PathWithoutAFolderIsOpenedAsItStands)
{
    const std::string image = Image(700);
    Ready("", image);
    // The image by its bare name, relative to the working folder.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    ASSERT_EQ(engine->SetFirmwareFile(L"fw.bin"), S_OK);
    posts->Drain();
    Run();
    std::filesystem::current_path(previous);
    EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_COMPLETED);
    EXPECT_EQ(Recorded(), image);
}

TEST_F(TransferTest, RefreshIsRefusedWhileTheRunIsInProgress)
{
    Ready("fault=no-start-ack", Image(10), 500);
    const RCPtr<LMidiCommInterface> link = engine->GetLink();
    ASSERT_EQ(engine->StartUpdate(), S_OK);
    EXPECT_EQ(engine->RefreshSelectedDevice(), E_FAIL);
    EXPECT_EQ(engine->FindConnectedDevices(), E_FAIL);
    EXPECT_EQ(engine->GetLink(), link);
    EXPECT_EQ(engine->GetFoundDeviceCount(), 1);
    EXPECT_EQ(engine->SelectDevice(0), E_FAIL);
    EXPECT_EQ(engine->ScanForDevices(), E_FAIL);
    EXPECT_EQ(engine->StartUpdate(), E_FAIL);
    ASSERT_EQ(engine->WaitForUpdateCompletion(kRunWaitMs), S_OK);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_CANNOT_UPDATE);
    // Over: the keyboard is found again.
    EXPECT_EQ(engine->RefreshSelectedDevice(), S_OK);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);
}

TEST_F(TransferTest, WindowCallsDuringARunAreAnsweredAndChangeNothing)
{
    const std::string image = Image(20000);
    Ready("", image);
    const WString path(imagePath.c_str());
    Array<Engine::DeviceDefinition> definitions;
    definitions.AddItem(TolvarDefinition());
    ASSERT_EQ(engine->StartUpdate(), S_OK);
    int passes = 0;
    // What the window may call while the worker sends; the completed run stays "updating".
    while (engine->WaitForUpdateCompletion(1) != S_OK) {
        ++passes;
        EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_UPDATING);
        EXPECT_NE(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_FAILED);
        Array<Engine::DeviceDefinition> found;
        EXPECT_EQ(engine->GetFoundDevices(found), S_OK);
        WString text;
        EXPECT_EQ(engine->GetDeviceFirmwareVersionText(text), S_OK);
        EXPECT_EQ(engine->GetFirmwareVersionText(text), S_OK);
        EXPECT_TRUE(engine->IsUpdateNeeded());
        Engine::CannotUpdateReason reason;
        EXPECT_EQ(engine->GetCannotUpdateReason(reason), E_FAIL);
        EXPECT_EQ(engine->SetFirmwareFile(path), S_OK);
        EXPECT_EQ(engine->SelectDevice(0), E_FAIL);
        EXPECT_EQ(engine->ScanForDevices(), E_FAIL);
        EXPECT_EQ(engine->SetDeviceDefinitions(definitions), E_FAIL);
        EXPECT_EQ(engine->RequestUpdateMode(), E_FAIL);
        EXPECT_EQ(engine->StartUpdate(), E_FAIL);
    }
    EXPECT_GT(passes, 0);
    EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_COMPLETED);
    EXPECT_EQ(Recorded(), image);
    EXPECT_EQ(Count(posts->Drain(), kNidFirmwareUpdateCompleted), 1);
}

TEST_F(TransferTest, AbortIsRefusedOutsideARunAndANewRunCanFollowOne)
{
    Ready("", Image(600));
    EXPECT_EQ(engine->AbortUpdate(), E_FAIL);
    Run();
    ASSERT_EQ(engine->GetUpdateStatus(true), Engine::UPDATE_STATUS_COMPLETED);
    // Completed runs stay "updating" until the window refreshes.
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_UPDATING);
    EXPECT_EQ(engine->RefreshSelectedDevice(), S_OK);
    ASSERT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);
    const std::vector<Posted> posted = Run();
    EXPECT_EQ(Count(posted, kNidFirmwareUpdateCompleted), 1);
    EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_COMPLETED);
    EXPECT_EQ(Recorded(), Image(600));
}

TEST_F(TransferTest, KeyboardGoneBeforeTheRunFailsWithoutSending)
{
    Ready("", Image(600));
    keyboard->Unplug();
    Run();
    EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_FAILED);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_CANNOT_UPDATE);
    EXPECT_EQ(Reason(), Engine::REASON_DEVICE_ACCESS_FAILURE);
    EXPECT_EQ(Log(), "");
}

TEST_F(TransferTest, EngineLetGoDuringARunFinishesItAndGoes)
{
    const std::string image = Image(5000);
    Ready("ack-delay-ms=1", image);
    ASSERT_EQ(engine->StartUpdate(), S_OK);
    // The worker holds the engine to the end of the run, then it goes with its thread.
    engine = nullptr;
    const std::vector<Posted> posted = posts->DrainUntil(kNidFirmwareUpdateCompleted);
    ASSERT_EQ(Count(posted, kNidFirmwareUpdateCompleted), 1);
    EXPECT_TRUE(posted.back().success);
    EXPECT_EQ(Recorded(), image);
}

// A keyboard in update mode that answers every message it gets with the same bytes.
class AnsweringUpdater {
public:
    AnsweringUpdater(VirtualMidiBackend& backend, std::vector<std::uint8_t> answer)
        : mBackend(backend), mAnswer(std::move(answer))
    {
        mIn = backend.AddInputPort("Updater");
        mOut = backend.AddOutputPort("Updater", [this](std::span<const std::uint8_t>) {
            ++mReceived;
            mBackend.SendFromDevice(mIn, mAnswer);
        });
    }
    ~AnsweringUpdater()
    {
        mBackend.RemovePort(mOut);
        mBackend.RemovePort(mIn);
    }
    int Received() const { return mReceived; }

private:
    VirtualMidiBackend& mBackend;
    std::vector<std::uint8_t> mAnswer;
    std::atomic<int> mReceived{0};
    VirtualMidiBackend::PortId mIn = 0, mOut = 0;
};

TEST_F(TransferTest, OnlyThirteenByteAnswersWithFourAtByteNineAcknowledge)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> answer;
        Engine::UpdateStatus status;
        int received; // the start pair and the blocks of a 600-byte image that went out
    };
    const Case cases[] = {
        {"13 bytes, any others", {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0x04, 9, 10, 0xF7}, Engine::UPDATE_STATUS_COMPLETED, 3},
        {"12 bytes", {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0x04, 9, 0xF7}, Engine::UPDATE_STATUS_FAILED, 1},
        {"14 bytes", {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0x04, 9, 10, 11, 0xF7}, Engine::UPDATE_STATUS_FAILED, 1},
        {"13 bytes, 06 at byte 9", {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0x06, 9, 10, 0xF7}, Engine::UPDATE_STATUS_FAILED, 1},
        {"an identity reply", {0xF0, 0x7E, 0, 6, 2, 0x41, 0, 0, 0, 0x04, 0, '1', '0', '9', 0xF7},
         Engine::UPDATE_STATUS_FAILED, 1},
        {"a note", {0x90, 0x3C, 0x40}, Engine::UPDATE_STATUS_FAILED, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnsweringUpdater updater(*backend, c.answer);
        // The short wait only where it is to run out: the acknowledged run waits as a real one.
        const bool acknowledged = c.status == Engine::UPDATE_STATUS_COMPLETED;
        MakeEngine(kShortWaitMs, acknowledged ? LUpdateEngine::kAcknowledgeWaitMs : kShortWaitMs);
        ASSERT_EQ(engine->SetFirmwareFile(WString(folder.Write("fw.bin", Image(600)).c_str())), S_OK);
        ASSERT_EQ(engine->ScanForDevices(), S_OK);
        ASSERT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);
        const std::vector<Posted> posted = Run();
        EXPECT_EQ(engine->GetUpdateStatus(false), c.status);
        EXPECT_EQ(Count(posted, kNidFirmwareUpdateCompleted), 1);
        backend->Flush();
        EXPECT_EQ(updater.Received(), c.received);
        engine = nullptr;
    }
}

class StreamEngine : public LUpdateEngine {
public:
    static RCPtr<StreamEngine> Create() { return RCPtr<StreamEngine>(new StreamEngine); }
    using LUpdateEngine::SendSysExStream;
    using LUpdateEngine::SendFirmwareData;
};

// An image that claims more bytes than it holds; only its first block may ever be read.
class HugeImage : public IArray<unsigned char> {
public:
    explicit HugeImage(int count) : mCount(count) {}
    int GetCount() const override { return mCount; }
    int SetCount(int) override { return E_FAIL; }
    int InsertItems(int, int) override { return E_FAIL; }
    int RemoveItems(int, int) override { return E_FAIL; }
    unsigned char* GetData() override { return mFirstBlock; }
    const unsigned char* GetData() const override { return mFirstBlock; }

private:
    int mCount;
    unsigned char mFirstBlock[512] = {};
};

TEST_F(TransferTest, StreamOfReadyMessagesGoesOutOneAtATime)
{
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> received;
    const auto port = backend->AddOutputPort("Streamer", [&](std::span<const std::uint8_t> bytes) {
        std::lock_guard lock(mutex);
        received.emplace_back(bytes.begin(), bytes.end());
    });
    const auto streamer = StreamEngine::Create();
    ASSERT_EQ(streamer->Initialize(L""), S_OK);
    streamer->SetBlockPause(0);

    // F0 is skipped; F7 or 0x0D ends a message, and the 0x0D is not sent.
    const Array<unsigned char> stream = {0xF0, 0x01, 0x02, 0xF7, 0xF0, 0x03, 0x0D, 0x04, 0xF7};
    EXPECT_EQ(streamer->SendSysExStream(stream, L"", L"Streamer"), S_OK);
    backend->Flush();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(received, (std::vector<std::vector<std::uint8_t>>{{0xF0, 0x01, 0x02, 0xF7}, {0xF0, 0x03, 0xF7},
                                                                   {0xF0, 0x04, 0xF7}}));
    }
    std::vector<double> fractions;
    for (const Posted& p : posts->Drain())
        fractions.push_back(p.fraction);
    EXPECT_EQ(fractions, (std::vector<double>{4.0 / 9, 7.0 / 9, 1.0}));

    const Array<unsigned char> empty = {0xF0, 0xF7};
    EXPECT_EQ(streamer->SendSysExStream(empty, L"", L"Streamer"), E_FAIL);
    EXPECT_EQ(streamer->SendSysExStream(stream, L"", L"Nobody"), E_FAIL);
    backend->RemovePort(port);
}

TEST_F(TransferTest, ImageNearTheLargestSizeIsSentNotSkipped)
{
    std::mutex mutex;
    std::vector<std::size_t> sizes;
    const auto in = backend->AddInputPort("Updater");
    const auto out = backend->AddOutputPort("Updater", [&](std::span<const std::uint8_t> bytes) {
        std::lock_guard lock(mutex);
        sizes.push_back(bytes.size());
    });
    const auto sender = StreamEngine::Create();
    ASSERT_EQ(sender->Initialize(L""), S_OK);
    sender->SetWaitTimes(kShortWaitMs, kShortWaitMs);

    // A device that never acknowledges: the first block goes out and the wait fails the run;
    // counting the blocks must not wrap round and end the run at once as if all went well.
    for (const int count : {INT_MAX, INT_MAX - 511, INT_MAX - 512}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(sender->SendFirmwareData(HugeImage(count), L"Updater", L"Updater"), E_FAIL);
        backend->Flush();
        std::lock_guard lock(mutex);
        EXPECT_EQ(sizes, std::vector<std::size_t>{1041});
        sizes.clear();
    }
    backend->RemovePort(out);
    backend->RemovePort(in);
}

}
