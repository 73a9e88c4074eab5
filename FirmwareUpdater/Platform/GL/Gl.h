#pragma once
// The narrow OpenGL interface the GL renderer draws through: fixed-function state, immediate
// quads and lines, vertex arrays, textures, display lists, the polygon tessellator and the
// framebuffer objects its back buffers are. Every call needs a current context.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform::GL {

// The window's entry-point lookup, as its GL context gives it; null for an unknown name.
using ProcLookup = std::function<void*(const char*)>;

// Loads the framebuffer entry points through `lookup`; false with the first missing name.
bool LoadEntryPoints(const ProcLookup& lookup, std::string& missing);

// Reads and discards pending errors.
void ClearErrors();
// The fixed state every context starts with: blending for straight alpha, an alpha test
// that drops fully transparent pixels, modulated textures (texturing off), smooth points and
// lines, scissor on.
void SetUpState();
// min(viewport dimensions, texture size, renderbuffer size).
void GetMaximumSize(int& width, int& height);
// The viewport with a top-left origin: x to the right, y downwards, in pixels.
void SetViewport(int x, int y, int width, int height);
// In GL's bottom-up window coordinates.
void SetScissor(int x, int y, int width, int height);
void EnableScissor(bool on);
void Flush();

void PushMatrix();
void PopMatrix();
void Translate(float x, float y);
// The current matrix replaced by a translation.
void SetTranslation(float x, float y);
void Scale(float x, float y);

void SetColor(float red, float green, float blue, float alpha);
void SetLineWidth(float width);
void EnableTexturing(bool on);
// Copy: the source replaces the target, alpha included; Normal: straight-alpha blending.
enum class Blend { Normal, Copy };
void SetBlend(Blend blend);
// The scissored part of the colour buffer set to the colour.
void Clear(float red, float green, float blue, float alpha);

enum class Primitive { Lines, LineStrip, LineLoop, Quads };
// Immediate vertices, two floats each.
void DrawImmediate(Primitive primitive, const float* xy, int count);
// A client vertex array of two floats per point, `stride` bytes apart (0: packed).
void DrawArray(Primitive primitive, const float* xy, int count, int stride);
// A quad of the bound texture: (s0, t0) at (x0, y0) to (s1, t1) at (x1, y1).
void DrawTexturedQuad(float s0, float t0, float s1, float t1, float x0, float y0, float x1, float y1);
// `count` such quads in one go from a vertex array: four corners a quad, in DrawTexturedQuad's
// order, each s, t, x, y.
void DrawTexturedQuads(const float* corners, int count);

// Textures.
enum class TextureFormat { Rgba8, Alpha8, Alpha4, Alpha };
enum class PixelFormat { Bgra, Alpha };
unsigned GenTexture();
bool IsTexture(unsigned name);
void DeleteTexture(unsigned name);
void BindTexture(unsigned name);
void SetTextureParameters(bool nearest, bool repeat, bool mipmaps);
// Halves the size until GL can hold it; returns the factor it was reduced by.
int ProbeTextureSize(int& width, int& height, TextureFormat internal, PixelFormat format);
// Storage for the bound texture, contents undefined.
void AllocateTexture(TextureFormat internal, int width, int height, PixelFormat format);
// Rows `rowLength` pixels apart, at (x, y) of the bound texture.
void UploadTexture(const void* pixels, int rowLength, int x, int y, int width, int height, PixelFormat format);
void BuildMipmaps(TextureFormat internal, const void* pixels, int rowLength, int width, int height,
                  PixelFormat format);
// Scales packed pixels (rows `rowLength` pixels apart) to width x height into `out`.
bool ScaleImage(PixelFormat format, const void* pixels, int rowLength, int width, int height, void* out,
                int outWidth, int outHeight);

// Display lists.
unsigned GenLists(int count);
bool IsList(unsigned name);
void DeleteLists(unsigned base, int count);
void NewList(unsigned name);
void EndList();
void CallList(unsigned name);

// Fills one contour with the odd winding rule; self-intersections get new vertices. Points are
// x, y pairs; the vertices stay referenced until the polygon ends, so `scratch` is kept by
// the caller.
void FillPolygon(const float* xy, int count, std::vector<double>& scratch);

// Framebuffer objects: a colour texture of the given size bound as a render target.
struct Framebuffer {
    unsigned framebuffer = 0;
    unsigned texture = 0;
    int width = 0;
    int height = 0;
};
// False when GL refused it; `out` then holds nothing.
bool CreateFramebuffer(int width, int height, Framebuffer& out);
void DeleteFramebuffer(Framebuffer& buffer);
// 0 draws to the window.
void BindFramebuffer(unsigned framebuffer);
// The whole buffer onto the window's back buffer, scissor off for the copy.
void BlitToWindow(const Framebuffer& buffer);
// 0xAARRGGBB of the bound framebuffer, rows bottom-up as GL stores them.
void ReadPixels(int x, int y, int width, int height, std::uint32_t* out);

}
