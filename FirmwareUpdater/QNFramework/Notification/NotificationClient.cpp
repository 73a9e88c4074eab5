/*
 * Tracks a client's subscriptions. Each new registration adds one owner reference to the client
 * and one to the subscription count, and each distributor it registered with goes into a list
 * once. RemoveSubscription and UnsubscribeAll undo this, and a distributor is forgotten once none
 * of its pools holds the client.
 */
#include "QNFramework/Notification/NotificationClient.h"

#include <algorithm>

namespace QN {

QNRESULT LNotificationClient::Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    return S_OK;
}

QNRESULT LNotificationClient::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, NID nid)
{
    return RemoveSubscription(distributor, nid);
}

NID LNotificationClient::Subscribe(const RCPtr<LNotificationDistributor>& distributor, const wchar_t* name,
                                   int flags)
{
    NID nid = GetNID(name);
    if (!distributor || !nid)
        return nullptr;
    QNRESULT added = distributor->AddClient(RCPtr<LNotificationReceiver>(this), nid, flags);
    // S_OK comes back only for a new registration; a repeat returns S_FALSE and only changes the
    // flags, so it takes no reference here.
    if (added == S_OK) {
        // The registration's reference to this client is an owner reference.
        AddOwnerReferences(1);
        ++mSubscriptionCount;
    }
    // A repeat also succeeds, so the find keeps each distributor in the list only once.
    if (QN_SUCCEEDED(added) &&
        std::find(mDistributors.begin(), mDistributors.end(), distributor.Get()) == mDistributors.end())
        mDistributors.push_back(distributor.Get());
    return nid;
}

QNRESULT LNotificationClient::RemoveSubscription(const RCPtr<LNotificationDistributor>& distributor,
                                                 const wchar_t* nid)
{
    // With nothing subscribed this answers S_FALSE before the arguments are even checked.
    if (mSubscriptionCount == 0)
        return S_FALSE;
    if (!distributor || !nid)
        return E_INVALIDARG;
    RCPtr<LNotificationReceiver> self(this);
    QNRESULT removed = distributor->RemoveClient(self, nid);
    if (removed != S_OK)
        return removed;
    AddOwnerReferences(-1);
    --mSubscriptionCount;
    // The distributor may still hold this client under another id, in which case it stays listed.
    if (!distributor->IsClientRegistered(self))
        ForgetDistributor(distributor.Get());
    return S_OK;
}

int LNotificationClient::UnsubscribeAll()
{
    if (mSubscriptionCount < 1)
        return 0;
    RCPtr<LNotificationReceiver> self(this);
    AddOwnerReferences(-mSubscriptionCount);
    int removed = 0;
    while (!mDistributors.empty()) {
        // Counted for the call: removing the last registration may free the distributor.
        RCPtr<LNotificationDistributor> distributor(mDistributors.back());
        mDistributors.pop_back();
        // RemoveClientFromAll returns E_INVALIDARG, a negative int, for a null client; the max
        // makes such a failure count as 0.
        removed += std::max(0, distributor->RemoveClientFromAll(self));
    }
    mSubscriptionCount = 0;
    return removed;
}

void LNotificationClient::ForgetDistributor(const LNotificationDistributor* distributor)
{
    auto found = std::find(mDistributors.begin(), mDistributors.end(), distributor);
    if (found != mDistributors.end())
        mDistributors.erase(found);
}

QNRESULT LNotificationClient::DetachFromOwners()
{
    UnsubscribeAll();
    // S_OK only when no owner references and exactly one reference remain after leaving
    // everything.
    return GetOwnerRefCount() == 0 && GetRefCount() == 1 ? S_OK : E_FAIL;
}

}
