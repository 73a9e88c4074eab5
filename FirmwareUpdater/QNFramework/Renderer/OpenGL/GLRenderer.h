#pragma once
// LGLRenderer: the renderer of type 0, drawing with fixed-function GL into framebuffer-object
// back buffers, shown at the end of each window pass. Bitmaps become textures and polylines and
// rectangle lists display lists, all kept in purgeable caches.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QNFramework/Renderer/FontRenderer/FontRenderer.h"
#include "QNFramework/Renderer/OpenGL/GLDisplayList.h"
#include "QNFramework/Renderer/OpenGL/GLGlyphRenderer.h"
#include "QNFramework/Renderer/OpenGL/GLRenderContextInfo.h"
#include "QNFramework/Renderer/OpenGL/GLTexture.h"
#include "QNFramework/Renderer/PurgableObjectCache.h"
#include "QNFramework/Renderer/Renderer.h"

namespace QN {

class LGLRenderer : public LRenderer {
public:
    static constexpr int kListCacheCapacity = 256;
    static constexpr int kTextureCacheCapacity = 64;

    // Makes the window's GL context and loads the framebuffer entry points. A failure shows
    // its GL error box and throws a Runtime Error: the caller gets no renderer. Text goes
    // through a FreeType font renderer feeding a glyph-atlas processor.
    explicit LGLRenderer(IGLPresentTarget* window);
    ~LGLRenderer() override;

    QNRESULT GetFontMetrics(const RCPtr<LFont>& font, int& lineHeight, int& ascent, int& descent) override;
    RectT<float>& MeasureText(RectT<float>& out, const WString& text, const RCPtr<LFont>& font) override;
    int GetRendererType() override { return kRendererOpenGL; }
    QNRESULT InitRenderContextInfo(const RectT<int>& viewport, IPresentTarget* target, bool offscreen,
                                   RCPtr<LRenderContextInfo>& out) override;
    QNRESULT SetViewport(const RectT<int>& viewport) override;
    // E_FAIL, with no pass begun, once the window is gone from the display: nothing can be
    // drawn into it. Any other refusal of the context shows its box and throws.
    QNRESULT RenderStart(const RCPtr<LRenderContextInfo>& context) override;
    // Checks the context first, then shows a window context's back buffer.
    QNRESULT RenderFinish(const RCPtr<LRenderContextInfo>& context) override;

    void DrawText(const WString& text, const RCPtr<LFont>& font, const PointT<int>& position,
                  const ColorT<float>& color) override;
    void DrawRect(const RectT<int>& rect, const ColorT<float>& color, float lineWidth) override;
    void FillRect(const RectT<int>& rect, const ColorT<float>& color, bool blend) override;
    void FillAndDrawRect(const RectT<int>& rect, const ColorT<float>& fill, const ColorT<float>& outline,
                         float lineWidth) override
    {
        FillAndDrawRectDefault(rect, fill, outline, lineWidth);
    }
    void FillColorRectList(ColorRectListT<float>& list, const PointT<double>& offset, bool cache) override;
    void DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorT<float>& color,
                  float lineWidth) override;
    void DrawPolyline(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                      const PointT<float>& scale, bool keep) override;
    void DrawLines(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                   const PointT<float>& scale, bool keep) override;
    void DrawPolygon(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                     const PointT<float>& scale, bool keep) override;
    void FillPolygon(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                     const PointT<float>& scale, bool keep) override;
    // Throws outside a pass, for a null bitmap and for an unknown resize type that must be
    // drawn. A target larger than the context's maximum size draws nothing.
    void DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& target, ResizeType resizeType) override;
    QNRESULT DrawRenderContextRect(const RCPtr<LRenderContextInfo>& source, const PointT<int>& position,
                                   const RectT<int>& sourceRect) override;
    QNRESULT DrawRenderContext(const RCPtr<LRenderContextInfo>& source, const PointT<int>& offset) override;

    void SetClipRect(const RectT<double>& rect) override;
    void Translate(const PointT<double>& offset) override;

    // 0xAARRGGBB of a context's back buffer, rows top-down; empty when it has none.
    std::vector<std::uint32_t> ReadBackBuffer(const RCPtr<LRenderContextInfo>& context, const RectT<int>& rect);

    using ListCache = PurgableObjectCache<LGLDisplayList, PolylineT<float>, GeometryHandle,
                                          &PolylineT<float>::GetHandle, 8, &GetBits<8, 4, GeometryHandle>>;
    using RectListCache = PurgableObjectCache<LGLDisplayList, ColorRectListT<float>, GeometryHandle,
                                              &ColorRectListT<float>::GetHandle, 8, &GetBits<8, 4, GeometryHandle>>;
    using TextureCache = PurgableObjectCache<LGLBitmapTexture, std::uintptr_t, std::uintptr_t,
                                             &GetSelf<std::uintptr_t>, 8, &GetBits<8, 0, std::uintptr_t>>;
    const ListCache& GetFillPolygonLists() const { return mFillPolygonLists; }
    const ListCache& GetPolygonLists() const { return mPolygonLists; }
    const ListCache& GetSegmentLists() const { return mSegmentLists; }
    const ListCache& GetStripLists() const { return mStripLists; }
    const RectListCache& GetRectListLists() const { return mRectListLists; }
    const TextureCache& GetTextureCache() const { return mTextures; }
    LGLGlyphRenderer* GetGlyphRenderer() const { return mGlyphRenderer.Get(); }
    const RCPtr<LFontRenderer>& GetFontRenderer() const { return mFontRenderer; }

