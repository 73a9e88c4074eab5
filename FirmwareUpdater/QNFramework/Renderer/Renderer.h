#pragma once
// LRenderer: the one drawing interface of the framework, with a stack of the render passes in
// progress and, per render context, the current state and the saved states.
#include <vector>

#include "QNFramework/Renderer/MeasurementRenderer.h"
#include "QNFramework/Renderer/RenderContextInfo.h"
#include "QNFramework/Utilities/Graphics/Font.h"
#include "QNFramework/Utilities/Geometry/ColorRectListT.h"
#include "QNFramework/Utilities/Geometry/ColorT.h"
#include "QNFramework/Utilities/Geometry/PolylineT.h"
#include "QNFramework/Utilities/Geometry/ResizeType.h"

namespace QN {

class LBitmap;

enum RendererType : int { kRendererOpenGL = 0, kRendererGdi = 1, kRendererD3D9 = 2 };

class LRenderer : public LMeasurementRenderer {
public:
    // Type 0 (GL), 1 (2D) or 2 (placeholder); any other type throws a Domain Error. A GL renderer
    // that cannot be made (the target has no GL part, or GL refuses) throws a Runtime Error.
    static void Create(RCPtr<LRenderer>& out, int type, const RectT<int>& clientRect, IPresentTarget* target);

    virtual int GetRendererType() = 0;
    // `target`: what the context's passes are shown in (its window); null for none.
    virtual QNRESULT InitRenderContextInfo(const RectT<int>& viewport, IPresentTarget* target, bool offscreen,
                                           RCPtr<LRenderContextInfo>& out) = 0;
    virtual QNRESULT SetViewport(const RectT<int>& viewport);
    virtual QNRESULT SetStencil(const RCPtr<LStencil>& stencil);
    // A null context or one already started throws; the stacks are then unchanged.
    virtual QNRESULT RenderStart(const RCPtr<LRenderContextInfo>& context);
    // Anything but the current context throws; the stacks are then unchanged.
    virtual QNRESULT RenderFinish(const RCPtr<LRenderContextInfo>& context);

    virtual void DrawText(const WString& text, const RCPtr<LFont>& font, const PointT<int>& position,
                          const ColorT<float>& color) = 0;
    virtual void DrawRect(const RectT<int>& rect, const ColorT<float>& color, float lineWidth) = 0;
    // Blend clear: the pixels take the colour, alpha included.
    virtual void FillRect(const RectT<int>& rect, const ColorT<float>& color, bool blend) = 0;
    virtual void FillAndDrawRect(const RectT<int>& rect, const ColorT<float>& fill, const ColorT<float>& outline,
                                 float lineWidth) = 0;
    virtual void FillColorRectList(ColorRectListT<float>& list, const PointT<double>& offset, bool cache) = 0;
    virtual void DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorT<float>& color,
                          float lineWidth) = 0;
    // Points in pairs, each pair one segment.
    virtual void DrawPolyline(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                              const PointT<float>& scale, bool keep) = 0;
    // The points joined as one open line.
    virtual void DrawLines(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                           const PointT<float>& scale, bool keep) = 0;
    virtual void DrawPolygon(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                             const PointT<float>& scale, bool keep) = 0;
    virtual void FillPolygon(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                             const PointT<float>& scale, bool keep) = 0;
    virtual void DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& target, ResizeType resizeType) = 0;
    // Copies a rectangle of an offscreen context into the current one.
    virtual QNRESULT DrawRenderContextRect(const RCPtr<LRenderContextInfo>& source, const PointT<int>& position,
                                           const RectT<int>& sourceRect) = 0;
    // Moves an offscreen context's own content by the offset.
    virtual QNRESULT DrawRenderContext(const RCPtr<LRenderContextInfo>& source, const PointT<int>& offset) = 0;

    // Only when a state is saved already: saves, moves the origin by the rounded offset and
    // keeps the clip where it was on the target.
    virtual void PushTranslate(const PointT<double>& offset);
    virtual void PushClip(const RectT<double>& area, const RectT<double>& clip, const RCPtr<LStencil>& stencil,
                          bool nested);
    virtual void PushState();
    virtual void PopState();
    virtual void SetClipRect(const RectT<double>& rect);
    // An offset that would leave the origin not finite is ignored.
    virtual void Translate(const PointT<double>& offset);

    // The top of the context stack, or null outside a pass.
    LRenderContextInfo* GetCurrentContext() const { return mContexts.empty() ? nullptr : mContexts.back().Get(); }
    int GetContextDepth() const { return int(mContexts.size()); }

protected:
    // FillRect with blend when the fill shows, then DrawRect when the outline shows.
    void FillAndDrawRectDefault(const RectT<int>& rect, const ColorT<float>& fill, const ColorT<float>& outline,
                                float lineWidth);

private:
    std::vector<RCPtr<LRenderContextInfo>> mContexts;
};

}
