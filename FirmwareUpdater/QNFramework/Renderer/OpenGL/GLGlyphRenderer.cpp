#include "QNFramework/Renderer/OpenGL/GLGlyphRenderer.h"

#include <algorithm>
#include <cmath>

namespace QN {

namespace {

// The atlas's first height follows the font's size, kept to sizes a font can have.
int AtlasSizeOf(const LFont& font)
{
    const float size = font.GetSize();
    if (!std::isfinite(size))
        return 1;
    return int(std::clamp(size, 1.0f, 1000.0f));
}

}

LGLGlyphRenderer::LCachedFont::LCachedFont(const ConstRCPtr<LFont>& font) : mFont(font)
{
    Reserve(0, font ? AtlasSizeOf(*font) : 1);
}

void LGLGlyphRenderer::LCachedFont::Restart()
{
    mGlyphs.clear();
    mAtlas.clear();
    mAtlasHeight = 0;
    mCursorX = 0;
    mShelfY = 0;
    mRowHeight = 0;
    std::fill(std::begin(mDirty), std::end(mDirty), 0.0f);
    Reserve(0, mFont ? AtlasSizeOf(*mFont) : 1);
}

bool LGLGlyphRenderer::LCachedFont::Reserve(int w, int h)
{
    const int rowHeight = std::max(mRowHeight, h);
    int needed = h + mShelfY;
    int shelfY = mShelfY;
    int cursorX = mCursorX;
    int newRowHeight = rowHeight;
    if (cursorX + w >= kAtlasWidth) {
        cursorX = 0;
        shelfY += rowHeight;
        newRowHeight = h;
        needed = h + rowHeight + shelfY;
    }
    if (needed > kMaxAtlasHeight)
        return false;
    mCursorX = cursorX;
    mShelfY = shelfY;
    mRowHeight = newRowHeight;
    if (mAtlas.empty())
        mAtlasHeight = mRowHeight;
    if (needed < mAtlasHeight)
        return true;
    int height = LGLTexture::PowerOfTwo(needed);
    while (height < needed)
        height *= 2;
    mAtlasHeight = height;
    // New rows are transparent.
    mAtlas.resize(std::size_t(kAtlasWidth) * std::size_t(height), 0);
    mDirty[0] = 0;
    mDirty[1] = 0;
    mDirty[2] = float(kAtlasWidth);
    mDirty[3] = float(height);
    return true;
}

void LGLGlyphRenderer::LCachedFont::CopyIn(LPixelBuffer<unsigned char>& bitmap, int x, int y)
{
    const int w = bitmap.GetWidth();
    const int h = bitmap.GetHeight();
    if (h <= 0)
        return;
    // Reserve made the room; a cell that does not fit is not copied past the atlas.
    if (x < 0 || y < 0 || x + w > kAtlasWidth || y + h > mAtlasHeight)
        return;
    for (int row = 0; row < h; ++row) {
        const unsigned char* from = bitmap.GetPixelAddress(0, row);
        if (from && w > 0)
            std::copy_n(from, w, mAtlas.begin() + std::ptrdiff_t(y + row) * kAtlasWidth + x);
    }
    const float left = std::min(mDirty[0], float(x - 1));
    const float top = std::min(mDirty[1], float(y - 1));
    const float right = std::max(mDirty[0] + mDirty[2], float(x + w + 1));
    const float bottom = std::max(mDirty[1] + mDirty[3], float(y + h + 1));
    mDirty[0] = left;
    mDirty[1] = top;
    mDirty[2] = right - left;
    mDirty[3] = bottom - top;
}

bool LGLGlyphRenderer::LCachedFont::IsDirty() const
{
    constexpr float kEpsilon = 1.1920929e-7f;
    return mDirty[2] > kEpsilon && mDirty[3] > kEpsilon;
}

void LGLGlyphRenderer::LCachedFont::Upload()
{
    if (!IsDirty() || mAtlas.empty())
        return;
    GLPixelImage image;
    image.Set(mAtlas.data(), kAtlasWidth, 1, kAtlasWidth, mAtlasHeight, Platform::GL::PixelFormat::Alpha);
    Load(image, Platform::GL::TextureFormat::Alpha, kNearest);
    std::fill(std::begin(mDirty), std::end(mDirty), 0.0f);
    ++mUploads;
}

bool LGLGlyphRenderer::LCachedFont::Add(SCachedGlyph& glyph, LPixelBuffer<unsigned char>& bitmap, bool upload)
{
    const int w = bitmap.GetWidth();
    const int h = bitmap.GetHeight();
    // A cell as wide as the atlas would be copied past its rows.
    if (w + 2 >= kAtlasWidth || h + 2 > kMaxAtlasHeight)
        return false;
    if (!Reserve(w + 2, h + 2)) {
        // Full at its largest: the font starts again with an empty atlas and table.
        Restart();
        if (!Reserve(w + 2, h + 2))
            return false;
    }
    glyph.atlasX = mCursorX + 1;
    glyph.atlasY = mShelfY + 1;
    CopyIn(bitmap, glyph.atlasX, glyph.atlasY);
    mCursorX += w + 2;
    if (upload)
        Upload();
    return true;
}

const LGLGlyphRenderer::SCachedGlyph* LGLGlyphRenderer::LCachedFont::Find(std::uint32_t code) const
{
    if (const auto found = mGlyphs.find(code); found != mGlyphs.end())
        return &found->second;
    const auto outside = mOutside.find(code);
    return outside == mOutside.end() ? nullptr : &outside->second;
}

void LGLGlyphRenderer::LCachedFont::StoreOutside(const SCachedGlyph& glyph)
{
    SCachedGlyph& kept = mOutside[glyph.id];
    kept = glyph;
    kept.inAtlas = false;
}

void LGLGlyphRenderer::SetContextCurrent(bool current)
{
    mContextCurrent = current;
    if (current)
        mDeferred.clear();
}

void LGLGlyphRenderer::BeginFont(const ConstRCPtr<LFont>& font, int flags)
{
    mFlags = flags;
    std::fill(std::begin(mBounds), std::end(mBounds), 0.0f);
    mCurrent = nullptr;
    mQuads.clear();
    if (!font)
        return;
    // Without a context an evicted atlas's texture cannot be deleted: hold the atlases that
    // may be evicted, and keep whichever is dropped until a context is current.
    std::vector<RCPtr<LCachedFont>> held;
    if (!mContextCurrent) {
        mFonts.EmptyWhere([&](const LCachedFont& cached) {
            held.emplace_back(const_cast<LCachedFont*>(&cached));
            return false;
        });
    }
    RCPtr<LCachedFont>& entry = mFonts.GetEntry(font, false);
    if (!entry)
        entry = new LCachedFont(font);
    mCurrent = entry;
    for (RCPtr<LCachedFont>& cached : held) {
        if (cached->GetRefCount() == 1 && cached->GetName() != LGLTexture::kNone)
            mDeferred.push_back(std::move(cached));
    }
    if (mFlags & kUpload)
        mCurrent->Upload();
}

void LGLGlyphRenderer::EndFont()
{
    FlushQuads();
    mCurrent = nullptr;
}

void LGLGlyphRenderer::FlushQuads()
{
    if (mCurrent)
        mCurrent->DrawQuads(mQuads);
    mQuads.clear();
}

namespace {

// A glyph's box, advance and index, between the processor's record and the cache's.
template <class From, class To>
void CopyMetrics(const From& from, To& to)
{
    to.boxLeft = from.boxLeft;
    to.boxTop = from.boxTop;
    to.boxRight = from.boxRight;
    to.boxBottom = from.boxBottom;
    to.advanceX = from.advanceX;
    to.advanceY = from.advanceY;
    to.glyphIndex = from.glyphIndex;
}

}

unsigned LGLGlyphRenderer::QueryGlyph(GlyphInfo& glyph)
{
    if (!mCurrent)
        return 0;
    const SCachedGlyph* found = mCurrent->Find(glyph.code);
    mGlyph = found ? *found : SCachedGlyph{};
    if (mGlyph.id == 0)
        return 1 | kNeedBox | kNeedBitmap;
    CopyMetrics(mGlyph, glyph);
    return 0;
}

void LGLGlyphRenderer::DeliverGlyph(const GlyphInfo& glyph)
{
    if (!mCurrent)
        return;
    if (mGlyph.id == 0) {
        CopyMetrics(glyph, mGlyph);
        LPixelBuffer<unsigned char> none(0, 0, 0);
        LPixelBuffer<unsigned char>& bitmap = glyph.bitmap ? *glyph.bitmap : none;
        // The quads so far are drawn from the atlas as it is: adding may upload it again, grown
        // (their texture coordinates would no longer hold) or started afresh.
        FlushQuads();
        if (glyph.code == 0)
            return;
        // A glyph that cannot be placed is not drawn; its metrics are kept all the same, so that
        // it is not loaded and rendered again for every one of it.
        mGlyph.id = glyph.code;
        if (!mCurrent->Add(mGlyph, bitmap, (mFlags & kUpload) != 0)) {
            mCurrent->StoreOutside(mGlyph);
            return;
        }
        mCurrent->Store(mGlyph);
    }
    if (!mGlyph.inAtlas || !(mFlags & (kBounds | kDraw)))
        return;
    const int boxWidth = mGlyph.boxRight - mGlyph.boxLeft;
    const int boxHeight = mGlyph.boxBottom - mGlyph.boxTop;
    if (mFlags & kDraw) {
        const float a = float(mCurrent->GetFontAscent());
        const float src[] = {float(mGlyph.atlasX), float(mGlyph.atlasY), float(mGlyph.atlasX + boxWidth),
                             float(mGlyph.atlasY + boxHeight)};
        const float dst[] = {glyph.penX + float(mGlyph.boxLeft), float(mGlyph.boxTop) - (a + glyph.penY),
                             glyph.penX + float(mGlyph.boxRight), float(mGlyph.boxBottom) - (a + glyph.penY)};
        mCurrent->AddQuad(mQuads, src, dst);
    }
    if (mFlags & kBounds) {
        const float x = glyph.penX;
        const float y = float(mGlyph.boxTop) + glyph.penY;
        const float w = float(mGlyph.advanceX >> 6);
        const float h = float(boxHeight);
        mBounds[0] = std::min(mBounds[0], x);
        mBounds[1] = std::min(mBounds[1], y);
        mBounds[2] = std::max(mBounds[2], x + w);
        mBounds[3] = std::max(mBounds[3], y + h);
    }
}

void LGLGlyphRenderer::GetBounds(float out[4])
{
    std::copy(std::begin(mBounds), std::end(mBounds), out);
}

}
