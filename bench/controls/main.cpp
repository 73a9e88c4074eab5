// A tree of 200 controls with two looks each (both shown at half opacity), drawn through the 2D
// renderer into a 400 x 311 back buffer. Prints milliseconds per full frame, the area and time
// of a frame after invalidating one control, and C++ allocations per frame once warm; then the
// value controls' drag moves and validation round (ValueControls.cpp), and the text box's and
// the combo box's rounds (EditControls.cpp), their text measured by the same renderer.
// Usage: bench_controls [frames]   (default 300)
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Renderer/Gdi/GDIRenderer.h"
#include "QNFramework/System/ControlFactory.h"
#include "support/AllocationCounter.h"
#include "support/FontconfigLeaks.h"
#include "BenchControls.h"
#include "EditControls.h"
#include "ValueControls.h"

using namespace QN;

namespace {

// Five panels of 80 fill the width and two rows of 155 at y 0 and 155.5 fill the height.
constexpr int kWidth = 400;
constexpr int kHeight = 311;
constexpr int kControls = 200;

// Collects what the controls ask to repaint, as the window's dirty region.
class DirtyWindow final : public LRootWindow {
public:
    static RCPtr<DirtyWindow> Create() { return RCPtr<DirtyWindow>(new DirtyWindow()); }
    // Turns x, y, width, height into edges: {0, 0, 20, 31} becomes AddRect(0, 0, 20, 31).
    // Overriding it collects the invalidations in `dirty` instead of passing them to a real
    // window.
    void Invalidate(const RectT<int>& rect) override { dirty.AddRect(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height); }
    LRegion dirty;
};

RCPtr<LLook> FilledLook(std::uint32_t argb, int inset)
{
    const RCPtr<LColorizer> colorizer =
        LColorizer::Create(L"fill", ColorType::Solid, ColorT<float>::FromARGB(argb), {}, 0, 0, 0, 0);
    RCPtr<LLookDescriptor> descriptor = LLookDescriptor::Create(L"filled");
    constexpr int all = LDockedPart::kLeft | LDockedPart::kTop | LDockedPart::kRight | LDockedPart::kBottom;
    // One stretched fill part docked to all four edges; `inset` offsets it on every side, so inset
    // 0 covers the control and inset 2 leaves a 2-pixel margin.
    descriptor->SetClientPart(LDockedPart::Create(
        LVisualPartDescriptor::CreateWithSize(L"fill", colorizer, 1, 1, ResizeType::Stretch, 1.0f, {}), all, inset,
        inset, -inset, -inset, false, 0, false, 0));
    return LLook::Create(descriptor, false);
}

// Unlike `BenchControls::Make`, this passes `parent` to `CreateControl` rather than linking
// descriptors, so each control is added to an existing control. `index` only picks the color.
RCPtr<LControl> Make(const wchar_t* name, double x, double y, double width, double height,
                     const RCPtr<LControl>& parent, int index)
{
    RCPtr<LControlDescriptor> descriptor = BenchControls::Describe(name, x, y, width, height,
                                                                   &CreateControlOfClass<LControl>, nullptr,
                                                                   L"Framework.Control");
    RCPtr<LControl> control;
    CreateControl(nullptr, control, parent, descriptor);
    // `>>` binds before `|`, so the product (wrapping modulo 2^32) is shifted right 8, leaving its
    // top byte zero; the OR then sets that byte to FF. Index 0 gives 0xFF000000.
    control->AddLook(FilledLook(0xFF000000u | std::uint32_t(index * 2654435761u) >> 8, 0));
    control->AddLook(FilledLook(0x80FFFFFFu, 2));
    control->SetLookOpacity(0, 0.5f);
    control->SetLookOpacity(1, 0.5f);
    return control;
}

}

