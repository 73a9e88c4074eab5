/*
 * Test doubles for the root-window tests, meant to be used together. FakeOSWindow answers the root
 * window's queries about client rectangle, screen offset, activity, focus, modality, pointer and
 * buttons from public fields a test sets, and appends each invalidation, client rectangle, modal
 * end and text-input call to a list the test reads back. WindowServices registers itself with
 * SetControlServices for as long as it lives, so it has to exist before any root window and
 * outlive them; it serves the window list, modifiers, buttons and screen pointer. Probe writes
 * "name:event" strings to whatever journal it points at, and WindowTest joins one root window, its
 * FakeOSWindow and a Probe root.
 */
#pragma once
// Shared by the root-window tests: a native window that records what its root window asks of
// it, application services with a list of root windows, and a control that journals the events
// it is handed.
#include <functional>
#include <string>
#include <vector>

#include "ControlTestHarness.h"
#include "QNFramework/ControlBase/WindowOSServices.h"
#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/System/StringTable.h"

namespace ControlBaseTest {

class FakeOSWindow final : public IWindowOSServices {
public:
    QNRESULT SetTitle(const WString& text) override
    {
        title = text;
        return S_OK;
    }
    QNRESULT InvalidateAll() override
    {
        ++invalidateAll;
        return S_OK;
    }
    QNRESULT InvalidateRect(const RectT<int>& rect) override
    {
        invalidated.push_back(rect);
        return S_OK;
    }
    // The client rectangle is always at (0,0) with the current size; only the screen conversions
    // use origin, so client (10,10) is screen (110,60) with the default origin.
    void GetClientRect(RectT<int>& out) override { out = {0, 0, size.x, size.y}; }
    void ScreenToClient(PointT<int>& out, const PointT<int>& screen) override
    {
        out = {screen.x - origin.x, screen.y - origin.y};
    }
    void ClientToScreen(PointT<int>& out, const PointT<int>& client) override
    {
        out = {client.x + origin.x, client.y + origin.y};
    }
    // Moves origin and size as well as recording the call, so GetClientRect and the conversions
    // that follow report the new rectangle.
    QNRESULT SetClientRect(const RectT<int>& screenRect) override
    {
        clientRects.push_back(screenRect);
        origin = {screenRect.x, screenRect.y};
        size = {screenRect.width, screenRect.height};
        return S_OK;
    }
    bool Show(ShowCommand) override { return false; }
    QNRESULT UpdateNow() override
    {
        ++updates;
        return S_OK;
    }
    QNRESULT BringToTop() override { return S_OK; }
    QNRESULT SetTopMost(bool) override { return S_OK; }
    // Records the result before running onEndModal, because the callback may drop the last
    // reference to the root window that called in here.
    QNRESULT EndModal(int result) override
    {
        endModal.push_back(result);
        if (onEndModal)
            onEndModal();
        return S_OK;
    }
    int RunModalLoop() override { return 0; }
    bool IsModal() override { return modal; }
    bool IsActive() override { return active; }
    bool HasFocus() override { return focused; }
    QNRESULT SetFocus() override
    {
        ++focusRequests;
        return S_OK;
    }
    // Stores the new cursor and returns the one it replaces: SetCursor(5) after SetCursor(42)
    // returns 42.
    int SetCursor(int next) override
    {
        std::swap(next, cursor);
        return next;
    }
    void GetCursorPos(PointT<int>& out) override { out = pointer; }
    int GetMouseButtons() override { return buttons; }
    void StartTextInput(const RectT<int>& caret) override { textInput.push_back("start " + Describe(caret)); }
    void SetTextInputCaret(const RectT<int>& caret) override { textInput.push_back("caret " + Describe(caret)); }
    void StopTextInput() override { textInput.push_back("stop"); }
    static std::string Describe(const RectT<int>& r)
    {
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
               std::to_string(r.height);
    }

