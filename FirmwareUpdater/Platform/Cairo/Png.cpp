#include "Platform/Cairo/Png.h"

#include <png.h>

#include <cstring>

namespace Platform::Cairo {

namespace {

// Limits what a damaged or hostile header can make us allocate.
constexpr png_uint_32 kMaxSide = 16384;

bool Finish(png_image& image, StraightImage& out)
{
    if (PNG_IMAGE_FAILED(image) || image.width == 0 || image.height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        const unsigned char* p = &rgba[i * 4];
        out.pixels[i] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
    return true;
}

}

bool DecodePng(const void* data, std::size_t size, StraightImage& out)
{
    out = {};
    if (!data || size == 0)
        return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return false;
    return Finish(image, out);
}

bool DecodePngFile(const char* path, StraightImage& out)
{
    out = {};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!path || !png_image_begin_read_from_file(&image, path))
        return false;
    return Finish(image, out);
}

bool WritePngFile(const char* path, const std::uint32_t* pixels, int width, int height, int stride)
{
    if (!path || !pixels || width <= 0 || height <= 0)
        return false;
    std::vector<unsigned char> rgba(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = pixels[std::size_t(y) * std::size_t(stride) + std::size_t(x)];
            unsigned char* p = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            p[0] = (v >> 16) & 0xFF;
            p[1] = (v >> 8) & 0xFF;
            p[2] = v & 0xFF;
            p[3] = v >> 24;
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    const bool ok = png_image_write_to_file(&image, path, 0, rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}
