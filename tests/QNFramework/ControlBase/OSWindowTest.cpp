// The native window driven by scripted events on the offscreen window system: input as the
// root window receives it, painting, sizing, closing, the modal loop and the saved placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Window/Offscreen.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/EventParams.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ControlBase/WindowEventPump.h"
#include "QNFramework/ControlBase/WindowHost.h"
#include "QNFramework/Notification/Notification.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/Notification/NotificationReceiver.h"
#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/Utilities/Graphics/Font.h"
#include "QNFramework/System/KeyCode.h"

using namespace QN;
using Platform::Window::Event;
using Platform::Window::EventType;
using Platform::Window::OffscreenWindow;
using Platform::Window::OffscreenWindowSystem;
using Platform::Window::WindowChange;

namespace {

// Records what the native window tells it; its limits and idle answers are set by the test.
class RecordingRoot : public LRootWindow {
public:
    RecordingRoot(const RCPtr<LRenderer>& renderer, IWindowOSServices* os) : LRootWindow(renderer, os) {}

    void OnMouseButton(MouseAction action, int button, int, const PointT<int>& p, int) override
    {
        log.push_back("button " + std::to_string(int(action)) + " " + std::to_string(button) + " @" + At(p));
    }
    void OnMouseMove(const PointT<int>& p, int, int) override { log.push_back("move @" + At(p)); }
    void OnMouseWheel(const PointT<int>&, int, WheelDirection direction) override { wheel.push_back(int(direction)); }
    void OnKey(const RCPtr<LKeyParam>& key) override { keys.push_back(key->keyCode); }
    void OnSetFocus() override { log.push_back("set focus"); }
    void OnKillFocus() override { log.push_back("kill focus"); }
    void OnCaptureLost() override { log.push_back("capture lost"); }
    void CloseDialog() override
    {
        log.push_back("close dialog");
        if (onCloseDialog)
            onCloseDialog();
        if (endOnClose)
            GetOSServices()->EndModal(0);
    }
    void OnResize(const PointT<int>& size) override { log.push_back("resize " + At(size)); }
    bool ConstrainClientSize(PointT<int>& size) override
    {
        const PointT<int> before = size;
        size.x = std::max(size.x, minimum.x);
        size.y = std::max(size.y, minimum.y);
        return size.x != before.x || size.y != before.y;
    }
    bool ProcessPostedNotifications(bool firstPass) override
    {
        passes.push_back(firstPass);
        return onIdle ? onIdle() : false;
    }
    void Paint(const LRegion&) override
    {
        ++paints;
        GetRenderer()->FillRect({0, 0, 4, 4}, {1.0f, 0.0f, 0.0f, 1.0f}, false);
    }

    static std::string At(const PointT<int>& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

    std::vector<std::string> log;
    std::vector<int> wheel;
    std::vector<KeyCode> keys;
    std::vector<bool> passes;
    std::function<bool()> onIdle;
    std::function<void()> onCloseDialog;
    PointT<int> minimum{1, 1};
    int paints = 0;
    bool endOnClose = false;
};

// Counts the notifications it is sent.
class IdleListener : public LNotificationReceiver {
public:
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&) override
    {
        ++received;
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>&, NID) override { return E_FAIL; }
    int received = 0;
};

class TestWindow : public OSWindow {
public:
    TestWindow(OffscreenWindowSystem& system, const Platform::Window::WindowSpec& spec, OSWindow* owner)
        : OSWindow(system, system.CreateWindow(spec), owner)
    {
    }
    RecordingRoot& Root() { return static_cast<RecordingRoot&>(*GetRootWindow()); }
    OffscreenWindow& Native() { return static_cast<OffscreenWindow&>(*GetNativeWindow()); }

protected:
    RCPtr<LRootWindow> MakeRootWindow(const RCPtr<LRenderer>& renderer) override
    {
        return RCPtr<LRootWindow>(new RecordingRoot(renderer, this));
    }
};

// The application as a native window sees it: its window host, and the control services that
// name its main window.
class FakeHost : public IWindowHost, public IControlServices {
public:
    bool ProcessIdle(bool firstPass) override { return onIdle ? onIdle(firstPass) : false; }
    void AddRootWindow(const RCPtr<LRootWindow>&) override { ++rootWindows; }
    void RemoveRootWindow(const RCPtr<LRootWindow>&) override { --rootWindows; }
    void OnCommandLineFromOtherInstance(const WString& line) override { lines.push_back(line); }
    void SaveWindowPlacement(const Platform::Profile::PlacementRecord& record) override { saved.push_back(record); }
    void PostExitRequest() override { ++exitRequests; }
    int GetSystemCursor(int cursor) override { return cursor; }

