#pragma once
// The receive rule of every class with handler tables of its own: nothing is handled before
// the owner is created; then each level, from the most derived class to the base, is asked
// until one answers non-zero (a level that answers 0 lets its base see the notification too).
#include <atomic>

#include "QNFramework/Notification/NotificationHandler.h"

namespace QN {

// Set by the owner's create function once its initialisation has finished.
class CreatedFlag {
public:
    void Set() { mSet.store(true, std::memory_order_release); }
    bool IsSet() const { return mSet.load(std::memory_order_acquire); }

private:
    std::atomic<bool> mSet{false};
};

// `levels` from the most derived class to the base; a null table passes the notification on.
template <class... Owners>
QNRESULT ReceiveThroughChain(const CreatedFlag& created, const RCPtr<LNotificationDistributor>& distributor,
                             const RCPtr<LNotification>& notification,
                             const RCPtr<LNotificationHandler<Owners>>&... levels)
{
    if (!created.IsSet())
        return 0;
    QNRESULT answer = 0;
    auto ask = [&](const auto& level) {
        answer = level ? level->HandleNotification(distributor, notification) : 0;
        return answer != 0;
    };
    (ask(levels) || ...);
    return answer;
}

// Drops the entry of every level, then the client's registration, whose result it returns.
template <class... Owners>
QNRESULT UnsubscribeThroughChain(LNotificationClient& client, const RCPtr<LNotificationDistributor>& distributor,
                                 NID nid, const RCPtr<LNotificationHandler<Owners>>&... levels)
{
    ((levels ? levels->RemoveHandler(distributor, nid) : false), ...);
    return client.RemoveSubscription(distributor, nid);
}

}
