#include "QNFramework/ControlBase/VisualPart.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>

#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/System/Colorizing.h"

namespace QN {

namespace {

constexpr const char* kSource = "ControlBase\\VisualPart";

// Float sizes this close to the natural size are the natural size.
constexpr float kSameSize = 1.1920929e-6f;

struct CacheEntry {
    // Held so that no other descriptor can take this one's address while its part lives.
    RCPtr<LVisualPartDescriptor> descriptor;
    // The owner reference that LVisualPart::DetachFromOwners gives back.
    RCPtr<LVisualPart> part;
};

using PartCache = std::unordered_map<const LVisualPartDescriptor*, CacheEntry>;

// UI thread only, like the looks that fill it. Never destroyed: parts may be released while
// other statics go away.
PartCache& Cache()
{
    static PartCache* cache = new PartCache;
    return *cache;
}

int ToInt(long value)
{
    return int(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// A reference's sprite, cut from its sheet; null when there is no path or it does not load.
RCPtr<LBitmap> LoadReference(const ImageReference& reference)
{
    if (reference.key.IsEmpty())
        return nullptr;
    const RCPtr<LBitmap> sheet = LBitmap::GetCachedBitmap(reference.key);
    if (!sheet)
        return nullptr;
    const RectT<long>& r = reference.value;
    return sheet->CreateSubBitmap(ToInt(r.x), ToInt(r.y), ToInt(r.width), ToInt(r.height));
}

RCPtr<LVisualPart> MakePart(const LVisualPartDescriptor& descriptor)
{
    LVisualPart::Properties properties{.name = descriptor.name,
                                       .width = descriptor.width,
                                       .height = descriptor.height,
                                       .resizeType = descriptor.resizeType,
                                       .colorizer = descriptor.colorizer,
                                       .colorizerAlpha = descriptor.colorizerAlpha,
                                       .mask = LoadReference(descriptor.mask)};
    if (!descriptor.image.key.IsEmpty()) {
        properties.bitmap = LoadReference(descriptor.image);
        // An image that did not load shows nothing: its tint alone would paint a box of colour
        // over the whole target.
        if (!properties.bitmap) {
            properties.colorizer = nullptr;
            properties.mask = nullptr;
        }
    }
    return RCPtr<LVisualPart>(new LVisualPart(properties));
}

}

LVisualPart::LVisualPart(const Properties& properties)
    : mName(properties.name),
      mBitmap(properties.bitmap),
      mWidth(properties.bitmap ? properties.bitmap->GetWidth() : properties.width),
      mHeight(properties.bitmap ? properties.bitmap->GetHeight() : properties.height),
      mResizeType(properties.resizeType),
      mColorizer(properties.colorizer),
      mColorizerAlpha(properties.colorizerAlpha),
      mMask(properties.mask)
{
    if (!mColorizer || (!mBitmap && !mMask && mColorizer->colorType == ColorType::Solid))
        return;
    // The bitmap module cannot tint through a mask or make a gradient, and refuses empty or
    // oversized images; a skin asking for one must not end the program while its look is made.
    // The image then stays untinted, and a gradient fill without an image shows nothing.
    try {
        mBitmap = CreateColorizedCopy(mColorizer, mColorizerAlpha, {mWidth, mHeight}, mBitmap, mMask);
    } catch (const ExceptionBase&) {
    }
}

RCPtr<LVisualPart> LVisualPart::CreateFromBitmap(const RCPtr<LBitmap>& bitmap, ResizeType resizeType)
{
    return RCPtr<LVisualPart>(new LVisualPart({.bitmap = bitmap, .resizeType = resizeType}));
}

bool LVisualPart::IsSolidColor() const
{
    return !mBitmap && mColorizer && mColorizer->colorType == ColorType::Solid;
}

ColorT<float> LVisualPart::FillColor() const
{
    ColorT<float> color = mColorizer->color;
    color.alpha *= mColorizerAlpha;
    return color;
}

QNRESULT LVisualPart::Draw(LRenderer& renderer, float targetWidth, float targetHeight)
{
    const int width = RoundToInt(targetWidth);
    const int height = RoundToInt(targetHeight);
    if (mBitmap) {
        renderer.DrawBitmap(mBitmap, {0, 0, width, height}, mResizeType);
        return S_OK;
    }
    if (!IsSolidColor())
        return S_OK;
    const ColorT<float> color = FillColor();
    if (!(color.alpha > 0.0f))
        return S_OK;
    RectT<int> rect(0, 0, width, height);
    if (mResizeType == ResizeType::Center) {
        // Integer halves truncate toward zero: (5 - 8) / 2 is -1.
        rect = {int((static_cast<long long>(width) - mWidth) / 2), int((static_cast<long long>(height) - mHeight) / 2),
                mWidth, mHeight};
    }
    renderer.FillRect(rect, color, true);
    return S_OK;
}

std::uint32_t LVisualPart::GetColorAtPoint(int x, int y) const
{
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return kTransparentColor;
    if (mBitmap)
        return mBitmap->GetPixelColor(x, y).GetARGB();
    if (IsSolidColor())
        return FillColor().GetARGB();
    return kTransparentColor;
}

std::uint32_t LVisualPart::GetColorAtPoint(float x, float y, float targetWidth, float targetHeight) const
{
    if (std::fabs(targetWidth - float(mWidth)) <= kSameSize && std::fabs(targetHeight - float(mHeight)) <= kSameSize)
        return GetColorAtPoint(RoundToInt(x), RoundToInt(y));
    if (!(x >= 0 && x < targetWidth && y >= 0 && y < targetHeight))
        return kTransparentColor;
    switch (mResizeType) {
    case ResizeType::Tile:
        // A part of no size tiles nothing (and must not be divided by).
        if (mWidth <= 0 || mHeight <= 0)
            return kTransparentColor;
        return GetColorAtPoint(RoundToInt(x) % mWidth, RoundToInt(y) % mHeight);
    case ResizeType::Center:
        return GetColorAtPoint(RoundToInt(x - (targetWidth - float(mWidth)) * 0.5f),
                               RoundToInt(y - (targetHeight - float(mHeight)) * 0.5f));
    case ResizeType::Stretch:
        return GetStretchedColor(x, y, targetWidth, targetHeight);
    }
    Throw<std::runtime_error>("", "QN::LVisualPart::GetColorAtPoint", kSource, 165);
}

// A shrunk part shows, at a target pixel, the first visible pixel of the area it covers.
std::uint32_t LVisualPart::GetStretchedColor(float x, float y, float targetWidth, float targetHeight) const
{
    const float sx = float(mWidth) / targetWidth;
    const float sy = float(mHeight) / targetHeight;
    const int left = TruncateToInt(sx * x);
    const int top = TruncateToInt(sy * y);
    if (targetWidth >= float(mWidth) && targetHeight >= float(mHeight))
        return GetColorAtPoint(left, top);
    // A part without a bitmap shows one colour all over: its first pixel answers for the area.
    const BitmapImage* image = mBitmap ? mBitmap->GetNativeBitmap() : nullptr;
    if (!mBitmap) {
        const std::uint32_t color = GetColorAtPoint(left, top);
        return color >> 24 ? color : kTransparentColor;
    }
    if (!image)
        return kTransparentColor;
    // Kept inside the part: a sprite's sheet goes on past its edges, with its neighbours' pixels.
    long long right = std::min<long long>((long long)left + TruncateToInt(std::max(sx, 1.0f)), mWidth);
    long long bottom = std::min<long long>((long long)top + TruncateToInt(std::max(sy, 1.0f)), mHeight);
    // And kept on the image: what lies past it is clear, and a sprite's rectangle, or a part shrunk
    // from far larger than its target, would otherwise be scanned pixel by pixel for nothing.
    const RectT<int>& rect = mBitmap->GetRect();
    const long long first = std::max<long long>(left, -(long long)rect.x);
    const long long firstRow = std::max<long long>(top, -(long long)rect.y);
    right = std::min<long long>(right, (long long)image->width - rect.x);
    bottom = std::min<long long>(bottom, (long long)image->height - rect.y);
    for (long long px = first; px < right; ++px) {
        for (long long py = firstRow; py < bottom; ++py) {
            const std::uint32_t color = GetColorAtPoint(int(px), int(py));
            if (color >> 24)
                return color;
        }
    }
    return kTransparentColor;
}

void LVisualPart::SetOwnerDescriptor(const LVisualPartDescriptor* descriptor)
{
    if (descriptor == mOwnerDescriptor)
        return;
    if (!mOwnerDescriptor)
        AddOwnerReferences(1);
    else if (!descriptor)
        AddOwnerReferences(-1);
    mOwnerDescriptor = descriptor;
}

QNRESULT LVisualPart::DetachFromOwners()
{
    if (mOwnerDescriptor) {
        PartCache& cache = Cache();
        const auto found = cache.find(mOwnerDescriptor);
        if (found != cache.end() && found->second.part.Get() == this) {
            SetOwnerDescriptor(nullptr);
            CacheEntry held = std::move(found->second);
            cache.erase(found);
            // The cache's reference goes now; the release that called this one ends the part.
            held.part.Reset();
        }
    }
    return LRefCountedObject::DetachFromOwners();
}

RCPtr<LVisualPart> GetVisualPart(const RCPtr<LVisualPartDescriptor>& descriptor)
{
    if (!descriptor)
        return nullptr;
    PartCache& cache = Cache();
    if (const auto found = cache.find(descriptor.Get()); found != cache.end())
        return found->second.part;
    RCPtr<LVisualPart> part = MakePart(*descriptor);
    cache.emplace(descriptor.Get(), CacheEntry{descriptor, part});
    part->SetOwnerDescriptor(descriptor.Get());
    return part;
}

RCPtr<LVisualPart> GetVisualPart(const RCPtr<LDockedPart>& docked)
{
    return docked ? GetVisualPart(docked->part) : nullptr;
}

}
