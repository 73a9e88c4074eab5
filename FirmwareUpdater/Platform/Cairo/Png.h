#pragma once
// PNG files and bytes to and from straight (not premultiplied) 0xAARRGGBB pixels, row by row.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform::Cairo {

struct StraightImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // width * height
};

// false, leaving `out` empty, for data that is not a PNG or is damaged.
bool DecodePng(const void* data, std::size_t size, StraightImage& out);
bool DecodePngFile(const char* path, StraightImage& out);
// `stride` in pixels.
bool WritePngFile(const char* path, const std::uint32_t* pixels, int width, int height, int stride);

}
