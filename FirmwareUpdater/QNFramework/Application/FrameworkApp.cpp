#include "QNFramework/Application/FrameworkApp.h"

#include <algorithm>

#include "QNFramework/Application/Globals/FrameworkGlobals.h"
#include "QNFramework/Application/IniFileManager.h"
#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Controls/Button.h"
#include "QNFramework/Controls/Label.h"
#include "QNFramework/Controls/ProgressBar.h"
#include "QNFramework/Notification/Notification.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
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
    std::uint32_t GetMilliseconds() override { return mApp.GetMilliseconds(); }
    double GetTime() override { return mApp.GetTime(); }
    // Cursors come with the native window.
    int LoadCursor(const WString&) override { return 0; }
    RCPtr<LRootWindow> GetMainRootWindow() override { return GetRootWindowAt(0); }
    int GetRootWindowCount() override { return mApp.GetRootWindowCount(); }
    RCPtr<LRootWindow> GetRootWindowAt(int index) override
    {
        return RCPtr<LRootWindow>::DynamicCast(mApp.GetRootWindow(index));
    }
    // The display's usable bounds and the pointer come with the native window.
    RectT<int> GetWorkArea() override { return {0, 0, 1024, 768}; }
    PointT<int> GetCursorPos() override { return {}; }
    RCPtr<LGlobalHotKeyManager> GetGlobalHotKeys() override { return mApp.GetGlobalHotKeys(); }
    RCPtr<LNotificationCenter> GetDefaultNotificationCenter() override { return QN::GetDefaultNotificationCenter(); }

private:
    LFrameworkApp& mApp;
};

}

LFrameworkApp::LFrameworkApp(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& strings,
                             const WString& commandLine)
    : mControlFactory(factory), mCommandLine(commandLine.Convert()), mStringTable(strings)
{
    GetFrameworkGlobals().mApplication = this;
    mControlServices = std::make_unique<FrameworkControlServices>(*this);
    SetControlServices(mControlServices.get());
    mGlobalHotKeys = LGlobalHotKeyManager::Create(GetDefaultNotificationCenter()->GetPostingReceiver());
    // The clipboard service is made here once it exists.
    if (mControlFactory)
        mApplicationStringTable = mControlFactory->GetApplicationStringTable();
}

LFrameworkApp::~LFrameworkApp()
{
    UnsubscribeAll();
    if (&GetControlServices() == mControlServices.get())
        SetControlServices(nullptr);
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

void LFrameworkApp::RegisterControlClasses()
{
    if (!mControlFactory)
        return;
    mControlFactory->RegisterControlCreateFunction(L"Framework.Button", &CreateStockControl<LButton>);
    mControlFactory->RegisterControlCreateFunction(L"Framework.Label", &CreateStockControl<LLabel>);
    mControlFactory->RegisterControlCreateFunction(L"Framework.ProgressBar", &CreateStockControl<LProgressBar>);
}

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
    WString fontName = kFallbackFontName;
    float fontSize = kFallbackFontSize;
    int fontStyle = kFontRegular;
    if (mControlFactory) {
        mControlFactory->SetCurrentSkinIndex(index);
        mControlFactory->GetCurrentSkinFont(fontName, fontSize, fontStyle);
    }
    mDefaultFont = LFont::GetFont(fontName, fontSize, fontStyle);
    // Every open window takes the new skin in place; the wait cursor and the re-layout for the
    // screen join here with the native window.
    for (const RootWindowRef& window : std::vector<RootWindowRef>(mRootWindows))
        if (RCPtr<LRootWindow> root = RCPtr<LRootWindow>::DynamicCast(window))
            if (RCPtr<LControl> control = root->GetRootControl())
                ReapplySkin(mControlFactory, control);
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
