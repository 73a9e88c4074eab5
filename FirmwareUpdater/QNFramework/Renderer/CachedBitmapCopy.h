#pragma once
// LCachedBitmapCopy: the base of what a renderer makes from a bitmap's image and caches under
// LBitmap::GetHandle (a surface, a texture): stale after a write, orphaned after a release.
#include <memory>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Graphics/Bitmap.h"

namespace QN {

class LCachedBitmapCopy : public virtual LRefCountedObject {
public:
    // The bitmap must have an image.
    explicit LCachedBitmapCopy(const LBitmap& source)
        : mImage(source.WatchNativeBitmap()), mVersion(source.GetNativeBitmap()->version)
    {
    }

    // false once the pixels were written since the copy was made: the owner makes it again.
    // The image is the one the copy's cache key names.
    bool IsCurrent(const BitmapImage& image) const { return image.version == mVersion; }
    // The image was released, and its handle is never given out again: nothing can find this
    // copy any more, so the owner drops it after its pass rather than leave it to the purge.
    bool IsOrphaned() const { return mImage.expired(); }

private:
    // Watched, not held: a copy in a cache must not keep a released bitmap's pixels alive.
    std::weak_ptr<const BitmapImage> mImage;
    unsigned mVersion;
};

}
