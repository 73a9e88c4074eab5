#include "QNFramework/ObjectBase/RefCountedObject.h"

namespace QN {

namespace {
constexpr const char* kSource = "objectbase\\RefCountedObject";
}

LRefCountedObject::~LRefCountedObject() = default;

void LRefCountedObject::Undo()
{
    Throw<std::logic_error>("Undo() not implemented for RefCountedObject", "QN::LRefCountedObject::Undo", kSource,
                            155);
}

ConstRCPtr<LRefCountedObject> LRefCountedObject::CreateCopy() const
{
    Throw<std::logic_error>("CreateCopy() not implemented for RefCountedObject",
                            "QN::LRefCountedObject::CreateCopy", kSource, 228);
}

int LRefCountedObject::AddRef() const
{
    return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The owner-detach hook runs before the decrement that would leave only owner references.
// Deciding that is one compare-and-swap step, so two releases racing on the same object
// cannot both step past the hook: whichever sees "only owners remain after me" runs it.
// A hook that found the object taken up again asks for a second look: the holder that took it
// may let go before this release does, without running the hook, since this release still
// counted then; this release is the last one outside the owners and runs the hook again.
int LRefCountedObject::Release() const
{
    int count = mRefCount.load(std::memory_order_acquire);
    for (;;) {
        int owners = mOwnerRefCount.load(std::memory_order_acquire);
        if (owners > 0 && count == owners + 1) {
            int idle = 0;
            if (mReleaseGuard.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) {
                mDetachRetry.store(false, std::memory_order_relaxed);
                const_cast<LRefCountedObject*>(this)->DetachFromOwners();
                const bool retry = mDetachRetry.exchange(false, std::memory_order_relaxed);
                mReleaseGuard.fetch_sub(1, std::memory_order_acq_rel);
                if (!retry)
                    break;
                count = mRefCount.load(std::memory_order_acquire);
                continue;
            }
        }
        if (mRefCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
            if (count - 1 == 0)
                delete this;
            return count - 1;
        }
    }
    int left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

QNRESULT LRefCountedObject::DetachFromOwners()
{
    return GetOwnerRefCount() == 0 && GetRefCount() == 1 ? S_OK : E_FAIL;
}

void LRefCountedObject::SetUnshareable(bool unshareable)
{
    if (unshareable && GetRefCount() > 1)
        Throw<std::runtime_error>("", "QN::LRefCountedObject::SetUnshareable", "ObjectBase\\RefCountedObject", 29);
    mShareable.store(!unshareable, std::memory_order_release);
}

// One atomic step: subscriptions to one distributor come and go on several threads.
void LRefCountedObject::AddOwnerReferences(int delta)
{
    mOwnerRefCount.fetch_add(delta, std::memory_order_acq_rel);
}

}
