#include "Platform/Cairo/Png.h"

#include <png.h>
#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

namespace Platform::Cairo {

namespace {

// Limits what a damaged or hostile header can make us allocate: 128 MiB of pixels at most
// (8192 x 4096, or a strip up to 16384 long), several times what a skin's sheets need.
constexpr png_uint_32 kMaxSide = 16384;
constexpr std::uintmax_t kMaxPixels = std::uintmax_t(1) << 25;

// Deflate packs at most about 1032 bytes into one, and a pixel takes at least one bit: a
// header that claims more pixels than its bytes can carry belongs to a damaged or hostile file.
bool CouldHold(const png_image& image, std::uintmax_t bytes)
{
    const std::uintmax_t pixels = std::uintmax_t(image.width) * image.height;
    return pixels / 8 / 1032 <= bytes;
}

bool Finish(png_image& image, std::uintmax_t bytes, StraightImage& out)
{
    if (PNG_IMAGE_FAILED(image) || image.width == 0 || image.height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide || std::uintmax_t(image.width) * image.height > kMaxPixels ||
        !CouldHold(image, bytes)) {
        png_image_free(&image);
        return false;
    }
    // Straight 0xAARRGGBB words, decoded in place: blue first in memory on a little-endian CPU.
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    // Sixteen-bit samples without gamma information are plain values, as eight-bit ones are;
    // libpng would take them for linear light and brighten every mid tone.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    try {
        out.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        out = {};
        return false;
    }
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        out = {};
        return false;
    }
    out.width = int(image.width);
    out.height = int(image.height);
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
    return Finish(image, size, out);
}

bool DecodePngFile(const char* path, StraightImage& out)
{
    out = {};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Only a regular file: a pipe would stall the read until some writer came.
    struct stat info {};
    if (!path || stat(path, &info) != 0 || !S_ISREG(info.st_mode) || !png_image_begin_read_from_file(&image, path))
        return false;
    return Finish(image, std::uintmax_t(info.st_size), out);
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