int main(int argc, char** argv)
{
    // Non-numeric or non-positive arguments become 1, so the per-frame divisions never divide by
    // zero.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    // The same renderer draws the frames here and later measures text for the edit benches.
    RCPtr<LGDIRenderer> renderer = new LGDIRenderer;
    LImagePresentTarget target(kWidth, kHeight);
    RCPtr<LRenderContextInfo> context;
    if (renderer->InitRenderContextInfo({0, 0, kWidth, kHeight}, &target, false, context) != S_OK) {
        std::fprintf(stderr, "no render context\n");
        return 1;
    }
    RCPtr<DirtyWindow> window = DirtyWindow::Create();
    int made = 0;
    // `made++` gives each control a distinct color index and counts it.
    RCPtr<LControl> root = Make(L"root", 0, 0, kWidth, kHeight, nullptr, made++);
    window->SetRootControl(root);
    // Ten panels of 80 x 155, each with a grid of leaves 20 x 31.
    RCPtr<LControl> lastLeaf;
    for (int p = 0; p < 10; ++p) {
        wchar_t name[16];
        std::swprintf(name, 16, L"panel%d", p);
        RCPtr<LControl> panel = Make(name, (p % 5) * 80, (p / 5) * 155.5, 80, 155, root, made++);
        // The bound keeps one slot for each panel still to come. After panel p, made = 1 + 21(p +
        // 1), so panels 0 to 8 each get all 20 leaves (made reaches 190). Panel 9 brings made to
        // 191 and gets only 9 leaves, ending at exactly 200. `lastLeaf` is leaf8 of panel9.
        for (int leaf = 0; leaf < 20 && made < kControls - (9 - p); ++leaf) {
            std::swprintf(name, 16, L"leaf%d", leaf);
            lastLeaf = Make(name, (leaf % 4) * 20, (leaf / 4) * 31, 20, 31, panel, made++);
        }
    }
    // `Draw` takes an `LRenderer`, so this is the GDI renderer through its base type.
    RCPtr<LRenderer> drawer(renderer.Get());
    RCPtrArray<LControl, 1, 0> unclipped;
    auto frame = [&](const LRegion& dirty) {
        context->dirtyRegion = dirty;
        renderer->RenderStart(context);
        // Emptied each frame so every `Draw` starts from an empty list.
        unclipped.RemoveAll();
        root->Draw(drawer, context->dirtyRegion, unclipped, false);
        renderer->RenderFinish(context);
    };
    LRegion whole;
    whole.AddRect(0, 0, kWidth, kHeight);
    // Warm-up frames run before the allocation count and clock are read, so only steady frames are
    // measured.
    for (int i = 0; i < 3; ++i)
        frame(whole);
    const long before = BenchSupport::AllocationCount();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        frame(whole);
    const double full = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long allocations = BenchSupport::AllocationCount() - before;

    // Cleared so the region holds only the next invalidation, not anything left from building the
    // tree.
    window->dirty.Clear();
    lastLeaf->Invalidate({0, 0, 20, 31}, true);
    RegionEdges bounds;
    window->dirty.GetBounds(bounds);
    // Copied so that every timed partial frame redraws the same fixed region.
    const LRegion one = window->dirty;
    for (int i = 0; i < 3; ++i)
        frame(one);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        frame(one);
    const double partial = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    std::printf("controls: %d controls, %d frames of %d x %d, %.3f ms per full frame (target < 1), "
                "%.2f allocations per frame (target 0)\n",
                made, frames, kWidth, kHeight, full / frames, double(allocations) / frames);
    std::printf("controls: one control invalidated -> dirty (%d, %d)-(%d, %d), %.3f ms per frame\n", bounds.left,
                bounds.top, bounds.right, bounds.bottom, partial / frames);
    // The tree is closed and detached before the value benches install their own services.
    root->Close();
    window->SetRootControl(nullptr);
    // Ten steps per frame: 3000 with the default.
    RunValueControlBenches(frames * 10, &BenchSupport::AllocationCount);
    RunEditControlBenches(frames * 10, &BenchSupport::AllocationCount, RCPtr<LMeasurementRenderer>(renderer.Get()));
    return 0;
}
