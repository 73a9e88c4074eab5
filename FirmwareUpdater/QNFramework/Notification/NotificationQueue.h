#pragma once
// LNotificationQueue: notifications posted from any thread, delivered later through the
// queue's distributor on the thread that drains it (the UI thread), in posting order.
#include <atomic>
#include <vector>

#include "QNFramework/Notification/NotificationDistributor.h"
#include "QNFramework/Notification/RCPtrQueue.h"

namespace QN {

// Shared by every notification queue; guards the rings and the queues' links. Lives to the
// end of the process.
Mutex& NotificationQueueMutex();

class LNotificationQueue : public virtual LRefCountedObject {
public:
    class LPostingReceiver;
    using Ring = RCPtrQueue<LNotification, 256>;

    LNotificationQueue();
    ~LNotificationQueue() override;

    // E_FAIL when a distributor is set already or the queue was shut down.
    QNRESULT SetDistributor(const RCPtr<LNotificationDistributor>& distributor);
    // E_INVALIDARG for a null or already posted notification, E_FAIL without a distributor.
    QNRESULT PostNotification(const RCPtr<LNotification>& notification);
    // Sends what was queued when the call began ("NID_IDLE" after it when asked); a call made
    // while the queue delivers delivers nothing. true while notifications remain queued.
    bool DeliverPostedNotifications(bool sendIdle);
    // Drops what was queued when the call began. true while notifications remain queued.
    bool DiscardPostedNotifications();
    // A receiver whose Receive posts a copy of what it is handed to this queue.
    RCPtr<LNotificationReceiver> GetPostingReceiver() const;
    // Discards the queue and cuts its links; later posts fail with E_FAIL.
    void Shutdown();
    int GetPostedCount() const { return mQueue.GetCount(); }
    // Whether an idle pass has work here: notifications wait, or the distributor has receivers
    // of "NID_IDLE". Any thread.
    bool WantsIdleTime() const;
    int GetSlotCount() const { return mQueue.GetSlotCount(); }

private:
    // Under NotificationQueueMutex. The replaced latest notifications go to `displaced`.
    QNRESULT PostLocked(const RCPtr<LNotification>& notification, std::vector<RCPtr<LNotification>>& displaced);
    RCPtr<LNotificationDistributor> GetDistributor() const;

    std::atomic<bool> mBusy{false};
    Ring mQueue;
    RCPtr<LNotificationDistributor> mDistributor;
    RCPtr<LPostingReceiver> mPostingReceiver;
    RCPtr<LNotification> mIdleNotification;
};

class LNotificationQueue::LPostingReceiver : public LNotificationReceiver {
public:
    static RCPtr<LPostingReceiver> Create(LNotificationQueue* queue);

    QNRESULT Receive(const RCPtr<LNotificationDistributor>& distributor,
                     const RCPtr<LNotification>& notification) override;
    // A posting receiver is never asked to leave: E_FAIL.
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, NID nid) override;

private:
    friend class LNotificationQueue;
    // Null after the queue's shutdown. Guarded by NotificationQueueMutex.
    RCPtr<LNotificationQueue> mQueue;
};

}
