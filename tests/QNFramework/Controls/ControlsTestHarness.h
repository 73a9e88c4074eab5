#pragma once
// The headless harness of the stock controls: the real application object on a manual clock,
// text measured with fixed metrics, a stub native window under a real root window, test skins,
// pointer input through the window, and Idle(ms). No display is needed.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Clock/Clock.h"
#include "QNFramework/Application/ApplicationBase.h"
#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ControlBase/WindowOSServices.h"
#include "QNFramework/Controls/StockControl.h"
#include "QNFramework/Renderer/MeasurementRenderer.h"
#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/System/ControlFactory.h"

namespace ControlsTest {

using namespace QN;

// Every character 7 px wide, every line 12 px high, whatever the font.
class FixedMetricRenderer final : public LMeasurementRenderer {
public:
    static constexpr float kCharacterWidth = 7.0f;
    static constexpr int kLineHeight = 12;

    QNRESULT GetFontMetrics(const RCPtr<LFont>&, int& lineHeight, int& ascent, int& descent) override;
    RectT<float>& MeasureText(RectT<float>& out, const WString& text, const RCPtr<LFont>&) override;
};

// Installs the fixed metrics for the rest of the test program. Fonts cache their metrics
// process-wide on first use, so this runs before anything measures and is never undone.
void InstallFixedMetrics();

// The native window's stand-in: it reports what a test sets (the pointer, the buttons held,
// whether it is the active window) and counts what the root window asks of it.
class StubWindow final : public IWindowOSServices {
public:
    QNRESULT SetTitle(const WString& text) override;
    QNRESULT InvalidateAll() override;
    QNRESULT InvalidateRect(const RectT<int>& rect) override;
    void GetClientRect(RectT<int>& out) override { out = {0, 0, client.width, client.height}; }
    void ScreenToClient(PointT<int>& out, const PointT<int>& screen) override;
    void ClientToScreen(PointT<int>& out, const PointT<int>& point) override;
    QNRESULT SetClientRect(const RectT<int>& screenRect) override;
    bool Show(ShowCommand) override { return true; }
    QNRESULT UpdateNow() override { return S_OK; }
    QNRESULT BringToTop() override { return S_OK; }
    QNRESULT SetTopMost(bool) override { return S_OK; }
    QNRESULT EndModal(int result) override
    {
        endModalResults.push_back(result);
        return S_OK;
    }
    int RunModalLoop() override { return 0; }
    bool IsModal() override { return false; }
    bool IsActive() override { return active; }
    bool HasFocus() override { return active; }
    QNRESULT SetFocus() override { return S_OK; }
    int SetCursor(int next) override;
    void GetCursorPos(PointT<int>& out) override { out = pointer; }
    int GetMouseButtons() override { return buttons; }
    void StartTextInput(const RectT<int>& caret) override { textInput = true, textInputCaret = caret; }
    void SetTextInputCaret(const RectT<int>& caret) override { textInputCaret = caret; }
    void StopTextInput() override { textInput = false; }

    // The client area: its origin on the screen and its size.
    RectT<int> client{100, 100, 400, 311};
    PointT<int> pointer{-1000, -1000};
    int buttons = 0;
    bool textInput = false;
    RectT<int> textInputCaret;
    bool active = true;
    int cursor = 0;
    int invalidations = 0;
    WString title;
    // The results the root window ended a modal loop with, in order.
    std::vector<int> endModalResults;
};

// The application object of the program, less the updater: its clock is a manual one that
// starts far from 0 (timers that start at 0 must not look recent), and its GetTime adds the
// seconds up as the program's does.
class TestApplication final : public LApplicationBase {
public:
    static constexpr std::uint32_t kClockStart = 50'000'000;

    explicit TestApplication(const RCPtr<LControlFactory>& factory);

