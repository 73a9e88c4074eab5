#pragma once
// ReuseAllocator<T,N>: a pool of blocks sized for one T behind the class-specific allocation
// of small objects made and dropped at a high rate; freed blocks are kept and handed out again.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

#include "QNFramework/Utilities/Storage/ArrayBuffer.h"

namespace QN {

template <class T, int N>
class ReuseAllocator {
public:
    // A pool shared between threads takes its own mutex around every call.
    explicit ReuseAllocator(bool shared) : mLock(shared ? std::make_unique<std::mutex>() : nullptr) {}
    ReuseAllocator(const ReuseAllocator&) = delete;
    ReuseAllocator& operator=(const ReuseAllocator&) = delete;
    virtual ~ReuseAllocator()
    {
        for (int i = mBlocks.GetCount() - 1; i >= 0; --i)
            std::free(*mBlocks.GetAt(i));
        mBlocks.SetCount(0);
        mFree.SetCount(0);
    }

    // Room for one object; null when memory ran out. Only requests of exactly sizeof(T) come
    // from the pool (a derived class is bigger): others go to the system heap (malloc).
    void* Allocate(size_t size)
    {
        if (size != sizeof(T))
            return GetSystemAllocator().Alloc(size > 0 ? size : 1);
        std::unique_lock guard = Lock();
        if (mFree.GetCount() > 0) {
            unsigned index = 0;
            mFree.RemoveLastItem(&index);
            return Use(*mBlocks.GetAt(static_cast<int>(index)));
        }
        return AddBlock();
    }

    // A block of this pool is kept for reuse; anything else goes back to the system heap.
    void Free(void* item)
    {
        if (!item)
            return;
        {
            std::unique_lock guard = Lock();
            // Only a block the pool knows is ever read: a foreign block has no header.
            if (mOwned.count(item) != 0) {
                Header& header = HeaderOf(item);
                if (header.inUse && mFree.AddItem(header.index) >= 0)
                    header.inUse = false;  // a second Free of the same block changes nothing
                return;
            }
        }
        GetSystemAllocator().Free(item);
    }

    // Every block the pool has made: the largest number of its objects alive at once.
    int GetBlockCount() const
    {
        std::unique_lock guard = Lock();
        return mBlocks.GetCount();
    }
    int GetFreeCount() const
    {
        std::unique_lock guard = Lock();
        return mFree.GetCount();
    }

private:
    // A block is a header aligned like the strictest object, then room for one T.
    struct Header {
        unsigned index;
        bool inUse;
    };
    static constexpr size_t kAlign = alignof(T) > alignof(std::max_align_t) ? alignof(T) : alignof(std::max_align_t);
    static constexpr size_t kHeader = (sizeof(Header) + kAlign - 1) / kAlign * kAlign;
    static constexpr size_t kBlock = (kHeader + sizeof(T) + kAlign - 1) / kAlign * kAlign;

    // No lock at all for a pool that is not shared.
    std::unique_lock<std::mutex> Lock() const
    {
        return mLock ? std::unique_lock<std::mutex>(*mLock) : std::unique_lock<std::mutex>();
    }

    static Header& HeaderOf(void* item) { return *reinterpret_cast<Header*>(static_cast<char*>(item) - kHeader); }

    static void* Use(char* block)
    {
        reinterpret_cast<Header*>(block)->inUse = true;
        return block + kHeader;
    }

    void* AddBlock()
    {
        auto* block = static_cast<char*>(std::aligned_alloc(kAlign, kBlock));
        if (!block)
            return nullptr;
        new (block) Header{static_cast<unsigned>(mBlocks.GetCount()), true};
        try {
            mOwned.insert(block + kHeader);
        } catch (const std::bad_alloc&) {
            std::free(block);
            return nullptr;
        }
        if (mBlocks.AddItem(block) < 0) {
            mOwned.erase(block + kHeader);
            std::free(block);
            return nullptr;
        }
        return block + kHeader;
    }

    ArrayBuffer<char*, N, 1600, 1, 8, GetSystemAllocator> mBlocks;
    ArrayBuffer<unsigned int, N, 1600, 1, 8, GetSystemAllocator> mFree;
    std::unordered_set<const void*> mOwned;
    std::unique_ptr<std::mutex> mLock;
};

}
