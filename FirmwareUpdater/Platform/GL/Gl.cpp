/*
 * Thin wrappers over fixed-function OpenGL and GLU for the renderer. They turn its enums into GL
 * constants and clear the GL error queue after calls that may raise errors, so one call's error is
 * not read later as another's. Framebuffer entry points are fetched at run time by LoadEntryPoints
 * into a file-wide table; until that succeeds, the framebuffer functions skip their framebuffer
 * calls. Polygon fills go through one lazily made GLU tessellator whose callbacks emit
 * immediate-mode geometry, with a file-wide pointer to the current call's store of crossing
 * vertices. Pixel-store settings are set before each transfer, and row length is reset to 0 after
 * uploads and scaling.
 */
#include "Platform/GL/Gl.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace Platform::GL {

namespace {

// Filled only as a whole by LoadEntryPoints. The framebuffer functions test a member for null to
// tell whether loading has succeeded.
struct EntryPoints {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
};

EntryPoints gEntry;

GLenum ToGl(Primitive primitive)
{
    // Any value outside the listed cases falls through to GL_QUADS, just as the texture-format
    // version below falls back to GL_RGBA8.
    switch (primitive) {
    case Primitive::Lines:
        return GL_LINES;
    case Primitive::LineStrip:
        return GL_LINE_STRIP;
    case Primitive::LineLoop:
        return GL_LINE_LOOP;
    case Primitive::Quads:
        break;
    }
    return GL_QUADS;
}

GLint ToGl(TextureFormat format)
{
    switch (format) {
    case TextureFormat::Alpha8:
        return GL_ALPHA8;
    case TextureFormat::Alpha4:
        return GL_ALPHA4;
    case TextureFormat::Alpha:
        return GL_ALPHA;
    case TextureFormat::Rgba8:
        break;
    }
    return GL_RGBA8;
}

GLenum ToGl(PixelFormat format)
{
    return format == PixelFormat::Alpha ? GL_ALPHA : GL_BGRA;
}

int BytesPerPixel(PixelFormat format)
{
    return format == PixelFormat::Alpha ? 1 : 4;
}

// Stores the looked-up pointer and records the name only when no earlier name is missing, so
// `missing` keeps the first failure.
template <class F>
bool Load(const ProcLookup& lookup, const char* name, F& out, std::string& missing)
{
    out = reinterpret_cast<F>(lookup(name));
    if (!out && missing.empty())
        missing = name;
    return out != nullptr;
}

}

bool LoadEntryPoints(const ProcLookup& lookup, std::string& missing)
{
    missing.clear();
    if (!lookup) {
        missing = "glGenFramebuffers";
        return false;
    }
    EntryPoints e;
    // Each Load comes before `&& ok`, so every lookup still runs after a failure, and only the
    // first missing name is reported.
    bool ok = Load(lookup, "glGenFramebuffers", e.genFramebuffers, missing);
    ok = Load(lookup, "glDeleteFramebuffers", e.deleteFramebuffers, missing) && ok;
    ok = Load(lookup, "glBindFramebuffer", e.bindFramebuffer, missing) && ok;
    ok = Load(lookup, "glFramebufferTexture2D", e.framebufferTexture2D, missing) && ok;
    ok = Load(lookup, "glCheckFramebufferStatus", e.checkFramebufferStatus, missing) && ok;
    ok = Load(lookup, "glBlitFramebuffer", e.blitFramebuffer, missing) && ok;
    // The table is copied in only when all six were found, so a partial set is never installed.
    if (ok)
        gEntry = e;
    return ok;
}

void ClearErrors()
{
    // Bounded: a lost context may report an error on every call.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

void SetUpState()
{
    // Clear below restores this transparent black after using its own colour, so it stays the
    // resting clear colour.
    glClearColor(0, 0, 0, 0);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glDisable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_CULL_FACE);
    // Off until a texture is drawn (each drawing of one turns it on and off again): strokes
    // and fills, which set no texture, would be tinted by the one bound last.
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    // An alignment of 1 reads rows tightly packed at any width, such as one-byte alpha rows of odd
    // width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glEnable(GL_ALPHA_TEST);
    // Only pixels with alpha above 1/255 pass, so fully transparent ones never reach the colour
    // buffer.
    glAlphaFunc(GL_GREATER, 1.0f / 255.0f);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_SCISSOR_TEST);
    ClearErrors();
}

