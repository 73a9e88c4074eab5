#pragma once
// Growable byte blocks: IBuffer, the template BufferT whose growth (G) and shrink slack (S)
// are fixed at compile time, and the counted LBufferT that holds every string's characters.
#include <cstdint>
#include <cstring>
#include <limits>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Storage/Allocator.h"

namespace QN {

class IBuffer {
public:
    virtual int GetSize() const = 0;
    // Makes the block exactly fit n bytes, discarding the content; returns the size.
    virtual int Allocate(int n) = 0;
    // Resizes keeping the content; returns the resulting size (n unless memory ran out).
    virtual int SetSize(int n) = 0;
    virtual QNRESULT Fill(std::uint8_t value, int offset, int count) = 0;
    virtual QNRESULT Fill16(std::uint16_t value, int offset, int count) = 0;
    virtual int GetCapacity() const = 0;
    virtual void* GetData() const = 0;

protected:
    virtual ~IBuffer() = default;
};

using AllocatorGetter = IAllocator& (*)();

template <int G, int S, int A, class P, AllocatorGetter Alloc>
class BufferT : public virtual IBuffer {
    static_assert(G > 0 && S >= 0);

public:
    explicit BufferT(int size = 0, int reserve = 0, bool zeroFill = false)
    {
        if (reserve > size && reserve > 0)
            Allocate(reserve);
        SetSize(size);
        if (zeroFill && mSize > 0)
            std::memset(mBlock, 0, static_cast<size_t>(mSize));
    }
    BufferT(const BufferT& other) : BufferT(other.mSize)
    {
        if (mSize == other.mSize && mSize > 0)
            std::memcpy(mBlock, other.mBlock, static_cast<size_t>(mSize));
    }
    BufferT& operator=(const BufferT& other)
    {
        if (this != &other && Allocate(other.mSize) == other.mSize && mSize > 0)
            std::memcpy(mBlock, other.mBlock, static_cast<size_t>(mSize));
        return *this;
    }
    ~BufferT() override { Release(); }

    int GetSize() const override { return mSize; }
    int GetCapacity() const override { return mCapacity; }
    void* GetData() const override { return mBlock; }
    P Data() const { return static_cast<P>(mBlock); }

    int Allocate(int n) override
    {
        if (n <= 0) {
            Release();
            return 0;
        }
        int capacity = RoundUp(n);
        if (capacity < 0)
            return mSize;
        if (capacity != mCapacity) {
            Release();
            mBlock = Alloc().Alloc(static_cast<size_t>(capacity));
            if (!mBlock)
                return 0;
            mCapacity = capacity;
        }
        mSize = n;
        return mSize;
    }

    // Grows to the exact rounded size (no doubling); shrinks only when more than S spare
    // bytes (G - 1 when S is 0) would remain.
    int SetSize(int n) override
    {
        if (n < 0)
            return mSize;
        if (mCapacity == 0)
            return Allocate(n);
        const int limit = S > 0 ? S : G - 1;
        if (mCapacity < n || mCapacity - n > limit) {
            if (n == 0) {
                Release();
                return 0;
            }
            int capacity = RoundUp(n);
            if (capacity < 0)
                return mSize;
            void* block = Alloc().Realloc(mBlock, static_cast<size_t>(capacity));
            if (!block)
                return mSize;
            mBlock = block;
            mCapacity = capacity;
        }
        mSize = n;
        return mSize;
    }

    QNRESULT Fill(std::uint8_t value, int offset, int count) override
    {
        if (!RangeFits(offset, count, 1))
            return E_INVALIDARG;
        if (count < 0)
            count = mSize - offset;
        if (count > 0)
            std::memset(static_cast<char*>(mBlock) + offset, value, static_cast<size_t>(count));
        return S_OK;
    }

    QNRESULT Fill16(std::uint16_t value, int offset, int count) override
    {
        if (!RangeFits(offset, count, 2))
            return E_INVALIDARG;
        if (count < 0)
            count = (mSize - offset) / 2;
        char* out = static_cast<char*>(mBlock) + offset;
        for (int i = 0; i < count; ++i)
            std::memcpy(out + 2 * i, &value, 2);
        return S_OK;
    }

private:
    static int RoundUp(int n)
    {
        long long rounded = (static_cast<long long>(n) + G - 1) / G * G;
        return rounded > std::numeric_limits<int>::max() ? -1 : static_cast<int>(rounded);
    }

    bool RangeFits(int offset, int count, int unit) const
    {
        if (offset < 0 || offset > mSize)
            return false;
        return count < 0 || static_cast<long long>(offset) + static_cast<long long>(count) * unit <= mSize;
    }

    void Release()
    {
        if (mBlock)
            Alloc().Free(mBlock);
        mBlock = nullptr;
        mSize = 0;
        mCapacity = 0;
    }

    void* mBlock = nullptr;
    int mSize = 0;
    int mCapacity = 0;
};

// The abstract counted byte buffer that strings point to.
class LIBuffer : public virtual IBuffer, public virtual LRefCountedObject {
public:
    // A new zero-filled buffer of `size` bytes holding this buffer's bytes from `offset` on,
    // as many as fit and exist.
    virtual RCPtr<LIBuffer> CopyRange(int size, int offset) const = 0;
};

template <int G, int S, int A, class P, AllocatorGetter Alloc>
class LBufferT : public LIBuffer, public BufferT<G, S, A, P, Alloc> {
public:
    static RCPtr<LIBuffer> Create(int size, int reserve = 0, bool zeroFill = true)
    {
        return RCPtr<LIBuffer>(new LBufferT(size, reserve, zeroFill));
    }

    RCPtr<LIBuffer> CopyRange(int size, int offset) const override
    {
        RCPtr<LIBuffer> copy = Create(size, 0, true);
        const int available = this->GetSize() - offset;
        if (offset >= 0 && available > 0 && copy->GetSize() > 0) {
            int count = available < copy->GetSize() ? available : copy->GetSize();
            std::memcpy(copy->GetData(), static_cast<const char*>(this->GetData()) + offset,
                        static_cast<size_t>(count));
        }
        return copy;
    }

    // The copy that copy-on-write makes of a shared buffer: same size, every byte.
    ConstRCPtr<LRefCountedObject> CreateCopy() const override
    {
        auto* copy = new LBufferT(this->GetSize(), 0, false);
        if (copy->GetSize() > 0)
            std::memcpy(copy->GetData(), this->GetData(), static_cast<size_t>(copy->GetSize()));
        return ConstRCPtr<LRefCountedObject>(copy);
    }

private:
    LBufferT(int size, int reserve, bool zeroFill) : BufferT<G, S, A, P, Alloc>(size, reserve, zeroFill) {}
};

// The character buffer of every string.
using LStringBuffer = LBufferT<1, 128, 8, char*, GetSystemAllocator>;

}
