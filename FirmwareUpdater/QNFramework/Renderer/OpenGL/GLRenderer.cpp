#include "QNFramework/Renderer/OpenGL/GLRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "QNFramework/Renderer/PassChecks.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

namespace GL = Platform::GL;

namespace {

constexpr const char* kSource = "Renderer\\OpenGL\\GLRenderer";
constexpr int kErrorTextLimit = 180;

struct BuiltInText {
    const char* id;
    const wchar_t* text;
};

// The English texts, for a run without the framework's string table.
constexpr BuiltInText kBuiltInTexts[] = {
    {"GL_ERROR_CAPTION", L"OpenGL Error"},
    {"GL_ERROR_UPDATE_DRIVER", L"Updating your video card driver, with the latest driver from the manufacturer of "
                               L"your video card, may solve this issue."},
    {"GL_ERROR_MESSAGE_SET_PIXEL_FORMAT", L"SetPixelFormat failed."},
    {"GL_ERROR_MESSAGE_CREATE_CONTEXT", L"wglCreateContext failed."},
    {"GL_ERROR_MESSAGE_GET_PROC_ADDRESS",
     L"wglGetProcAddress(\"wglGetExtensionsStringARB\") failed with error %d: %s."},
    {"GL_ERROR_MESSAGE_MAKE_CONTEXT_CURRENT", L"wglMakeCurrent failed with error %d: %s."},
};

WString LookUpText(const char* id)
{
    const WString wideId = FromUtf8(id, Utf8Errors::Replace);
    WString text = GetApplicationServices().GetFrameworkString(wideId);
    if (!text.IsEmpty())
        return text;
    for (const BuiltInText& t : kBuiltInTexts) {
        if (std::string_view(t.id) == id)
            return WString(t.text);
    }
    return {};
}

LGLRenderContextInfo* AsOffscreenGL(const RCPtr<LRenderContextInfo>& context)
{
    auto* gl = dynamic_cast<LGLRenderContextInfo*>(context.Get());
    return gl && gl->offscreen ? gl : nullptr;
}

// In 64 bits: the unclipped default (-5e15 wide 1e16) must stay unclipped, not saturate.
long long RoundHalfAway(double value)
{
    constexpr double kLimit = 4.0e18;
    return (long long)(std::round(std::clamp(value, -kLimit, kLimit)));
}

}

