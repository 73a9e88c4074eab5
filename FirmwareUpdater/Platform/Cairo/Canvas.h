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

// Abstract so that the program can take its canvases from the display module without linking
// Cairo; every canvas a Create hands out is of one kind, so one may be drawn into another.
class Canvas {
public:
    enum class Filter { Nearest, Bilinear };

    // Transparent; sides below 1 become 1. Null when the surface cannot be made.
    static std::unique_ptr<Canvas> Create(int width, int height);
    // `stride` in pixels.
    static std::unique_ptr<Canvas> CreateFromStraight(const std::uint32_t* pixels, int width, int height,
                                                      int stride);
    virtual ~Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // 0 outside the surface.
    virtual std::uint32_t GetPixel(int x, int y) const = 0;
    virtual void ReadPixels(std::vector<std::uint32_t>& out) const = 0;
    // The surface's own premultiplied pixels, for copying a rectangle to a window without a
    // conversion; `stride` in pixels. Valid until the next drawing call.
    virtual const std::uint32_t* GetPremultipliedPixels(int& stride) const = 0;
    virtual bool WritePng(const char* path) const = 0;

    // Drawing state: a translation, a clip in surface pixels (cut to the surface).
    virtual void SetOrigin(double x, double y) = 0;
    virtual void SetClip(double x, double y, double width, double height) = 0;
    virtual void ResetClip() = 0;

    // Blended (source over) drawing in origin-relative coordinates, cut by the clip.
    virtual void FillRect(double x, double y, double width, double height, std::uint32_t argb) = 0;
    virtual void StrokeRect(double x, double y, double width, double height, std::uint32_t argb,
                            double lineWidth) = 0;
    virtual void StrokeLine(double x0, double y0, double x1, double y1, std::uint32_t argb, double lineWidth) = 0;
    // Points scaled, then drawn; a line width below 0 fills (even-odd).
    virtual void DrawPath(const PathData& path, double scaleX, double scaleY, std::uint32_t argb,
                          double lineWidth) = 0;
    // Source rectangle of another canvas drawn unscaled at (x, y).
    virtual void DrawCanvas(const Canvas& source, int sx, int sy, int sw, int sh, double x, double y) = 0;
    // Source rectangle scaled into the target rectangle.
    virtual void DrawCanvasScaled(const Canvas& source, double sx, double sy, double sw, double sh, double x,
                                  double y, double width, double height, Filter filter) = 0;
    // (0, 0, width, height) covered with copies of the source rectangle, the first at (0, 0).
    virtual void FillTiled(const Canvas& source, int sx, int sy, int sw, int sh, int width, int height) = 0;
    // The text's line box starts at (x, y).
    virtual void DrawText(const char* utf8, int length, const FontRequest& font, double x, double y,
                          std::uint32_t argb) = 0;

    // Surface pixels, ignoring origin and clip: replaced (alpha included), cut to the surface.
    virtual void ReplaceRect(int x, int y, int width, int height, std::uint32_t argb) = 0;
    virtual void Clear() = 0;
    // Source rectangle copied (source over) to the same-sized place, ignoring origin and clip.
    virtual void Blit(const Canvas& source, int sx, int sy, int sw, int sh, int x, int y) = 0;

protected:
    Canvas() = default;
};

}