    RCPtr<LControlFactory> GetControlFactory() override { return nullptr; }
    RCPtr<LFont> GetDefaultFont() override { return nullptr; }
    int LoadCursor(const WString&) override { return 0; }
    RCPtr<LRootWindow> GetMainRootWindow() override { return RCPtr<LRootWindow>(const_cast<LRootWindow*>(main)); }
    RectT<int> GetWorkArea() override { return {0, 20, 1280, 980}; }
    PointT<int> GetCursorPos() override { return {}; }
    RCPtr<LGlobalHotKeyManager> GetGlobalHotKeys() override { return nullptr; }
    RCPtr<LNotificationCenter> GetDefaultNotificationCenter() override { return QN::GetDefaultNotificationCenter(); }

    std::function<bool(bool)> onIdle;
    const LRootWindow* main = nullptr;
    int rootWindows = 0;
    std::vector<WString> lines;
    std::vector<Platform::Profile::PlacementRecord> saved;
    int exitRequests = 0;
};

class OSWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        system.workArea = {0, 20, 1280, 980};
        SetWindowHost(&host);
        SetControlServices(&host);
    }
    void TearDown() override
    {
        OSWindow::DestroyAll();
        SetControlServices(nullptr);
        SetWindowHost(nullptr);
        EXPECT_EQ(host.rootWindows, 0);
    }

    TestWindow* Make(OSWindow* owner = nullptr, Platform::Window::Rect client = {100, 120, 300, 200})
    {
        auto* window = OSWindow::Adopt(std::make_unique<TestWindow>(system, Platform::Window::WindowSpec{.titleUtf8 = "Test", .client = client}, owner));
        window->CreateRenderer(kRendererGdi);
        return window;
    }
    Event For(TestWindow* window, Event event)
    {
        event.windowId = window->GetNativeWindow()->Id();
        return event;
    }
    void Send(TestWindow* window, Event event) { LWindowEventPump::Dispatch(For(window, event)); }

    OffscreenWindowSystem system;
    FakeHost host;
};

// A text box's target goes through the window to the input method's window: started at the
// caret (client coordinates), following it, ended.
TEST_F(OSWindowTest, TheTextTargetReachesTheNativeWindow)
{
    TestWindow* window = Make();
    OffscreenWindow& native = window->Native();
    window->StartTextInput({5, 6, 1, 12});
    EXPECT_TRUE(native.textInput);
    EXPECT_EQ(native.textInputCaret, (Platform::Window::Rect{5, 6, 1, 12}));
    window->SetTextInputCaret({9, 6, 1, 12});
    EXPECT_EQ(native.textInputCaret, (Platform::Window::Rect{9, 6, 1, 12}));
    window->StopTextInput();
    EXPECT_FALSE(native.textInput);
}

TEST_F(OSWindowTest, WheelDeltasAccumulateIntoOneEventPerStep)
{
    struct Case {
        std::vector<std::pair<int, int>> deltas; // (x, y) per event
        std::vector<int> directions;
    };
    const Case cases[] = {
        {{{0, 60}, {0, 60}}, {1}},   // the step completes at the second event
        {{{0, 240}, {0, 60}}, {1}},  // two steps give one event and leave nothing behind
        {{{0, -130}, {0, -110}}, {0, 0}}, // -10 is kept: the second completes another step
        {{{-120, 0}}, {2}},
        {{{120, 0}}, {3}},
        {{{120, 120}}, {1, 3}},      // one event may carry both axes, each its own sum
        {{{0, 60}, {60, 0}}, {}},    // the axes never share a sum
    };
    for (const Case& c : cases) {
        TestWindow* window = Make();
        for (auto [x, y] : c.deltas)
            Send(window, {.type = EventType::Wheel, .position = {5, 5}, .wheelX = x, .wheelY = y});
        EXPECT_EQ(window->Root().wheel, c.directions) << "first delta " << c.deltas[0].second;
        window->Close();
    }
}

