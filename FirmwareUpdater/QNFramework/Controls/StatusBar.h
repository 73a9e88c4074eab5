#pragma once
// LStatusBar ("Framework.StatusBar"): the window's status line, its text shown in the child label
// "label1". A deferred text is posted to the bar's own queue and shown at the next idle pass
// (of a burst, only the last); an immediate one is shown at once. The bar is the process's
// status bar from its Initialize until it is let go; the application's status texts go to it.
#include "QNFramework/Controls/Label.h"
#include "QNFramework/Controls/StockControl.h"
#include "QNFramework/Notification/NotificationQueue.h"
#include "QNFramework/ObjectBase/OwnerRCPtr.h"

namespace QN {

inline constexpr const wchar_t* kNidSetStatusText = L"NID_SET_STATUS_TEXT";

class LStatusBar : public LStockControl<LStatusBar, LControl>, private LNotificationQueue {
public:
    LStatusBar(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}
    ~LStatusBar() override;

    // The status bar of the process; null while there is none.
    static RCPtr<LStatusBar> GetProcessStatusBar();

    QNRESULT ReadCreateParameters() override;
    // The base's result, whatever else happens.
    QNRESULT Initialize() override;
    QNRESULT PostInitialize() override { return S_OK; }
    void OnIdle() override;
    // Leaves the process, shuts its queue and gives back its references on itself.
    QNRESULT DetachFromOwners() override;

    // Posted: shown at the next idle pass unless a later text replaces it first.
    QNRESULT SetStatusText(const WString& text);
    // Shown now, after whatever was posted (so an older deferred text cannot follow it).
    QNRESULT SetStatusTextNow(const WString& text);
    // "label1"'s own text from the skin.
    WString GetDefaultText() const { return mDefaultText; }

    const RCPtr<LLabel>& GetLabel() const { return mLabel; }
    bool IsAskingForIdle() const { return mAskingForIdle; }

private:
    QNRESULT OnSetStatusText(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    void ShowText(const WString& text);
    void StopAskingForIdle();

    RCPtr<LLabel> mLabel;
    WString mDefaultText;
    // The queue's hold on the bar; an owner reference, so a bar nobody else holds is freed.
    OwnerRCPtr<LStatusBar> mQueueHold;
    bool mQueueLinked = false;
    bool mDetached = false;
    // Idle passes are wanted only while a text waits in the queue.
    bool mAskingForIdle = false;
};

}
