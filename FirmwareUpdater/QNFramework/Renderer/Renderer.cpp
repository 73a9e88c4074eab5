/*
 * Carries LRenderer's shared bookkeeping: a stack of render contexts that must be finished in
 * reverse order of starting, plus state changes applied to the top context. Outside a pass, the
 * state calls do nothing. PushClip and PushTranslate save the state, then move the origin and set
 * the clip. PopState restores through Translate, SetClipRect and SetStencil, so overrides of those
 * see restores as well.
 */
#include "QNFramework/Renderer/Renderer.h"

#include <algorithm>
#include <cmath>

namespace QN {

namespace {

constexpr const char* kSource = "Renderer\\Renderer";
constexpr double kEmpty = 2.220446049250313e-16;

// The larger left and top, the smaller right and bottom; an empty result has size 0.
RectT<double> Intersect(const RectT<double>& a, const RectT<double>& b)
{
    const double left = std::max(a.x, b.x);
    const double top = std::max(a.y, b.y);
    const double width = std::min(a.x + a.width, b.x + b.width) - left;
    const double height = std::min(a.y + a.height, b.y + b.height) - top;
    if (!(width > kEmpty) || !(height > kEmpty))
        return {left, top, 0.0, 0.0};
    return {left, top, width, height};
}

}

QNRESULT LRenderer::SetViewport(const RectT<int>& viewport)
{
    if (LRenderContextInfo* context = GetCurrentContext())
        context->viewport = viewport;
    return S_OK;
}

QNRESULT LRenderer::SetStencil(const RCPtr<LStencil>& stencil)
{
    if (LRenderContextInfo* context = GetCurrentContext())
        context->state.stencil = stencil;
    return S_OK;
}

QNRESULT LRenderer::RenderStart(const RCPtr<LRenderContextInfo>& context)
{
    // Both checks throw before anything is pushed.
    if (!context)
        Throw<std::runtime_error>("Render context is NULL", "QN::LRenderer::RenderStart", kSource, 231);
    for (const RCPtr<LRenderContextInfo>& started : mContexts) {
        if (started == context)
            Throw<std::runtime_error>("Render context reentered.", "QN::LRenderer::RenderStart", kSource, 237);
    }
    mContexts.push_back(context);
    return S_OK;
}

QNRESULT LRenderer::RenderFinish(const RCPtr<LRenderContextInfo>& context)
{
    // Only the most recently started context may finish.
    if (mContexts.empty() || mContexts.back() != context)
        Throw<std::runtime_error>("RenderFinish context does not match RenderStart context",
                                  "QN::LRenderer::RenderFinish", kSource, 250);
    mContexts.pop_back();
    return S_OK;
}

void LRenderer::PushState()
{
    // The whole state is copied, so the saved copy shares the same stencil pointer.
    if (LRenderContextInfo* context = GetCurrentContext())
        context->savedStates.push_back(context->state);
}

void LRenderer::PushTranslate(const PointT<double>& offset)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context || context->savedStates.empty())
        return;
    // Saving first lets PopState undo the move. The clip is shifted back so it stays put on the
    // target: with clip x 100 and offset 30, the origin moves by 30 and the clip x becomes 70.
    PushState();
    const PointT<double> rounded = offset.Round();
    Translate(rounded);
    context->state.clipRect.x -= rounded.x;
    context->state.clipRect.y -= rounded.y;
}

void LRenderer::PushClip(const RectT<double>& area, const RectT<double>& clip, const RCPtr<LStencil>& stencil,
                         bool nested)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context)
        return;
    PointT<double> offset(area.x, area.y);
    // For a non-nested push, area is taken as absolute and the offset becomes its distance from
    // the current origin.
    if (!nested)
        offset = offset - context->state.origin;
    offset = offset.Round();
    PushState();

    RectT<double> newClip = clip;
    // A nested clip is narrowed to the area and to the current clip before being aligned.
    if (nested)
        newClip = Intersect(Intersect(newClip, area), context->state.clipRect);
    newClip.AlignToPixels();
    SetClipRect(newClip);
    Translate(offset);
    if (nested) {
        context->state.clipRect.x -= offset.x;
        context->state.clipRect.y -= offset.y;
    }
    if (!stencil)
        return;
    // If a stencil is already active, a new stencil of the same size replaces it and stencilActive
    // stays 1.
    if (context->state.stencilActive) {
        SetStencil(RCPtr<LStencil>(new LStencil(stencil->GetSize())));
        return;
    }
    SetStencil(stencil);
    context->state.stencilActive = 1;
}

void LRenderer::PopState()
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context || context->savedStates.empty())
        return;
    RenderState saved = std::move(context->savedStates.back());
    context->savedStates.pop_back();
    // Going through Translate with the difference applies the finite-origin check again.
    Translate(saved.origin - context->state.origin);
    context->state.factor = saved.factor;
    SetClipRect(saved.clipRect);
    SetStencil(saved.stencil);
    context->state.stencilActive = saved.stencilActive;
}

void LRenderer::SetClipRect(const RectT<double>& rect)
{
    if (LRenderContextInfo* context = GetCurrentContext())
        context->state.clipRect = rect;
}

// An offset that is not a number (or infinite) is ignored: once in the origin it would stay
// there through every later PopState, and nothing drawn on the context would show again.
void LRenderer::Translate(const PointT<double>& offset)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context)
        return;
    const PointT<double> origin = context->state.origin + offset;
    if (std::isfinite(origin.x) && std::isfinite(origin.y))
        context->state.origin = origin;
}

void LRenderer::FillAndDrawRectDefault(const RectT<int>& rect, const ColorT<float>& fill,
                                       const ColorT<float>& outline, float lineWidth)
{
    // Zero alpha skips the fill or the outline.
    if (fill.alpha > 0.0f)
        FillRect(rect, fill, true);
    if (outline.alpha > 0.0f)
        DrawRect(rect, outline, lineWidth);
}

}
