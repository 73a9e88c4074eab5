// The updater's process spine: the framework's application spine made for LApplication, the one
// instance of it, and the run that Main hands the process to.
#include "QNFramework/Application/MFCFrameworkApp.h"

#include <iostream>

#include "QNFramework/Application/CommandLine.h"
#include "QNFramework/Application/MFCFrameworkAppImpl.h"
#include "UI/Application.h"

namespace QN {

template class MFCFrameworkApp<LApplication>;

namespace {

// Made on first use: the running application inside it is released by Run, long before the
// notification pool and its locks go at exit.
MFCFrameworkApp<LApplication>& GetTheApp()
{
    static MFCFrameworkApp<LApplication> theApp;
    return theApp;
}

}

int FrameworkWinMain(int languageId)
{
    MFCFrameworkApp<LApplication>& app = GetTheApp();
    app.SetLanguageId(languageId == -1 ? GetUserDefaultLanguageId() : languageId);
    bool failed = false;
    if (app.InitApplication()) {
        // Whatever leaves the start-up or the run is reported and ends the process with the
        // start-up failure code, never with a signal or a success.
        try {
            if (app.InitInstance())
                app.Run();
            else
                app.ExitInstance();
        } catch (const std::exception& e) {
            std::cerr << "tolvar-updater: " << e.what() << std::endl;
            app.ShowStartupError();
            failed = true;
        } catch (...) {
            app.ShowStartupError();
            failed = true;
        }
    }
    failed = failed || app.HasStartupFailed() || app.IsWindowUnavailable() || app.HasRunLoopFailed();
    app.ReleaseResources();
    return failed ? kStartupFailedExitCode : GetFrameworkGlobals().mExitCode.load();
}

}