WString ComposeGLErrorText(const WString& step, int code, const WString& detail, const WString& advice)
{
    std::wstring out;
    const std::wstring_view text(step.GetBuffer(), std::size_t(step.GetLength()));
    bool codeDone = false;
    bool detailDone = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size()) {
            const wchar_t next = text[i + 1];
            if (next == L'%') {
                out += L'%';
                ++i;
                continue;
            }
            if (next == L'd' && !codeDone) {
                out += std::to_wstring(code);
                codeDone = true;
                ++i;
                continue;
            }
            if (next == L's' && !detailDone) {
                out.append(detail.GetBuffer(), std::size_t(detail.GetLength()));
                detailDone = true;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    out.append(advice.GetBuffer(), std::size_t(advice.GetLength()));
    if (out.size() > std::size_t(kErrorTextLimit - 1))
        out.resize(kErrorTextLimit - 1);
    return WString(out.c_str());
}

void ShowGLErrorBox(const char* id, const WString& detail)
{
    const bool plain = std::string_view(id) == "GL_ERROR_MESSAGE_GET_PROC_ADDRESS";
    const WString body = ComposeGLErrorText(LookUpText(id), -1, detail, LookUpText("GL_ERROR_UPDATE_DRIVER"));
    GetApplicationServices().ShowErrorBox(LookUpText("GL_ERROR_CAPTION"), body, !plain);
}

void LGLRenderer::Fail(const char* id, const WString& detail, const char* where, int line)
{
    ShowGLErrorBox(id, detail);
    Throw<std::runtime_error>("", where, kSource, line);
}

LGLRenderer::LGLRenderer(IGLPresentTarget* window)
    : mWindow(window), mLink(std::make_shared<GLContextLink>()),
      mLastPurge(GetApplicationServices().GetMilliseconds())
{
    constexpr const char* kWhere = "QN::LGLRenderer::LGLRenderer";
    std::string error;
    const auto made = window ? window->CreateGLContext(error) : IGLPresentTarget::ContextResult::NotAGLWindow;
    if (made == IGLPresentTarget::ContextResult::NotAGLWindow)
        Fail("GL_ERROR_MESSAGE_SET_PIXEL_FORMAT", {}, kWhere, 161);
    if (made != IGLPresentTarget::ContextResult::Made)
        Fail("GL_ERROR_MESSAGE_CREATE_CONTEXT", {}, kWhere, 171);
    mLink->target = window;
    if (!MakeCurrent())
        Throw<std::runtime_error>("", kWhere, kSource, 171);
    // A present must not hold the UI thread until the display's next refresh. A driver
    // without swap control keeps its own habit: nothing more can be done there.
    window->SetGLSwapInterval(0);
    std::string missing;
    const bool loaded = GL::LoadEntryPoints([window](const char* name) { return window->GetGLProcAddress(name); }, missing);
    ReleaseCurrent();
    // Without framebuffer objects there are no back buffers to draw into.
    if (!loaded) {
        ShowGLErrorBox("GL_ERROR_MESSAGE_GET_PROC_ADDRESS", FromUtf8(missing, Utf8Errors::Replace));
        mLink->target = nullptr;
        Throw<std::runtime_error>("OpenGL framebuffer objects are not available", kWhere, kSource, 247);
    }
    mGlyphRenderer = new LGLGlyphRenderer;
    mFontRenderer = new LFreetypeFontRenderer(mGlyphRenderer.Get(), mGlyphRenderer.Get());
    window->SetGLContextUser([this] { DropContext(); });
}

LGLRenderer::~LGLRenderer()
{
    if (mWindow)
        mWindow->SetGLContextUser(nullptr);
    DropContext();
}

void LGLRenderer::DropContext()
{
    // Textures and lists are deleted in the context that made them.
    const bool current = mWindow && MakeCurrent();
    auto all = [](const auto&) { return true; };
    mTextures.EmptyWhere(all);
    mFillPolygonLists.EmptyWhere(all);
    mPolygonLists.EmptyWhere(all);
    mSegmentLists.EmptyWhere(all);
    mStripLists.EmptyWhere(all);
    mRectListLists.EmptyWhere(all);
    // The atlases are textures too.
    mFontRenderer = nullptr;
    mGlyphRenderer = nullptr;
    if (current)
        ReleaseCurrent();
    // Contexts that outlive the renderer leave their buffers to the GL context's end.
    mLink->target = nullptr;
    mWindow = nullptr;
}

bool LGLRenderer::MakeCurrent()
{
    if (mLink->current)
        return true;
    if (!mWindow || mWindowGone)
        return false; // the window and its context are gone
    std::string error;
    if (!mWindow->MakeGLCurrent(error)) {
        mWindowGone = mWindow->IsGLWindowGone();
        if (!mWindowGone)
            ShowGLErrorBox("GL_ERROR_MESSAGE_MAKE_CONTEXT_CURRENT", FromUtf8(error, Utf8Errors::Replace));
        return false;
    }
    mLink->current = true;
    if (mGlyphRenderer)
        mGlyphRenderer->SetContextCurrent(true);
    return true;
}

void LGLRenderer::ReleaseCurrent()
{
    if (!mLink->current || !mWindow)
        return;
    mWindow->ReleaseGLCurrent();
    mLink->current = false;
    if (mGlyphRenderer)
        mGlyphRenderer->SetContextCurrent(false);
}

template <class Work>
bool LGLRenderer::WithContextCurrent(Work&& work)
{
    const bool borrowed = !mLink->current;
    if (!MakeCurrent())
        return false;
    work();
    // A pass in progress goes on in its own buffer, viewport, scissor and origin.
    if (mCurrent)
        ApplyContext(*mCurrent);
    else
        GL::BindFramebuffer(0);
    if (borrowed)
        ReleaseCurrent();
    return true;
}

QNRESULT LGLRenderer::GetFontMetrics(const RCPtr<LFont>& font, int& lineHeight, int& ascent, int& descent)
{
    if (!mFontRenderer || !font)
        return E_FAIL;
    return mFontRenderer->GetFontMetrics(font, lineHeight, ascent, descent);
}

RectT<float>& LGLRenderer::MeasureText(RectT<float>& out, const WString& text, const RCPtr<LFont>& font)
{
    out = {};
    if (!mFontRenderer || !font)
        return out;
    return mFontRenderer->MeasureText(out, text, font);
}

QNRESULT LGLRenderer::InitRenderContextInfo(const RectT<int>& viewport, IPresentTarget* target, bool offscreen,
                                            RCPtr<LRenderContextInfo>& out)
{
    // The set-up and the size query may run outside a pass: they need the context current.
    PointT<int> maximum;
    const bool done = WithContextCurrent([&] {
        GL::GetMaximumSize(maximum.x, maximum.y);
        GL::SetUpState();
    });
    if (!done)
        Throw<std::runtime_error>("", "QN::LGLRenderer::InitRenderContextInfo", kSource, 334);
    out = new LGLRenderContextInfo(viewport, target, offscreen, mLink, maximum);
    return S_OK;
}

QNRESULT LGLRenderer::SetViewport(const RectT<int>& viewport)
{
    LRenderer::SetViewport(viewport);
    if (mCurrent && mLink->current) {
        mCurrent->PrepareBackBuffer();
        ApplyContext(*mCurrent);
    }
    return S_OK;
}

void LGLRenderer::ApplyContext(LGLRenderContextInfo& context)
{
    const GL::Framebuffer& back = context.GetBackBuffer();
    GL::BindFramebuffer(back.framebuffer);
    GL::SetViewport(0, 0, back.width, back.height);
    ApplyScissor();
    ApplyOrigin();
}

void LGLRenderer::SetScissorFor(double x, double y, double width, double height)
{
    const GL::Framebuffer& back = mCurrent->GetBackBuffer();
    long long left = RoundHalfAway(x);
    long long bottom = RoundHalfAway(double(back.height) - (y + height));
    long long w = RoundHalfAway(width);
    long long h = RoundHalfAway(height);
    if (left < 0) {
        w += left;
        left = 0;
    }
    if (bottom < 0) {
        h += bottom;
        bottom = 0;
    }
    if (w < 1 || h < 1 || left > std::numeric_limits<int>::max() || bottom > std::numeric_limits<int>::max()) {
        // Outside the viewport: nothing passes.
        GL::SetScissor(back.width, 0, 1, 1);
        return;
    }
    constexpr long long kMax = std::numeric_limits<int>::max();
    GL::SetScissor(int(left), int(bottom), int(std::min(w, kMax)), int(std::min(h, kMax)));
}

void LGLRenderer::ApplyScissor()
{
    const RenderState& state = mCurrent->state;
    SetScissorFor(state.origin.x + state.clipRect.x, state.origin.y + state.clipRect.y, state.clipRect.width,
                  state.clipRect.height);
}

void LGLRenderer::ApplyOrigin()
{
    const PointT<double>& origin = mCurrent->state.origin;
    GL::SetTranslation(float(origin.x), float(origin.y));
}

QNRESULT LGLRenderer::RenderStart(const RCPtr<LRenderContextInfo>& context)
{
    auto* gl = OwnRenderContext<LGLRenderContextInfo>(context, "QN::LGLRenderer::RenderStart", kSource);
    // Made current before the pass is entered: the windows go on painting while a refusal's
    // box is up, and this window's next paint must not find its own pass still open.
    if (!MakeCurrent()) {
        if (mWindowGone)
            return E_FAIL;
        Throw<std::runtime_error>("", "QN::LGLRenderer::RenderStart", kSource, 389);
    }
    LRenderer::RenderStart(context);
    mCurrent = gl;
    mCurrent->PrepareBackBuffer();
    GL::PushMatrix();
    ApplyContext(*mCurrent);
    return S_OK;
}

QNRESULT LGLRenderer::RenderFinish(const RCPtr<LRenderContextInfo>& context)
{
    if (!FinishesInnermostPass(*this, context))
        return LRenderer::RenderFinish(context);
    GL::ClearErrors();
    GL::PopMatrix();
    if (mCurrent->offscreen) {
        GL::Flush();
    } else {
        // A swap leaves the window's back buffer undefined: the whole back buffer goes each time.
        GL::BlitToWindow(mCurrent->GetBackBuffer());
        mWindow->SwapGL();
    }
    LRenderer::RenderFinish(context);
    mCurrent = dynamic_cast<LGLRenderContextInfo*>(GetCurrentContext());
    if (mCurrent) {
        ApplyContext(*mCurrent);
        return S_OK;
    }
    mTextures.EmptyWhere([](const LGLBitmapTexture& texture) { return texture.IsOrphaned(); });
    Purge();
    GL::BindFramebuffer(0);
    // Released after every outermost pass: another window's renderer may make its own current.
    ReleaseCurrent();
    return S_OK;
}

void LGLRenderer::Purge()
{
    const std::uint32_t now = GetApplicationServices().GetMilliseconds();
    if (std::int32_t(now - mLastPurge) <= kCachePurgePeriodMs)
        return;
    // Each cache gets its own copy of the stamp: PurgeIfDue advances the one it is given.
    auto purge = [&](auto& cache) {
        std::uint32_t stamp = mLastPurge;
        cache.PurgeIfDue(now, stamp);
    };
    purge(mTextures);
    purge(mFillPolygonLists);
    purge(mPolygonLists);
    purge(mSegmentLists);
    purge(mStripLists);
    purge(mRectListLists);
    mLastPurge = now;
}

void LGLRenderer::SetClipRect(const RectT<double>& rect)
{
    LRenderer::SetClipRect(rect);
    if (mCurrent)
        ApplyScissor();
}

void LGLRenderer::Translate(const PointT<double>& offset)
{
    LRenderer::Translate(offset);
    if (mCurrent && (offset.x != 0.0 || offset.y != 0.0))
        ApplyOrigin();
}

void LGLRenderer::DrawText(const WString& text, const RCPtr<LFont>& font, const PointT<int>& position,
                           const ColorT<float>& color)
{
    if (!mCurrent || !mFontRenderer || text.IsEmpty() || !font)
        return;
    GL::SetColor(color.red, color.green, color.blue, color.alpha);
    const PointT<double> origin = mCurrent->state.origin;
    Translate({double(position.x), double(position.y)});
    mFontRenderer->RenderText(text, font, mFontRenderer->GetProcessor(), 0, 0, LGlyphProcessor::kDrawRun);
    float bounds[4];
    mFontRenderer->GetLastBounds(bounds);
    // Put back exactly: taking a huge offset off again would lose the origin beneath it.
    mCurrent->state.origin = origin;
    ApplyOrigin();
}

namespace {

// Strokes lie half a pixel on, as the 2D renderer's do: whole coordinates are pixel edges, so a
// 1-pixel pen centred on them would cover two rows at half strength (and the scissor would cut
// one of them at a clip's edge); centred on the pixels it covers one row fully.
constexpr float kStrokeShift = 0.5f;

// The rectangle as doubles, limited to 2^52, on whole pixels.
RectT<double> Aligned(const RectT<int>& rect)
{
    RectT<double> r = rect.ToDoubleRect();
    r.AlignToPixels();
    return r;
}

}

void LGLRenderer::DrawRect(const RectT<int>& rect, const ColorT<float>& color, float lineWidth)
{
    if (!mCurrent)
        return;
    GL::SetLineWidth(lineWidth);
    GL::SetColor(color.red, color.green, color.blue, color.alpha);
    // Four edges that meet without overlapping, so that no pixel is blended twice: the top and
    // bottom run the whole width, pen included (the 2D renderer's mitred corners), the sides
    // between them. An edge on another's line is left out.
    const RectT<double> r = Aligned(rect);
    const double half = std::isfinite(lineWidth) ? std::max(double(lineWidth), 0.0) / 2 : 0.0;
    const double left = r.x + kStrokeShift, top = r.y + kStrokeShift;
    const double right = left + r.width, bottom = top + r.height;
    float points[16];
    int count = 0;
    const auto add = [&](double x0, double y0, double x1, double y1) {
        for (double v : {x0, y0, x1, y1})
            points[count++] = float(v);
    };
    add(left - half, top, right + half, top);
    if (bottom != top)
        add(left - half, bottom, right + half, bottom);
    if (bottom - half > top + half) {
        add(left, top + half, left, bottom - half);
        if (right != left)
            add(right, top + half, right, bottom - half);
    }
    GL::DrawImmediate(GL::Primitive::Lines, points, count / 2);
}

void LGLRenderer::FillRect(const RectT<int>& rect, const ColorT<float>& color, bool blend)
{
    if (!mCurrent)
        return;
    if (!blend) {
        // As the 2D renderer: window coordinates, no origin, no clip; the colour replaces the
        // pixels, alpha included.
        SetScissorFor(rect.x, rect.y, rect.width, rect.height);
        GL::Clear(color.red, color.green, color.blue, color.alpha);
        ApplyScissor();
        return;
    }
    GL::SetColor(color.red, color.green, color.blue, color.alpha);
    GL::EnableTexturing(false);
    const RectT<double> r = Aligned(rect);
    const float x0 = float(r.x), y0 = float(r.y), x1 = float(r.x + r.width), y1 = float(r.y + r.height);
    const float points[] = {x0, y0, x1, y0, x1, y1, x0, y1};
    GL::DrawImmediate(GL::Primitive::Quads, points, 4);
}

void LGLRenderer::DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorT<float>& color,
                           float lineWidth)
{
    if (!mCurrent)
        return;
    GL::SetLineWidth(lineWidth);
    GL::SetColor(color.red, color.green, color.blue, color.alpha);
    // Across the line by half a pixel, as the 2D renderer shifts it; along it the ends stay, so
    // that a smooth line's ends cover the pixels the 2D renderer's pen does, not half of one more.
    float shiftX = kStrokeShift, shiftY = kStrokeShift;
    const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
    const double length = std::hypot(dx, dy);
    if (length > 0 && std::isfinite(length)) {
        const double along = kStrokeShift * (dx + dy) / length;
        shiftX = float(kStrokeShift - along * dx / length);
        shiftY = float(kStrokeShift - along * dy / length);
    }
    const float points[] = {from.x + shiftX, from.y + shiftY, to.x + shiftX, to.y + shiftY};
    GL::DrawImmediate(GL::Primitive::Lines, points, 2);
}

