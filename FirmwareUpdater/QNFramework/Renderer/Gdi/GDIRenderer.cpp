/*
 * Draws the 2D renderer's output on the Cairo canvas of the current context's back buffer.
 * RenderStart takes a GDI context, prepares its buffers and applies its origin and clip to the
 * canvas; the draw calls then work through Canvas() and mostly do nothing without one.
 * RenderFinish presents the innermost pass, switches back to the enclosing context and trims the
 * caches. A translation made for a single call is undone by writing the saved origin back, not by
 * subtracting it. Bitmaps are drawn from a premultiplied copy of the image or from a rendering at
 * the target size, both held in the bitmap cache; built polyline paths live in the path cache.
 */
#include "QNFramework/Renderer/Gdi/GDIRenderer.h"

#include <cmath>

#include "QNFramework/Renderer/PassChecks.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

namespace {

constexpr const char* kSource = "Renderer\\Gdi\\GDIRenderer";

int RoundHalfAway(float value)
{
    return RoundToInt(double(value));
}

// The part of a bitmap's rectangle that lies inside its image.
RectT<int> SourceRect(const LBitmap& bitmap, const BitmapImage& image)
{
    // The edges are computed in long long so that x + width cannot overflow int. Example: rect
    // {-10, 5, 50, 100} in a 30 x 60 image gives {0, 5, 30, 55}.
    const RectT<int>& r = bitmap.GetRect();
    const long long left = std::max<long long>(r.x, 0);
    const long long top = std::max<long long>(r.y, 0);
    const long long right = std::min<long long>((long long)r.x + r.width, image.width);
    const long long bottom = std::min<long long>((long long)r.y + r.height, image.height);
    // A rectangle that misses the image, or has no area, gives an empty rectangle, which
    // DrawBitmap skips.
    if (right <= left || bottom <= top)
        return {};
    return {int(left), int(top), int(right - left), int(bottom - top)};
}

LGDIRenderContextInfo* AsOffscreenGdi(const RCPtr<LRenderContextInfo>& context)
{
    // Only offscreen GDI contexts with a canvas can be drawn from; a window context or another
    // renderer's context gives null, which the callers turn into E_INVALIDARG.
    auto* gdi = dynamic_cast<LGDIRenderContextInfo*>(context.Get());
    return gdi && gdi->offscreen && gdi->GetCanvas() ? gdi : nullptr;
}

}

// The purge clock starts at construction, so the first timed purge is measured from here.
LGDIRenderer::LGDIRenderer() : mLastPurge(GetApplicationServices().GetMilliseconds()) {}

Platform::Cairo::Canvas* LGDIRenderer::Canvas() const
{
    // Null when no GDI context is current or its buffer could not be made; the drawing methods
    // check this first.
    return mCurrent ? mCurrent->GetCanvas() : nullptr;
}

QNRESULT LGDIRenderer::InitRenderContextInfo(const RectT<int>& viewport, IPresentTarget* target, bool offscreen,
                                             RCPtr<LRenderContextInfo>& out)
{
    RCPtr<LGDIRenderContextInfo> context(new LGDIRenderContextInfo(viewport, target, offscreen));
    // A context whose back buffer could not be made is not handed out, and out is left untouched.
    if (!context->GetCanvas())
        return E_FAIL;
    out = context;
    return S_OK;
}

// The canvas follows the context's state: its back buffer may have been remade.
void LGDIRenderer::ApplyState()
{
    Platform::Cairo::Canvas* canvas = Canvas();
    if (!canvas)
        return;
    const RenderState& state = mCurrent->state;
    // The clip rectangle is passed moved by the origin: origin (10, 20) and clip {0, 0, 100, 50}
    // give 10, 20, 100, 50.
    canvas->SetOrigin(state.origin.x, state.origin.y);
    canvas->SetClip(state.origin.x + state.clipRect.x, state.origin.y + state.clipRect.y, state.clipRect.width,
                    state.clipRect.height);
}

QNRESULT LGDIRenderer::RenderStart(const RCPtr<LRenderContextInfo>& context)
{
    auto* gdi = OwnRenderContext<LGDIRenderContextInfo>(context, "QN::LGDIRenderer::RenderStart", kSource);
    // mCurrent is switched only after the base class has taken the context.
    LRenderer::RenderStart(context);
    mCurrent = gdi;
    // Prepare may replace the back buffers, so the state is applied to the canvas only after it
    // runs.
    mCurrent->Prepare();
    // mScale multiplies the font size in DrawText; here it comes to 1.
    mScale = 96.0f / 96.0f; // back buffers are made at 96 dpi
    ApplyState();
    return S_OK;
}

