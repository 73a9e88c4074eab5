#pragma once
// ConstRCPtrArray<T,N,M>: counted pointers to T in one pointer-sized slot each, every slot
// holding one reference; grows in steps of N items and keeps up to M items of slack.
#include <climits>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/ObjectBase/TypeName.h"
#include "QNFramework/Utilities/Storage/Allocator.h"
#include "QNFramework/Utilities/Storage/Buffer.h"
#include "QNFramework/Utilities/Storage/IArray.h"

namespace QN {

template <class T, int N, int M> class RCPtrArray;

template <class T, int N, int M>
class ConstRCPtrArray : public IArray<ConstRCPtr<T>> {
    using Item = ConstRCPtr<T>;
    static constexpr int kSlot = static_cast<int>(sizeof(T*));
    // A counted pointer is exactly its T*, so the slots are the items and all-zero is null.
    static_assert(sizeof(ConstRCPtr<T>) == sizeof(T*) && sizeof(RCPtr<T>) == sizeof(T*));
    static_assert(std::is_standard_layout_v<ConstRCPtr<T>> && std::is_standard_layout_v<RCPtr<T>>);

public:
    // `count` null items, with room reserved for `capacity` items.
    explicit ConstRCPtrArray(int count = 0, int capacity = 0)
        : mSlots(Bytes(count), Bytes(capacity), true)
    {
    }
    ConstRCPtrArray(const ConstRCPtrArray& other) : ConstRCPtrArray() { this->AppendItems(other); }
    ConstRCPtrArray& operator=(const ConstRCPtrArray& other)
    {
        this->CopyFrom(other);
        return *this;
    }
    ~ConstRCPtrArray() override { SetCount(0); }

    int GetCount() const override { return mSlots.GetSize() / kSlot; }
    Item* GetData() override { return GetCount() > 0 ? Slots() : nullptr; }
    const Item* GetData() const override { return GetCount() > 0 ? Slots() : nullptr; }

    // Fewer items release the dropped ones; more add null items.
    int SetCount(int n) override
    {
        const int count = GetCount();
        if (n < 0)
            return E_INVALIDARG;
        if (n < count) {
            DetachRange(n, count - n);
            return GetCount();
        }
        return n == count ? count : Grow(n - count);
    }

    int InsertItems(int index, int n) override
    {
        const int count = GetCount();
        if (index < 0 || index > count || n < 0)
            return E_INVALIDARG;
        if (n == 0)
            return count;
        if (Grow(n) != count + n)
            return E_OUTOFMEMORY;
        // The tail moves as raw words: a counted pointer is only its address.
        char* at = reinterpret_cast<char*>(Slots() + index);
        std::memmove(at + Bytes(n), at, static_cast<size_t>(Bytes(count - index)));
        std::memset(at, 0, static_cast<size_t>(Bytes(n)));
        return count + n;
    }

    // Removes `n` items, releasing each; a range beyond the end removes what it can, then throws.
    int RemoveItems(int index, int n) override
    {
        if (n <= 0)
            return GetCount();
        CheckIndex(index);
        const int available = GetCount() - index;
        DetachRange(index, n < available ? n : available);
        if (n > available)
            ThrowOutOfRange();
        return GetCount();
    }

    // Returns the index of the new item; storing it takes a reference.
    int InsertItem(int index, const Item& item) override
    {
        const int result = IArray<Item>::InsertItem(index, item);
        return result < 0 ? result : index;
    }

    // The item's reference moves into *out; *out's old object is released last, once this
    // array is consistent again (its destructor may use the array).
    int RemoveItem(int index, Item* out) override
    {
        CheckIndex(index);
        Item item = std::move(Slots()[index]);
        Close(index, 1);
        if (out)
            *out = std::move(item);
        return GetCount();
    }

    // *out becomes null first; an empty array gives E_FAIL.
    int RemoveLastItem(Item* out) override
    {
        if (out)
            *out = nullptr;
        if (GetCount() == 0)
            return E_FAIL;
        return RemoveItem(GetCount() - 1, out);
    }

private:
    friend class RCPtrArray<T, N, M>;
    using Storage = BufferT<kSlot * N, kSlot * M, 8, T**, GetSystemAllocator>;

    static int Bytes(int items)
    {
        const long long bytes = static_cast<long long>(items > 0 ? items : 0) * kSlot;
        return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
    }

    Item* Slots() const { return reinterpret_cast<Item*>(mSlots.GetData()); }

    // Adds n null items at the end; returns the resulting count.
    int Grow(int n)
    {
        const int count = GetCount();
        if (static_cast<long long>(count) + n > INT_MAX / kSlot)
            return count;
        if (mSlots.SetSize(Bytes(count + n)) != Bytes(count + n))
            return count;
        std::memset(static_cast<void*>(Slots() + count), 0, static_cast<size_t>(Bytes(n)));
        return count + n;
    }

    // Drops the (already emptied) slots [index, index + n) and shrinks the storage.
    void Close(int index, int n)
    {
        const int count = GetCount();
        char* at = reinterpret_cast<char*>(Slots() + index);
        std::memmove(at, at + Bytes(n), static_cast<size_t>(Bytes(count - index - n)));
        mSlots.SetSize(Bytes(count - n));
    }

    // Takes the references of a valid range out before releasing any of them: a released
    // object may be deleted, and its destructor may reach back into this array.
    void DetachRange(int index, int n)
    {
        if (n == 1) {
            Item item = std::move(Slots()[index]);
            Close(index, 1);
            return;
        }
        std::vector<Item> removed;
        removed.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            removed.push_back(std::move(Slots()[index + i]));
        Close(index, n);
    }

    void CheckIndex(int index) const
    {
        if (index < 0 || index >= GetCount())
            ThrowOutOfRange();
    }

    [[noreturn]] static void ThrowOutOfRange()
    {
        Throw<std::out_of_range>("", ClassNameOf<ConstRCPtrArray>() + "::RemoveItem",
                                 "utilities\\Storage/ConstRCPtrArray", 216);
    }

    Storage mSlots;
};

}
