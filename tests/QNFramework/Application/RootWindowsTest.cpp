// The application's windows beside the main one, on a window system without a display: an
// independent root window (its list entry, caption, frame and place in the work area), a modal
// one run to its result with its owner blocked meanwhile, and the pointer and key services.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "Platform/Resources/EmbeddedResources.h"
#include "ProgramIcon.h"
#include "Platform/Window/Offscreen.h"
#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Controls/Dialog.h"
#include "QNFramework/Controls/StockControl.h"
#include "QNFramework/Notification/Notification.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/Notification/NotificationReceiver.h"
#include "QNFramework/Renderer/D3D9/D3D9Renderer.h"
#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/System/ControlFactory.h"
#include "UI/Application.h"
#include "support/FakeDesktopTool.h"

namespace Platform::Window {

// A failed comparison of places names them.
inline void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

}

namespace {

using Platform::Window::Event;
using Platform::Window::EventType;
using Platform::Window::OffscreenWindow;
using Platform::Window::Rect;
using QN::RCPtr;
using QN::WString;

constexpr const char* kSkin = R"(<Quendra_Skin_Definitions><Skins><Skin Name="Only">
  <SubControl Class="Framework.Panel" Name="mainControl" XPositionAbs="100" YPositionAbs="100"
              XSizeAbs="300" YSizeAbs="200"/>
  <SubControl Class="Test.Dialog" Name="free" XPositionAbs="20" YPositionAbs="30" XSizeAbs="120" YSizeAbs="80"/>
  <SubControl Class="Test.Dialog" Name="fixed" XPositionAbs="20" YPositionAbs="30" XSizeAbs="120" YSizeAbs="80"
              XMinSizeAbs="120" YMinSizeAbs="80" XMaxSizeAbs="120" YMaxSizeAbs="80"/>
</Skin></Skins></Quendra_Skin_Definitions>)";

// Runs `action` when a notification of that name is delivered.
class Action final : public QN::LNotificationReceiver {
public:
    explicit Action(std::function<void()> action) : mAction(std::move(action)) {}
    QNRESULT Receive(const RCPtr<QN::LNotificationDistributor>&, const RCPtr<QN::LNotification>&) override
    {
        mAction();
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<QN::LNotificationDistributor>&, QN::NID) override { return S_OK; }

private:
    std::function<void()> mAction;
};

// Where a real system would sleep for good (or after a minute of its clock), a quit: a modal
// loop that never ends fails its test instead of hanging it.
class System : public Platform::Window::OffscreenWindowSystem {
public:
    std::unique_ptr<Platform::Window::NativeWindow> CreateWindow(const Platform::Window::WindowSpec& spec) override
    {
        std::unique_ptr<Platform::Window::NativeWindow> made = OffscreenWindowSystem::CreateWindow(spec);
        if (made)
            lastMade = made->Id();
        return made;
    }
    bool WaitEvent(Event& out, int timeoutMs) override
    {
        if (OffscreenWindowSystem::WaitEvent(out, timeoutMs))
            return true;
        if (timeoutMs != Platform::Window::kWaitForever && nowMs < 60000)
            return false;
        out = {.type = EventType::Quit};
        return true;
    }

    std::uint32_t lastMade = 0;
};

class RootWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        icon = ReadProgramIcon();
        Platform::Resources::Register("GDIPLUS", "Pellox1.png", icon.data(), icon.size());
    }
    static void TearDownTestSuite() { Platform::Resources::Unregister("GDIPLUS", "Pellox1.png"); }

    void SetUp() override
    {
        StartApplication();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(app->CreateMainWindow(app->GetRendererType()), S_OK);
        main = QN::OSWindow::FindMainWindow();
        ASSERT_NE(main, nullptr);
        ASSERT_EQ(main->GetNativeWindow()->GetClientRect(), (Rect{100, 100, 300, 200}));
    }
    void TearDown() override { app->Shutdown(); }

    void StartApplication()
    {
        ASSERT_FALSE(icon.empty());
        ASSERT_EQ(factory->ParseXML(kSkin, 0), S_OK);
        app->Subscribe(RCPtr<QN::LNotificationDistributor>(QN::GetDefaultNotificationCenter()), QN::kNidAppExitReq);
        app->SetWindowSystem(&system);
        ASSERT_EQ(app->RunApplicationStartup(), S_OK);
        ASSERT_EQ(factory->RegisterControlCreateFunction(L"Test.Dialog", &QN::CreateStockControl<QN::LDialog>), S_OK);
    }

    RCPtr<QN::LDialog> Make(const wchar_t* name, const wchar_t* text)
    {
        RCPtr<QN::LControl> made;
        app->CreateControl(made, name);
        RCPtr<QN::LDialog> dialog = RCPtr<QN::LDialog>::DynamicCast(made);
        if (dialog)
            dialog->SetText(text, false);
        return dialog;
    }
    OffscreenWindow& NativeOf(int index)
    {
        auto root = RCPtr<QN::LRootWindow>::DynamicCast(app->GetRootWindow(index));
        return static_cast<OffscreenWindow&>(*dynamic_cast<QN::OSWindow&>(*root->GetOSServices()).GetNativeWindow());
    }

    static inline std::string icon;
    System system;
    RCPtr<QN::LControlFactory> factory = QN::LControlFactory::Create(L"Tolvar");
    RCPtr<LApplication> app{new LApplication(factory, nullptr, L"tolvar-updater")};
    QN::OSWindow* main = nullptr;
};

// The application makes a top control of its skin by name, in no window yet; a name the skin
// does not describe gives null, and `out` is what it answers.
TEST_F(RootWindows, TheApplicationMakesAControlOfItsSkinByName)
{
    RCPtr<QN::LControl> made;
    EXPECT_EQ(&app->CreateControl(made, L"free"), &made);
    ASSERT_TRUE(made);
    EXPECT_TRUE(RCPtr<QN::LDialog>::DynamicCast(made));
    EXPECT_EQ(made->GetName(), WString(L"free"));
    EXPECT_EQ(made->GetRootWindow(), nullptr);
    EXPECT_EQ(app->GetRootWindowCount(), 1);

    EXPECT_EQ(&app->CreateControl(made, L"nowhere in the skin"), &made);
    EXPECT_FALSE(made);
}

TEST_F(RootWindows, AnIndependentWindowHostsTheControlUnderItsText)
{
    const RCPtr<QN::LDialog> tools = Make(L"free", L"Tools");
    ASSERT_TRUE(tools);
    ASSERT_EQ(app->OpenRootWindow(RCPtr<QN::LControl>(tools), true, true, true), 1);
    ASSERT_EQ(app->GetRootWindowCount(), 2);
    auto root = RCPtr<QN::LRootWindow>::DynamicCast(app->GetRootWindow(1));
    EXPECT_EQ(root->GetRootControl().Get(), tools.Get());
    OffscreenWindow& native = NativeOf(1);
    EXPECT_EQ(native.title, "Tools");
    // The control's rectangle in the main window's client area, on the screen.
    EXPECT_EQ(native.client, (Rect{120, 130, 120, 80}));
    EXPECT_EQ(native.style, Platform::Window::kResizable) << "limits that leave room: a sizing border";
    EXPECT_EQ(native.iconSize, (Platform::Window::Point{32, 32})) << "the program's icon";
    EXPECT_EQ(native.modalFor, nullptr) << "owned by nobody";
    EXPECT_FALSE(native.visible);
    EXPECT_EQ(root->GetRenderer()->GetRendererType(), main->GetRootWindow()->GetRenderer()->GetRendererType());

    const RCPtr<QN::LDialog> fixed = Make(L"fixed", L"Fixed");
    ASSERT_EQ(app->OpenRootWindow(RCPtr<QN::LControl>(fixed), false, false, false), 2);
    EXPECT_EQ(NativeOf(2).style, 0u) << "equal limits: no sizing border";
}

