/*
 * Every drawing call is an empty override, and every measurement reports zero, so text measures as
 * empty and the maximum context size is 0 by 0. Only InitRenderContextInfo builds a real object.
 * That lets the init, start and finish cycle of a frame succeed, while drawing one context into
 * another reports E_NOTIMPL.
 */
#pragma once
// LD3D9Renderer: the renderer of type 2, holding the place of a Direct3D 9 back end. It draws
// nothing and pushes no context, so the state operations find none and do nothing.
#include "QNFramework/Renderer/Renderer.h"

namespace QN {

class LD3D9RenderContextInfo : public LRenderContextInfo {
public:
    using LRenderContextInfo::LRenderContextInfo;
    // Reports 0 by 0, whatever viewport the info was built with.
    void GetMaximumSize(PointT<int>& out) const override { out = {0, 0}; }
};

class LD3D9Renderer : public LRenderer {
public:
    // Leaves the outputs unchanged.
    QNRESULT GetFontMetrics(const RCPtr<LFont>&, int&, int&, int&) override { return S_OK; }
    RectT<float>& MeasureText(RectT<float>& out, const WString&, const RCPtr<LFont>&) override
    {
        // A zero rectangle, so any string, even a long one, measures as having no size.
        out = {};
        return out;
    }
    // The type number callers use to tell which back end they hold.
    int GetRendererType() override { return kRendererD3D9; }
    QNRESULT InitRenderContextInfo(const RectT<int>& viewport, IPresentTarget* target, bool offscreen,
                                   RCPtr<LRenderContextInfo>& out) override
    {
        // The context info gets the viewport, target and offscreen flag unchanged, so RenderStart
        // and RenderFinish, which accept any info, both succeed on it.
        out = new LD3D9RenderContextInfo(viewport, target, offscreen);
        return S_OK;
    }
    QNRESULT RenderStart(const RCPtr<LRenderContextInfo>&) override { return S_OK; }
    QNRESULT RenderFinish(const RCPtr<LRenderContextInfo>&) override { return S_OK; }

    void DrawText(const WString&, const RCPtr<LFont>&, const PointT<int>&, const ColorT<float>&) override {}
    void DrawRect(const RectT<int>&, const ColorT<float>&, float) override {}
    void FillRect(const RectT<int>&, const ColorT<float>&, bool) override {}
    void FillAndDrawRect(const RectT<int>&, const ColorT<float>&, const ColorT<float>&, float) override {}
    void FillColorRectList(ColorRectListT<float>&, const PointT<double>&, bool) override {}
    void DrawLine(const PointT<float>&, const PointT<float>&, const ColorT<float>&, float) override {}
    void DrawPolyline(PolylineT<float>&, const ColorT<float>&, const PointT<float>&, const PointT<float>&,
                      bool) override
    {
    }
    void DrawLines(PolylineT<float>&, const ColorT<float>&, const PointT<float>&, const PointT<float>&,
                   bool) override
    {
    }
    void DrawPolygon(PolylineT<float>&, const ColorT<float>&, const PointT<float>&, const PointT<float>&,
                     bool) override
    {
    }
    void FillPolygon(PolylineT<float>&, const ColorT<float>&, const PointT<float>&, const PointT<float>&,
                     bool) override
    {
    }
    void DrawBitmap(const RCPtr<LBitmap>&, const RectT<int>&, ResizeType) override {}
    QNRESULT DrawRenderContextRect(const RCPtr<LRenderContextInfo>&, const PointT<int>&,
                                   const RectT<int>&) override
    {
        // Compositing contexts reports not implemented. The drawing calls, which return nothing,
        // cannot report failure and just do nothing.
        return E_NOTIMPL;
    }
    QNRESULT DrawRenderContext(const RCPtr<LRenderContextInfo>&, const PointT<int>&) override { return E_NOTIMPL; }
};

}
