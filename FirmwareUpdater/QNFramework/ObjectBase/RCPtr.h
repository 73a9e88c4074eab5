#pragma once
// Counted pointers: ConstRCPtr<T> gives read access, RCPtr<T> write access. Taking an
// unshareable object that already has a holder replaces it by a private copy (copy-on-write).
#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/ObjectBase/TypeName.h"

namespace QN {

class LRefCountedObject;

template <class T>
class ConstRCPtr {
public:
    ConstRCPtr() noexcept = default;
    ConstRCPtr(std::nullptr_t) noexcept {}
    ConstRCPtr(T* object) : mPtr(object) { Acquire(); }
    ConstRCPtr(const ConstRCPtr& other) : mPtr(other.mPtr) { Acquire(); }
    ConstRCPtr(ConstRCPtr&& other) noexcept : mPtr(std::exchange(other.mPtr, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ConstRCPtr(const ConstRCPtr<U>& other) : mPtr(other.mPtr)
    {
        Acquire();
    }
    ~ConstRCPtr() { Reset(); }

    ConstRCPtr& operator=(const ConstRCPtr& other) { return Assign(other.mPtr); }
    ConstRCPtr& operator=(ConstRCPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(mPtr, std::exchange(other.mPtr, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }
    ConstRCPtr& operator=(T* object) { return Assign(object); }
    ConstRCPtr& operator=(std::nullptr_t)
    {
        Reset();
        return *this;
    }

    void Reset()
    {
        if (T* old = std::exchange(mPtr, nullptr))
            old->Release();
    }

    const T* Get() const { return mPtr; }
    const T* operator->() const { return mPtr; }
    const T& operator*() const { return *mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }
    bool IsNull() const { return mPtr == nullptr; }

    // Copy-on-write: an object with other holders is replaced by a private copy.
    void Unshare();
    // Adds this pointer's reference; an unshareable object is unshared at once.
    void Acquire();

    template <class U>
    static ConstRCPtr DynamicCast(const ConstRCPtr<U>& other)
    {
        return ConstRCPtr(dynamic_cast<T*>(other.mPtr));
    }

protected:
    // Acquires the new object before releasing the old one, so an object assigned to the
    // pointer that held its only other reference stays alive.
    ConstRCPtr& Assign(T* object)
    {
        if (object == mPtr)
            return *this;
        T* old = mPtr;
        mPtr = object;
        // The old object is released even when taking the new one throws (an unshareable
        // object that cannot be copied): the pointer then holds nothing, and leaks nothing.
        try {
            Acquire();
        } catch (...) {
            if (old)
                old->Release();
            throw;
        }
        if (old)
            old->Release();
        return *this;
    }

    T* mPtr = nullptr;

    template <class U> friend class ConstRCPtr;
};

template <class T>
class RCPtr : public ConstRCPtr<T> {
public:
    using ConstRCPtr<T>::ConstRCPtr;
    RCPtr() noexcept = default;
    RCPtr(const RCPtr&) = default;
    RCPtr(RCPtr&&) noexcept = default;
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RCPtr(const RCPtr<U>& other) : ConstRCPtr<T>(static_cast<const ConstRCPtr<U>&>(other))
    {
    }
    RCPtr& operator=(const RCPtr& other)
    {
        this->Assign(other.mPtr);
        return *this;
    }
    RCPtr& operator=(RCPtr&& other) noexcept
    {
        ConstRCPtr<T>::operator=(std::move(other));
        return *this;
    }
    RCPtr& operator=(T* object)
    {
        this->Assign(object);
        return *this;
    }
    RCPtr& operator=(std::nullptr_t)
    {
        this->Reset();
        return *this;
    }

    T* Get() const { return this->mPtr; }
    T* operator->() const { return this->mPtr; }
    T& operator*() const { return *this->mPtr; }

    // Narrows a counted pointer by a run-time class test: null (no reference) when not a T.
    template <class U>
    static RCPtr DynamicCast(const ConstRCPtr<U>& other)
    {
        return RCPtr(dynamic_cast<T*>(const_cast<U*>(other.Get())));
    }
};

template <class T, class U>
bool operator==(const ConstRCPtr<T>& a, const ConstRCPtr<U>& b)
{
    return a.Get() == b.Get();
}
template <class T>
bool operator==(const ConstRCPtr<T>& a, std::nullptr_t)
{
    return a.Get() == nullptr;
}
template <class T>
bool operator==(const ConstRCPtr<T>& a, const T* b)
{
    return a.Get() == b;
}

template <class T>
void ConstRCPtr<T>::Acquire()
{
    if (!mPtr)
        return;
    mPtr->AddRef();
    if (mPtr->IsShareable())
        return;
    // A copy that cannot be made must not leave the reference just taken behind: a
    // constructor that throws never runs the destructor that would release it.
    try {
        Unshare();
    } catch (...) {
        if (T* held = std::exchange(mPtr, nullptr))
            held->Release();
        throw;
    }
}

template <class T>
void ConstRCPtr<T>::Unshare()
{
    if (!mPtr || mPtr->GetRefCount() <= 1)
        return;
    {
        ConstRCPtr<LRefCountedObject> copy = mPtr->CreateCopy();
        T* narrowed = dynamic_cast<T*>(const_cast<LRefCountedObject*>(copy.Get()));
        if (narrowed != mPtr) {
            T* old = mPtr;
            mPtr = narrowed;
            Acquire();
            old->Release();
        }
    }
    if (!mPtr)
        Throw<std::logic_error>("class " + ClassNameOf<T>(), ClassNameOf<ConstRCPtr<T>>() + "::Unshare",
                                "objectbase\\RefCountedObject", 369);
}

}