// A window that would reach out of the work area is moved in, never resized; one larger than
// the work area keeps its top-left corner inside it, so its caption can be reached. It is the
// frame that must fit: a client area inside the work area whose caption or border is not is
// moved too, by the frame's width on that side.
TEST_F(RootWindows, ANewWindowIsMovedIntoTheWorkArea)
{
    system.workArea = {100, 50, 800, 600}; // right edge 900, bottom 650
    // Unequal on every side, so that a side taken for another shows.
    constexpr Rect kFrame{3, 24, 5, 7}; // left, top, right, bottom
    struct Case {
        const char* trace;
        Rect borders;
        Rect control; // in the main window's client area, which starts at (100, 100)
        Rect expected;
    };
    const Case cases[] = {
        {"inside", {}, {50, 50, 100, 80}, {150, 150, 100, 80}},
        {"left edge out", {}, {-60, 50, 100, 80}, {100, 150, 100, 80}},
        {"top edge out", {}, {50, -80, 100, 80}, {150, 50, 100, 80}},
        {"right edge out", {}, {750, 50, 100, 80}, {800, 150, 100, 80}},
        {"bottom edge out", {}, {50, 520, 100, 80}, {150, 570, 100, 80}},
        {"larger than the work area", {}, {-200, -200, 900, 700}, {100, 50, 900, 700}},
        {"framed, inside", kFrame, {50, 50, 100, 80}, {150, 150, 100, 80}},
        {"framed, the left border out", kFrame, {1, 50, 100, 80}, {103, 150, 100, 80}},
        {"framed, the caption out", kFrame, {50, -40, 100, 80}, {150, 74, 100, 80}},
        {"framed, the right border out", kFrame, {696, 50, 100, 80}, {795, 150, 100, 80}},
        {"framed, the bottom border out", kFrame, {50, 466, 100, 80}, {150, 563, 100, 80}},
        {"framed, larger than the work area", kFrame, {-200, -200, 900, 700}, {103, 74, 900, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        system.frameBorders = c.borders;
        const RCPtr<QN::LDialog> dialog = Make(L"free", L"Moved");
        dialog->SetRect({double(c.control.x), double(c.control.y)}, {double(c.control.width), double(c.control.height)});
        const int index = app->OpenRootWindow(RCPtr<QN::LControl>(dialog), false, false, false);
        ASSERT_GT(index, 0);
        EXPECT_EQ(NativeOf(index).client, c.expected);
    }
}

TEST_F(RootWindows, FailuresLeaveNoWindowBehind)
{
    // No window from the system: nothing is listed.
    system.refuseWindows = true;
    EXPECT_EQ(app->OpenRootWindow(RCPtr<QN::LControl>(Make(L"free", L"Refused")), false, false, false), E_FAIL);
    EXPECT_EQ(app->RunModalRootWindow(RCPtr<QN::LControl>(Make(L"free", L"Refused")), false), E_FAIL);
    EXPECT_EQ(app->GetRootWindowCount(), 1);
    system.refuseWindows = false;

    // A null control: the skin has no unnamed control to take the window's style from.
    try {
        app->OpenRootWindow(nullptr, false, false, false);
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Runtime Error : Null Pointer : Control descriptor is null : "
                               "QN::LApplicationBase<class LApplication>::CreateRootWindow : "
                               "Application/ApplicationBaseWin : Line 943");
    }
    // A null control has no text to read: no window, whether modal or with an unnamed control.
    EXPECT_EQ(app->RunModalRootWindow(nullptr, false), E_FAIL);
    ASSERT_EQ(factory->ParseXML(R"(<Quendra_Skin_Definitions><Skins><Skin Name="Unnamed">
      <SubControl Class="Framework.Panel" Name="" XSizeAbs="10" YSizeAbs="10"/>
    </Skin></Skins></Quendra_Skin_Definitions>)", 0), S_OK);
    factory->SetCurrentSkinIndex(factory->GetSkins().GetCount() - 1);
    EXPECT_EQ(app->OpenRootWindow(nullptr, false, false, false), E_FAIL);
    EXPECT_EQ(app->GetRootWindowCount(), 1);
}

// An application whose windows are all its own, without the main one's.
class RootWindowsWithoutAMainOne : public RootWindows {
protected:
    void SetUp() override { StartApplication(); }
};

// A new window draws with the renderer of the window in front; where that renderer cannot be
// made for it (a GL window on a display without GL, as the offscreen system is), the window
// just made is closed again: the caller gets E_FAIL, the list keeps what it had, and no window
// that can never draw is left behind.
TEST_F(RootWindowsWithoutAMainOne, AWindowWhoseRendererCannotBeMadeIsClosedAndNotListed)
{
    struct GLTyped final : QN::LD3D9Renderer {
        int GetRendererType() override { return QN::kRendererOpenGL; }
    };
    const RCPtr<QN::LRootWindow> front = QN::LRootWindow::Create(RCPtr<QN::LRenderer>(new GLTyped), nullptr);
    app->AddRootWindow(front);
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "modal" : "independent");
        system.lastMade = 0;
        const RCPtr<QN::LDialog> dialog = Make(L"free", L"No GL");
        ASSERT_TRUE(dialog);
        const RCPtr<QN::LControl> control(dialog);
        EXPECT_EQ(modal ? app->RunModalRootWindow(control, false) : app->OpenRootWindow(control, false, false, false),
                  E_FAIL);
        ASSERT_NE(system.lastMade, 0u) << "no window was made: the renderer was never tried";
        EXPECT_EQ(system.Find(system.lastMade), nullptr) << "the window is still open";
        ASSERT_EQ(app->GetRootWindowCount(), 1);
        EXPECT_EQ(app->GetRootWindow(0).Get(), front.Get());
        EXPECT_EQ(dialog->GetRootWindow(), nullptr);
    }
    app->RemoveRootWindow(front);
}

