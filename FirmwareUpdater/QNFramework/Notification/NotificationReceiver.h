#pragma once
// LNotificationReceiver: whatever a distributor delivers to. Distributors ignore the answer of
// Receive; Unsubscribe asks the receiver to drop its registration for one id.
#include "QNFramework/Notification/Notification.h"

namespace QN {

class LNotificationDistributor;

class LNotificationReceiver : public virtual LRefCountedObject {
public:
    // `distributor` is null for a notification handed to the receiver directly.
    virtual QNRESULT Receive(const RCPtr<LNotificationDistributor>& distributor,
                             const RCPtr<LNotification>& notification) = 0;
    virtual QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, NID nid) = 0;
};

}
