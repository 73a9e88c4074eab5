#include "QNFramework/Controls/StatusBar.h"

#include <stdexcept>

#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ObjectBase/Holder.h"

namespace QN {

namespace {

// Not a counted reference: the process must not keep a status bar alive that its window let go.
LStatusBar* gProcessStatusBar = nullptr;

// The posted text, in a counted box of its own.
using StatusText = LHolder<WString>;

}

LStatusBar::~LStatusBar()
{
    if (gProcessStatusBar == this)
        gProcessStatusBar = nullptr;
}

RCPtr<LStatusBar> LStatusBar::GetProcessStatusBar()
{
    return RCPtr<LStatusBar>(gProcessStatusBar);
}

QNRESULT LStatusBar::ReadCreateParameters()
{
    const QNRESULT result = LControl::ReadCreateParameters();
    SetNotFocusable(true);
    return result;
}

QNRESULT LStatusBar::Initialize()
{
    const QNRESULT result = LControl::Initialize();
    RCPtr<LControl> self(this);
    try {
        OpenLevelHandlers().AddHandler(&LStatusBar::OnSetStatusText, RCPtr<LNotificationDistributor>(this),
                                       kNidSetStatusText, LNotificationDistributor::kLatestOnly);
    } catch (const std::runtime_error&) {
        // Deferred texts then go nowhere; immediate ones still show.
    }
    if (!mQueueLinked && QN_SUCCEEDED(SetDistributor(RCPtr<LNotificationDistributor>(this)))) {
        // The queue's link back to the bar is an owner reference, as the hold below is.
        AddOwnerReferences(1);
        mQueueLinked = true;
    }
    mQueueHold.Reset(this);
    mLabel = RCPtr<LLabel>::DynamicCast(FindChildControl(L"label1"));
    mDefaultText = mLabel ? mLabel->GetString(L"LABEL") : WString();
    gProcessStatusBar = this;
    return result;
}

QNRESULT LStatusBar::DetachFromOwners()
{
    if (!mDetached) {
        mDetached = true;
        if (gProcessStatusBar == this)
            gProcessStatusBar = nullptr;
        StopAskingForIdle();
        // Unmarked before the queue lets its link go, as OwnerRCPtr does.
        if (mQueueLinked) {
            mQueueLinked = false;
            AddOwnerReferences(-1);
        }
        Shutdown();
        mQueueHold.Reset(nullptr);
    }
    return LControl::DetachFromOwners();
}

QNRESULT LStatusBar::SetStatusText(const WString& text)
{
    const RCPtr<LNotification> notification = LNotification::Create(kNidSetStatusText, StatusText::Create(text));
    if (!notification)
        return E_FAIL;
    const QNRESULT result = PostNotification(notification);
    if (QN_SUCCEEDED(result) && !mAskingForIdle) {
        mAskingForIdle = true;
        StartIdleNotifications();
    }
    return result;
}

QNRESULT LStatusBar::SetStatusTextNow(const WString& text)
{
    RCPtr<LControl> self(this);
    DeliverPostedNotifications(false);
    if (GetPostedCount() == 0)
        StopAskingForIdle();
    ShowText(text);
    if (const RCPtr<LRootWindow> root = GetRootWindow())
        root->RefreshLayout();
    return S_OK;
}

void LStatusBar::OnIdle()
{
    RCPtr<LControl> self(this);
    DeliverPostedNotifications(false);
    if (GetPostedCount() == 0)
        StopAskingForIdle();
}

void LStatusBar::StopAskingForIdle()
{
    if (!mAskingForIdle)
        return;
    mAskingForIdle = false;
    StopIdleNotifications();
}

QNRESULT LStatusBar::OnSetStatusText(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    const RCPtr<StatusText> text = DataOf<StatusText>(notification);
    if (text)
        ShowText(text->Value());
    return kHandled;
}

void LStatusBar::ShowText(const WString& text)
{
    if (const RCPtr<LLabel> label = mLabel)
        label->ChangeText(text);
}

}