// The dialog closes itself from a notification the modal loop's idle pass delivers; the window's
// close box closes it with 2 through the listeners' veto.
TEST_F(RootWindows, AModalDialogBlocksItsOwnerUntilItClosesWithItsResult)
{
    main->Show(QN::ShowCommand::Normal);
    const RCPtr<QN::LDialog> dialog = Make(L"free", L"Confirm");
    std::vector<bool> ownerEnabled;
    std::vector<std::uint32_t> modalFor;
    RCPtr<Action> closer(new Action([&] {
        ownerEnabled.push_back(main->IsEnabled());
        auto& native = static_cast<OffscreenWindow&>(*dynamic_cast<QN::OSWindow&>(
            *dialog->GetRootWindow()->GetOSServices()).GetNativeWindow());
        modalFor.push_back(native.modalFor ? native.modalFor->Id() : 0);
        dialog->Close(7);
    }));
    ASSERT_EQ(QN::GetDefaultNotificationCenter()->AddClient(closer, L"NID_TEST_CLOSE"), S_OK);
    QN::GetDefaultNotificationCenter()->PostNotification(QN::LNotification::Create(L"NID_TEST_CLOSE"));
    EXPECT_EQ(app->RunModalRootWindow(RCPtr<QN::LControl>(dialog), true), 7);
    EXPECT_EQ(ownerEnabled, std::vector<bool>{false});
    EXPECT_EQ(modalFor, std::vector<std::uint32_t>{main->GetNativeWindow()->Id()});
    EXPECT_TRUE(main->IsEnabled());
    EXPECT_EQ(app->GetRootWindowCount(), 1) << "the dialog's window is gone";
    QN::GetDefaultNotificationCenter()->RemoveClient(closer, L"NID_TEST_CLOSE");

    // The close box: the first refused by a listener, the second closes with 2.
    const RCPtr<QN::LDialog> second = Make(L"free", L"Close me");
    struct Veto final : QN::LNotificationReceiver {
        int calls = 0;
        QNRESULT Receive(const RCPtr<QN::LNotificationDistributor>&, const RCPtr<QN::LNotification>& n) override
        {
            if (auto* args = dynamic_cast<QN::LCancelArgs*>(n->data.Get()); args && calls++ == 0)
                args->cancel = 1;
            return S_OK;
        }
        QNRESULT Unsubscribe(const RCPtr<QN::LNotificationDistributor>&, QN::NID) override { return S_OK; }
    };
    RCPtr<Veto> listener(new Veto);
    second->AddClient(RCPtr<QN::LNotificationReceiver>(listener.Get()), QN::kNidDialogClosing);
    // The dialog's window will be the next one the system makes.
    const std::uint32_t next = main->GetNativeWindow()->Id() + 2;
    system.Push({.type = EventType::CloseRequest, .windowId = next});
    system.Push({.type = EventType::CloseRequest, .windowId = next});
    EXPECT_EQ(app->RunModalRootWindow(RCPtr<QN::LControl>(second), false), 2);
    EXPECT_EQ(listener->calls, 2);
}

