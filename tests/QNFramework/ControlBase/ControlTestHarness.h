#pragma once
// The headless harness for controls: application services on a manual clock, a root window that
// records what controls ask of it, an idle pass, and controls made from a description in code.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ControlBaseTestSupport.h"
#include "Platform/Clock/Clock.h"
#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Notification/NotificationCenter.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/Utilities/Graphics/Font.h"

namespace ControlBaseTest {

using namespace QN;

// The application clock for a scope: a manual one, installed as the application services'
// (controls read their time there).
struct ScopedAppClock {
    ScopedAppClock() { SetApplicationServices(&services); }
    ~ScopedAppClock() { SetApplicationServices(nullptr); }
    ScopedAppClock(const ScopedAppClock&) = delete;
    ScopedAppClock& operator=(const ScopedAppClock&) = delete;

    Platform::ManualClock clock;
    DefaultApplicationServices services{clock};
};

// Installed for its scope; a test sets the factory, font, screen, pointer and time it needs.
class FakeServices final : public IControlServices {
public:
    FakeServices() { SetControlServices(this); }
    ~FakeServices() override { SetControlServices(nullptr); }
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    RCPtr<LControlFactory> GetControlFactory() override { return factory; }
    RCPtr<LFont> GetDefaultFont() override { return defaultFont; }
    // The names a control asks for, as small ids: 1 arrow, 2 drop-move, 3 no-drop; 0 otherwise.
    int LoadCursor(const WString& id) override
    {
        const wchar_t* known[] = {L"UI_CURSOR_ARROW", L"UI_CURSOR_DROP_MOVE", L"UI_CURSOR_NO_DROP"};
        for (int i = 0; i < 3; ++i)
            if (id == WString(known[i]))
                return i + 1;
        return 0;
    }
    RCPtr<LRootWindow> GetMainRootWindow() override { return mainWindow; }
    RectT<int> GetWorkArea() override { return workArea; }
    PointT<int> GetCursorPos() override { return cursor; }
    RCPtr<LGlobalHotKeyManager> GetGlobalHotKeys() override { return globalHotKeys; }
    RCPtr<LNotificationCenter> GetDefaultNotificationCenter() override { return QN::GetDefaultNotificationCenter(); }

    ScopedAppClock time;
    Platform::ManualClock& clock = time.clock;
    RCPtr<LControlFactory> factory;
    RCPtr<LFont> defaultFont;
    RCPtr<LRootWindow> mainWindow;
    RCPtr<LGlobalHotKeyManager> globalHotKeys;
    RectT<int> workArea{0, 0, 1024, 768};
    PointT<int> cursor;
};

// Records repaints, client rectangles, hit tests, titles and the keys that leave the tree.
class FakeRootWindow final : public LRootWindow {
public:
    static RCPtr<FakeRootWindow> Create() { return RCPtr<FakeRootWindow>(new FakeRootWindow()); }

    void Invalidate(const RectT<int>& rect) override { invalidated.push_back(rect); }
    QNRESULT SetClientRect(const RectT<int>& rect) override
    {
        clientRects.push_back(rect);
        return LRootWindow::SetClientRect(rect);
    }
    RCPtr<LControl> FindControlAtPoint(const PointT<int>& position, PointT<int>& inControl, bool updateHover) override
    {
        ++hitTests;
        return LRootWindow::FindControlAtPoint(position, inControl, updateHover);
    }
    void GetCursorPos(PointT<int>& out) override { out = pointer; }
    // The held buttons a capture checks: a test sets them before it dispatches a press.
    int GetMouseButtonState() override { return buttons; }
    QNRESULT MoveFocusToNextWindow(const RCPtr<LKeyParam>& key) override
    {
        leaving.push_back(key);
        return S_OK;
    }

    // A native window made for a root control takes its size as the client area (the
    // application sizes the main window from the skin), so the root fills it where it stands.
    QNRESULT SetRootControl(const RCPtr<LControl>& control)
    {
        const RectT<int> size = control ? control->GetRect().ToIntRect() : RectT<int>();
        if (size.width > 0 && size.height > 0) {
            const RectT<int> client = GetClientRectOnScreen();
            LRootWindow::SetClientRect({client.x, client.y, size.width, size.height});
        }
        return LRootWindow::SetRootControl(control);
    }
    // Without a native window the cursor is only remembered (and every one asked for logged).
    int SetCursor(int next) override
    {
        cursors.push_back(next);
        std::swap(next, cursor);
        return next;
    }