TEST_F(OSWindowTest, KeysAndCharactersBecomeKeyCodes)
{
    TestWindow* window = Make();
    // Ctrl+A as the window layer delivers it: the key, then the synthesised character 1.
    Send(window, {.type = EventType::Key, .modifiers = KeyModifier::kCtrl | KeyModifier::kLeftCtrl, .virtualKey = 65,
                  .down = true});
    Send(window, {.type = EventType::Character, .modifiers = KeyModifier::kCtrl, .character = 1});
    // The left Shift on its own.
    Send(window, {.type = EventType::Key, .modifiers = KeyModifier::kShift | KeyModifier::kLeftShift,
                  .virtualKey = 16, .down = true});
    // A release always counts as a repeat.
    Send(window, {.type = EventType::Key, .virtualKey = 65, .down = false, .repeat = false});
    // No virtual key: a plain key passes only with Ctrl+Alt, as character 0 ...
    Send(window, {.type = EventType::Key, .modifiers = KeyModifier::kCtrl, .virtualKey = 0, .down = true});
    Send(window, {.type = EventType::Key, .modifiers = KeyModifier::kCtrl | KeyModifier::kAlt, .virtualKey = 0,
                  .down = true});
    // ... and a system key always, with only the modifier bits.
    Send(window, {.type = EventType::Key, .modifiers = KeyModifier::kAlt | KeyModifier::kLeftAlt, .virtualKey = 0,
                  .down = true, .system = true});
    // Nothing is typed while a Win key is held.
    Send(window, {.type = EventType::Character, .modifiers = KeyModifier::kWin, .character = 'x'});

    const std::vector<KeyCode>& keys = window->Root().keys;
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[0].code, 0x21410000u);
    EXPECT_EQ(keys[1].code, 0x01000001u);
    EXPECT_EQ(keys[2].code, 0x22100000u);
    EXPECT_EQ(keys[2].sides, KeyCode::kLeftShiftSide);
    EXPECT_EQ(keys[3].repeat, 1);
    EXPECT_EQ(keys[4].code & KeyCode::kCharacterMask, 0u);
    EXPECT_EQ(keys[4].code & (KeyCode::kCtrl | KeyCode::kAlt), KeyCode::kCtrl | KeyCode::kAlt);
    EXPECT_EQ(keys[5].code, KeyCode::kAlt);
    EXPECT_EQ(keys[5].sides, KeyCode::kLeftAltSide);
}

TEST_F(OSWindowTest, ButtonsTakeFocusAndPairDoubleClicks)
{
    TestWindow* window = Make();
    window->Show(ShowCommand::Normal);
    Send(window, {.type = EventType::MouseButton, .down = true, .button = 1, .position = {10, 10}});
    Send(window, {.type = EventType::MouseButton, .down = false, .button = 1, .position = {10, 10}});
    // A third click from X comes without the double-click mark: a plain press.
    Send(window, {.type = EventType::MouseButton, .down = true, .button = 4, .doubleClick = false, .position = {10, 10}});
    Send(window, {.type = EventType::MouseButton, .down = true, .button = 2, .doubleClick = true, .position = {10, 10}});
    const std::vector<std::string> expected = {"set focus", "button 0 1 @10,10", "button 1 1 @10,10",
                                               "button 0 4 @10,10", "button 2 2 @10,10"};
    EXPECT_EQ(window->Root().log, expected);
    EXPECT_EQ(window->GetMouseButtons(), 4 | 2);
    EXPECT_TRUE(window->HasFocus());
}

TEST_F(OSWindowTest, CaptureEndsWhenReleasedOutsideOrLeftWithNothingHeld)
{
    TestWindow* window = Make();
    window->Show(ShowCommand::Normal);
    window->SetFocus();
    RecordingRoot& root = window->Root();

    // Pressed inside, dragged out and released there: the release comes first, then the loss.
    Send(window, {.type = EventType::MouseButton, .down = true, .button = 1, .position = {10, 10}});
    Send(window, {.type = EventType::MouseMove, .position = {-5, 10}});
    Send(window, {.type = EventType::MouseButton, .down = false, .button = 1, .position = {-5, 10}});
    ASSERT_GE(root.log.size(), 2u);
    EXPECT_EQ(root.log[root.log.size() - 2], "button 1 1 @-5,10");
    EXPECT_EQ(root.log.back(), "capture lost");

    // Released inside: the capture stays until the pointer leaves with nothing held.
    root.log.clear();
    Send(window, {.type = EventType::MouseButton, .down = true, .button = 1, .position = {10, 10}});
    Send(window, {.type = EventType::MouseButton, .down = false, .button = 1, .position = {12, 10}});
    Send(window, {.type = EventType::MouseMove, .position = {20, 20}});
    EXPECT_EQ(std::count(root.log.begin(), root.log.end(), "capture lost"), 0);
    Send(window, {.type = EventType::MouseMove, .position = {400, 20}});
    EXPECT_EQ(std::count(root.log.begin(), root.log.end(), "capture lost"), 1);
    EXPECT_EQ(root.log.back(), "move @400,20");

    // Leaving the window with nothing held is a move to where the pointer is, so hover ends.
    root.log.clear();
    system.pointer = {50, 60};
    Send(window, {.type = EventType::Window, .change = WindowChange::Leave});
    EXPECT_EQ(root.log, std::vector<std::string>{"move @-50,-60"});
}