QNRESULT LGDIRenderer::RenderFinish(const RCPtr<LRenderContextInfo>& context)
{
    // A finish that does not end the innermost pass goes only to the base; presenting and cache
    // trimming run just for the innermost pass.
    if (!FinishesInnermostPass(*this, context))
        return LRenderer::RenderFinish(context);
    // Presented before the base pops the context, while mCurrent is still the finishing context.
    if (mCurrent)
        mCurrent->Present();
    LRenderer::RenderFinish(context);
    // The enclosing context becomes current again; dynamic_cast gives null when there is none or
    // when it is not a GDI context.
    mCurrent = dynamic_cast<LGDIRenderContextInfo*>(GetCurrentContext());
    // Entries whose bitmap is gone are dropped at every innermost finish; the timed purge gets the
    // current time and mLastPurge.
    mBitmapCache.EmptyWhere([](const LCachedBitmap& copy) { return copy.IsOrphaned(); });
    mBitmapCache.PurgeIfDue(GetApplicationServices().GetMilliseconds(), mLastPurge);
    return S_OK;
}

void LGDIRenderer::SetClipRect(const RectT<double>& rect)
{
    LRenderer::SetClipRect(rect);
    // Reapplies both the origin and the clip from the updated state.
    ApplyState();
}

void LGDIRenderer::Translate(const PointT<double>& offset)
{
    LRenderer::Translate(offset);
    // Only the canvas origin follows the translation; the clip stays as ApplyState last set it.
    if (Platform::Cairo::Canvas* canvas = Canvas())
        canvas->SetOrigin(mCurrent->state.origin.x, mCurrent->state.origin.y);
}

Platform::Cairo::FontRequest LGDIRenderer::MakeFontRequest(const LFont& font, float size)
{
    // request.family points into mFace, so a request stays valid only until the next
    // MakeFontRequest call.
    ToUtf8(font.GetFaceName(), mFace);
    Platform::Cairo::FontRequest request;
    request.family = mFace.c_str();
    request.points = size;
    request.style = font.GetStyle();
    return request;
}

QNRESULT LGDIRenderer::GetFontMetrics(const RCPtr<LFont>& font, int& lineHeight, int& ascent, int& descent)
{
    if (!font)
        return E_INVALIDARG;
    Platform::Cairo::FontMetricsPx metrics;
    // Metrics use the font's own size, not the size scaled by mScale that DrawText uses.
    if (!Platform::Cairo::GetFontMetrics(MakeFontRequest(*font, font->GetSize()), metrics))
        return E_FAIL;
    // Adding 0.499 before rounding makes this close to a ceiling: a height of 15.2 gives 16, while
    // an exact 15 stays 15. The ascent comes out negative: 12.3 gives -13.
    lineHeight = RoundHalfAway(float(metrics.height) + 0.499f);
    ascent = RoundHalfAway(-float(metrics.ascent) - 0.499f);
    descent = RoundHalfAway(float(metrics.descent) + 0.499f);
    return S_OK;
}

RectT<float>& LGDIRenderer::MeasureText(RectT<float>& out, const WString& text, const RCPtr<LFont>& font)
{
    out = {};
    if (text.IsEmpty() || !font)
        return out;
    int lineHeight = 0, ascent = 0, descent = 0;
    // When the metrics cannot be had, ascent and lineHeight keep their initial 0.
    GetFontMetrics(font, lineHeight, ascent, descent);
    ToUtf8(text, mText);
    double right = Platform::Cairo::MeasureTextRight(mText.data(), int(mText.size()),
                                                     MakeFontRequest(*font, font->GetSize()));
    // Converts to 96 dpi as right * 96 / dpi: 100 pixels at 120 dpi become 80.
    if (mScreenDpi != 96)
        right = 9600.0 / mScreenDpi * right / 100.0;
    // Almost any fraction rounds up, and a non-empty width gains 3 more: a right edge of 41.2
    // gives 42, then 45, while an empty run stays 0.
    int width = int(right + 0.9999);
    if (width > 0)
        width += 3;
    // y is the negative ascent from GetFontMetrics, and height is the line height.
    out = {0.0f, float(ascent), float(width), float(lineHeight)};
    return out;
}

