#pragma once
// LGlyphProcessor: what a font renderer hands the glyphs of a text to, one run per font: the
// processor answers what it still needs of each glyph, takes the finished glyph, and keeps the
// bounds of the run. GlyphInfo is the record of one character.
#include <cstdint>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Graphics/Font.h"
#include "QNFramework/Utilities/Graphics/PixelBuffer.h"

namespace QN {

struct GlyphInfo {
    int index = 0;          // the character's position in the text
    std::uint32_t code = 0; // the character, a code point
    // The glyph origin relative to the text's drawing point, in pixels.
    float penX = 0;
    float penY = 0;
    // Relative to the origin, y downwards: top is minus the highest row.
    int boxLeft = 0;
    int boxTop = 0;
    int boxRight = 0;
    int boxBottom = 0;
    // In 1/64 pixel.
    int advanceX = 0;
    int advanceY = 0;
    unsigned glyphIndex = 0; // 0: none
    RCPtr<LPixelBuffer<unsigned char>> bitmap; // 8-bit coverage, when rendered
};

class LGlyphProcessor : public virtual LRefCountedObject {
public:
    // Run flags.
    static constexpr int kBounds = 2;
    static constexpr int kUpload = 4;
    static constexpr int kDraw = 8;
    static constexpr int kMeasureRun = 3;
    static constexpr int kDrawRun = 15;
    // Need bits of QueryGlyph.
    static constexpr unsigned kNeedBox = 2;
    static constexpr unsigned kNeedBitmap = 4;

    virtual void BeginFont(const ConstRCPtr<LFont>& font, int flags) = 0;
    virtual void EndFont() = 0;
    // 0 when the record was filled (box, advance, glyph index) from the processor's own table;
    // else the bits of what it needs, and any non-zero answer asks for the index and advance.
    virtual unsigned QueryGlyph(GlyphInfo& glyph) = 0;
    virtual void DeliverGlyph(const GlyphInfo& glyph) = 0;
    // Left, top, right, bottom of the run so far.
    virtual void GetBounds(float out[4]) = 0;
};

}
