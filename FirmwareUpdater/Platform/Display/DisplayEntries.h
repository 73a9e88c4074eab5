#pragma once
// The display module's entry table: one pointer for each call the program makes into
// libQNDisplay.so, which holds the SDL2 window system with its X11 guard, the Cairo canvas and
// PNG codec, GL and FreeType. The module fills it (ModuleEntry.cpp); the program's forwarders
// call through it (Forwarders.cpp), so the program itself links none of those libraries.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Cairo/Canvas.h"
#include "Platform/Cairo/Png.h"
#include "Platform/FreeType/FreeType.h"
#include "Platform/GL/Gl.h"
#include "Platform/Window/Window.h"

// Every call of Platform/GL/Gl.h as X(result, name, (parameters), (arguments)).
#define QN_DISPLAY_GL_CALLS(X) \
    X(bool, LoadEntryPoints, (const ProcLookup& lookup, std::string& missing), (lookup, missing)) \
    X(void, ClearErrors, (), ()) \
    X(void, SetUpState, (), ()) \
    X(void, GetMaximumSize, (int& width, int& height), (width, height)) \
    X(void, SetViewport, (int x, int y, int width, int height), (x, y, width, height)) \
    X(void, SetScissor, (int x, int y, int width, int height), (x, y, width, height)) \
    X(void, EnableScissor, (bool on), (on)) \
    X(void, Flush, (), ()) \
    X(void, PushMatrix, (), ()) \
    X(void, PopMatrix, (), ()) \
    X(void, Translate, (float x, float y), (x, y)) \
    X(void, SetTranslation, (float x, float y), (x, y)) \
    X(void, Scale, (float x, float y), (x, y)) \
    X(void, SetColor, (float red, float green, float blue, float alpha), (red, green, blue, alpha)) \
    X(void, SetLineWidth, (float width), (width)) \
    X(void, EnableTexturing, (bool on), (on)) \
    X(void, SetBlend, (Blend blend), (blend)) \
    X(void, Clear, (float red, float green, float blue, float alpha), (red, green, blue, alpha)) \
    X(void, DrawImmediate, (Primitive primitive, const float* xy, int count), (primitive, xy, count)) \
    X(void, DrawArray, (Primitive primitive, const float* xy, int count, int stride), (primitive, xy, count, stride)) \
    X(void, DrawTexturedQuad, (float s0, float t0, float s1, float t1, float x0, float y0, float x1, float y1), (s0, t0, s1, t1, x0, y0, x1, y1)) \
    X(void, DrawTexturedQuads, (const float* corners, int count), (corners, count)) \
    X(unsigned, GenTexture, (), ()) \
    X(bool, IsTexture, (unsigned name), (name)) \
    X(void, DeleteTexture, (unsigned name), (name)) \
    X(void, BindTexture, (unsigned name), (name)) \
    X(void, SetTextureParameters, (bool nearest, bool repeat, bool mipmaps), (nearest, repeat, mipmaps)) \
    X(int, ProbeTextureSize, (int& width, int& height, TextureFormat internal, PixelFormat format), (width, height, internal, format)) \
    X(void, AllocateTexture, (TextureFormat internal, int width, int height, PixelFormat format), (internal, width, height, format)) \
    X(void, UploadTexture, (const void* pixels, int rowLength, int x, int y, int width, int height, PixelFormat format), (pixels, rowLength, x, y, width, height, format)) \
    X(void, BuildMipmaps, (TextureFormat internal, const void* pixels, int rowLength, int width, int height, PixelFormat format), (internal, pixels, rowLength, width, height, format)) \
    X(bool, ScaleImage, (PixelFormat format, const void* pixels, int rowLength, int width, int height, void* out, int outWidth, int outHeight), (format, pixels, rowLength, width, height, out, outWidth, outHeight)) \
    X(unsigned, GenLists, (int count), (count)) \
    X(bool, IsList, (unsigned name), (name)) \
    X(void, DeleteLists, (unsigned base, int count), (base, count)) \
    X(void, NewList, (unsigned name), (name)) \
    X(void, EndList, (), ()) \
    X(void, CallList, (unsigned name), (name)) \
    X(void, FillPolygon, (const float* xy, int count, std::vector<double>& scratch), (xy, count, scratch)) \
    X(bool, CreateFramebuffer, (int width, int height, Framebuffer& out), (width, height, out)) \
    X(void, DeleteFramebuffer, (Framebuffer& buffer), (buffer)) \
    X(void, BindFramebuffer, (unsigned framebuffer), (framebuffer)) \
    X(void, BlitToWindow, (const Framebuffer& buffer), (buffer)) \
    X(void, ReadPixels, (int x, int y, int width, int height, std::uint32_t* out), (x, y, width, height, out))

namespace Platform::GL {

struct CallTable {
#define QN_GL_CALL_POINTER(result, name, parameters, arguments) result(*name) parameters;
    QN_DISPLAY_GL_CALLS(QN_GL_CALL_POINTER)
#undef QN_GL_CALL_POINTER
};

}

namespace Platform::Display {

inline constexpr const char* kModuleName = "libQNDisplay.so";
// extern "C" const Entries* QNDisplayEntries();
inline constexpr const char* kEntryName = "QNDisplayEntries";
// Raised with every change of the table below: a module from another build is refused.
inline constexpr int kEntriesVersion = 3;

struct Entries {
    int version = kEntriesVersion;

    // Ownership passes to the caller.
    Window::WindowSystem* (*openWindowSystem)(const Window::SystemHooks& hooks, std::string* error);

    Cairo::Canvas* (*createCanvas)(int width, int height);
    Cairo::Canvas* (*createCanvasFromStraight)(const std::uint32_t* pixels, int width, int height, int stride);
    bool (*getFontMetrics)(const Cairo::FontRequest& font, Cairo::FontMetricsPx& out);
    double (*measureTextRight)(const char* utf8, int length, const Cairo::FontRequest& font);
    bool (*decodePng)(const void* data, std::size_t size, Cairo::StraightImage& out);
    bool (*decodePngFile)(const char* path, Cairo::StraightImage& out);
    bool (*writePngFile)(const char* path, const std::uint32_t* pixels, int width, int height, int stride);

    std::vector<std::string> (*listFontFiles)();
    bool (*getSystemFont)(FreeType::SystemFont& out);
    std::shared_ptr<FreeType::Engine> (*acquireFreeType)(FreeType::FaceLocator locator);

    GL::CallTable gl;
};

// The module's table, the module loaded from beside the program on the first call and kept for
// the process's life. Null when it cannot be loaded, with the reason in `error` (if given).
const Entries* GetEntries(std::string* error = nullptr);

}
