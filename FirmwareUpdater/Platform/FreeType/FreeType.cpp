/*
 * Finds font files and the default sans-serif face through fontconfig, and wraps FreeType's cache
 * manager as one process-wide Engine. Engine::Acquire hands out a shared instance, held through a
 * weak pointer under a mutex, and builds the library, cache manager and caches when no holder is
 * left. The manager opens faces on demand through RequestFace, which turns a cached face id back
 * into a file with the locator kept in State. SelectSize must come first: it sets the current
 * FT_Size that every other engine method reads, and RenderGlyph works on the glyph LoadGlyph left
 * in the face's slot.
 */
#include "Platform/FreeType/FreeType.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_GLYPH_H
#include FT_SIZES_H

#include <algorithm>
#include <mutex>

namespace Platform::FreeType {

// Each font pattern in the system set gives its FC_FILE path. A file holding several faces yields
// one pattern per face, so the same path can appear more than once before the sort and unique
// below. When the configuration cannot be loaded, the result is an empty list.
std::vector<std::string> ListFontFiles()
{
    std::vector<std::string> files;
    // A configuration of our own: FcInitLoadConfigAndFonts reads FONTCONFIG_FILE, and the
    // library's current configuration (used by Pango) is left alone.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return files;
    if (FcFontSet* set = FcConfigGetFonts(config, FcSetSystem)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
                files.emplace_back(reinterpret_cast<const char*>(file));
        }
    }
    // The paths were already copied into std::string, so the configuration can be destroyed before
    // sorting.
    FcConfigDestroy(config);
    std::sort(files.begin(), files.end());
    // std::unique removes only adjacent repeats, which is why the sort must run first.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

bool GetSystemFont(SystemFont& out)
{
    // Emptied first, so every false return leaves `out` holding nothing.
    out = {};
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return false;
    bool found = false;
    // Built, not parsed: in fontconfig's name syntax "sans-serif" is the family "sans" at the size
    // "serif", which only a configuration that adds sans-serif to unknown families corrects.
    FcPattern* pattern = FcPatternCreate();
    // FcConfigSubstitute applies the configuration's aliasing rules to the family, and
    // FcDefaultSubstitute fills in unset size, weight and slant. The match therefore normally
    // carries a size.
    if (pattern && FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif")) &&
        FcConfigSubstitute(config, pattern, FcMatchPattern)) {
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // A configuration without fonts still answers a match: only one naming a file counts.
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* family = nullptr;
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family &&
                FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                found = true;
                out.familyUtf8 = reinterpret_cast<const char*>(family);
                double size = 0;
                // Point size is preferred. A pixel size is converted at 96 dpi, so 16 px becomes
                // 12 pt; with neither, points stays 0.
                if (FcPatternGetDouble(match, FC_SIZE, 0, &size) == FcResultMatch && size > 0)
                    out.points = float(size);
                else if (FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &size) == FcResultMatch && size > 0)
                    out.points = float(size * 72.0 / 96.0);
                int weight = 0;
                // Bit 1 is set only at FC_WEIGHT_BOLD or heavier, and bit 2 for italic or oblique,
                // so a bold italic face gets style 3.
                if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch && weight >= FC_WEIGHT_BOLD)
                    out.style |= 1;
                int slant = 0;
                if (FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch &&
                    (slant == FC_SLANT_ITALIC || slant == FC_SLANT_OBLIQUE))
                    out.style |= 2;
            }
            // The match is freed whether or not it named a file.
            FcPatternDestroy(match);
        }
    }
    if (pattern)
        FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}

// The one kind of engine: a FreeType library with its cache manager.
class FreeTypeEngine final : public Engine {
public:
    // Defined after the class, so RequestFace can cast the manager's data pointer back to it.
    struct State;
    explicit FreeTypeEngine(std::unique_ptr<State> state);
    ~FreeTypeEngine() override;

