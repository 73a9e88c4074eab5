/*
 * Keeps one pool of registrations per id for each distributor and delivers a send through that
 * pool, calling each receiver outside the pool's lock. A registration takes a reference and an
 * owner reference on the distributor. The first registration also puts the distributor in a
 * process-wide list that holds one more, and DropRegistration undoes both. Locks nest with the
 * distributor's first, then a pool's. Each running send links a cursor into its pool so that
 * removals can shift it. A latest-only registration keeps the notification last posted for its id,
 * and a send reaches it only with that one.
 */
#include "QNFramework/Notification/NotificationDistributor.h"

#include <unordered_map>
#include <utility>

namespace QN {

using Pool = LNotificationDistributor::LNotificationClientPool;
using Registration = LNotificationDistributor::LNotificationRegisteredClientInfo;

namespace {

// Every distributor that has registrations; it keeps them alive and nothing reads it. Keyed
// by address so that leaving it is not a scan. Never destroyed: registrations may be dropped
// by static destructors.
struct DistributorList {
    Mutex lock;
    std::unordered_map<const LNotificationDistributor*, RCPtr<LNotificationDistributor>> items;
};

DistributorList& Distributors()
{
    // A function-local static pointer, built on first use and never deleted, so the list outlives
    // static destructors.
    static auto* list = new DistributorList;
    return *list;
}

void AddToDistributorList(LNotificationDistributor* distributor)
{
    DistributorList& list = Distributors();
    MutexLock lock(list.lock);
    // This is reached only when a distributor's client count goes from 0 to 1, and the owner
    // reference added next stands for the list's hold.
    list.items.emplace(distributor, RCPtr<LNotificationDistributor>(distributor));
    distributor->AddOwnerReferences(1);
}

// The list's reference moves out, for the caller to release outside the locks.
RCPtr<LNotificationDistributor> TakeFromDistributorList(LNotificationDistributor* distributor)
{
    DistributorList& list = Distributors();
    MutexLock lock(list.lock);
    auto found = list.items.find(distributor);
    if (found == list.items.end())
        return nullptr;
    // Moving the pointer out first means erasing the entry releases nothing while the list lock is
    // held.
    RCPtr<LNotificationDistributor> held = std::move(found->second);
    list.items.erase(found);
    distributor->AddOwnerReferences(-1);
    return held;
}

}

// ---- registrations

RCPtr<Registration> Registration::Create(const RCPtr<LNotificationReceiver>& client, int flags)
{
    RCPtr<Registration> registration(new Registration);
    registration->client = client;
    registration->flags = flags;
    return registration;
}

// ---- the registrations for one id

// Unlinks the cursor of a send that a receiver's exception ends.
class Pool::CursorGuard {
public:
    CursorGuard(Pool& pool, SendCursor& cursor) : mPool(pool), mCursor(&cursor) {}
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;
    ~CursorGuard()
    {
        // The pointer is null after Dismiss, since the normal path has already unlinked the cursor
        // under the lock.
        if (!mCursor)
            return;
        // The receiver ran without the pool lock, so the lock must be taken again before the
        // cursor list is touched.
        MutexLock lock(mPool.mLock);
        mPool.Unlink(*mCursor);
    }
    void Dismiss() { mCursor = nullptr; }

private:
    Pool& mPool;
    SendCursor* mCursor;
};

void Pool::Link(SendCursor& cursor)
{
    // Pushes the cursor onto the front of the pool's intrusive list of active sends; the cursor
    // itself lives on the sender's stack.
    cursor.next = mCursors;
    mCursors = &cursor;
}

void Pool::Unlink(SendCursor& cursor)
{
    // The walk goes through the link addresses, so the head and inner nodes unlink the same way; a
    // cursor that is not found is ignored.
    for (SendCursor** link = &mCursors; *link; link = &(*link)->next) {
        if (*link == &cursor) {
            *link = cursor.next;
            return;
        }
    }
}

RCPtr<Pool> Pool::Create(NID nid)
{
    return RCPtr<Pool>(new Pool(nid));
}

int Pool::GetFlags() const
{
    MutexLock lock(mLock);
    return mFlags;
}

int Pool::GetCount() const
{
    MutexLock lock(mLock);
    return mRegistrations.GetCount();
}

RCPtr<LNotificationReceiver> Pool::GetClient(int index) const
{
    MutexLock lock(mLock);
    if (index < 0 || index >= mRegistrations.GetCount())
        return nullptr;
    return (*mRegistrations.GetAt(index))->client;
}

int Pool::FindClient(const LNotificationReceiver* client) const
{
    // The caller holds mLock. The scan runs from the end and returns the index or -1; a client
    // appears at most once, because AddClient updates a repeat instead of appending it.
    for (int i = mRegistrations.GetCount() - 1; i >= 0; --i) {
        if ((*mRegistrations.GetAt(i))->client.Get() == client)
            return i;
    }
    return -1;
}

int Pool::IndexOfClient(const RCPtr<LNotificationReceiver>& client) const
{
    MutexLock lock(mLock);
    return FindClient(client.Get());
}

int Pool::GetClientFlags(const RCPtr<LNotificationReceiver>& client) const
{
    MutexLock lock(mLock);
    int index = FindClient(client.Get());
    return index < 0 ? -1 : (*mRegistrations.GetAt(index))->flags;
}

QNRESULT Pool::AddClient(const RCPtr<LNotificationReceiver>& client, int flags)
{
    if (!client)
        return E_INVALIDARG;
    MutexLock lock(mLock);
    if (int index = FindClient(client.Get()); index >= 0) {
        Registration& registration = **mRegistrations.GetAt(index);
        if (registration.flags == flags)
            return S_OK;
        registration.flags = flags;
        // A flag change can narrow the union, so it is rebuilt from every registration. For
        // example, with flags 1 and 0, setting the first one to 0 leaves mFlags at 0.
        mFlags = 0;
        for (int i = 0; i < mRegistrations.GetCount(); ++i)
            mFlags |= (*mRegistrations.GetAt(i))->flags;
        return S_OK;
    }
    mRegistrations.AddItem(Registration::Create(client, flags));
    // A new registration can only widen the union.
    mFlags |= flags;
    return S_OK;
}

RCPtr<Registration> Pool::RemoveClient(const LNotificationReceiver* client)
{
    MutexLock lock(mLock);
    int index = FindClient(client);
    if (index < 0)
        return nullptr;
    RCPtr<Registration> removed;
    // The registrations above the removed one each move down one place.
    mRegistrations.RemoveItem(index, &removed);
    // Each cursor above the removed index follows its registration down. For example, a cursor at
    // 3 moves to 2 when index 1 goes. Removing index 3 itself leaves the cursor where it is, and
    // the send's decrement after the call then lands on the next one not yet called.
    for (SendCursor* cursor = mCursors; cursor; cursor = cursor->next) {
        if (index < cursor->index)
            --cursor->index;
    }
    return removed;
}

void Pool::CollectClients(std::vector<RCPtr<LNotificationReceiver>>& clients) const
{
    MutexLock lock(mLock);
    // Collects from last to first, the same order a send uses.
    for (int i = mRegistrations.GetCount() - 1; i >= 0; --i)
        clients.push_back((*mRegistrations.GetAt(i))->client);
}

void Pool::RecordPosted(const RCPtr<LNotification>& notification, std::vector<RCPtr<LNotification>>& displaced)
{
    MutexLock lock(mLock);
    // The pool-wide union lets a pool with no latest-only registration skip the scan.
    if (!(mFlags & LNotificationDistributor::kLatestOnly))
        return;
    for (int i = 0; i < mRegistrations.GetCount(); ++i) {
        Registration& registration = **mRegistrations.GetAt(i);
        if (!(registration.flags & LNotificationDistributor::kLatestOnly))
            continue;
        // The replaced notification moves out so that the caller can release it after the lock is
        // dropped.
        if (registration.latest)
            displaced.push_back(std::move(registration.latest));
        registration.latest = notification;
    }
}

RCPtr<LNotificationReceiver> Pool::TakeClientFor(int index, const RCPtr<LNotification>& notification,
                                                 RCPtr<LNotification>& consumedLatest)
{
    Registration& registration = **mRegistrations.GetAt(index);
    if (registration.flags & LNotificationDistributor::kLatestOnly) {
        // A latest-only registration is skipped unless this is the very notification last posted
        // for it. Taking that notification clears latest, so a second send of the same one skips
        // the registration.
        if (registration.latest != notification)
            return nullptr;
        // Moved to the caller, so that its release happens after the pool lock is let go.
        consumedLatest = std::move(registration.latest);
    }
    return registration.client;
}

QNRESULT Pool::SendNotification(const RCPtr<LNotificationDistributor>& distributor,
                                const RCPtr<LNotification>& notification)
{
    // The lock is held except around each receiver's call.
    mLock.Lock();
    // The send starts at the last registration. Registrations appended during the send lie above
    // the cursor and are not called by it.
    SendCursor cursor{mRegistrations.GetCount() - 1, nullptr};
    if (cursor.index < 0) {
        mLock.Unlock();
        return S_FALSE;
    }
    Link(cursor);
    // From here on, a receiver that throws has the cursor unlinked by the guard's destructor.
    CursorGuard guard(*this, cursor);
    for (;;) {
        RCPtr<LNotification> consumedLatest;
        RCPtr<LNotificationReceiver> client;
        // Skips the registrations that TakeClientFor rejects and ends with a null client once the
        // cursor falls below 0.
        while (cursor.index >= 0 && !(client = TakeClientFor(cursor.index, notification, consumedLatest)))
            --cursor.index;
        if (!client)
            break;
        mLock.Unlock();
        client->Receive(distributor, notification);
        // Both references are dropped while the lock is free, so no destructor they trigger runs
        // under the pool lock.
        client = nullptr;
        consumedLatest = nullptr;
        mLock.Lock();
        // Removals during the call have moved the cursor onto the current registration.
        --cursor.index;
    }
    Unlink(cursor);
    guard.Dismiss();
    mLock.Unlock();
    // S_OK even when every registration was skipped.
    return S_OK;
}

QNRESULT Pool::SendNotificationToClient(const RCPtr<LNotificationDistributor>& distributor, int index,
                                        const RCPtr<LNotification>& notification)
{
    RCPtr<LNotification> consumedLatest;
    RCPtr<LNotificationReceiver> client;
    {
        MutexLock lock(mLock);
        if (index < 0 || index >= mRegistrations.GetCount())
            return E_INVALIDARG;
        // A latest-only registration that is skipped still yields S_OK.
        client = TakeClientFor(index, notification, consumedLatest);
    }
    if (client)
        client->Receive(distributor, notification);
    return S_OK;
}

// ---- the distributor

RCPtr<LNotificationDistributor> LNotificationDistributor::Create()
{
    return RCPtr<LNotificationDistributor>(new LNotificationDistributor);
}

LNotificationDistributor::~LNotificationDistributor() = default;

RCPtr<Pool> LNotificationDistributor::FindPool(NID nid) const
{
    // The caller holds mLock. The pools are scanned linearly; there is one per id, because
    // AddClient creates a pool only when FindPool finds none.
    for (int i = mPools.GetCount() - 1; i >= 0; --i) {
        const RCPtr<Pool>& pool = *mPools.GetAt(i);
        if (pool->GetId() == nid)
            return pool;
    }
    return nullptr;
}

RCPtr<Pool> LNotificationDistributor::GetClientPool(NID nid) const
{
    MutexLock lock(mLock);
    return FindPool(nid);
}

QNRESULT LNotificationDistributor::AddClient(const RCPtr<LNotificationReceiver>& client, const wchar_t* name,
                                             int flags)
{
    if (!client)
        return E_INVALIDARG;
    NID nid = GetNID(name);
    if (!nid)
        return S_FALSE;
    // Set before the lock is taken and never cleared, so a post can test it without taking mLock.
    if (flags & kLatestOnly)
        mHasLatestOnly.store(true, std::memory_order_release);
    MutexLock lock(mLock);
    RCPtr<Pool> pool = FindPool(nid);
    // The pool lock is taken under the distributor lock, the same order TakeRegistration uses.
    if (pool && pool->IndexOfClient(client) >= 0) {
        pool->AddClient(client, flags);
        // A repeat takes no further references, so each registration is counted exactly once.
        return S_FALSE;
    }
    // Each registration holds the distributor, counted as an owner reference.
    AddRef();
    AddOwnerReferences(1);
    if (++mClientCount == 1)
        AddToDistributorList(this);
    // The pool for an id is created on that id's first registration.
    if (!pool) {
        pool = Pool::Create(nid);
        mPools.AddItem(pool);
    }
    pool->AddClient(client, flags);
    return S_OK;
}

void LNotificationDistributor::DropRegistration()
{
    RCPtr<LNotificationDistributor> listed;
    {
        MutexLock lock(mLock);
        // When the last registration leaves, the distributor comes off the process-wide list.
        if (--mClientCount == 0)
            listed = TakeFromDistributorList(this);
    }
    // The list's reference is released only after mLock has been let go.
    listed = nullptr;
    AddOwnerReferences(-1);
    // Balances AddClient's AddRef. Every caller holds a self reference, so this cannot free the
    // distributor in the middle of the call.
    Release();
}

// Under the lock, as AddClient's test for a repeat and its flag change are: a removal between
// the two would let the flag change add a registration that holds no reference.
RCPtr<Registration> LNotificationDistributor::TakeRegistration(NID nid, const RCPtr<LNotificationReceiver>& client)
{
    MutexLock lock(mLock);
    RCPtr<Pool> pool = FindPool(nid);
    return pool ? pool->RemoveClient(client.Get()) : nullptr;
}

QNRESULT LNotificationDistributor::RemoveClient(const RCPtr<LNotificationReceiver>& client, const wchar_t* name)
{
    NID nid = GetNID(name);
    // Unlike AddClient, which answers S_FALSE, a name without an id counts as an invalid argument
    // here.
    if (!client || !nid)
        return E_INVALIDARG;
    // The last registration may hold the last reference to this distributor.
    RCPtr<LNotificationDistributor> self(this);
    RCPtr<Registration> removed = TakeRegistration(nid, client);
    if (!removed)
        return S_FALSE;
    DropRegistration();
    return S_OK;
}

int LNotificationDistributor::RemoveClientFromAll(const RCPtr<LNotificationReceiver>& client)
{
    if (!client)
        return E_INVALIDARG;
    RCPtr<LNotificationDistributor> self(this);
    // The pools are copied under the lock and handled afterwards, and each removal takes the lock
    // again on its own.
    std::vector<RCPtr<Pool>> pools;
    {
        MutexLock lock(mLock);
        for (int i = mPools.GetCount() - 1; i >= 0; --i)
            pools.push_back(*mPools.GetAt(i));
    }
    int removedCount = 0;
    for (const RCPtr<Pool>& pool : pools) {
        // A client registered in several pools is dropped from each, and each drop gives back one
        // reference and one owner reference.
        RCPtr<Registration> removed = TakeRegistration(pool->GetId(), client);
        if (!removed)
            continue;
        DropRegistration();
        ++removedCount;
    }
    return removedCount;
}

QNRESULT LNotificationDistributor::SendNotification(const RCPtr<LNotification>& notification)
{
    if (!notification)
        return E_INVALIDARG;
    // The distributor lock is held only for the lookup; the pool then sends under its own lock.
    RCPtr<Pool> pool = GetClientPool(notification->nid);
    if (!pool)
        return S_FALSE;
    // The self reference keeps the distributor alive while its receivers run.
    return pool->SendNotification(RCPtr<LNotificationDistributor>(this), notification) == S_FALSE ? S_FALSE : S_OK;
}

QNRESULT LNotificationDistributor::DisconnectAllClients()
{
    RCPtr<LNotificationDistributor> self(this);
    // The (client, id) pairs are gathered under the locks and acted on afterwards, because a
    // client's Unsubscribe may call back in, as LNotificationClient's does through RemoveClient.
    std::vector<std::pair<RCPtr<LNotificationReceiver>, NID>> targets;
    {
        MutexLock lock(mLock);
        std::vector<RCPtr<LNotificationReceiver>> clients;
        for (int i = mPools.GetCount() - 1; i >= 0; --i) {
            const RCPtr<Pool>& pool = *mPools.GetAt(i);
            clients.clear();
            // The pool lock is nested under the distributor lock.
            pool->CollectClients(clients);
            for (RCPtr<LNotificationReceiver>& client : clients)
                targets.emplace_back(std::move(client), pool->GetId());
        }
    }
    for (const auto& [client, nid] : targets)
        client->Unsubscribe(self, nid);
    return S_OK;
}

QNRESULT LNotificationDistributor::GetClientFlags(const RCPtr<LNotificationReceiver>& client, const wchar_t* name,
                                                  int* flags) const
{
    if (!client || !flags)
        return E_INVALIDARG;
    RCPtr<Pool> pool = GetClientPool(GetNID(name));
    int found = pool ? pool->GetClientFlags(client) : -1;
    // Either no pool exists for the id or the pool has no registration for this client.
    if (found < 0)
        return E_FAIL;
    *flags = found;
    return S_OK;
}

bool LNotificationDistributor::IsClientRegistered(const RCPtr<LNotificationReceiver>& client) const
{
    MutexLock lock(mLock);
    for (int i = mPools.GetCount() - 1; i >= 0; --i) {
        if ((*mPools.GetAt(i))->IndexOfClient(client) >= 0)
            return true;
    }
    return false;
}

int LNotificationDistributor::GetClientCount() const
{
    MutexLock lock(mLock);
    return mClientCount;
}

void LNotificationDistributor::RecordPosted(const RCPtr<LNotification>& notification,
                                            std::vector<RCPtr<LNotification>>& displaced)
{
    // A quick exit until the first latest-only registration has been made.
    if (!mHasLatestOnly.load(std::memory_order_acquire))
        return;
    RCPtr<Pool> pool = GetClientPool(notification->nid);
    if (pool)
        pool->RecordPosted(notification, displaced);
}

}
