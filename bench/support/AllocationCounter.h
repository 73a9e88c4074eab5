#pragma once
// Counts every allocation made through operator new, for the benchmarks that promise none per
// frame (Cairo, Pango and GLib use malloc and are not counted here). The replacement operators are
// defined here: include this header in exactly one file of a benchmark program.
#include <atomic>
#include <cstdlib>
#include <new>

namespace BenchSupport {

inline std::atomic<long> gAllocations{0};

inline long AllocationCount()
{
    return gAllocations.load(std::memory_order_relaxed);
}

}

// GCC mistakes the free() in the replacement deletes for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    BenchSupport::gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
// The library's temporary buffers (stable_sort) ask for memory this way: these must come from the
// same malloc as the deletes below give back to.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    BenchSupport::gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
