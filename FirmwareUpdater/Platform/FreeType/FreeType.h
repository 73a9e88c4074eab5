#pragma once
// The narrow FreeType interface the font renderer lays text out with: faces by id through a
// cache manager, sizes, character indices, one glyph at a time (box, advance, coverage) and
// kerning; and the font files fontconfig lists. One state is shared by every user.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform::FreeType {

// The font files fontconfig knows (FONTCONFIG_FILE honoured), byte paths in sorted order.
std::vector<std::string> ListFontFiles();

// The font user-interface text is set in where nothing names one: fontconfig's match for its
// default sans-serif (FONTCONFIG_FILE honoured). Size in points; style 1 bold, 2 italic.
struct SystemFont {
    std::string familyUtf8;
    float points = 0;
    int style = 0;
};
// False, with `out` emptied, when fontconfig knows no font at all.
bool GetSystemFont(SystemFont& out);

// Where a face id's file is: its byte path and the face's index in the file.
using FaceLocator = std::function<bool(int faceId, std::string& path, int& faceIndex)>;

// In 1/64 pixel.
struct SizeMetrics {
    long ascender = 0;
    long descender = 0;
    long height = 0;
};

struct GlyphMetrics {
    // The glyph's box in whole pixels, y upwards as FreeType gives it.
    int xMin = 0;
    int yMin = 0;
    int xMax = 0;
    int yMax = 0;
    // 1/64 pixel.
    long advanceX = 0;
    long advanceY = 0;
};

// 8-bit coverage, row after row, `width` bytes a row, top row first.
struct Coverage {
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> pixels;
};

// Abstract so that the program can take the engine from the display module without linking
// FreeType.
class Engine {
public:
    // The shared state, made when nobody holds it; null when FreeType cannot be set up. The
    // locator is the one given by the first holder.
    static std::shared_ptr<Engine> Acquire(FaceLocator locator);
    virtual ~Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Looks up the size (height in 1/64 point at 96 dpi) of a face; false when it cannot be
    // opened. The following calls work on that face and size.
    virtual bool SelectSize(int faceId, long height) = 0;
    virtual SizeMetrics GetSizeMetrics() const = 0;
    virtual bool HasKerning() const = 0;
    virtual unsigned GetCharIndex(std::uint32_t code) const = 0;
    virtual bool LoadGlyph(unsigned index, GlyphMetrics& out) = 0;
    // Renders the glyph loaded last: monochrome (0 or 255) or anti-aliased, falling back to the
    // other mode. False when neither works.
    virtual bool RenderGlyph(bool monochrome, Coverage& out) = 0;
    // 1/64 pixel.
    virtual long GetKerningX(unsigned previous, unsigned next) const = 0;

protected:
    Engine() = default;
};

}
