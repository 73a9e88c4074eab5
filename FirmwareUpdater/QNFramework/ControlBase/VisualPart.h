#pragma once
// LVisualPart: one drawable piece of a look, an image (possibly a tinted sprite) or a colour fill,
// drawn stretched, tiled or centred into a target; it also answers the colour it shows at a point.
#include <cstdint>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/System/VisualDescriptors.h"
#include "QNFramework/Utilities/Geometry/ResizeType.h"
#include "QNFramework/Utilities/Graphics/Bitmap.h"

namespace QN {

class LRenderer;

// What hit testing reports where nothing shows: white with alpha 0.
inline constexpr std::uint32_t kTransparentColor = 0x00FFFFFFu;

class LVisualPart : public virtual LRefCountedObject {
public:
    struct Properties {
        WString name{};
        RCPtr<LBitmap> bitmap{};
        // Without a bitmap only; a bitmap gives its own size.
        int width = 0;
        int height = 0;
        ResizeType resizeType = ResizeType::Stretch;
        RCPtr<LColorizer> colorizer{};
        float colorizerAlpha = 1.0f;
        RCPtr<LBitmap> mask{};
    };

    // A colorizer over a bitmap or mask, or a gradient, is applied here once, into a copy.
    explicit LVisualPart(const Properties& properties);

    // A run-time picture: the bitmap at its own size, untinted.
    static RCPtr<LVisualPart> CreateFromBitmap(const RCPtr<LBitmap>& bitmap,
                                               ResizeType resizeType = ResizeType::Stretch);

    // Into (0, 0, target size) at the renderer's origin. A part with nothing to show (an image
    // that did not load, a fill the bitmap module cannot make) draws nothing.
    virtual QNRESULT Draw(LRenderer& renderer, float targetWidth, float targetHeight);
    // The part's own pixel, 0xAARRGGBB; kTransparentColor outside it.
    std::uint32_t GetColorAtPoint(int x, int y) const;
    // What the part shows at a point of a target of that size.
    std::uint32_t GetColorAtPoint(float x, float y, float targetWidth, float targetHeight) const;

    // Leaves its descriptor's cache when only the cache still holds the part.
    QNRESULT DetachFromOwners() override;

    const WString& GetName() const { return mName; }
    const RCPtr<LBitmap>& GetBitmap() const { return mBitmap; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    ResizeType GetResizeType() const { return mResizeType; }
    const RCPtr<LColorizer>& GetColorizer() const { return mColorizer; }
    float GetColorizerAlpha() const { return mColorizerAlpha; }
    // A plain colour fill: no bitmap, a solid colorizer.
    bool IsSolidColor() const;

private:
    friend RCPtr<LVisualPart> GetVisualPart(const RCPtr<LVisualPartDescriptor>& descriptor);

    // The descriptor whose cache holds this part; the cache's reference counts as an owner's.
    // Only the cache may claim it: an owner reference nobody holds would keep the part forever.
    void SetOwnerDescriptor(const LVisualPartDescriptor* descriptor);
    // The fill of a colour part, its alpha scaled by the part's.
    ColorT<float> FillColor() const;
    std::uint32_t GetStretchedColor(float x, float y, float targetWidth, float targetHeight) const;

    WString mName;
    RCPtr<LBitmap> mBitmap;
    int mWidth = 0;
    int mHeight = 0;
    ResizeType mResizeType = ResizeType::Stretch;
    RCPtr<LColorizer> mColorizer;
    float mColorizerAlpha = 1.0f;
    RCPtr<LBitmap> mMask;
    const LVisualPartDescriptor* mOwnerDescriptor = nullptr;
};

// The part a skin description stands for, made on first use and shared while anyone holds it;
// kept per descriptor here, since the descriptors live below the renderer.
RCPtr<LVisualPart> GetVisualPart(const RCPtr<LVisualPartDescriptor>& descriptor);
RCPtr<LVisualPart> GetVisualPart(const RCPtr<LDockedPart>& docked);

}