void LGDIRenderer::DrawText(const WString& text, const RCPtr<LFont>& font, const PointT<int>& position,
                            const ColorT<float>& color)
{
    Platform::Cairo::Canvas* canvas = Canvas();
    if (!canvas || !font || text.IsEmpty())
        return;
    // The UTF-8 text goes into mText, which is reused between calls. The font size is scaled by
    // mScale, and the text is drawn one pixel above position.y.
    ToUtf8(text, mText);
    // In double: a line placed at the lowest int (a label aligned by a factor without bound) must
    // not wrap round when it moves up its pixel.
    canvas->DrawText(mText.data(), int(mText.size()), MakeFontRequest(*font, font->GetSize() * mScale),
                     position.x, double(position.y) - 1, color.GetARGB());
}

void LGDIRenderer::DrawRect(const RectT<int>& rect, const ColorT<float>& color, float lineWidth)
{
    if (Platform::Cairo::Canvas* canvas = Canvas())
        canvas->StrokeRect(rect.x, rect.y, rect.width, rect.height, color.GetARGB(), lineWidth);
}

void LGDIRenderer::FillRect(const RectT<int>& rect, const ColorT<float>& color, bool blend)
{
    Platform::Cairo::Canvas* canvas = Canvas();
    if (!canvas)
        return;
    if (blend)
        canvas->FillRect(rect.x, rect.y, rect.width, rect.height, color.GetARGB());
    else
        canvas->ReplaceRect(rect.x, rect.y, rect.width, rect.height, color.GetARGB());
}

void LGDIRenderer::FillColorRectList(ColorRectListT<float>& list, const PointT<double>& offset, bool)
{
    if (!Canvas())
        return;
    // The origin is saved before Translate so that it can be restored exactly afterwards.
    const PointT<double> origin = mCurrent->state.origin;
    Translate(offset);
    const auto& items = list.GetItems();
    // Items are filled from last to first, so where they overlap, earlier items end up on top.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        // Rectangles are in list units: x 3 with a horizontal unit of 2.5 lands at 7.5 before
        // ToIntRect.
        const RectT<double> scaled(double(it->rect.x) * list.GetHorizontalUnit(),
                                   double(it->rect.y) * list.GetVerticalUnit(),
                                   double(it->rect.width) * list.GetHorizontalUnit(),
                                   double(it->rect.height) * list.GetVerticalUnit());
        FillRect(scaled.ToIntRect(), it->color, true);
    }
    RestoreOrigin(origin);
}

// Adding a huge offset and taking it off again would lose the origin beneath it.
void LGDIRenderer::RestoreOrigin(const PointT<double>& origin)
{
    // Both the state and the canvas get the saved origin back.
    mCurrent->state.origin = origin;
    if (Platform::Cairo::Canvas* canvas = Canvas())
        canvas->SetOrigin(origin.x, origin.y);
}

void LGDIRenderer::DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorT<float>& color,
                            float lineWidth)
{
    if (Platform::Cairo::Canvas* canvas = Canvas())
        canvas->StrokeLine(from.x, from.y, to.x, to.y, color.GetARGB(), lineWidth);
}

void LGDIRenderer::DrawPath(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                            const PointT<float>& scale, bool keep, PathKind kind)
{
    Platform::Cairo::Canvas* canvas = Canvas();
    if (!canvas)
        return;
    // entry is a reference into the cache, keyed by the polyline's handle, so assigning it updates
    // the cache.
    RCPtr<LGraphicsPath>& entry = mPathCache.GetEntry(polyline, false);
    // A changed polyline drops its cached path and clears its flag, so the path is rebuilt from
    // the new points.
    if (polyline.IsChanged()) {
        polyline.SetChanged(false);
        entry = nullptr;
    }
    if (!entry) {
        entry = new LGraphicsPath;
        const auto& points = polyline.GetPoints();
        auto& figures = entry->path.figures;
        // Each two consecutive points become one open two-point figure, and an odd last point is
        // ignored: 5 points give segments 0-1 and 2-3.
        if (kind == PathKind::Pairs) {
            for (std::size_t i = 0; i + 1 < points.size(); i += 2)
                figures.push_back({{{points[i].x, points[i].y}, {points[i + 1].x, points[i + 1].y}}, false});
        } else {
            // The other kinds make one figure of all the points, closed except for Lines.
            Platform::Cairo::PathData::Figure figure;
            for (const PointT<float>& p : points)
                figure.points.emplace_back(p.x, p.y);
            figure.closed = kind != PathKind::Lines;
            figures.push_back(std::move(figure));
        }
    }
    constexpr float kEpsilon = 1.1920929e-6f;
    // Scales within about 1e-6 of 1 are drawn as exactly 1.
    const bool scaled = std::fabs(scale.x - 1.0f) > kEpsilon || std::fabs(scale.y - 1.0f) > kEpsilon;
    // FilledPolygon passes -1 as the width; the other kinds pass the polyline's line width.
    const double width = kind == PathKind::FilledPolygon ? -1.0 : double(polyline.GetLineWidth());
    const PointT<double> origin = mCurrent->state.origin;
    // The offset is applied as a translation, and the saved origin is written back after drawing.
    Translate({offset.x, offset.y});
    canvas->DrawPath(entry->path, scaled ? scale.x : 1.0, scaled ? scale.y : 1.0, color.GetARGB(), width);
    RestoreOrigin(origin);
    // Without keep, the path is dropped after drawing and rebuilt on the next call.
    if (!keep)
        entry = nullptr;
}