TEST_F(OSWindowTest, DisabledWindowDropsInput)
{
    TestWindow* window = Make();
    window->SetEnabled(false);
    Send(window, {.type = EventType::MouseButton, .down = true, .button = 1, .position = {10, 10}});
    Send(window, {.type = EventType::Key, .virtualKey = 65, .down = true});
    Send(window, {.type = EventType::Character, .character = 'a'});
    Send(window, {.type = EventType::Wheel, .wheelY = 120});
    EXPECT_TRUE(window->Root().log.empty());
    EXPECT_TRUE(window->Root().keys.empty());
    EXPECT_TRUE(window->Root().wheel.empty());
}

TEST_F(OSWindowTest, ResizeBelowTheMinimumIsCorrected)
{
    TestWindow* window = Make();
    window->Root().minimum = {200, 100};
    window->Show(ShowCommand::Normal);
    EXPECT_EQ(window->Native().limits, (Platform::Window::Rect{200, 100, 1280, 980}));

    window->Native().SetSize(50, 40);
    Send(window, {.type = EventType::Window, .change = WindowChange::SizeChanged, .data = {50, 40}});
    EXPECT_EQ(window->Native().client, (Platform::Window::Rect{100, 120, 200, 100}));
    EXPECT_EQ(window->Root().log.back(), "resize 200,100");
    EXPECT_EQ(window->GetRenderContext()->viewport, (RectT<int>{0, 0, 200, 100}));

    // The sizing step: the frame stays around the corrected client, the left and top stay.
    window->Native().borders = {4, 20, 4, 4};
    RectT<int> frame{10, 10, 58, 54};
    EXPECT_TRUE(window->OnSizing(1, frame));
    EXPECT_EQ(frame, (RectT<int>{10, 10, 208, 124}));
    RectT<int> large{0, 0, 500, 500};
    EXPECT_FALSE(window->OnSizing(1, large));
}

