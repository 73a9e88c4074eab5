/*
 * Runs the application object that controls reach through a services interface. The constructor
 * records the object as the process's application, installs FrameworkControlServices, and creates
 * the hot-key manager and the clipboard. RunApplicationStartup then turns on notification pooling,
 * registers the control classes, loads hot keys and applies the stored skin. Run lays out the
 * first window and drives the message loop, while ProcessIdle delivers posted notifications to the
 * application and to each root window. Root windows are held in a list whose index 0 is the main
 * window; Shutdown and the destructor release what the constructor set up.
 */
#include "QNFramework/Application/FrameworkApp.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "Platform/Process/Process.h"
#include "QNFramework/Application/ControlClasses.h"
#include "QNFramework/Application/IniFileManager.h"
#include "QNFramework/ControlBase/Clipboard.h"
#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ControlBase/WaitCursor.h"
#include "QNFramework/ControlBase/WindowOSServices.h"
#include "QNFramework/Controls/StatusBar.h"
#include "QNFramework/Notification/Notification.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Runtime/FrameworkGlobals.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/System/StringTable.h"
#include "QNFramework/Utilities/Graphics/Font.h"

namespace QN {

namespace {

// The font when neither the system nor the skin names one.
constexpr const wchar_t* kFallbackFontName = L"DejaVu Sans";
constexpr float kFallbackFontSize = 9.0f;

// The application as the controls see it.
class FrameworkControlServices final : public IControlServices {
public:
    explicit FrameworkControlServices(LFrameworkApp& app) : mApp(app) {}

    RCPtr<LControlFactory> GetControlFactory() override { return mApp.GetControlFactory(); }
    RCPtr<LFont> GetDefaultFont() override { return mApp.GetDefaultFont(); }
    int LoadCursor(const WString& id) override { return mApp.GetCursorByName(id); }
    // The main root window is, by definition, the one at index 0 of the application's list.
    RCPtr<LRootWindow> GetMainRootWindow() override { return GetRootWindowAt(0); }
    int GetRootWindowCount() override { return mApp.GetRootWindowCount(); }
    RCPtr<LRootWindow> GetRootWindowAt(int index) override
    {
        // Gives null when the index is out of range or the entry is not an LRootWindow.
        return RCPtr<LRootWindow>::DynamicCast(mApp.GetRootWindow(index));
    }
    RectT<int> GetWorkArea() override { return mApp.GetWorkArea(); }
    PointT<int> GetCursorPos() override { return mApp.GetCursorPos(); }
    int GetKeyModifiers() override { return mApp.GetKeyModifiers(); }
    int GetMouseButtons() override { return mApp.GetMouseButtons(); }
    RCPtr<LRootWindow> GetTopmostVisibleRootWindow() override { return mApp.GetTopmostVisibleRootWindow(); }
    QNRESULT SetStatusText(const WString& text, bool immediate) override { return mApp.SetStatusText(text, immediate); }
    QNRESULT ResetStatusText(bool immediate) override { return mApp.ResetStatusText(immediate); }
    void PumpWhileBlocked() override { mApp.PumpWhileBlocked(); }
    bool ProcessIdle(bool firstPass) override { return mApp.ProcessIdle(firstPass); }
    RCPtr<LGlobalHotKeyManager> GetGlobalHotKeys() override { return mApp.GetGlobalHotKeys(); }
    RCPtr<LNotificationCenter> GetDefaultNotificationCenter() override { return QN::GetDefaultNotificationCenter(); }
    RCPtr<LClipboard> GetClipboard() override { return mApp.GetClipboard(); }
    Platform::Window::WindowSystem* GetWindowSystem() override { return mApp.GetWindowSystem(); }

private:
    LFrameworkApp& mApp;
};

}

// Must run before any control asks for services: it installs this application both as the global
// application and as the control services. The hot-key manager posts its events through the
// default notification center's posting receiver.
LFrameworkApp::LFrameworkApp(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& strings,
                             const WString& commandLine)
    : mControlFactory(factory), mCommandLine(commandLine.Convert()), mStringTable(strings)
{
    GetFrameworkGlobals().mApplication = this;
    mControlServices = std::make_unique<FrameworkControlServices>(*this);
    SetControlServices(mControlServices.get());
    mGlobalHotKeys = LGlobalHotKeyManager::Create(GetDefaultNotificationCenter()->GetPostingReceiver());
    mClipboard = LClipboard::Create();
    if (mControlFactory)
        mApplicationStringTable = mControlFactory->GetApplicationStringTable();
}

// Clears the control services only if they are still the ones this object installed, so it never
// unsets services that someone else installed later. The notification center manager is reset
// before pooling is turned off.
LFrameworkApp::~LFrameworkApp()
{
    UnsubscribeAll();
    if (mClipboard)
        mClipboard->UnsubscribeAll();
    if (&GetControlServices() == mControlServices.get())
        SetControlServices(nullptr);
    GetFrameworkGlobals().mNotificationCenterManager.Reset();
    LNotification::SetPoolingEnabled(false);
    if (GetFrameworkGlobals().mApplication == this)
        GetFrameworkGlobals().mApplication = nullptr;
}

// Notifications other than an exit request return S_FALSE and leave the state unchanged. The
// window list is copied because ending a dialog can remove it from mRootWindows mid-loop. The
// countdown stops before index 0, so the main window is left open.
QNRESULT LFrameworkApp::Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    if (!IsExitRequest(notification))
        return S_FALSE;
    mExitRequested = true;
    // Open dialogs end first; the main window closes after them.
    const std::vector<RootWindowRef> windows(mRootWindows);
    for (std::size_t i = windows.size(); i-- > 1;)
        if (RCPtr<LRootWindow> window = RCPtr<LRootWindow>::DynamicCast(windows[i]))
            window->EndDialog(0);
    return S_OK;
}

