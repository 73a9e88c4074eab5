#pragma once
// LFrameworkApp: what every framework application holds (control factory, command line, string
// tables, root windows, exit flag) and the framework's part of the start-up sequence.
#include <cstdint>
#include <memory>

#include "QNFramework/Notification/NotificationClient.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/Utilities/Geometry/PointT.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace Platform::Window {
class WindowSystem;
}

namespace QN {

class IIniFileManager;
class LClipboard;
class LControl;
class IControlServices;
class LStatusBar;
class LControlFactory;
class LFont;
class LGlobalHotKeyManager;
class LRootWindow;
class LStringTable;

inline constexpr const wchar_t* kNidAppExitReq = L"NID_APP_EXIT_REQ";
// The message box flag of an error.
inline constexpr int kMessageBoxIconError = 0x10;
inline constexpr const wchar_t* kCurrentSkinIndexKey = L"CurrentSkinIndex";
// The application string table's entries "GHK.<NID>" are the application-wide hot keys.
inline constexpr const wchar_t* kGlobalHotKeyPrefix = L"GHK";

// A root window as the list keeps it. The native windows add and remove themselves; until the
// root-window class exists the list holds them as plain counted objects.
using RootWindowRef = RCPtr<LRefCountedObject>;

class LFrameworkApp : public LNotificationClient {
public:
    ~LFrameworkApp() override;

    // "NID_APP_EXIT_REQ" (granted by the caller): the exit flag, then every root window but the
    // first, last to second, ends its modal loop with 0.
    QNRESULT Receive(const RCPtr<LNotificationDistributor>& distributor,
                     const RCPtr<LNotification>& notification) override;

    // The run: the first window laid out, what start-up posted delivered, the message loop, and
    // one last delivery (the answer of that pass: 1 while something is still queued). An
    // exception out of the loop shows the start-up error box, posts an exit request and ends
    // the loop; the process then ends with the failure code.
    virtual int Run();
    virtual void OnBeforeMessageLoop() {}
    virtual int RunMessageLoop() = 0;
    // One idle pass: every center's posted notifications, then each root window's, last to
    // first; every window is asked whatever the others answered. true while anything is queued.
    virtual bool ProcessIdle(bool firstPass);
    // The loop's idle rule: no pass once an exit is granted; another pass only while something
    // is queued and fewer than three have run (count is 0 for the first).
    bool OnIdle(long count);
    // Lets the factory and the hot keys go (the fields are emptied first).
    virtual QNRESULT Shutdown();
    bool HasRunLoopFailed() const { return mRunLoopFailed; }

    virtual QNRESULT OnCommandLineBeforeStartup(const WString&) { return S_OK; }
    virtual QNRESULT OnCommandLineAfterStartup(const WString&) { return S_OK; }
    virtual QNRESULT OnCommandLineFromOtherInstance(const WString&) { return S_OK; }
    bool IsExitRequested() const { return mExitRequested; }
    virtual bool CanExit() { return true; }
    // Told of each exit request once CanExit has answered it.
    virtual void OnExitRequestAnswered(bool /*granted*/) {}

    virtual WString GetCompanyName() = 0;
    virtual WString GetProductName() = 0;
    virtual WString GetProductVersion() = 0;
    virtual WString GetSettingsVersion() = 0;
    virtual WString GetProductTitle() = 0;
    virtual WString GetMainControlName() = 0;
    // A cursor (Cursors.h) for a cursor id text; the shared id objects are matched by identity.
    virtual int GetCursorByName(const WString& name) = 0;
    virtual int GetLanguageId() = 0;
    virtual WString GetFolder(FolderId id) = 0;
    virtual double GetTime() = 0;
    virtual std::uint32_t GetMilliseconds() = 0;
    // The time of day in UTC: year, month, day of week (0 Sunday), day, hour, minute, second,
    // milliseconds.
    struct SystemTime {
        int year, month, dayOfWeek, day, hour, minute, second, milliseconds;
    };
    virtual QNRESULT GetSystemTime(SystemTime& out) = 0;
    virtual int ShowMessageBox(const WString& text, const WString& caption, int flags) = 0;
    virtual IIniFileManager& GetIniFileManager() = 0;
    // 0 the application's settings file, 1 the user's; 0 when it cannot be opened.
    virtual int GetSettingsFile(int which) = 0;
    virtual int GetRendererType() = 0;
    virtual QNRESULT CreateMainWindow(int rendererType) = 0;
    // A top control of the current skin by its name, in no window yet; null when the skin has
    // no description of that name. Returns `out`.
    virtual RCPtr<LControl>& CreateControl(RCPtr<LControl>& out, const WString& name) = 0;