LGLRenderer::ListCache& LGLRenderer::CacheOf(Shape shape)
{
    switch (shape) {
    case Shape::Segments:
        return mSegmentLists;
    case Shape::Strip:
        return mStripLists;
    case Shape::Outline:
        return mPolygonLists;
    case Shape::Filled:
        break;
    }
    return mFillPolygonLists;
}

namespace {

// A joined stroke's list, laid out in pixels for one scale: another scale needs another list.
class LGLJoinedStrokeList : public LGLDisplayList {
public:
    explicit LGLJoinedStrokeList(PointT<float> scale) : mScale(scale) {}
    bool IsFor(PointT<float> scale) const { return scale.x == mScale.x && scale.y == mScale.y; }

private:
    PointT<float> mScale;
};

// The segments of a strip (or a closed outline) as separate lines, scaled, each moved back along
// itself by half the pen where it meets the next: at a right angle the two pens then tile the
// 2D renderer's mitred corner, blended once, where lines meeting end to end each left half of it
// (#676775 for #333348 on white). A strip's own ends lose the stroke shift along the line, as
// DrawLine's do, so that they end where the 2D renderer's pen ends.
void EmitJoinedStroke(const PolylineT<float>& polyline, PointT<float> scale, bool closed)
{
    const auto& points = polyline.GetPoints();
    const std::size_t count = points.size();
    const float width = polyline.GetLineWidth();
    const double half = std::isfinite(width) ? std::max(double(width), 0.0) / 2 : 0.0;
    const std::size_t segments = closed ? (count > 1 ? count : 0) : (count > 0 ? count - 1 : 0);
    std::vector<float> lines;
    lines.reserve(segments * 4);
    for (std::size_t i = 0; i < segments; ++i) {
        const PointT<float>& from = points[i];
        const PointT<float>& to = points[(i + 1) % count];
        const double x0 = double(from.x) * scale.x, y0 = double(from.y) * scale.y;
        const double x1 = double(to.x) * scale.x, y1 = double(to.y) * scale.y;
        const double length = std::hypot(x1 - x0, y1 - y0);
        // A point draws nothing; one that is not finite would reach the driver as such.
        if (!(length > 0) || !std::isfinite(length))
            continue;
        const double ux = (x1 - x0) / length, uy = (y1 - y0) / length;
        const double along = kStrokeShift * (ux + uy);
        const double start = closed || i > 0 ? half : along;
        const double end = closed || i + 1 < segments ? half : along;
        for (double v : {x0 - start * ux, y0 - start * uy, x1 - end * ux, y1 - end * uy})
            lines.push_back(float(v));
    }
    GL::SetLineWidth(width);
    GL::DrawArray(GL::Primitive::Lines, lines.data(), int(lines.size() / 2), 0);
}

}

