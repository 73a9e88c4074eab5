/*
 * Loads PNG images from files or embedded resources into LBitmap objects and shares the named ones
 * through a map that is never freed, keyed by MakeCacheKey. Sub-bitmaps hold no pixels: through
 * mParent they borrow the image of the nearest ancestor that has one, and GetNativeBitmap,
 * WatchNativeBitmap, GetHandle and GetPixelColor all find the image that way. LBitmapData holds a
 * read or write count on that image for as long as it lives and gives the bitmap's rectangle,
 * clipped to the image, as pixel addresses. DetachFromOwners takes a cached bitmap out of the map
 * and gives back the owner reference that GetCachedBitmap added.
 */
#include "QNFramework/Utilities/Graphics/Bitmap.h"

#include <algorithm>
#include <map>

#include "Platform/Cairo/Png.h"
#include "Platform/Resources/EmbeddedResources.h"
#include "QNFramework/Utilities/Storage/QNFile.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

namespace {

constexpr const char* kSource = "Utilities\\Graphics\\Bitmap";

// Key text to the shared bitmap. Never destroyed: bitmaps held by other statics may leave the
// cache during exit.
std::map<WString, RCPtr<LBitmap>>& NamedBitmaps()
{
    static auto* map = new std::map<WString, RCPtr<LBitmap>>;
    return *map;
}

bool IsResourceName(const WString& name)
{
    // The "::" prefix sends a name to the embedded resources in Decode and to an upper-cased key
    // in MakeCacheKey.
    return name.GetLength() >= 2 && name.GetBuffer()[0] == L':' && name.GetBuffer()[1] == L':';
}

std::unique_ptr<BitmapImage> Decode(const WString& name)
{
    Platform::Cairo::StraightImage decoded;
    bool ok = false;
    if (IsResourceName(name)) {
        Platform::Resources::ResourceView view;
        // The two prefix characters are dropped, the rest is looked up as UTF-8 among the
        // "GDIPLUS" resources, and the PNG is decoded from memory.
        ok = Platform::Resources::Find("GDIPLUS", ToUtf8(name.MidToEnd(2)), view) &&
             Platform::Cairo::DecodePng(view.data, view.size, decoded);
    } else {
        ok = Platform::Cairo::DecodePngFile(ToUtf8(name).c_str(), decoded);
    }
    // A missing resource or an undecodable file gives null, which leaves the bitmap with no image
    // and so not valid.
    if (!ok)
        return nullptr;
    auto image = std::make_unique<BitmapImage>();
    image->width = decoded.width;
    image->height = decoded.height;
    image->pixels = std::move(decoded.pixels);
    return image;
}

// Made images are bounded like decoded ones: 16384 a side and 128 MiB of pixels at most.
constexpr int kMaxSide = 16384;
// 2^25 pixels, which at 4 bytes each is the 128 MiB above.
constexpr long long kMaxPixels = 1LL << 25;

// Null past the bounds.
std::unique_ptr<BitmapImage> MakeImage(int width, int height, std::uint32_t argb)
{
    // Each side may be at most 16384 and the area at most 2^25, so 8192 by 8192 (2^26) is refused
    // even though both sides pass.
    if (width > kMaxSide || height > kMaxSide || (long long)width * height > kMaxPixels)
        return nullptr;
    auto image = std::make_unique<BitmapImage>();
    image->width = width;
    image->height = height;
    image->pixels.assign(std::size_t(width) * std::size_t(height), argb);
    return image;
}

// The part of a rectangle that lies inside an image.
RectT<int> InsideImage(const RectT<int>& rect, const BitmapImage& image)
{
    const long long left = std::max<long long>(rect.x, 0);
    const long long top = std::max<long long>(rect.y, 0);
    // The edges are computed in 64 bits, so adding x and width cannot overflow int.
    const long long right = std::min<long long>((long long)rect.x + rect.width, image.width);
    const long long bottom = std::min<long long>((long long)rect.y + rect.height, image.height);
    if (right <= left || bottom <= top)
        return {int(left), int(top), 0, 0};
    // Example: rectangle (-5, 2, 10, 4) on an 8 by 8 image gives left 0, right 5, top 2 and bottom
    // 6, so (0, 2, 5, 4); a rectangle wholly outside keeps its clamped origin with a size of zero.
    return {int(left), int(top), int(right - left), int(bottom - top)};
}

}

