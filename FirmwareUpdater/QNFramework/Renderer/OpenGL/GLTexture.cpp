/*
 * Turns a pixel image into a GL texture and draws parts of it. Load picks a power-of-two
 * allocation, which may be smaller than the image at the cap. It may turn the image into alpha or
 * scale it, and it clears texels the image leaves uncovered. Map then converts a caller's pixel
 * rectangle into texture coordinates, using the allocated size and any scale ratio Load recorded,
 * so Load must run before Draw, AddQuad or DrawQuads have anything to draw. IsLoaded asks GL
 * itself, so a name GL no longer knows is made again on the next Load.
 */
#include "QNFramework/Renderer/OpenGL/GLTexture.h"

#include <algorithm>
#include <cstring>

namespace QN {

namespace GL = Platform::GL;

// Deletes only when the name is set and GL still reports it as a texture.
LGLTexture::~LGLTexture()
{
    if (IsLoaded())
        GL::DeleteTexture(mName);
    mName = kNone;
}

bool LGLTexture::IsLoaded() const
{
    return mName != kNone && GL::IsTexture(mName);
}

// The loop stops at 0x4000, so 100 gives 128, 128 stays 128 and 20000 gives 16384.
int LGLTexture::PowerOfTwo(int size)
{
    if (size <= 0)
        return 0;
    int p = 1;
    while (p < size && p < 0x4000)
        p *= 2;
    return size < p / 2 ? p / 2 : p;
}

// Grey uses weights 0.3, 0.59 and 0.11, and the top byte only matters for the zero test. So
// 0x00FFFFFF gives 255 - 255 = 0, and 0xFF000000 gives 255.
std::uint8_t LGLTexture::AlphaOf(std::uint32_t argb)
{
    if (argb == 0)
        return 0;
    const double r = double((argb >> 16) & 0xFF);
    const double g = double((argb >> 8) & 0xFF);
    const double b = double(argb & 0xFF);
    return std::uint8_t(255 - int(0.3 * r + 0.59 * g + 0.11 * b));
}

void LGLTexture::ConvertToAlpha(GLPixelImage& image)
{
    // Only 4-byte pixels have the colour this reads.
    if (image.bytesPerPixel != 4 || !image.data)
        return;
    // Rows of one-byte pixels are padded to 4 bytes: width 10 gives pitch 12, and the padding
    // stays zero.
    const int pitch = (image.width + 3) / 4 * 4;
    std::vector<std::uint8_t> alpha(std::size_t(pitch) * std::size_t(image.height), 0);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.data + std::size_t(y) * std::size_t(image.pitch);
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, row + 4 * std::size_t(x), 4);
            alpha[std::size_t(y) * pitch + x] = AlphaOf(pixel);
        }
    }
    // The old `owned` buffer, which `data` may have pointed into, is replaced only after the loop
    // has finished reading it.
    image.owned = std::move(alpha);
    image.data = image.owned.data();
    image.pitch = pitch;
    image.bytesPerPixel = 1;
    image.format = GL::PixelFormat::Alpha;
}

namespace {

bool IsAlphaFormat(GL::TextureFormat format)
{
    return format == GL::TextureFormat::Alpha8 || format == GL::TextureFormat::Alpha4;
}

// The image scaled to (w, h), replacing it.
void Scale(GLPixelImage& image, int w, int h)
{
    const int pitch = (w * image.bytesPerPixel + 3) / 4 * 4;
    std::vector<std::uint8_t> scaled(std::size_t(pitch) * std::size_t(h), 0);
    // The row length is passed in pixels. On failure the image is left as it was, and Load notices
    // by comparing sizes.
    if (!GL::ScaleImage(image.format, image.data, image.pitch / image.bytesPerPixel, image.width, image.height,
                        scaled.data(), w, h))
        return;
    image.owned = std::move(scaled);
    image.data = image.owned.data();
    image.pitch = pitch;
    image.width = w;
    image.height = h;
}

}

