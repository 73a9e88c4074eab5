// The application's message loop on the shared event pump, against a scripted window system:
// when idle passes run and stop, how a granted exit ends the loop, and what an exception out of a
// handler does.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Resources/EmbeddedResources.h"
#include "ProgramIcon.h"
#include "Platform/Window/Offscreen.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Notification/Notification.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/Notification/NotificationReceiver.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/StringTable.h"
#include "UI/Application.h"

namespace {

using Platform::Window::Event;
using Platform::Window::EventType;
using QN::RCPtr;

// One scripted event per wait that may sleep; a wait that may not sleep finds nothing, so each
// event is a burst of its own. `onEvent` runs as an event is taken; wakes are counted.
class ScriptedSystem : public Platform::Window::OffscreenWindowSystem {
public:
    bool WaitEvent(Event& out, int timeoutMs) override
    {
        if (timeoutMs == 0)
            return false;
        if (!OffscreenWindowSystem::WaitEvent(out, timeoutMs))
            return false;
        if (onEvent)
            onEvent();
        return true;
    }
    void Wake() override { ++wakes; }

    std::function<void()> onEvent;
    std::atomic<int> wakes{0};
};

using Log = std::vector<std::string>;

// As the start-up leaves it: listening for exit requests.
RCPtr<LApplication> MakeApplication(const RCPtr<QN::LStringTable>& strings = nullptr)
{
    RCPtr<LApplication> app(new LApplication(nullptr, strings, L"tolvar-updater"));
    app->Subscribe(RCPtr<QN::LNotificationDistributor>(QN::GetDefaultNotificationCenter()), QN::kNidAppExitReq);
    return app;
}

class RunLoopAppTest : public ::testing::Test {
protected:
    ~RunLoopAppTest() override { app->SetWindowSystem(nullptr); }

    ScriptedSystem system;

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
    for (EventType type : {EventType::Wake, EventType::Wake, EventType::Quit})
        system.Push({.type = type});
    std::vector<int> deliveriesAtEvent;
    system.onEvent = [&] { deliveriesAtEvent.push_back(reposter->deliveries); };
    app->SetWindowSystem(&system);
    app->RunMessageLoop();
    EXPECT_EQ(deliveriesAtEvent, (std::vector<int>{3, 6, 9}));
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

    // A new skin reaches every open window, first to last; each under a busy cursor whose idle
    // pass asks every window before that one is laid out.
    log.clear();
    app->SetSkin(0);
    const Log pass = {"top first", "dialog first", "main first"};
    Log expected;
    for (const char* name : {"main", "dialog", "top"}) {
        expected.insert(expected.end(), pass.begin(), pass.end());
        expected.push_back(std::string(name) + " laid out");
    }
    EXPECT_EQ(log, expected);

    // The idle rule: three passes at most, none once the exit is granted.
    log.clear();
    EXPECT_TRUE(app->OnIdle(0));
    EXPECT_TRUE(app->OnIdle(1));
    EXPECT_FALSE(app->OnIdle(2));
    EXPECT_EQ(log.size(), 9u);

