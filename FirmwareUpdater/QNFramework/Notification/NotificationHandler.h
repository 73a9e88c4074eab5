#pragma once
// LNotificationHandler<T>: binds (distributor, id) pairs to member functions of an owner of
// class T, which subscribes through its LNotificationClient part.
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "QNFramework/Notification/NotificationClient.h"

namespace QN {

// One entry of a handler table; a null distributor marks a direct handler (for notifications
// handed straight to the owner's Receive).
class Receivable {
public:
    Receivable(const LNotificationDistributor* from, NID id) : distributor(from), nid(id) {}
    virtual ~Receivable() = default;

    const LNotificationDistributor* distributor;
    NID nid;
};

// Entries are ordered by distributor address, then id address.
struct ReceivableOrder {
    using is_transparent = void;
    bool operator()(const Receivable& a, const Receivable& b) const
    {
        auto da = reinterpret_cast<std::uintptr_t>(a.distributor), db = reinterpret_cast<std::uintptr_t>(b.distributor);
        if (da != db)
            return da < db;
        return reinterpret_cast<std::uintptr_t>(a.nid) < reinterpret_cast<std::uintptr_t>(b.nid);
    }
};

// Failures that cannot be thrown (from destructors) are reported here; the default sink writes
// to standard error. A null sink restores the default.
using NotificationFailureSink = void (*)(const std::string& text);
void SetNotificationFailureSink(NotificationFailureSink sink);
void ReportNotificationFailure(QNRESULT code, const std::string& where, const char* source, int line);

// What a handler answers: kPassOn lets the notification go on to the next receiver (the base
// class's level, the next subscriber), kHandled stops it there.
inline constexpr QNRESULT kPassOn = 0;
inline constexpr QNRESULT kHandled = 1;

template <class T>
class LNotificationHandler : public virtual LRefCountedObject {
public:
    using Method = QNRESULT (T::*)(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&);

    static RCPtr<LNotificationHandler> Create(T* owner) { return RCPtr<LNotificationHandler>(new LNotificationHandler(owner)); }

    T* GetOwner() const { return mOwner; }

    // Subscribes the owner and adds the entry; an entry present for the pair stays.
    QNRESULT AddHandler(Method method, const RCPtr<LNotificationDistributor>& distributor, const wchar_t* name,
                        int flags = 0)
    {
        if (!distributor)
            return E_INVALIDARG;
        NID nid = Client().Subscribe(distributor, name, flags);
        if (!nid)
            return E_FAIL;
        Insert(distributor.Get(), nid, method);
        return S_OK;
    }

    QNRESULT AddDirectHandler(Method method, const wchar_t* name)
    {
        NID nid = GetNID(name);
        if (!nid)
            return E_FAIL;
        Insert(nullptr, nid, method);
        return S_OK;
    }

    // The registration is left alone.
    bool RemoveHandler(const RCPtr<LNotificationDistributor>& distributor, const wchar_t* name)
    {
        NID nid = GetNID(name);
        MutexLock lock(mLock);
        auto found = nid ? mEntries.find(Receivable(distributor.Get(), nid)) : mEntries.end();
        if (found == mEntries.end())
            return false;
        mEntries.erase(found);
        return true;
    }

    // E_FAIL without an entry; the flags are those of the owner's registration.
    QNRESULT GetHandler(const RCPtr<LNotificationDistributor>& distributor, const wchar_t* name, Method* method,
                        int* flags) const
    {
        Method found = Find(distributor.Get(), GetNID(name));
        if (!found)
            return E_FAIL;
        if (method)
            *method = found;
        int ignored = 0;
        if (!flags)
            flags = &ignored;
        if (!distributor) {
            *flags = 0;
            return S_OK;
        }
        return distributor->GetClientFlags(RCPtr<LNotificationReceiver>(&Client()), name, flags);
    }

    // The member function's answer, or kPassOn when the pair has no entry.
    QNRESULT HandleNotification(const RCPtr<LNotificationDistributor>& distributor,
                                const RCPtr<LNotification>& notification) const
    {
        if (!notification)
            return kPassOn;
        Method method = Find(distributor.Get(), notification->nid);
        return method ? (mOwner->*method)(distributor, notification) : kPassOn;
    }

private:
    struct Entry : Receivable {
        Entry(const LNotificationDistributor* from, NID id, Method handler) : Receivable(from, id), method(handler)
        {
        }
        Method method;
    };

    explicit LNotificationHandler(T* owner) : mOwner(owner) {}

    LNotificationClient& Client() const { return *static_cast<LNotificationClient*>(mOwner); }

    void Insert(const LNotificationDistributor* distributor, NID nid, Method method)
    {
        MutexLock lock(mLock);
        mEntries.emplace(distributor, nid, method);
    }

    // The table may be changed on the UI thread while a worker delivers through it, so the
    // lookup is locked; the member function runs outside the lock.
    Method Find(const LNotificationDistributor* distributor, NID nid) const
    {
        if (!nid)
            return nullptr;
        MutexLock lock(mLock);
        auto found = mEntries.find(Receivable(distributor, nid));
        return found == mEntries.end() ? nullptr : found->method;
    }

    T* mOwner;
    mutable Mutex mLock;
    std::set<Entry, ReceivableOrder> mEntries;
};

// Silences the owner's handler for one (distributor, id) for a scope, so that a control can
// change its children without hearing its own change notifications. The constructor throws
// a failed result; the destructor reports its failure instead.
template <class T>
class CAutoNotificationDisabler {
public:
    CAutoNotificationDisabler(const RCPtr<LNotificationHandler<T>>& handler,
                              const RCPtr<LNotificationDistributor>& distributor, const wchar_t* name)
        : mHandler(handler), mDistributor(distributor), mNid(GetNID(name))
    {
        QNRESULT found = handler ? handler->GetHandler(distributor, mNid, &mMethod, &mFlags) : E_INVALIDARG;
        if (QN_FAILED(found))
            ThrowFailedResult(found, Where("CAutoNotificationDisabler"), kSource, 247);
        // Both removals happen before either is judged: a scope that fails to open leaves neither
        // the entry nor the subscription behind, so no half-silenced pair lingers.
        auto* client = static_cast<LNotificationClient*>(handler->GetOwner());
        const QNRESULT unsubscribed = client->RemoveSubscription(distributor, mNid);
        const bool entryRemoved = handler->RemoveHandler(distributor, mNid);
        if (!entryRemoved)
            ThrowFailedResult(E_FAIL, Where("CAutoNotificationDisabler"), kSource, 248);
        if (QN_FAILED(unsubscribed))
            ThrowFailedResult(unsubscribed, Where("CAutoNotificationDisabler"), kSource, 248);
    }
    CAutoNotificationDisabler(const CAutoNotificationDisabler&) = delete;
    CAutoNotificationDisabler& operator=(const CAutoNotificationDisabler&) = delete;

    ~CAutoNotificationDisabler()
    {
        QNRESULT added = mHandler->AddHandler(mMethod, mDistributor, mNid, mFlags);
        if (QN_FAILED(added))
            ReportNotificationFailure(added, Where("~CAutoNotificationDisabler"), kSource, 253);
    }

private:
    static constexpr const char* kSource = "NotificationHandler";
    static std::string Where(const char* method)
    {
        return ClassNameOf<CAutoNotificationDisabler>() + "::" + method;
    }

    RCPtr<LNotificationHandler<T>> mHandler;
    RCPtr<LNotificationDistributor> mDistributor;
    NID mNid;
    typename LNotificationHandler<T>::Method mMethod = nullptr;
    int mFlags = 0;
};

}
