#pragma once
// BitmapImage: the pixels a bitmap draws from, straight (not premultiplied) 0xAARRGGBB, with
// the locks taken on them. Renderers keep their own drawing copies, found by `handle`.
#include <cstdint>
#include <vector>

#include "QNFramework/Utilities/Geometry/GeometryHandle.h"

namespace QN {

struct BitmapImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // row by row, width * height

    // Readers may share the pixels; a writer must be alone.
    int readLocks = 0;
    int writeLocks = 0;
    // Bumped by every write: a renderer's copy made from an older version is stale.
    unsigned version = 0;
    // Never used again once the image is released, so a renderer's copy of a released image is
    // never taken for that of a new image made where it lived.
    const std::uintptr_t handle = NextGeometryHandle();

    std::uint32_t* Row(int y) { return pixels.data() + std::size_t(y) * std::size_t(width); }
    const std::uint32_t* Row(int y) const { return pixels.data() + std::size_t(y) * std::size_t(width); }
};

}
