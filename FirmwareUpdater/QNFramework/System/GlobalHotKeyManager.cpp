#include "QNFramework/System/GlobalHotKeyManager.h"

#include "QNFramework/Notification/NotificationDistributor.h"

namespace QN {

RCPtr<LGlobalHotKeyManager> LGlobalHotKeyManager::Create(const RCPtr<LNotificationReceiver>& receiver)
{
    return RCPtr<LGlobalHotKeyManager>(new LGlobalHotKeyManager(receiver));
}

QNRESULT LGlobalHotKeyManager::ProcessKey(const KeyCode& key)
{
    const NID nid = mHotKeys.FindNotification(key);
    if (!nid || !*nid)
        return S_FALSE;
    // The key counts as handled even when its notification is lost (the queue shut down).
    if (mReceiver)
        mReceiver->Receive(nullptr, LNotification::Create(nid));
    return S_OK;
}

}