    // Defaults: client at screen (100,50), 300 x 200, active and focused, with the pointer at
    // (-1,-1), outside every control.
    PointT<int> origin{100, 50};
    PointT<int> size{300, 200};
    PointT<int> pointer{-1, -1};
    int buttons = 0;
    bool active = true;
    bool focused = true;
    bool modal = false;
    int cursor = 0;
    int invalidateAll = 0;
    int updates = 0;
    int focusRequests = 0;
    WString title;
    std::vector<RectT<int>> invalidated;
    std::vector<RectT<int>> clientRects;
    std::vector<int> endModal;
    std::vector<std::string> textInput;
    std::function<void()> onEndModal;
};

// The application as root windows see it: its list of windows, keys and buttons held, the
// pointer on screen and the arrow cursor.
class WindowServices final : public IControlServices {
public:
    static constexpr int kArrow = 42;

    WindowServices() { SetControlServices(this); }
    ~WindowServices() override { SetControlServices(nullptr); }
    WindowServices(const WindowServices&) = delete;
    WindowServices& operator=(const WindowServices&) = delete;

    RCPtr<LControlFactory> GetControlFactory() override { return nullptr; }
    RCPtr<LFont> GetDefaultFont() override { return nullptr; }
    // Only the id UI_CURSOR_ARROW loads a cursor; any other id gives 0.
    int LoadCursor(const WString& id) override { return id == L"UI_CURSOR_ARROW" ? kArrow : 0; }
    // The main root window is entry 0 of the list, or null when the list is empty.
    RCPtr<LRootWindow> GetMainRootWindow() override { return GetRootWindowAt(0); }
    RectT<int> GetWorkArea() override { return workArea; }
    PointT<int> GetCursorPos() override { return cursor; }
    RCPtr<LGlobalHotKeyManager> GetGlobalHotKeys() override { return nullptr; }
    RCPtr<LNotificationCenter> GetDefaultNotificationCenter() override { return QN::GetDefaultNotificationCenter(); }
    int GetRootWindowCount() override { return int(windows.size()); }
    // An index below zero or at or past the end gives null rather than touching the vector.
    RCPtr<LRootWindow> GetRootWindowAt(int index) override
    {
        return index >= 0 && index < int(windows.size()) ? windows[std::size_t(index)] : nullptr;
    }
    int GetKeyModifiers() override { return modifiers; }
    int GetMouseButtons() override { return buttons; }

    ScopedAppClock time; // stands still
    std::vector<RCPtr<LRootWindow>> windows;
    RectT<int> workArea{0, 0, 1024, 768};
    PointT<int> cursor;
    int modifiers = 0;
    int buttons = 0;
};

// Journals every event as "name:event" (positions, buttons and flags where they matter). A
// press takes the mouse when `capturing` is set; the release lets it go.
class Probe : public LControl {
public:
    using LControl::LControl;

    // Every Note returns S_OK, so each journaled event reports itself handled.
    QNRESULT OnMouseEnter() override { return Note("enter"); }
    QNRESULT OnMouseLeave() override { return Note("leave"); }
    QNRESULT OnMouseDown(const RCPtr<LMouseButtonParam>& p) override
    {
        // Takes the mouse only when capturing is set and mCapture is not already set, so a second
        // press while held does not ask the window again; mCapture is set before the window is
        // called.
        if (capturing && !mCapture) {
            mCapture = true;
            GetRootWindow()->SetCaptureControl(RCPtr<LControl>(this));
        }
        return Note("down " + Button(*p));
    }
    // The up is journaled first, then the result of EndMouseCapture is what the window gets back.
    QNRESULT OnMouseUp(const RCPtr<LMouseButtonParam>& p) override
    {
        Note("up " + Button(*p));
        return EndMouseCapture();
    }
    QNRESULT OnMouseMove(const RCPtr<LPointWithModifiersParam>& p) override
    {
        return Note("move " + std::to_string(p->x) + "," + std::to_string(p->y));
    }
    // Returns wheelResult so a test can set S_FALSE and have the window pass the wheel on to the
    // focused control.
    QNRESULT OnMouseWheel(const RCPtr<LMouseWheelParam>& p) override
    {
        Note("wheel " + Wheel(*p));
        return wheelResult;
    }
    QNRESULT OnMouseHWheel(const RCPtr<LMouseWheelParam>& p) override
    {
        Note("hwheel " + Wheel(*p));
        return wheelResult;
    }
    QNRESULT ShowToolTip(bool show) override { return Note(show ? "tip on" : "tip off"); }
    void GetToolTipText(WString& out) const override { out = toolTip; }
    QNRESULT OnKey(const RCPtr<LKeyParam>&) override { return Note("key"); }
    RCPtr<LStringTable> GetStringTable() const override { return strings; }
    // Solid without a look, so the hit test finds it.
    bool IsTransparentAt(const PointT<int>&) const override { return false; }
    // Journals only on the unclipped pass, where controls with clipToParent off are drawn, then
    // draws as any control would.
    QNRESULT Draw(const RCPtr<LRenderer>& renderer, const LRegion& dirty, RCPtrArray<LControl, 1, 0>& unclipped,
                  bool unclippedPass) override
    {
        if (journal && unclippedPass)
            journal->push_back(Name() + ":draw");
        return LControl::Draw(renderer, dirty, unclipped, unclippedPass);
    }

