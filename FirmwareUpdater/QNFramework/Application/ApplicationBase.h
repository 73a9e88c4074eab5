#pragma once
// LApplicationBase: binds the framework application to this system: version texts, folders,
// clocks, message boxes and the settings-file service. It also answers Foundation's questions
// (IApplicationServices) while it lives.
#include "QNFramework/Application/FrameworkApp.h"
#include "QNFramework/Application/Globals/ApplicationServices.h"

namespace Platform {
class IClock;
}

namespace QN {

class IRunLoopEvents;
class LIniFileManager;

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
    WString GetFolder(int id) override;
    // Seconds since the application was made; correct across the wrap of the millisecond clock.
    double GetTime() override;
    std::uint32_t GetMilliseconds() override;
    // For tests: the millisecond clock that GetTime and GetMilliseconds read (the system's by
    // default); the seconds counted so far are kept.
    void SetClock(const Platform::IClock& clock);
    QNRESULT GetSystemTime(SystemTime& out) override;
    WString FormatExceptionIdText(int code) override;
    int ShowMessageBox(const WString& text, const WString& caption, int flags) override;
    IIniFileManager& GetIniFileManager() override;
    QNRESULT CreateMainWindow(int rendererType) override;
    // Whether CreateMainWindow can make a window at all (not yet in this build).
    virtual bool CanCreateMainWindow() const { return false; }
    // Shows the main window made by CreateMainWindow and paints it at once.
    virtual void ShowMainWindow() {}
    QNRESULT RunApplicationStartup() override;

    // The exit request: dropped while CanExit says no; granted, the flag and the dialogs' ends,
    // then the main window's close and the quit event are queued for the loop.
    QNRESULT Receive(const RCPtr<LNotificationDistributor>& distributor,
                     const RCPtr<LNotification>& notification) override;
    // The window system's loop; without one (no main window) it returns at once.
    int RunMessageLoop() override;
    // What the loop runs on, installed with the main window and removed (null) before it goes;
    // posts from any thread wake it meanwhile.
    void SetRunLoopEvents(IRunLoopEvents* events);

    // Message box flags (the icon).
    static constexpr int kIconError = 0x10;
    static constexpr int kIconWarning = 0x30;

protected:
    LApplicationBase(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& strings,
                     const WString& commandLine, int languageId);

private:
    int mLanguageId;
    const Platform::IClock* mClock;
    std::uint32_t mLastMilliseconds;
    double mElapsedSeconds = 0.0;
    RCPtr<LIniFileManager> mIniFileManager;
    IRunLoopEvents* mRunLoopEvents = nullptr;
    // The windowless measurement renderer of start-up, taken away again with the application.
    bool mMeasurementRendererInstalled = false;
};

// The folder of a settings root (XDG), with the company and product folders made below it.
WString MakeSettingsFolder(const WString& root, const WString& company, const WString& product);

}
