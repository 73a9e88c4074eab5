#include "Platform/Cairo/Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Platform/Cairo/Png.h"
#include "Platform/Cairo/TextSystem.h"

namespace Platform::Cairo {

namespace {

// Cairo keeps coordinates in 24.8 fixed point; clips and fills far outside the surface are cut
// to this margin first.
constexpr double kMargin = 64.0;

void SetSource(cairo_t* cr, std::uint32_t argb)
{
    cairo_set_source_rgba(cr, double((argb >> 16) & 0xFF) / 255.0, double((argb >> 8) & 0xFF) / 255.0,
                          double(argb & 0xFF) / 255.0, double(argb >> 24) / 255.0);
}

// Cairo keeps device coordinates in 24.8 fixed point: past about eight million pixels they wrap
// round onto the surface. Lines and outlines are cut to the surface (and a margin wider than
// their pen) first; shapes and images with points further out than this are not drawn.
constexpr double kSafeCoordinate = 4194304.0;
constexpr double kMaxLineWidth = 16384.0;

double PenWidth(double width)
{
    return std::isfinite(width) ? std::clamp(width, 0.0, kMaxLineWidth) : 0.0;
}

bool IsSafe(double v)
{
    return std::fabs(v) <= kSafeCoordinate; // false for NaN
}

// The part of the segment inside [low, high] on both axes (Liang-Barsky); false when none.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double low, double highX, double highY)
{
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - low, highX - x0, y0 - low, highY - y0};
    double t0 = 0.0;
    double t1 = 1.0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return false;
    const double startX = x0;
    const double startY = y0;
    x0 = startX + t0 * dx;
    y0 = startY + t0 * dy;
    x1 = startX + t1 * dx;
    y1 = startY + t1 * dy;
    return true;
}

std::uint32_t Premultiply(std::uint32_t argb)
{
    const std::uint32_t a = argb >> 24;
    auto channel = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | channel((argb >> 16) & 0xFF) << 16 | channel((argb >> 8) & 0xFF) << 8 | channel(argb & 0xFF);
}

// A straight colour as Cairo makes it a source pixel: each channel times alpha in 16 bits,
// rounded, then its high byte. Not Premultiply's rounding: a fill drawn here without Cairo must
// leave the pixels Cairo's own fill would.
std::uint32_t SourcePixel(std::uint32_t argb)
{
    const double alpha = double(argb >> 24) / 255.0;
    auto channel = [alpha](std::uint32_t c) {
        return std::uint32_t(std::uint16_t(double(c) / 255.0 * alpha * 65535.0 + 0.5)) >> 8;
    };
    return (argb >> 24) << 24 | channel((argb >> 16) & 0xFF) << 16 | channel((argb >> 8) & 0xFF) << 8 |
           channel(argb & 0xFF);
}

// A premultiplied translucent pixel over `count` pixels, rounded and saturated as pixman
// blends a solid source (each channel times the rest of the alpha, divided by 255 rounding to
// nearest).
void BlendRow(std::uint32_t* row, int count, std::uint32_t source)
{
    const std::uint32_t rest = 255 - (source >> 24);
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i src = _mm_set1_epi32(int(source));
    const __m128i factor = _mm_set1_epi16(short(rest));
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i spread = _mm_set1_epi16(0x101);
    auto scale = [&](__m128i wide) {
        return _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(wide, factor), half), spread);
    };
    for (; x + 4 <= count; x += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i scaled = _mm_packus_epi16(scale(_mm_unpacklo_epi8(d, zero)), scale(_mm_unpackhi_epi8(d, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_adds_epu8(src, scaled));
    }
#endif
    for (; x < count; ++x) {
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t t = ((row[x] >> shift) & 0xFF) * rest + 0x80;
            out |= std::min<std::uint32_t>(((source >> shift) & 0xFF) + ((t * 0x101) >> 16), 255) << shift;
        }
        row[x] = out;
    }
}

