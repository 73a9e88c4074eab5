#include "QNFramework/Application/FrameworkApp.h"

#include <algorithm>

#include "QNFramework/Application/Globals/FrameworkGlobals.h"
#include "QNFramework/Application/IniFileManager.h"
#include "QNFramework/Notification/Notification.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/GlobalHotKeyManager.h"

namespace QN {

LFrameworkApp::LFrameworkApp(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& strings,
                             const WString& commandLine)
    : mControlFactory(factory), mCommandLine(commandLine.Convert()), mStringTable(strings)
{
    GetFrameworkGlobals().mApplication = this;
    mGlobalHotKeys = LGlobalHotKeyManager::Create(GetDefaultNotificationCenter()->GetPostingReceiver());
    // The clipboard service is made here once it exists.
    if (mControlFactory)
        mApplicationStringTable = mControlFactory->GetApplicationStringTable();
}

LFrameworkApp::~LFrameworkApp()
{
    UnsubscribeAll();
    GetFrameworkGlobals().mNotificationCenterManager.Reset();
    LNotification::SetPoolingEnabled(false);
    if (GetFrameworkGlobals().mApplication == this)
        GetFrameworkGlobals().mApplication = nullptr;
}

QNRESULT LFrameworkApp::Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    if (!notification || GetNIDName(notification->nid) != kNidAppExitReq)
        return S_FALSE;
    if (!CanExit())
        return S_FALSE;
    // The run loop closes the main window and ends at its next pass.
    mExitRequested = true;
    return S_OK;
}

void LFrameworkApp::RegisterControlClasses() {}

// The status bar registers itself with the stock controls; until then there is none.
QNRESULT LFrameworkApp::SetStatusText(const WString&, bool)
{
    return E_FAIL;
}

QNRESULT LFrameworkApp::ResetStatusText(bool)
{
    return E_FAIL;
}

QNRESULT LFrameworkApp::RunApplicationStartup()
{
    try {
        LNotification::SetPoolingEnabled(true);
        RegisterControlClasses();
        // Tables without hot keys (the program's own) bind nothing; a missing table neither.
        mGlobalHotKeys->GetHotKeys().LoadFromStringTable(mApplicationStringTable, kGlobalHotKeyPrefix);
        // The clipboard service starts here once it exists.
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
    const int file = GetSettingsFile(1);
    int index = 0;
    if (file != 0)
        GetIniFileManager().GetIniValueInt(file, kCurrentSkinIndexKey, 0, &index);
    return index;
}

QNRESULT LFrameworkApp::SetSkin(int index)
{
    if (mControlFactory)
        mControlFactory->SetCurrentSkinIndex(index);
    // The default font and the re-skinning of open root windows join here with the renderer
    // and the root window.
    if (const int file = GetSettingsFile(1))
        GetIniFileManager().SetIniValueInt(file, kCurrentSkinIndexKey, index);
    return S_OK;
}

int LFrameworkApp::AddRootWindow(const RootWindowRef& window)
{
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
    mRootWindows.erase(found);
    return index;
}

RootWindowRef LFrameworkApp::GetRootWindow(int index) const
{
    return index >= 0 && index < GetRootWindowCount() ? mRootWindows[std::size_t(index)] : RootWindowRef();
}

LFrameworkApp* GetRunningApplication()
{
    return GetFrameworkGlobals().mApplication;
}

WString GetApplicationString(const WString& key)
{
    WString text;
    if (LFrameworkApp* application = GetRunningApplication())
        if (const RCPtr<LStringTable>& table = application->GetApplicationStringTable())
            table->GetString(key, text);
    return text;
}

}
