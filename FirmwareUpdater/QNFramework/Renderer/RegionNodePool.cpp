/*
 * Hands out RectNodes from an array of slots that is created on the first Allocate. Free slot
 * indices are kept in a ring stored beside the slots. When no slot is free, Allocate takes a node
 * from the heap, and Free tells the two kinds apart by address. The mutex guards the ring and
 * every counter.
 */
#include "QNFramework/Renderer/Region.h"

#include <cstdint>
#include <new>

#include "QNFramework/Threads/Mutex.h"

namespace QN {

namespace {

// A node followed by one ring entry: ring position p is the tail of slot p.
struct Slot {
    LRegion::RectNode node;
    std::uint32_t ring;
};

}

struct LRegionNodePool::Impl {
    mutable Mutex lock;
    Slot* storage = nullptr;
    int capacity = 0;
    int freeCount = 0;
    // The free indices occupy freeCount ring positions starting at readPosition, wrapping at
    // capacity.
    int readPosition = 0;
    int inUse = 0;
    int highWater = 0;

    void Init(int count)
    {
        delete[] storage;
        // If allocation fails, capacity stays 0 and every node then comes from the heap.
        storage = new (std::nothrow) Slot[count];
        capacity = storage ? count : 0;
        ResetFreeList();
    }

    void ResetFreeList()
    {
        for (int i = 0; i < capacity; ++i)
            storage[i].ring = std::uint32_t(i);
        readPosition = 0;
        freeCount = capacity;
    }

    // The slot index of a node inside the storage, else -1.
    int SlotOf(const LRegion::RectNode* node) const
    {
        if (!storage)
            return -1;
        // The subtraction is unsigned, so a node below storage wraps to a huge offset and fails
        // the index check. The remainder check rejects pointers that fall inside a slot.
        const auto offset = reinterpret_cast<std::uintptr_t>(node) - reinterpret_cast<std::uintptr_t>(storage);
        const std::uintptr_t index = offset / sizeof(Slot);
        if (index >= std::uintptr_t(capacity) || offset % sizeof(Slot) != 0)
            return -1;
        return int(index);
    }
};

// Never destroyed: regions held by other static objects may free nodes during exit.
LRegionNodePool& LRegionNodePool::Instance()
{
    static LRegionNodePool* pool = [] {
        auto* made = new LRegionNodePool;
        made->mImpl = new Impl;
        return made;
    }();
    return *pool;
}

LRegion::RectNode* LRegionNodePool::Allocate()
{
    Impl& p = *mImpl;
    LRegion::RectNode* node = nullptr;
    {
        MutexLock guard(p.lock);
        // inUse is counted below, so highWater is nonzero after the first call. Init is therefore
        // tried once, even if it fails.
        if (p.highWater == 0 && p.capacity == 0)
            p.Init(kCapacity);
        // inUse counts heap nodes too.
        if (++p.inUse > p.highWater)
            p.highWater = p.inUse;
        if (p.freeCount > 0) {
            // A fresh pool hands out slot 0, then 1, and so on.
            node = &p.storage[p.storage[p.readPosition].ring].node;
            p.readPosition = (p.readPosition + 1) % p.capacity;
            --p.freeCount;
        }
    }
    // The heap fallback runs outside the lock.
    if (!node)
        node = new LRegion::RectNode;
    *node = LRegion::RectNode{0, 0, 0, 0, nullptr};
    return node;
}

void LRegionNodePool::Free(LRegion::RectNode* node)
{
    if (!node)
        return;
    Impl& p = *mImpl;
    {
        MutexLock guard(p.lock);
        --p.inUse;
        const int slot = p.SlotOf(node);
        if (slot >= 0 && p.freeCount < p.capacity) {
            // The returned index goes to the end of the free run. With readPosition 3 and
            // freeCount 509 of 512, it is written at position (3+509)%512 = 0.
            p.storage[(p.readPosition + p.freeCount) % p.capacity].ring = std::uint32_t(slot);
            ++p.freeCount;
            return;
        }
    }
    // Nodes from outside the storage go back to the heap.
    delete node;
}

int LRegionNodePool::GetFreeCount() const
{
    MutexLock guard(mImpl->lock);
    return mImpl->freeCount;
}

int LRegionNodePool::GetInUseCount() const
{
    MutexLock guard(mImpl->lock);
    return mImpl->inUse;
}

int LRegionNodePool::GetHighWaterMark() const
{
    MutexLock guard(mImpl->lock);
    return mImpl->highWater;
}

bool LRegionNodePool::IsPoolNode(const LRegion::RectNode* node) const
{
    MutexLock guard(mImpl->lock);
    return mImpl->SlotOf(node) >= 0;
}

}
