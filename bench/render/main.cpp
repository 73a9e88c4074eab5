// One frame of a window like the updater's (400 x 311: background image, six labels, five
// buttons, a progress bar) drawn through the 2D renderer into a back buffer and presented to an
// image. Prints milliseconds per frame and C++ allocations per frame once the caches are warm.
// Then the same frame through the GL renderer (type 0) into a hidden GL window, with FreeType
// measuring text as the program installs it for a GL window (milliseconds per frame, each frame
// shown with a swap, and C++ allocations per frame).
// Then the GL renderer's text: the scan of the font files fontconfig lists, as the first GL
// renderer makes it, and 20 short texts a frame measured and drawn into a hidden GL window
// with a warm glyph atlas (microseconds per glyph, atlas uploads); without a display or GL that
// part says so and is skipped.
// Usage: bench_render [frames [image.png]]   (default 500 frames; the image is the last frame)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "../../tests/QNFramework/Renderer/OpenGL/GLWindow.h"
#include "QNFramework/Renderer/FontRenderer/FontFileInfo.h"
#include "QNFramework/Renderer/FontRenderer/FreetypeMeasurer.h"
#include "QNFramework/Renderer/MeasurementRenderer.h"
#include "QNFramework/Renderer/Gdi/GDIRenderer.h"
#include "support/AllocationCounter.h"

using namespace QN;

// Mesa's software rasteriser keeps its threads until the library is unloaded at exit, and the leak
// check's thread-stopping tracer, run at the same time, now and then crashes on them ("Tracer
// caught signal 11"). This program times drawing; the renderers' leaks are checked by their tests.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

// Without a sanitizer (which owns malloc itself) every malloc, calloc and realloc of the
// process is counted too, Cairo's, Pango's and GLib's included.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
std::atomic<long> gMallocs{0};
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t size)
{
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size)
{
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}
long MallocCount() { return gMallocs.load(); }
#else
long MallocCount() { return -1; }
#endif

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 311;
// The window's frame has one target, in this program and in bench_window, whose frame adds the
// control tree around the same drawing.
constexpr double kTargetFrameMs = 1.0;

RCPtr<LBitmap> MakeBackground()
{
    RCPtr<LBitmap> bitmap = LBitmap::CreateFilledBitmap({kWidth, kHeight}, {});
    LBitmapData data(bitmap, LBitmapData::kReadWrite, nullptr);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            *data.GetPixelAddress(x, y) = 0xFF000000u | std::uint32_t(x * 255 / kWidth) << 16 |
                                          std::uint32_t(y * 255 / kHeight) << 8 | 0x60;
    return bitmap;
}

// Three button states side by side, 30 x 24 each.
RCPtr<LBitmap> MakeButtonSheet()
{
    RCPtr<LBitmap> sheet = LBitmap::CreateFilledBitmap({90, 24}, {});
    LBitmapData data(sheet, LBitmapData::kReadWrite, nullptr);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 90; ++x)
            *data.GetPixelAddress(x, y) = (y == 0 || y == 23 || x % 30 == 0 || x % 30 == 29)
                                              ? 0xFF303030u
                                              : 0xF0000000u | std::uint32_t(0xC0 + x / 30 * 0x10) * 0x010101u;
    return sheet;
}

struct Scene {
    RCPtr<LBitmap> background = MakeBackground();
    RCPtr<LBitmap> sheet = MakeButtonSheet();
    RCPtr<LBitmap> buttonFace[3] = {sheet->CreateSubBitmap(0, 0, 30, 24), sheet->CreateSubBitmap(30, 0, 30, 24),
                                    sheet->CreateSubBitmap(60, 0, 30, 24)};
    RCPtr<LFont> labelFont = LFont::GetFont(L"Tahoma", 8.25f, 0);
    RCPtr<LFont> titleFont = LFont::GetFont(L"Tahoma", 11.0f, kFontBold);
    WString labels[6] = {L"Tolvar Firmware Updater", L"Device:", L"Tolvar (USB MIDI)", L"Firmware on device: 1.0.8",
                         L"Firmware file: 1.0.9", L"Ready to update. Do not unplug the keyboard."};
    WString buttons[5] = {L"Update", L"Rescan", L"Browse...", L"Restart", L"Exit"};
    PolylineT<float> tick;
    double progress = 0;

    Scene() { tick.SetPoints({{0, 0}, {4, 4}, {10, -4}}); }

