/*
 * Measures text by running it through a glyph processor in measure mode and reading back the
 * processor's bounds. It also drives FreeType: the constructor scans the font table once per
 * process and gives the engine a callback that turns a face id into a UTF-8 path and a face index.
 * SelectFont sizes the face for a font, and RenderText walks the characters, asks the processor
 * what each glyph needs, fills that from the engine and delivers the glyph with its pen position.
 */
#include "QNFramework/Renderer/FontRenderer/FontRenderer.h"

#include <algorithm>
#include <cmath>

#include "Platform/FreeType/FreeType.h"
#include "QNFramework/Renderer/FontRenderer/FontFileInfo.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

RectT<float>& LFontRenderer::MeasureText(RectT<float>& out, const WString& text, const RCPtr<LFont>& font)
{
    out = {};
    if (!font)
        return out;
    // GetLastBounds reads the bounds this run leaves in the processor, or zeros if the run failed.
    RenderText(text, font, mProcessor, 0, 0, LGlyphProcessor::kMeasureRun);
    float bounds[4];
    GetLastBounds(bounds);
    const float a = float(font->GetAscent());
    const float d = float(font->GetDescent());
    out.x = bounds[0];
    // Example: bounds (2, -9, 40, 3) with ascent -11 and descent 4 give y = -11, width 39 and
    // height 15. The box always spans the font's ascent and descent, even when the glyphs are
    // smaller.
    out.y = std::min(bounds[1], a);
    out.width = bounds[2] + 1 - bounds[0];
    out.height = std::max(bounds[3], d) - out.y;
    return out;
}

void LFontRenderer::GetLastBounds(float out[4])
{
    std::fill(out, out + 4, 0.0f);
    if (mProcessor && !mLastRunFailed)
        mProcessor->GetBounds(out);
}

namespace {

bool gScanned = false;

// An id that has no file yields false, so the engine gets no path. The wide path is converted to
// UTF-8 for the library.
bool LocateFace(int faceId, std::string& path, int& faceIndex)
{
    const WString wide = LFontFileInfo::GetFilePath(faceId);
    if (wide.IsEmpty())
        return false;
    ToUtf8(wide, path);
    faceIndex = LFontFileInfo::GetFaceIndex(faceId);
    return true;
}

}

LFreetypeFontRenderer::LFreetypeFontRenderer(const RCPtr<LGlyphProcessor>& first,
                                             const RCPtr<LGlyphProcessor>& second)
    : LFontRenderer(first, second)
{
    // The table is process-wide: one scan serves every renderer.
    if (!gScanned) {
        // A rescan would clear the family table and face-id map that other renderers already use,
        // so the flag allows only one scan.
        LFontFileInfo::ScanFontFolder();
        gScanned = true;
    }
    mEngine = Platform::FreeType::Engine::Acquire(&LocateFace);
}

LFreetypeFontRenderer::~LFreetypeFontRenderer() = default;

float LFreetypeFontRenderer::ClampSize(float size)
{
    // A NaN passes through std::clamp unchanged, so it is mapped to 0, which SelectFont refuses.
    if (std::isnan(size))
        return 0.0f;
    return std::clamp(size, 1.0f, 1000.0f);
}

bool LFreetypeFontRenderer::SelectFont(const RCPtr<LFont>& font, float& size)
{
    if (!mEngine || !font)
        return false;
    size = ClampSize(font->GetSize());
    if (size <= 0.0f)
        return false;
    const int faceId = LFontFileInfo::GetFileID(font);
    // The engine takes the size in 26.6 fixed point, so 12 becomes 768.
    return mEngine->SelectSize(faceId, long(size * 64.0f));
}

QNRESULT LFreetypeFontRenderer::GetFontMetrics(const RCPtr<LFont>& font, int& lineHeight, int& ascent, int& descent)
{
    float size = 0;
    if (!SelectFont(font, size))
        return E_FAIL;
    const Platform::FreeType::SizeMetrics m = mEngine->GetSizeMetrics();
    // The metrics are in 26.6 fixed point, and >> 6 drops the fraction. Negating them puts the
    // ascent above the baseline as a negative offset, the same sign convention as glyph boxTop.
    ascent = -int(m.ascender >> 6);
    descent = -int(m.descender >> 6);
    // The line height is at least the size converted from points at 96 dpi: 12 gives 16. It is
    // raised further if descent - ascent is larger.
    lineHeight = std::max(int(m.height >> 6), int(96.0f * size / 72.0f));
    if (lineHeight < descent - ascent)
        lineHeight = descent - ascent;
    return S_OK;
}

