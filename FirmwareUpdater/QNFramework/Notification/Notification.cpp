#include "QNFramework/Notification/Notification.h"

#include <utility>

#include <vector>

namespace QN {

namespace {

std::atomic<bool> gPoolingEnabled{false};

// The notifications nobody holds, the last recycled at the back. A vector keeps its room,
// so the steady state of recycling allocates nothing. Never destroyed, like the lock that
// guards it: notifications die on late threads too.
std::vector<RCPtr<LNotification>>& Pool()
{
    static auto* pool = new std::vector<RCPtr<LNotification>>;
    return *pool;
}

}

RCPtr<LNotification> LNotification::CreateNew(const wchar_t* name, const RCPtr<LRefCountedObject>& data)
{
    NID id = GetNID(name);
    if (!id)
        return nullptr;
    RCPtr<LNotification> notification(new LNotification);
    notification->Reset(id, data);
    return notification;
}

RCPtr<LNotification> LNotification::Create(const wchar_t* name, const RCPtr<LRefCountedObject>& data)
{
    if (!gPoolingEnabled.load(std::memory_order_acquire))
        return CreateNew(name, data);
    NID id = GetNID(name);
    if (!id)
        return nullptr;
    RCPtr<LNotification> notification;
    {
        MutexLock lock(NotificationLock());
        if (!Pool().empty()) {
            notification = std::move(Pool().back());
            Pool().pop_back();
        }
    }
    if (!notification)
        return CreateNew(id, data);
    // Taken out of the pool it is ours alone; nothing of its last use survives.
    notification->Reset(id, data);
    return notification;
}

void LNotification::Reset(NID id, const RCPtr<LRefCountedObject>& payload)
{
    nid = id;
    data = payload;
    mPosted.store(false, std::memory_order_release);
}

void LNotification::Clear() const
{
    auto* self = const_cast<LNotification*>(this);
    // The payload goes at once, outside the lock: its destructor may do anything.
    RCPtr<LRefCountedObject> payload = std::move(self->data);
    self->nid = nullptr;
    self->mPosted.store(false, std::memory_order_release);
}

void LNotification::Recycle(const LNotification* notification)
{
    if (!notification)
        return;
    notification->Clear();
    if (!gPoolingEnabled.load(std::memory_order_acquire))
        return;
    MutexLock lock(NotificationLock());
    Pool().emplace_back(const_cast<LNotification*>(notification));
}

int LNotification::Release() const
{
    if (mRecycling || GetRefCount() != 1)
        return LRefCountedObject::Release();
    // The last reference: nobody else sees the object until the pool hands it out again,
    // and the pool does that only under the lock, after this release is complete.
    mRecycling = true;
    Clear();
    if (!gPoolingEnabled.load(std::memory_order_acquire)) {
        mRecycling = false;
        return LRefCountedObject::Release();
    }
    MutexLock lock(NotificationLock());
    Pool().emplace_back(const_cast<LNotification*>(this));
    mRecycling = false;
    return LRefCountedObject::Release();
}

void LNotification::SetPoolingEnabled(bool on)
{
    gPoolingEnabled.store(on, std::memory_order_release);
    if (on)
        return;
    std::vector<RCPtr<LNotification>> pooled;
    {
        MutexLock lock(NotificationLock());
        pooled.swap(Pool());
    }
}

bool LNotification::IsPoolingEnabled()
{
    return gPoolingEnabled.load(std::memory_order_acquire);
}

int LNotification::GetPooledCount()
{
    MutexLock lock(NotificationLock());
    return static_cast<int>(Pool().size());
}

}
