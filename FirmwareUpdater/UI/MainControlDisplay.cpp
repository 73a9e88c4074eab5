// The main control's display: one pass that sets its labels' texts and shows or hides its
// children from the engine's states. It never enables, disables or moves anything.
#include "UI/MainControl.h"

#include "QNFramework/System/StringTable.h"

namespace QN {

namespace {

using Engine = LUpdateEngineInterface;

// No image whose version is known: none named, an invalid one, or one whose version cannot be read.
bool NoImageVersion(Engine::FirmwareFileState f)
{
    // Used by IsDeviceLabelShown and IsCannotUpdateLabelShown: once the device state does not
    // settle it, any of these three shows the device label and keeps the cannot-update label
    // hidden.
    return f == Engine::FILE_STATE_NO_FILE_DEFINED || f == Engine::FILE_STATE_INVALID ||
           f == Engine::FILE_STATE_VERSION_UNKNOWN;
}

void SetTextFromTable(const RCPtr<LLabel>& label, const wchar_t* key)
{
    // A null label is skipped; the key is looked up through the label's own GetString.
    if (label)
        label->ChangeText(label->GetString(key));
}

// The label's own "LABEL" text with its first "%s" replaced by `value`. The text comes from a
// translatable table, so it is never handed to a formatter: a stray "%n" must stay text.
void SetFormattedVersion(const RCPtr<LLabel>& label, const WString& value)
{
    if (!label)
        return;
    // Only the first "%s" is replaced: "Version %s (%s)" with "2.1" gives "Version 2.1 (%s)", and
    // a text with no "%s" is shown as it is, without the value.
    WString text = label->GetString(L"LABEL");
    const int at = text.Find(WString(L"%s"));
    if (at >= 0)
        text = text.Left(at) + value + text.MidToEnd(at + 2);
    label->ChangeText(text);
}

}

void LMainControl::Show(const RCPtr<LControl>& control, bool shown)
{
    // Null controls, such as optional buttons absent from the layout, are skipped.
    if (control)
        control->SetVisible(shown);
}

void LMainControl::RefreshDisplay()
{
    // Without an engine nothing is redrawn.
    if (const RCPtr<Engine> engine = GetEngine())
        UpdateControls(engine->GetUpdateStatus(false), engine->GetDeviceState(), engine->GetFirmwareFileState());
}

void LMainControl::UpdateControls(Engine::UpdateStatus s, Engine::DeviceState d, Engine::FirmwareFileState f)
{
    // self keeps a reference to this control until the pass ends.
    RCPtr<LControl> self(this);
    // The focused child is taken before the pass, so KeepFocusInTheFlow can tell whether this pass
    // hid it.
    const RCPtr<LControl> focused = GetFocusedChild();
    ShowStateOf(s, d, f);
    KeepFocusInTheFlow(focused);
    // Runs after every pass, so the kept notice follows the states just shown.
    KeepTransferNotice();
}

// Hiding the focused button hands the focus on in tab order, which reaches EXIT: a second Enter
// then ended the program in the middle of the instructions. The button that carries the flow on
// takes it instead; when the pass shows none (the transfer), a later pass that shows one does,
// unless the user has put the focus somewhere since.
void LMainControl::KeepFocusInTheFlow(const RCPtr<LControl>& focusedBefore)
{
    // This pass lost the focus if the child focused before it is no longer visible.
    const bool lostByThisPass = focusedBefore && !focusedBefore->IsVisible(true);
    const RCPtr<LControl> focusedNow = GetFocusedChild();
    // A loss from an earlier pass still counts while the focus is on nothing, on EXIT, or on a
    // hidden child; once the user has moved it to any other visible control, the loss is
    // forgotten.
    const bool stillLost = mFocusLostToHiding && (!focusedNow || focusedNow == mExitButton || !focusedNow->IsVisible(true));
    // The flag is cleared first and is set again only when no button below can take the focus.
    mFocusLostToHiding = false;
    if (!lostByThisPass && !stillLost)
        return;
    // The list order is the preference: READY, RESCAN, RESTART, UPDATE, then SCAN. For example,
    // while entering update mode the idle pass shows READY and none of the other four, so READY
    // gets the focus.
    for (const RCPtr<LButton>& button : {mReadyButton, mRescanButton, mRestartButton, mUpdateButton, mScanButton}) {
        if (button && button->IsVisible(true) && button->CanTakeFocus()) {
            button->SetFocus(true);
            return;
        }
    }
    // During a transfer (IN_PROGRESS) the pass hides UPDATE, SCAN and READY and shows neither
    // RESTART nor RESCAN, so the loss is kept for a later pass that shows one.
    mFocusLostToHiding = true;
}

void LMainControl::ShowStateOf(Engine::UpdateStatus s, Engine::DeviceState d, Engine::FirmwareFileState f)
{
    // The texts are set on every pass whatever is shown; the visibility below decides which of
    // them the user sees.
    UpdateDeviceLabel(d);
    UpdateFirmwareFileLabel(f);
    UpdateProcessLabel(s, d);
    UpdateDeviceVersionLabel();
    UpdateFileVersionLabel();
    const bool needed = IsUpdateNeeded();
    UpdateCannotUpdateLabel(needed);
    // Select-file shows whenever no image of known version is chosen, whatever the status.
    Show(mSelectFileButton, f != Engine::FILE_STATE_VERSION_KNOWN);

    // The not-found-in-update-mode note survives only while idle and entering update mode; any
    // other status or state clears it.
    if (s != Engine::UPDATE_STATUS_IDLE || d != Engine::DEVICE_STATE_ENTERING_UPDATE_MODE)
        mNotFoundInUpdateMode = false;
    if (s == Engine::UPDATE_STATUS_IDLE) {
        // In update mode the device label has only blanks to say: with no image to send, the
        // file label says why nothing can be done, as it does with the keyboard in normal mode.
        const bool noImageToSend = f != Engine::FILE_STATE_VERSION_KNOWN;
        // In update mode without a usable image, the file label replaces the device label.
        const bool imageMissingInUpdateMode = d == Engine::DEVICE_STATE_IN_UPDATE_MODE && noImageToSend;
        // EXIT keeps whatever an earlier status gave it.
        Show(mDeviceLabel, IsDeviceLabelShown(d, f) && !imageMissingInUpdateMode);
        // The file label shows only when there is no usable image and either no device is chosen,
        // the keyboard is in normal mode, or it is in update mode.
        Show(mFileLabel, (Engine::IsNoDeviceChosen(d) || d == Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE || imageMissingInUpdateMode) &&
                             noImageToSend);
        Show(mFileVersionLabel, f == Engine::FILE_STATE_VERSION_KNOWN);
        Show(mDeviceVersionLabel, IsDeviceVersionShown());
        Show(mProgressBar, d == Engine::DEVICE_STATE_UPDATING);
        // canStart also shows the process label, whose idle text then reads ready for update.
        const bool canStart = CanStartUpdate(d, f);
        Show(mUpdateButton, canStart);
        Show(mProcessLabel, canStart || d == Engine::DEVICE_STATE_ENTERING_UPDATE_MODE || d == Engine::DEVICE_STATE_UPDATING);
        Show(mCannotUpdateLabel, IsCannotUpdateLabelShown(d, f));
        // Runs after the cannot-update label's own visibility is set, so a busy or not-permitted
        // scan forces it shown over that answer.
        ShowScanProblem(d);
        Show(mRestartButton, d == Engine::DEVICE_STATE_CANNOT_UPDATE);
        Show(mScanButton, CanScanForDevice(d, Engine::UPDATE_STATUS_IDLE, f));
        Show(mReadyButton, d == Engine::DEVICE_STATE_ENTERING_UPDATE_MODE);
        Show(mRescanButton, false);
        // Checked last, so the not-found note overrides both the cannot-update label's text and
        // its visibility.
        if (mNotFoundInUpdateMode) {
            SetTextFromTable(mCannotUpdateLabel, L"LABEL_DEVICE_NOT_FOUND_IN_UPDATE_MODE");
            Show(mCannotUpdateLabel, true);
        }
        return;
    }
    // Statuses outside IN_PROGRESS to COMPLETED leave every child's visibility as it was; only the
    // texts and the select-file button above have changed.
    if (s < Engine::UPDATE_STATUS_IN_PROGRESS || s > Engine::UPDATE_STATUS_COMPLETED)
        return;
    Show(mDeviceLabel, false);
    Show(mUpdateButton, false);
    Show(mScanButton, false);
    Show(mReadyButton, false);
    Show(mFileVersionLabel, true);
    Show(mDeviceVersionLabel, IsDeviceVersionShown());
    Show(mFileLabel, s == Engine::UPDATE_STATUS_FAILED);
    Show(mProcessLabel, s != Engine::UPDATE_STATUS_FAILED);
    Show(mProgressBar, s == Engine::UPDATE_STATUS_IN_PROGRESS);
    // EXIT is hidden only while the transfer is in progress; every other status in this range
    // shows it again.
    Show(mExitButton, s != Engine::UPDATE_STATUS_IN_PROGRESS);
    // RESTART always shows after a failure or an abort; after completion IsReinitializeButtonShown
    // decides, and it keeps it hidden while mUpdateRunning is still set.
    Show(mRestartButton, s == Engine::UPDATE_STATUS_FAILED || s == Engine::UPDATE_STATUS_ABORTED ||
                             (s == Engine::UPDATE_STATUS_COMPLETED && IsReinitializeButtonShown(d, s, f)));
    Show(mCannotUpdateLabel, s == Engine::UPDATE_STATUS_FAILED);
    // RESCAN is offered after completion unless the keyboard is already seen back in normal mode.
    Show(mRescanButton, s == Engine::UPDATE_STATUS_COMPLETED && d != Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE);
}

void LMainControl::UpdateDeviceLabel(Engine::DeviceState d)
{
    switch (d) {
    case Engine::DEVICE_STATE_NO_DEVICE_DEFINED: SetTextFromTable(mDeviceLabel, L"LABEL_NO_DEVICE_DEFINED"); break;
    case Engine::DEVICE_STATE_NO_DEVICE_FOUND: SetTextFromTable(mDeviceLabel, L"LABEL_NO_DEVICE_FOUND"); break;
    case Engine::DEVICE_STATE_SCANNING: SetTextFromTable(mDeviceLabel, L"LABEL_SCANNING_FOR_DEVICE"); break;
    case Engine::DEVICE_STATE_DEVICES_AVAILABLE:
        SetTextFromTable(mDeviceLabel, L"LABEL_DEVICES_AVAILABLE_NONE_SELECTED");
        break;
    case Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE: SetTextFromTable(mDeviceLabel, L"LABEL_DEVICE_NOT_IN_UPDATE_MODE"); break;
    case Engine::DEVICE_STATE_IN_UPDATE_MODE: SetTextFromTable(mDeviceLabel, L"LABEL_DEVICE_IN_UPDATE_MODE"); break;
    default: break; // cannot update, entering update mode and updating keep what the label said
    }
}

void LMainControl::UpdateFirmwareFileLabel(Engine::FirmwareFileState f)
{
    switch (f) {
    case Engine::FILE_STATE_NO_FILE_DEFINED: SetTextFromTable(mFileLabel, L"LABEL_NO_FILE_DEFINED"); break;
    case Engine::FILE_STATE_INVALID:
    // An unknown version gets the same invalid-file text as an invalid file.
    case Engine::FILE_STATE_VERSION_UNKNOWN: SetTextFromTable(mFileLabel, L"LABEL_FIRMARE_FILE_INVALID"); break;
    case Engine::FILE_STATE_VERSION_KNOWN:
        SetTextFromTable(mFileLabel, L"LABEL_FIRMARE_FILE_FOUND_VERSION_KNOWN");
        break;
    default: break;
    }
}

void LMainControl::UpdateProcessLabel(Engine::UpdateStatus s, Engine::DeviceState d)
{
    const RCPtr<Engine> engine = GetEngine();
    switch (s) {
    case Engine::UPDATE_STATUS_IDLE:
        // Idle text: transitioning while the keyboard enters update mode, ready for update
        // otherwise.
        SetTextFromTable(mProcessLabel, d == Engine::DEVICE_STATE_ENTERING_UPDATE_MODE ? L"LABEL_UPDATE_TRANSITIONING_TO_UPDATE_MODE"
                                                                                       : L"LABEL_READY_FOR_UPDATE");
        break;
    case Engine::UPDATE_STATUS_IN_PROGRESS:
        SetTextFromTable(mProcessLabel, L"LABEL_UPDATE_IN_PROGRESS");
        break;
    case Engine::UPDATE_STATUS_ABORTED:
        SetTextFromTable(mProcessLabel, L"LABEL_UPDATE_ABORTED");
        break;
    case Engine::UPDATE_STATUS_COMPLETED:
        // Completed with the keyboard back in normal mode: success is judged by the engine's own
        // answer, because IsUpdateNeeded is true whenever the always-update flag is set.
        if (d == Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE) {
            // The keyboard's own answer: "-ALWAYS_UPDATE" must not make a good update look failed.
            const bool stillNeeded = engine && engine->IsUpdateNeeded();
            SetTextFromTable(mProcessLabel, stillNeeded ? L"LABEL_UPDATE_SENT_BUT_NOT_SUCCESSFUL" : L"LABEL_UPDATE_SUCCEEDED");
        } else if (mUpdateRunning) {
            const RCPtr<LStringTable> table = mProcessLabel ? mProcessLabel->GetStringTable() : RCPtr<LStringTable>();
            const bool hasText = table && table->HasString(L"LABEL_UPDATE_TRANSITIONING_AFTER_UPDATE");
            SetTextFromTable(mProcessLabel, hasText ? L"LABEL_UPDATE_TRANSITIONING_AFTER_UPDATE" : L"LABEL_UPDATE_IN_PROGRESS");
        } else {
            // Completed but not followed by this window, and not in normal mode: the outcome
            // cannot be told.
            SetTextFromTable(mProcessLabel, L"LABEL_UPDATE_SUCESS_UNKNOWN");
        }
        break;
    default:
        break; // a failure speaks through the cannot-update label
    }
}

void LMainControl::UpdateDeviceVersionLabel()
{
    const RCPtr<Engine> engine = GetEngine();
    WString text;
    // A non-zero answer leaves the label's previous text.
    if (engine && engine->GetDeviceFirmwareVersionText(text) == 0)
        SetFormattedVersion(mDeviceVersionLabel, text);
}

void LMainControl::UpdateFileVersionLabel()
{
    const RCPtr<Engine> engine = GetEngine();
    WString text;
    if (engine && engine->GetFirmwareVersionText(text) == 0)
        SetFormattedVersion(mFileVersionLabel, text);
}

void LMainControl::UpdateCannotUpdateLabel(bool needed)
{
    // With no engine, or an engine that gives no reason, REASON_NONE_GIVEN stands.
    Engine::CannotUpdateReason reason = Engine::REASON_NONE_GIVEN;
    if (const RCPtr<Engine> engine = GetEngine())
        engine->GetCannotUpdateReason(reason);
    // When no update is needed the label says so, unless the driver is too old, which wins in both
    // branches.
    if (!needed) {
        SetTextFromTable(mCannotUpdateLabel,
                         reason == Engine::REASON_DRIVER_TOO_OLD ? L"LABEL_DRIVER_IS_TOO_OLD" : L"LABEL_UPDATE_NOT_NEEDED");
        return;
    }
    switch (reason) {
    case Engine::REASON_NONE_GIVEN: SetTextFromTable(mCannotUpdateLabel, L"LABEL_DEVICE_CANNOT_BE_UPDATED_NO_REASON"); break;
    case Engine::REASON_DRIVER_TOO_OLD: SetTextFromTable(mCannotUpdateLabel, L"LABEL_DRIVER_IS_TOO_OLD"); break;
    case Engine::REASON_SYSTEM_FAILURE: SetTextFromTable(mCannotUpdateLabel, L"LABEL_CANNOT_UPDATE_SYSTEM_FAILURE"); break;
    case Engine::REASON_FILE_ACCESS_FAILURE:
        SetTextFromTable(mCannotUpdateLabel, L"LABEL_CANNOT_UPDATE_FILE_ACCESS_FAILURE");
        break;
    case Engine::REASON_DEVICE_ACCESS_FAILURE:
        SetTextFromTable(mCannotUpdateLabel, L"LABEL_DEVICE_DEVICE_ACCESS_FAILURE");
        break;
    default: break;
    }
}

void LMainControl::ShowScanProblem(Engine::DeviceState d)
{
    const RCPtr<Engine> engine = GetEngine();
    // Only a NO_DEVICE_FOUND state with an engine is explained here.
    if (d != Engine::DEVICE_STATE_NO_DEVICE_FOUND || !engine)
        return;
    switch (engine->GetScanProblem()) {
    case Engine::ScanProblem::KeyboardBusy: SetTextFromTable(mCannotUpdateLabel, L"LABEL_DEVICE_IN_USE"); break;
    case Engine::ScanProblem::NotPermitted: SetTextFromTable(mCannotUpdateLabel, L"LABEL_MIDI_NOT_PERMITTED"); break;
    // None returns without touching visibility; each of the two problems sets its text and forces
    // the label shown.
    case Engine::ScanProblem::None: return;
    }
    Show(mCannotUpdateLabel, true);
}

bool LMainControl::IsUpdateNeeded() const
{
    // The always-update flag wins over the engine, so with it set an update counts as needed even
    // when the engine says none is.
    if (mUpdateProcessor && mUpdateProcessor->GetAlwaysUpdate())
        return true;
    const RCPtr<Engine> engine = GetEngine();
    return engine && engine->IsUpdateNeeded();
}

bool LMainControl::IsDeviceLabelShown(Engine::DeviceState d, Engine::FirmwareFileState f) const
{
    // No device chosen: the device label shows only with an image of known version.
    if (Engine::IsNoDeviceChosen(d))
        return f == Engine::FILE_STATE_VERSION_KNOWN;
    if (d == Engine::DEVICE_STATE_CANNOT_UPDATE)
        return false;
    // Normal mode: shown only with a known image and an update needed; otherwise the file or
    // cannot-update label speaks.
    if (d == Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE)
        return f == Engine::FILE_STATE_VERSION_KNOWN && IsUpdateNeeded();
    // Remaining states: shown when there is no image version, or when an update is needed.
    return NoImageVersion(f) || IsUpdateNeeded();
}

bool LMainControl::IsCannotUpdateLabelShown(Engine::DeviceState d, Engine::FirmwareFileState f) const
{
    // CANNOT_UPDATE always shows it; otherwise no device chosen or no image version hide it, and
    // it shows only when no update is needed, with the not-needed or driver text from
    // UpdateCannotUpdateLabel.
    if (d == Engine::DEVICE_STATE_CANNOT_UPDATE)
        return true;
    if (Engine::IsNoDeviceChosen(d) || NoImageVersion(f))
        return false;
    return !IsUpdateNeeded();
}

bool LMainControl::IsDeviceVersionShown() const
{
    const RCPtr<Engine> engine = GetEngine();
    if (!engine)
        return false;
    WString text;
    // Reads the engine's current states, not the pass's arguments: a non-empty version text, the
    // keyboard in normal mode and an image of known version are all required.
    return engine->GetDeviceFirmwareVersionText(text) >= 0 && !text.IsEmpty() &&
           engine->GetDeviceState() == Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE &&
           engine->GetFirmwareFileState() == Engine::FILE_STATE_VERSION_KNOWN;
}

bool LMainControl::CanStartUpdate(Engine::DeviceState d, Engine::FirmwareFileState f) const
{
    // UPDATE needs an image of known version, a keyboard in either normal or update mode, and an
    // update counted as needed.
    return f == Engine::FILE_STATE_VERSION_KNOWN &&
           (d == Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE || d == Engine::DEVICE_STATE_IN_UPDATE_MODE) && IsUpdateNeeded();
}

bool LMainControl::IsReinitializeButtonShown(Engine::DeviceState d, Engine::UpdateStatus s, Engine::FirmwareFileState) const
{
    if (s == Engine::UPDATE_STATUS_COMPLETED) {
        // While this window follows its own transfer, RESTART stays hidden after completion;
        // otherwise completion in any mode but normal shows it, and in normal mode it shows only
        // if the engine still wants an update. The file state is not consulted.
        if (mUpdateRunning)
            return false;
        if (d != Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE)
            return true;
        const RCPtr<Engine> engine = GetEngine();
        return engine && engine->IsUpdateNeeded();
    }
    // Outside completion, only idle with CANNOT_UPDATE shows it.
    return s == Engine::UPDATE_STATUS_IDLE && d == Engine::DEVICE_STATE_CANNOT_UPDATE;
}

bool LMainControl::CanScanForDevice(Engine::DeviceState d, Engine::UpdateStatus s, Engine::FirmwareFileState f) const
{
    // ShowStateOf always passes idle here, so on that path only the scan button's presence, the
    // image and the device state decide.
    return !mNoScanButton && f == Engine::FILE_STATE_VERSION_KNOWN &&
           (d == Engine::DEVICE_STATE_NO_DEVICE_FOUND || d == Engine::DEVICE_STATE_DEVICES_AVAILABLE) &&
           s == Engine::UPDATE_STATUS_IDLE;
}

}
