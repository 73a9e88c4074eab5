// The wait cursor: which window shows it, the order in which cursor, status text and idle pass
// happen (the cursor must be up before the caller blocks), and the restore of nested scopes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "QNFramework/ControlBase/CursorNames.h"
#include "QNFramework/ControlBase/WaitCursor.h"
#include "RootWindowTestSupport.h"

namespace ControlBaseTest {
namespace {

constexpr int kWait = 9;

// Journals what the wait cursor asks of the application.
class JournalServices final : public IControlServices {
public:
    JournalServices() { SetControlServices(this); }
    ~JournalServices() override { SetControlServices(nullptr); }
    JournalServices(const JournalServices&) = delete;
    JournalServices& operator=(const JournalServices&) = delete;

    RCPtr<LControlFactory> GetControlFactory() override { return nullptr; }
    RCPtr<LFont> GetDefaultFont() override { return nullptr; }
    // The application knows its cursors by the shared name objects, not by equal text.
    int LoadCursor(const WString& id) override
    {
        return id.GetBuffer() == UI_CURSOR_WAIT.GetBuffer() ? kWait : 0;
    }
    RCPtr<LRootWindow> GetMainRootWindow() override { return GetRootWindowAt(0); }
    RectT<int> GetWorkArea() override { return {}; }
    PointT<int> GetCursorPos() override { return {}; }
    RCPtr<LGlobalHotKeyManager> GetGlobalHotKeys() override { return nullptr; }
    RCPtr<LNotificationCenter> GetDefaultNotificationCenter() override { return QN::GetDefaultNotificationCenter(); }
    int GetRootWindowCount() override { return int(windows.size()); }
    RCPtr<LRootWindow> GetRootWindowAt(int index) override
    {
        return index >= 0 && index < int(windows.size()) ? windows[std::size_t(index)] : nullptr;
    }
    RCPtr<LRootWindow> GetTopmostVisibleRootWindow() override { return topmost; }
    QNRESULT SetStatusText(const WString& text, bool immediate) override
    {
        journal.push_back("status " + std::string(text.Convert().GetBuffer()) + (immediate ? " now" : " later"));
        return E_FAIL;
    }
    QNRESULT ResetStatusText(bool immediate) override
    {
        journal.push_back(std::string("reset") + (immediate ? " now" : " later"));
        return E_FAIL;
    }
    bool ProcessIdle(bool firstPass) override
    {
        journal.push_back(std::string("idle") + (firstPass ? " first" : ""));
        if (onIdle)
            onIdle();
        return false;
    }

    std::vector<RCPtr<LRootWindow>> windows;
    RCPtr<LRootWindow> topmost;
    std::vector<std::string> journal;
    std::function<void()> onIdle;
};

// The application's only window, showing cursor 5.
struct OneWindow {
    explicit OneWindow(JournalServices& services)
    {
        os.cursor = 5;
        services.windows = {main};
    }
    ~OneWindow() { main->DetachOSServices(); }
    OneWindow(const OneWindow&) = delete;
    OneWindow& operator=(const OneWindow&) = delete;

