#pragma once
// LNotificationCenterManager: the process-wide set of named notification centers ("application"
// is the common hub) and the idle drain that delivers what was posted to them.
#include <functional>

#include "QNFramework/Notification/NotificationCenter.h"

namespace QN {

class LNotificationCenterManager : public virtual LRefCountedObject {
public:
    static RCPtr<LNotificationCenterManager> Create();
    // Made on first use and kept in FrameworkGlobals; the application releases it.
    static RCPtr<LNotificationCenterManager> GetInstance();

    // Created on first use; null for a null or empty name. Names are compared exactly.
    RCPtr<LNotificationCenter> GetNotificationCenter(const wchar_t* name);
    RCPtr<LNotificationCenter> FindNotificationCenter(const wchar_t* name) const;
    // Every center from the last to the first; true while any still holds notifications.
    bool DeliverAllPostedNotifications(bool sendIdle);
    // Whether a center has work for an idle pass (LNotificationQueue::WantsIdleTime).
    bool WantsIdleTime() const;

    // Called after a post from any thread (once per drain cycle) so that the UI loop wakes up
    // at once; null removes it. It must neither post nor drain.
    static void SetWakeCallback(std::function<void()> wake);

private:
    LNotificationCenterManager() = default;

    mutable Mutex mLock;
    RCPtrArray<LNotificationCenter, 1, 0> mCenters;
};

RCPtr<LNotificationCenter> GetDefaultNotificationCenter();

// The passes of one idle period: "NID_IDLE" goes out on the first pass only, and another pass
// follows only while something is still queued and fewer than kMaxIdlePasses have run.
inline constexpr int kMaxIdlePasses = 3;

// One pass over every center; true while something is still queued.
bool ProcessNotificationIdle(bool firstPass);
// Whether the pass numbered `pass` (0 first) asks for another, given its result.
inline bool WantsAnotherIdlePass(bool stillQueued, int pass)
{
    return stillQueued && pass < kMaxIdlePasses - 1;
}
// Runs the passes of one idle period with `pass` (ProcessNotificationIdle unless the shell
// adds its root windows); returns how many ran.
int RunIdlePeriod(const std::function<bool(bool firstPass)>& pass = ProcessNotificationIdle);

}
