#pragma once
// LGlobalHotKeyManager: the hot keys of the application or of one root window, the last stop of
// a key that no control handled. A bound key's notification goes to a posting receiver, so it is
// delivered at the next idle, after the key handling has returned.
#include "QNFramework/Notification/NotificationReceiver.h"
#include "QNFramework/System/HotKeyMap.h"

namespace QN {

class LGlobalHotKeyManager : public virtual LRefCountedObject {
public:
    static RCPtr<LGlobalHotKeyManager> Create(const RCPtr<LNotificationReceiver>& receiver);

    // S_OK when the key is bound and its notification (without data) was handed on, also when
    // the receiver could not post it; S_FALSE when the key is not bound.
    QNRESULT ProcessKey(const KeyCode& key);

    HotKeyMap& GetHotKeys() { return mHotKeys; }
    const HotKeyMap& GetHotKeys() const { return mHotKeys; }
    const RCPtr<LNotificationReceiver>& GetReceiver() const { return mReceiver; }

private:
    explicit LGlobalHotKeyManager(const RCPtr<LNotificationReceiver>& receiver) : mReceiver(receiver) {}

    HotKeyMap mHotKeys;
    RCPtr<LNotificationReceiver> mReceiver;
};

}