void LGLTexture::Load(GLPixelImage& image, GL::TextureFormat internalFormat, unsigned flags)
{
    if (!IsLoaded())
        mName = GL::GenTexture();
    GL::BindTexture(mName);
    if (IsAlphaFormat(internalFormat))
        ConvertToAlpha(image);
    mContentWidth = float(image.width);
    mContentHeight = float(image.height);
    mScaledFromWidth = 0;
    mScaledFromHeight = 0;
    int width = PowerOfTwo(image.width);
    int height = PowerOfTwo(image.height);
    GL::SetTextureParameters(flags & kNearest, flags & kRepeat, flags & kMipmaps);
    const int factor = GL::ProbeTextureSize(width, height, internalFormat, image.format);
    mAllocatedWidth = float(width);
    mAllocatedHeight = float(height);
    // The allocated size is still recorded. A zero-sized image leaves it 0, which makes Draw,
    // AddQuad and DrawQuads do nothing.
    if (!image.data || width <= 0 || height <= 0)
        return;
    GL::AllocateTexture(internalFormat, width, height, image.format);
    // Content larger than the allocation (the 16384 cap, or what the probe allows) is scaled
    // down to it; repeating textures are scaled up to fill it.
    const bool tooLarge = image.width > width || image.height > height;
    const bool differs = image.width != width || image.height != height;
    if (tooLarge || (differs && (factor > 1 || (flags & kRepeat)))) {
        const int fromWidth = image.width, fromHeight = image.height;
        Scale(image, width, height);
        // A failed scale leaves the scaled-from size at 0, so Map uses a ratio of 1.
        if (image.width != fromWidth || image.height != fromHeight) {
            mScaledFromWidth = float(fromWidth);
            mScaledFromHeight = float(fromHeight);
        }
        mContentWidth = float(image.width);
        mContentHeight = float(image.height);
    }
    // Keeps the upload inside the allocation. If scaling a 20000-wide image fails, only 16384
    // columns are sent.
    const int w = std::min(image.width, width);
    const int h = std::min(image.height, height);
    // The mipmap path returns before the margins are cleared.
    if (flags & kMipmaps) {
        GL::BuildMipmaps(internalFormat, image.data, image.pitch / image.bytesPerPixel, w, h, image.format);
        return;
    }
    GL::UploadTexture(image.data, image.pitch / image.bytesPerPixel, 0, 0, w, h, image.format);
    // Texels the image does not cover are cleared, so filtering at its edges is the same each time.
    const int side = std::max(width - w, height - h);
    if (side <= 0)
        return;
    // One zeroed block serves both strips: the one right of the image, the one below it.
    const std::size_t texels = std::max(std::size_t(width - w) * std::size_t(h),
                                        std::size_t(width) * std::size_t(height - h));
    std::vector<std::uint8_t> blank(texels * std::size_t(image.bytesPerPixel), 0);
    // Each strip's row length equals its width, so `blank` is read as one block. For a 100x50
    // image in 128x64, the right strip is 28x50 at x=100 and the bottom strip is 128x14 at y=50,
    // with 1792 texels zeroed.
    GL::UploadTexture(blank.data(), width - w, w, 0, width - w, h, image.format);
    GL::UploadTexture(blank.data(), width, 0, h, width, height - h, image.format);
}

void LGLTexture::Map(const float src[4], float out[4]) const
{
    // A scaled image fills its content at another size: the caller's pixels move with it.
    const float x = mScaledFromWidth > 0 ? mContentWidth / mScaledFromWidth : 1.0f;
    const float y = mScaledFromHeight > 0 ? mContentHeight / mScaledFromHeight : 1.0f;
    // Unscaled 100 of 128 gives s1 = 0.78125. A repeating 100-wide image scaled to 128 gives 100 *
    // 1.28 / 128 = 1.0.
    out[0] = src[0] * x / mAllocatedWidth;
    out[1] = src[1] * y / mAllocatedHeight;
    out[2] = src[2] * x / mAllocatedWidth;
    out[3] = src[3] * y / mAllocatedHeight;
}

void LGLTexture::Draw(const float src[4], const float dst[4])
{
    if (mAllocatedWidth <= 0 || mAllocatedHeight <= 0)
        return;
    float st[4];
    Map(src, st);
    GL::EnableTexturing(true);
    GL::BindTexture(mName);
    GL::DrawTexturedQuad(st[0], st[1], st[2], st[3], dst[0], dst[1], dst[2], dst[3]);
    GL::EnableTexturing(false);
}

void LGLTexture::AddQuad(std::vector<float>& quads, const float src[4], const float dst[4]) const
{
    if (mAllocatedWidth <= 0 || mAllocatedHeight <= 0)
        return;
    float st[4];
    Map(src, st);
    const float s0 = st[0], t0 = st[1], s1 = st[2], t1 = st[3];
    // Each vertex is s, t, x, y, in the order left-top, left-bottom, right-bottom, right-top. That
    // makes 16 floats per quad, matching DrawQuads' count.
    quads.insert(quads.end(), {s0, t0, dst[0], dst[1], s0, t1, dst[0], dst[3], s1, t1, dst[2], dst[3],
                               s1, t0, dst[2], dst[1]});
}

void LGLTexture::DrawQuads(std::vector<float>& quads)
{
    if (!quads.empty() && mAllocatedWidth > 0 && mAllocatedHeight > 0) {
        GL::EnableTexturing(true);
        GL::BindTexture(mName);
        GL::DrawTexturedQuads(quads.data(), int(quads.size() / 16));
        GL::EnableTexturing(false);
    }
    // The list is emptied even when nothing was drawn.
    quads.clear();
}

void LGLBitmapTexture::LoadFromBitmap(const RCPtr<LBitmap>& bitmap)
{
    if (!bitmap || !bitmap->GetNativeBitmap())
        return;
    // This local holds the bitmap data until Load has read the pixels.
    const RCPtr<LBitmapData> lock = bitmap->GetBitmapData();
    const BitmapImage& image = *bitmap->GetNativeBitmap();
    GLPixelImage pixels;
    // Rows are taken as tightly packed 4-byte pixels.
    pixels.Set(image.pixels.data(), image.width * 4, 4, image.width, image.height, GL::PixelFormat::Bgra);
    Load(pixels, GL::TextureFormat::Rgba8, 0);
}

}