bool IsWhole(double v)
{
    return std::isfinite(v) && v == std::floor(v);
}

std::uint32_t Unpremultiply(std::uint32_t p)
{
    const std::uint32_t a = p >> 24;
    if (a == 0)
        return 0;
    auto channel = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
    return a << 24 | channel((p >> 16) & 0xFF) << 16 | channel((p >> 8) & 0xFF) << 8 | channel(p & 0xFF);
}

}

// Texts drawn by one canvas, each rendered once into a small image per font, text and colour
// and copied from there afterwards: shaping and glyph rendering run on a miss only.
struct TextImageCache {
    static constexpr std::size_t kSize = 64;
    struct Entry {
        int fontId = 0;
        std::uint32_t argb = 0;
        std::string text;
        cairo_surface_t* image = nullptr;
        int left = 0; // of the image, relative to the text's drawing point
        int top = 0;
        unsigned lastUse = 0;
    };
    std::vector<Entry> entries;
    PangoLayout* layout = nullptr; // shapes the texts of this canvas
    unsigned clock = 0;

    ~TextImageCache()
    {
        for (Entry& e : entries) {
            if (e.image)
                cairo_surface_destroy(e.image);
        }
        if (layout)
            g_object_unref(layout);
    }

    PangoLayout* Layout(cairo_t* cr)
    {
        if (!layout) {
            layout = pango_cairo_create_layout(cr);
            TextSystem::Get().Configure(pango_layout_get_context(layout));
        }
        pango_cairo_update_layout(cr, layout);
        return layout;
    }

    const Entry* Get(cairo_t* cr, const TextSystem::Font& font, const char* utf8, int length, std::uint32_t argb)
    {
        ++clock;
        for (Entry& e : entries) {
            if (e.fontId == font.id && e.argb == argb && e.text.size() == std::size_t(length) &&
                std::memcmp(e.text.data(), utf8, std::size_t(length)) == 0) {
                e.lastUse = clock;
                return &e;
            }
        }
        Entry* slot = nullptr;
        if (entries.size() < kSize) {
            slot = &entries.emplace_back();
        } else {
            slot = &*std::min_element(entries.begin(), entries.end(),
                                      [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
            cairo_surface_destroy(slot->image);
            slot->image = nullptr;
        }
        slot->fontId = font.id;
        slot->argb = argb;
        slot->text.assign(utf8, std::size_t(length));
        slot->lastUse = clock;
        Render(*slot, Layout(cr), font);
        return slot;
    }

    // Larger texts get no image (up to 64 of them could take gigabytes) and are drawn directly.
    static constexpr long long kMaxImagePixels = 1 << 20;

    // The ink and the line box, with a pixel to spare on every side.
    static void Render(Entry& entry, PangoLayout* layout, const TextSystem::Font& font)
    {
        TextSystem::Apply(layout, font, entry.text.data(), int(entry.text.size()));
        PangoRectangle ink, logical;
        pango_layout_get_pixel_extents(layout, &ink, &logical);
        const int left = std::min(ink.x, logical.x) - 1;
        const int top = std::min(ink.y, logical.y) - 1;
        const int right = std::max(ink.x + ink.width, logical.x + logical.width) + 1;
        const int bottom = std::max(ink.y + ink.height, logical.y + logical.height) + 1;
        entry.left = left;
        entry.top = top;
        if ((long long)(right - left) * (bottom - top) > kMaxImagePixels)
            return;
        entry.image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, right - left, bottom - top);
        cairo_t* cr = cairo_create(entry.image);
        pango_cairo_update_layout(cr, layout);
        SetSource(cr, entry.argb);
        cairo_move_to(cr, -left, -top);
        pango_cairo_show_layout(cr, layout);
        cairo_destroy(cr);
    }
};

// The one kind of canvas: a Cairo image surface with its context.
class CairoCanvas final : public Canvas {
public:
    struct Impl;
    explicit CairoCanvas(Impl* impl) : mImpl(impl) {}
    ~CairoCanvas() override;