private:
    enum class Shape { Segments, Strip, Outline, Filled };
    void DrawShape(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                   const PointT<float>& scale, bool keep, Shape shape);
    // `scale` lays out the joined strokes (strip, outline); GL scales the others.
    void EmitShape(const PolylineT<float>& polyline, Shape shape, PointT<float> scale);
    ListCache& CacheOf(Shape shape);
    // The context's back buffer, viewport, scissor and origin in force.
    void ApplyContext(LGLRenderContextInfo& context);
    void ApplyScissor();
    void ApplyOrigin();
    // The scissor for a window-space rectangle, in GL's bottom-up coordinates.
    void SetScissorFor(double x, double y, double width, double height);
    // False when the context cannot be made current: a refusal shows the GL error box, a
    // window that is gone does not (and is not asked again).
    bool MakeCurrent();
    void ReleaseCurrent();
    // Runs `work` with the GL context current, inside a pass or outside one (the context is
    // then released again); false, with nothing run, when it cannot be made current.
    template <class Work>
    bool WithContextCurrent(Work&& work);
    // Frees every texture and list while the context lives, then lets go of the window.
    void DropContext();
    void Purge();
    [[noreturn]] void Fail(const char* id, const WString& detail, const char* where, int line);

    IGLPresentTarget* mWindow;
    // Another client destroyed the window: its context can never be made current again.
    bool mWindowGone = false;
    std::shared_ptr<GLContextLink> mLink;
    LGLRenderContextInfo* mCurrent = nullptr; // the top of the context stack, held there
    std::uint32_t mLastPurge;
    ListCache mFillPolygonLists{kListCacheCapacity};
    ListCache mPolygonLists{kListCacheCapacity};
    ListCache mSegmentLists{kListCacheCapacity};
    ListCache mStripLists{kListCacheCapacity};
    RectListCache mRectListLists{kListCacheCapacity};
    TextureCache mTextures{kTextureCacheCapacity};
    RCPtr<LGLGlyphRenderer> mGlyphRenderer;
    RCPtr<LFontRenderer> mFontRenderer;
};

// The GL error box's body: the step's text with "%d" and "%s" put in by hand (a table text is
// never used as a format), glued to the driver advice and cut at 180 characters.
WString ComposeGLErrorText(const WString& step, int code, const WString& detail, const WString& advice);

// The GL error box for a failing step, named by its text id ("GL_ERROR_MESSAGE_CREATE_CONTEXT"):
// the caption's text, the step's text with `detail` put in, then the driver advice. Also shown
// when the window layer refuses the GL window, before any renderer is made.
void ShowGLErrorBox(const char* id, const WString& detail);

}
