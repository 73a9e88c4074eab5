#pragma once
// Identities of what the renderers cache (drawn sequences, bitmap images). A serial number
// rather than the address: a new one built where a freed one lived must not hit the old entry.
#include <atomic>
#include <cstdint>

namespace QN {

using GeometryHandle = std::uintptr_t;

// Unique for the life of the process; never 0.
inline GeometryHandle NextGeometryHandle()
{
    static std::atomic<GeometryHandle> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}
