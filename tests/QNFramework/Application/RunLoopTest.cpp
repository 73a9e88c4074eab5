// The message loop's rules against a scripted event source: when idle passes run and stop, when
// windows paint, how a granted exit ends the loop, and what an exception out of a handler does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QNFramework/Application/Application.h"
#include "QNFramework/Application/RunLoop.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Notification/Notification.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/Notification/NotificationReceiver.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/StringTable.h"

namespace {

using QN::IRunLoopEvents;
using QN::RCPtr;
using Drained = IRunLoopEvents::Drained;

// Each Drain answers the next scripted result (Quit once the script is used up, or once a quit
// was posted); everything the loop does is written to the log.
class ScriptedEvents : public IRunLoopEvents {
public:
    explicit ScriptedEvents(std::deque<Drained> script) : mScript(std::move(script)) {}

    Drained Drain() override
    {
        if (pendingAfterIdle > 0 && idleCalls < pendingAfterIdle)
            mDrainsBeforePending = mDrains + 1;
        ++mDrains;
        if (onDrain)
            onDrain();
        if (mCloseQueued) {
            log.push_back("close");
            mCloseQueued = false;
        }
        if (mQuitQueued || mScript.empty()) {
            log.push_back("quit");
            return Drained::Quit;
        }
        const Drained next = mScript.front();
        mScript.pop_front();
        log.push_back(next == Drained::Activity ? "activity" : next == Drained::Passive ? "passive" : "nothing");
        return next;
    }
    // Pending from the set idle call until the next Drain takes it.
    bool HasPending() override { return pendingAfterIdle > 0 && idleCalls >= pendingAfterIdle && mDrains == mDrainsBeforePending; }
    void PaintPending() override { log.push_back("paint"); }
    void Wait() override { log.push_back("wait"); }
    void Wake() override { ++wakes; }
    void PostCloseMainWindow() override
    {
        log.push_back("post close");
        mCloseQueued = true;
    }
    void PostQuit() override
    {
        log.push_back("post quit");
        mQuitQueued = true;
    }

    std::vector<std::string> log;
    std::function<void()> onDrain;
    int idleCalls = 0;
    // An event arrives after this many idle calls (0: never).
    int pendingAfterIdle = 0;
    std::atomic<int> wakes{0};

private:
    std::deque<Drained> mScript;
    int mDrains = 0;
    int mDrainsBeforePending = 0;
    bool mCloseQueued = false;
    bool mQuitQueued = false;
};

std::function<bool(long)> Idle(ScriptedEvents& events, std::vector<bool> answers)
{
    return [&events, answers](long count) {
        events.log.push_back("idle " + std::to_string(count));
        return answers.at(std::size_t(events.idleCalls++));
    };
}

using Log = std::vector<std::string>;

TEST(RunEventLoop, IdlePassesRunAfterActivityAndPaintsFollowThem)
{
    ScriptedEvents events({Drained::Activity, Drained::Passive, Drained::Activity});
    QN::RunEventLoop(events, Idle(events, {true, true, false, false}));
    EXPECT_EQ(events.log, (Log{
                              "activity", "paint", "idle 0", "idle 1", "idle 2", "paint", "wait",
                              // a paint does not start idle work again
                              "passive", "paint", "wait",
                              "activity", "paint", "idle 0", "paint", "wait",
                              "quit",
                          }));
}

// An event that arrives during an idle period is taken first; if it was only a paint the period
// goes on with its count.
TEST(RunEventLoop, AnInterruptedIdlePeriodGoesOnAfterAPassiveEvent)
{
    ScriptedEvents events({Drained::Nothing, Drained::Passive});
    events.pendingAfterIdle = 1;
    QN::RunEventLoop(events, Idle(events, {true, false}));
    EXPECT_EQ(events.log, (Log{"nothing", "paint", "idle 0", "paint", "passive", "paint", "idle 1", "paint", "wait", "quit"}));
}

// As the start-up leaves it: listening for exit requests.
RCPtr<LApplication> MakeApplication(const RCPtr<QN::LStringTable>& strings = nullptr)
{
    RCPtr<LApplication> app(new LApplication(nullptr, strings, L"tolvar-updater"));
    app->Subscribe(RCPtr<QN::LNotificationDistributor>(QN::GetDefaultNotificationCenter()), QN::kNidAppExitReq);
    return app;
}

class RunLoopAppTest : public ::testing::Test {
protected:
    ~RunLoopAppTest() override { app->SetRunLoopEvents(nullptr); }

