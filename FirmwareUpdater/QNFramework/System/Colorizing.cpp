/*
 * Applies a skin colorizer to bitmaps, either by blending its colour into an existing bitmap's
 * pixels or by filling a new bitmap with it. Only flat colorizers work: a solid colour, or a
 * gradient whose two end colours are equal. Every gradient path ends in
 * CreateGradientFilledBitmap, which throws, and so does the masked overload. CreateColorizedCopy
 * chooses between these by which of bitmap and mask it is given, and it tints a deep copy so the
 * caller's bitmap stays unchanged.
 */
#include "QNFramework/System/Colorizing.h"

#include <algorithm>
#include <cstdint>

#include "QNFramework/System/VisualDescriptors.h"
#include "QNFramework/Utilities/Graphics/Bitmap.h"

namespace QN {

namespace {

// The sites keep the names they are known by in error texts.
constexpr const char* kSource = "Utilities\\Graphics\\Bitmap";

float Clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; // NaN gives 0
}

// A gradient whose end colour equals its start colour counts as flat and is drawn in its start
// colour.
bool IsFlat(const LColorizer& colorizer)
{
    return colorizer.colorType == ColorType::Solid || colorizer.endColor == colorizer.color;
}

}

void ApplyColorizer(const RCPtr<LBitmap>& bitmap, const RCPtr<LColorizer>& colorizer, float amount)
{
    // A null bitmap or colorizer raises a runtime error before any pixel is read.
    if (!bitmap || !colorizer)
        Throw<std::runtime_error>("", "QN::LBitmap::ApplyColorizer", kSource, 368);
    if (!IsFlat(*colorizer)) {
        // Gradient bitmaps cannot be made: this throws their error.
        CreateColorizedBitmap(colorizer, amount, {bitmap->GetWidth(), bitmap->GetHeight()});
        return;
    }
    const ColorT<float>& color = colorizer->color;
    // c is the blend weight, the colour's alpha times the amount with each clamped first: alpha
    // 0.5 with amount 2 gives 0.5, and a negative amount gives 0, which leaves every pixel as it
    // was.
    const float c = Clamp01(color.alpha * Clamp01(amount));
    // The tint is premultiplied by c, so each channel only needs old * (1 - c) + tint added to it.
    const float tint[3] = {Clamp01(color.red) * c, Clamp01(color.green) * c, Clamp01(color.blue) * c};

    LBitmapData data(bitmap, LBitmapData::kReadWrite, nullptr);
    // Row stride in 32-bit pixels rather than bytes, so it steps the uint32_t pointer directly.
    const int pitch = data.GetPitch() / 4;
    std::uint32_t* first = data.GetData();
    for (int y = 0; y < data.GetHeight(); ++y) {
        std::uint32_t* row = first + std::ptrdiff_t(y) * pitch;
        for (int x = 0; x < data.GetWidth(); ++x) {
            // The top byte is kept untouched, and only the three lower bytes (shifts 16, 8, 0,
            // matched with red, green, blue) are blended.
            std::uint32_t v = row[x] & 0xFF000000u;
            for (int k = 0; k < 3; ++k) {
                const int shift = 16 - 8 * k;
                const float old = float((row[x] >> shift) & 0xFF);
                // Example: old 200, c 0.5, red 1: 200/255*0.5 + 0.5 = 0.892, times 255 gives
                // 227.5, and adding 0.5 and truncating gives 228.
                const int value = int((old / 255.0f * (1.0f - c) + tint[k]) * 255.0f + 0.5f);
                // The clamp catches any float rounding just past 0 or 255 before the value is
                // shifted back into place.
                v |= std::uint32_t(std::clamp(value, 0, 255)) << shift;
            }
            row[x] = v;
        }
    }
}

void ApplyColorizer(const RCPtr<LBitmap>&, const RCPtr<LColorizer>&, float, const RCPtr<LBitmap>&)
{
    Throw<std::domain_error>("", "QN::LBitmap::ApplyColorizer", kSource, 434);
}

RCPtr<LBitmap> CreateColorizedBitmap(const RCPtr<LColorizer>& colorizer, float amount, const PointT<int>& size)
{
    // An empty size is checked before the colorizer, and both raise the same runtime error.
    if (size.x <= 0 || size.y <= 0)
        Throw<std::runtime_error>("", "QN::LBitmap::CreateColorizedBitmap", kSource, 292);
    if (!colorizer)
        Throw<std::runtime_error>("", "QN::LBitmap::CreateColorizedBitmap", kSource, 292);
    if (!IsFlat(*colorizer))
        return CreateGradientFilledBitmap(size, *colorizer, colorizer->colorType == ColorType::RadialGradient);
    ColorT<float> color = colorizer->color;
    // The amount scales only the alpha; the colour channels are passed on as the colorizer holds
    // them.
    color.alpha *= Clamp01(amount);
    return LBitmap::CreateFilledBitmap(size, color);
}

RCPtr<LBitmap> CreateGradientFilledBitmap(const PointT<int>&, const LColorizer&, bool)
{
    Throw<std::domain_error>("", "QN::LBitmap::CreateGradientFilledBitmap", kSource, 356);
}

RCPtr<LBitmap> CreateColorizedCopy(const RCPtr<LColorizer>& colorizer, float amount, const PointT<int>& size,
                                   const RCPtr<LBitmap>& bitmap, const RCPtr<LBitmap>& mask)
{
    // With both a bitmap and a mask, the call goes to the masked overload, which throws a Domain
    // Error.
    if (bitmap && mask) {
        ApplyColorizer(bitmap, colorizer, amount, mask);
        return nullptr;
    }
    if (!bitmap && !mask)
        return CreateColorizedBitmap(colorizer, amount, size);
    // Tints a deep copy of whichever of the two was given, so the caller's bitmap is left
    // untouched.
    RCPtr<LBitmap> copy = (bitmap ? bitmap : mask)->CreateDeepCopy();
    ApplyColorizer(copy, colorizer, amount);
    return copy;
}

}
