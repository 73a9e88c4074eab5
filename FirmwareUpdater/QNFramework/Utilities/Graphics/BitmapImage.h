#pragma once
// BitmapImage: the pixels a bitmap draws from, straight (not premultiplied) 0xAARRGGBB, with
// the locks taken on them and a premultiplied copy made for drawing when needed.
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Cairo/Canvas.h"
#include "QNFramework/Utilities/Geometry/GeometryHandle.h"

namespace QN {

struct BitmapImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // row by row, width * height

    // Readers may share the pixels; a writer must be alone.
    int readLocks = 0;
    int writeLocks = 0;
    // Bumped by every write so the drawing copy is made again.
    unsigned version = 0;
    // Never used again once the image is released, so a renderer's copy of a released image is
    // never taken for that of a new image made where it lived.
    const std::uintptr_t handle = NextGeometryHandle();

    std::uint32_t* Row(int y) { return pixels.data() + std::size_t(y) * std::size_t(width); }
    const std::uint32_t* Row(int y) const { return pixels.data() + std::size_t(y) * std::size_t(width); }

    // The premultiplied copy that renderers draw from.
    const Platform::Cairo::Canvas* GetDrawable() const
    {
        if (!drawable || drawableVersion != version) {
            drawable = Platform::Cairo::Canvas::CreateFromStraight(pixels.data(), width, height, width);
            drawableVersion = version;
        }
        return drawable.get();
    }

private:
    mutable std::unique_ptr<Platform::Cairo::Canvas> drawable;
    mutable unsigned drawableVersion = 0;
};

}