void LGDIRenderer::DrawPolyline(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                                const PointT<float>& scale, bool keep)
{
    DrawPath(polyline, color, offset, scale, keep, PathKind::Pairs);
}

void LGDIRenderer::DrawLines(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                             const PointT<float>& scale, bool keep)
{
    DrawPath(polyline, color, offset, scale, keep, PathKind::Lines);
}

void LGDIRenderer::DrawPolygon(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                               const PointT<float>& scale, bool keep)
{
    DrawPath(polyline, color, offset, scale, keep, PathKind::Polygon);
}

void LGDIRenderer::FillPolygon(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                               const PointT<float>& scale, bool keep)
{
    DrawPath(polyline, color, offset, scale, keep, PathKind::FilledPolygon);
}

RCPtr<LGDIRenderer::LCachedBitmap> LGDIRenderer::GetImageCopy(const RCPtr<LBitmap>& bitmap)
{
    const BitmapImage& image = *bitmap->GetNativeBitmap();
    // The key with an empty source and a zero size names the whole-image copy, kept apart from
    // renderings of parts.
    RCPtr<LCachedBitmap>& entry = mBitmapCache.GetEntry({LBitmap::GetHandle(bitmap), {}, 0, 0}, false);
    // A missing copy, or one that IsCurrent rejects for this image, is remade; if the canvas
    // cannot be made, the entry becomes null.
    if (!entry || !entry->IsCurrent(image)) {
        std::unique_ptr<Platform::Cairo::Canvas> copy =
            Platform::Cairo::Canvas::CreateFromStraight(image.pixels.data(), image.width, image.height, image.width);
        entry = copy ? new LCachedBitmap(std::move(copy), *bitmap) : nullptr;
    }
    return entry;
}

RCPtr<LGDIRenderer::LCachedBitmap> LGDIRenderer::RenderBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& source,
                                                              int width, int height, ResizeType resizeType)
{
    // Resize types outside Stretch to Center throw before anything is made.
    if (resizeType < ResizeType::Stretch || resizeType > ResizeType::Center)
        Throw<std::invalid_argument>("Invalid ResizeType passed to DrawBitmap.", "QN::LGDIRenderer::DrawBitmap",
                                     kSource, 559);
    std::unique_ptr<Platform::Cairo::Canvas> target = Platform::Cairo::Canvas::Create(width, height);
    const RCPtr<LCachedBitmap> image = GetImageCopy(bitmap);
    // If either canvas is missing the result is null; DrawBitmap caches it and draws nothing.
    if (!target || !image)
        return nullptr;
    const Platform::Cairo::Canvas& from = *image->canvas;
    using Filter = Platform::Cairo::Canvas::Filter;
    switch (resizeType) {
    case ResizeType::Stretch:
        // Stretch scales the whole source to width x height with bilinear filtering.
        target->DrawCanvasScaled(from, source.x, source.y, source.width, source.height, 0, 0, width, height,
                                 Filter::Bilinear);
        break;
    case ResizeType::Tile:
        // Up to two whole tiles per axis are drawn one by one, more with one repeated fill.
        if (width / source.width < 3 && height / source.height < 3) {
            for (int y = 0; y < height; y += source.height) {
                for (int x = 0; x < width; x += source.width)
                    target->DrawCanvas(from, source.x, source.y, source.width, source.height, x, y);
            }
        } else {
            target->FillTiled(from, source.x, source.y, source.width, source.height, width, height);
        }
        break;
    default: // centre; odd differences land on half pixels and are filtered
        // The source keeps its size and is centred: a width of 101 and a source of 40 place it at
        // x 30.5.
        target->DrawCanvasScaled(from, source.x, source.y, source.width, source.height,
                                 (width - source.width) * 0.5, (height - source.height) * 0.5, source.width,
                                 source.height, Filter::Bilinear);
        break;
    }
    return new LCachedBitmap(std::move(target), *bitmap);
}

