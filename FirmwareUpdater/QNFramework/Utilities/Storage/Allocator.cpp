/*
 * Passes each allocator call straight to the C heap functions, and builds the single instance in
 * static storage with placement new.
 */
#include "QNFramework/Utilities/Storage/Allocator.h"

#include <cstdlib>
#include <new>

namespace QN {

void* SystemAllocator::Alloc(size_t size) { return std::malloc(size); }
void* SystemAllocator::AllocZeroed(size_t count, size_t size) { return std::calloc(count, size); }
void* SystemAllocator::Realloc(void* block, size_t size) { return std::realloc(block, size); }
void SystemAllocator::Free(void* block) { std::free(block); }

IAllocator& GetSystemAllocator()
{
    // Raw static bytes plus placement new register no destructor, so the instance outlives every
    // other static.
    alignas(SystemAllocator) static unsigned char storage[sizeof(SystemAllocator)];
    static SystemAllocator* instance = new (storage) SystemAllocator();
    return *instance;
}

}
