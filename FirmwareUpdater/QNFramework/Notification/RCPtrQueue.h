#pragma once
// RCPtrQueue<T,N>: a first-in first-out ring of counted pointers. One slot is always free, so
// N slots hold N - 1 items; a full ring grows by one slot inserted at the read position.
#include <utility>

#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/ObjectBase/TypeName.h"
#include "QNFramework/Threads/Mutex.h"
#include "QNFramework/Utilities/Storage/RCPtrArray.h"

namespace QN {

template <class T, int N>
class RCPtrQueue {
public:
    // A null lock: the queue is used by one thread only.
    explicit RCPtrQueue(Mutex* lock = nullptr) : mLock(lock) { mSlots.SetCount(N); }
    RCPtrQueue(const RCPtrQueue&) = delete;
    RCPtrQueue& operator=(const RCPtrQueue&) = delete;

    int Enqueue(const RCPtr<T>& item)
    {
        MutexLock lock(mLock);
        if (mSlots.GetCount() == 0) {
            mSlots.SetCount(2);
            mRead = mWrite = 0;
        }
        if (CountLocked() + 1 == mSlots.GetCount())
            GrowAtRead();
        *mSlots.GetAt(mWrite) = item;
        mWrite = (mWrite + 1) % mSlots.GetCount();
        return 0;
    }

    // The oldest item; a Runtime Error on an empty queue.
    RCPtr<T> Dequeue()
    {
        MutexLock lock(mLock);
        if (CountLocked() == 0)
            Throw<std::runtime_error>("", ClassNameOf<RCPtrQueue>() + "::Dequeue", "utilities\\Storage/RCPtrQueue", 104);
        return TakeLocked();
    }

    // The oldest item, or null on an empty queue.
    RCPtr<T> TryDequeue()
    {
        MutexLock lock(mLock);
        return CountLocked() == 0 ? nullptr : TakeLocked();
    }

    int GetCount() const
    {
        MutexLock lock(mLock);
        return CountLocked();
    }

    int GetSlotCount() const
    {
        MutexLock lock(mLock);
        return mSlots.GetCount();
    }

private:
    RCPtr<T> TakeLocked()
    {
        RCPtr<T> item = std::move(*mSlots.GetAt(mRead));
        mRead = (mRead + 1) % mSlots.GetCount();
        return item;
    }

    int CountLocked() const
    {
        int slots = mSlots.GetCount();
        if (slots == 0)
            return 0;
        int count = mWrite - mRead;
        return count < 0 ? count + slots : count;
    }

    // The free slot sits just before the read position, so the new one goes there and the
    // items from the read position on move up by one; the order stays.
    void GrowAtRead()
    {
        if (mRead == mWrite) {
            // Only a one-slot ring is full while empty: there are no items to keep in order.
            mSlots.SetCount(mSlots.GetCount() + 1);
            mRead = mWrite = 0;
            return;
        }
        if (mRead < mWrite)
            ++mWrite;
        mSlots.InsertItems(mRead, 1);
        mRead = (mRead + 1) % mSlots.GetCount();
    }

    RCPtrArray<T, N, N> mSlots;
    int mWrite = 0;
    int mRead = 0;
    Mutex* mLock;
};

}
