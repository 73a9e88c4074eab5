#pragma once
// A skin's colorizers applied to bitmaps: a flat tint in place, a bitmap filled with a
// colorizer's colour, a colorized copy. Gradients are not available (Domain Error).
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Geometry/PointT.h"

namespace QN {

class LBitmap;
class LColorizer;

// Flat tint in place; the amount is limited to 0..1.
void ApplyColorizer(const RCPtr<LBitmap>& bitmap, const RCPtr<LColorizer>& colorizer, float amount);
// Not available: throws a Domain Error.
void ApplyColorizer(const RCPtr<LBitmap>& bitmap, const RCPtr<LColorizer>& colorizer, float amount,
                    const RCPtr<LBitmap>& mask);
RCPtr<LBitmap> CreateColorizedBitmap(const RCPtr<LColorizer>& colorizer, float amount, const PointT<int>& size);
// Not available: throws a Domain Error.
RCPtr<LBitmap> CreateGradientFilledBitmap(const PointT<int>& size, const LColorizer& colorizer, bool radial);
// A tinted copy of the bitmap (else of the mask), or a filled bitmap of the size when neither
// is given.
RCPtr<LBitmap> CreateColorizedCopy(const RCPtr<LColorizer>& colorizer, float amount, const PointT<int>& size,
                                   const RCPtr<LBitmap>& bitmap, const RCPtr<LBitmap>& mask);

}
