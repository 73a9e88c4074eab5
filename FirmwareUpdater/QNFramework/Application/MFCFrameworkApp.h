#pragma once
// MFCFrameworkApp: the process's spine. It loads the resources, keeps one instance per user,
// reads the debug option, makes the application and runs its start-up, and tears down in a
// fixed order. FrameworkWinMain drives it and answers the process's exit code.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QNFramework/Application/Splash.h"
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace Platform::Instance {
class InstanceLock;
}

namespace QN {

class LControlFactory;
class LStringTable;

// A start-up that failed (an exception, a missing resource), or a run loop that an exception
// ended, ends the process with this.
inline constexpr int kStartupFailedExitCode = 70;

template <class TApp>
class MFCFrameworkApp {
public:
    MFCFrameworkApp() = default;
    ~MFCFrameworkApp();

    // false ends the program: a second instance (exit 0) or a reported failure.
    bool InitApplication();
    bool InitInstance();
    // 1; failures leave it as exceptions.
    int Run();
    int ExitInstance() { return 1; }
    // The start-up error box, in the table's words when it has them.
    void ShowStartupError();

    // "Splash.png" in the resource folder when that is a folder on disk; empty for the
    // resources inside the program, which hold no splash image.
    WString GetSplashImagePath(const WString& resourceFolder) const;
    // Shows the splash window when there is an image; once per process.
    void ShowSplash();
    // The bar to 100, then the window goes.
    void HideSplash();

    bool HasStartupFailed() const { return mStartupFailed; }
    // An exception ended the run loop: the process ends with kStartupFailedExitCode.
    bool HasRunLoopFailed() const { return mRunLoopFailed; }
    bool IsFirstInstance() const { return mFirstInstance; }
    // The run needed the main window and could not have it (it said why on stderr).
    bool IsWindowUnavailable() const { return mWindowUnavailable; }
    void SetLanguageId(int languageId) { mLanguageId = languageId; }
    // Clean-up of the process's part: the factory, then the framework string table.
    void ReleaseResources();
    // A command line that a later instance offers (on the listener's thread): taken only while
    // the main window exists, else the later instance runs on its own. Only the latest
    // kMaxForwarded are kept: a peer that floods the socket must not fill the memory.
    bool OnForwardedCommandLine(const std::string& commandLine);
    // The main window was made (true) or has gone (false); a later instance is told which.
    void SetMainWindowOpen(bool open);
    // Forwarded command lines not yet handed to the application; the run loop takes them.
    std::vector<WString> TakeForwardedCommandLines();
    static constexpr std::size_t kMaxForwarded = 16;

    // The running application: set by Run, released before Run returns.
    static RCPtr<TApp> mApplication;

private:
    void ReleaseApplication();

    RCPtr<LControlFactory> mControlFactory;
    RCPtr<LStringTable> mStringTable;
    bool mFirstInstance = true;
    bool mStartupFailed = false;
    bool mWindowUnavailable = false;
    bool mRunLoopFailed = false;
    int mLanguageId = 0;
    // Loading the built-in resources; only a window needs them, so a failure is raised there.
    QNRESULT mResourcesResult = S_OK;
    std::unique_ptr<Platform::Instance::InstanceLock> mInstanceLock;
    std::unique_ptr<SplashWnd> mSplash;
    bool mSplashShown = false;
    std::mutex mForwardedLock;
    bool mHasMainWindow = false;
    std::vector<WString> mForwarded;
};

// Runs the process: InitApplication, InitInstance, Run, clean-up. The exit code: the status of
// a quiet option, 0 for a second instance, kStartupFailedExitCode when start-up failed.
// languageId -1 means the user's. Defined with the program's application class.
int FrameworkWinMain(int languageId);

}
