/*
 * Queues notifications from any thread in a ring guarded by the one process-wide mutex, and hands
 * them later to the queue's distributor on whichever thread calls DeliverPostedNotifications. A
 * post, made directly or through the posting receiver, claims the notification's mPosted flag,
 * records it with the distributor and enqueues it under that mutex, then calls SignalPostWake once
 * unlocked. Delivering or discarding clears the flag again, so a notification is queued at most
 * once at a time. Shutdown drops the distributor and the receiver's reference back to the queue.
 */
#include "QNFramework/Notification/NotificationQueue.h"

#include <utility>

#include "QNFramework/Notification/PostWake.h"

namespace QN {

namespace {

// Clears a flag when the scope ends, an exception from a receiver included.
class FlagScope {
public:
    explicit FlagScope(std::atomic<bool>& flag) : mFlag(flag) {}
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
    ~FlagScope() { mFlag.store(false, std::memory_order_release); }

private:
    std::atomic<bool>& mFlag;
};

}

Mutex& NotificationQueueMutex()
{
    // Allocated once and never deleted, so queues and posts still find it while static destructors
    // run.
    static auto* mutex = new Mutex;
    return *mutex;
}

// ---- the posting receiver

RCPtr<LNotificationQueue::LPostingReceiver> LNotificationQueue::LPostingReceiver::Create(LNotificationQueue* queue)
{
    RCPtr<LPostingReceiver> receiver(new LPostingReceiver);
    receiver->mQueue = queue;
    return receiver;
}

QNRESULT LNotificationQueue::LPostingReceiver::Receive(const RCPtr<LNotificationDistributor>&,
                                                       const RCPtr<LNotification>& notification)
{
    // A null notification is ignored; Receive answers S_OK in every case, even when the post
    // fails.
    if (!notification)
        return S_OK;
    // A copy waits in the queue, so the one sent goes on to the other receivers.
    RCPtr<LNotification> copy = LNotification::Create(notification->nid, notification->data);
    // Declared outside the locked block, so the displaced notifications are released only after
    // the mutex is unlocked.
    std::vector<RCPtr<LNotification>> displaced;
    QNRESULT posted = E_FAIL;
    {
        MutexLock lock(NotificationQueueMutex());
        // Null after Shutdown: posted then stays E_FAIL and no wake is signalled.
        if (mQueue)
            posted = mQueue->PostLocked(copy, displaced);
    }
    if (posted == S_OK)
        SignalPostWake();
    return S_OK;
}

QNRESULT LNotificationQueue::LPostingReceiver::Unsubscribe(const RCPtr<LNotificationDistributor>&, NID)
{
    return E_FAIL;
}

// ---- the queue

LNotificationQueue::LNotificationQueue() : mQueue(&NotificationQueueMutex())
{
    mPostingReceiver = LPostingReceiver::Create(this);
    // The receiver's reference back to this queue is an owner reference.
    AddOwnerReferences(1);
    mIdleNotification = LNotification::Create(L"NID_IDLE");
}

LNotificationQueue::~LNotificationQueue() = default;

QNRESULT LNotificationQueue::SetDistributor(const RCPtr<LNotificationDistributor>& distributor)
{
    MutexLock lock(NotificationQueueMutex());
    // Once Shutdown has cleared mPostingReceiver this fails; a null distributor is accepted with
    // S_OK but sets nothing.
    if (mDistributor || !mPostingReceiver)
        return E_FAIL;
    if (distributor)
        mDistributor = distributor;
    return S_OK;
}

RCPtr<LNotificationDistributor> LNotificationQueue::GetDistributor() const
{
    MutexLock lock(NotificationQueueMutex());
    return mDistributor;
}

bool LNotificationQueue::WantsIdleTime() const
{
    // The count and GetDistributor each lock the shared mutex on their own, so the answer may be
    // stale by the time it is used.
    if (mQueue.GetCount() > 0)
        return true;
    const RCPtr<LNotificationDistributor> distributor = GetDistributor();
    if (!distributor || !mIdleNotification)
        return false;
    const RCPtr<LNotificationDistributor::LNotificationClientPool> pool =
        distributor->GetClientPool(mIdleNotification->nid);
    return pool && pool->GetCount() > 0;
}

RCPtr<LNotificationReceiver> LNotificationQueue::GetPostingReceiver() const
{
    MutexLock lock(NotificationQueueMutex());
    return mPostingReceiver;
}

QNRESULT LNotificationQueue::PostLocked(const RCPtr<LNotification>& notification,
                                        std::vector<RCPtr<LNotification>>& displaced)
{
    if (!notification)
        return E_INVALIDARG;
    // Claimed in one step, so two threads posting one notification cannot both queue it.
    if (notification->mPosted.exchange(true, std::memory_order_acq_rel))
        return E_INVALIDARG;
    // The claim is undone so the same notification can be posted again once a distributor is set.
    if (!mDistributor) {
        notification->mPosted.store(false, std::memory_order_release);
        return E_FAIL;
    }
    mDistributor->RecordPosted(notification, displaced);
    mQueue.Enqueue(notification);
    return S_OK;
}

QNRESULT LNotificationQueue::PostNotification(const RCPtr<LNotification>& notification)
{
    std::vector<RCPtr<LNotification>> displaced;
    QNRESULT posted;
    {
        MutexLock lock(NotificationQueueMutex());
        posted = PostLocked(notification, displaced);
    }
    if (posted == S_OK)
        SignalPostWake();
    return posted;
}

bool LNotificationQueue::DeliverPostedNotifications(bool sendIdle)
{
    RCPtr<LNotificationDistributor> distributor = GetDistributor();
    // A reentrant call from a receiver sees mBusy set and skips the loop, yet still sends the idle
    // notification when asked.
    if (distributor && !mBusy.exchange(true, std::memory_order_acq_rel)) {
        FlagScope busy(mBusy);
        // Only what is queued now: posts made by the receivers wait for the next call.
        for (int count = mQueue.GetCount(); count > 0; --count) {
            RCPtr<LNotification> notification = mQueue.TryDequeue();
            if (!notification)
                break; // a receiver discarded the rest
            // mPosted stays set until the send returns, so reposting the same notification from a
            // receiver gets E_INVALIDARG.
            FlagScope posted(notification->mPosted);
            distributor->SendNotification(notification);
        }
    }
    if (sendIdle && distributor)
        distributor->SendNotification(mIdleNotification);
    return mQueue.GetCount() != 0;
}

bool LNotificationQueue::DiscardPostedNotifications()
{
    for (int count = mQueue.GetCount(); count > 0; --count) {
        RCPtr<LNotification> notification = mQueue.TryDequeue();
        if (!notification)
            break;
        // Clearing the flag lets a discarded notification be posted again; no distributor is
        // needed here.
        notification->mPosted.store(false, std::memory_order_release);
    }
    return mQueue.GetCount() != 0;
}

void LNotificationQueue::Shutdown()
{
    DiscardPostedNotifications();
    RCPtr<LNotificationDistributor> distributor;
    RCPtr<LPostingReceiver> receiver;
    RCPtr<LNotificationQueue> backReference;
    {
        MutexLock lock(NotificationQueueMutex());
        // The links are moved into locals under the lock, so their releases run after the mutex is
        // unlocked, when the locals go out of scope.
        distributor = std::move(mDistributor);
        receiver = std::move(mPostingReceiver);
        if (receiver)
            backReference = std::move(receiver->mQueue);
    }
    // The owner mark goes before the reference, so dropping it cannot look like the last
    // outside reference going.
    if (backReference)
        AddOwnerReferences(-1);
}

}