int LFreetypeFontRenderer::RenderText(const WString& text, const RCPtr<LFont>& font,
                                      RCPtr<LGlyphProcessor>& processor, int start, float, int flags)
{
    // The flag is set before the checks, so an early return leaves GetLastBounds reporting zeros.
    mLastRunFailed = true;
    float size = 0;
    if (!processor || !SelectFont(font, size))
        return 0;
    mLastRunFailed = false;
    Platform::FreeType::Engine& engine = *mEngine;
    const bool kerning = engine.HasKerning();
    // Sizes under 8 ask the engine for monochrome coverage instead of graded coverage.
    const bool monochrome = size < 8.0f;
    GlyphInfo glyph;
    glyph.index = start;
    unsigned previous = 0;
    bool first = true;
    Platform::FreeType::GlyphMetrics metrics;
    Platform::FreeType::Coverage coverage;
    processor->BeginFont(font, flags);
    const int length = text.GetLength();
    const wchar_t* characters = text.GetBuffer();
    for (int i = 0; i < length; ++i) {
        glyph.code = std::uint32_t(characters[i]);
        glyph.glyphIndex = 0;
        glyph.advanceX = glyph.advanceY = 0;
        glyph.boxLeft = glyph.boxTop = glyph.boxRight = glyph.boxBottom = 0;
        glyph.bitmap = nullptr;
        // When the processor reports no needs, it has already filled glyphIndex and the advances
        // itself. Any nonzero answer makes the engine look up and load the glyph.
        const unsigned need = processor->QueryGlyph(glyph);
        const unsigned index = need ? engine.GetCharIndex(glyph.code) : glyph.glyphIndex;
        // A missing or unloadable glyph is skipped without moving the pen, and the index still
        // advances so that the next glyph carries its own position.
        if (index == 0 || (need && !engine.LoadGlyph(index, metrics))) {
            glyph.index = i + 1;
            continue;
        }
        if (need) {
            glyph.glyphIndex = index;
            glyph.advanceX = int(metrics.advanceX);
            glyph.advanceY = int(metrics.advanceY);
        }
        if (need & (LGlyphProcessor::kNeedBox | LGlyphProcessor::kNeedBitmap)) {
            glyph.boxLeft = metrics.xMin;
            // The box is negated from FreeType's upward y, so its top is negative above the
            // baseline.
            glyph.boxTop = -metrics.yMax;
            glyph.boxRight = metrics.xMax;
            glyph.boxBottom = -metrics.yMin;
        }
        if (need & LGlyphProcessor::kNeedBitmap) {
            if (!engine.RenderGlyph(monochrome, coverage)) {
                glyph.index = i + 1;
                continue;
            }
            // The coverage is passed with a row stride equal to its width, or with no pixel
            // pointer when the glyph has no coverage.
            glyph.bitmap = new LPixelBuffer<unsigned char>(coverage.width, coverage.rows, coverage.width,
                                                           coverage.pixels.empty() ? nullptr : coverage.pixels.data());
        }
        // Kerning between two glyphs is in 26.6 units too. For the first glyph, a negative left
        // edge shifts the pen right so the glyph does not reach left of the start, and this is
        // done only when the face has kerning.
        if (kerning) {
            if (!first)
                glyph.penX += float(engine.GetKerningX(previous, index)) / 64.0f;
            else if (glyph.boxLeft < 0)
                glyph.penX -= float(glyph.boxLeft);
        }
        processor->DeliverGlyph(glyph);
        glyph.penX += float(glyph.advanceX) / 64.0f;
        glyph.penY += float(glyph.advanceY) / 64.0f;
        glyph.bitmap = nullptr;
        previous = index;
        first = false;
        glyph.index = i + 1;
    }
    processor->EndFont();
    // Returns the full length even when some characters were skipped.
    return length;
}

}