void LGLRenderer::EmitShape(const PolylineT<float>& polyline, Shape shape, PointT<float> scale)
{
    const auto& points = polyline.GetPoints();
    const float* xy = points.empty() ? nullptr : &points[0].x;
    const int count = int(points.size());
    switch (shape) {
    case Shape::Segments:
        GL::SetLineWidth(polyline.GetLineWidth());
        GL::DrawArray(GL::Primitive::Lines, xy, count, 0);
        break;
    case Shape::Strip:
        EmitJoinedStroke(polyline, scale, false);
        break;
    case Shape::Outline:
        EmitJoinedStroke(polyline, scale, true);
        break;
    case Shape::Filled:
        CGLPolygon().Draw(polyline);
        break;
    }
}

void LGLRenderer::DrawShape(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                            const PointT<float>& scale, bool keep, Shape shape)
{
    if (!mCurrent)
        return;
    GL::EnableTexturing(false);
    GL::PushMatrix();
    // Strokes (not fills) half a pixel on, after scaling. Joined strokes are scaled as they are
    // laid out (their joins are placed in pixels), the others by GL, so that their lists serve
    // every scale.
    const bool joined = shape == Shape::Strip || shape == Shape::Outline;
    const float shift = shape == Shape::Filled ? 0.0f : kStrokeShift;
    GL::Translate(offset.x + shift, offset.y + shift);
    if (!joined)
        GL::Scale(scale.x, scale.y);
    GL::SetColor(color.red, color.green, color.blue, color.alpha);
    ListCache& cache = CacheOf(shape);
    ListCache* sibling = shape == Shape::Outline  ? &mFillPolygonLists
                         : shape == Shape::Filled ? &mPolygonLists
                                                  : nullptr;
    if (!keep) {
        cache.Remove(polyline);
        if (sibling)
            sibling->Remove(polyline);
        EmitShape(polyline, shape, scale);
        GL::PopMatrix();
        return;
    }
    const bool changed = polyline.IsChanged();
    polyline.SetChanged(false);
    if (changed && sibling)
        sibling->Remove(polyline);
    RCPtr<LGLDisplayList>& entry = cache.GetEntry(polyline, changed);
    if (joined && entry) {
        const auto* made = dynamic_cast<const LGLJoinedStrokeList*>(entry.Get());
        if (!made || !made->IsFor(scale))
            entry = nullptr;
    }
    if (entry && entry->GetBase() != 0) {
        entry->Call(0, 1);
    } else {
        entry = joined ? new LGLJoinedStrokeList(scale) : new LGLDisplayList(1);
        if (entry->BeginCompile(0) == S_OK) {
            EmitShape(polyline, shape, scale);
            entry->EndCompile();
            entry->Call(0, 1);
        } else {
            EmitShape(polyline, shape, scale);
        }
    }
    GL::PopMatrix();
}

