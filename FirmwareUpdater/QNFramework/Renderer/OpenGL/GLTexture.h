#pragma once
// LGLTexture: a 2-D texture loaded from a pixel image into a power-of-two allocation and drawn
// as textured quads; LGLBitmapTexture is one made from a bitmap's image, cached by the renderer
// under the image's handle. GLPixelImage describes the pixels a texture is loaded from.
#include <cstdint>
#include <vector>

#include "Platform/GL/Gl.h"
#include "QNFramework/Renderer/CachedBitmapCopy.h"

namespace QN {

struct GLPixelImage {
    Platform::GL::PixelFormat format = Platform::GL::PixelFormat::Bgra;
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0; // bytes from one row to the next
    int bytesPerPixel = 0;
    // Set when the record made its own pixels (scaled or converted); `data` then points here.
    std::vector<std::uint8_t> owned;

    void Set(const void* pixels, int rowPitch, int bpp, int w, int h, Platform::GL::PixelFormat f)
    {
        owned.clear();
        data = static_cast<const std::uint8_t*>(pixels);
        pitch = rowPitch;
        bytesPerPixel = bpp;
        width = w;
        height = h;
        format = f;
    }
};

class LGLTexture : public virtual LRefCountedObject {
public:
    static constexpr unsigned kNone = 0xFFFFFFFFu;
    // Load flags.
    static constexpr unsigned kNearest = 1;
    static constexpr unsigned kRepeat = 2;
    static constexpr unsigned kMipmaps = 4;

    LGLTexture() = default;
    ~LGLTexture() override;
    LGLTexture(const LGLTexture&) = delete;
    LGLTexture& operator=(const LGLTexture&) = delete;

    // Makes the texture object (kept across reloads) and loads the whole image.
    void Load(GLPixelImage& image, Platform::GL::TextureFormat internalFormat, unsigned flags);
    // Left, top, right, bottom; the source in the pixels of the image as it was given to Load,
    // also where Load scaled it to its allocation.
    void Draw(const float src[4], const float dst[4]);
    // Quads laid down by AddQuad, drawn in one go; the list is emptied.
    void AddQuad(std::vector<float>& quads, const float src[4], const float dst[4]) const;
    void DrawQuads(std::vector<float>& quads);

    unsigned GetName() const { return mName; }
    // The texture object still exists in the current context.
    bool IsLoaded() const;
    float GetAllocatedWidth() const { return mAllocatedWidth; }
    float GetAllocatedHeight() const { return mAllocatedHeight; }
    float GetContentWidth() const { return mContentWidth; }
    float GetContentHeight() const { return mContentHeight; }

    // Rounded up to a power of two, at most 16384; 0 for 0.
    static int PowerOfTwo(int size);
    // 0 where the pixel is 0, else 255 minus its grey: dark pixels become opaque. Only for
    // 4-byte pixels.
    static std::uint8_t AlphaOf(std::uint32_t argb);
    static void ConvertToAlpha(GLPixelImage& image);

private:
    // The source rectangle in texture coordinates: s0, t0, s1, t1.
    void Map(const float src[4], float out[4]) const;

    unsigned mName = kNone;
    float mAllocatedWidth = 0;
    float mAllocatedHeight = 0;
    float mContentWidth = 0;
    float mContentHeight = 0;
    // The image's own size, where Load scaled it (0 otherwise).
    float mScaledFromWidth = 0;
    float mScaledFromHeight = 0;
};

// A bitmap's whole image (the sheet a sub-bitmap is cut from) as a texture. It watches the
// image and does not hold it: a released bitmap's pixels are not kept alive by the cache.
class LGLBitmapTexture : public LGLTexture, public LCachedBitmapCopy {
public:
    explicit LGLBitmapTexture(const LBitmap& bitmap) : LCachedBitmapCopy(bitmap) {}
    // Loads the bitmap's image, read-locked, as 8-bit RGBA with linear filtering and clamping.
    void LoadFromBitmap(const RCPtr<LBitmap>& bitmap);
};

}
