// The program's Cairo, PNG, FreeType and GL calls, forwarded to the display module. With no
// module every call answers as a failure does (no canvas, no image, no font files); GL is only
// called with a context, which only the module's windows make.
#include <type_traits>

#include "Platform/Display/DisplayEntries.h"

namespace Platform {
namespace {

// Gives a forwarder its "no module" answer. For a non-void result it is the value-initialized
// Result: false, 0, an empty vector or a null pointer. For void it returns nothing, so every GL
// forwarder can end the same way with `return Nothing<result>();`.
template <class Result>
Result Nothing()
{
    // The `if constexpr` keeps `return Result{}` out of the void instantiation, which has nothing
    // to return.
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

}

namespace Cairo {

std::unique_ptr<Canvas> Canvas::Create(int width, int height)
{
    // No error pointer is passed, so the reason a load failed is dropped here. GetEntries loads
    // the module only on its first call and answers the same table, or null, ever after.
    const Display::Entries* entries = Display::GetEntries();
    // The module hands over a raw pointer it released, and the unique_ptr takes ownership of it
    // here.
    return std::unique_ptr<Canvas>(entries ? entries->createCanvas(width, height) : nullptr);
}

std::unique_ptr<Canvas> Canvas::CreateFromStraight(const std::uint32_t* pixels, int width, int height, int stride)
{
    const Display::Entries* entries = Display::GetEntries();
    return std::unique_ptr<Canvas>(entries ? entries->createCanvasFromStraight(pixels, width, height, stride)
                                           : nullptr);
}

bool GetFontMetrics(const FontRequest& font, FontMetricsPx& out)
{
    const Display::Entries* entries = Display::GetEntries();
    return entries && entries->getFontMetrics(font, out);
}

double MeasureTextRight(const char* utf8, int length, const FontRequest& font)
{
    const Display::Entries* entries = Display::GetEntries();
    // With no module the text measures 0 wide.
    return entries ? entries->measureTextRight(utf8, length, font) : 0;
}

bool DecodePng(const void* data, std::size_t size, StraightImage& out)
{
    const Display::Entries* entries = Display::GetEntries();
    return entries && entries->decodePng(data, size, out);
}

bool DecodePngFile(const char* path, StraightImage& out)
{
    const Display::Entries* entries = Display::GetEntries();
    return entries && entries->decodePngFile(path, out);
}

bool WritePngFile(const char* path, const std::uint32_t* pixels, int width, int height, int stride)
{
    const Display::Entries* entries = Display::GetEntries();
    return entries && entries->writePngFile(path, pixels, width, height, stride);
}

}

namespace FreeType {

std::vector<std::string> ListFontFiles()
{
    const Display::Entries* entries = Display::GetEntries();
    return entries ? entries->listFontFiles() : std::vector<std::string>();
}

bool GetSystemFont(SystemFont& out)
{
    // The output is reset before the lookup, so a failed call leaves a default SystemFont and not
    // what the caller held before.
    out = {};
    const Display::Entries* entries = Display::GetEntries();
    return entries && entries->getSystemFont(out);
}

std::shared_ptr<Engine> Engine::Acquire(FaceLocator locator)
{
    const Display::Entries* entries = Display::GetEntries();
    return entries ? entries->acquireFreeType(std::move(locator)) : nullptr;
}

}

namespace GL {

// Turns each X entry into a GL function with that same signature that calls through entries->gl.
// For example, SetViewport(x, y, width, height) calls entries->gl.SetViewport(x, y, width,
// height). With no module, void calls do nothing, GenTexture answers 0 and IsTexture answers
// false.
#define QN_GL_CALL_FORWARDER(result, name, parameters, arguments) \
    result name parameters \
    { \
        const Display::Entries* entries = Display::GetEntries(); \
        if (!entries) \
            return Nothing<result>(); \
        return entries->gl.name arguments; \
    }
QN_DISPLAY_GL_CALLS(QN_GL_CALL_FORWARDER)
#undef QN_GL_CALL_FORWARDER

}
}
