// The display module's one export: its entry table, filled with the platform code built into
// the module.
#include "Platform/Display/DisplayEntries.h"

namespace Platform::Display {
namespace {

// Designated initializers must follow the order of Entries' fields. Each field points at the
// module's own platform code, and the lambdas release their unique_ptr so only a raw pointer
// crosses into the program.
const Entries kEntries = {
    .version = kEntriesVersion,
    .openWindowSystem = [](const Window::SystemHooks& hooks, std::string* error) -> Window::WindowSystem* {
        return Window::CreateSdlWindowSystem(error, hooks).release();
    },
    .createCanvas = [](int width, int height) { return Cairo::Canvas::Create(width, height).release(); },
    .createCanvasFromStraight =
        [](const std::uint32_t* pixels, int width, int height, int stride) {
            return Cairo::Canvas::CreateFromStraight(pixels, width, height, stride).release();
        },
    .getFontMetrics = &Cairo::GetFontMetrics,
    .measureTextRight = &Cairo::MeasureTextRight,
    .decodePng = &Cairo::DecodePng,
    .decodePngFile = &Cairo::DecodePngFile,
    .writePngFile = &Cairo::WritePngFile,
    .listFontFiles = &FreeType::ListFontFiles,
    .getSystemFont = &FreeType::GetSystemFont,
    .acquireFreeType = &FreeType::Engine::Acquire,
    .gl = {
#define QN_GL_CALL_ENTRY(result, name, parameters, arguments) .name = &GL::name,
        QN_DISPLAY_GL_CALLS(QN_GL_CALL_ENTRY)
#undef QN_GL_CALL_ENTRY
    },
};

}
}

// extern "C" keeps the name unmangled so a lookup of kEntryName finds it, and default visibility
// exports it. The table has static storage, so its address stays valid while the module is loaded.
extern "C" __attribute__((visibility("default"))) const Platform::Display::Entries* QNDisplayEntries()
{
    return &Platform::Display::kEntries;
}