void LGLRenderer::DrawPolyline(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                               const PointT<float>& scale, bool keep)
{
    DrawShape(polyline, color, offset, scale, keep, Shape::Segments);
}

void LGLRenderer::DrawLines(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                            const PointT<float>& scale, bool keep)
{
    DrawShape(polyline, color, offset, scale, keep, Shape::Strip);
}

void LGLRenderer::DrawPolygon(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                              const PointT<float>& scale, bool keep)
{
    DrawShape(polyline, color, offset, scale, keep, Shape::Outline);
}

void LGLRenderer::FillPolygon(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                              const PointT<float>& scale, bool keep)
{
    DrawShape(polyline, color, offset, scale, keep, Shape::Filled);
}

void LGLRenderer::FillColorRectList(ColorRectListT<float>& list, const PointT<double>& offset, bool cache)
{
    if (!mCurrent)
        return;
    GL::PushMatrix();
    GL::Translate(float(offset.x), float(offset.y));
    auto emit = [&] {
        const auto& items = list.GetItems();
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            const RectT<double> scaled(double(it->rect.x) * list.GetHorizontalUnit(),
                                       double(it->rect.y) * list.GetVerticalUnit(),
                                       double(it->rect.width) * list.GetHorizontalUnit(),
                                       double(it->rect.height) * list.GetVerticalUnit());
            FillRect(scaled.ToIntRect(), it->color, true);
        }
    };
    if (!cache) {
        mRectListLists.Remove(list);
        emit();
        GL::PopMatrix();
        return;
    }
    const bool changed = list.IsChanged();
    list.SetChanged(false);
    RCPtr<LGLDisplayList>& entry = mRectListLists.GetEntry(list, changed);
    if (entry && entry->GetBase() != 0) {
        entry->Call(0, 1);
    } else {
        entry = new LGLDisplayList(1);
        const bool compiling = entry->BeginCompile(0) == S_OK;
        emit();
        if (compiling) {
            entry->EndCompile();
            entry->Call(0, 1);
        }
    }
    GL::PopMatrix();
}