TEST_F(OSWindowTest, PaintPresentsOnceAndOnlyWhenDue)
{
    TestWindow* window = Make();
    window->Show(ShowCommand::Normal);
    OSWindow::PaintPendingWindows();
    window->Native().presents.clear();
    window->Root().paints = 0;

    OSWindow::PaintPendingWindows();
    EXPECT_EQ(window->Root().paints, 0);

    // An expose repaints, and is not activity.
    EXPECT_FALSE(window->HandleEvent(For(window, {.type = EventType::Window, .change = WindowChange::Exposed})));
    EXPECT_TRUE(window->IsPaintPending());
    OSWindow::PaintPendingWindows();
    EXPECT_EQ(window->Root().paints, 1);
    ASSERT_EQ(window->Native().presents.size(), 1u);
    EXPECT_EQ(window->Native().presents[0], (std::vector<Platform::Window::Rect>{{0, 0, 300, 200}}));
    EXPECT_EQ(window->Native().GetPixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(window->Native().GetPixel(10, 10), 0u);

    // A rectangle reaching past the window is cut to it.
    window->Native().presents.clear();
    window->InvalidateRect({250, 150, 500, 500});
    OSWindow::PaintPendingWindows();
    ASSERT_EQ(window->Native().presents.size(), 1u);
    for (const Platform::Window::Rect& r : window->Native().presents[0]) {
        EXPECT_LE(r.x + r.width, 300);
        EXPECT_LE(r.y + r.height, 200);
    }
    // The renderer was given exactly the present target's address.
    EXPECT_EQ(window->GetRenderContext()->target, static_cast<IPresentTarget*>(window));
}

// A render context kept past its window (a control holding it) must not present into the
// freed window.
TEST_F(OSWindowTest, ARenderContextOutlivingItsWindowHasNoTarget)
{
    TestWindow* window = Make();
    RCPtr<LRenderContextInfo> context = window->GetRenderContext();
    ASSERT_TRUE(context);
    window->Close();
    EXPECT_EQ(context->target, nullptr);
}

TEST_F(OSWindowTest, FocusAskedBeforeShowWaitsAndTheLateEventIsIgnored)
{
    TestWindow* window = Make();
    window->SetFocus();
    EXPECT_FALSE(window->HasFocus());
    EXPECT_EQ(window->Native().focusRequests, 0);

    window->Show(ShowCommand::Normal);
    EXPECT_TRUE(window->HasFocus());
    EXPECT_EQ(window->Native().focusRequests, 1);
    Send(window, {.type = EventType::Window, .change = WindowChange::FocusGained});
    EXPECT_EQ(window->Root().log, std::vector<std::string>{"set focus"});

    Send(window, {.type = EventType::Window, .change = WindowChange::FocusLost});
    Send(window, {.type = EventType::Window, .change = WindowChange::FocusGained});
    const std::vector<std::string> expected = {"set focus", "kill focus", "set focus"};
    EXPECT_EQ(window->Root().log, expected);
}

TEST_F(OSWindowTest, CloseOfTheMainWindowOnlyAsksToExit)
{
    TestWindow* main = Make();
    host.main = main->GetRootWindow().Get();
    TestWindow* dialog = Make(main);

    Send(main, {.type = EventType::CloseRequest});
    EXPECT_EQ(host.exitRequests, 1);
    EXPECT_NE(OSWindow::FromId(main->GetNativeWindow()->Id()), nullptr);
    // The session's quit request is the main window's close.
    LWindowEventPump::Dispatch({.type = EventType::CloseRequest, .windowId = 0});
    EXPECT_EQ(host.exitRequests, 2);

    Send(dialog, {.type = EventType::CloseRequest});
    EXPECT_EQ(host.exitRequests, 2);
    EXPECT_EQ(dialog->Root().log, std::vector<std::string>{"close dialog"});
}

TEST_F(OSWindowTest, PlacementIsSavedForTheMainWindowOnly)
{
    TestWindow* main = Make(nullptr, {100, 120, 300, 200});
    host.main = main->GetRootWindow().Get();
    main->Native().borders = {2, 18, 2, 2};
    TestWindow* dialog = Make(main);

    dialog->Close();
    EXPECT_TRUE(host.saved.empty());

    main->Close();
    ASSERT_EQ(host.saved.size(), 1u);
    const Platform::Profile::PlacementRecord& record = host.saved[0];
    EXPECT_EQ(record.showCmd, 1u);
    // The frame rectangle, in coordinates of the work area (its origin at 0, 20).
    EXPECT_EQ(record.left, 98);
    EXPECT_EQ(record.top, 82);
    EXPECT_EQ(record.right, 402);
    EXPECT_EQ(record.bottom, 302);
}

TEST_F(OSWindowTest, TearDownSavesNoPlacement)
{
    TestWindow* main = Make();
    host.main = main->GetRootWindow().Get();
    OSWindow::DestroyAll();
    EXPECT_TRUE(host.saved.empty());
}

TEST_F(OSWindowTest, ARootWindowOutlivingItsNativeWindowIsDetached)
{
    TestWindow* window = Make();
    RCPtr<LRootWindow> root = window->GetRootWindow();
    window->Close();
    EXPECT_EQ(root->GetOSServices(), nullptr);
}

TEST_F(OSWindowTest, ForwardedCommandLineRaisesAndReachesTheApplicationOnlyWhenEnabled)
{
    TestWindow* main = Make();
    main->Show(ShowCommand::Minimized);
    main->OnCommandLine(L"-x \u00E9");
    EXPECT_FALSE(main->Native().minimized);
    EXPECT_GE(main->Native().focusRequests, 1);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0], WString(L"-x \u00E9"));

    main->SetEnabled(false);
    main->Native().refuseFocus = true;
    main->OnCommandLine(L"-y");
    EXPECT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(main->Native().flashes, 1);
}

// The window the user last worked in comes to the front with its owner: raising the owner
// alone left an open dialog behind it, and the user saw a window that takes no input.
TEST_F(OSWindowTest, ForwardedCommandLineAlsoRaisesTheLastActivePopup)
{
    TestWindow* main = Make();
    TestWindow* first = Make(main);
    TestWindow* second = Make(main);
    TestWindow* stranger = Make();
    for (TestWindow* window : {main, first, second, stranger})
        window->Show(ShowCommand::Normal);
    Send(second, {.type = EventType::Window, .change = WindowChange::FocusGained});
    Send(second, {.type = EventType::Window, .change = WindowChange::FocusLost});
    Send(first, {.type = EventType::Window, .change = WindowChange::FocusGained});
    Send(first, {.type = EventType::Window, .change = WindowChange::FocusLost});
    Send(stranger, {.type = EventType::Window, .change = WindowChange::FocusGained});
    const int before[] = {main->Native().focusRequests, first->Native().focusRequests,
                          second->Native().focusRequests, stranger->Native().focusRequests};
    main->OnCommandLine(L"-x");
    EXPECT_EQ(main->Native().focusRequests, before[0] + 1);
    EXPECT_EQ(first->Native().focusRequests, before[1] + 1) << "the popup last active";
    EXPECT_EQ(second->Native().focusRequests, before[2]);
    EXPECT_EQ(stranger->Native().focusRequests, before[3]) << "not owned by the main window";
    EXPECT_EQ(host.lines.size(), 1u);

    // Once closed, it is the next one's turn; with none left the owner alone comes up.
    first->Close();
    main->OnCommandLine(L"-y");
    EXPECT_EQ(second->Native().focusRequests, before[2] + 1);
    second->Close();
    main->OnCommandLine(L"-z");
    EXPECT_EQ(main->Native().focusRequests, before[0] + 3);
}