    void Draw(LRenderer& r)
    {
        const ColorT<float> text(0.1f, 0.1f, 0.1f, 1), frame(0.2f, 0.2f, 0.3f, 1), bar(0.2f, 0.6f, 0.25f, 1);
        r.PushState();
        r.DrawBitmap(background, {0, 0, kWidth, kHeight}, ResizeType::Stretch);
        for (int i = 0; i < 6; ++i) {
            const RectT<double> area(16, 16 + 26.0 * i, 368, 20);
            r.PushClip(area, area, nullptr, true);
            r.DrawText(labels[i], i == 0 ? titleFont : labelFont, {0, 2}, text);
            r.PopState();
        }
        for (int i = 0; i < 5; ++i) {
            const RectT<double> area(16 + 74.0 * i, 270, 68, 26);
            r.PushClip(area, area, nullptr, true);
            r.DrawBitmap(buttonFace[i == 0 ? 1 : 0], {0, 0, 68, 26}, ResizeType::Stretch);
            r.DrawText(buttons[i], labelFont, {10, 6}, text);
            if (i == 0)
                r.DrawLines(tick, frame, {54, 12}, {1, 1}, true);
            r.PopState();
        }
        const RectT<double> barArea(16, 236, 368, 18);
        r.PushClip(barArea, barArea, nullptr, true);
        r.FillRect({0, 0, 368, 18}, ColorT<float>(1, 1, 1, 0.8f), true);
        r.FillRect({2, 2, int(364 * progress), 14}, bar, true);
        r.DrawRect({0, 0, 367, 17}, frame, 1);
        r.PopState();
        r.PopState();
        progress = progress >= 1.0 ? 0.0 : progress + 0.01;
    }
};

// A GL renderer with one window context over a hidden GL window of the updater's size; null, with
// the reason printed, where no display, GL context or renderer can be had.
RCPtr<LGLRenderer> MakeGLRenderer(GLTest::GLWindow& window, RCPtr<LRenderContextInfo>& context, const char* part)
{
    if (!window.IsOpen()) {
        std::printf("%s: skipped: no display to open a GL window on\n", part);
        return nullptr;
    }
    std::string error;
    if (window.CreateGLContext(error) != IGLPresentTarget::ContextResult::Made) {
        std::printf("%s: skipped: no GL context (%s)\n", part, error.c_str());
        return nullptr;
    }
    window.ReleaseGLCurrent();
    RCPtr<LGLRenderer> renderer;
    try {
        RCPtr<LRenderer> made;
        LRenderer::Create(made, kRendererOpenGL, {0, 0, kWidth, kHeight}, &window);
        renderer = RCPtr<LGLRenderer>::DynamicCast(made);
        if (renderer)
            renderer->InitRenderContextInfo({0, 0, kWidth, kHeight}, &window, false, context);
    } catch (const std::exception& e) {
        std::printf("%s: skipped: the GL renderer could not be made (%s)\n", part, e.what());
        return nullptr;
    }
    if (!renderer || !context) {
        std::printf("%s: skipped: no GL renderer\n", part);
        return nullptr;
    }
    return renderer;
}

// The 2D run's frame on the GL renderer, measured by FreeType as the program's GL window is
// (without it every text's ascent is 0 and the labels are drawn a line too high).
void BenchGLFrame(int frames)
{
    SetDefaultMeasurementRenderer(RCPtr<LMeasurementRenderer>(new LFreetypeMeasurer));
    {
        GLTest::GLWindow window(kWidth, kHeight);
        RCPtr<LRenderContextInfo> context;
        const RCPtr<LGLRenderer> renderer = MakeGLRenderer(window, context, "render (GL frame)");
        if (renderer) {
            Scene scene;
            context->dirtyRegion.AddRect(0, 0, kWidth, kHeight);
            auto frame = [&] {
                renderer->RenderStart(context);
                scene.Draw(*renderer);
                renderer->RenderFinish(context);
            };
            for (int i = 0; i < 3; ++i) // the textures, lists and glyphs made
                frame();
            const int swapsBefore = window.swaps;
            const long before = BenchSupport::AllocationCount();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < frames; ++i)
                frame();
            const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
            const long allocations = BenchSupport::AllocationCount() - before;
            std::printf("render (GL frame): %d frames of %d x %d, %.3f ms per frame (target < %.1f), %.2f allocations "
                        "per frame (target 0), %d swaps\n",
                        frames, kWidth, kHeight, elapsed.count() / frames, kTargetFrameMs, double(allocations) / frames,
                        window.swaps - swapsBefore);
        }
        context = nullptr;
    }
    SetDefaultMeasurementRenderer(nullptr);
}

// The times the font files are scanned, in milliseconds: the first in the process, as a GL
// window's start-up makes it, and the fastest of four more.
void BenchFontScan()
{
    using Ms = std::chrono::duration<double, std::milli>;
    double first = 0, fastest = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        LFontFileInfo::ScanFontFolder();
        const double took = Ms(std::chrono::steady_clock::now() - start).count();
        if (i == 0)
            first = took;
        else
            fastest = std::min(fastest, took);
    }
    std::printf("render (GL): font scan of the fonts.conf font set, %d families: %.2f ms the first time, %.2f ms "
                "again (target < 20)\n",
                LFontFileInfo::GetFamilyCount(), first, fastest);
}