    int GetWidth() const override;
    int GetHeight() const override;
    std::uint32_t GetPixel(int x, int y) const override;
    void ReadPixels(std::vector<std::uint32_t>& out) const override;
    const std::uint32_t* GetPremultipliedPixels(int& stride) const override;
    bool WritePng(const char* path) const override;
    void SetOrigin(double x, double y) override;
    void SetClip(double x, double y, double width, double height) override;
    void ResetClip() override;
    void FillRect(double x, double y, double width, double height, std::uint32_t argb) override;
    void StrokeRect(double x, double y, double width, double height, std::uint32_t argb, double lineWidth) override;
    void StrokeLine(double x0, double y0, double x1, double y1, std::uint32_t argb, double lineWidth) override;
    void DrawPath(const PathData& path, double scaleX, double scaleY, std::uint32_t argb, double lineWidth) override;
    void DrawCanvas(const Canvas& source, int sx, int sy, int sw, int sh, double x, double y) override;
    void DrawCanvasScaled(const Canvas& source, double sx, double sy, double sw, double sh, double x, double y,
                          double width, double height, Filter filter) override;
    void FillTiled(const Canvas& source, int sx, int sy, int sw, int sh, int width, int height) override;
    void DrawText(const char* utf8, int length, const FontRequest& font, double x, double y,
                  std::uint32_t argb) override;
    void ReplaceRect(int x, int y, int width, int height, std::uint32_t argb) override;
    void Clear() override;
    void Blit(const Canvas& source, int sx, int sy, int sw, int sh, int x, int y) override;

    static Impl& ImplOf(const Canvas& canvas) { return *static_cast<const CairoCanvas&>(canvas).mImpl; }

private:
    Impl* mImpl;
};

struct CairoCanvas::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    TextImageCache texts;
    int width = 0;
    int height = 0;
    double originX = 0;
    double originY = 0;
    // The clip is handed to Cairo only when something is drawn under it: a control tree sets
    // clips again and again as scopes open and close, mostly without drawing, and remaking a
    // clip in Cairo costs more than most fills. `clip` is the one wanted, `applied` Cairo's.
    struct ClipEdges {
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
        bool operator==(const ClipEdges&) const = default;
    };
    ClipEdges clip;
    ClipEdges applied;
    bool clipApplied = false; // Cairo holds `applied`; else it has no clip
    bool clipPending = false; // `clip` differs from what Cairo holds
    // Likewise the origin: scopes move it far more often than anything is drawn through Cairo
    // (fills on whole pixels are not), and a new matrix costs Cairo an inversion.
    bool matrixAtOrigin = true; // Cairo's matrix is the translation to the origin