void LGDIRenderer::DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& target, ResizeType resizeType)
{
    Platform::Cairo::Canvas* canvas = Canvas();
    // Unlike the other draw calls, drawing with no current canvas throws here.
    if (!canvas)
        Throw<std::runtime_error>("", "QN::LGDIRenderer::DrawBitmap", kSource, 568);
    // A null bitmap, a bitmap without an image or an empty target draws nothing.
    if (!bitmap || !bitmap->GetNativeBitmap() || target.width <= 0 || target.height <= 0)
        return;
    // A rendering larger than the context can draw is not made: it would take gigabytes for a
    // target no window shows.
    PointT<int> largest;
    // For GDI contexts the maximum is 4096 x 4096, so a 5000-wide target is skipped.
    mCurrent->GetMaximumSize(largest);
    if (target.width > largest.x || target.height > largest.y)
        return;
    // An empty source (or one wholly outside its image) draws nothing.
    const BitmapImage& image = *bitmap->GetNativeBitmap();
    const RectT<int> source = SourceRect(*bitmap, image);
    if (source.width <= 0 || source.height <= 0)
        return;
    // At its own size, whatever the resize type, the part is copied straight from the image.
    if (source.width == target.width && source.height == target.height) {
        if (const RCPtr<LCachedBitmap> copy = GetImageCopy(bitmap))
            canvas->DrawCanvas(*copy->canvas, source.x, source.y, source.width, source.height, target.x, target.y);
        return;
    }
    // Renderings are keyed by image, clipped source, target size and resize type, so one image
    // drawn at two sizes keeps two entries.
    const CashableBitmapDescriptor key{LBitmap::GetHandle(bitmap), source, target.width, target.height, resizeType};
    // Held by value, not as a reference into the cache, because RenderBitmap itself uses the
    // cache.
    RCPtr<LCachedBitmap> rendering = mBitmapCache.GetEntry(key, false);
    if (!rendering || !rendering->IsCurrent(image)) {
        rendering = RenderBitmap(bitmap, source, target.width, target.height, resizeType);
        // Found again: making the image's copy may have given the key's entry to it.
        mBitmapCache.GetEntry(key, false) = rendering;
    }
    // A failed rendering is cached as null and draws nothing; otherwise it is copied whole from
    // its 0, 0 to the target's position.
    if (rendering)
        canvas->DrawCanvas(*rendering->canvas, 0, 0, target.width, target.height, target.x, target.y);
}

QNRESULT LGDIRenderer::DrawRenderContextRect(const RCPtr<LRenderContextInfo>& source, const PointT<int>& position,
                                             const RectT<int>& sourceRect)
{
    LGDIRenderContextInfo* from = AsOffscreenGdi(source);
    if (!from)
        return E_INVALIDARG;
    Platform::Cairo::Canvas* canvas = Canvas();
    if (!canvas)
        return E_FAIL;
    canvas->DrawCanvas(*from->GetCanvas(), sourceRect.x, sourceRect.y, sourceRect.width, sourceRect.height,
                       position.x, position.y);
    return S_OK;
}

QNRESULT LGDIRenderer::DrawRenderContext(const RCPtr<LRenderContextInfo>& source, const PointT<int>& offset)
{
    LGDIRenderContextInfo* context = AsOffscreenGdi(source);
    if (!context)
        return E_INVALIDARG;
    // The old surface is held here so that it survives the swap and can still be drawn from.
    RCPtr<LGDIRendererOffscreenSurface> previous = context->GetCurrentSurface();
    context->SwapSurfaces();
    Platform::Cairo::Canvas* now = context->GetCanvas();
    if (!now)
        return E_FAIL;
    // The new buffer is blanked, then the old image is drawn into it moved by offset: (0, -20)
    // moves the content up 20 pixels and leaves the bottom strip blank.
    now->Clear();
    const PointT<int> size = previous->GetSize();
    previous->DrawTo(*now, offset, {0, 0, size.x, size.y});
    // Shifting the context being drawn: its new back buffer takes over the origin and clip.
    if (context == mCurrent)
        ApplyState();
    return S_OK;
}

}
