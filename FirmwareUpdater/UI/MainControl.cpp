/*
 * Sets up the updater's main control: it finds its children, subscribes to the engine's
 * notifications, its buttons' clicks and the window's menu commands, and shows the engine's states
 * once. Initialize must run first, because ProcessRootWindowAquired binds the menu only when the
 * level handlers that Initialize opened already exist. A required child that cannot be found, or a
 * handler that cannot be added, becomes a thrown failure tagged with kWhere, kSource and a number
 * naming the step. The engine is never stored: each question goes to the processor for its current
 * engine.
 */
#include "UI/MainControl.h"

#include <stdexcept>
#include <string>

#include "QNFramework/ControlBase/FileDialog.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Controls/MainMenu.h"
#include "QNFramework/Notification/NotificationCenter.h"
#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Utilities/Storage/Utf8.h"
#include "UI/Application.h"

namespace QN {

namespace {

// kWhere and kSource tag every failure thrown from Initialize and its helpers;
// ProcessRootWindowAquired passes its own where-name with kSource.
constexpr const char* kWhere = "QN::LMainControl::Initialize";
constexpr const char* kSource = "UI\\MainControl";

}

// FindChild returns null both for an absent child and for one of another class, so either case
// throws here with the child's name converted to UTF-8.
template <class T>
RCPtr<T> LMainControl::RequireChild(const wchar_t* name, int line) const
{
    RCPtr<T> child = FindChild<T>(name);
    if (!child)
        ThrowNullPointer<std::runtime_error>("LMainControl couldn't find " + ToUtf8(WString(name)), kWhere, kSource,
                                             line);
    return child;
}

RCPtr<LButton> LMainControl::BindButton(const wchar_t* name, Handler handler, int lookupLine, int registrationLine)
{
    // A positive lookupLine makes the button required; 0 makes it optional, and a missing optional
    // button returns null with no handler added.
    RCPtr<LButton> button = lookupLine > 0 ? RequireChild<LButton>(name, lookupLine) : FindChild<LButton>(name);
    if (!button)
        return button;
    // The click handler is added to the open level's handlers with the button itself as source,
    // for left clicks only.
    const QNRESULT added = OpenLevelHandlers().AddHandler(handler, RCPtr<LNotificationDistributor>(button), kNidLeftClick);
    if (QN_FAILED(added))
        ThrowFailedResult(added, kWhere, kSource, registrationLine);
    return button;
}

QNRESULT LMainControl::Initialize()
{
    const QNRESULT result = LControl::Initialize();
    // Without the base's set-up the children cannot be trusted; the create function does not
    // look at the answer, so the control simply stays inert.
    if (QN_FAILED(result))
        return result;
    // self keeps a reference to this control until Initialize returns.
    RCPtr<LControl> self(this);
    LNotificationHandler<LMainControl>& handlers = OpenLevelHandlers();

    // The engine posts to the application's center; what it posted during start-up is still
    // queued and arrives at the next idle pass, after the first display below.
    const RCPtr<LNotificationDistributor> center(mNotificationCenter);
    // Each engine notification id is paired with its handler and the number reported if adding it
    // fails; all of them listen on the application's notification center, not on the engine.
    const struct {
        const wchar_t* nid;
        Handler handler;
        int line;
    } engineBindings[] = {
        {kNidDeviceStateChange, &LMainControl::OnDeviceStateChangeNotification, 58},
        {kNidFirmwareFileStateChange, &LMainControl::OnFirmwareFileStateChangeNotification, 59},
        {kNidFoundDeviceListChange, &LMainControl::OnFoundDeviceListChangeNotification, 60},
        {kNidFirmwareUpdateProgress, &LMainControl::OnFirmwareUpdateProgressNotification, 61},
        {kNidFirmwareUpdateCompleted, &LMainControl::OnFirmwareUpdateCompletedNotification, 63},
    };
    for (const auto& binding : engineBindings) {
        const QNRESULT added = handlers.AddHandler(binding.handler, center, binding.nid);
        if (QN_FAILED(added))
            ThrowFailedResult(added, kWhere, kSource, binding.line);
    }

    // EXIT, UPDATE and RESTART are required; the scan, ready, rescan and select-file buttons may
    // be absent and stay null, which Show and KeepFocusInTheFlow tolerate.
    mExitButton = BindButton(L"buttonExit", &LMainControl::OnExitClick, 66, 67);
    mUpdateButton = BindButton(L"buttonUpdateFirmware", &LMainControl::OnUpdateFirmwareClick, 70, 71);
    mRestartButton = BindButton(L"buttonReinitialize", &LMainControl::OnReinitializeClick, 74, 75);
    mScanButton = BindButton(L"buttonScanForDevice", &LMainControl::OnScanForDeviceClick, 0, 80);
    mReadyButton = BindButton(L"buttonManualDeviceReadyForUpdateButton", &LMainControl::OnDeviceReadyForUpdateClick, 0, 86);
    mRescanButton =
        BindButton(L"buttonManualDeviceHasUpdatedRescanButton", &LMainControl::OnDeviceHasUpdatedRescanClick, 0, 91);
    mSelectFileButton = BindButton(L"buttonSelectFirmwareFile", &LMainControl::OnSelectFirmwareFileClick, 0, 97);

    // Every label and the progress bar are required, although the display code still checks each
    // for null.
    mDeviceLabel = RequireChild<LLabel>(L"labelDeviceInformation", 101);
    mFileLabel = RequireChild<LLabel>(L"labelFirmwareFileInformation", 104);
    mProcessLabel = RequireChild<LLabel>(L"labelUpdateProcessInformation", 107);
    mFileVersionLabel = RequireChild<LLabel>(L"labelFileFirmwareVersion", 110);
    mDeviceVersionLabel = RequireChild<LLabel>(L"labelDeviceFirmwareVersion", 113);
    mCannotUpdateLabel = RequireChild<LLabel>(L"labelDeviceCannotUpdateError", 116);
    mProgressBar = RequireChild<LProgressBar>(L"progressBar", 119);

    // The menu is optional; when present it gets this control's menu item updater.
    if (const RCPtr<LMainMenu> menu = FindChild<LMainMenu>(L"mainMenu"))
        menu->SetMenuItemUpdater(GetMenuItemUpdater());

    mUpdateRunning = false;
    // Outside an LApplication the processor stays null, and every engine question then answers as
    // if no engine existed.
    if (auto* application = dynamic_cast<LApplication*>(GetRunningApplication()))
        mUpdateProcessor = application->GetUpdateProcessor();
    const RCPtr<Engine> engine = GetEngine();
    // Without an engine the kept state starts as no device defined.
    mDeviceState = engine ? engine->GetDeviceState() : Engine::DEVICE_STATE_NO_DEVICE_DEFINED;
    // A missing scan button is recorded once, so CanScanForDevice never asks to show it.
    mNoScanButton = !mScanButton;
    // A transfer that the command line started before the window existed is this window's to
    // follow: without the flag its success would read as a keyboard that stopped answering.
    if (mDeviceState == Engine::DEVICE_STATE_UPDATING)
        mUpdateRunning = true;
    if (engine) {
        // The first pass shows the states as they are now; posting is then switched on if it was
        // off, so later changes arrive as notifications.
        UpdateControls(engine->GetUpdateStatus(false), mDeviceState, engine->GetFirmwareFileState());
        if (!engine->IsNotificationPostingEnabled())
            engine->SetNotificationPostingEnabled(true);
    }
    // The base's result is returned on success.
    return result;
}

void LMainControl::ProcessRootWindowAquired()
{
    LControl::ProcessRootWindowAquired();
    RCPtr<LControl> self(this);
    const RCPtr<LRootWindow> root = GetRootWindow();
    // Menu commands come from the root window, so without one the control cannot be bound and
    // throws.
    if (!root)
        Throw<std::runtime_error>("No Root Window!", "QN::LMainControl::ProcessRootWindowAquired", kSource, 969);
    // Before Initialize the control is not set up to answer its menu.
    const RCPtr<LNotificationHandler<LMainControl>>& handlers = LevelHandlers();
    // LevelHandlers is null until Initialize has opened them; the menu is then left unbound.
    if (!handlers)
        return;
    const RCPtr<LNotificationDistributor> source(root);
    handlers->AddHandler(&LMainControl::OnSelectFirmwareFileClick, source, L"NID_MENU_FILE_SELECT");
    handlers->AddHandler(&LMainControl::OnExitClick, source, L"NID_MENU_FILE_EXIT_REQ");
    handlers->AddHandler(&LMainControl::OnAllowDowngradeMenu, source, kNidAllowDowngrade);
}

QNRESULT LMainControl::UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int, const WString& nid, LMenuItemInfo& info)
{
    // Only the allow-downgrade item is touched; any other item, or a missing processor, leaves
    // info unchanged.
    if (nid == kNidAllowDowngrade && mUpdateProcessor)
        info.checked = mUpdateProcessor->GetAlwaysUpdate();
    return 0;
}

bool LMainControl::CanExit() const
{
    // No processor means nothing is running, so exit is allowed.
    return !mUpdateProcessor || mUpdateProcessor->CanExit();
}

RCPtr<LMainControl::Engine> LMainControl::GetEngine() const
{
    // Asked anew on every call, so a restart's replacement engine is picked up at once; callers
    // hold the result only for the call at hand.
    return mUpdateProcessor ? mUpdateProcessor->GetEngine() : RCPtr<Engine>();
}

}