    void ApplyClip();
    void UseOrigin()
    {
        if (matrixAtOrigin)
            return;
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, originX, originY);
        cairo_set_matrix(cr, &m);
        matrixAtOrigin = true;
    }
    // What drawing in origin-relative coordinates through Cairo needs first.
    void PrepareUserSpace()
    {
        ApplyClip();
        UseOrigin();
    }

    ~Impl()
    {
        if (cr)
            cairo_destroy(cr);
        if (surface)
            cairo_surface_destroy(surface);
    }

    // Whether a w x h box at device (x, y) touches the surface.
    bool Touches(double x, double y, double w, double h) const
    {
        return x < width && y < height && x + w > 0 && y + h > 0; // false for NaN
    }

    // Cuts a source rectangle to this surface and moves the destination along, so that no
    // pattern offset leaves Cairo's range; false when nothing is left.
    template <class T>
    bool CutSource(int& sx, int& sy, int& sw, int& sh, T& x, T& y) const
    {
        const long long left = std::max(sx, 0);
        const long long top = std::max(sy, 0);
        const long long right = std::min<long long>((long long)sx + sw, width);
        const long long bottom = std::min<long long>((long long)sy + sh, height);
        if (right <= left || bottom <= top)
            return false;
        x += T(left - sx);
        y += T(top - sy);
        sx = int(left);
        sy = int(top);
        sw = int(right - left);
        sh = int(bottom - top);
        return true;
    }

    // Drawing in device pixels; the origin comes back when something is next drawn relative to it.
    void UseDeviceSpace()
    {
        cairo_identity_matrix(cr);
        matrixAtOrigin = originX == 0 && originY == 0;
    }

    // Source over on the surface pixels [left, right) x [top, bottom), already cut to it.
    void BlendRect(int left, int top, int right, int bottom, std::uint32_t argb)
    {
        const std::uint32_t source = SourcePixel(argb);
        if (left >= right || top >= bottom || source >> 24 == 0)
            return;
        cairo_surface_flush(surface);
        unsigned char* const data = cairo_image_surface_get_data(surface);
        const std::ptrdiff_t stride = cairo_image_surface_get_stride(surface);
        for (int y = top; y < bottom; ++y) {
            std::uint32_t* const row = reinterpret_cast<std::uint32_t*>(data + y * stride) + left;
            if (source >> 24 == 0xFF)
                std::fill(row, row + (right - left), source);
            else
                BlendRow(row, right - left, source);
        }
        cairo_surface_mark_dirty_rectangle(surface, left, top, right - left, bottom - top);
    }

    std::uint32_t* Row(int y) const
    {
        return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                std::ptrdiff_t(y) * cairo_image_surface_get_stride(surface));
    }
};

std::unique_ptr<Canvas> Canvas::Create(int width, int height)
{
    auto* impl = new CairoCanvas::Impl;
    impl->width = std::max(width, 1);
    impl->height = std::max(height, 1);
    impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, impl->width, impl->height);
    impl->cr = cairo_create(impl->surface);
    if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS || cairo_status(impl->cr) != CAIRO_STATUS_SUCCESS) {
        delete impl;
        return nullptr;
    }
    // Aliased shapes; images copied pixel for pixel unless a scaled draw asks otherwise.
    cairo_set_antialias(impl->cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(impl->cr, CAIRO_OPERATOR_OVER);
    return std::unique_ptr<Canvas>(new CairoCanvas(impl));
}

std::unique_ptr<Canvas> Canvas::CreateFromStraight(const std::uint32_t* pixels, int width, int height, int stride)
{
    std::unique_ptr<Canvas> canvas = Create(width, height);
    if (!canvas || !pixels || width <= 0 || height <= 0)
        return canvas;
    CairoCanvas::Impl& c = CairoCanvas::ImplOf(*canvas);
    cairo_surface_flush(c.surface);
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = c.Row(y);
        const std::uint32_t* from = pixels + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x)
            row[x] = Premultiply(from[x]);
    }
    cairo_surface_mark_dirty(c.surface);
    return canvas;
}

CairoCanvas::~CairoCanvas()
{
    delete mImpl;
}

int CairoCanvas::GetWidth() const
{
    return mImpl->width;
}

int CairoCanvas::GetHeight() const
{
    return mImpl->height;
}

std::uint32_t CairoCanvas::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= mImpl->width || y >= mImpl->height)
        return 0;
    cairo_surface_flush(mImpl->surface);
    return Unpremultiply(mImpl->Row(y)[x]);
}

void CairoCanvas::ReadPixels(std::vector<std::uint32_t>& out) const
{
    cairo_surface_flush(mImpl->surface);
    out.resize(std::size_t(mImpl->width) * std::size_t(mImpl->height));
    for (int y = 0; y < mImpl->height; ++y) {
        const std::uint32_t* row = mImpl->Row(y);
        for (int x = 0; x < mImpl->width; ++x)
            out[std::size_t(y) * std::size_t(mImpl->width) + std::size_t(x)] = Unpremultiply(row[x]);
    }
}

