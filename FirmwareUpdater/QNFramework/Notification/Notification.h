#pragma once
// LNotification: what is sent or posted, an id and an optional counted payload. Objects are
// recycled through a process-wide pool while pooling is on, so a send allocates nothing.
#include <atomic>

#include "QNFramework/Notification/NID.h"
#include "QNFramework/ObjectBase/RefCountedObject.h"

namespace QN {

class LNotification : public virtual LRefCountedObject {
public:
    // From the pool while pooling is on, else new; null for a null or empty name.
    static RCPtr<LNotification> Create(const wchar_t* name, const RCPtr<LRefCountedObject>& data = nullptr);
    static RCPtr<LNotification> CreateNew(const wchar_t* name, const RCPtr<LRefCountedObject>& data = nullptr);
    // Resets the notification and, while pooling is on, hands it to the pool.
    static void Recycle(const LNotification* notification);
    // On from the application's start-up to its destruction; off empties the pool.
    static void SetPoolingEnabled(bool on);
    static bool IsPoolingEnabled();
    static int GetPooledCount();

    // The last reference going back to the pool.
    int Release() const override;

    template <class T>
    RCPtr<T> GetDataAs() const
    {
        return RCPtr<T>::DynamicCast(data);
    }
    // From a post until the queue has delivered or discarded it.
    bool IsPosted() const { return mPosted.load(std::memory_order_acquire); }

    NID nid = nullptr;
    RCPtr<LRefCountedObject> data;

private:
    LNotification() = default;
    void Reset(NID id, const RCPtr<LRefCountedObject>& payload);
    // Id, payload and posted flag back to nothing.
    void Clear() const;

    std::atomic<bool> mPosted{false};
    mutable bool mRecycling = false;

    friend class LNotificationQueue;
};

// The payload of a notification as T; null when the notification or its payload is missing, or
// the payload is of another kind.
template <class T>
RCPtr<T> DataOf(const RCPtr<LNotification>& notification)
{
    return notification ? notification->GetDataAs<T>() : RCPtr<T>();
}

}