LBitmap::LBitmap(const WString& name, const WString& cacheKey) : mName(name), mCacheKey(cacheKey)
{
    TakeImage(Decode(name));
}

LBitmap::~LBitmap() = default;

void LBitmap::TakeImage(std::unique_ptr<BitmapImage> image)
{
    mImage = std::move(image);
    // The rectangle follows the image: the whole image, or empty when decoding failed.
    mRect = mImage ? RectT<int>(0, 0, mImage->width, mImage->height) : RectT<int>();
}

WString LBitmap::MakeCacheKey(const WString& name)
{
    if (IsResourceName(name))
        return name.ToUpper();
    // Linux file names are case-sensitive: the path keeps its case.
    return File::GetLongPath(name);
}

RCPtr<LBitmap> LBitmap::GetCachedBitmap(const WString& name)
{
    const WString key = MakeCacheKey(name);
    auto& map = NamedBitmaps();
    if (auto found = map.find(key); found != map.end())
        return found->second;
    RCPtr<LBitmap> bitmap(new LBitmap(name, key));
    // A failed load is not stored, so the next request for the same name tries to load it again.
    if (!bitmap->IsValid())
        return nullptr;
    map.emplace(key, bitmap);
    // Pairs with the AddOwnerReferences(-1) in DetachFromOwners.
    bitmap->AddOwnerReferences(1);
    return bitmap;
}

QNRESULT LBitmap::DetachFromOwners()
{
    if (!mName.IsEmpty()) {
        auto& map = NamedBitmaps();
        auto found = map.find(mCacheKey);
        // Only an entry that holds this very bitmap is removed. Emptying mName first makes a
        // second detach skip this block.
        if (found != map.end() && found->second.Get() == this) {
            mName.Empty();
            AddOwnerReferences(-1);
            // The map's reference is moved out before the erase, so it is dropped only after the
            // entry is gone.
            RCPtr<LBitmap> held = std::move(found->second);
            map.erase(found);
            held.Reset();
        }
    }
    // Succeeds only when no owner reference and exactly one plain reference are left.
    return GetOwnerRefCount() == 0 && GetRefCount() == 1 ? S_OK : E_FAIL;
}

RCPtr<LBitmap> LBitmap::CreateSubBitmap(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0) {
        x = y = 0;
        width = mRect.width;
        height = mRect.height;
    }
    RCPtr<LBitmap> sub(new LBitmap);
    // Offsets count from this bitmap's own rectangle: (10, 10) inside a sub-bitmap at (32, 0)
    // starts at (42, 10) of the sheet.
    sub->mRect = {SaturatingAdd(mRect.x, x), SaturatingAdd(mRect.y, y), width, height};
    // Takes this bitmap's own parent when it has one, so sub-bitmaps of sub-bitmaps made here
    // point straight at the sheet.
    sub->mParent = mParent ? mParent : RCPtr<LBitmap>(this);
    return sub;
}

RCPtr<LBitmap> LBitmap::CreateDeepCopy() const
{
    RCPtr<LBitmap> copy(new LBitmap);
    const BitmapImage* source = GetNativeBitmap();
    if (!source)
        return copy;
    const RectT<int> area = InsideImage(mRect, *source);
    // The copy has the size of the whole rectangle, so any part outside the source image stays 0,
    // transparent black.
    auto image = MakeImage(mRect.width > 0 ? mRect.width : 0, mRect.height > 0 ? mRect.height : 0, 0);
    if (!image)
        return copy;
    for (int y = 0; y < area.height; ++y) {
        // Both rows are offset by the clipped area's position relative to mRect, so each pixel
        // keeps its place within the rectangle.
        std::copy_n(source->Row(area.y + y) + area.x, area.width,
                    image->Row(area.y - mRect.y + y) + (area.x - mRect.x));
    }
    copy->TakeImage(std::move(image));
    return copy;
}

const LBitmap* LBitmap::ImageOwner() const
{
    for (const LBitmap* b = this; b; b = b->mParent.Get()) {
        if (b->mImage)
            return b;
    }
    return nullptr;
}

