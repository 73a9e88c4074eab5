#pragma once
// LNotificationClient: a receiver that remembers where it subscribed, so that it can leave
// everything at once; it is also a distributor of its own (controls send from themselves).
#include <vector>

#include "QNFramework/Notification/NotificationDistributor.h"

namespace QN {

class LNotificationClient : public virtual LNotificationReceiver, public virtual LNotificationDistributor {
public:
    QNRESULT Receive(const RCPtr<LNotificationDistributor>& distributor,
                     const RCPtr<LNotification>& notification) override;
    // Forwards to RemoveSubscription.
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, NID nid) override;
    // Leaves every distributor once only the registrations hold this client.
    QNRESULT DetachFromOwners() override;

    // The id, or null for a null distributor or a name that makes no id. A repeated
    // subscription only changes the flags.
    NID Subscribe(const RCPtr<LNotificationDistributor>& distributor, const wchar_t* name, int flags = 0);
    // 1 when there was nothing to remove.
    QNRESULT RemoveSubscription(const RCPtr<LNotificationDistributor>& distributor, const wchar_t* nid);
    // The number of registrations removed.
    int UnsubscribeAll();
    int GetSubscriptionCount() const { return mSubscriptionCount; }

private:
    void ForgetDistributor(const LNotificationDistributor* distributor);

    int mSubscriptionCount = 0;
    // Not counted: each registration already holds its distributor.
    std::vector<LNotificationDistributor*> mDistributors;
};

}