    // The controls in windows of their own: an independent one (its index in the root-window
    // list) or a modal one over the topmost visible window (the modal loop's result); E_FAIL
    // when no window can be made for it.
    virtual int OpenRootWindow(const RCPtr<LControl>& control, bool systemMenu, bool minimizeBox, bool maximizeBox) = 0;
    virtual int RunModalRootWindow(const RCPtr<LControl>& control, bool systemMenu) = 0;
    // The pointer is shown while the count is 0 or more; the new count.
    virtual int ShowCursor(bool show) = 0;
    // Screen coordinates; E_FAIL where the pointer cannot be moved.
    virtual QNRESULT SetCursorPosition(int x, int y) = 0;
    // The system's font for user-interface text: face, size in points, style (1 bold, 2 italic,
    // 4 underline, 8 strike-out). E_FAIL, with an empty name and zeros, when there is none.
    virtual QNRESULT GetSystemFont(WString& name, float& size, int& style) = 0;
    // A virtual key held now, and whether it is on (Caps, Num and Scroll Lock).
    virtual QNRESULT GetKeyState(int virtualKey, bool& down, bool& toggled) = 0;
    // A power event of the system; 1 lets it go ahead.
    virtual int OnPowerBroadcast(int event, std::intptr_t data) = 0;

    // What the controls learn of the display and the input devices; without a window system a
    // screen of 1024 x 768 at the origin and nothing held.
    virtual RectT<int> GetWorkArea() { return {0, 0, 1024, 768}; }
    virtual PointT<int> GetCursorPos() { return {}; }
    virtual int GetKeyModifiers() { return 0; }
    virtual int GetMouseButtons() { return 0; }

    // The process's status bar (a skin's "Framework.StatusBar"); null while there is none.
    RCPtr<LStatusBar> GetStatusBar() const;
    // The status bar's text, posted or at once; E_FAIL without a root window or a status bar.
    virtual QNRESULT SetStatusText(const WString& text, bool immediate);
    virtual QNRESULT ResetStatusText(bool immediate);
    // The last root window of the list whose native window is shown (dialogs follow their
    // owners in the list, and the window layer knows no stacking order); null when none is.
    RCPtr<LRootWindow> GetTopmostVisibleRootWindow() const;
    // While the UI thread waits on something outside the program: what is exposed repaints,
    // input is dropped. Without a window system there is nothing to do.
    virtual void PumpWhileBlocked() {}

    // The stored skin index as the settings hold it (0 without them).
    virtual int GetStoredSkinIndex();
    virtual QNRESULT SetSkin(int index);
    virtual QNRESULT RunApplicationStartup();

    // The index of the window in the list (appended when new).
    int AddRootWindow(const RootWindowRef& window);
    // The index it had; negative when it was not there.
    int RemoveRootWindow(const RootWindowRef& window);
    int GetRootWindowCount() const { return int(mRootWindows.size()); }
    RootWindowRef GetRootWindow(int index) const;

    const RCPtr<LControlFactory>& GetControlFactory() const { return mControlFactory; }
    const RCPtr<LStringTable>& GetStringTable() const { return mStringTable; }
    const RCPtr<LStringTable>& GetApplicationStringTable() const { return mApplicationStringTable; }
    const AString& GetCommandLine() const { return mCommandLine; }
    // The application-wide hot keys: the last stop of a key that no control handled. Their
    // notifications are posted to the "application" center.
    const RCPtr<LGlobalHotKeyManager>& GetGlobalHotKeys() const { return mGlobalHotKeys; }
    // Made with the application, started by the start-up, let go by Shutdown.
    const RCPtr<LClipboard>& GetClipboard() const { return mClipboard; }
    // The desktop the windows live on; none here, an application with windows says.
    virtual Platform::Window::WindowSystem* GetWindowSystem() const { return nullptr; }
    // The font of controls that inherit from nobody: the skin's, set by SetSkin.
    const RCPtr<LFont>& GetDefaultFont() const { return mDefaultFont; }

protected:
    LFrameworkApp(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& strings, const WString& commandLine);
    // Reports an exception that ended the run loop (`what` may be null).
    void OnRunLoopException(const char* what);

    // Binds the skins' class names to create functions, in the table's order (ControlClasses.h).
    virtual void RegisterControlClasses();

private:
    RCPtr<LControlFactory> mControlFactory;
    AString mCommandLine;
    std::vector<RootWindowRef> mRootWindows;
    RCPtr<LStringTable> mStringTable;
    RCPtr<LStringTable> mApplicationStringTable;
    bool mExitRequested = false;
    RCPtr<LGlobalHotKeyManager> mGlobalHotKeys;
    RCPtr<LClipboard> mClipboard;
    RCPtr<LFont> mDefaultFont;
    bool mRunLoopFailed = false;
    // What controls ask of this application, installed while it lives.
    std::unique_ptr<IControlServices> mControlServices;
};

// The start-up error box's text and caption: the framework table's "STARTUP_ERROR" and
// "STARTUP_ERROR_CAPTION", each the built-in English text when the table lacks it.
void GetStartupErrorTexts(const RCPtr<LStringTable>& table, WString& text, WString& caption);

// The notification asks to exit ("NID_APP_EXIT_REQ", compared exactly).
bool IsExitRequest(const RCPtr<LNotification>& notification);

// The running application, or null.
LFrameworkApp* GetRunningApplication();
// The application's text for a key; empty without one.
WString GetApplicationString(const WString& key);

}
