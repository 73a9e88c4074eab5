#pragma once
// Shared by the GL renderer tests: a hidden GL window per fixture (GLWindow.h) and a renderer
// with one context whose back buffer the tests read. Without a display or GL the tests say so
// and skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GLWindow.h"

namespace GLTest {

// A renderer over a hidden GL window and one context of the window's size.
class GLFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override
    {
        window = std::make_unique<GLWindow>(kWidth, kHeight);
        if (!window->IsOpen())
            GTEST_SKIP() << "no display to open a GL window on";
        std::string error;
        if (window->CreateGLContext(error) != QN::IGLPresentTarget::ContextResult::Made)
            GTEST_SKIP() << "no GL context: " << error;
        window->ReleaseGLCurrent();
        QN::RCPtr<QN::LRenderer> made;
        QN::LRenderer::Create(made, QN::kRendererOpenGL, {0, 0, kWidth, kHeight}, window.get());
        renderer = QN::RCPtr<QN::LGLRenderer>::DynamicCast(made);
        renderer->InitRenderContextInfo({0, 0, kWidth, kHeight}, window.get(), false, context);
    }
    void TearDown() override
    {
        context = nullptr;
        renderer = nullptr;
        window.reset();
    }

    QN::RCPtr<QN::LRenderContextInfo> MakeContext(int width, int height, bool offscreen)
    {
        QN::RCPtr<QN::LRenderContextInfo> made;
        renderer->InitRenderContextInfo({0, 0, width, height}, window.get(), offscreen, made);
        return made;
    }
    void Start() { renderer->RenderStart(context); }
    void Finish() { renderer->RenderFinish(context); }
    std::vector<std::uint32_t> Read(const QN::RCPtr<QN::LRenderContextInfo>& from)
    {
        return renderer->ReadBackBuffer(from, {0, 0, from->viewport.width, from->viewport.height});
    }
    std::vector<std::uint32_t> Read() { return Read(context); }
    std::uint32_t Pixel(int x, int y) { return renderer->ReadBackBuffer(context, {x, y, 1, 1}).at(0); }
    // The pixels of `pixels` (width kWidth) that differ from `blank`, as a bounding box and count.
    struct Changed {
        int count = 0;
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    };
    static Changed Diff(const std::vector<std::uint32_t>& pixels, int width, std::uint32_t blank = 0)
    {
        Changed c;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            if (pixels[i] == blank)
                continue;
            const int x = int(i % std::size_t(width));
            const int y = int(i / std::size_t(width));
            ++c.count;
            c.left = std::min(c.left, x);
            c.top = std::min(c.top, y);
            c.right = std::max(c.right, x);
            c.bottom = std::max(c.bottom, y);
        }
        return c;
    }

    // Where a text drawn over white put its ink.
    static Changed Ink(const std::vector<std::uint32_t>& pixels) { return Diff(pixels, kWidth, 0xFFFFFFFFu); }

    std::unique_ptr<GLWindow> window;
    QN::RCPtr<QN::LGLRenderer> renderer;
    QN::RCPtr<QN::LRenderContextInfo> context;
};

}
