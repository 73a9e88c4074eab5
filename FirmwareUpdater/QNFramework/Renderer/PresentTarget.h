#pragma once
// IPresentTarget: what a window hands its renderer to show a pass in, typed so that the
// renderer never needs to know the window. The 2D renderer copies its back buffer's dirty
// rectangles onto it; LImagePresentTarget stands in for a window in tests and benchmarks.
#include <memory>

#include "Platform/Cairo/Canvas.h"
#include "QNFramework/Utilities/Geometry/RectT.h"

namespace QN {

class IGLPresentTarget;

class IPresentTarget {
public:
    // One rectangle of a back buffer onto the window, at the same place.
    virtual void PresentRect(const Platform::Cairo::Canvas& backBuffer, const RectT<int>& rect) = 0;
    // What the GL renderer shows its passes with: the window's GL context; null without one.
    virtual IGLPresentTarget* GetGLPart() { return nullptr; }

protected:
    ~IPresentTarget() = default;
};

// A window stand-in: an image that receives what is presented.
class LImagePresentTarget : public IPresentTarget {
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

}