TEST_F(OSWindowTest, ModalLoopEndsWithTheResultAndReenablesTheOwner)
{
    TestWindow* owner = Make();
    TestWindow* dialog = Make(owner);
    const std::uint32_t dialogId = dialog->GetNativeWindow()->Id();
    bool ownerEnabledInside = true;
    bool shownAtFirstIdle = false;
    int passes = 0;
    host.onIdle = [&](bool) {
        if (++passes == 1)
            shownAtFirstIdle = dialog->GetNativeWindow()->IsVisible();
        ownerEnabledInside = owner->IsEnabled();
        if (passes == 2)
            dialog->EndModal(7);
        return false;
    };
    system.Push({.type = EventType::Wake}); // a second idle period
    EXPECT_EQ(dialog->RunModalLoop(), 7);
    EXPECT_TRUE(shownAtFirstIdle);
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(owner->IsEnabled());
    EXPECT_EQ(OSWindow::FromId(dialogId), nullptr);
}

TEST_F(OSWindowTest, QuitInsideAModalLoopReturnsMinusOneAndIsPostedAgain)
{
    TestWindow* owner = Make();
    TestWindow* dialog = Make(owner);
    system.Push({.type = EventType::Quit});
    EXPECT_EQ(dialog->RunModalLoop(), -1);
    EXPECT_TRUE(owner->IsEnabled());
    EXPECT_FALSE(dialog->IsModal());
    Event event;
    ASSERT_TRUE(system.WaitEvent(event, 0));
    EXPECT_EQ(event.type, EventType::Quit);
    // The dialog is left to the tear-down (DestroyAll), which LeakSanitizer checks.
}

TEST_F(OSWindowTest, EndModalOutsideALoopClosesTheWindow)
{
    TestWindow* window = Make();
    const std::uint32_t id = window->GetNativeWindow()->Id();
    window->EndModal(3);
    EXPECT_EQ(OSWindow::FromId(id), nullptr);

    // Asked from inside the window's own event handling, the object goes only after the
    // handling returns (AddressSanitizer sees any use after that).
    TestWindow* dialog = Make();
    RCPtr<LRootWindow> root = dialog->GetRootWindow();
    dialog->Root().endOnClose = true;
    const std::uint32_t dialogId = dialog->GetNativeWindow()->Id();
    EXPECT_TRUE(LWindowEventPump::Dispatch({.type = EventType::CloseRequest, .windowId = dialogId}));
    EXPECT_EQ(OSWindow::FromId(dialogId), nullptr);
    EXPECT_EQ(root->GetOSServices(), nullptr);
}

// However the window goes while its modal loop runs, the loop ends with what EndModal said (0
// without it) and the object is deleted once, after the loop (AddressSanitizer sees any use of a
// deleted window). A loop that kept waiting would never return: the program's quit after a few
// dozen idle passes stands in for that hang, and shows as -1.
TEST_F(OSWindowTest, ClosingAWindowInItsModalLoopEndsTheLoop)
{
    enum class Way { FromIdle, FromItsCloseHandler, FromTheOwnersCloseHandler };
    struct Case {
        const char* name;
        Way way;
        int endModalFirst; // < 0: none
        int expected;
    };
    for (const Case c : {Case{"closed by an idle pass", Way::FromIdle, -1, 0},
                         Case{"closed after EndModal", Way::FromIdle, 4, 4},
                         Case{"closed by its own handler", Way::FromItsCloseHandler, -1, 0},
                         Case{"closed by its owner's tear-down", Way::FromTheOwnersCloseHandler, -1, 0}}) {
        SCOPED_TRACE(c.name);
        TestWindow* owner = Make();
        TestWindow* dialog = Make(owner);
        const std::uint32_t ownerId = owner->GetNativeWindow()->Id();
        const std::uint32_t dialogId = dialog->GetNativeWindow()->Id();
        auto close = [&] {
            if (c.endModalFirst >= 0)
                dialog->EndModal(c.endModalFirst);
            dialog->Close();
        };
        if (c.way == Way::FromItsCloseHandler)
            dialog->Root().onCloseDialog = close;
        if (c.way == Way::FromTheOwnersCloseHandler)
            owner->Root().onCloseDialog = close;
        int passes = 0;
        host.onIdle = [&](bool) {
            ++passes;
            if (passes == 1 && c.way == Way::FromIdle)
                close();
            if (passes == 1 && c.way != Way::FromIdle)
                system.Push({.type = EventType::CloseRequest,
                             .windowId = c.way == Way::FromItsCloseHandler ? dialogId : ownerId});
            if (passes == 50)
                system.PostQuit();
            return false;
        };
        EXPECT_EQ(dialog->RunModalLoop(), c.expected);
        EXPECT_EQ(OSWindow::FromId(dialogId), nullptr);
        EXPECT_TRUE(owner->IsEnabled());
        host.onIdle = nullptr;
        owner->Close();
        Event left;
        EXPECT_FALSE(system.WaitEvent(left, 0));
    }
}