    WString GetSettingsVersion() override { return L"1_0_0"; }
    WString GetMainControlName() override { return L"root"; }
    int GetRendererType() override { return 1; }
    // No settings files: nothing a test does is stored.
    int GetSettingsFile(int) override { return 0; }
    // The stock classes, as the program registers them.
    void RegisterStockClasses() { RegisterControlClasses(); }
    // What the controls asked the status bar to show, in order; a reset is "<reset>". The answer
    // is the program's: there is no status bar.
    QNRESULT SetStatusText(const WString& text, bool) override
    {
        statusTexts.push_back(text);
        return E_FAIL;
    }
    QNRESULT ResetStatusText(bool) override
    {
        statusTexts.push_back(L"<reset>");
        return E_FAIL;
    }
    std::vector<WString> statusTexts;

    Platform::ManualClock clock{kClockStart};
};

// The looks, parts and colours every test skin shares, then a skin of these top-level controls:
// "root" (400 x 311, a plain container) and whatever `subControls` adds (SubControl elements).
// The look lists: "Test.Button" (14 looks), "Test.Label" (1), "Test.Plain" (1), all of the look
// "Test.Face" with a text area inset 4 px left and right, and whatever `lookLists` adds
// (LookList elements). The look "Test.Icons" holds three 4 x 4 bitmaps as non-client parts.
std::string TestSkin(const std::string& subControls, const std::string& lookLists = "");

// A "Framework.ScrollBar" named `name` with its arrows 12 px long, its "channel" between them
// and the channel's "thumb" 12 px long, every part as thick as the bar; `placement` gives the
// bar's own layout attributes. The channel uses the look list "Test.Channel" of
// kScrollBarLookLists, whose three looks let the paged part be highlighted.
std::string ScrollBarSkin(const std::string& name, bool vertical, const std::string& placement);
extern const char* const kScrollBarLookLists;

// A fixture with the test application, the stub window and a root control in it, and the
// stock classes registered. Tests create their controls from the current test skin.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the test skin with these top-level controls (in addition to "root") and look lists
    // current.
    void UseSkin(const std::string& subControls, const std::string& lookLists = "");
    // The skin's top-level description `name` created under `parent` (the root by default);
    // null when the description is missing.
    RCPtr<LControl> Create(const wchar_t* name, const RCPtr<LControl>& parent = nullptr);
    template <class T>
    RCPtr<T> CreateAs(const wchar_t* name, const RCPtr<LControl>& parent = nullptr)
    {
        return RCPtr<T>::DynamicCast(Create(name, parent));
    }

    // One idle pass `ms` milliseconds later: the clock moves, then the window delivers what was
    // posted to it and one "NID_IDLE".
    void Idle(std::uint32_t ms);
    // Application time in seconds, as the controls see it.
    double Now() { return app->GetTime(); }

    // The user's pointer, in the window's client coordinates; the stub window reports the
    // buttons held, as a capture needs.
    void MoveTo(int x, int y);
    void Press(int x, int y, int button = 1);
    void Release(int x, int y, int button = 1);
    // The centre of a control, in the window's client coordinates.
    PointT<int> CentreOf(const RCPtr<LControl>& control) const;

    RCPtr<LControlFactory> factory;
    RCPtr<TestApplication> app;
    StubWindow stub;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> root;
};

// Keeps the ids of what a control sends, in order, for the ids it was told to listen to.
class NotificationLog final : public LNotificationReceiver {
public:
    static RCPtr<NotificationLog> Listen(const RCPtr<LControl>& control, std::initializer_list<const wchar_t*> nids);
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override;
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>&, NID) override { return S_OK; }
    // How many of that id arrived.
    int Count(const wchar_t* nid) const;

    std::vector<std::wstring> ids;
};

// A key as the native window makes it: key-down, the virtual key, and KeyCode's modifier bits.
RCPtr<LKeyParam> KeyDown(int virtualKey, std::uint32_t modifierBits = 0);

// A description made in code, for the cases a skin cannot express: its class's create function
// is bound directly. With `parent` it is appended to that description's children.
RCPtr<LControlDescriptor> DescribeInCode(const wchar_t* name, double x, double y, double width, double height,
                                         LControlCreateFunction create, LControlDescriptor* parent = nullptr);

}
