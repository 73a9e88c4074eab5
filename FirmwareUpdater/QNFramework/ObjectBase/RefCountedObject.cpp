#include "QNFramework/ObjectBase/RefCountedObject.h"

#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

namespace {
constexpr const char* kSource = "objectbase\\RefCountedObject";
}

LRefCountedObject::~LRefCountedObject() = default;

StringT<wchar_t, char> LRefCountedObject::ToString() const
{
    return StringT<wchar_t, char>(("class " + ClassNameOf(typeid(*this))).c_str());
}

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
int LRefCountedObject::Release() const
{
    int count = mRefCount.load(std::memory_order_acquire);
    for (;;) {
        int owners = mOwnerRefCount.load(std::memory_order_acquire);
        if (owners > 0 && count == owners + 1) {
            int idle = 0;
            if (mReleaseGuard.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) {
                const_cast<LRefCountedObject*>(this)->DetachFromOwners();
                mReleaseGuard.fetch_sub(1, std::memory_order_acq_rel);
                break;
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
