/*
 * Keeps the named centers in a list under mLock and drives the idle drain over them. Each drain or
 * idle query copies the list under the lock and then calls the centers outside it, so delivery
 * never runs with mLock held. RunIdlePeriod repeats passes while something stays queued, up to
 * kMaxIdlePasses.
 */
#include "QNFramework/Notification/NotificationCenterManager.h"

#include <vector>

#include "QNFramework/Notification/PostWake.h"
#include "QNFramework/Runtime/FrameworkGlobals.h"

namespace QN {

RCPtr<LNotificationCenterManager> LNotificationCenterManager::Create()
{
    return RCPtr<LNotificationCenterManager>(new LNotificationCenterManager);
}

RCPtr<LNotificationCenterManager> LNotificationCenterManager::GetInstance()
{
    return GetFrameworkGlobals().mNotificationCenterManager.GetOrCreate(&LNotificationCenterManager::Create);
}

RCPtr<LNotificationCenter> LNotificationCenterManager::FindNotificationCenter(const wchar_t* name) const
{
    if (!name || !*name)
        return nullptr;
    MutexLock lock(mLock);
    for (int i = 0; i < mCenters.GetCount(); ++i) {
        const RCPtr<LNotificationCenter>& center = *mCenters.GetAt(i);
        if (center->GetName() == name)
            return center;
    }
    return nullptr;
}

RCPtr<LNotificationCenter> LNotificationCenterManager::GetNotificationCenter(const wchar_t* name)
{
    if (!name || !*name)
        return nullptr;
    MutexLock lock(mLock);
    // The lookup and the add happen under one hold of mLock, so two callers asking for the same
    // name get one center; FindNotificationCenter takes mLock again while it is already held.
    if (RCPtr<LNotificationCenter> found = FindNotificationCenter(name))
        return found;
    RCPtr<LNotificationCenter> center = LNotificationCenter::Create(name);
    mCenters.AddItem(center);
    return center;
}

bool LNotificationCenterManager::DeliverAllPostedNotifications(bool sendIdle)
{
    // The pending wake is cleared before the drain, so a post that arrives during this drain can
    // wake the loop again.
    ClearPostWakePending();
    std::vector<RCPtr<LNotificationCenter>> centers;
    {
        MutexLock lock(mLock);
        // The copy runs from last to first, so the most recently created center delivers first.
        for (int i = mCenters.GetCount() - 1; i >= 0; --i)
            centers.push_back(*mCenters.GetAt(i));
    }
    bool stillQueued = false;
    for (const RCPtr<LNotificationCenter>& center : centers) {
        // Every center gets its pass even after an earlier one reports work left.
        if (center->DeliverPostedNotifications(sendIdle))
            stillQueued = true;
    }
    return stillQueued;
}

bool LNotificationCenterManager::WantsIdleTime() const
{
    std::vector<RCPtr<LNotificationCenter>> centers;
    {
        MutexLock lock(mLock);
        for (int i = 0; i < mCenters.GetCount(); ++i)
            centers.push_back(*mCenters.GetAt(i));
    }
    for (const RCPtr<LNotificationCenter>& center : centers)
        if (center->WantsIdleTime())
            return true;
    return false;
}

void LNotificationCenterManager::SetWakeCallback(std::function<void()> wake)
{
    SetPostWakeCallback(std::move(wake));
}

RCPtr<LNotificationCenter> GetDefaultNotificationCenter()
{
    return LNotificationCenterManager::GetInstance()->GetNotificationCenter(L"application");
}

bool ProcessNotificationIdle(bool firstPass)
{
    return LNotificationCenterManager::GetInstance()->DeliverAllPostedNotifications(firstPass);
}

int RunIdlePeriod(const std::function<bool(bool firstPass)>& pass)
{
    int passes = 0;
    for (;;) {
        // Only pass 0 is a first pass. Example: if every pass reports work left,
        // WantsAnotherIdlePass(true, 0) and (true, 1) ask for more, (true, 2) does not because
        // kMaxIdlePasses is 3, and the call returns 3.
        bool stillQueued = pass(passes == 0);
        if (!WantsAnotherIdlePass(stillQueued, passes++))
            return passes;
    }
}

}
