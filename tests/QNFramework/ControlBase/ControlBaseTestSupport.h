#pragma once
// Shared by the look and text-layout tests: a measurer of fixed metrics, installed for one
// scope, and bitmaps of given pixels.
#include <cstdint>
#include <vector>

#include "QNFramework/Renderer/MeasurementRenderer.h"
#include "QNFramework/Utilities/Graphics/Bitmap.h"
#include "QNFramework/Utilities/Graphics/Font.h"

namespace ControlBaseTest {

// Every character 10 px wide (or as set), every line 12 px high; counts its measurements.
class FixedMeasurer : public QN::LMeasurementRenderer {
public:
    QNRESULT GetFontMetrics(const QN::RCPtr<QN::LFont>&, int& lineHeight, int& ascent, int& descent) override
    {
        lineHeight = 12;
        ascent = -10;
        descent = 2;
        return S_OK;
    }
    QN::RectT<float>& MeasureText(QN::RectT<float>& out, const QN::WString& text, const QN::RCPtr<QN::LFont>&) override
    {
        ++measured;
        out = {xOffset, -10.0f, perCharacter * float(text.GetLength()), 12.0f};
        return out;
    }

    float perCharacter = 10.0f;
    float xOffset = 0.0f;
    int measured = 0;
};

// Installs a measurement renderer as the default while it lives.
class ScopedMeasurer {
public:
    explicit ScopedMeasurer(const QN::RCPtr<QN::LMeasurementRenderer>& renderer)
    {
        QN::SetDefaultMeasurementRenderer(renderer);
    }
    ~ScopedMeasurer() { QN::SetDefaultMeasurementRenderer(nullptr); }
    ScopedMeasurer(const ScopedMeasurer&) = delete;
    ScopedMeasurer& operator=(const ScopedMeasurer&) = delete;
};

// A font of its own, not the shared table's: its metrics are measured by whichever measurer
// a test installs, and cached in it alone.
inline QN::RCPtr<QN::LFont> PrivateFont(float size = 10.0f)
{
    return QN::RCPtr<QN::LFont>(new QN::LFont(L"Test Face", size, 0));
}

// A bitmap of its own pixels, row after row (straight 0xAARRGGBB).
inline QN::RCPtr<QN::LBitmap> BitmapOf(int width, int height, const std::vector<std::uint32_t>& pixels)
{
    QN::RCPtr<QN::LBitmap> bitmap = QN::LBitmap::CreateFilledBitmap({width, height}, {});
    QN::LBitmapData data(bitmap, QN::LBitmapData::kReadWrite, nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *data.GetPixelAddress(x, y) = pixels[std::size_t(y * width + x)];
    return bitmap;
}

}