    std::vector<RectT<int>> invalidated;
    std::vector<RectT<int>> clientRects;
    int cursor = 0;
    int hitTests = 0;
    PointT<int> pointer{-1000, -1000};
    int buttons = 0;
    std::vector<int> cursors;
    std::vector<RCPtr<LKeyParam>> leaving;

private:
    FakeRootWindow() = default;
};

// Keeps what a control sends: the ids and the data.
class Recorder final : public LNotificationReceiver {
public:
    static RCPtr<Recorder> Listen(const RCPtr<LControl>& control, const wchar_t* nid)
    {
        RCPtr<Recorder> recorder(new Recorder());
        control->AddClient(RCPtr<LNotificationReceiver>(recorder.Get()), nid);
        return recorder;
    }
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        received.push_back(notification->data);
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>&, NID) override { return S_OK; }

    std::vector<RCPtr<LRefCountedObject>> received;
};

// Keeps the ids a control sends, in order, for the ids it was told to listen to.
class NidLog final : public LNotificationReceiver {
public:
    static RCPtr<NidLog> Listen(const RCPtr<LControl>& control, std::initializer_list<const wchar_t*> nids)
    {
        RCPtr<NidLog> log(new NidLog());
        for (const wchar_t* nid : nids)
            control->AddClient(RCPtr<LNotificationReceiver>(log.Get()), nid);
        return log;
    }
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        ids.push_back(notification->nid);
        data.push_back(notification->data);
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>&, NID) override { return S_OK; }

    std::vector<std::wstring> ids;
    std::vector<RCPtr<LRefCountedObject>> data;
};

// Plays the user's pointer on one control, keeping the window's held buttons in step: a press
// is seen as held (a capture needs that), a release as no longer held.
struct PointerHand {
    // The fixture's slot: the window may be made after the hand.
    RCPtr<FakeRootWindow>& window;
    FakeServices& services;

    QNRESULT Press(const RCPtr<LControl>& control, int x, int y, int button = kMouseButtonLeft)
    {
        window->buttons |= button;
        return control->OnMouseDown(LMouseButtonParam::Create(button, {x, y}, 0, false, window->buttons, 0));
    }
    QNRESULT Release(const RCPtr<LControl>& control, int x, int y, int button = kMouseButtonLeft)
    {
        window->buttons &= ~button;
        return control->OnMouseUp(LMouseButtonParam::Create(button, {x, y}, 0, false, window->buttons, 0));
    }
    // After `ms` milliseconds of the clock.
    QNRESULT Move(const RCPtr<LControl>& control, int x, int y, std::uint32_t ms = 0)
    {
        services.clock.Advance(ms);
        return control->OnMouseMove(LPointWithModifiersParam::Create({x, y}, 0, 0));
    }
};

// A base control that shows something everywhere: hit tests stop at it.
class OpaqueControl : public LControl {
public:
    using LControl::LControl;
    bool IsTransparentAt(const PointT<int>&) const override { return false; }
};

// One idle pass of the window after `ms` milliseconds.
inline void Idle(FakeServices& services, LRootWindow& window, std::uint32_t ms = 33)
{
    services.clock.Advance(ms);
    window.SendIdle();
}

// A layout placed absolutely in its parent's client area.
inline RCPtr<LLayoutDescriptor> LayoutAt(double x, double y, double width, double height)
{
    RCPtr<LLayoutDescriptor> layout = LLayoutDescriptor::Create();
    layout->xPosition.abs = x;
    layout->yPosition.abs = y;
    layout->xSize = {SizeKind::Self, WString(), 0, width};
    layout->ySize = {SizeKind::Self, WString(), 0, height};
    return layout;
}

inline RCPtr<LControlDescriptor> Describe(const wchar_t* name, const RCPtr<LLayoutDescriptor>& layout,
                                          LControlDescriptor* parent = nullptr)
{
    RCPtr<LControlDescriptor> descriptor = LControlDescriptor::Create(L"Framework.Control", name, parent);
    descriptor->SetLayout(layout);
    descriptor->SetCreateFunction(&CreateControlOfClass<LControl>);
    if (parent)
        parent->GetChildren().AddItem(descriptor);
    return descriptor;
}

// A base control made through its create function.
inline RCPtr<LControl> Make(const RCPtr<LControlDescriptor>& descriptor, const RCPtr<LControl>& parent = nullptr)
{
    RCPtr<LControl> control;
    CreateControl(nullptr, control, parent, descriptor);
    return control;
}

inline RCPtr<LControl> MakeAt(const wchar_t* name, double x, double y, double width, double height,
                              const RCPtr<LControl>& parent = nullptr)
{
    return Make(Describe(name, LayoutAt(x, y, width, height)), parent);
}

// A fixture with a 200 x 100 base control as the root of a recording window.
class RootedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = FakeRootWindow::Create();
        services.mainWindow = window;
        root = MakeAt(L"root", 0, 0, 200, 100);
        window->SetRootControl(root);
    }
    void TearDown() override
    {
        if (root)
            root->Close();
        window->SetRootControl(nullptr);
    }

    FakeServices services;
    RCPtr<FakeRootWindow> window;
    RCPtr<LControl> root;
};

}
