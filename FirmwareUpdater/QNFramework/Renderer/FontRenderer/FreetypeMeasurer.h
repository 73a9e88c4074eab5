#pragma once
// LFreetypeMeasurer: text measurement with the GL renderer's FreeType metrics before its window
// exists, so that fonts measured at start-up keep the metrics they are drawn with. The font
// renderer (and the font scan) is made at the first measurement, never before.
#include "QNFramework/Renderer/FontRenderer/FontRenderer.h"
#include "QNFramework/Renderer/MeasurementRenderer.h"

namespace QN {

class LFreetypeMeasurer : public LMeasurementRenderer {
public:
    QNRESULT GetFontMetrics(const RCPtr<LFont>& font, int& lineHeight, int& ascent, int& descent) override;
    RectT<float>& MeasureText(RectT<float>& out, const WString& text, const RCPtr<LFont>& font) override;

private:
    LFontRenderer& Fonts();

    RCPtr<LFontRenderer> mFonts;
};

}