    bool SelectSize(int faceId, long height) override;
    SizeMetrics GetSizeMetrics() const override;
    bool HasKerning() const override;
    unsigned GetCharIndex(std::uint32_t code) const override;
    bool LoadGlyph(unsigned index, GlyphMetrics& out) override;
    bool RenderGlyph(bool monochrome, Coverage& out) override;
    long GetKerningX(unsigned previous, unsigned next) const override;

private:
    // Heap-held because its address is given to the cache manager as RequestFace's data, and that
    // address must stay the same for the manager's whole life.
    std::unique_ptr<State> mState;
};

struct FreeTypeEngine::State {
    FT_Library library = nullptr;
    FTC_Manager manager = nullptr;
    FTC_CMapCache cmapCache = nullptr;
    FTC_ImageCache imageCache = nullptr;
    FaceLocator locator;
    // The size chosen by the last successful SelectSize, or null. It belongs to the cache manager.
    FT_Size size = nullptr;
};

namespace {

// The cache manager calls this when a face id is not cached. The id is shifted back down by one,
// so SelectSize(3, ...) stores 4 and the locator is asked for face 3. A missing locator, a refusal
// or an empty path fails with FT_Err_Cannot_Open_Resource.
FT_Error RequestFace(FTC_FaceID id, FT_Library library, FT_Pointer data, FT_Face* face)
{
    auto* state = static_cast<FreeTypeEngine::State*>(data);
    std::string path;
    int index = 0;
    const int faceId = int(reinterpret_cast<std::intptr_t>(id)) - 1;
    if (!state->locator || !state->locator(faceId, path, index) || path.empty())
        return FT_Err_Cannot_Open_Resource;
    return FT_New_Face(library, path.c_str(), index, face);
}

// The weak pointer lets the engine die with its last holder; the next Acquire then builds a new
// one with that caller's locator.
std::mutex gLock;
std::weak_ptr<Engine> gShared;

}

std::shared_ptr<Engine> Engine::Acquire(FaceLocator locator)
{
    std::lock_guard<std::mutex> hold(gLock);
    // While an engine is alive, the locator passed here is dropped.
    if (std::shared_ptr<Engine> shared = gShared.lock())
        return shared;
    auto state = std::make_unique<FreeTypeEngine::State>();
    state->locator = std::move(locator);
    if (FT_Init_FreeType(&state->library) != 0)
        return nullptr;
    // The manager holds at most 8 faces, 16 sizes and 0x400000 bytes. On any failure,
    // FTC_Manager_Done also frees whichever caches were already made, and then the library is
    // released.
    if (FTC_Manager_New(state->library, 8, 16, 0x400000, &RequestFace, state.get(), &state->manager) != 0 ||
        FTC_CMapCache_New(state->manager, &state->cmapCache) != 0 ||
        FTC_ImageCache_New(state->manager, &state->imageCache) != 0) {
        if (state->manager)
            FTC_Manager_Done(state->manager);
        FT_Done_FreeType(state->library);
        return nullptr;
    }
    std::shared_ptr<Engine> shared(new FreeTypeEngine(std::move(state)));
    gShared = shared;
    return shared;
}

FreeTypeEngine::FreeTypeEngine(std::unique_ptr<State> state) : mState(std::move(state)) {}

FreeTypeEngine::~FreeTypeEngine()
{
    // The manager is done before the library that owns it.
    FTC_Manager_Done(mState->manager);
    FT_Done_FreeType(mState->library);
}

bool FreeTypeEngine::SelectSize(int faceId, long height)
{
    // Cleared first, so after a failed call the other methods return their empty results instead
    // of using a stale size.
    mState->size = nullptr;
    if (faceId < 0 || height <= 0)
        return false;
    FTC_ScalerRec scaler{};
    // Id 0 would be taken for "no face" by the cache: ids are shifted by one.
    scaler.face_id = reinterpret_cast<FTC_FaceID>(std::intptr_t(faceId) + 1);
    scaler.width = 0;
    scaler.height = FT_UInt(height);
    scaler.pixel = 0;
    scaler.x_res = 96;
    scaler.y_res = 96;
    FT_Size size = nullptr;
    if (FTC_Manager_LookupSize(mState->manager, &scaler, &size) != 0 || !size)
        return false;
    mState->size = size;
    return true;
}