void LGLRenderer::DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& target, ResizeType resizeType)
{
    constexpr const char* kWhere = "QN::LGLRenderer::DrawBitmap";
    if (!mCurrent)
        Throw<std::runtime_error>("", kWhere, kSource, 1098);
    if (!bitmap)
        ThrowFailedResult(E_INVALIDARG, kWhere, kSource, 1102);
    const BitmapImage* image = bitmap->GetNativeBitmap();
    if (!image || target.width <= 0 || target.height <= 0)
        return;
    PointT<int> largest;
    mCurrent->GetMaximumSize(largest);
    if (target.width > largest.x || target.height > largest.y)
        return;
    const RectT<int>& source = bitmap->GetRect();
    // An empty bitmap would never advance a tile.
    if (source.width <= 0 || source.height <= 0)
        return;
    if (source.width == target.width && source.height == target.height)
        resizeType = ResizeType::Stretch;
    if (resizeType != ResizeType::Stretch && resizeType != ResizeType::Tile && resizeType != ResizeType::Center)
        Throw<std::logic_error>("Invalid ResizeType passed to DrawBitmap!", kWhere, kSource, 1152);

    RCPtr<LGLBitmapTexture>& entry = mTextures.GetEntry(LBitmap::GetHandle(bitmap), false);
    if (!entry || !entry->IsCurrent(*image) || !entry->IsLoaded()) {
        entry = new LGLBitmapTexture(*bitmap);
        entry->LoadFromBitmap(bitmap);
    }
    LGLBitmapTexture& texture = *entry;
    GL::SetColor(1, 1, 1, 1);
    const float sx = float(source.x), sy = float(source.y);
    const float bw = float(source.width), bh = float(source.height);
    switch (resizeType) {
    case ResizeType::Stretch: {
        const float src[] = {sx, sy, sx + bw, sy + bh};
        const float dst[] = {float(target.x), float(target.y), float(target.x + target.width),
                             float(target.y + target.height)};
        texture.Draw(src, dst);
        return;
    }
    case ResizeType::Center: {
        const float x = float(target.x + (target.width - source.width) / 2);
        const float y = float(target.y + (target.height - source.height) / 2);
        const float src[] = {sx, sy, sx + bw, sy + bh};
        const float dst[] = {x, y, x + bw, y + bh};
        texture.Draw(src, dst);
        return;
    }
    default:
        break;
    }
    // Tiles: only those meeting the clip, the target and the back buffer, cut at the target.
    const RenderState& state = mCurrent->state;
    const GL::Framebuffer& back = mCurrent->GetBackBuffer();
    const double left = std::max({double(target.x), state.clipRect.x, -state.origin.x});
    const double top = std::max({double(target.y), state.clipRect.y, -state.origin.y});
    const double right = std::min({double(target.x) + target.width, state.clipRect.x + state.clipRect.width,
                                   -state.origin.x + back.width});
    const double bottom = std::min({double(target.y) + target.height, state.clipRect.y + state.clipRect.height,
                                    -state.origin.y + back.height});
    if (!(right > left) || !(bottom > top))
        return;
    const long long firstColumn = (long long)(std::floor((left - target.x) / source.width));
    const long long lastColumn = (long long)(std::ceil((right - target.x) / source.width));
    const long long firstRow = (long long)(std::floor((top - target.y) / source.height));
    const long long lastRow = (long long)(std::ceil((bottom - target.y) / source.height));
    const long long targetRight = (long long)target.x + target.width;
    const long long targetBottom = (long long)target.y + target.height;
    for (long long row = firstRow; row < lastRow; ++row) {
        const long long y = target.y + row * source.height;
        const long long h = std::min<long long>(source.height, targetBottom - y);
        for (long long column = firstColumn; column < lastColumn; ++column) {
            const long long x = target.x + column * source.width;
            const long long w = std::min<long long>(source.width, targetRight - x);
            const float src[] = {sx, sy, sx + float(w), sy + float(h)};
            const float dst[] = {float(x), float(y), float(x + w), float(y + h)};
            texture.Draw(src, dst);
        }
    }
}

