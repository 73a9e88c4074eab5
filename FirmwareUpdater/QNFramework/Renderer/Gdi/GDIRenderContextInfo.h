#pragma once
// The render contexts of the 2D renderer: each owns a current and a spare back buffer of the
// window's size; a pass draws into the current one and presents its dirty rectangles.
#include <memory>
#include <vector>

#include "Platform/Cairo/Canvas.h"
#include "QNFramework/Renderer/PresentTarget.h"
#include "QNFramework/Renderer/RenderContextInfo.h"

namespace QN {

class LGDIRendererOffscreenSurface : public virtual LRefCountedObject {
public:
    static RCPtr<LGDIRendererOffscreenSurface> Create(const PointT<int>& size);

    // A new blank image; sides below 1 become 1.
    QNRESULT Resize(const PointT<int>& size);
    PointT<int> GetSize() const;
    // The source rectangle copied to `position` of the target, ignoring its origin and clip.
    void DrawTo(Platform::Cairo::Canvas& target, const PointT<int>& position, const RectT<int>& source) const;
    Platform::Cairo::Canvas* GetCanvas() const { return mCanvas.get(); }

private:
    LGDIRendererOffscreenSurface() = default;

    std::unique_ptr<Platform::Cairo::Canvas> mCanvas;
};

class LGDIRenderContextInfo : public LRenderContextInfo {
public:
    // The back buffers take the viewport's size up to the maximum size.
    LGDIRenderContextInfo(const RectT<int>& area, IPresentTarget* target, bool hidden);

    void GetMaximumSize(PointT<int>& out) const override { out = {4096, 4096}; }

    // Remakes both back buffers (blank) when the viewport's size changed or the whole
    // viewport is to be repainted.
    void Prepare();
    // Copies the dirty rectangles, last to first, to the window; offscreen contexts keep them.
    void Present();
    void SwapSurfaces() { std::swap(mCurrent, mSpare); }

    const RCPtr<LGDIRendererOffscreenSurface>& GetCurrentSurface() const { return mCurrent; }
    Platform::Cairo::Canvas* GetCanvas() const { return mCurrent ? mCurrent->GetCanvas() : nullptr; }

private:
    RCPtr<LGDIRendererOffscreenSurface> mCurrent;
    RCPtr<LGDIRendererOffscreenSurface> mSpare;
    std::vector<RectT<int>> mPresentRects; // kept between passes
};

}