const std::uint32_t* CairoCanvas::GetPremultipliedPixels(int& stride) const
{
    cairo_surface_flush(mImpl->surface);
    stride = cairo_image_surface_get_stride(mImpl->surface) / 4;
    return mImpl->Row(0);
}

bool CairoCanvas::WritePng(const char* path) const
{
    std::vector<std::uint32_t> pixels;
    ReadPixels(pixels);
    return WritePngFile(path, pixels.data(), mImpl->width, mImpl->height, mImpl->width);
}

void CairoCanvas::SetOrigin(double x, double y)
{
    if (x == mImpl->originX && y == mImpl->originY)
        return;
    mImpl->originX = x;
    mImpl->originY = y;
    mImpl->matrixAtOrigin = false;
}

void CairoCanvas::SetClip(double x, double y, double width, double height)
{
    Impl& impl = *mImpl;
    impl.clip = {std::clamp(x, -kMargin, impl.width + kMargin), std::clamp(y, -kMargin, impl.height + kMargin),
                 std::clamp(x + width, -kMargin, impl.width + kMargin),
                 std::clamp(y + height, -kMargin, impl.height + kMargin)};
    impl.clipPending = !(impl.clipApplied && impl.applied == impl.clip);
}

void CairoCanvas::Impl::ApplyClip()
{
    if (!clipPending)
        return;
    clipPending = false;
    clipApplied = true;
    applied = clip;
    cairo_reset_clip(cr);
    UseDeviceSpace();
    cairo_rectangle(cr, clip.left, clip.top, std::max(clip.right - clip.left, 0.0),
                    std::max(clip.bottom - clip.top, 0.0));
    cairo_clip(cr);
}

void CairoCanvas::ResetClip()
{
    mImpl->clipApplied = false;
    mImpl->clipPending = false;
    cairo_reset_clip(mImpl->cr);
}

void CairoCanvas::FillRect(double x, double y, double width, double height, std::uint32_t argb)
{
    if (width <= 0 || height <= 0)
        return;
    cairo_t* cr = mImpl->cr;
    // Cut to the surface (in user space) so huge rectangles stay inside cairo's fixed range.
    double left = std::max(x, -mImpl->originX - kMargin);
    double top = std::max(y, -mImpl->originY - kMargin);
    double right = std::min(x + width, mImpl->width - mImpl->originX + kMargin);
    double bottom = std::min(y + height, mImpl->height - mImpl->originY + kMargin);
    // The clip is a rectangle too: the fill is cut to it here, so that no clip has to be made in
    // Cairo for it. Edges are rounded to pixels alike either way (no antialiasing), so the
    // pixels are the same.
    Impl& impl = *mImpl;
    if (impl.clipPending || impl.clipApplied) {
        left = std::max(left, impl.clip.left - impl.originX);
        top = std::max(top, impl.clip.top - impl.originY);
        right = std::min(right, impl.clip.right - impl.originX);
        bottom = std::min(bottom, impl.clip.bottom - impl.originY);
    }
    if (right <= left || bottom <= top)
        return;
    // On whole pixels the fill covers exactly the pixels inside its edges, so it is blended here:
    // a rectangle through Cairo's path, pattern and compositor costs several times its pixels.
    const double deviceLeft = left + impl.originX;
    const double deviceTop = top + impl.originY;
    const double deviceRight = right + impl.originX;
    const double deviceBottom = bottom + impl.originY;
    if (IsWhole(deviceLeft) && IsWhole(deviceTop) && IsWhole(deviceRight) && IsWhole(deviceBottom)) {
        impl.BlendRect(int(std::max(deviceLeft, 0.0)), int(std::max(deviceTop, 0.0)),
                       int(std::min(deviceRight, double(impl.width))), int(std::min(deviceBottom, double(impl.height))),
                       argb);
        return;
    }
    if (impl.clipPending && impl.clipApplied) {
        // Cairo still holds an older clip, which must not cut the piece.
        cairo_reset_clip(cr);
        impl.clipApplied = false;
    }
    impl.UseOrigin();
    SetSource(cr, argb);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_fill(cr);
}