    RCPtr<LApplication> app = MakeApplication();
};

// Reposts what it receives: the idle period must still end after three passes, or the loop would
// never take a window event again.
class Reposter : public QN::LNotificationReceiver {
public:
    QNRESULT Receive(const RCPtr<QN::LNotificationDistributor>&, const RCPtr<QN::LNotification>& notification) override
    {
        if (notification && QN::GetNIDName(notification->nid) == L"NID_TEST_AGAIN") {
            ++deliveries;
            QN::GetDefaultNotificationCenter()->PostNotification(QN::LNotification::Create(L"NID_TEST_AGAIN"));
        }
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<QN::LNotificationDistributor>&, QN::NID) override { return E_FAIL; }
    int deliveries = 0;
};

TEST_F(RunLoopAppTest, AHandlerThatPostsOnEveryDeliveryGetsThreePassesPerIdlePeriod)
{
    RCPtr<Reposter> reposter(new Reposter);
    ASSERT_EQ(QN::GetDefaultNotificationCenter()->AddClient(reposter, L"NID_TEST_AGAIN"), S_OK);
    QN::GetDefaultNotificationCenter()->PostNotification(QN::LNotification::Create(L"NID_TEST_AGAIN"));
    ScriptedEvents events({Drained::Activity, Drained::Activity});
    std::vector<int> deliveriesAtDrain;
    events.onDrain = [&] { deliveriesAtDrain.push_back(reposter->deliveries); };
    app->SetRunLoopEvents(&events);
    app->RunMessageLoop();
    EXPECT_EQ(deliveriesAtDrain, (std::vector<int>{0, 3, 6}));
    QN::GetDefaultNotificationCenter()->RemoveClient(reposter, L"NID_TEST_AGAIN");
}

// A root window that records its idle calls and its end, and answers as told.
class RecordingRootWindow : public QN::LRootWindow {
public:
    RecordingRootWindow(std::vector<std::string>& log, std::string name, bool more)
        : mLog(log), mName(std::move(name)), mMore(more)
    {
    }
    bool ProcessPostedNotifications(bool firstPass) override
    {
        mLog.push_back(mName + (firstPass ? " first" : " later"));
        return mMore;
    }
    QNRESULT EndDialog(int result) override
    {
        mLog.push_back(mName + " end " + std::to_string(result));
        return S_OK;
    }
    void UpdateLayoutToScreen() override { mLog.push_back(mName + " laid out"); }

private:
    std::vector<std::string>& mLog;
    std::string mName;
    bool mMore;
};

TEST_F(RunLoopAppTest, EveryRootWindowIsAskedLastToFirstWhateverTheOthersAnswer)
{
    std::vector<std::string> log;
    const RCPtr<RecordingRootWindow> main(new RecordingRootWindow(log, "main", false));
    const RCPtr<RecordingRootWindow> dialog(new RecordingRootWindow(log, "dialog", true));
    const RCPtr<RecordingRootWindow> top(new RecordingRootWindow(log, "top", true));
    for (const auto& window : {main, dialog, top})
        app->AddRootWindow(QN::RootWindowRef(window));
    EXPECT_TRUE(app->ProcessIdle(true));
    EXPECT_EQ(log, (Log{"top first", "dialog first", "main first"}));

    // A new skin reaches every open window, first to last.
    log.clear();
    app->SetSkin(0);
    EXPECT_EQ(log, (Log{"main laid out", "dialog laid out", "top laid out"}));

    // The idle rule: three passes at most, none once the exit is granted.
    log.clear();
    EXPECT_TRUE(app->OnIdle(0));
    EXPECT_TRUE(app->OnIdle(1));
    EXPECT_FALSE(app->OnIdle(2));
    EXPECT_EQ(log.size(), 9u);

    // The granted exit ends the dialogs, last to second, never the main window's loop.
    log.clear();
    ScriptedEvents events({});
    app->SetRunLoopEvents(&events);
    app->Receive(nullptr, QN::LNotification::Create(QN::kNidAppExitReq));
    EXPECT_TRUE(app->IsExitRequested());
    EXPECT_EQ(log, (Log{"top end 0", "dialog end 0"}));
    EXPECT_EQ(events.log, (Log{"post close", "post quit"}));
    log.clear();
    EXPECT_FALSE(app->OnIdle(0));
    EXPECT_TRUE(log.empty()) << "no idle pass once the exit is granted";
    for (const auto& window : {main, dialog, top})
        app->RemoveRootWindow(QN::RootWindowRef(window));
}

// A granted exit inside an idle pass closes the main window and quits at the next drain, with no
// idle pass in between; the exact NID text is what counts.
TEST_F(RunLoopAppTest, AGrantedExitClosesTheMainWindowThenQuits)
{
    ScriptedEvents events({Drained::Activity, Drained::Activity, Drained::Activity});
    app->SetRunLoopEvents(&events);
    QN::GetDefaultNotificationCenter()->PostNotification(QN::LNotification::Create(L"NID_APP_EXIT_REQ "));
    events.onDrain = [&] {
        if (events.log.size() > 6 && !app->IsExitRequested())
            QN::GetDefaultNotificationCenter()->PostNotification(QN::LNotification::Create(L"NID_APP_EXIT_REQ"));
    };
    app->RunMessageLoop();
    ASSERT_TRUE(app->IsExitRequested());
    const auto close = std::find(events.log.begin(), events.log.end(), "post close");
    ASSERT_NE(close, events.log.end());
    EXPECT_EQ(Log(close, events.log.end()), (Log{"post close", "post quit", "paint", "wait", "close", "quit"}));
}

// Posts from a worker wake the loop at once instead of at the next tick.
TEST_F(RunLoopAppTest, APostFromAnotherThreadWakesTheLoop)
{
    ScriptedEvents events({});
    app->SetRunLoopEvents(&events);
    std::thread worker([] { QN::GetDefaultNotificationCenter()->PostNotification(QN::LNotification::Create(L"NID_TEST_WORK")); });
    worker.join();
    EXPECT_GE(events.wakes.load(), 1);
    app->SetRunLoopEvents(nullptr);
    QN::ProcessNotificationIdle(true);
    QN::GetDefaultNotificationCenter()->PostNotification(QN::LNotification::Create(L"NID_TEST_WORK"));
    EXPECT_EQ(events.wakes.load(), 1) << "no wake once the loop is gone";
    QN::ProcessNotificationIdle(true);
}

// An exception out of a handler: the start-up error box (the built-in texts when the table lacks
// them: it was empty), an exit request delivered by the last pass, but the loop has ended, so the
// main window is not closed by it and leaves no placement behind; the run counts as failed.
TEST_F(RunLoopAppTest, AnExceptionInTheLoopShowsTheErrorAndEndsTheRunAsFailed)
{
    const RCPtr<QN::LStringTable> own = QN::LStringTable::Create();
    own->Set(L"STARTUP_ERROR", L"Tolvar stopped.");
    own->Set(L"STARTUP_ERROR_CAPTION", L"Tolvar");
    const struct {
        const char* what;
        RCPtr<QN::LStringTable> table;
        std::string box;
    } cases[] = {
        {"no table", nullptr, "Error: The application encountered problems during startup and will now close."},
        {"table without the texts", QN::LStringTable::Create(),
         "Error: The application encountered problems during startup and will now close."},
        {"the table's texts", own, "Tolvar: Tolvar stopped."},
    };
    for (const auto& c : cases) {
        RCPtr<LApplication> failing = MakeApplication(c.table);
        ScriptedEvents events({Drained::Activity});
        events.onDrain = [&] {
            if (events.log.size() > 2)
                throw std::runtime_error("handler failed");
        };
        failing->SetRunLoopEvents(&events);
        testing::internal::CaptureStderr();
        failing->Run();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(failing->HasRunLoopFailed()) << c.what;
        EXPECT_NE(errors.find(c.box), std::string::npos) << c.what << ": " << errors;
        EXPECT_NE(errors.find("handler failed"), std::string::npos) << c.what;
        EXPECT_TRUE(failing->IsExitRequested()) << c.what;
        EXPECT_EQ(events.log.back(), "post quit") << c.what << ": posted after the loop, never drained";
        failing->SetRunLoopEvents(nullptr);
    }
}

}