// A second EndModal while the loop winds down keeps the first result and closes nothing early.
TEST_F(OSWindowTest, EndModalTwiceKeepsTheFirstResult)
{
    TestWindow* dialog = Make();
    host.onIdle = [&](bool) {
        dialog->EndModal(2);
        dialog->EndModal(8);
        EXPECT_NE(dialog->GetNativeWindow(), nullptr);
        return false;
    };
    EXPECT_EQ(dialog->RunModalLoop(), 2);
}

// A modal loop started by one of the window's own handlers: its end must leave the object to that
// handler's caller, which still uses it, and delete it once the handling returns.
TEST_F(OSWindowTest, AModalLoopRunFromItsOwnHandlerDeletesTheWindowAfterTheHandler)
{
    TestWindow* dialog = Make();
    RCPtr<LRootWindow> root = dialog->GetRootWindow();
    const std::uint32_t dialogId = dialog->GetNativeWindow()->Id();
    int result = -2;
    dialog->Root().onCloseDialog = [&] { result = dialog->RunModalLoop(); };
    host.onIdle = [&](bool) {
        dialog->EndModal(5);
        return false;
    };
    EXPECT_TRUE(LWindowEventPump::Dispatch({.type = EventType::CloseRequest, .windowId = dialogId}));
    EXPECT_EQ(result, 5);
    EXPECT_EQ(OSWindow::FromId(dialogId), nullptr);
    EXPECT_EQ(root->GetOSServices(), nullptr);
}

// A quit that comes in a dialog's loop opened from another dialog's loop ends both, reaches the
// program's own loop, and gives every owner its input back.
TEST_F(OSWindowTest, AQuitInNestedModalLoopsEndsThemAll)
{
    TestWindow* main = Make();
    TestWindow* outer = Make(main);
    TestWindow* inner = Make(outer);
    int innerResult = -2;
    bool started = false;
    host.onIdle = [&](bool) {
        if (!std::exchange(started, true)) {
            system.Push({.type = EventType::Quit});
            innerResult = inner->RunModalLoop();
        }
        return false;
    };
    EXPECT_EQ(outer->RunModalLoop(), -1);
    EXPECT_EQ(innerResult, -1);
    EXPECT_TRUE(main->IsEnabled());
    EXPECT_TRUE(outer->IsEnabled());
    Event event;
    ASSERT_TRUE(system.WaitEvent(event, 0));
    EXPECT_EQ(event.type, EventType::Quit);
}

