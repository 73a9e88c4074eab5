#pragma once
// Canvas: a premultiplied ARGB image surface with its own drawing context, shaped by what the
// 2D renderer needs. Vector drawing is aliased with pixel centres on whole numbers; colours and
// pixel reads are straight 0xAARRGGBB.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Platform::Cairo {

// Figures of float points; a closed figure joins its last point to its first.
struct PathData {
    struct Figure {
        std::vector<std::pair<float, float>> points;
        bool closed = false;
    };
    std::vector<Figure> figures;
};

// Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out. An unknown family becomes sans-serif.
struct FontRequest {
    const char* family = "sans-serif";
    double points = 10.0;
    int style = 0;
};

struct FontMetricsPx {
    double height = 0;  // line spacing
    double ascent = 0;  // above the baseline, positive
    double descent = 0; // below the baseline, positive
};

// At 96 dpi.
bool GetFontMetrics(const FontRequest& font, FontMetricsPx& out);
// The right edge of the text's logical box (trailing blanks included), in pixels at 96 dpi.
double MeasureTextRight(const char* utf8, int length, const FontRequest& font);

class Canvas {
public:
    enum class Filter { Nearest, Bilinear };

    // Transparent; sides below 1 become 1. Null when the surface cannot be made.
    static std::unique_ptr<Canvas> Create(int width, int height);
    // `stride` in pixels.
    static std::unique_ptr<Canvas> CreateFromStraight(const std::uint32_t* pixels, int width, int height,
                                                      int stride);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int GetWidth() const;
    int GetHeight() const;
    // 0 outside the surface.
    std::uint32_t GetPixel(int x, int y) const;
    void ReadPixels(std::vector<std::uint32_t>& out) const;
    // The surface's own premultiplied pixels, for copying a rectangle to a window without a
    // conversion; `stride` in pixels. Valid until the next drawing call.
    const std::uint32_t* GetPremultipliedPixels(int& stride) const;
    bool WritePng(const char* path) const;

    // Drawing state: a translation, a clip in surface pixels (cut to the surface).
    void SetOrigin(double x, double y);
    void SetClip(double x, double y, double width, double height);
    void ResetClip();

    // Blended (source over) drawing in origin-relative coordinates, cut by the clip.
    void FillRect(double x, double y, double width, double height, std::uint32_t argb);
    void StrokeRect(double x, double y, double width, double height, std::uint32_t argb, double lineWidth);
    void StrokeLine(double x0, double y0, double x1, double y1, std::uint32_t argb, double lineWidth);
    // Points scaled, then drawn; a line width below 0 fills (even-odd).
    void DrawPath(const PathData& path, double scaleX, double scaleY, std::uint32_t argb, double lineWidth);
    // Source rectangle of another canvas drawn unscaled at (x, y).
    void DrawCanvas(const Canvas& source, int sx, int sy, int sw, int sh, double x, double y);
    // Source rectangle scaled into the target rectangle.
    void DrawCanvasScaled(const Canvas& source, double sx, double sy, double sw, double sh, double x, double y,
                          double width, double height, Filter filter);
    // (0, 0, width, height) covered with copies of the source rectangle, the first at (0, 0).
    void FillTiled(const Canvas& source, int sx, int sy, int sw, int sh, int width, int height);
    // The text's line box starts at (x, y).
    void DrawText(const char* utf8, int length, const FontRequest& font, double x, double y, std::uint32_t argb);

    // Surface pixels, ignoring origin and clip: replaced (alpha included), cut to the surface.
    void ReplaceRect(int x, int y, int width, int height, std::uint32_t argb);
    void Clear();
    // Source rectangle copied (source over) to the same-sized place, ignoring origin and clip.
    void Blit(const Canvas& source, int sx, int sy, int sw, int sh, int x, int y);

private:
    struct Impl;
    explicit Canvas(Impl* impl) : mImpl(impl) {}
    Impl* mImpl;
};

}