int AtlasUploads(LGLRenderer& renderer, const RCPtr<LFont>& font)
{
    LGLGlyphRenderer& glyphs = *renderer.GetGlyphRenderer();
    glyphs.BeginFont(font, 0);
    const int uploads = glyphs.GetCurrentFont() ? glyphs.GetCurrentFont()->GetUploads() : -1;
    glyphs.EndFont();
    return uploads;
}

// `count` short texts, each measured and then drawn, into a hidden GL window of the updater's
// size, once every text's glyphs are in the atlas.
void BenchGLText(int count)
{
    GLTest::GLWindow window(kWidth, kHeight);
    RCPtr<LRenderContextInfo> context;
    const RCPtr<LGLRenderer> renderer = MakeGLRenderer(window, context, "render (GL)");
    if (!renderer)
        return;

    const RCPtr<LFont> font = LFont::GetFont(L"DejaVu Sans", 8.25f, 0);
    std::vector<WString> texts;
    for (int i = 0; i < 48; ++i) {
        const std::wstring text = L"Block " + std::to_wstring(i + 1) + L" of 48";
        texts.emplace_back(text.c_str());
    }
    for (const wchar_t* text : {L"EXIT", L"NEXT", L"RESTART", L"UPDATE FIRMWARE", L"1.0.9", L"Tolvar", L"42%",
                                L"Time Remaining: 00:12"})
        texts.emplace_back(text);
    const ColorT<float> colour(0.1f, 0.1f, 0.1f, 1);
    long glyphs = 0;
    auto pass = [&](int first, int end) {
        renderer->RenderStart(context);
        for (int i = first; i < end; ++i) {
            const WString& text = texts[std::size_t(i) % texts.size()];
            RectT<float> box;
            renderer->MeasureText(box, text, font);
            renderer->DrawText(text, font, {(i * 37) % (kWidth - 100), (i * 13) % (kHeight - 16)}, colour);
            glyphs += text.GetLength();
        }
        renderer->RenderFinish(context);
    };
    // Warm: every glyph in the atlas, the atlas uploaded, and the driver's first pass of this
    // size (its shaders and buffers) behind it.
    constexpr int kTextsPerPass = 500;
    pass(0, std::max(kTextsPerPass, int(texts.size())));
    const int warmUploads = AtlasUploads(*renderer, font);
    glyphs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int first = 0; first < count; first += kTextsPerPass)
        pass(first, std::min(count, first + kTextsPerPass));
    const auto elapsed = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start);
    std::printf("render (GL): %d texts measured and drawn, %ld glyphs: %.3f us per glyph (target < 2), %d atlas "
                "uploads once warm (target 0)\n",
                count, glyphs, glyphs ? elapsed.count() / double(glyphs) : 0.0,
                AtlasUploads(*renderer, font) - warmUploads);
    context = nullptr;
}

}

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    RCPtr<LGDIRenderer> renderer = new LGDIRenderer;
    LImagePresentTarget window(kWidth, kHeight);
    RCPtr<LRenderContextInfo> context;
    if (renderer->InitRenderContextInfo({0, 0, kWidth, kHeight}, &window, false, context) != S_OK) {
        std::fprintf(stderr, "no render context\n");
        return 1;
    }
    Scene scene;
    context->dirtyRegion.AddRect(0, 0, kWidth, kHeight);
    auto frame = [&] {
        renderer->RenderStart(context);
        scene.Draw(*renderer);
        renderer->RenderFinish(context);
    };
    for (int i = 0; i < 3; ++i) // warm the caches
        frame();

    const long before = BenchSupport::AllocationCount();
    const long mallocsBefore = MallocCount();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        frame();
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    const long allocations = BenchSupport::AllocationCount() - before;
    const long mallocs = MallocCount() - mallocsBefore;

    std::printf("render: %d frames of %d x %d, %.3f ms per frame (target < %.1f), %.2f allocations per frame "
                "(target 0), presented %d rectangles\n",
                frames, kWidth, kHeight, elapsed.count() / frames, kTargetFrameMs, double(allocations) / frames,
                window.GetPresentedCount());
    if (mallocsBefore >= 0)
        std::printf("render: %.2f mallocs per frame, the drawing libraries included\n", double(mallocs) / frames);
    if (argc > 2 && !window.GetImage().WritePng(argv[2])) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }

    BenchGLFrame(frames);
    BenchFontScan();
    BenchGLText(20 * frames); // 10,000 texts by default
    return 0;
}
