#pragma once
// LGDIRenderer: the 2D renderer (type 1), drawing with Cairo and Pango into the back buffers of
// its render contexts. Bitmap images (premultiplied, and rendered at target sizes) and polyline
// paths are kept in purgeable caches.
#include <memory>
#include <string>

#include "Platform/Cairo/Canvas.h"
#include "QNFramework/Renderer/CachedBitmapCopy.h"
#include "QNFramework/Renderer/Gdi/GDIRenderContextInfo.h"
#include "QNFramework/Renderer/PurgableObjectCache.h"
#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/Utilities/Graphics/Bitmap.h"

namespace QN {

class LGDIRenderer : public LRenderer {
public:
    // A part of an image (LBitmap::GetHandle) rendered at a target size, or with a size of 0
    // the whole image premultiplied, which the parts are rendered from and which a bitmap drawn
    // at its own size is copied from. The key holds no reference: a released bitmap is not kept
    // alive by what was drawn of it. All entries of one image share a bucket.
    struct CashableBitmapDescriptor {
        std::uintptr_t image = 0;
        RectT<int> source;
        int width = 0;
        int height = 0;
        // A tiled and a stretched rendering of one part at one size differ.
        ResizeType resizeType = ResizeType::Stretch;

        bool operator==(const CashableBitmapDescriptor&) const = default;
        // Handles are serial numbers: their low bits spread them.
        static int GetHashBits(const CashableBitmapDescriptor& key) { return GetBits<8, 0>(key.image); }
    };

    // Premultiplied and ready to copy.
    struct LCachedBitmap : public LCachedBitmapCopy {
        LCachedBitmap(std::unique_ptr<Platform::Cairo::Canvas> c, const LBitmap& source)
            : LCachedBitmapCopy(source), canvas(std::move(c))
        {
        }
        std::unique_ptr<Platform::Cairo::Canvas> canvas;
    };

    struct LGraphicsPath : public virtual LRefCountedObject {
        Platform::Cairo::PathData path;
    };

    static constexpr int kCacheCapacity = 256;

    LGDIRenderer();

    QNRESULT GetFontMetrics(const RCPtr<LFont>& font, int& lineHeight, int& ascent, int& descent) override;
    RectT<float>& MeasureText(RectT<float>& out, const WString& text, const RCPtr<LFont>& font) override;
    int GetRendererType() override { return kRendererGdi; }
    QNRESULT InitRenderContextInfo(const RectT<int>& viewport, IPresentTarget* target, bool offscreen,
                                   RCPtr<LRenderContextInfo>& out) override;
    // Contexts made by another renderer are refused before anything changes.
    QNRESULT RenderStart(const RCPtr<LRenderContextInfo>& context) override;
    // Checks the context first, then presents.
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
    // Throws outside a pass and for an unknown resize type that must be rendered. A target
    // larger than the context's maximum size draws nothing.
    void DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& target, ResizeType resizeType) override;
    QNRESULT DrawRenderContextRect(const RCPtr<LRenderContextInfo>& source, const PointT<int>& position,
                                   const RectT<int>& sourceRect) override;
    QNRESULT DrawRenderContext(const RCPtr<LRenderContextInfo>& source, const PointT<int>& offset) override;

    void SetClipRect(const RectT<double>& rect) override;
    void Translate(const PointT<double>& offset) override;

    using BitmapCache = PurgableObjectCache<LCachedBitmap, CashableBitmapDescriptor, CashableBitmapDescriptor,
                                            &GetSelf<CashableBitmapDescriptor>, 8,
                                            &CashableBitmapDescriptor::GetHashBits>;
    using PathCache = PurgableObjectCache<LGraphicsPath, PolylineT<float>, GeometryHandle,
                                          &PolylineT<float>::GetHandle, 8, &GetBits<8, 4, GeometryHandle>>;
    const BitmapCache& GetBitmapCache() const { return mBitmapCache; }

private:
    enum class PathKind { Pairs, Lines, Polygon, FilledPolygon };
    void DrawPath(PolylineT<float>& polyline, const ColorT<float>& color, const PointT<float>& offset,
                  const PointT<float>& scale, bool keep, PathKind kind);
    // The image's premultiplied copy, made again after a write; null when it cannot be made.
    RCPtr<LCachedBitmap> GetImageCopy(const RCPtr<LBitmap>& bitmap);
    RCPtr<LCachedBitmap> RenderBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& source, int width, int height,
                                      ResizeType resizeType);
    Platform::Cairo::FontRequest MakeFontRequest(const LFont& font, float size);
    Platform::Cairo::Canvas* Canvas() const;
    void RestoreOrigin(const PointT<double>& origin);
    void ApplyState();

    float mScale = 1.0f;
    LGDIRenderContextInfo* mCurrent = nullptr; // the top of the context stack, held there
    int mScreenDpi = 96;
    BitmapCache mBitmapCache{kCacheCapacity};
    PathCache mPathCache{kCacheCapacity};
    std::uint32_t mLastPurge;
    // Scratch text, kept so that drawing does not allocate.
    std::string mText;
    std::string mFace;
};

}