void GetMaximumSize(int& width, int& height)
{
    GLint dims[2] = {0, 0};
    GLint texture = 0;
    GLint renderbuffer = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    ClearErrors();
    // Some contexts report no renderbuffer limit, and then the texture limit stands in. For
    // example, dims 16384 × 16384, texture 8192 and renderbuffer 0 give 8192 × 8192.
    if (renderbuffer <= 0)
        renderbuffer = texture;
    width = std::min({int(dims[0]), int(texture), int(renderbuffer)});
    height = std::min({int(dims[1]), int(texture), int(renderbuffer)});
}

void SetViewport(int x, int y, int width, int height)
{
    glViewport(x, y, width, height);
    GLint read[4] = {0, 0, 0, 0};
    // The size is read back rather than passed on, because GL clamps the viewport to its maximum
    // dimensions.
    glGetIntegerv(GL_VIEWPORT, read);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped, so y runs downwards. With an 800 × 600 viewport, y = 0 is the
    // top edge and y = 600 the bottom.
    glOrtho(0, read[2], read[3], 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
}

void SetScissor(int x, int y, int width, int height)
{
    glScissor(x, y, width, height);
}

void EnableScissor(bool on)
{
    if (on)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
}

void Flush()
{
    glFlush();
}

void PushMatrix()
{
    glPushMatrix();
}

void PopMatrix()
{
    glPopMatrix();
}

void Translate(float x, float y)
{
    glTranslatef(x, y, 0);
}

void SetTranslation(float x, float y)
{
    glLoadIdentity();
    glTranslatef(x, y, 0);
}

void Scale(float x, float y)
{
    glScalef(x, y, 1);
}

void SetColor(float red, float green, float blue, float alpha)
{
    glColor4f(red, green, blue, alpha);
}

void SetLineWidth(float width)
{
    glLineWidth(width);
}

void EnableTexturing(bool on)
{
    if (on)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
}

void SetBlend(Blend blend)
{
    if (blend == Blend::Copy)
        glBlendFunc(GL_ONE, GL_ZERO);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void Clear(float red, float green, float blue, float alpha)
{
    glClearColor(red, green, blue, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
    // Put back to transparent black, the value SetUpState leaves as the resting clear colour.
    glClearColor(0, 0, 0, 0);
}

void DrawImmediate(Primitive primitive, const float* xy, int count)
{
    glBegin(ToGl(primitive));
    for (int i = 0; i < count; ++i)
        glVertex2f(xy[2 * i], xy[2 * i + 1]);
    glEnd();
}

void DrawArray(Primitive primitive, const float* xy, int count, int stride)
{
    if (count <= 0)
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, stride, xy);
    glDrawArrays(ToGl(primitive), 0, count);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Corners are sent in the order (x0, y0), (x0, y1), (x1, y1), (x1, y0), each with its texture
// coordinate.
void DrawTexturedQuad(float s0, float t0, float s1, float t1, float x0, float y0, float x1, float y1)
{
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(x0, y0);
    glTexCoord2f(s0, t1);
    glVertex2f(x0, y1);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glTexCoord2f(s1, t0);
    glVertex2f(x1, y0);
    glEnd();
}

void DrawTexturedQuads(const float* corners, int count)
{
    if (count <= 0)
        return;
    // An array rather than glBegin: immediate vertices cost the driver a buffer of their own at
    // every draw, which outweighs a short text's drawing many times over.
    constexpr GLsizei kStride = 4 * sizeof(float);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, kStride, corners);
    glVertexPointer(2, GL_FLOAT, kStride, corners + 2);
    glDrawArrays(GL_QUADS, 0, 4 * count);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

unsigned GenTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

bool IsTexture(unsigned name)
{
    // Name 0 is rejected without asking GL.
    return name != 0 && glIsTexture(name) == GL_TRUE;
}

void DeleteTexture(unsigned name)
{
    GLuint n = name;
    glDeleteTextures(1, &n);
    ClearErrors();
}

void BindTexture(unsigned name)
{
    glBindTexture(GL_TEXTURE_2D, name);
}

void SetTextureParameters(bool nearest, bool repeat, bool mipmaps)
{
    // Mipmap filters are chosen only when mipmaps are asked for. For example, nearest with mipmaps
    // gives GL_NEAREST_MIPMAP_NEAREST, and linear without them gives GL_LINEAR.
    GLint minFilter = nearest ? (mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST)
                              : (mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    // Clamp to the edge: GL_CLAMP would blend in the border colour.
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    ClearErrors();
}

int ProbeTextureSize(int& width, int& height, TextureFormat internal, PixelFormat format)
{
    ClearErrors();
    GLint internalFormat = ToGl(internal);
    int factor = 1;
    // Each failed probe halves both sides and doubles the factor. If the limit is 4096, 8192 ×
    // 4096 fails once, becomes 4096 × 2048 with factor 2, and fits. Once either side reaches 1,
    // the loop stops without probing.
    while (width > 1 && height > 1) {
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, internalFormat, width, height, 0, ToGl(format), GL_UNSIGNED_BYTE,
                     nullptr);
        GLint w = 0, h = 0;
        // The error is read before the level queries, which could themselves change the error
        // state.
        const bool error = glGetError() != GL_NO_ERROR;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        // A proxy that does not fit reports a width of 0 rather than raising an error.
        if (!error && w == width && h == height)
            break;
        width /= 2;
        height /= 2;
        factor *= 2;
    }
    ClearErrors();
    return factor;
}

void AllocateTexture(TextureFormat internal, int width, int height, PixelFormat format)
{
    glTexImage2D(GL_TEXTURE_2D, 0, ToGl(internal), width, height, 0, ToGl(format), GL_UNSIGNED_BYTE, nullptr);
    ClearErrors();
}

void UploadTexture(const void* pixels, int rowLength, int x, int y, int width, int height, PixelFormat format)
{
    if (width <= 0 || height <= 0)
        return;
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, ToGl(format), GL_UNSIGNED_BYTE, pixels);
    // Row length is reset so the next unpack reads packed rows again.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    ClearErrors();
}

void BuildMipmaps(TextureFormat internal, const void* pixels, int rowLength, int width, int height,
                  PixelFormat format)
{
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, ToGl(internal), width, height, ToGl(format), GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    ClearErrors();
}

bool ScaleImage(PixelFormat format, const void* pixels, int rowLength, int width, int height, void* out,
                int outWidth, int outHeight)
{
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Four-byte BGRA output is written with 4-byte row alignment, and one-byte alpha with 1. Pack
    // alignment goes back to GL's default of 4 afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, BytesPerPixel(format) == 4 ? 4 : 1);
    const GLint result = gluScaleImage(ToGl(format), width, height, GL_UNSIGNED_BYTE, pixels, outWidth, outHeight,
                                       GL_UNSIGNED_BYTE, out);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    ClearErrors();
    // gluScaleImage returns 0 on success and a GLU error code otherwise.
    return result == 0;
}

unsigned GenLists(int count)
{
    return glGenLists(count);
}

bool IsList(unsigned name)
{
    return name != 0 && glIsList(name) == GL_TRUE;
}

void DeleteLists(unsigned base, int count)
{
    glDeleteLists(base, count);
    ClearErrors();
}

void NewList(unsigned name)
{
    glNewList(name, GL_COMPILE);
    ClearErrors();
}

void EndList()
{
    glEndList();
    ClearErrors();
}

void CallList(unsigned name)
{
    glCallList(name);
    ClearErrors();
}

namespace {

GLUtesselator* gTessellator = nullptr;
// Vertices the tessellator makes where edges cross; they must live until the polygon ends.
std::deque<GLdouble[3]>* gCombined = nullptr;

void GLAPIENTRY OnBegin(GLenum type)
{
    glBegin(type);
}

void GLAPIENTRY OnVertex(void* data)
{
    glVertex3dv(static_cast<const GLdouble*>(data));
}

void GLAPIENTRY OnEnd()
{
    glEnd();
}

void GLAPIENTRY OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out)
{
    // Copies the crossing point into the current polygon's store and returns its address as the
    // new vertex's data, which then reaches OnVertex.
    gCombined->emplace_back();
    GLdouble* v = gCombined->back();
    v[0] = coords[0];
    v[1] = coords[1];
    v[2] = coords[2];
    *out = v;
}

using Callback = void(GLAPIENTRY*)();

// Made on first use and kept for the program's life. A failed creation returns null and is tried
// again on the next call.
GLUtesselator* Tessellator()
{
    if (gTessellator)
        return gTessellator;
    gTessellator = gluNewTess();
    if (!gTessellator)
        return nullptr;
    // With the normal given as +z, GLU does not compute one from the points; the odd winding rule
    // fills where an odd number of edges encloses a point.
    gluTessNormal(gTessellator, 0, 0, 1);
    gluTessProperty(gTessellator, GLU_TESS_TOLERANCE, 1.0);
    gluTessProperty(gTessellator, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessCallback(gTessellator, GLU_TESS_BEGIN, reinterpret_cast<Callback>(&OnBegin));
    gluTessCallback(gTessellator, GLU_TESS_VERTEX, reinterpret_cast<Callback>(&OnVertex));
    gluTessCallback(gTessellator, GLU_TESS_END, reinterpret_cast<Callback>(&OnEnd));
    gluTessCallback(gTessellator, GLU_TESS_COMBINE, reinterpret_cast<Callback>(&OnCombine));
    return gTessellator;
}

}

void FillPolygon(const float* xy, int count, std::vector<double>& scratch)
{
    GLUtesselator* tess = Tessellator();
    if (!tess || count < 3)
        return;
    // Grown, never shrunk: the buffer is reused by the next polygon.
    if (scratch.size() < std::size_t(count) * 3)
        scratch.resize(std::size_t(count) * 3, 0.0);
    std::deque<GLdouble[3]> combined;
    gCombined = &combined;
    // Set on each call so GLU emits filled primitives instead of outline loops.
    gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
    gluTessBeginPolygon(tess, scratch.data());
    gluTessBeginContour(tess);
    int used = 0;
    for (int i = 0; i < count; ++i) {
        const float x = xy[2 * i];
        const float y = xy[2 * i + 1];
        // GLU would carry a non-finite point into every sum it makes.
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        // `used` counts only finite points, so skipped points leave no gaps in the buffer.
        double* v = scratch.data() + 3 * used++;
        v[0] = x;
        v[1] = y;
        v[2] = 0.0;
        gluTessVertex(tess, v, v);
    }
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    // Cleared once the polygon ends, because `combined` goes out of scope when this function
    // returns.
    gCombined = nullptr;
    ClearErrors();
}

bool CreateFramebuffer(int width, int height, Framebuffer& out)
{
    out = {};
    // The generator pointer stands for the whole table, which LoadEntryPoints installs all
    // together.
    if (!gEntry.genFramebuffers || width <= 0 || height <= 0)
        return false;
    GLint previousTexture = 0;
    // The caller's texture binding is saved and restored around the setup of the new texture.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    GLuint framebuffer = 0;
    gEntry.genFramebuffers(1, &framebuffer);
    gEntry.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gEntry.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = gEntry.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The window is bound again as the target, so creating a buffer does not redirect drawing.
    gEntry.bindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearErrors();
    if (!complete) {
        // An incomplete buffer is deleted together with its texture, leaving `out` empty.
        gEntry.deleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
        return false;
    }
    out = {framebuffer, texture, width, height};
    return true;
}

void DeleteFramebuffer(Framebuffer& buffer)
{
    if (buffer.framebuffer && gEntry.deleteFramebuffers) {
        GLuint f = buffer.framebuffer;
        gEntry.deleteFramebuffers(1, &f);
    }
    if (buffer.texture) {
        GLuint t = buffer.texture;
        glDeleteTextures(1, &t);
    }
    ClearErrors();
    // Reset, so a second delete of the same buffer does nothing.
    buffer = {};
}

void BindFramebuffer(unsigned framebuffer)
{
    if (gEntry.bindFramebuffer)
        gEntry.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void BlitToWindow(const Framebuffer& buffer)
{
    if (!gEntry.blitFramebuffer || !buffer.framebuffer)
        return;
    // The scissor test would clip the blit, so it is turned off for the copy and restored only if
    // it was on before.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    gEntry.bindFramebuffer(GL_READ_FRAMEBUFFER, buffer.framebuffer);
    gEntry.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gEntry.blitFramebuffer(0, 0, buffer.width, buffer.height, 0, 0, buffer.width, buffer.height,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The buffer is bound again for both reading and drawing, so later drawing goes back into it.
    gEntry.bindFramebuffer(GL_FRAMEBUFFER, buffer.framebuffer);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    ClearErrors();
}

void ReadPixels(int x, int y, int width, int height, std::uint32_t* out)
{
    // These are set on every call because ScaleImage changes pack alignment; with 4-byte pixels,
    // alignment 4 adds no row padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
    ClearErrors();
}

}