// Strokes are shifted by half a pixel: a pen centred on whole numbers covers whole pixels.
// Edges far outside are moved to just outside the surface, where their pen shows nothing.
void CairoCanvas::StrokeRect(double x, double y, double width, double height, std::uint32_t argb, double lineWidth)
{
    const double pen = PenWidth(lineWidth);
    const double low = -kMargin - pen;
    auto cut = [low, pen](double v, double high) { return std::clamp(v, low, high + kMargin + pen); };
    const double left = mImpl->originX + x + 0.5;
    const double top = mImpl->originY + y + 0.5;
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(width) || !std::isfinite(height))
        return;
    const double l = cut(left, mImpl->width);
    const double r = cut(left + width, mImpl->width);
    const double t = cut(top, mImpl->height);
    const double b = cut(top + height, mImpl->height);
    cairo_t* cr = mImpl->cr;
    mImpl->ApplyClip();
    mImpl->UseDeviceSpace();
    SetSource(cr, argb);
    cairo_set_line_width(cr, pen);
    cairo_rectangle(cr, l, t, r - l, b - t);
    cairo_stroke(cr);
}

void CairoCanvas::StrokeLine(double x0, double y0, double x1, double y1, std::uint32_t argb, double lineWidth)
{
    const double pen = PenWidth(lineWidth);
    const double shiftX = mImpl->originX + 0.5;
    const double shiftY = mImpl->originY + 0.5;
    x0 += shiftX;
    y0 += shiftY;
    x1 += shiftX;
    y1 += shiftY;
    const double low = -kMargin - pen;
    if (!ClipSegment(x0, y0, x1, y1, low, mImpl->width + kMargin + pen, mImpl->height + kMargin + pen))
        return;
    cairo_t* cr = mImpl->cr;
    mImpl->ApplyClip();
    mImpl->UseDeviceSpace();
    SetSource(cr, argb);
    cairo_set_line_width(cr, pen);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

void CairoCanvas::DrawPath(const PathData& path, double scaleX, double scaleY, std::uint32_t argb, double lineWidth)
{
    cairo_t* cr = mImpl->cr;
    const bool fill = lineWidth < 0;
    const double shift = fill ? 0.0 : 0.5;
    for (const PathData::Figure& figure : path.figures) {
        for (const auto& [px, py] : figure.points) {
            if (!IsSafe(mImpl->originX + px * scaleX + shift) || !IsSafe(mImpl->originY + py * scaleY + shift))
                return;
        }
    }
    mImpl->PrepareUserSpace();
    for (const PathData::Figure& figure : path.figures) {
        if (figure.points.empty())
            continue;
        cairo_new_sub_path(cr);
        for (const auto& [px, py] : figure.points)
            cairo_line_to(cr, px * scaleX + shift, py * scaleY + shift);
        if (figure.closed)
            cairo_close_path(cr);
    }
    SetSource(cr, argb);
    if (fill) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        return;
    }
    cairo_set_line_width(cr, PenWidth(lineWidth));
    cairo_stroke(cr);
}

void CairoCanvas::DrawCanvas(const Canvas& source, int sx, int sy, int sw, int sh, double x, double y)
{
    if (!ImplOf(source).CutSource(sx, sy, sw, sh, x, y) ||
        !mImpl->Touches(mImpl->originX + x, mImpl->originY + y, sw, sh))
        return;
    cairo_t* cr = mImpl->cr;
    mImpl->PrepareUserSpace();
    cairo_set_source_surface(cr, ImplOf(source).surface, x - sx, y - sy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, x, y, sw, sh);
    cairo_fill(cr);
}

