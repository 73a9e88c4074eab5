#pragma once
// The allocator behind every buffer: an interface and the one instance over malloc and free.
#include <cstddef>

namespace QN {

class IAllocator {
public:
    virtual void* Alloc(size_t size) = 0;
    virtual void* AllocZeroed(size_t count, size_t size) = 0;
    virtual void* Realloc(void* block, size_t size) = 0;
    virtual void Free(void* block) = 0;

protected:
    ~IAllocator() = default;
};

class SystemAllocator final : public IAllocator {
public:
    void* Alloc(size_t size) override;
    void* AllocZeroed(size_t count, size_t size) override;
    void* Realloc(void* block, size_t size) override;
    void Free(void* block) override;
};

// The process-wide instance, made on first use and never destroyed (late static destructors
// may still free buffers through it).
IAllocator& GetSystemAllocator();

}