// The idle rules of the shared loop: at most three passes per period, a new period after each
// event or tick, none after an expose or a move to the same position.
TEST_F(OSWindowTest, PumpIdleRules)
{
    TestWindow* window = Make();
    window->Show(ShowCommand::Normal);
    std::vector<bool> passes;
    bool more = true;
    auto idle = [&](int count) {
        passes.push_back(count == 0);
        return more;
    };

    // A handler that always has more gets three passes, then the events are taken.
    system.Push(For(window, {.type = EventType::MouseMove, .position = {5, 5}}));
    system.Push({.type = EventType::Quit});
    LWindowEventPump pump(system);
    EXPECT_EQ(pump.Run(idle, [] { return false; }), LWindowEventPump::Outcome::Quit);
    EXPECT_EQ(passes, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(window->Root().log.back(), "move @5,5");

    // An expose and a move to the same place start no new idle period.
    passes.clear();
    more = false;
    system.Push(For(window, {.type = EventType::MouseMove, .position = {5, 5}}));
    system.Push(For(window, {.type = EventType::Window, .change = WindowChange::Exposed}));
    system.Push({.type = EventType::Quit});
    EXPECT_EQ(pump.Run(idle, [] { return false; }), LWindowEventPump::Outcome::Quit);
    EXPECT_EQ(passes, (std::vector<bool>{true}));

    // With nothing happening the tick starts one period every 33 ms while something listens to
    // it, and the loop sleeps in between instead of spinning.
    const RCPtr<IdleListener> listener(new IdleListener);
    ASSERT_EQ(window->Root().AddClient(listener, kNidIdle), S_OK);
    passes.clear();
    const std::uint32_t start = system.nowMs;
    const int waitsBefore = system.waits;
    EXPECT_EQ(pump.Run(idle, [&] { return passes.size() == 4; }), LWindowEventPump::Outcome::Ended);
    EXPECT_EQ(system.nowMs - start, 3u * LWindowEventPump::kTickMs);
    EXPECT_EQ(system.waits - waitsBefore, 3);
    window->Root().RemoveClient(listener, kNidIdle);
}

// The tick is kept only while something listens to it: a receiver of "NID_IDLE" (a control's
// idle request lands at its root window) or a notification still queued. Otherwise the loop
// waits for an event with no time limit, and an idle window never wakes.
TEST_F(OSWindowTest, PumpSleepsUntilAnEventWhileNothingListensToTheTick)
{
    TestWindow* window = Make();
    window->Show(ShowCommand::Normal);
    const RCPtr<IdleListener> listener(new IdleListener);
    const RCPtr<LNotificationCenter> center = GetDefaultNotificationCenter();
    const RCPtr<LNotificationCenter> other = LNotificationCenterManager::GetInstance()->GetNotificationCenter(L"other");
    const struct {
        const char* what;
        std::function<void()> arrange, undo;
        bool ticks;
    } cases[] = {
        {"nothing listens", [] {}, [] {}, false},
        {"an idle receiver at the root window", [&] { window->Root().AddClient(listener, kNidIdle); },
         [&] { window->Root().RemoveClient(listener, kNidIdle); }, true},
        {"an idle receiver at a notification center", [&] { other->AddClient(listener, kNidIdle); },
         [&] { other->RemoveClient(listener, kNidIdle); }, true},
        {"a notification still queued", [&] { center->PostNotification(LNotification::Create(L"NID_TEST_WAITING")); },
         [&] { center->DiscardPostedNotifications(); }, true},
        {"a receiver of something else", [&] { center->AddClient(listener, L"NID_TEST_OTHER"); },
         [&] { center->RemoveClient(listener, L"NID_TEST_OTHER"); }, false},
    };
    LWindowEventPump pump(system);
    for (const auto& c : cases) {
        c.arrange();
        EXPECT_EQ(LWindowEventPump::TickWanted(), c.ticks) << c.what;
        const std::uint32_t start = system.nowMs;
        const int endlessBefore = system.endlessWaits;
        int passes = 0;
        EXPECT_EQ(pump.Run(
                      [&](int) {
                          ++passes;
                          return false;
                      },
                      [&] { return system.endlessWaits > endlessBefore || passes == 3; }),
                  LWindowEventPump::Outcome::Ended)
            << c.what;
        if (c.ticks) {
            EXPECT_EQ(system.nowMs - start, 2u * LWindowEventPump::kTickMs) << c.what;
            EXPECT_EQ(system.endlessWaits, endlessBefore) << c.what;
        } else {
            EXPECT_EQ(system.nowMs, start) << c.what << ": no timed wait";
            EXPECT_EQ(system.endlessWaits, endlessBefore + 1) << c.what;
            EXPECT_EQ(passes, 1) << c.what;
        }
        c.undo();
    }
    EXPECT_FALSE(LWindowEventPump::TickWanted());
}

// Every event takes 10 ms to handle, so a long burst outlasts the tick.
class BusyWindowSystem : public OffscreenWindowSystem {
public:
    bool WaitEvent(Event& out, int timeoutMs) override
    {
        if (!OffscreenWindowSystem::WaitEvent(out, timeoutMs))
            return false;
        nowMs += 10;
        return true;
    }
};

// Guards against a loop that drains a stream of events to its end before anything else: while
// the stream lasts, notifications (an exit request among them) would never be delivered.
TEST(WindowEventPump, TheTickInterruptsAStreamOfEvents)
{
    BusyWindowSystem system;
    for (int i = 0; i < 100; ++i)
        system.Push({.type = EventType::Wake});
    system.Push({.type = EventType::Quit});
    std::vector<std::size_t> pendingAtPass;
    LWindowEventPump pump(system);
    EXPECT_EQ(pump.Run(
                  [&](int) {
                      pendingAtPass.push_back(system.Pending());
                      return false;
                  },
                  [] { return false; }),
              LWindowEventPump::Outcome::Quit);
    ASSERT_GE(pendingAtPass.size(), 2u);
    EXPECT_GT(pendingAtPass[1], 0u) << "an idle period began while events were still waiting";
}

}
