/*
 * Routes the four edit-request notifications from the default notification center to the focused
 * control's edit target, and keeps the clipboard content. A text object is mirrored to the desktop
 * clipboard as UTF-8; any other object is held only in this process while the desktop gets an
 * empty text. Initialize must run before Receive dispatches anything, and until then notifications
 * are passed on. GetData reconciles the cached object with the desktop on every call: strings are
 * checked by their text, other objects by the desktop's change count.
 */
#include "QNFramework/ControlBase/Clipboard.h"

#include "Platform/Window/Window.h"
#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Notification/NotificationCenter.h"
#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

std::optional<EditCommand> EditCommandOfRequest(const WString& nid)
{
    // Compared in this order, as the edit menus ask.
    if (nid == kNidEditCopyReq)
        return EditCommand::Copy;
    if (nid == kNidEditCutReq)
        return EditCommand::Cut;
    if (nid == kNidEditDeleteReq)
        return EditCommand::Delete;
    if (nid == kNidEditPasteReq)
        return EditCommand::Paste;
    return std::nullopt;
}

RCPtr<LClipboard> LClipboard::Create()
{
    return RCPtr<LClipboard>(new LClipboard());
}

void LClipboard::Initialize()
{
    mHandler = LNotificationHandler<LClipboard>::Create(this);
    // A missing center yields E_FAIL, so it throws at the first request just as a refused
    // subscription would; subscriptions added before a failure are not removed.
    const RCPtr<LNotificationDistributor> center(GetControlServices().GetDefaultNotificationCenter().Get());
    const struct {
        QNRESULT (LClipboard::*method)(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);
        const wchar_t* nid;
        int line;
    } requests[] = {{&LClipboard::OnCutRequest, kNidEditCutReq, 41},
                    {&LClipboard::OnCopyRequest, kNidEditCopyReq, 42},
                    {&LClipboard::OnPasteRequest, kNidEditPasteReq, 43},
                    {&LClipboard::OnDeleteRequest, kNidEditDeleteReq, 44}};
    for (const auto& request : requests) {
        const QNRESULT added = center ? mHandler->AddHandler(request.method, center, request.nid) : E_FAIL;
        if (QN_FAILED(added))
            ThrowFailedResult(added, "QN::LClipboard::Initialize", "System\\ClipBoard", request.line);
    }
    // Set only after all four subscriptions succeeded; after a throw it stays false and Receive
    // keeps passing notifications on.
    mInitialized = true;
}

QNRESULT LClipboard::Receive(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification)
{
    if (!mInitialized || !mHandler)
        return kPassOn;
    // These local references keep this object and its handler alive while a handler runs, even if
    // that handler unsubscribes or drops the last outside reference.
    const RCPtr<LClipboard> self(this);
    const RCPtr<LNotificationHandler<LClipboard>> handler = mHandler;
    return handler->HandleNotification(source, notification);
}

QNRESULT LClipboard::Unsubscribe(const RCPtr<LNotificationDistributor>& source, NID nid)
{
    // The handler's entry goes first, then the client's own subscription record for the same
    // source and id.
    if (mHandler)
        mHandler->RemoveHandler(source, nid);
    return RemoveSubscription(source, nid);
}

QNRESULT LClipboard::OnCutRequest(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    // The result of OnEditRequest is not passed back; the request is reported handled whether or
    // not a target took it.
    OnEditRequest(EditCommand::Cut);
    return kHandled;
}

QNRESULT LClipboard::OnCopyRequest(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    OnEditRequest(EditCommand::Copy);
    return kHandled;
}

QNRESULT LClipboard::OnPasteRequest(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    OnEditRequest(EditCommand::Paste);
    return kHandled;
}

QNRESULT LClipboard::OnDeleteRequest(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    OnEditRequest(EditCommand::Delete);
    return kHandled;
}

// ---- the edit target ----

