#pragma once
// OwnerRCPtr<T>: a counted reference that is also an owner reference on its object: held by
// something that the object itself holds (a child's link to its parent), so that the object's
// last outside release can ask it to let go (DetachFromOwners) instead of keeping both alive.
#include <utility>

#include "QNFramework/ObjectBase/RefCountedObject.h"

namespace QN {

template <class T>
class OwnerRCPtr {
public:
    OwnerRCPtr() = default;
    OwnerRCPtr(const OwnerRCPtr&) = delete;
    OwnerRCPtr& operator=(const OwnerRCPtr&) = delete;
    ~OwnerRCPtr() { Reset(nullptr); }

    // The old object is unmarked before its reference goes: released while still marked, an
    // object with one other holder would look owner-held only and detach from all its owners.
    // The new object is marked once taken. The old reference is dropped last, after this
    // pointer is consistent, since that release may delete whatever holds this pointer.
    void Reset(T* object)
    {
        if (object == mPtr.Get())
            return;
        RCPtr<T> old = std::move(mPtr);
        if (old)
            old->AddOwnerReferences(-1);
        mPtr = object;
        if (mPtr)
            mPtr->AddOwnerReferences(1);
    }

    T* Get() const { return mPtr.Get(); }
    T* operator->() const { return mPtr.Get(); }
    explicit operator bool() const { return !mPtr.IsNull(); }

private:
    RCPtr<T> mPtr;
};

}
