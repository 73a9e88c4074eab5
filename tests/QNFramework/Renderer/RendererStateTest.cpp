/*
 * Checks the render-state bookkeeping that LRenderer keeps for each context: the origin, the clip
 * rectangle and the stencil, which are pushed and popped on a saved-state stack, plus the stack of
 * started contexts and the renderer types the factory makes. StateRenderer sends RenderStart and
 * RenderFinish to the base class. Pass starts a fresh Context when it is built and finishes it
 * when it is destroyed, so each test works on the state of one started context. After each push,
 * translate, clip or pop, the values are read straight from the context's state and savedStates.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "QNFramework/Renderer/D3D9/D3D9Renderer.h"
#include "QNFramework/Renderer/Renderer.h"
#include "support/ErrorOf.h"

using namespace QN;

namespace {

// A context with a 100 by 100 rectangle whose GetMaximumSize always answers 1 by 1.
class Context : public LRenderContextInfo {
public:
    Context() : LRenderContextInfo({0, 0, 100, 100}, nullptr, false) {}
    void GetMaximumSize(PointT<int>& out) const override { out = {1, 1}; }
};

// Only the base class's bookkeeping: every drawing operation is empty.
class StateRenderer : public LD3D9Renderer {
public:
    int GetRendererType() override { return 9; }
    // The calls name the LRenderer versions directly, which skips any LD3D9Renderer override, so
    // only the context stack and the state handling run.
    QNRESULT RenderStart(const RCPtr<LRenderContextInfo>& c) override { return LRenderer::RenderStart(c); }
    QNRESULT RenderFinish(const RCPtr<LRenderContextInfo>& c) override { return LRenderer::RenderFinish(c); }
};

using QNTest::ErrorOf;

// The members are built before the constructor body runs, so RenderStart sees both of them. The
// destructor body calls RenderFinish before the two references are released, which keeps start and
// finish paired even when an ASSERT returns early.
struct Pass {
    RCPtr<StateRenderer> renderer = new StateRenderer;
    RCPtr<LRenderContextInfo> context = new Context;
    Pass() { renderer->RenderStart(context); }
    ~Pass() { renderer->RenderFinish(context); }
    RenderState& State() { return context->state; }
};

// The rectangle a context holds when nothing clips it, built from the same constants the renderer
// uses.
const RectT<double> kUnclipped(RenderState::kUnclippedOrigin, RenderState::kUnclippedOrigin,
                               RenderState::kUnclippedSize, RenderState::kUnclippedSize);

}

TEST(RendererState, FreshContextIsUnclippedAndPopDoesNothing)
{
    Pass pass;
    EXPECT_EQ(pass.State().origin, PointT<double>(0, 0));
    EXPECT_EQ(pass.State().clipRect, kUnclipped);
    // Pins the exact double that the origin constant yields, so any change to its value or its
    // type shows up here.
    EXPECT_EQ(pass.State().clipRect.x, -5000000136282112.0);
    // A pop with nothing saved must leave the state as it is, and the translate after it shows
    // that the stack stays empty.
    pass.renderer->PopState();
    pass.renderer->PushTranslate({7, 7}); // no saved state: nothing
    EXPECT_EQ(pass.State().origin, PointT<double>(0, 0));
    EXPECT_TRUE(pass.context->savedStates.empty());
}

TEST(RendererState, PushTranslateRoundsHalvesAwayAndPopRestores)
{
    Pass pass;
    pass.renderer->PushState();
    pass.renderer->SetClipRect({10, 10, 50, 50});
    // 2.5 rounds to 3 and -2.5 rounds to -3. The clip moves the other way, 10 - 3 = 7 and 10 + 3 =
    // 13, so it stays over the same pixels.
    pass.renderer->PushTranslate({2.5, -2.5});
    EXPECT_EQ(pass.State().origin, PointT<double>(3, -3));
    EXPECT_EQ(pass.State().clipRect, RectT<double>(7, 13, 50, 50));
    // This first pop undoes only the translate, which shows that PushTranslate saved a state of
    // its own; the second pop undoes the state saved by PushState.
    pass.renderer->PopState();
    EXPECT_EQ(pass.State().origin, PointT<double>(0, 0));
    EXPECT_EQ(pass.State().clipRect, RectT<double>(10, 10, 50, 50));
    pass.renderer->PopState();
    EXPECT_EQ(pass.State().clipRect, kUnclipped);
}

TEST(RendererState, PushClipNestedAndNot)
{
    // In the second case 15.5 - 10 = 5.5, which lands at 5 with the width kept at 5. In the last
    // case the area 10.4, 19.6 gives the origin 10, 20, and the clip 1.5, 2.5 becomes 1, 2 without
    // being shifted.
    struct Case {
        RectT<double> area;
        RectT<double> clip;
        bool nested;
        PointT<double> origin;
        RectT<double> clipRect;
    } cases[] = {
        // Nested: clip within the area and the current clip, then relative to the new origin.
        {{10, 20, 30, 40}, {0, 0, 100, 100}, true, {10, 20}, {0, 0, 30, 40}},
        {{10, 20, 30, 40}, {15.5, 25.5, 5, 5}, true, {10, 20}, {5, 5, 5, 5}},
        {{10, 20, 30, 40}, {200, 200, 5, 5}, true, {10, 20}, {190, 180, 0, 0}}, // outside: empty
        // Not nested: the area is absolute, the clip is taken as it is.
        {{10.4, 19.6, 30, 40}, {1.5, 2.5, 3, 3}, false, {10, 20}, {1, 2, 3, 3}},
    };
    // Each case gets a fresh Pass, so it starts from the unclipped state and its single pop must
    // return there.
    for (const Case& c : cases) {
        Pass pass;
        pass.renderer->PushClip(c.area, c.clip, nullptr, c.nested);
        EXPECT_EQ(pass.State().origin, c.origin);
        EXPECT_EQ(pass.State().clipRect, c.clipRect) << c.clip.x;
        pass.renderer->PopState();
        EXPECT_EQ(pass.State().origin, PointT<double>(0, 0));
        EXPECT_EQ(pass.State().clipRect, kUnclipped);
    }
}

TEST(RendererState, OffsetsThatAreNotNumbersLeaveTheOriginAlone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Pass pass;
    pass.renderer->PushState();
    // A NaN or infinite coordinate discards the whole offset, including its finite part.
    pass.renderer->Translate({nan, 1});
    EXPECT_EQ(pass.State().origin, PointT<double>(0, 0));
    pass.renderer->PushTranslate({4, inf});
    EXPECT_EQ(pass.State().origin, PointT<double>(0, 0));
    pass.renderer->PushClip({nan, 2, 5, 5}, {0, 0, 5, 5}, nullptr, true);
    EXPECT_EQ(pass.State().origin, PointT<double>(0, 0));
    // Three pushes came before these two pops. The final pop below brings the origin back to 0, 0,
    // which only holds if the rejected PushTranslate and PushClip each still saved a state.
    pass.renderer->PopState();
    pass.renderer->PopState();
    pass.renderer->Translate({5, 6});
    EXPECT_EQ(pass.State().origin, PointT<double>(5, 6));
    pass.renderer->PopState();
    EXPECT_EQ(pass.State().origin, PointT<double>(0, 0));
    EXPECT_EQ(pass.State().clipRect, kUnclipped);
}

TEST(RendererState, NestedStencilsAreReplacedAndRestored)
{
    Pass pass;
    RCPtr<LStencil> first = new LStencil({4, 5});
    RCPtr<LStencil> second = new LStencil({6, 7});
    pass.renderer->PushClip({0, 0, 10, 10}, {0, 0, 10, 10}, first, true);
    EXPECT_EQ(pass.State().stencil, first);
    EXPECT_EQ(pass.State().stencilActive, 1);
    // Inside the first stencil the second one is not installed as given: the state holds a
    // different stencil object that has the second one's size.
    pass.renderer->PushClip({0, 0, 10, 10}, {0, 0, 10, 10}, second, true);
    ASSERT_TRUE(pass.State().stencil);
    EXPECT_NE(pass.State().stencil, second);
    EXPECT_EQ(pass.State().stencil->GetSize(), PointT<int>(6, 7));
    // Each pop brings back the stencil and the active count that were saved at its push.
    pass.renderer->PopState();
    EXPECT_EQ(pass.State().stencil, first);
    EXPECT_EQ(pass.State().stencilActive, 1);
    pass.renderer->PopState();
    EXPECT_TRUE(pass.State().stencil.IsNull());
    EXPECT_EQ(pass.State().stencilActive, 0);
}

TEST(RendererState, ContextStackChecksBeforeChanging)
{
    RCPtr<StateRenderer> renderer = new StateRenderer;
    RCPtr<LRenderContextInfo> a = new Context;
    RCPtr<LRenderContextInfo> b = new Context;
    // Errors are raised before anything changes. A null context, and a finish with no matching
    // start, leave the stack empty, as the later depth of 2 shows.
    EXPECT_EQ(ErrorOf([&] { renderer->RenderStart(nullptr); }),
              "Runtime Error : Render context is NULL : QN::LRenderer::RenderStart : Renderer\\Renderer : Line 231");
    EXPECT_EQ(ErrorOf([&] { renderer->RenderFinish(a); }),
              "Runtime Error : RenderFinish context does not match RenderStart context : "
              "QN::LRenderer::RenderFinish : Renderer\\Renderer : Line 250");
    renderer->RenderStart(a);
    renderer->RenderStart(b);
    // A context already on the stack cannot be started again, and a finish must name the top
    // context, which is b here.
    EXPECT_NE(ErrorOf([&] { renderer->RenderStart(a); }).find("Render context reentered."), std::string::npos);
    EXPECT_NE(ErrorOf([&] { renderer->RenderFinish(a); }), "");
    EXPECT_EQ(renderer->GetContextDepth(), 2);
    EXPECT_EQ(renderer->RenderFinish(b), S_OK);
    EXPECT_EQ(renderer->RenderFinish(a), S_OK);
    EXPECT_EQ(renderer->GetContextDepth(), 0);
    // Once finished, the stack no longer holds a reference to a.
    EXPECT_EQ(a->GetRefCount(), 1);
}

TEST(RendererFactory, TypesAndThePlaceholder)
{
    RCPtr<LRenderer> renderer;
    // Type 3 is refused, and the out reference is left null.
    EXPECT_EQ(ErrorOf([&] { LRenderer::Create(renderer, 3, {}, nullptr); }),
              "Domain Error : QN::LRenderer::Create : Renderer\\Renderer : Line 116");
    EXPECT_TRUE(renderer.IsNull());

    // Type 2 gives a renderer that measures nothing and keeps the metric arguments' sum at 7 + 8 +
    // 9 = 24. It makes contexts whose maximum size is zero, accepts a null context, and answers
    // E_NOTIMPL when asked to draw contexts.
    LRenderer::Create(renderer, 2, {}, nullptr);
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->GetRendererType(), 2);
    RectT<float> box{1, 1, 1, 1};
    EXPECT_EQ(renderer->MeasureText(box, L"text", nullptr), RectT<float>());
    int line = 7, ascent = 8, descent = 9;
    EXPECT_EQ(renderer->GetFontMetrics(nullptr, line, ascent, descent), S_OK);
    EXPECT_EQ(line + ascent + descent, 24);
    RCPtr<LRenderContextInfo> context;
    EXPECT_EQ(renderer->InitRenderContextInfo({0, 0, 5, 5}, nullptr, true, context), S_OK);
    PointT<int> size{1, 1};
    context->GetMaximumSize(size);
    EXPECT_EQ(size, PointT<int>(0, 0));
    EXPECT_EQ(renderer->RenderStart(nullptr), S_OK);
    renderer->PushState();
    renderer->PushTranslate({1, 1});
    renderer->PopState();
    EXPECT_EQ(renderer->RenderFinish(nullptr), S_OK);
    EXPECT_EQ(renderer->DrawRenderContext(context, {}), E_NOTIMPL);
    EXPECT_EQ(renderer->DrawRenderContextRect(context, {}, {}), E_NOTIMPL);
}
