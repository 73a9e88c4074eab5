#pragma once
// LFontRenderer: lays a text out glyph by glyph for a font and hands each glyph to a glyph
// processor, which draws it or collects its bounds; it also answers the font's metrics and a
// text's bounding rectangle. LFreetypeFontRenderer does it with FreeType.
#include <memory>

#include "QNFramework/Renderer/FontRenderer/GlyphProcessor.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace Platform::FreeType {
class Engine;
}

namespace QN {

class LFontRenderer : public virtual LRefCountedObject {
public:
    // Every operation uses the second processor; the first is only held.
    LFontRenderer(const RCPtr<LGlyphProcessor>& first, const RCPtr<LGlyphProcessor>& second)
        : mFirst(first), mProcessor(second)
    {
    }

    // x = the bounds' left, y = min(top, ascent), width = right + 1 - left, height =
    // max(bottom, descent) - y. A text that cannot be laid out measures as an empty one.
    virtual RectT<float>& MeasureText(RectT<float>& out, const WString& text, const RCPtr<LFont>& font);
    virtual QNRESULT GetFontMetrics(const RCPtr<LFont>& font, int& lineHeight, int& ascent, int& descent) = 0;
    // The number of characters gone through; 0 when the font's size cannot be had.
    virtual int RenderText(const WString& text, const RCPtr<LFont>& font, RCPtr<LGlyphProcessor>& processor,
                           int start, float widthLimit, int flags) = 0;
    // Left, top, right, bottom of the last run; zeros without a processor or after a run
    // that could not start.
    virtual void GetLastBounds(float out[4]);

    RCPtr<LGlyphProcessor>& GetProcessor() { return mProcessor; }

protected:
    bool mLastRunFailed = false;

private:
    RCPtr<LGlyphProcessor> mFirst;
    RCPtr<LGlyphProcessor> mProcessor;
};

class LFreetypeFontRenderer : public LFontRenderer {
public:
    // Shares the process's FreeType state (made, and the font files scanned, by the first).
    // When it cannot be set up, text measures as empty and draws nothing.
    LFreetypeFontRenderer(const RCPtr<LGlyphProcessor>& first, const RCPtr<LGlyphProcessor>& second);
    ~LFreetypeFontRenderer() override;

    QNRESULT GetFontMetrics(const RCPtr<LFont>& font, int& lineHeight, int& ascent, int& descent) override;
    int RenderText(const WString& text, const RCPtr<LFont>& font, RCPtr<LGlyphProcessor>& processor, int start,
                   float widthLimit, int flags) override;

    bool IsReady() const { return mEngine != nullptr; }
    // Sizes a face can be set to: NaN is refused (0), others kept within 1 to 1000 points.
    static float ClampSize(float size);

private:
    // The font's face at its size; false when it cannot be had.
    bool SelectFont(const RCPtr<LFont>& font, float& size);

    std::shared_ptr<Platform::FreeType::Engine> mEngine;
};

}
