#pragma once
// What the engine tests share: a log of the engine's posted notifications, delivered when the
// test drains the application's center, and a few helpers for states and images.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/UpdateEngineInterface.h"
#include "QNFramework/Notification/NotificationCenterManager.h"

namespace EngineTest {

using namespace QN;
using Engine = LUpdateEngineInterface;

// One posted notification as the window would see it.
struct Posted {
    std::wstring name;
    int newState = -1;
    int oldState = -1;
    double fraction = -1;
    std::int32_t secondsRemaining = 0;
    bool estimate = false;
    bool success = false;
};

// A state change, as "new<-old", for tables of expected changes.
struct Change {
    int newState;
    int oldState;
    bool operator==(const Change&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Change& c)
{
    return out << c.newState << "<-" << c.oldState;
}

class PostLog : public LNotificationReceiver {
public:
    static RCPtr<PostLog> Create() { return RCPtr<PostLog>(new PostLog); }

    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        Posted posted;
        posted.name = GetNIDName(notification->nid).GetBuffer();
        if (auto d = notification->GetDataAs<LDeviceStateChangeNotificationData>()) {
            posted.newState = d->newState;
            posted.oldState = d->oldState;
        } else if (auto f = notification->GetDataAs<LFirmwareFileStateChangeNotificationData>()) {
            posted.newState = f->newState;
            posted.oldState = f->oldState;
        } else if (auto p = notification->GetDataAs<LFirmwareUpdateProgressNotificationData>()) {
            posted.fraction = p->fraction;
            posted.secondsRemaining = p->secondsRemaining;
            posted.estimate = p->estimateTimeRemaining;
        } else if (auto c = notification->GetDataAs<LFirmwareUpdateCompletedNotificationData>()) {
            posted.success = c->success;
        }
        EXPECT_TRUE(notification->IsPosted());
        std::lock_guard lock(mMutex);
        mPosted.push_back(posted);
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, NID nid) override
    {
        return distributor->RemoveClient(RCPtr<LNotificationReceiver>(this), nid);
    }

    // Delivers what was posted so far and hands it over, forgetting it.
    std::vector<Posted> Drain()
    {
        while (LNotificationCenterManager::GetInstance()->DeliverAllPostedNotifications(false)) {
        }
        std::lock_guard lock(mMutex);
        return std::exchange(mPosted, {});
    }

    // Drains as posts wake it until `name` has come (or ten seconds pass); all that came.
    std::vector<Posted> DrainUntil(const wchar_t* name)
    {
        std::vector<Posted> all;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const std::uint64_t seen = Wakes();
            for (Posted& p : Drain())
                all.push_back(std::move(p));
            for (const Posted& p : all)
                if (p.name == name)
                    return all;
            std::unique_lock lock(mMutex);
            if (!mWoken.wait_until(lock, deadline, [&] { return mWakes != seen; }))
                return all;
        }
    }

    // The post wake-up, as the run loop gets it.
    void Wake()
    {
        std::lock_guard lock(mMutex);
        ++mWakes;
        mWoken.notify_all();
    }

    std::vector<Change> DrainChanges(const wchar_t* name = kNidDeviceStateChange)
    {
        std::vector<Change> changes;
        for (const Posted& p : Drain())
            if (p.name == name)
                changes.push_back({p.newState, p.oldState});
        return changes;
    }

private:
    PostLog() = default;
    std::uint64_t Wakes()
    {
        std::lock_guard lock(mMutex);
        return mWakes;
    }

    std::mutex mMutex;
    std::condition_variable mWoken;
    std::uint64_t mWakes = 0;
    std::vector<Posted> mPosted;
};

inline const wchar_t* const kEngineNids[] = {kNidDeviceStateChange, kNidFirmwareFileStateChange,
                                             kNidFoundDeviceListChange, kNidFirmwareUpdateProgress,
                                             kNidFirmwareUpdateCompleted};

// Subscribes a log to the application's center for every engine notification; starts and ends
// with an empty queue.
class PostingFixture : public ::testing::Test {
protected:
    PostingFixture()
    {
        center = GetDefaultNotificationCenter();
        center->DiscardPostedNotifications();
        for (const wchar_t* nid : kEngineNids)
            center->AddClient(RCPtr<LNotificationReceiver>(posts), nid);
        LNotificationCenterManager::SetWakeCallback([log = posts] { log->Wake(); });
    }
    ~PostingFixture() override
    {
        LNotificationCenterManager::SetWakeCallback(nullptr);
        center->DiscardPostedNotifications();
        center->RemoveClientFromAll(RCPtr<LNotificationReceiver>(posts));
    }

    static int Count(const std::vector<Posted>& posted, const wchar_t* name)
    {
        int n = 0;
        for (const Posted& p : posted)
            n += p.name == name;
        return n;
    }

    RCPtr<LNotificationCenter> center;
    RCPtr<PostLog> posts = PostLog::Create();
};

}
