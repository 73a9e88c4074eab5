/*
 * Keeps up to K items in an array inside the object, with mCount marking the used prefix. SetCount
 * cuts the count to K. Inserts that would pass K are refused. Removals shift the tail down. Every
 * slot past the count is reset to T().
 */
#pragma once
// SimpleFixedArray<T,K>: up to K items inside the object, never on the heap; a count beyond
// the room is cut to K.
#include <algorithm>
#include <utility>

#include "QNFramework/Utilities/Storage/IArray.h"

namespace QN {

template <class T, int K>
class SimpleFixedArray : public IArray<T> {
    static_assert(K > 0);

public:
    SimpleFixedArray() = default;
    explicit SimpleFixedArray(int count) { SetCount(count); }

    int GetCount() const override { return mCount; }
    int GetMaxCount() const override { return K; }
    // The storage always exists, but an empty array reports no data.
    T* GetData() override { return mCount > 0 ? mItems : nullptr; }
    const T* GetData() const override { return mCount > 0 ? mItems : nullptr; }

    int SetCount(int n) override
    {
        if (n < 0)
            return E_INVALIDARG;
        n = std::min(n, K);
        // Growing resets the new slots [mCount, n) and shrinking resets the dropped ones [n,
        // mCount). For example, a count of 5 set to 2 resets slots 2 to 4.
        std::fill(mItems + std::min(n, mCount), mItems + std::max(n, mCount), T());
        mCount = n;
        return n;
    }

    // Items that would not fit give E_FAIL and change nothing.
    int InsertItems(int index, int n) override
    {
        if (index < 0 || index > mCount || n < 0)
            return E_INVALIDARG;
        if (n > K - mCount)
            return E_FAIL;
        // Shifts the tail right by n, starting from its end so the overlapping ranges copy
        // correctly. For example, count 3, index 1, n 2 moves items 1 and 2 to slots 3 and 4.
        std::move_backward(mItems + index, mItems + mCount, mItems + mCount + n);
        std::fill(mItems + index, mItems + index + n, T());
        mCount += n;
        return mCount;
    }

    int RemoveItems(int index, int n) override
    {
        if (n == 0)
            return mCount;
        // Writing the test as n > mCount - index keeps index + n from overflowing.
        if (index < 0 || n < 0 || index > mCount || n > mCount - index)
            return E_INVALIDARG;
        std::move(mItems + index + n, mItems + mCount, mItems + index);
        // The n slots left empty at the end are reset.
        std::fill(mItems + mCount - n, mItems + mCount, T());
        mCount -= n;
        return mCount;
    }

private:
    T mItems[K]{};
    int mCount = 0;
};

}
