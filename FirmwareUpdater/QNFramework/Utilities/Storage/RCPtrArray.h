#pragma once
// RCPtrArray<T,N,M>: the writable array of counted pointers, over the same slots as its
// read-only view ConstRCPtrArray<T,N,M>, to which it forwards.
#include "QNFramework/Utilities/Storage/ConstRCPtrArray.h"

namespace QN {

template <class T, int N, int M>
class RCPtrArray : public IArray<RCPtr<T>> {
    using Item = RCPtr<T>;
    using View = ConstRCPtrArray<T, N, M>;

public:
    // `count` null items, with room reserved for `capacity` items.
    explicit RCPtrArray(int count = 0, int capacity = 0) : mItems(count, capacity) {}

    // The read-only view of the same items.
    const View& GetConstArray() const { return mItems; }
    operator const View&() const { return mItems; }

    int GetCount() const override { return mItems.GetCount(); }
    // RCPtr adds nothing to ConstRCPtr, so each slot is both.
    Item* GetData() override { return static_cast<Item*>(mItems.GetData()); }
    const Item* GetData() const override { return static_cast<const Item*>(mItems.GetData()); }
    int SetCount(int n) override { return mItems.SetCount(n); }
    int InsertItems(int index, int n) override { return mItems.InsertItems(index, n); }
    int InsertItem(int index, const Item& item) override { return mItems.InsertItem(index, item); }
    int RemoveLastItem(Item* out) override { return mItems.RemoveLastItem(out); }

    int RemoveItems(int index, int n) override
    {
        if (n <= 0)
            return GetCount();
        CheckIndex(index);
        const int available = GetCount() - index;
        mItems.DetachRange(index, n < available ? n : available);
        if (n > available)
            ThrowOutOfRange();
        return GetCount();
    }

    int RemoveItem(int index, Item* out) override
    {
        CheckIndex(index);
        return mItems.RemoveItem(index, out);
    }

private:
    void CheckIndex(int index) const
    {
        if (index < 0 || index >= GetCount())
            ThrowOutOfRange();
    }

    [[noreturn]] static void ThrowOutOfRange()
    {
        Throw<std::out_of_range>("", ClassNameOf<RCPtrArray>() + "::RemoveItem", "utilities\\Storage/RCPtrArray",
                                 175);
    }

    View mItems;
};

}
