#pragma once
// LNotificationCenter: a named distributor that is also its own queue, so that whatever is
// posted to it is delivered to its own receivers when the queues are drained.
#include "QNFramework/Notification/NotificationQueue.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LNotificationCenter : public LNotificationDistributor, public LNotificationQueue {
public:
    static RCPtr<LNotificationCenter> Create(const wchar_t* name);

    const StringT<wchar_t, char>& GetName() const { return mName; }
    // Once only its registrations and its own links hold it: disconnects everybody and shuts
    // the queue down, so that it can go.
    QNRESULT DetachFromOwners() override;

private:
    explicit LNotificationCenter(const wchar_t* name) : mName(name) {}

    StringT<wchar_t, char> mName;
    bool mHoldsItself = false;
};

}
