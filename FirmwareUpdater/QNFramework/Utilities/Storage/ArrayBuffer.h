#pragma once
// ArrayBuffer: plain items (copied as bytes) in one growable block that grows in steps of
// `a` items and keeps up to `b` items of slack; new items are zero.
#include <climits>
#include <cstring>
#include <type_traits>

#include "QNFramework/Utilities/Storage/Allocator.h"
#include "QNFramework/Utilities/Storage/Buffer.h"
#include "QNFramework/Utilities/Storage/IArray.h"

namespace QN {

// `c` only keeps the instance names of the framework (it is 1 in all of them); it has no effect.
template <class T, int a = 1, int b = 0, int c = 1, int A = 8, AllocatorGetter Alloc = GetSystemAllocator>
class ArrayBuffer : public IArray<T> {
    static_assert(std::is_trivially_copyable_v<T>, "ArrayBuffer moves its items as bytes");
    static_assert(a > 0 && b >= 0);

public:
    static constexpr int kItem = static_cast<int>(sizeof(T));

    ArrayBuffer() = default;
    explicit ArrayBuffer(int count) { SetCount(count); }

    int GetCount() const override { return mBuffer.GetSize() / kItem; }
    T* GetData() override { return mBuffer.GetSize() > 0 ? mBuffer.Data() : nullptr; }
    const T* GetData() const override { return mBuffer.GetSize() > 0 ? mBuffer.Data() : nullptr; }

    // Resizes the storage to n items keeping the first ones; returns the resulting count.
    virtual int ResizeBuffer(int n)
    {
        if (n < 0 || static_cast<long long>(n) * kItem > INT_MAX)
            return GetCount();
        return mBuffer.SetSize(n * kItem) / kItem;
    }

    int SetCount(int n) override
    {
        if (n < 0)
            return E_INVALIDARG;
        const int old = this->GetCount();
        const int count = ResizeBuffer(n);
        if (count > old)
            std::memset(static_cast<void*>(this->GetData() + old), 0, Bytes(count - old));
        return count;
    }

    int InsertItems(int index, int n) override
    {
        const int count = this->GetCount();
        if (index < 0 || index > count || n < 0)
            return E_INVALIDARG;
        if (n == 0)
            return count;
        if (static_cast<long long>(count) + n > INT_MAX || ResizeBuffer(count + n) != count + n) {
            ResizeBuffer(count);
            return E_OUTOFMEMORY;
        }
        T* at = this->GetData() + index;
        std::memmove(static_cast<void*>(at + n), at, Bytes(count - index));
        std::memset(static_cast<void*>(at), 0, Bytes(n));
        return count + n;
    }

    int RemoveItems(int index, int n) override
    {
        const int count = this->GetCount();
        if (n == 0)
            return count;
        if (index < 0 || n < 0 || index > count || n > count - index)
            return E_INVALIDARG;
        T* at = this->GetData() + index;
        std::memmove(static_cast<void*>(at), at + n, Bytes(count - index - n));
        return ResizeBuffer(count - n);
    }

protected:
    using Storage = BufferT<kItem * a, kItem * b, A, T*, Alloc>;

    static size_t Bytes(int items) { return static_cast<size_t>(items) * sizeof(T); }
    Storage& Buffer() { return mBuffer; }
    const Storage& Buffer() const { return mBuffer; }

private:
    Storage mBuffer;
};

}