void CairoCanvas::DrawCanvasScaled(const Canvas& source, double sx, double sy, double sw, double sh, double x, double y,
                              double width, double height, Filter filter)
{
    if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0)
        return;
    cairo_t* cr = mImpl->cr;
    mImpl->PrepareUserSpace();
    // A sub-surface keeps neighbouring sprites out of the filter; its edges extend outwards.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(ImplOf(source).surface, sx, sy, sw, sh);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, sw / width, sh / height);
    cairo_matrix_translate(&m, -x, -y);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, filter == Filter::Bilinear ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(part);
}

void CairoCanvas::FillTiled(const Canvas& source, int sx, int sy, int sw, int sh, int width, int height)
{
    if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0)
        return;
    // The tile gets a surface of its own: a repeated pattern must not reach into its neighbours.
    std::unique_ptr<Canvas> tile = Create(sw, sh);
    if (!tile)
        return;
    tile->Blit(source, sx, sy, sw, sh, 0, 0);
    cairo_surface_flush(ImplOf(*tile).surface);
    cairo_t* cr = mImpl->cr;
    mImpl->PrepareUserSpace();
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(ImplOf(*tile).surface);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

void CairoCanvas::DrawText(const char* utf8, int length, const FontRequest& request, double x, double y,
                      std::uint32_t argb)
{
    if (!utf8 || length <= 0)
        return;
    cairo_t* cr = mImpl->cr;
    if (!IsSafe(mImpl->originX + x) || !IsSafe(mImpl->originY + y))
        return;
    mImpl->PrepareUserSpace();
    const TextSystem::Font& font = TextSystem::Get().GetFont(request);
    // Underlines and strike-outs are thin rectangles: smoothed like the glyphs, not aliased.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    const double px = mImpl->originX + x;
    const double py = mImpl->originY + y;
    const TextImageCache::Entry* text =
        px == std::floor(px) && py == std::floor(py) ? mImpl->texts.Get(cr, font, utf8, length, argb) : nullptr;
    // A text too large for a kept image has none and is drawn directly like one between pixels
    // (a surface in error would have put the context in error for good).
    if (text && text->image && cairo_surface_status(text->image) == CAIRO_STATUS_SUCCESS) {
        cairo_set_source_surface(cr, text->image, x + text->left, y + text->top);
        cairo_rectangle(cr, x + text->left, y + text->top, cairo_image_surface_get_width(text->image),
                        cairo_image_surface_get_height(text->image));
        cairo_fill(cr);
    } else {
        PangoLayout* layout = mImpl->texts.Layout(cr);
        TextSystem::Apply(layout, font, utf8, length);
        SetSource(cr, argb);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        cairo_new_path(cr);
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
}

void CairoCanvas::ReplaceRect(int x, int y, int width, int height, std::uint32_t argb)
{
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = int(std::min<long long>((long long)x + width, mImpl->width));
    const int bottom = int(std::min<long long>((long long)y + height, mImpl->height));
    if (left >= right || top >= bottom)
        return;
    cairo_surface_flush(mImpl->surface);
    const std::uint32_t value = Premultiply(argb);
    for (int row = top; row < bottom; ++row)
        std::fill(mImpl->Row(row) + left, mImpl->Row(row) + right, value);
    cairo_surface_mark_dirty_rectangle(mImpl->surface, left, top, right - left, bottom - top);
}

void CairoCanvas::Clear()
{
    cairo_surface_flush(mImpl->surface);
    for (int row = 0; row < mImpl->height; ++row)
        std::fill(mImpl->Row(row), mImpl->Row(row) + mImpl->width, 0u);
    cairo_surface_mark_dirty(mImpl->surface);
}

void CairoCanvas::Blit(const Canvas& source, int sx, int sy, int sw, int sh, int x, int y)
{
    if (!ImplOf(source).CutSource(sx, sy, sw, sh, x, y) || !mImpl->Touches(x, y, sw, sh))
        return;
    cairo_t* cr = mImpl->cr;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_reset_clip(cr);
    cairo_set_source_surface(cr, ImplOf(source).surface, x - sx, y - sy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, x, y, sw, sh);
    cairo_fill(cr);
    cairo_restore(cr);
}

}