    // The granted exit ends the dialogs, last to second, never the main window's loop.
    log.clear();
    app->SetWindowSystem(&system);
    app->Receive(nullptr, QN::LNotification::Create(QN::kNidAppExitReq));
    EXPECT_TRUE(app->IsExitRequested());
    EXPECT_EQ(log, (Log{"top end 0", "dialog end 0"}));
    EXPECT_EQ(system.wakes.load(), 1) << "a loop waiting elsewhere sees the granted exit";
    log.clear();
    EXPECT_FALSE(app->OnIdle(0));
    EXPECT_TRUE(log.empty()) << "no idle pass once the exit is granted";
    for (const auto& window : {main, dialog, top})
        app->RemoveRootWindow(QN::RootWindowRef(window));
}

// A granted exit inside an idle pass ends the loop with no idle pass and no event taken after it;
// the exact NID text is what counts.
TEST_F(RunLoopAppTest, AGrantedExitEndsTheLoopAtOnce)
{
    for (int i = 0; i < 3; ++i)
        system.Push({.type = EventType::Wake});
    app->SetWindowSystem(&system);
    QN::GetDefaultNotificationCenter()->PostNotification(QN::LNotification::Create(L"NID_APP_EXIT_REQ "));
    int events = 0;
    system.onEvent = [&] {
        if (++events == 2)
            QN::GetDefaultNotificationCenter()->PostNotification(QN::LNotification::Create(L"NID_APP_EXIT_REQ"));
    };
    app->RunMessageLoop();
    EXPECT_TRUE(app->IsExitRequested());
    EXPECT_EQ(events, 2);
    EXPECT_EQ(system.Pending(), 1u);
}

// Posts from a worker wake the loop at once instead of at the next tick.
TEST_F(RunLoopAppTest, APostFromAnotherThreadWakesTheLoop)
{
    app->SetWindowSystem(&system);
    std::thread worker([] { QN::GetDefaultNotificationCenter()->PostNotification(QN::LNotification::Create(L"NID_TEST_WORK")); });
    worker.join();
    EXPECT_GE(system.wakes.load(), 1);
    app->SetWindowSystem(nullptr);
    QN::ProcessNotificationIdle(true);
    QN::GetDefaultNotificationCenter()->PostNotification(QN::LNotification::Create(L"NID_TEST_WORK"));
    EXPECT_EQ(system.wakes.load(), 1) << "no wake once the loop is gone";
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
        ScriptedSystem scripted;
        scripted.Push({.type = EventType::Wake});
        scripted.Push({.type = EventType::Wake});
        scripted.onEvent = [] { throw std::runtime_error("handler failed"); };
        failing->SetWindowSystem(&scripted);
        testing::internal::CaptureStderr();
        failing->Run();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(failing->HasRunLoopFailed()) << c.what;
        EXPECT_NE(errors.find(c.box), std::string::npos) << c.what << ": " << errors;
        EXPECT_NE(errors.find("handler failed"), std::string::npos) << c.what;
        EXPECT_TRUE(failing->IsExitRequested()) << c.what;
        EXPECT_EQ(scripted.Pending(), 1u) << c.what << ": nothing taken after the exception";
        failing->SetWindowSystem(nullptr);
    }
}

}

namespace {

// The main window as the skin's "mainControl" and the profile make it, on a window system
// without a display.
TEST(MainWindow, IsMadeHiddenFromTheSkinAndShownOnRequest)
{
    const RCPtr<QN::LControlFactory> factory = QN::LControlFactory::Create(L"Tolvar");
    ASSERT_EQ(factory->ParseXML(R"(<Quendra_Skin_Definitions><Skins><Skin Name="Only">
      <SubControl Class="FirmwareUpdater.MainControl" Name="mainControl" XPositionAbs="1200" YPositionAbs="-40"
                  XSizeAbs="300" YSizeAbs="200"/>
    </Skin></Skins></Quendra_Skin_Definitions>)", 0), S_OK);
    const std::string icon = ReadProgramIcon();
    ASSERT_FALSE(icon.empty());
    Platform::Resources::Register("GDIPLUS", "Pellox1.png", icon.data(), icon.size());
    ScriptedSystem system;
    {
        RCPtr<LApplication> app(new LApplication(factory, nullptr, L"tolvar-updater"));
        app->SetWindowSystem(&system);
        ASSERT_EQ(app->RunApplicationStartup(), S_OK);
        ASSERT_EQ(app->CreateMainWindow(app->GetRendererType()), S_OK);
        QN::OSWindow* main = QN::OSWindow::FindMainWindow();
        ASSERT_NE(main, nullptr);
        auto& native = static_cast<Platform::Window::OffscreenWindow&>(*main->GetNativeWindow());
        EXPECT_FALSE(native.visible);
        EXPECT_EQ(native.title, "Quendra");
        EXPECT_EQ(native.iconSize, (Platform::Window::Point{32, 32}));
        EXPECT_EQ(native.style, Platform::Window::kResizable) << "no limits: a sizable window";
        // Moved onto the desktop (1280 wide): its right edge at the desktop's, its top at 0.
        EXPECT_EQ(native.client, (Platform::Window::Rect{980, 0, 300, 200}));
        app->ShowMainWindow();
        EXPECT_TRUE(native.visible);
        EXPECT_FALSE(native.presents.empty()) << "painted at once";
        app->Shutdown();
        EXPECT_EQ(QN::OSWindow::FindMainWindow(), nullptr);
    }

    // Without the skin's main control: the failure names it.
    const RCPtr<QN::LControlFactory> empty = QN::LControlFactory::Create(L"Tolvar");
    RCPtr<LApplication> app(new LApplication(empty, nullptr, L"tolvar-updater"));
    app->SetWindowSystem(&system);
    try {
        app->CreateMainWindow(1);
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Runtime Error : Null Pointer : Invalid Control Name : "
                               "QN::LApplicationBase<class LApplication>::CreateMainWindow : "
                               "Application/ApplicationBaseWin : Line 1234");
    }
    Platform::Resources::Unregister("GDIPLUS", "Pellox1.png");
}

}