BitmapImage* LBitmap::GetNativeBitmap() const
{
    const LBitmap* owner = ImageOwner();
    return owner ? owner->mImage.get() : nullptr;
}

std::weak_ptr<const BitmapImage> LBitmap::WatchNativeBitmap() const
{
    if (const LBitmap* owner = ImageOwner())
        return owner->mImage;
    return {};
}

std::uintptr_t LBitmap::GetHandle(const ConstRCPtr<LBitmap>& bitmap)
{
    const BitmapImage* image = bitmap ? bitmap->GetNativeBitmap() : nullptr;
    return image ? image->handle : 0;
}

ColorT<float> LBitmap::GetPixelColor(int x, int y) const
{
    const BitmapImage* image = GetNativeBitmap();
    const long long px = (long long)mRect.x + x;
    const long long py = (long long)mRect.y + y;
    if (!image || px < 0 || py < 0 || px >= image->width || py >= image->height)
        return {};
    const std::uint32_t v = image->Row(int(py))[px];
    return {float((v >> 16) & 0xFF) / 255.0f, float((v >> 8) & 0xFF) / 255.0f, float(v & 0xFF) / 255.0f,
            float(v >> 24) / 255.0f};
}

RCPtr<LBitmapData> LBitmap::GetBitmapData()
{
    if (mParent)
        return mParent->GetBitmapData();
    return RCPtr<LBitmapData>(new LBitmapData(RCPtr<LBitmap>(this), LBitmapData::kRead, nullptr));
}

RCPtr<LBitmap> LBitmap::CreateFilledBitmap(const PointT<int>& size, const ColorT<float>& color)
{
    if (size.x <= 0 || size.y <= 0)
        Throw<std::runtime_error>("", "QN::LBitmap::CreateFilledBitmap", kSource, 321);
    std::unique_ptr<BitmapImage> image = MakeImage(size.x, size.y, color.GetARGB());
    if (!image)
        Throw<std::runtime_error>("Bitmap too large", "QN::LBitmap::CreateFilledBitmap", kSource, 321);
    RCPtr<LBitmap> bitmap(new LBitmap);
    bitmap->TakeImage(std::move(image));
    return bitmap;
}

LBitmapData::LBitmapData(const RCPtr<LBitmap>& bitmap, int lockMode, const RCPtr<LPixelBuffer<std::uint32_t>>& buffer)
    : mBitmap(bitmap)
{
    if (buffer)
        Throw<std::domain_error>("", "QN::LBitmapData::LBitmapData", kSource, 479);
    mImage = bitmap ? bitmap->GetNativeBitmap() : nullptr;
    if (!mImage)
        Throw<std::runtime_error>("Bitmap has no image", "QN::LBitmapData::LBitmapData", kSource, 479);
    const bool writes = (lockMode & kWrite) != 0;
    // Example: while one reader holds a lock, another read lock succeeds and a write lock throws;
    // while a writer holds one, both kinds throw.
    if (mImage->writeLocks > 0 || (writes && mImage->readLocks > 0))
        Throw<std::runtime_error>("Bitmap is locked", "QN::LBitmapData::LBitmapData", kSource, 479);
    mMode = writes ? kWrite : kRead;
    ++(writes ? mImage->writeLocks : mImage->readLocks);
    const RectT<int> area = InsideImage(bitmap->GetRect(), *mImage);
    mWidth = area.width;
    mHeight = area.height;
    // The pitch is a full image row in bytes, not the clipped width, because the rectangle is a
    // window into the whole image.
    mPitch = mImage->width * 4;
    mFirst = mImage->pixels.empty() ? nullptr : mImage->Row(area.y) + area.x;
}

LBitmapData::~LBitmapData()
{
    if (mMode == kWrite) {
        --mImage->writeLocks;
        // The version changes only when a writer releases its lock; readers leave it as it is.
        ++mImage->version;
    } else {
        --mImage->readLocks;
    }
}

std::uint32_t* LBitmapData::GetPixelAddress(int x, int y)
{
    if (!mFirst || x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return nullptr;
    // Dividing the pitch by 4 turns bytes back into pixels: (2, 3) in a 100-pixel-wide image is
    // mFirst + 302.
    return mFirst + std::ptrdiff_t(y) * (mPitch / 4) + x;
}

}
