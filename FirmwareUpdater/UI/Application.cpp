/*
 * Wires the updater's application to its settings files, the main control's class and the update
 * processor. RunApplicationStartup runs the base start-up, registers the main control's create
 * function, then makes the processor and returns its Initialize answer. That processor is what
 * CanExit, GetQuietWindowCause and the destructor reach through mUpdateProcessor. Exit questions
 * go first to the main control under root window 0 and fall back to the processor when there is
 * none. AfterCommandLineHandedOver is static and reports on stderr what a run that handed its
 * command line over left undone.
 */
#include "UI/Application.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "QNFramework/Application/Cursors.h"
#include "QNFramework/Application/IniFileManager.h"
#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Controls/StockControl.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/Utilities/Storage/Utf8.h"
#include "UI/MainControl.h"

using QN::FolderId;
using QN::WString;

LApplication::LApplication(const QN::RCPtr<QN::LControlFactory>& factory, const QN::RCPtr<QN::LStringTable>& strings,
                           const WString& commandLine, int languageId)
    : LApplicationBase(factory, strings, commandLine, languageId)
{
}

// The processor goes first: it stops a running transfer before the notification centers go.
LApplication::~LApplication()
{
    // Dropping the reference in the derived destructor runs before LApplicationBase's destructor
    // does, which is what puts the processor's teardown ahead of the base's.
    mUpdateProcessor = nullptr;
}

int LApplication::GetSettingsFile(int which)
{
    // Only 0 and 1 map to a stored handle; any other value returns 0 and opens nothing.
    int* handle = which == 0 ? &mAppSettingsFile : which == 1 ? &mUserSettingsFile : nullptr;
    if (!handle)
        return 0;
    // Zero doubles as the not-open mark, and OpenIniFile's result code is ignored: the caller gets
    // whatever value it left in the member.
    if (*handle == 0) {
        const WString folder = GetFolder(which == 0 ? FolderId::SharedSettings : FolderId::UserSettings);
        // With no folder for that id, nothing is opened and the member stays 0.
        if (folder.IsEmpty())
            return 0;
        const WString path = folder + (which == 0 ? L"/AppSettings.ini" : L"/UserSettings.ini");
        GetIniFileManager().OpenIniFile(path, GetSettingsVersion(), GetProductName(), handle);
    }
    return *handle;
}

QNRESULT LApplication::RunApplicationStartup()
{
    const QNRESULT base = LApplicationBase::RunApplicationStartup();
    if (QN_FAILED(base))
        return base;
    // Registering the class under this name lets the control factory create an LMainControl by it
    // when the main window's controls are built.
    if (const QN::RCPtr<QN::LControlFactory>& factory = GetControlFactory())
        factory->RegisterControlCreateFunction(L"FirmwareUpdater.MainControl", &QN::CreateStockControl<QN::LMainControl>);
    mUpdateProcessor = QN::RCPtr<LUpdateProcessor>(new LUpdateProcessor);
    if (mEngineFactory)
        mUpdateProcessor->SetEngineFactory(mEngineFactory);
    // An automatic start is allowed when a main window can be made, or when a test called
    // ForceAutomaticStart.
    mUpdateProcessor->SetAutomaticStartAllowed(CanCreateMainWindow() || mAutomaticStartForced);
    // Start-up's result is the processor's Initialize result.
    return mUpdateProcessor->Initialize(WString(GetCommandLine()));
}

std::string LApplication::GetQuietWindowCause() const
{
    // Before RunApplicationStartup has made the processor, the cause is an empty string.
    return mUpdateProcessor ? mUpdateProcessor->GetQuietWindowCause() : std::string();
}

int LApplication::GetRendererType()
{
    const char* renderer = std::getenv("QN_RENDERER");
    // Only the exact value "opengl" selects OpenGL; an unset or empty variable, or any other
    // spelling including another case, selects GDI.
    return renderer && std::string_view(renderer) == "opengl" ? QN::kRendererOpenGL : QN::kRendererGdi;
}

int LApplication::GetCursorByName(const WString& name)
{
    return QN::GetProgramCursorByName(name);
}

int LApplication::AfterCommandLineHandedOver(const WString& commandLine)
{
    WString image;
    // Either image option is only reported, never acted on; the quiet test below runs in both
    // cases.
    if (LUpdateProcessor::GetCommandLineOption(commandLine, LUpdateProcessor::kAbsoluteFirmwareFilePath, image) ||
        LUpdateProcessor::GetCommandLineOption(commandLine, LUpdateProcessor::kFirmwareImageName, image))
        std::cerr << "tolvar-updater: the running window keeps its own image: the firmware image "
                  << QN::ToUtf8(image) << " was not taken up" << std::endl;
    // A line without a quiet option ends here with 0.
    if (!LUpdateProcessor::IsQuietCommandLine(commandLine))
        return 0;
    std::cerr << "tolvar-updater: nothing was done by this run (exit " << LUpdateProcessor::kHandedOverQuietExitCode
              << "): the running window has the keyboard; run this again once it has closed" << std::endl;
    return LUpdateProcessor::kHandedOverQuietExitCode;
}

void LApplication::OnExitRequestAnswered(bool granted)
{
    // Each lookup can fail (no root window 0, or its root control is not an LMainControl); the
    // answer is then dropped silently.
    const auto root = QN::RCPtr<QN::LRootWindow>::DynamicCast(GetRootWindow(0));
    if (!root)
        return;
    const auto main = QN::RCPtr<QN::LMainControl>::DynamicCast(root->GetRootControl());
    if (!main)
        return;
    // windowGone is true only when a main OS window is found and reports itself gone; with no
    // window found it is false.
    const QN::OSWindow* window = QN::OSWindow::FindMainWindow();
    main->OnExitRequestAnswered(granted, window && window->IsGone());
}

bool LApplication::CanExit()
{
    // The main window's main control answers; without one (no window yet) the processor does.
    if (const auto root = QN::RCPtr<QN::LRootWindow>::DynamicCast(GetRootWindow(0)))
        if (const auto main = QN::RCPtr<QN::LMainControl>::DynamicCast(root->GetRootControl()))
            return main->CanExit();
    // Without a processor (start-up not yet run, or failed before making it) exit is allowed.
    return !mUpdateProcessor || mUpdateProcessor->CanExit();
}
