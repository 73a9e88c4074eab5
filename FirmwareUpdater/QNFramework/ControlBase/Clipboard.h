#pragma once
// LClipboard: the application's one clipboard. Text goes to the desktop's clipboard as UTF-8 so
// other programs can exchange it; any other object stays in the process, the desktop's
// clipboard then holding an empty text as the marker. It also turns the edit requests sent to
// the application center into edit commands of the focused control.
#include <cstdint>
#include <optional>

#include "QNFramework/Notification/NotificationClient.h"
#include "QNFramework/Notification/NotificationHandler.h"
#include "QNFramework/ObjectBase/TaggableObject.h"
#include "QNFramework/Runtime/WrapperStringable.h"

namespace QN {

class LControl;

// The edit commands a control may take (ControlBase/Control.h).
enum class EditCommand : int;

inline constexpr const wchar_t* kNidEditCutReq = L"NID_EDIT_CUT_REQ";
inline constexpr const wchar_t* kNidEditCopyReq = L"NID_EDIT_COPY_REQ";
inline constexpr const wchar_t* kNidEditPasteReq = L"NID_EDIT_PASTE_REQ";
inline constexpr const wchar_t* kNidEditDeleteReq = L"NID_EDIT_DELETE_REQ";

// The edit command an edit request names; none for any other id.
std::optional<EditCommand> EditCommandOfRequest(const WString& nid);

class LClipboard : public LNotificationClient {
public:
    static RCPtr<LClipboard> Create();

    // Subscribes the four edit requests at the application center; throws when one fails.
    void Initialize();
    // The content: this program's own object while nobody else changed the clipboard, else a
    // new text object of the clipboard's text; null when it holds nothing usable.
    RCPtr<LTaggableObject> GetData();
    // 0; E_FAIL when the desktop refused (the object is still kept for this program); 1 when
    // called from within itself. Null forgets the cached content only.
    QNRESULT SetData(const RCPtr<LTaggableObject>& object);
    // Whether the focused control's edit target takes `kind` now.
    bool CanPerformEdit(EditCommand kind);
    // The target's answer; 1 when nothing performed the command.
    QNRESULT OnEditRequest(EditCommand kind);
    // Another program took the clipboard: the cached content is dropped.
    void OnClipboardChanged();

    QNRESULT Receive(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification) override;
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& source, NID nid) override;

    bool IsInitialized() const { return mInitialized; }

private:
    LClipboard() = default;

    QNRESULT OnCutRequest(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);
    QNRESULT OnCopyRequest(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);
    QNRESULT OnPasteRequest(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);
    QNRESULT OnDeleteRequest(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);
    // The focused control's edit target in the topmost visible window; null when any step finds none.
    RCPtr<LControl> FindEditTarget() const;

    RCPtr<LNotificationHandler<LClipboard>> mHandler;
    // The desktop clipboard's change count at this object's last read or write.
    std::uint32_t mSequenceNumber = 0;
    bool mHasSequence = false;
    RCPtr<LTaggableObject> mContent;
    bool mInitialized = false;
    bool mBusy = false;
};

}
