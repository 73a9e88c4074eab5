/*
 * Creates a center that is its own queue's distributor, and undoes that self-reference when the
 * center is detached.
 */
#include "QNFramework/Notification/NotificationCenter.h"

namespace QN {

RCPtr<LNotificationCenter> LNotificationCenter::Create(const wchar_t* name)
{
    RCPtr<LNotificationCenter> center(new LNotificationCenter(name ? name : L""));
    if (center->SetDistributor(center) == S_OK) {
        // Its reference to itself as its queue's distributor is an owner reference.
        center->AddOwnerReferences(1);
        center->mHoldsItself = true;
    }
    return center;
}

QNRESULT LNotificationCenter::DetachFromOwners()
{
    DisconnectAllClients();
    Shutdown();
    if (mHoldsItself) {
        mHoldsItself = false;
        AddOwnerReferences(-1);
    }
    // S_OK only when no owner reference remains and the caller holds the last reference.
    return GetOwnerRefCount() == 0 && GetRefCount() == 1 ? S_OK : E_FAIL;
}

}
