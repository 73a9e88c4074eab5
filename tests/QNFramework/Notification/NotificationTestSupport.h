#pragma once
// Receivers for the notification tests: each records what it hears in a shared log and may
// run an action inside Receive.
#include <functional>
#include <string>
#include <vector>

#include "QNFramework/Notification/NotificationClient.h"
#include "support/Text.h"

namespace QNTest {

using namespace QN;

using Log = std::vector<std::string>;

// Logs "<name>" for every notification; a receiver asked to leave removes itself.
class Recorder : public LNotificationReceiver {
public:
    using Action = std::function<void(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)>;

    static RCPtr<Recorder> Create(std::string name, Log& log) { return RCPtr<Recorder>(new Recorder(std::move(name), log)); }

    QNRESULT Receive(const RCPtr<LNotificationDistributor>& distributor,
                     const RCPtr<LNotification>& notification) override
    {
        mLog.push_back(mName);
        heard.push_back(notification);
        if (action)
            action(distributor, notification);
        return S_OK;
    }

    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, NID nid) override
    {
        return distributor->RemoveClient(RCPtr<LNotificationReceiver>(this), nid);
    }

    Action action;
    std::vector<RCPtr<LNotification>> heard;

private:
    Recorder(std::string name, Log& log) : mName(std::move(name)), mLog(log) {}

    std::string mName;
    Log& mLog;
};

// A plain counted payload that tells when it goes.
class Payload : public virtual LRefCountedObject {
public:
    static RCPtr<Payload> Create(int value, bool* destroyed = nullptr)
    {
        return RCPtr<Payload>(new Payload(value, destroyed));
    }
    ~Payload() override
    {
        if (mDestroyed)
            *mDestroyed = true;
    }
    int value;

private:
    Payload(int carried, bool* destroyed) : value(carried), mDestroyed(destroyed) {}
    bool* mDestroyed;
};

}
