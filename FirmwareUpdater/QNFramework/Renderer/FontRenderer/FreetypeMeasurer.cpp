/*
 * Answers font metrics and text measurements through a FreeType font renderer made on first use,
 * with one GL glyph renderer in both of its processor slots. A null font fails, or measures empty,
 * before that renderer is ever made.
 */
#include "QNFramework/Renderer/FontRenderer/FreetypeMeasurer.h"

#include "QNFramework/Renderer/OpenGL/GLGlyphRenderer.h"

namespace QN {

LFontRenderer& LFreetypeMeasurer::Fonts()
{
    if (!mFonts) {
        // Measuring runs never upload or draw: the atlases need no GL context here.
        const RCPtr<LGlyphProcessor> atlas(new LGLGlyphRenderer);
        mFonts = new LFreetypeFontRenderer(atlas, atlas);
    }
    return *mFonts;
}

QNRESULT LFreetypeMeasurer::GetFontMetrics(const RCPtr<LFont>& font, int& lineHeight, int& ascent, int& descent)
{
    if (!font)
        return E_FAIL;
    return Fonts().GetFontMetrics(font, lineHeight, ascent, descent);
}

RectT<float>& LFreetypeMeasurer::MeasureText(RectT<float>& out, const WString& text, const RCPtr<LFont>& font)
{
    // The output is zeroed first, so a null font returns an empty rectangle rather than whatever
    // the caller passed in.
    out = {};
    if (!font)
        return out;
    return Fonts().MeasureText(out, text, font);
}

}
