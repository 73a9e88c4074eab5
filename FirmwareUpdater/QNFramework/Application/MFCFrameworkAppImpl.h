#pragma once
// MFCFrameworkApp's member definitions. A template over the program's application class: the
// program includes this once, where it instantiates the spine for its own class.
#include "QNFramework/Application/MFCFrameworkApp.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "Platform/Dialog/MessageBox.h"
#include "Platform/Instance/SingleInstance.h"
#include "Platform/Midi/MidiBackend.h"
#include "QNFramework/Application/ApplicationBase.h"
#include "QNFramework/Application/CommandLine.h"
#include "QNFramework/Application/DebugOutput.h"
#include "QNFramework/Application/ProgramGlobals.h"
#include "QNFramework/Application/Splash.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Notification/PostWake.h"
#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Runtime/FrameworkGlobals.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/Utilities/Graphics/Bitmap.h"
#include "QNFramework/Utilities/Storage/QNFile.h"
#include "QNFramework/Utilities/Storage/Utf8.h"
#include "QNFramework/Utilities/Storage/Version.h"

namespace QN {
namespace {

constexpr const char* kSource = "Application/ApplicationBaseWin";

// Marks the program's module; the resources are found through it.
const char kModuleMarker = 0;

}

template <class TApp>
RCPtr<TApp> MFCFrameworkApp<TApp>::mApplication;

template <class TApp>
MFCFrameworkApp<TApp>::~MFCFrameworkApp()
{
    ReleaseApplication();
    ReleaseResources();
}

template <class TApp>
void MFCFrameworkApp<TApp>::ShowStartupError()
{
    HideSplash();
    WString text, caption;
    GetStartupErrorTexts(mStringTable, text, caption);
    Platform::Dialog::ShowMessageBox(ToUtf8(text), ToUtf8(caption), Platform::Dialog::MessageKind::Error);
}

template <class TApp>
WString MFCFrameworkApp<TApp>::GetSplashImagePath(const WString& resourceFolder) const
{
    // "::" names the resources inside the program, never a folder (not even one of that name in
    // the working folder).
    if (resourceFolder == L"::" || resourceFolder.IsEmpty())
        return WString();
    const WString path = resourceFolder + L"/Splash.png";
    return File::FileExists(path) ? path : WString();
}

template <class TApp>
void MFCFrameworkApp<TApp>::ShowSplash()
{
    const WString path = GetSplashImagePath(L"::");
    if (path.IsEmpty() || mSplashShown)
        return;
    mSplashShown = true;
    mSplash = std::make_unique<SplashWnd>();
    mSplash->SetImage(LBitmap::GetCachedBitmap(path));
    mSplash->Start(GetSplashEnvironment());
    mSplash->AnimateProgress(0, 100, 8);
}

template <class TApp>
void MFCFrameworkApp<TApp>::HideSplash()
{
    if (!mSplash)
        return;
    mSplash->SetProgress(100);
    mSplash.reset();
}

template <class TApp>
bool MFCFrameworkApp<TApp>::InitApplication()
{
    try {
        ShowSplash();
        mControlFactory = LControlFactory::Create(Version().GetProductName());
        GetFrameworkGlobals().mInstance = &kModuleMarker;
        mResourcesResult = mControlFactory->LoadResources(L"::", mLanguageId);
        mStringTable = mControlFactory->GetFrameworkStringTable();
        GetFrameworkGlobals().mWindowClassName = GetWindowClassName();

        const std::string lockName = ToUtf8(WString(GetWindowClassName()) + L"Prevent");
        mInstanceLock = std::make_unique<Platform::Instance::InstanceLock>();
        mFirstInstance = mInstanceLock->Acquire(lockName);
        if (mFirstInstance) {
            if (!mInstanceLock->IsGuarding())
                std::cerr << "tolvar-updater: the single-instance guard cannot be set up (no private runtime "
                             "folder or lock file); going on without it"
                          << std::endl;
            mInstanceLock->Listen([this](const std::string& commandLine) { return OnForwardedCommandLine(commandLine); });
            return true;
        }
        // Another instance holds the lock. It takes our command line only when it has its main
        // window; one that runs a quiet mode (or is still starting) does not, and a later run
        // that ended here would report success for work it never did.
        mInstanceLock.reset();
        using Forwarded = Platform::Instance::InstanceLock::ForwardResult;
        const Forwarded forwarded =
            Platform::Instance::InstanceLock::Forward(lockName, ToUtf8(GetProcessCommandLine()));
        if (forwarded == Forwarded::HandedOver) {
            std::cerr << "tolvar-updater: another instance is running; command line handed over" << std::endl;
            GetFrameworkGlobals().mExitCode.store(TApp::AfterCommandLineHandedOver(GetProcessCommandLine()));
            return false;
        }
        std::cerr << (forwarded == Forwarded::NotTaken
                          ? "tolvar-updater: another instance is running without its window; going on as the first"
                          : "tolvar-updater: another instance is running but the command line could not be "
                            "handed over to it; going on as the first")
                  << std::endl;
        return true;
    } catch (const std::exception& e) {
        // The debug output is not set up yet (that is InitInstance's): the reason goes to stderr
        // as it does for a failure in Run.
        std::cerr << "tolvar-updater: " << e.what() << std::endl;
        mStartupFailed = true;
        ShowStartupError();
        return false;
    } catch (...) {
        mStartupFailed = true;
        ShowStartupError();
        return false;
    }
}

template <class TApp>
bool MFCFrameworkApp<TApp>::InitInstance()
{
    GetDebugOutput().ApplyCommandLine(GetProcessCommandLine().Convert().ToUpper().GetBuffer());
    // What the MIDI backend tells the user (on stderr) goes to the debug output too, unless that
    // is stderr already.
    Platform::Midi::SetMidiNoticeSink([](const std::string& line) {
        DebugOutput& debug = GetDebugOutput();
        if (!debug.IsConsoleOpen())
            debug.Deliver("MIDI: " + line + "\n");
    });
    // The window placement profile lives under the company's name; it comes with the window.
    return true;
}

template <class TApp>
int MFCFrameworkApp<TApp>::Run()
{
    struct Release {
        MFCFrameworkApp& app;
        ~Release() { app.ReleaseApplication(); }
    } release{*this};

    const WString commandLine = GetProcessCommandLine();
    RCPtr<TApp> application(new TApp(mControlFactory, mStringTable, commandLine, mLanguageId));
    mApplication = application;
    application->OnCommandLineBeforeStartup(WString(application->GetCommandLine()));
    const QNRESULT started = application->RunApplicationStartup();
    if (IsQuietExitCode(started)) {
        HideSplash();
        application->Shutdown();
        return 1;
    }
    if (QN_FAILED(started))
        ThrowFailedResult(started, "QN::MFCFrameworkApp<class LApplication>::Run", kSource, 368);
    application->OnCommandLineAfterStartup(WString(application->GetCommandLine()));
    if (QN_FAILED(mResourcesResult))
        ThrowFailedResult(mResourcesResult, "QN::MFCFrameworkApp<class LApplication>::InitApplication", kSource, 161);
    const QNRESULT window = application->CreateMainWindow(application->GetRendererType());
    // A build or a machine without the window has said why in a line of its own; the internal
    // failure text would only bury it.
    if (window == E_NOTIMPL) {
        mWindowUnavailable = true;
        return 1;
    }
    if (QN_FAILED(window))
        ThrowFailedResult(window, "QN::MFCFrameworkApp<class LApplication>::Run", kSource, 349);
    const RCPtr<LRootWindow> root = RCPtr<LRootWindow>::DynamicCast(application->GetRootWindow(0));
    const QNRESULT rootControl = root ? root->CreateRootControl(application->GetMainControlName()) : E_FAIL;
    if (QN_FAILED(rootControl))
        ThrowFailedResult(rootControl, "QN::MFCFrameworkApp<class LApplication>::Run", kSource, 350);
    application->SetForwardedCommandLines([this] { return TakeForwardedCommandLines(); });
    SetMainWindowOpen(true);
    application->ShowMainWindow();
    HideSplash();
    application->Run();
    SetMainWindowOpen(false);
    // The loop ended on an exception: reported already, and never an exit code of success.
    mRunLoopFailed = application->HasRunLoopFailed();
    application->Shutdown();
    return 1;
}

// The field is emptied before the object goes, so nothing finds it half destroyed.
template <class T>
static void Release(RCPtr<T>& field)
{
    RCPtr<T> last = std::move(field);
    field = nullptr;
}

template <class TApp>
void MFCFrameworkApp<TApp>::ReleaseApplication()
{
    // A later instance must not hand its command line to a window that is going.
    SetMainWindowOpen(false);
    // The application stops a running transfer as it goes.
    Release(mApplication);
    mSplash.reset();
}

template <class TApp>
void MFCFrameworkApp<TApp>::ReleaseResources()
{
    Release(mControlFactory);
    Release(mStringTable);
    mInstanceLock.reset();
}

template <class TApp>
bool MFCFrameworkApp<TApp>::OnForwardedCommandLine(const std::string& commandLine)
{
    WString text = FromUtf8(commandLine, Utf8Errors::Stop);
    {
        std::lock_guard lock(mForwardedLock);
        if (!mHasMainWindow)
            return false;
        if (mForwarded.size() >= kMaxForwarded)
            mForwarded.erase(mForwarded.begin());
        mForwarded.push_back(std::move(text));
    }
    // The run loop takes it at its next idle pass, at once rather than at the next tick.
    SignalPostWake();
    return true;
}

template <class TApp>
void MFCFrameworkApp<TApp>::SetMainWindowOpen(bool open)
{
    std::lock_guard lock(mForwardedLock);
    mHasMainWindow = open;
    if (!open)
        mForwarded.clear();
}

template <class TApp>
std::vector<WString> MFCFrameworkApp<TApp>::TakeForwardedCommandLines()
{
    std::lock_guard lock(mForwardedLock);
    return std::exchange(mForwarded, {});
}

}