SizeMetrics FreeTypeEngine::GetSizeMetrics() const
{
    if (!mState->size)
        return {};
    const FT_Size_Metrics& m = mState->size->metrics;
    // Each value is in 1/64 pixel at the selected size.
    return {long(m.ascender), long(m.descender), long(m.height)};
}

bool FreeTypeEngine::HasKerning() const
{
    return mState->size && FT_HAS_KERNING(mState->size->face);
}

unsigned FreeTypeEngine::GetCharIndex(std::uint32_t code) const
{
    // Index 0 is the missing glyph, and it is also what comes back when no size is selected.
    return mState->size ? FT_Get_Char_Index(mState->size->face, code) : 0;
}

bool FreeTypeEngine::LoadGlyph(unsigned index, GlyphMetrics& out)
{
    out = {};
    if (!mState->size)
        return false;
    FT_Face face = mState->size->face;
    // Sizes of one face share the face object, so the cached size is activated before loading.
    // Otherwise the glyph could be loaded at whichever size was activated last.
    if (FT_Activate_Size(mState->size) != 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0)
        return false;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0)
        return false;
    FT_BBox box{};
    // A copy of the glyph is taken only to read its pixel box, and it is freed right away. The
    // advance comes from the slot in 1/64 pixel.
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
    FT_Done_Glyph(glyph);
    out.xMin = int(box.xMin);
    out.yMin = int(box.yMin);
    out.xMax = int(box.xMax);
    out.yMax = int(box.yMax);
    out.advanceX = long(face->glyph->advance.x);
    out.advanceY = long(face->glyph->advance.y);
    return true;
}

bool FreeTypeEngine::RenderGlyph(bool monochrome, Coverage& out)
{
    out = {};
    if (!mState->size)
        return false;
    // This is the face's slot, which still holds the glyph LoadGlyph put there; glyphs already in
    // bitmap form skip rendering.
    FT_GlyphSlot slot = mState->size->face->glyph;
    const FT_Render_Mode first = monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
    const FT_Render_Mode second = monochrome ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, first) != 0 &&
        FT_Render_Glyph(slot, second) != 0)
        return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    out.width = int(bitmap.width);
    out.rows = int(bitmap.rows);
    // The buffer is zero-filled at width × rows bytes before the rows are copied in.
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.rows), 0);
    const int pitch = bitmap.pitch;
    for (int y = 0; y < out.rows; ++y) {
        // A negative pitch stores the rows bottom-up.
        const unsigned char* row =
            pitch >= 0 ? bitmap.buffer + std::ptrdiff_t(y) * pitch
                       : bitmap.buffer + std::ptrdiff_t(out.rows - 1 - y) * -pitch;
        std::uint8_t* to = out.pixels.data() + std::size_t(y) * std::size_t(out.width);
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            // Mono rows pack eight pixels per byte, leftmost first. For x = 10 the code reads byte
            // 1 with mask 0x20.
            for (int x = 0; x < out.width; ++x)
                to[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFF : 0;
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::copy_n(row, out.width, to);
        }
    }
    return true;
}

long FreeTypeEngine::GetKerningX(unsigned previous, unsigned next) const
{
    if (!mState->size)
        return 0;
    FT_Vector delta{};
    // FT_KERNING_DEFAULT gives a grid-fitted offset in 1/64 pixel. An error, like a missing size,
    // gives 0.
    if (FT_Get_Kerning(mState->size->face, previous, next, FT_KERNING_DEFAULT, &delta) != 0)
        return 0;
    return long(delta.x);
}

}