    std::vector<std::string>* journal = nullptr;
    bool capturing = false;
    QNRESULT wheelResult = S_OK;
    WString toolTip;
    RCPtr<LStringTable> strings;

private:
    std::string Name() const { return std::string(GetName().Convert().GetBuffer()); }
    QNRESULT Note(const std::string& event)
    {
        if (journal)
            journal->push_back(Name() + ":" + event);
        return S_OK;
    }
    // Formats as "button x,y", adding " double" when the event carries the double-click flag.
    static std::string Button(const LMouseButtonParam& p)
    {
        return std::to_string(p.button) + " " + std::to_string(p.x) + "," + std::to_string(p.y) +
               (p.doubleClick ? " double" : "");
    }
    static std::string Wheel(const LMouseWheelParam& p)
    {
        return std::to_string(int(p.direction)) + " " + std::to_string(p.x) + "," + std::to_string(p.y);
    }
};

// The descriptor's create function builds a Probe, so the static_cast matches the object made; the
// journal is set only after creation, so nothing Make does is journaled.
inline RCPtr<Probe> MakeProbe(const wchar_t* name, const RCPtr<LLayoutDescriptor>& layout,
                              std::vector<std::string>* journal, const RCPtr<LControl>& parent = nullptr)
{
    RCPtr<LControlDescriptor> d = Describe(name, layout);
    d->SetCreateFunction(&CreateControlOfClass<Probe>);
    RCPtr<Probe> probe(static_cast<Probe*>(Make(d, parent).Get()));
    probe->journal = journal;
    return probe;
}

// A root window over a recording native window, with a 300 x 200 probe as its root control.
class WindowTest : public ::testing::Test {
protected:
    // Creates the root window with no renderer over os, lists it in the services, installs a 300 x
    // 200 probe as root and clears what installing it journaled.
    void SetUp() override
    {
        window = LRootWindow::Create(nullptr, &os);
        services.windows.push_back(window);
        root = MakeProbe(L"root", LayoutAt(0, 0, 300, 200), &journal);
        window->SetRootControl(RCPtr<LControl>(root));
        journal.clear();
    }
    // Lets go of the tree before emptying the list, which holds the last reference the services
    // have to the window.
    void TearDown() override
    {
        window->SetRootControl(nullptr);
        services.windows.clear();
    }

    RCPtr<Probe> Child(const wchar_t* name, double x, double y, double width, double height,
                       const RCPtr<LControl>& parent = nullptr)
    {
        // With no parent given the child goes under the root probe.
        return MakeProbe(name, LayoutAt(x, y, width, height), &journal, parent ? parent : RCPtr<LControl>(root));
    }

    // Declared so that on destruction root and window go first, then os and services, with the
    // journal last, so a control journaling while it is freed still has a journal.
    std::vector<std::string> journal;
    WindowServices services;
    FakeOSWindow os;
    RCPtr<LRootWindow> window;
    RCPtr<Probe> root;
};

}
