#pragma once
// LGLGlyphRenderer: the GL glyph processor. Each font keeps an 8-bit alpha atlas 512 pixels wide
// (LCachedFont, a texture) into which every glyph is copied once, shelf by shelf; drawing a text
// is one textured quad per glyph, the quads of a run sent together.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "QNFramework/Renderer/FontRenderer/GlyphProcessor.h"
#include "QNFramework/Renderer/OpenGL/GLTexture.h"
#include "QNFramework/Renderer/PurgableObjectCache.h"

namespace QN {

class LGLGlyphRenderer : public LGlyphProcessor {
public:
    static constexpr int kAtlasWidth = 512;
    // An atlas never grows past this; when full it starts again, empty.
    static constexpr int kMaxAtlasHeight = 16384;
    static constexpr int kFontCapacity = 16;

    struct SCachedGlyph {
        std::uint32_t id = 0; // the character; 0: not in the atlas
        unsigned glyphIndex = 0;
        int boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
        int advanceX = 0, advanceY = 0;
        int atlasX = 0, atlasY = 0;
        bool inAtlas = true; // false: too large for the atlas, kept for its metrics and never drawn
    };

    class LCachedFont : public LGLTexture {
    public:
        explicit LCachedFont(const ConstRCPtr<LFont>& font);

        // Room for a cell of w x h at the cursor, starting a shelf or growing the atlas as
        // needed. False when the atlas is at its largest and full: it then starts again.
        bool Reserve(int w, int h);
        // The glyph's coverage at (x, y); widens the dirty rectangle by the cell's border.
        void CopyIn(LPixelBuffer<unsigned char>& bitmap, int x, int y);
        // Loads the whole atlas into the texture when it changed.
        void Upload();
        // Places the glyph (its cell has a one-pixel border) and copies it in; false when it
        // cannot be placed (too wide for a shelf).
        bool Add(SCachedGlyph& glyph, LPixelBuffer<unsigned char>& bitmap, bool upload);

        const SCachedGlyph* Find(std::uint32_t code) const;
        void Store(const SCachedGlyph& glyph) { mGlyphs[glyph.id] = glyph; }
        // A glyph Add refused, so that it is not rendered again each time it comes; it stays when
        // the atlas starts again, and is not counted among the atlas's glyphs.
        void StoreOutside(const SCachedGlyph& glyph);

        // The font's ascent (negative), as the font's measurement renderer gave it.
        int GetFontAscent() const { return mFont ? mFont->GetAscent() : 0; }
        int GetAtlasHeight() const { return mAtlasHeight; }
        const std::vector<std::uint8_t>& GetAtlas() const { return mAtlas; }
        bool IsDirty() const;
        int GetCursorX() const { return mCursorX; }
        int GetShelfY() const { return mShelfY; }
        int GetUploads() const { return mUploads; }
        std::size_t GetGlyphCount() const { return mGlyphs.size(); }

    private:
        void Restart();

        ConstRCPtr<LFont> mFont;
        int mCursorX = 0;
        int mShelfY = 0;
        int mRowHeight = 0;
        int mAtlasHeight = 0;
        std::vector<std::uint8_t> mAtlas; // kAtlasWidth bytes a row
        float mDirty[4] = {0, 0, 0, 0};    // x, y, width, height
        int mUploads = 0;
        std::unordered_map<std::uint32_t, SCachedGlyph> mGlyphs;
        std::unordered_map<std::uint32_t, SCachedGlyph> mOutside;
    };

    void BeginFont(const ConstRCPtr<LFont>& font, int flags) override;
    void EndFont() override;
    unsigned QueryGlyph(GlyphInfo& glyph) override;
    void DeliverGlyph(const GlyphInfo& glyph) override;
    void GetBounds(float out[4]) override;

    // Whether a GL context is current: atlases evicted without one are kept until the next
    // run with one, when their textures can be deleted.
    void SetContextCurrent(bool current);

    using FontCache = PurgableObjectCache<LCachedFont, ConstRCPtr<LFont>, int, &LFont::GetUniqueID, 8,
                                          &GetBits<8, 4, int>>;
    const FontCache& GetFontCache() const { return mFonts; }
    LCachedFont* GetCurrentFont() const { return mCurrent.Get(); }

private:
    // Draws the quads gathered since the last flush: at the end of a run, and before the atlas
    // changes under them.
    void FlushQuads();

    FontCache mFonts{kFontCapacity};
    RCPtr<LCachedFont> mCurrent;
    SCachedGlyph mGlyph;
    float mBounds[4] = {0, 0, 0, 0};
    int mFlags = 0;
    bool mContextCurrent = false;
    std::vector<RCPtr<LCachedFont>> mDeferred;
    std::vector<float> mQuads; // kept between runs: a warm run allocates nothing
};

}