// The application's message box belongs to the window in front, as its modal dialogs do; with
// no window showing it belongs to none.
TEST_F(RootWindows, AMessageBoxBelongsToTheWindowInFront)
{
    static_cast<OffscreenWindow&>(*main->GetNativeWindow()).systemId = 0x2a00007;
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        main->Show(shown ? QN::ShowCommand::Normal : QN::ShowCommand::Hide);
        QNTest::FakeDesktop desktop;
        desktop.AddTool("zenity");
        app->ShowMessageBox(L"text", L"caption", 0);
        const auto calls = desktop.Calls();
        ASSERT_EQ(calls.size(), 1u);
        std::vector<std::string> expected{"zenity", "--info", "--title=caption", "--text=text", "--no-markup"};
        if (shown)
            expected.insert(expected.end(), {"--attach=44040199", "--modal"});
        EXPECT_EQ(calls[0], expected);
    }
}

TEST_F(RootWindows, PointerAndKeyServices)
{
    // The pointer shows while the count is 0 or more.
    const struct {
        bool show;
        int count;
        bool visible;
    } steps[] = {{true, 1, true}, {true, 2, true}, {false, 1, true}, {false, 0, true}, {false, -1, false}, {true, 0, true}};
    for (const auto& step : steps) {
        EXPECT_EQ(app->ShowCursor(step.show), step.count);
        EXPECT_EQ(system.cursorVisible, step.visible) << "after the count " << step.count;
    }

    EXPECT_EQ(app->SetCursorPosition(640, 480), S_OK);
    EXPECT_EQ(system.pointer, (Platform::Window::Point{640, 480}));
    EXPECT_EQ(app->GetCursorPos(), (QN::PointT<int>{640, 480}));
    system.refuseWarp = true;
    EXPECT_EQ(app->SetCursorPosition(10, 10), E_FAIL);

    // A held key is down and not toggled; Caps Lock is on without being held.
    system.heldKeys = {65, 17};
    system.capsLock = true;
    const struct {
        int key;
        bool down;
        bool toggled;
    } keys[] = {{65, true, false}, {66, false, false}, {20, false, true}, {144, false, false}, {17, true, false}};
    for (const auto& k : keys) {
        bool down = !k.down, toggled = !k.toggled;
        EXPECT_EQ(app->GetKeyState(k.key, down, toggled), S_OK);
        EXPECT_EQ(down, k.down) << "key " << k.key;
        EXPECT_EQ(toggled, k.toggled) << "key " << k.key;
    }
    EXPECT_EQ(app->GetKeyModifiers(), 1) << "Ctrl, from the key state";
    system.heldKeys = {16, 18};
    EXPECT_EQ(app->GetKeyModifiers(), 8 | 64);

    EXPECT_EQ(app->OnPowerBroadcast(4, 0), 1);
}

}