    FakeOSWindow os;
    RCPtr<LRootWindow> main = LRootWindow::Create(nullptr, &os);
};

TEST(WaitCursor, WithoutAWindowStillSetsAndResetsTheStatusText)
{
    JournalServices services;
    {
        CAutoWaitCursor wait(L"Loading Skin...");
        EXPECT_EQ(services.journal, (std::vector<std::string>{"status Loading Skin... now", "idle first"}));
    }
    EXPECT_EQ(services.journal.back(), "reset later");
    EXPECT_EQ(services.journal.size(), 3u);
}

// The cursor is set before the idle pass, which is what shows it before the caller's work.
TEST(WaitCursor, TheTopmostVisibleWindowShowsItElseTheFirst)
{
    struct Case {
        const char* name;
        bool dialogOnTop;
    };
    for (const Case c : {Case{"dialog on top", true}, Case{"none shown", false}}) {
        SCOPED_TRACE(c.name);
        JournalServices services;
        FakeOSWindow mainOs, dialogOs;
        mainOs.cursor = 5;
        dialogOs.cursor = 6;
        RCPtr<LRootWindow> main = LRootWindow::Create(nullptr, &mainOs);
        RCPtr<LRootWindow> dialog = LRootWindow::Create(nullptr, &dialogOs);
        services.windows = {main, dialog};
        if (c.dialogOnTop)
            services.topmost = dialog;
        FakeOSWindow& busy = c.dialogOnTop ? dialogOs : mainOs;
        const FakeOSWindow& idle = c.dialogOnTop ? mainOs : dialogOs;
        const int before = busy.cursor;
        const int idleBefore = idle.cursor;
        int cursorDuringIdle = 0;
        services.onIdle = [&] { cursorDuringIdle = busy.cursor; };
        {
            CAutoWaitCursor wait(L"Waiting");
            EXPECT_EQ(busy.cursor, kWait);
            EXPECT_EQ(cursorDuringIdle, kWait);
        }
        EXPECT_EQ(busy.cursor, before);
        EXPECT_EQ(idle.cursor, idleBefore);
        main->DetachOSServices();
        dialog->DetachOSServices();
    }
}

// The cursor is one for the whole program, so both fakes show the same one. When the busy dialog
// loses its native window during the scope, the busy cursor must still come down through a window
// that has one; a scope that began on a window without one sets no cursor and restores none.
TEST(WaitCursor, TheCursorComesBackWhenTheBusyWindowWentAway)
{
    JournalServices services;
    FakeOSWindow mainOs, dialogOs;
    mainOs.cursor = dialogOs.cursor = 5;
    RCPtr<LRootWindow> main = LRootWindow::Create(nullptr, &mainOs);
    RCPtr<LRootWindow> dialog = LRootWindow::Create(nullptr, &dialogOs);
    services.windows = {main, dialog};
    services.topmost = dialog;
    {
        CAutoWaitCursor wait(L"Waiting");
        EXPECT_EQ(dialogOs.cursor, kWait);
        mainOs.cursor = kWait;
        // What the native window's deletion does to its root window.
        dialog->DetachOSServices();
        services.topmost = main;
    }
    EXPECT_EQ(mainOs.cursor, 5);

    services.topmost = dialog;
    { CAutoWaitCursor wait(L"Waiting"); }
    EXPECT_EQ(mainOs.cursor, 5);
    main->DetachOSServices();
}

// Inner scopes end first and each puts back what it found, so the outermost restores the
// cursor from before it; a restore order that ran the other way would leave the busy cursor up.
TEST(WaitCursor, NestedScopesRestoreInOrder)
{
    JournalServices services;
    OneWindow window(services);
    FakeOSWindow& os = window.os;
    {
        CAutoWaitCursor outer(L"Outer");
        {
            // A handler delivered by the outer pass may open a scope of its own.
            CAutoWaitCursor inner(L"Inner");
            EXPECT_EQ(os.cursor, kWait);
        }
        EXPECT_EQ(os.cursor, kWait);
    }
    EXPECT_EQ(os.cursor, 5);
    EXPECT_EQ(services.journal, (std::vector<std::string>{"status Outer now", "idle first", "status Inner now",
                                                          "idle first", "reset later", "reset later"}));
}

// The idle pass runs handlers, and one may throw: the scope then never began for its caller, so
// nothing would put the cursor and the status text back later.
TEST(WaitCursor, AFailingIdlePassPutsTheCursorAndStatusTextBack)
{
    JournalServices services;
    OneWindow window(services);
    services.onIdle = [] { throw std::runtime_error("handler failed"); };
    EXPECT_THROW(CAutoWaitCursor(L"Waiting"), std::runtime_error);
    EXPECT_EQ(window.os.cursor, 5);
    EXPECT_EQ(services.journal, (std::vector<std::string>{"status Waiting now", "idle first", "reset later"}));
}

}
}
