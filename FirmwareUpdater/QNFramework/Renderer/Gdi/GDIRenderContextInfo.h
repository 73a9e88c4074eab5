#pragma once
// The render contexts of the 2D renderer: each owns a current and a spare back buffer of the
// window's size; a pass draws into the current one and presents its dirty rectangles.
#include <memory>
#include <vector>

#include "Platform/Cairo/Canvas.h"
#include "QNFramework/Renderer/RenderContextInfo.h"

namespace QN {

// What a window offers the 2D renderer to show a back buffer. The native window implements it
// and passes itself as the window handle; tests and benchmarks present into an image.
class IGdiPresentTarget {
public:
    virtual void PresentRect(const Platform::Cairo::Canvas& backBuffer, const RectT<int>& rect) = 0;

protected:
    ~IGdiPresentTarget() = default;
};

// A window stand-in: an image that receives what is presented.
class LImagePresentTarget : public IGdiPresentTarget {
public:
    LImagePresentTarget(int width, int height) : mImage(Platform::Cairo::Canvas::Create(width, height)) {}
    void PresentRect(const Platform::Cairo::Canvas& backBuffer, const RectT<int>& rect) override
    {
        mImage->Blit(backBuffer, rect.x, rect.y, rect.width, rect.height, rect.x, rect.y);
        ++mPresented;
    }
    const Platform::Cairo::Canvas& GetImage() const { return *mImage; }
    int GetPresentedCount() const { return mPresented; }

private:
    std::unique_ptr<Platform::Cairo::Canvas> mImage;
    int mPresented = 0;
};

class LGDIRendererOffscreenSurface : public virtual LRefCountedObject {
public:
    static RCPtr<LGDIRendererOffscreenSurface> Create(const PointT<int>& size, NativeWindowHandle window);

    // A new blank image; sides below 1 become 1.
    QNRESULT Resize(const PointT<int>& size);
    PointT<int> GetSize() const;
    // The source rectangle copied to `position` of the target, ignoring its origin and clip.
    void DrawTo(Platform::Cairo::Canvas& target, const PointT<int>& position, const RectT<int>& source) const;
    Platform::Cairo::Canvas* GetCanvas() const { return mCanvas.get(); }

private:
    explicit LGDIRendererOffscreenSurface(NativeWindowHandle window) : mWindow(window) {}

    NativeWindowHandle mWindow;
    std::unique_ptr<Platform::Cairo::Canvas> mCanvas;
};

class LGDIRenderContextInfo : public LRenderContextInfo {
public:
    // The window, when given, is an IGdiPresentTarget. The back buffers take the viewport's
    // size up to the maximum size.
    LGDIRenderContextInfo(const RectT<int>& area, NativeWindowHandle target, bool hidden);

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
