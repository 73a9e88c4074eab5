#pragma once
// LApplicationBase: binds the framework application to this system: version texts, folders,
// clocks, message boxes and the settings-file service. It also answers Foundation's questions
// (IApplicationServices) while it lives.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QNFramework/Application/FrameworkApp.h"
#include "QNFramework/ControlBase/WindowHost.h"
#include "QNFramework/Renderer/MeasurementRenderer.h"
#include "QNFramework/Runtime/ApplicationServices.h"

namespace Platform {
class IClock;
namespace Window {
class WindowSystem;
}
}

namespace QN {

class LBitmap;
class LIniFileManager;
class OSWindow;

// The main window's class name; the single-instance lock adds "Prevent".
const wchar_t* GetWindowClassName();

class LApplicationBase : public LFrameworkApp, public IApplicationServices {
public:
    ~LApplicationBase() override;

    WString GetCompanyName() override;
    WString GetProductName() override;
    WString GetProductVersion() override;
    WString GetProductTitle() override;
    // The system's shapes, by the shared id object or its text; anything else is the arrow.
    int GetCursorByName(const WString& name) override;
    int GetLanguageId() override { return mLanguageId; }
    // 0 program folder, 1 "::" (built-in resources), 2 shared settings, 3 the user's settings,
    // 4 documents; any other id throws "Unknown Path ID.".
    WString GetFolder(FolderId id) override;
    // Seconds since the application was made; correct across the wrap of the millisecond clock.
    double GetTime() override;
    std::uint32_t GetMilliseconds() override;
    void Sleep(std::uint32_t ms) override;
    // For tests: the millisecond clock that GetTime, GetMilliseconds and Sleep use (the system's
    // by default); the seconds counted so far are kept.
    void SetClock(const Platform::IClock& clock);
    QNRESULT GetSystemTime(SystemTime& out) override;
    WString FormatExceptionIdText(int code) override;
    // From the framework string table.
    WString GetFrameworkString(const WString& id) override;
    // The application's message box (stderr in a quiet run).
    void ShowErrorBox(const WString& caption, const WString& text, bool warning) override;
    // The default font's face.
    WString GetSystemFontFace() override;
    int ShowMessageBox(const WString& text, const WString& caption, int flags) override;
    IIniFileManager& GetIniFileManager() override;
    // The main window, hidden, with its style, rectangle and saved placement from the skin's
    // "mainControl" and the profile, and its renderer. The window system (SDL video) starts
    // here and nowhere else: E_NOTIMPL, with one line on stderr, when no display opens.
    QNRESULT CreateMainWindow(int rendererType) override;
    // Why this run needs the main window although its command line asked to run without one,
    // for the line that says no display can be opened; empty when the window was asked for.
    virtual std::string GetQuietWindowCause() const { return {}; }
    // Whether a display is there to make a window on (asks nobody: the quiet modes never start
    // the window system).
    virtual bool CanCreateMainWindow() const;
    // Shows the main window made by CreateMainWindow (maximised when it was left so) and paints
    // it at once.
    virtual void ShowMainWindow();
    // The native windows that remain are destroyed (no placement saved) and the window system
    // goes after them; then the framework's part.
    QNRESULT Shutdown() override;
    // One idle pass, after handing the main window what later instances forwarded.
    bool ProcessIdle(bool firstPass) override;
    // The window system's waiting events: window changes handled (and painted), input dropped.
    void PumpWhileBlocked() override;
    // A later instance after the running one took its command line: what it says on stderr
    // beyond the hand-over, and its exit code. The base claims nothing and ends with 0.
    static int AfterCommandLineHandedOver(const WString&) { return 0; }
    // Where forwarded command lines are taken from (any thread may add to it; the idle pass takes).
    void SetForwardedCommandLines(std::function<std::vector<WString>()> take) { mTakeForwarded = std::move(take); }

    RectT<int> GetWorkArea() override;
    PointT<int> GetCursorPos() override;
    // Ctrl 1, Shift 8, Alt 64, each from GetKeyState.
    int GetKeyModifiers() override;

    // Independent: a window with a sizing border where the descriptor's limits leave room to
    // resize (the control's own descriptor, or the skin's unnamed one for a null control).
    int OpenRootWindow(const RCPtr<LControl>& control, bool systemMenu, bool minimizeBox, bool maximizeBox) override;
    // Modal: owned by the topmost visible root window, which takes no input meanwhile.
    int RunModalRootWindow(const RCPtr<LControl>& control, bool systemMenu) override;
    RCPtr<LControl>& CreateControl(RCPtr<LControl>& out, const WString& name) override;
    int ShowCursor(bool show) override;
    QNRESULT SetCursorPosition(int x, int y) override;
    QNRESULT GetSystemFont(WString& name, float& size, int& style) override;
    QNRESULT GetKeyState(int virtualKey, bool& down, bool& toggled) override;
    int OnPowerBroadcast(int, std::intptr_t) override { return 1; }
    // The program's icon, for every window it opens; null when the image cannot be had.
    virtual RCPtr<LBitmap> GetApplicationIcon();
    int GetMouseButtons() override;
    QNRESULT RunApplicationStartup() override;

    // The exit request: dropped while CanExit says no; granted, the flag and the dialogs' ends;
    // the loop then ends, and the main window closes (saving its placement).
    QNRESULT Receive(const RCPtr<LNotificationDistributor>& distributor,
                     const RCPtr<LNotification>& notification) override;
    // The window system's loop until a granted exit (or the quit event); without a window
    // system (no main window) it returns at once.
    int RunMessageLoop() override;
    // What the loop runs on, installed with the main window and removed (null) before it goes;
    // posts from any thread wake it meanwhile.
    // A test gives its own; CreateMainWindow makes the SDL one when none is set.
    void SetWindowSystem(Platform::Window::WindowSystem* system);
    Platform::Window::WindowSystem* GetWindowSystem() const override { return mWindowSystem; }

    // Message box flags (the icon); the error's is kMessageBoxIconError.
    static constexpr int kIconWarning = 0x30;

protected:
    LApplicationBase(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& strings,
                     const WString& commandLine, int languageId);

private:
    class WindowHost;

    void RestoreWindowPlacement(OSWindow& window);
    int CreateRootWindow(const RCPtr<LControl>& control, bool independent);
    void SetApplicationIcon(OSWindow& window);
    void TearDownWindows();

    int mLanguageId;
    const Platform::IClock* mClock;
    std::uint32_t mLastMilliseconds;
    double mElapsedSeconds = 0.0;
    RCPtr<LIniFileManager> mIniFileManager;
    Platform::Window::WindowSystem* mWindowSystem = nullptr;
    std::unique_ptr<Platform::Window::WindowSystem> mOwnWindowSystem;
    std::unique_ptr<IWindowHost> mWindowHost;
    bool mShowMaximized = false;
    // ShowCursor's count: the pointer shows while it is 0 or more.
    int mCursorShowCount = 0;
    std::function<std::vector<WString>()> mTakeForwarded;
    // The measurement source of start-up, taken away again with the application, and the
    // windowless renderer it makes when text is first measured before any window exists.
    bool mMeasurementRendererInstalled = false;
    RCPtr<LMeasurementRenderer> mWindowlessRenderer;
};

// The folder of a settings root (XDG), with the company and product folders made below it.
WString MakeSettingsFolder(const WString& root, const WString& company, const WString& product);

}
