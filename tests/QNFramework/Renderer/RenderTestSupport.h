#pragma once
// Shared by the renderer tests: PNG fixtures made on the fly, pinned fonts, pixel helpers, and
// a window image to render into.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Cairo/Png.h"
#include "Platform/Resources/EmbeddedResources.h"
#include "QNFramework/Renderer/Gdi/GDIRenderer.h"

namespace RenderTest {

inline std::string ScratchPath(const std::string& name)
{
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/tmp") + "/" + name;
}

// A PNG of the given straight pixels, as a file and as bytes.
inline std::string WritePng(const std::string& name, const std::vector<std::uint32_t>& pixels, int width, int height)
{
    const std::string path = ScratchPath(name);
    Platform::Cairo::WritePngFile(path.c_str(), pixels.data(), width, height, width);
    return path;
}

inline std::vector<char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void RegisterPng(const std::string& resourceName, const std::vector<std::uint32_t>& pixels, int width,
                        int height)
{
    const std::vector<char> bytes = ReadFile(WritePng("resource.png", pixels, width, height));
    Platform::Resources::Register("GDIPLUS", resourceName, bytes.data(), bytes.size());
}

// A width x height image whose pixel (x, y) is f(x, y).
template <class F>
std::vector<std::uint32_t> Pattern(int width, int height, F f)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(f(x, y));
    return pixels;
}

// The folder of these tests. A compiler cache may record this file's path relative to the
// build folder the compiler ran in, which is the parent of the programs' bin folder.
inline std::filesystem::path TestFolder()
{
    const std::filesystem::path file(__FILE__);
    if (file.is_absolute())
        return file.parent_path();
    const std::filesystem::path build = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    return (build / file).lexically_normal().parent_path();
}

// Fonts come from fonts-dejavu-core only, through the fontconfig file next to these tests.
struct PinFonts {
    PinFonts() { setenv("FONTCONFIG_FILE", (TestFolder() / "fonts.conf").c_str(), 1); }
};

inline std::filesystem::path GoldenFolder()
{
    return TestFolder() / "golden";
}

// A renderer, a window image and one context of the given size, with whole-window passes.
struct Window {
    QN::RCPtr<QN::LGDIRenderer> renderer = new QN::LGDIRenderer;
    QN::LImagePresentTarget target;
    QN::RCPtr<QN::LRenderContextInfo> context;

    Window(int width, int height, bool offscreen = false) : target(width, height)
    {
        renderer->InitRenderContextInfo({0, 0, width, height}, &target, offscreen, context);
    }
    QN::LGDIRenderContextInfo& Gdi() const { return static_cast<QN::LGDIRenderContextInfo&>(*context); }
    void Start(const QN::RegionEdges& dirty)
    {
        context->dirtyRegion.Clear();
        context->dirtyRegion.AddRect(dirty);
        renderer->RenderStart(context);
    }
    void StartWhole() { Start({0, 0, context->viewport.width, context->viewport.height}); }
    void Finish() { renderer->RenderFinish(context); }
    std::uint32_t Pixel(int x, int y) const { return Gdi().GetCanvas()->GetPixel(x, y); }
    std::uint32_t Shown(int x, int y) const { return target.GetImage().GetPixel(x, y); }
};

}
