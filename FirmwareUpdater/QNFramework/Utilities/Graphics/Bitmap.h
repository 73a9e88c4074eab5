#pragma once
// LBitmap: the framework's image: its own pixels, or a rectangle of another bitmap (a sprite
// sheet). Named images (files, "::" resources) are shared through one process-wide cache.
#include <cstdint>
#include <memory>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Geometry/ColorT.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Graphics/BitmapImage.h"
#include "QNFramework/Utilities/Graphics/PixelBuffer.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LBitmapData;

class LBitmap : public virtual LRefCountedObject {
public:
    // Empty: no rectangle, parent or image.
    LBitmap() = default;
    // Loads a PNG file, or the "GDIPLUS" resource of a "::" name; a failure leaves no image.
    LBitmap(const WString& name, const WString& cacheKey);
    ~LBitmap() override;
    // One owner per image: a copy is made with CreateDeepCopy.
    LBitmap(const LBitmap&) = delete;
    LBitmap& operator=(const LBitmap&) = delete;

    // The shared bitmap of a name, loaded on first use; null when it cannot be loaded.
    static RCPtr<LBitmap> GetCachedBitmap(const WString& name);
    // The cache key of a name: "::" names upper-cased, file paths in their long form.
    static WString MakeCacheKey(const WString& name);

    // A size of 0 or less means the whole bitmap (the offset is then ignored).
    RCPtr<LBitmap> CreateSubBitmap(int x, int y, int width, int height);
    // A bitmap with its own copy of this one's pixels; without an image when the rectangle
    // is larger than a made image may be (16384 a side, 32 megapixels).
    RCPtr<LBitmap> CreateDeepCopy() const;

    // The image drawn from: its own, else the nearest ancestor's.
    BitmapImage* GetNativeBitmap() const;
    // That image for a renderer's copy to hold without keeping it: expired once it is released.
    std::weak_ptr<const BitmapImage> WatchNativeBitmap() const;
    // That image's handle, never used for another image: the key of per-image caches. 0 without one.
    static std::uintptr_t GetHandle(const ConstRCPtr<LBitmap>& bitmap);
    // Transparent black outside the image.
    ColorT<float> GetPixelColor(int x, int y) const;
    // Read access to the pixels; a sub-bitmap answers with its sheet's.
    RCPtr<LBitmapData> GetBitmapData();

    // Covers its whole image. A size past 16384 a side or 32 megapixels throws like an empty one.
    static RCPtr<LBitmap> CreateFilledBitmap(const PointT<int>& size, const ColorT<float>& color);

    QNRESULT DetachFromOwners() override;

    // Exactly one of an image and a parent.
    bool IsValid() const { return (mImage != nullptr) != (mParent != nullptr); }
    const RectT<int>& GetRect() const { return mRect; }
    int GetWidth() const { return mRect.width; }
    int GetHeight() const { return mRect.height; }
    const RCPtr<LBitmap>& GetParent() const { return mParent; }
    const WString& GetName() const { return mName; }
    const WString& GetCacheKey() const { return mCacheKey; }

private:
    void TakeImage(std::unique_ptr<BitmapImage> image);
    // This bitmap or the nearest ancestor with an image; null when none has one.
    const LBitmap* ImageOwner() const;

    RectT<int> mRect;
    RCPtr<LBitmap> mParent;
    WString mName;
    WString mCacheKey;
    // Shared only so that renderers can watch it.
    std::shared_ptr<BitmapImage> mImage;
};

// Locked access to a bitmap's rectangle of its image, straight 0xAARRGGBB (memory order blue,
// green, red, alpha). Readers share; a writer is alone, and a conflicting lock throws.
class LBitmapData : public virtual LRefCountedObject, public IPixelBuffer<std::uint32_t> {
public:
    enum LockMode { kRead = 1, kWrite = 2, kReadWrite = 3 };

    LBitmapData(const RCPtr<LBitmap>& bitmap, int lockMode, const RCPtr<LPixelBuffer<std::uint32_t>>& buffer);
    ~LBitmapData() override;

    int GetWidth() const override { return mWidth; }
    int GetHeight() const override { return mHeight; }
    // In bytes.
    int GetPitch() const override { return mPitch; }
    std::uint32_t* GetPixelAddress(int x, int y) override;

private:
    RCPtr<LBitmap> mBitmap;
    BitmapImage* mImage = nullptr;
    int mMode = 0;
    int mWidth = 0;
    int mHeight = 0;
    int mPitch = 0;
    std::uint32_t* mFirst = nullptr;
};

}