// The value returned by the final idle pass becomes the exit code: 1 if that pass still reported
// pending work, otherwise 0. That final pass is also where an exit request posted by
// OnRunLoopException gets delivered.
int LFrameworkApp::Run()
{
    if (RCPtr<LRootWindow> first = RCPtr<LRootWindow>::DynamicCast(GetRootWindow(0)))
        first->RefreshLayout();
    OnBeforeMessageLoop();
    ProcessIdle(true);
    try {
        RunMessageLoop();
    } catch (const std::exception& e) {
        OnRunLoopException(e.what());
    } catch (...) {
        OnRunLoopException(nullptr);
    }
    return ProcessIdle(true) ? 1 : 0;
}

void LFrameworkApp::OnRunLoopException(const char* what)
{
    // Recorded before anything else, so the failure is known even if showing the message box fails
    // in turn.
    mRunLoopFailed = true;
    if (what)
        std::cerr << "tolvar-updater: " << what << std::endl;
    // A transfer still runs: the tear-down stops it half done, as a signal would.
    Platform::Process::WriteTerminationNotice();
    WString text, caption;
    GetStartupErrorTexts(mStringTable, text, caption);
    ShowMessageBox(text, caption, kMessageBoxIconError);
    // Delivered by the last pass of Run: the loop has ended, so a granted exit closes nothing.
    QN::GetDefaultNotificationCenter()->PostNotification(LNotification::Create(kNidAppExitReq));
}

bool LFrameworkApp::ProcessIdle(bool firstPass)
{
    // The application's own notifications go first, then each root window's, newest window first.
    bool more = ProcessNotificationIdle(firstPass);
    const std::vector<RootWindowRef> windows(mRootWindows);
    for (std::size_t i = windows.size(); i-- > 0;)
        if (RCPtr<LRootWindow> window = RCPtr<LRootWindow>::DynamicCast(windows[i]))
            more = window->ProcessPostedNotifications(firstPass) || more;
    return more;
}

bool LFrameworkApp::OnIdle(long count)
{
    if (mExitRequested)
        return false;
    // A count of 0 marks the first pass. Larger counts are capped at kMaxIdlePasses before they
    // are narrowed to int; for example, a count of 1000 is passed on as kMaxIdlePasses.
    return WantsAnotherIdlePass(ProcessIdle(count == 0), int(std::min<long>(count, kMaxIdlePasses)));
}

