#pragma once
// ArrayBufferM: an ArrayBuffer with room for K items inside the object, for short lists
// (MIDI messages) that should not touch the heap; longer lists move to the heap buffer.
#include "QNFramework/Utilities/Storage/ArrayBuffer.h"

namespace QN {

template <class T, int K, int a = 1, int b = 0, int c = 1, int A = 8, AllocatorGetter Alloc = GetSystemAllocator>
class ArrayBufferM : public ArrayBuffer<T, a, b, c, A, Alloc> {
    static_assert(K > 0);
    using Base = ArrayBuffer<T, a, b, c, A, Alloc>;

public:
    ArrayBufferM() = default;
    explicit ArrayBufferM(int count) { this->SetCount(count); }

    // The inline count while the items are inside the object (0 means they are in the heap).
    int GetCount() const override { return mInlineCount > 0 ? mInlineCount : Base::GetCount(); }
    T* GetData() override { return mInlineCount > 0 ? mInline : Base::GetData(); }
    const T* GetData() const override { return mInlineCount > 0 ? mInline : Base::GetData(); }

    // Past K items the items move into the heap buffer; back at K or fewer they move inside
    // and the buffer is freed.
    int ResizeBuffer(int n) override
    {
        if (n < 0)
            return GetCount();
        if (n <= K) {
            if (mInlineCount == 0 && Base::GetCount() > 0) {
                std::memcpy(static_cast<void*>(mInline), this->Buffer().Data(), this->Bytes(n));
                this->Buffer().Allocate(0);
            }
            mInlineCount = n;
            return n;
        }
        if (mInlineCount == 0)
            return Base::ResizeBuffer(n);
        if (Base::ResizeBuffer(n) != n)
            return GetCount();
        std::memcpy(static_cast<void*>(this->Buffer().Data()), mInline, this->Bytes(mInlineCount));
        mInlineCount = 0;
        return n;
    }

private:
    T mInline[K]{};
    int mInlineCount = 0;
};

}
