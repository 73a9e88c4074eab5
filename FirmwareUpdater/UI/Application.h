#pragma once
// LApplication: the updater's application: its settings files, the main control's name, and
// the update processor whose answer decides whether a window is shown at all.
#include "Engine/UpdateProcessor.h"
#include "QNFramework/Application/ApplicationBase.h"

class LApplication : public QN::LApplicationBase {
public:
    using WString = QN::WString;

    LApplication(const QN::RCPtr<QN::LControlFactory>& factory, const QN::RCPtr<QN::LStringTable>& strings,
                 const WString& commandLine, int languageId = 0x0409);
    ~LApplication() override;

    WString GetSettingsVersion() override { return L"1_0_0"; }
    WString GetMainControlName() override { return L"mainControl"; }
    // 1, the 2D renderer; 0 (GL) when QN_RENDERER is "opengl".
    int GetRendererType() override;
    // The drop cursors of its own, none for the names it has no shape for, else the base's.
    int GetCursorByName(const WString& name) override;
    // 0 "AppSettings.ini" in the shared settings folder, 1 "UserSettings.ini" in the user's;
    // opened on first use, and tried again while that fails.
    int GetSettingsFile(int which) override;
    // The base's steps, the main control's class, then the update processor's answer.
    QNRESULT RunApplicationStartup() override;
    // The update processor's answer for a quiet run.
    std::string GetQuietWindowCause() const override;
    // Not while an update runs.
    bool CanExit() override;
    // The main control says why a close is refused, or what a transfer left behind when the
    // window it ran in is gone.
    void OnExitRequestAnswered(bool granted) override;
    // The running window does what it does with the line; this run did nothing. A quiet option
    // asked for an answer this run cannot give: it ends with kHandedOverQuietExitCode, never
    // with a code that claims a status or an update. An image path is named as not taken up.
    static int AfterCommandLineHandedOver(const WString& commandLine);

    QN::RCPtr<LUpdateProcessor> GetUpdateProcessor() const { return mUpdateProcessor; }
    // For tests: how the processor's engines are made, and an automatic start without a window.
    void SetEngineFactory(LUpdateProcessor::EngineFactory factory) { mEngineFactory = std::move(factory); }
    void ForceAutomaticStart() { mAutomaticStartForced = true; }

private:
    QN::RCPtr<LUpdateProcessor> mUpdateProcessor;
    int mAppSettingsFile = 0;
    int mUserSettingsFile = 0;
    LUpdateProcessor::EngineFactory mEngineFactory;
    bool mAutomaticStartForced = false;
};