QNRESULT LFrameworkApp::Shutdown()
{
    // std::exchange empties the member first and the local then drops the reference. The member is
    // therefore already null when the object is released, so anything that reaches the application
    // during release finds no factory.
    RCPtr<LControlFactory> factory = std::exchange(mControlFactory, nullptr);
    factory = nullptr;
    RCPtr<LGlobalHotKeyManager> hotKeys = std::exchange(mGlobalHotKeys, nullptr);
    hotKeys = nullptr;
    if (RCPtr<LClipboard> clipboard = std::exchange(mClipboard, nullptr))
        clipboard->UnsubscribeAll();
    return S_OK;
}

void LFrameworkApp::RegisterControlClasses()
{
    if (!mControlFactory)
        return;
    for (const ControlClassRow& row : GetFrameworkControlClasses()) {
        // Names are registered in table order; the first failure throws with that row's number,
        // and the remaining rows are not registered.
        const QNRESULT registered = mControlFactory->RegisterControlCreateFunction(row.className, row.create);
        if (QN_FAILED(registered))
            ThrowFailedResult(registered, "QN::LFrameworkApp::RunApplicationStartup", "Application\\FrameworkApp", row.line);
    }
}

RCPtr<LStatusBar> LFrameworkApp::GetStatusBar() const
{
    return LStatusBar::GetProcessStatusBar();
}

// A skin's status bar registers itself when it is made; the updater's skin has none, and then
// the texts go nowhere.
QNRESULT LFrameworkApp::SetStatusText(const WString& text, bool immediate)
{
    const RCPtr<LStatusBar> bar = GetStatusBar();
    // Gives E_FAIL when no window is open or no status bar has registered itself.
    if (GetRootWindowCount() == 0 || !bar)
        return E_FAIL;
    return immediate ? bar->SetStatusTextNow(text) : bar->SetStatusText(text);
}

QNRESULT LFrameworkApp::ResetStatusText(bool immediate)
{
    const RCPtr<LStatusBar> bar = GetStatusBar();
    if (GetRootWindowCount() == 0 || !bar)
        return E_FAIL;
    const WString text = bar->GetDefaultText();
    return immediate ? bar->SetStatusTextNow(text) : bar->SetStatusText(text);
}