QNRESULT LGLRenderer::DrawRenderContextRect(const RCPtr<LRenderContextInfo>& source, const PointT<int>& position,
                                            const RectT<int>& sourceRect)
{
    LGLRenderContextInfo* from = AsOffscreenGL(source);
    // Drawing a context into itself would sample the buffer being drawn.
    if (!from || from == mCurrent || !from->GetBackBuffer().texture)
        return E_INVALIDARG;
    if (!mCurrent)
        return E_FAIL;
    const GL::Framebuffer& back = from->GetBackBuffer();
    const float w = float(back.width), h = float(back.height);
    const float s0 = float(sourceRect.x) / w, s1 = float(sourceRect.x + sourceRect.width) / w;
    const float t0 = (h - float(sourceRect.y)) / h, t1 = (h - float(sourceRect.y) - float(sourceRect.height)) / h;
    GL::EnableTexturing(true);
    GL::BindTexture(back.texture);
    GL::SetColor(1, 1, 1, 1);
    GL::DrawTexturedQuad(s0, t0, s1, t1, float(position.x), float(position.y),
                         float(position.x + sourceRect.width), float(position.y + sourceRect.height));
    GL::EnableTexturing(false);
    return S_OK;
}

QNRESULT LGLRenderer::DrawRenderContext(const RCPtr<LRenderContextInfo>& source, const PointT<int>& offset)
{
    LGLRenderContextInfo* context = AsOffscreenGL(source);
    if (!context)
        return E_INVALIDARG;
    QNRESULT result = E_FAIL;
    WithContextCurrent([&] {
        if (!context->PrepareBackBuffer() || !context->PrepareSpare())
            return;
        // Through a second buffer: a buffer cannot be drawn from while it is drawn into.
        context->SwapBuffers();
        const GL::Framebuffer& previous = context->GetSpareBuffer();
        const GL::Framebuffer& now = context->GetBackBuffer();
        GL::BindFramebuffer(now.framebuffer);
        GL::SetViewport(0, 0, now.width, now.height);
        GL::EnableScissor(false);
        GL::Clear(0, 0, 0, 0);
        GL::PushMatrix();
        GL::SetTranslation(0, 0);
        GL::SetBlend(GL::Blend::Copy);
        GL::EnableTexturing(true);
        GL::BindTexture(previous.texture);
        GL::SetColor(1, 1, 1, 1);
        GL::DrawTexturedQuad(0, 1, 1, 0, float(offset.x), float(offset.y), float(offset.x + now.width),
                             float(offset.y + now.height));
        GL::EnableTexturing(false);
        GL::SetBlend(GL::Blend::Normal);
        GL::PopMatrix();
        GL::EnableScissor(true);
        result = S_OK;
    });
    return result;
}

std::vector<std::uint32_t> LGLRenderer::ReadBackBuffer(const RCPtr<LRenderContextInfo>& context,
                                                       const RectT<int>& rect)
{
    auto* gl = dynamic_cast<LGLRenderContextInfo*>(context.Get());
    if (!gl || !gl->GetBackBuffer().framebuffer || rect.width <= 0 || rect.height <= 0)
        return {};
    std::vector<std::uint32_t> rows(std::size_t(rect.width) * std::size_t(rect.height));
    const bool read = WithContextCurrent([&] {
        const GL::Framebuffer& back = gl->GetBackBuffer();
        GL::BindFramebuffer(back.framebuffer);
        // Rows are bottom-up in the buffer.
        GL::ReadPixels(rect.x, back.height - rect.y - rect.height, rect.width, rect.height, rows.data());
    });
    if (!read)
        return {};
    std::vector<std::uint32_t> out(rows.size());
    for (int y = 0; y < rect.height; ++y)
        std::copy_n(rows.begin() + std::ptrdiff_t(rect.height - 1 - y) * rect.width, rect.width,
                    out.begin() + std::ptrdiff_t(y) * rect.width);
    return out;
}

}
