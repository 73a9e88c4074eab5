#pragma once
// LNotificationDistributor: a source of notifications. Receivers register per id; a send
// calls them at once on the sending thread, from the last registered to the first.
#include <atomic>
#include <vector>

#include "QNFramework/Notification/NotificationReceiver.h"
#include "QNFramework/Threads/Mutex.h"
#include "QNFramework/Utilities/Storage/RCPtrArray.h"

namespace QN {

class LNotificationDistributor : public virtual LRefCountedObject {
public:
    class LNotificationRegisteredClientInfo;
    class LNotificationClientPool;

    // Registration flag: called only for the notification posted last for the id.
    static constexpr int kLatestOnly = 1;

    static RCPtr<LNotificationDistributor> Create();
    LNotificationDistributor() = default;
    ~LNotificationDistributor() override;

    // 0 for a new registration; 1 when the client was registered already (only its flags
    // change) or the name makes no id.
    QNRESULT AddClient(const RCPtr<LNotificationReceiver>& client, const wchar_t* name, int flags = 0);
    // 1 when there was no such registration.
    QNRESULT RemoveClient(const RCPtr<LNotificationReceiver>& client, const wchar_t* name);
    // The number of registrations removed.
    int RemoveClientFromAll(const RCPtr<LNotificationReceiver>& client);
    // 1 when nobody is registered for the notification's id.
    QNRESULT SendNotification(const RCPtr<LNotification>& notification);
    // Asks every registered client to unsubscribe.
    QNRESULT DisconnectAllClients();

    RCPtr<LNotificationClientPool> GetClientPool(NID nid) const;
    QNRESULT GetClientFlags(const RCPtr<LNotificationReceiver>& client, const wchar_t* name, int* flags) const;
    bool IsClientRegistered(const RCPtr<LNotificationReceiver>& client) const;
    int GetClientCount() const;

private:
    friend class LNotificationQueue;
    // A post: `notification` becomes the latest of every latest-only registration for its
    // id. What it replaces goes to `displaced`, to be released outside every lock.
    void RecordPosted(const RCPtr<LNotification>& notification, std::vector<RCPtr<LNotification>>& displaced);
    RCPtr<LNotificationClientPool> FindPool(NID nid) const;
    RCPtr<LNotificationRegisteredClientInfo> TakeRegistration(NID nid, const RCPtr<LNotificationReceiver>& client);
    void DropRegistration();

    // Guards the pool list and the count: workers read the pools when they post.
    mutable Mutex mLock;
    RCPtrArray<LNotificationClientPool, 1, 0> mPools;
    int mClientCount = 0;
    // Set for good by the first latest-only registration; until then a post looks at nothing.
    std::atomic<bool> mHasLatestOnly{false};
};

class LNotificationDistributor::LNotificationRegisteredClientInfo : public virtual LRefCountedObject {
public:
    static RCPtr<LNotificationRegisteredClientInfo> Create(const RCPtr<LNotificationReceiver>& client, int flags);

    RCPtr<LNotificationReceiver> client;
    // The notification last posted for the id while the registration is latest-only.
    RCPtr<LNotification> latest;
    int flags = 0;
};

// The registrations for one id, in order of registration.
class LNotificationDistributor::LNotificationClientPool : public virtual LRefCountedObject {
public:
    static RCPtr<LNotificationClientPool> Create(NID nid);

    NID GetId() const { return mNid; }
    // The union of the registrations' flags; removals do not narrow it.
    int GetFlags() const;
    int GetCount() const;
    RCPtr<LNotificationReceiver> GetClient(int index) const;
    int IndexOfClient(const RCPtr<LNotificationReceiver>& client) const;
    // Appends a new registration, or sets the flags of an existing one. 0, or E_INVALIDARG.
    QNRESULT AddClient(const RCPtr<LNotificationReceiver>& client, int flags);
    // The flags of the client's registration, -1 when it has none.
    int GetClientFlags(const RCPtr<LNotificationReceiver>& client) const;

    // From the last registration to the first; 1 when there is none.
    QNRESULT SendNotification(const RCPtr<LNotificationDistributor>& distributor,
                              const RCPtr<LNotification>& notification);
    // To the one registration at `index`; E_INVALIDARG for an index out of range.
    QNRESULT SendNotificationToClient(const RCPtr<LNotificationDistributor>& distributor, int index,
                                      const RCPtr<LNotification>& notification);

private:
    friend class LNotificationDistributor;

    // The delivery position of one send in progress. Each send has its own, and removals
    // below it move it down, so nested sends of one id neither skip nor repeat anybody.
    struct SendCursor {
        int index;
        SendCursor* next;
    };
    class CursorGuard;

    explicit LNotificationClientPool(NID nid) : mNid(nid) {}
    void Link(SendCursor& cursor);
    void Unlink(SendCursor& cursor);
    RCPtr<LNotificationRegisteredClientInfo> RemoveClient(const LNotificationReceiver* client);
    int FindClient(const LNotificationReceiver* client) const;
    void CollectClients(std::vector<RCPtr<LNotificationReceiver>>& clients) const;
    void RecordPosted(const RCPtr<LNotification>& notification, std::vector<RCPtr<LNotification>>& displaced);
    // Under the lock: the client to call at `index`, or null when the registration skips it.
    RCPtr<LNotificationReceiver> TakeClientFor(int index, const RCPtr<LNotification>& notification,
                                               RCPtr<LNotification>& consumedLatest);

    mutable Mutex mLock;
    int mFlags = 0;
    NID mNid;
    RCPtrArray<LNotificationRegisteredClientInfo, 1, 0> mRegistrations;
    SendCursor* mCursors = nullptr;
};

}