QNRESULT LFrameworkApp::RunApplicationStartup()
{
    try {
        LNotification::SetPoolingEnabled(true);
        RegisterControlClasses();
        // Tables without hot keys (the program's own) bind nothing; a missing table neither.
        mGlobalHotKeys->GetHotKeys().LoadFromStringTable(mApplicationStringTable, kGlobalHotKeyPrefix);
        if (mClipboard)
            mClipboard->Initialize();
        // With 3 skins, a stored index of 5 becomes 2 and -1 becomes 0. With no skins, the upper
        // bound is max(-1, 0) = 0, so index 0 is used.
        const int skins = mControlFactory ? mControlFactory->GetSkins().GetCount() : 0;
        // A stored index past the skins (or below them) gives the nearest one.
        SetSkin(std::clamp(GetStoredSkinIndex(), 0, std::max(skins - 1, 0)));
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

int LFrameworkApp::GetStoredSkinIndex()
{
    // A file handle of 0 means there is no settings file, and the index stays 0.
    const int file = GetSettingsFile(1);
    int index = 0;
    if (file != 0)
        GetIniFileManager().GetIniValueInt(file, kCurrentSkinIndexKey, 0, &index);
    return index;
}

QNRESULT LFrameworkApp::SetSkin(int index)
{
    WString fontName = kFallbackFontName;
    float fontSize = kFallbackFontSize;
    int fontStyle = kFontRegular;
    if (mControlFactory) {
        mControlFactory->SetCurrentSkinIndex(index);
        mControlFactory->GetCurrentSkinFont(fontName, fontSize, fontStyle);
    }
    // The default font is replaced before the windows re-skin, so the controls pick up the new
    // font as they are reapplied.
    mDefaultFont = LFont::GetFont(fontName, fontSize, fontStyle);
    // Every open window takes the new skin in place and is laid out again for its size. The
    // focused one gives up its focus meanwhile, so no control holds it across the change.
    for (const RootWindowRef& window : std::vector<RootWindowRef>(mRootWindows)) {
        RCPtr<LRootWindow> root = RCPtr<LRootWindow>::DynamicCast(window);
        if (!root)
            continue;
        // A wait cursor is shown for each window being re-skinned, for the whole of that window's
        // pass.
        const CAutoWaitCursor wait(L"Loading Skin...");
        IWindowOSServices* native = root->GetOSServices();
        const bool hadFocus = native && native->HasFocus();
        if (hadFocus)
            root->OnKillFocus();
        if (RCPtr<LControl> control = root->GetRootControl())
            ReapplySkin(mControlFactory, control);
        // The window may have moved or changed size since it last told.
        root->GetClientRectOnScreen();
        root->UpdateLayoutToScreen();
        if (hadFocus)
            root->OnSetFocus();
    }
    // The chosen index is stored only if a settings file exists; GetStoredSkinIndex reads it back
    // at the next startup.
    if (const int file = GetSettingsFile(1))
        GetIniFileManager().SetIniValueInt(file, kCurrentSkinIndexKey, index);
    return S_OK;
}

int LFrameworkApp::AddRootWindow(const RootWindowRef& window)
{
    // Windows are matched by object identity, so adding the same window twice returns its existing
    // index instead of a second entry.
    const auto found = std::find_if(mRootWindows.begin(), mRootWindows.end(),
                                    [&](const RootWindowRef& w) { return w.Get() == window.Get(); });
    if (found != mRootWindows.end())
        return int(found - mRootWindows.begin());
    mRootWindows.push_back(window);
    return int(mRootWindows.size()) - 1;
}

int LFrameworkApp::RemoveRootWindow(const RootWindowRef& window)
{
    const auto found = std::find_if(mRootWindows.begin(), mRootWindows.end(),
                                    [&](const RootWindowRef& w) { return w.Get() == window.Get(); });
    if (found == mRootWindows.end())
        return E_FAIL;
    const int index = int(found - mRootWindows.begin());
    // Removing a window shifts every later window down one index, including the dialogs counted
    // past the main one.
    mRootWindows.erase(found);
    return index;
}

RCPtr<LRootWindow> LFrameworkApp::GetTopmostVisibleRootWindow() const
{
    // Scans newest first, so the most recently added visible window wins; windows without a native
    // window are skipped.
    for (std::size_t i = mRootWindows.size(); i-- > 0;) {
        RCPtr<LRootWindow> root = RCPtr<LRootWindow>::DynamicCast(mRootWindows[i]);
        const OSWindow* window = root ? dynamic_cast<const OSWindow*>(root->GetOSServices()) : nullptr;
        if (window && window->GetNativeWindow() && window->GetNativeWindow()->IsVisible())
            return root;
    }
    return nullptr;
}

RootWindowRef LFrameworkApp::GetRootWindow(int index) const
{
    // An index out of range gives an empty reference rather than failing.
    return index >= 0 && index < GetRootWindowCount() ? mRootWindows[std::size_t(index)] : RootWindowRef();
}

void GetStartupErrorTexts(const RCPtr<LStringTable>& table, WString& text, WString& caption)
{
    // These English texts remain when no table is given.
    text = L"The application encountered problems during startup and will now close.";
    caption = L"Error";
    if (table) {
        table->GetString(L"STARTUP_ERROR", text);
        table->GetString(L"STARTUP_ERROR_CAPTION", caption);
    }
}

bool IsExitRequest(const RCPtr<LNotification>& notification)
{
    // Requires a non-null notification whose id name is the exit-request name.
    return notification && GetNIDName(notification->nid) == kNidAppExitReq;
}

LFrameworkApp* GetRunningApplication()
{
    return GetFrameworkGlobals().mApplication;
}

WString GetApplicationString(const WString& key)
{
    // Stays empty when no application is running, it has no string table, or the table lacks the
    // key.
    WString text;
    if (LFrameworkApp* application = GetRunningApplication())
        if (const RCPtr<LStringTable>& table = application->GetApplicationStringTable())
            table->GetString(key, text);
    return text;
}

}