RCPtr<LControl> LClipboard::FindEditTarget() const
{
    // Three steps, each of which may end in null: topmost visible root window, its focused
    // control, and that control's GetEditTarget, which walks up through the parents.
    const RCPtr<LRootWindow> window = GetControlServices().GetTopmostVisibleRootWindow();
    if (!window)
        return nullptr;
    const RCPtr<LControl> focused = window->GetFocusedControl();
    return focused ? focused->GetEditTarget() : nullptr;
}

bool LClipboard::CanPerformEdit(EditCommand kind)
{
    const RCPtr<LControl> target = FindEditTarget();
    // The same three checks guard OnEditRequest, so a true answer here means a request made under
    // the same focus reaches PerformEdit.
    return target && target->IsEditTarget() && target->CanPerformEdit(kind);
}

QNRESULT LClipboard::OnEditRequest(EditCommand kind)
{
    const RCPtr<LControl> target = FindEditTarget();
    if (!target || !target->IsEditTarget() || !target->CanPerformEdit(kind))
        return 1;
    return target->PerformEdit(kind);
}

// ---- the content ----

QNRESULT LClipboard::SetData(const RCPtr<LTaggableObject>& object)
{
    // Taking the clipboard may report the change back while this runs.
    if (mBusy)
        return 1;
    // Set before any desktop call, so a change report that arrives during the write calls
    // SetData(nullptr), which returns 1 and leaves the new content in place.
    mBusy = true;
    const RCPtr<LClipboard> self(this);
    // Stored before the desktop is asked, so the object stays available to this program even when
    // the desktop refuses it.
    mContent = object;
    QNRESULT result = S_OK;
    // Null only replaces the cache: the desktop is not touched and the result stays S_OK.
    if (object) {
        Platform::Window::WindowSystem* desktop = GetControlServices().GetWindowSystem();
        if (!desktop) {
            result = E_FAIL;
        } else {
            // Any other object stays here; the desktop gets an empty text, so other programs
            // see nothing to paste.
            const auto* text = dynamic_cast<const LWrappedString*>(object.Get());
            const bool taken = desktop->SetClipboardText(text ? ToUtf8(text->GetValue()) : std::string());
            // The change count is read after this program's own write, so the next GetData
            // recognises the write as its own.
            mSequenceNumber = desktop->GetClipboardSequence();
            mHasSequence = true;
            result = taken ? S_OK : E_FAIL;
        }
    }
    mBusy = false;
    return result;
}

RCPtr<LTaggableObject> LClipboard::GetData()
{
    Platform::Window::WindowSystem* desktop = GetControlServices().GetWindowSystem();
    if (!desktop)
        return mContent;
    const std::uint32_t sequence = desktop->GetClipboardSequence();
    // The change report is only a hint (the desktop may not send it): a text stays valid
    // exactly while the clipboard still holds it.
    if (const auto* text = dynamic_cast<const LWrappedString*>(mContent.Get())) {
        // A cached text is kept while the desktop holds the same characters. For example, cached
        // "abc" survives another program copying "abc" again, even though the change count moved.
        if (desktop->HasClipboardText() && FromUtf8(desktop->GetClipboardText(), Utf8Errors::Replace) == text->GetValue())
            return mContent;
    } else if (mContent && mHasSequence && sequence == mSequenceNumber) {
        // A non-text object is kept only while the desktop's change count equals the one recorded
        // at the write.
        return mContent;
    }
    // The desktop has no text, so the cache is cleared and null returned.
    if (!desktop->HasClipboardText()) {
        mContent = nullptr;
        return mContent;
    }
    // Otherwise a fresh text object replaces the cache and the current change count is recorded
    // with it.
    mContent = LWrappedString::Create(FromUtf8(desktop->GetClipboardText(), Utf8Errors::Replace));
    mSequenceNumber = sequence;
    mHasSequence = true;
    return mContent;
}

void LClipboard::OnClipboardChanged()
{
    // Clears the cache, so the next GetData rebuilds it from the desktop's text; during a SetData
    // the busy flag turns this into a no-op.
    SetData(nullptr);
}

}
