/*
 * Keeps the 2D renderer's back buffers: each surface wraps one Cairo canvas that Resize either
 * blanks or replaces, and each context holds a current and a spare surface whose size is the
 * viewport's, clamped to the maximum side. Prepare, run at a pass's start, remakes both buffers
 * only when the size changed or the whole viewport is to be repainted. Present, at the pass's end,
 * sends the dirty rectangles to the present target. SwapSurfaces lets a context redraw its old
 * image into a fresh buffer.
 */
#include "QNFramework/Renderer/Gdi/GDIRenderContextInfo.h"

#include <algorithm>

namespace QN {

RCPtr<LGDIRendererOffscreenSurface> LGDIRendererOffscreenSurface::Create(const PointT<int>& size)
{
    RCPtr<LGDIRendererOffscreenSurface> surface(new LGDIRendererOffscreenSurface());
    surface->Resize(size);
    return surface;
}

QNRESULT LGDIRendererOffscreenSurface::Resize(const PointT<int>& size)
{
    // Example: a size of {0, -3} gives a 1 x 1 canvas.
    const int width = size.x > 0 ? size.x : 1;
    const int height = size.y > 0 ? size.y : 1;
    // A full repaint at the same size only needs a blank image, not a new one.
    if (mCanvas && mCanvas->GetWidth() == width && mCanvas->GetHeight() == height) {
        mCanvas->Clear();
        return S_OK;
    }
    // At any other size the canvas is replaced outright; the old content is dropped, not scaled.
    mCanvas = Platform::Cairo::Canvas::Create(width, height);
    return S_OK;
}

PointT<int> LGDIRendererOffscreenSurface::GetSize() const
{
    // A missing canvas reports {0, 0}, which never equals BackBufferSize (at least 1 x 1), so
    // Prepare will try to remake it.
    if (!mCanvas)
        return {0, 0};
    return {mCanvas->GetWidth(), mCanvas->GetHeight()};
}

void LGDIRendererOffscreenSurface::DrawTo(Platform::Cairo::Canvas& target, const PointT<int>& position,
                                          const RectT<int>& source) const
{
    if (mCanvas)
        target.Blit(*mCanvas, source.x, source.y, source.width, source.height, position.x, position.y);
}

namespace {

// The same side that GetMaximumSize reports for these contexts.
constexpr int kMaximumSide = 4096;

// The viewport's size cut to the largest drawable size: a huge viewport would otherwise take
// gigabytes for two back buffers (and 1 x 1 below 1, as Resize makes them).
PointT<int> BackBufferSize(const RectT<int>& viewport)
{
    // Example: a 5000 x 0 viewport gives 4096 x 1 buffers.
    return {std::clamp(viewport.width, 1, kMaximumSide), std::clamp(viewport.height, 1, kMaximumSide)};
}

}

LGDIRenderContextInfo::LGDIRenderContextInfo(const RectT<int>& area, IPresentTarget* presentTarget, bool hidden)
    : LRenderContextInfo(area, presentTarget, hidden),
      mCurrent(LGDIRendererOffscreenSurface::Create(BackBufferSize(area))),
      mSpare(LGDIRendererOffscreenSurface::Create(BackBufferSize(area)))
{
}

void LGDIRenderContextInfo::Prepare()
{
    // Only the current buffer's size is checked; both buffers are always resized together, so the
    // spare has the same size.
    const PointT<int> size = mCurrent->GetSize();
    if (size == BackBufferSize(viewport)) {
        // At an unchanged size the buffers are kept unless the dirty region is exactly one
        // rectangle; an empty region or several rectangles keep the old image.
        const LRegion::RectNode* only = dirtyRegion.GetHead();
        if (!only || only->next)
            return;
        // Region nodes hold edges, so they are turned into x, y, width, height: left 0, top 0,
        // right 800, bottom 600 gives {0, 0, 800, 600}.
        const RectT<int> rect(only->left, only->top, only->right - only->left, only->bottom - only->top);
        if (rect != viewport)
            return;
    }
    // Reached on a size change or a full-viewport repaint; both buffers get blank images at the
    // clamped size.
    mCurrent->Resize(BackBufferSize(viewport));
    mSpare->Resize(BackBufferSize(viewport));
}

void LGDIRenderContextInfo::Present()
{
    if (offscreen || !target || !GetCanvas())
        return;
    // The vector is emptied but not freed, so its storage is reused from pass to pass.
    mPresentRects.clear();
    for (const LRegion::RectNode* n = dirtyRegion.GetHead(); n; n = n->next)
        mPresentRects.push_back({n->left, n->top, n->right - n->left, n->bottom - n->top});
    for (auto it = mPresentRects.rbegin(); it != mPresentRects.rend(); ++it)
        target->PresentRect(*GetCanvas(), *it);
}

}
