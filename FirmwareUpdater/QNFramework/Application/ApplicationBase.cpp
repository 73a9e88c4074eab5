#include "QNFramework/Application/ApplicationBase.h"

#include <chrono>
#include <iostream>

#include "Platform/Clock/Clock.h"
#include "Platform/Dialog/MessageBox.h"
#include "Platform/Folders/Folders.h"
#include "QNFramework/Application/Cursors.h"
#include "QNFramework/Application/IniFileManager.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ControlBase/TestHooks/RunLoopFault.h"
#include "QNFramework/ControlBase/WindowEventPump.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Renderer/FontRenderer/FreetypeMeasurer.h"
#include "QNFramework/Renderer/Gdi/GDIRenderer.h"
#include "QNFramework/Runtime/FrameworkGlobals.h"
#include "QNFramework/System/StringTable.h"
#include "QNFramework/Utilities/Graphics/Font.h"
#include "QNFramework/Utilities/Storage/QNFile.h"
#include "QNFramework/Utilities/Storage/Utf8.h"
#include "QNFramework/Utilities/Storage/Version.h"

namespace QN {
namespace {

Platform::Dialog::MessageKind KindOf(int flags)
{
    switch (flags & 0xF0) {
    case kMessageBoxIconError:
        return Platform::Dialog::MessageKind::Error;
    case LApplicationBase::kIconWarning:
        return Platform::Dialog::MessageKind::Warning;
    default:
        return Platform::Dialog::MessageKind::Information;
    }
}

}

const wchar_t* GetWindowClassName()
{
    static const WString name = WString(L"Quendra") + L"_" + L"DEVICE_FAMILY_NAME_String" + L"_FirmwareUpdater";
    return name.GetBuffer();
}

WString MakeSettingsFolder(const WString& root, const WString& company, const WString& product)
{
    if (root.IsEmpty())
        return {};
    WString folder = root + L"/" + File::MakeValidFileName(company);
    File::CreateFolder(folder);
    folder += L"/" + File::MakeValidFileName(product);
    File::CreateFolder(folder);
    return folder;
}

LApplicationBase::LApplicationBase(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& strings,
                                   const WString& commandLine, int languageId)
    : LFrameworkApp(factory, strings, commandLine),
      mLanguageId(languageId),
      mClock(&Platform::GetSystemClock()),
      mLastMilliseconds(mClock->GetMilliseconds()),
      mIniFileManager(LIniFileManager::Create())
{
    mIniFileManager->Load(WString());
    SetApplicationServices(this);
}

LApplicationBase::~LApplicationBase()
{
    TearDownWindows();
    if (mMeasurementRendererInstalled) {
        SetMeasurementRendererSource(nullptr);
    }
    if (&GetApplicationServices() == this)
        SetApplicationServices(nullptr);
    mIniFileManager->Unload();
}

WString LApplicationBase::GetCompanyName()
{
    return Version().GetCompanyName();
}

WString LApplicationBase::GetProductName()
{
    return Version().GetProductName();
}

WString LApplicationBase::GetProductVersion()
{
    return Version().GetProductVersion();
}

WString LApplicationBase::GetProductTitle()
{
    return Version().GetProductName();
}

WString LApplicationBase::GetFolder(FolderId id)
{
    switch (id) {
    case FolderId::Program:
        return FolderFromUtf8(Platform::Folders::GetProgramFolder());
    case FolderId::Resources:
        return L"::";
    case FolderId::SharedSettings:
        return MakeSettingsFolder(FolderFromUtf8(Platform::Folders::GetSharedConfigFolder()), GetCompanyName(),
                                  GetProductName());
    case FolderId::UserSettings:
        return MakeSettingsFolder(FolderFromUtf8(Platform::Folders::GetUserConfigFolder()), GetCompanyName(),
                                  GetProductName());
    case FolderId::Documents:
        return FolderFromUtf8(Platform::Folders::GetDocumentsFolder());
    default:
        // A number that names no folder, cast from stored settings.
        Throw<std::out_of_range>("Unknown Path ID.", "QN::MFCFrameworkApp<class LApplication>::GetFolder",
                                 "Application/ApplicationBaseWin", 570);
    }
}

void LApplicationBase::SetClock(const Platform::IClock& clock)
{
    mClock = &clock;
    mLastMilliseconds = clock.GetMilliseconds();
}

double LApplicationBase::GetTime()
{
    const std::uint32_t now = mClock->GetMilliseconds();
    mElapsedSeconds += static_cast<std::int32_t>(now - mLastMilliseconds) / 1000.0;
    mLastMilliseconds = now;
    return mElapsedSeconds;
}

std::uint32_t LApplicationBase::GetMilliseconds()
{
    return mClock->GetMilliseconds();
}

void LApplicationBase::Sleep(std::uint32_t ms)
{
    mClock->Sleep(ms);
}

QNRESULT LApplicationBase::GetSystemTime(SystemTime& out)
{
    using namespace std::chrono;
    const auto now = floor<milliseconds>(system_clock::now());
    const auto today = floor<days>(now);
    const year_month_day date(today);
    const hh_mm_ss<milliseconds> time(now - today);
    out = {int(date.year()),
           int(unsigned(date.month())),
           int(weekday(today).c_encoding()),
           int(unsigned(date.day())),
           int(time.hours().count()),
           int(time.minutes().count()),
           int(time.seconds().count()),
           int(time.subseconds().count())};
    return S_OK;
}

WString LApplicationBase::FormatExceptionIdText(int code)
{
    WString text;
    if (const RCPtr<LStringTable>& table = GetStringTable()) {
        table->GetString(L"EXCEPTION_ID", text);
        // The table's text is not a format: only its "%d" takes the code.
        return text.IsEmpty() ? WString() : ExpandExceptionIdText(text, code);
    }
    return ExpandExceptionIdText(WString(), code);
}

WString LApplicationBase::GetFrameworkString(const WString& id)
{
    WString text;
    if (const RCPtr<LStringTable>& table = GetStringTable())
        table->GetString(id, text);
    return text;
}

void LApplicationBase::ShowErrorBox(const WString& caption, const WString& text, bool warning)
{
    constexpr int kIconExclamation = 0x30;
    ShowMessageBox(text, caption, warning ? kIconExclamation : 0);
}

// Asked where a named face is missing (the skin's among them): the font configuration's own.
// Empty when it knows no font at all.
WString LApplicationBase::GetSystemFontFace()
{
    WString name;
    float size = 0;
    int style = 0;
    GetSystemFont(name, size, style);
    return name;
}

int LApplicationBase::ShowMessageBox(const WString& text, const WString& caption, int flags)
{
    // The windows keep painting while the box is up, and take no input meanwhile; the box
    // belongs to the window in front, as the application's own dialogs do.
    return Platform::Dialog::ShowMessageBox(ToUtf8(text), ToUtf8(caption), KindOf(flags),
                                            [this] { PumpWhileBlocked(); },
                                            OSWindow::SystemIdOf(GetTopmostVisibleRootWindow().Get()));
}

int LApplicationBase::GetCursorByName(const WString& name)
{
    return GetSystemCursorByName(name);
}

IIniFileManager& LApplicationBase::GetIniFileManager()
{
    return *mIniFileManager;
}

QNRESULT LApplicationBase::Receive(const RCPtr<LNotificationDistributor>& distributor,
                                   const RCPtr<LNotification>& notification)
{
    if (!IsExitRequest(notification))
        return LFrameworkApp::Receive(distributor, notification);
    // Refused while the keyboard is being written; the user may ask again later.
    if (!CanExit()) {
        OnExitRequestAnswered(false);
        return S_FALSE;
    }
    LFrameworkApp::Receive(distributor, notification);
    OnExitRequestAnswered(true);
    // The loop sees the granted exit after this pass; from another loop's wait it is woken.
    if (mWindowSystem)
        mWindowSystem->Wake();
    return S_OK;
}

int LApplicationBase::RunMessageLoop()
{
    if (!mWindowSystem)
        return 0;
    LWindowEventPump pump(*mWindowSystem);
    const auto outcome = pump.Run(
        [this](int count) {
            RaiseTestRunLoopFault();
            return OnIdle(count);
        },
        [this] { return IsExitRequested(); });
    // The granted exit closes the main window (its placement is saved), with no idle pass
    // between; after the quit event (or an exception, which never gets here) the tear-down
    // destroys it without saving.
    if (outcome == LWindowEventPump::Outcome::Ended)
        if (OSWindow* main = OSWindow::FindMainWindow())
            main->Close();
    return 0;
}

void LApplicationBase::SetWindowSystem(Platform::Window::WindowSystem* system)
{
    mWindowSystem = system;
    if (system)
        LNotificationCenterManager::SetWakeCallback([system] { system->Wake(); });
    else
        LNotificationCenterManager::SetWakeCallback(nullptr);
}

QNRESULT LApplicationBase::RunApplicationStartup()
{
    GetFrameworkGlobals().mWindowClassName = GetWindowClassName();
    // Text measures the same before any window exists as after: a renderer without a window
    // serves until the main window's renderer takes over. It is made when text is first
    // measured, so a run that never measures (a quiet one) sets up no font and loads no drawing
    // library. A GL window measures with FreeType, so its fonts are measured with FreeType from
    // the start.
    SetMeasurementRendererSource([this]() -> RCPtr<LMeasurementRenderer> {
        if (RCPtr<LRootWindow> first = RCPtr<LRootWindow>::DynamicCast(GetRootWindow(0)))
            if (first->GetRenderer())
                return RCPtr<LMeasurementRenderer>(first->GetRenderer());
        if (!mWindowlessRenderer)
            mWindowlessRenderer = GetRendererType() == kRendererOpenGL
                                      ? RCPtr<LMeasurementRenderer>(new LFreetypeMeasurer)
                                      : RCPtr<LMeasurementRenderer>(new LGDIRenderer);
        return mWindowlessRenderer;
    });
    mMeasurementRendererInstalled = true;
    if (QN_FAILED(LFrameworkApp::RunApplicationStartup()))
        return E_FAIL;
    Subscribe(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter()), kNidAppExitReq, 0);
    return S_OK;
}

}
