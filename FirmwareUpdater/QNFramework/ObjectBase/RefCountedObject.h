#pragma once
// LRefCountedObject: the counted base of every object with identity, with owner references
// (holders the object points back to) and unshareable objects that counted pointers copy.
#include <atomic>

#include "QNFramework/ObjectBase/Result.h"

namespace QN {

template <class T, class U> class StringT;
template <class T> class ConstRCPtr;
template <class T> class RCPtr;

class IStringable {
public:
    virtual StringT<wchar_t, char> ToString() const = 0;

protected:
    ~IStringable() = default;
};

class IUndoable : public IStringable {
public:
    virtual void Undo() = 0;

protected:
    ~IUndoable() = default;
};

class LRefCountedObject : public IUndoable {
public:
    LRefCountedObject() = default;
    // A copy is a new object: it starts without holders.
    LRefCountedObject(const LRefCountedObject&) noexcept {}
    LRefCountedObject& operator=(const LRefCountedObject&) noexcept { return *this; }

    // The dynamic class name, as "class QN::LEvent".
    StringT<wchar_t, char> ToString() const override;
    void Undo() override;
    virtual int AddRef() const;
    virtual int Release() const;
    // Asks the owners to drop their references; runs once when only owner references remain.
    virtual QNRESULT DetachFromOwners();
    virtual ConstRCPtr<LRefCountedObject> CreateCopy() const;
    virtual ~LRefCountedObject();

    // true is refused (Runtime Error) while the object has several holders.
    void SetUnshareable(bool unshareable);
    void AddOwnerReferences(int delta);

    int GetRefCount() const { return mRefCount.load(std::memory_order_acquire); }
    int GetOwnerRefCount() const { return mOwnerRefCount.load(std::memory_order_acquire); }
    bool IsShareable() const { return mShareable.load(std::memory_order_acquire); }

protected:
    // For DetachFromOwners that leaves the owners be because another holder took the object up
    // while it ran: the release that called it looks again before it lets go, and runs the hook
    // once more if by then only owner references would remain after it.
    void RetryDetachFromOwners() const { mDetachRetry.store(true, std::memory_order_relaxed); }
    // For a constructor that hands itself out (a control joining its parent): it takes a
    // reference first, so that a holder letting go at once cannot delete the half-made object,
    // and gives it back here without deleting, whoever holds the object now.
    void DropConstructionReference() const { mRefCount.fetch_sub(1, std::memory_order_acq_rel); }

private:
    mutable std::atomic<int> mRefCount{0};
    std::atomic<int> mOwnerRefCount{0};
    mutable std::atomic<int> mReleaseGuard{0};
    mutable std::atomic<bool> mDetachRetry{false};
    std::atomic<bool> mShareable{true};
};

}

#include "QNFramework/ObjectBase/RCPtr.h"
