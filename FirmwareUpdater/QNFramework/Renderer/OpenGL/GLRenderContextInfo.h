#pragma once
// The render contexts of the GL renderer: each draws into a framebuffer object of its
// viewport's size (its back buffer); a window's is copied to the window and shown at the end of
// a pass, an offscreen one keeps its content for copying and shifting.
#include <functional>
#include <memory>
#include <string>

#include "Platform/GL/Gl.h"
#include "QNFramework/Renderer/RenderContextInfo.h"

namespace QN {

// What a window offers the GL renderer: its GL context, made once and shared by every render
// context of the renderer. The native window implements it and hands it over as the GL part
// of its present target.
class IGLPresentTarget {
public:
    enum class ContextResult { Made, NotAGLWindow, Refused };
    // Made once; the reason in `error` when it fails.
    virtual ContextResult CreateGLContext(std::string& error) = 0;
    virtual bool MakeGLCurrent(std::string& error) = 0;
    // After a refused MakeGLCurrent: whether that was because another client destroyed the
    // window, which is no fault of the GL and nothing to tell anyone, for no one sees it.
    virtual bool IsGLWindowGone() { return false; }
    virtual void ReleaseGLCurrent() = 0;
    // Shows the window's back buffer; it waits for the display's refresh unless the swap
    // interval says otherwise.
    virtual void SwapGL() = 0;
    // How many refreshes of the display SwapGL waits for (0: none), with the context current;
    // false when the driver offers no swap control.
    virtual bool SetGLSwapInterval(int interval) = 0;
    // Null for an unknown name.
    virtual void* GetGLProcAddress(const char* name) = 0;
    // The renderer's way to free what it made in the context; the window calls it before its
    // context goes (null clears it).
    virtual void SetGLContextUser(std::function<void()> release) = 0;

protected:
    ~IGLPresentTarget() = default;
};

// The renderer's hold on its GL context, shared with its render contexts so that a context
// released after the renderer's pass still frees its back buffers in the right GL context.
struct GLContextLink {
    IGLPresentTarget* target = nullptr;
    // Made current by the renderer (during its passes).
    bool current = false;
};

class LGLRenderContextInfo : public LRenderContextInfo {
public:
    LGLRenderContextInfo(const RectT<int>& area, IPresentTarget* presentTarget, bool hidden,
                         std::shared_ptr<GLContextLink> link, const PointT<int>& maximum);
    ~LGLRenderContextInfo() override;

    void GetMaximumSize(PointT<int>& out) const override { out = mMaximum; }

    // The back buffer at the viewport's size (at least 1 x 1, at most the maximum size),
    // made again blank after a change; false when GL refused it. Needs the context current.
    bool PrepareBackBuffer();
    const Platform::GL::Framebuffer& GetBackBuffer() const { return mBack; }
    const Platform::GL::Framebuffer& GetSpareBuffer() const { return mSpare; }
    // A second buffer of the back buffer's size for shifting the content; swapped in after.
    bool PrepareSpare();
    void SwapBuffers() { std::swap(mBack, mSpare); }

private:
    void Release(Platform::GL::Framebuffer& buffer);

    std::shared_ptr<GLContextLink> mLink;
    PointT<int> mMaximum;
    Platform::GL::Framebuffer mBack;
    Platform::GL::Framebuffer mSpare;
};

}
