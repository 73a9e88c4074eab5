// Drawing a control tree into an offscreen back buffer: looks per opacity, children per shown
// look, hooks per dirty rectangle, the list of controls drawn on top; invalidation narrowed by
// clipping ancestors; switching looks, regions, pictures and text parts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "ControlTestHarness.h"
#include "QNFramework/Renderer/AutoClip.h"
#include "QNFramework/Renderer/RenderTestSupport.h"
#include "support/ErrorOf.h"

namespace ControlBaseTest {
namespace {

// The colours are ARGB words with full alpha, compared directly with what Pixel() reads back; a
// Pixel() of 0u is where nothing was drawn.
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;

// A one-by-one part, stretched and painted by a solid colorizer, so whatever rectangle it is laid
// on comes out as the single colour `argb`. `alpha` is handed on as the part's opacity.
RCPtr<LVisualPartDescriptor> Fill(std::uint32_t argb, float alpha = 1.0f)
{
    const RCPtr<LColorizer> colorizer =
        LColorizer::Create(L"fill", ColorType::Solid, ColorT<float>::FromARGB(argb), {}, 0, 0, 0, 0);
    return LVisualPartDescriptor::CreateWithSize(L"fill", colorizer, 1, 1, ResizeType::Stretch, alpha, {});
}

// A look filled with one colour, its client area inset by `inset` on every side.
RCPtr<LLook> FilledLook(std::uint32_t argb, int inset = 0, float alpha = 1.0f)
{
    RCPtr<LLookDescriptor> descriptor = LLookDescriptor::Create(L"filled");
    // All four sides are docked, with offsets inset, inset, -inset, -inset, so the client part is
    // pulled in from each edge. For example, inset 5 on the 40x30 root gives a client area from
    // (5,5) to (35,25); the first drawing test relies on this at pixels 34 and 36.
    constexpr int all = LDockedPart::kLeft | LDockedPart::kTop | LDockedPart::kRight | LDockedPart::kBottom;
    descriptor->SetClientPart(
        LDockedPart::Create(Fill(argb, alpha), all, inset, inset, -inset, -inset, false, 0, false, 0));
    return LLook::Create(descriptor, false);
}

// Counts its drawing and keeps the clip its hooks ran under.
class CountingControl : public LControl {
public:
    using LControl::LControl;
    // Counts every call, then hands on to LControl::Draw, so counting never changes what is drawn
    // or which children are listed.
    QNRESULT Draw(const RCPtr<LRenderer>& renderer, const LRegion& dirty, RCPtrArray<LControl, 1, 0>& unclipped,
                  bool unclippedPass) override
    {
        ++draws;
        return LControl::Draw(renderer, dirty, unclipped, unclippedPass);
    }
    // Records the clip rectangle of the renderer's current context each time the hook runs. With
    // three dirty rectangles, three entries are expected.
    QNRESULT PreDraw(const RCPtr<LRenderer>& renderer) override
    {
        preClips.push_back(renderer->GetCurrentContext()->state.clipRect);
        return S_OK;
    }
    // Records the same rectangle after drawing. If this list equals preClips, each
    // PreDraw/PostDraw pair ran under one clip.
    QNRESULT PostDraw(const RCPtr<LRenderer>& renderer) override
    {
        postClips.push_back(renderer->GetCurrentContext()->state.clipRect);
        return S_OK;
    }

    // What a new description with fewer looks leaves: the opacities stay.
    void DropLastLook() { mLooks.RemoveLastItem(nullptr); }

    // Counts only the normal pass that goes through Draw; tests reset it to zero by hand between
    // paints.
    int draws = 0;
    std::vector<RectT<double>> preClips;
    std::vector<RectT<double>> postClips;
};

// Each test gets a fresh fake root window and a 40x30 root that shows one blue look. Drawing goes
// into a 40x30 offscreen buffer, `out`.
class ControlDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window is registered with the services before the root is built. The root is given
        // its look and shown before it becomes the window's root control.
        window = FakeRootWindow::Create();
        services.mainWindow = window;
        root = Counting(L"root", LayoutAt(0, 0, 40, 30), nullptr);
        root->AddLook(FilledLook(kBlue));
        root->SetLook(0);
        window->SetRootControl(root);
    }
    void TearDown() override
    {
        // The root is closed while it is still attached, and only then is the window's root
        // cleared.
        root->Close();
        window->SetRootControl(nullptr);
    }

    // Builds a control through a descriptor whose create function makes a CountingControl. The
    // static_cast back is only valid because of that create function.
    RCPtr<CountingControl> Counting(const wchar_t* name, const RCPtr<LLayoutDescriptor>& layout,
                                    const RCPtr<LControl>& parent)
    {
        RCPtr<LControlDescriptor> d = Describe(name, layout);
        d->SetCreateFunction(&CreateControlOfClass<CountingControl>);
        RCPtr<LControl> made = Make(d, parent);
        return RCPtr<CountingControl>(static_cast<CountingControl*>(made.Get()));
    }

    RCPtr<CountingControl> Loose(const wchar_t* name, const RCPtr<LLayoutDescriptor>& layout,
                                 const RCPtr<LControl>& parent)
    {
        // Writes into the caller's descriptor, so that layout object also stops clipping to its
        // parent.
        layout->clipToParent = false;
        return Counting(name, layout, parent);
    }

    // One normal pass over the dirty rectangles (window coordinates); the controls listed for
    // the pass on top.
    RCPtrArray<LControl, 1, 0> Paint(std::initializer_list<RegionEdges> dirty = {{0, 0, 40, 30}})
    {
        // The region is cleared first, so each paint covers only the rectangles given now.
        // RegionEdges are edges, not sizes: {20,20,50,50} reaches past the window and ends up as a
        // 20x10 clip.
        out.context->dirtyRegion.Clear();
        for (const RegionEdges& r : dirty)
            out.context->dirtyRegion.AddRect(r);
        out.renderer->RenderStart(out.context);
        RCPtrArray<LControl, 1, 0> unclipped;
        // No renderer state may be left saved after Draw. Every clip or state push inside the tree
        // must be popped before Draw returns.
        EXPECT_EQ(root->Draw(RCPtr<LRenderer>(out.renderer.Get()), out.context->dirtyRegion, unclipped, false), S_OK);
        EXPECT_TRUE(out.context->savedStates.empty());
        out.renderer->RenderFinish(out.context);
        return unclipped;
    }

    FakeServices services;
    RenderTest::Window out{40, 30, true};
    RCPtr<FakeRootWindow> window;
    RCPtr<CountingControl> root;
};

TEST_F(ControlDrawing, LooksChildrenAndClippingShowInThePixels)
{
    // The 30x30 child at (20,15) overhangs the 40x30 root. Red at (39,29) shows the overhang is
    // cut at the window edge; blue at (19,20) and (25,14) marks the child's left and top borders.
    RCPtr<CountingControl> child = Counting(L"child", LayoutAt(20, 15, 30, 30), root);
    child->AddLook(FilledLook(kRed));
    child->SetLook(0);
    Paint();
    EXPECT_EQ(out.Pixel(5, 5), kBlue);
    EXPECT_EQ(out.Pixel(25, 20), kRed);
    EXPECT_EQ(out.Pixel(39, 29), kRed);
    EXPECT_EQ(out.Pixel(19, 20), kBlue);
    EXPECT_EQ(out.Pixel(25, 14), kBlue);

    // Children sit in the client area of the shown look, shifted by the scroll offset, and are
    // clipped to it.
    root->AddLook(FilledLook(kGreen, 5));
    // The inset-5 green look makes the client origin (5,5), so the child lands at window (25,20).
    // Pixel 24 is still green and pixel 25 is red.
    root->SetLook(1);
    Paint();
    EXPECT_EQ(out.Pixel(2, 2), 0u) << "the hidden look draws nothing";
    EXPECT_EQ(out.Pixel(24, 20), kGreen);
    EXPECT_EQ(out.Pixel(25, 20), kRed);
    EXPECT_EQ(out.Pixel(34, 24), kRed);
    EXPECT_EQ(out.Pixel(36, 24), 0u) << "clipped to the client area";
    // Scrolling by (5,5) cancels the client inset. The child moves back to window (20,15), with
    // green just above-left of it.
    root->SetScrollOffset({5, 5});
    Paint();
    EXPECT_EQ(out.Pixel(19, 14), kGreen);
    EXPECT_EQ(out.Pixel(20, 15), kRed);
}

// A framed panel, a child scrolled half out of its client area and a docked-both child that
// ignores the scroll, against a stored image (exact: no text). QN_UPDATE_GOLDEN=1 rewrites it.
TEST_F(ControlDrawing, ATreeMatchesItsGoldenImage)
{
    // Look 1 is inset 3 and is the one shown. The docked-both corner is placed against the control
    // rather than the scrolled content, while the red child is shifted by the offset (4,2).
    root->AddLook(FilledLook(kGreen, 3));
    root->SetLook(1);
    RCPtr<CountingControl> child = Counting(L"child", LayoutAt(10, 8, 30, 12), root);
    child->AddLook(FilledLook(kRed));
    child->SetLook(0);
    RCPtr<LLayoutDescriptor> corner = LayoutAt(0, 0, 6, 6);
    corner->xIsDocked = true;
    corner->yIsDocked = true;
    RCPtr<CountingControl> docked = Counting(L"docked", corner, root);
    docked->AddLook(FilledLook(kBlue, 1));
    docked->SetLook(0);
    root->SetScrollOffset({4, 2});
    Paint();

    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            pixels.push_back(out.Pixel(x, y));
    const std::filesystem::path golden = RenderTest::GoldenFolder() / "control-tree.png";
    // With the variable set, the golden image is rewritten from this run before it is read back,
    // so that run compares against itself and passes.
    if (std::getenv("QN_UPDATE_GOLDEN"))
        Platform::Cairo::WritePngFile(golden.c_str(), pixels.data(), 40, 30, 40);
    Platform::Cairo::StraightImage expected;
    ASSERT_TRUE(Platform::Cairo::DecodePngFile(golden.c_str(), expected)) << golden;
    ASSERT_EQ(expected.pixels.size(), pixels.size());
    // Counts every differing pixel instead of stopping at the first one. The actual image is saved
    // to a scratch file so it can be inspected next to the golden one.
    int differing = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        differing += expected.pixels[i] != pixels[i];
    if (differing) {
        const std::string actual = RenderTest::ScratchPath("control-tree-actual.png");
        Platform::Cairo::WritePngFile(actual.c_str(), pixels.data(), 40, 30, 40);
        ADD_FAILURE() << differing << " pixels differ from " << golden << "; see " << actual;
    }
}

// Both looks are at half opacity, so both are shown. The clipping child is drawn once inside each
// look, making two draws. At zero opacity neither look is shown and the child is not drawn at all.
TEST_F(ControlDrawing, EveryShownLookDrawsTheClippingChildrenOnce)
{
    RCPtr<CountingControl> child = Counting(L"child", LayoutAt(0, 0, 10, 10), root);
    root->AddLook(FilledLook(kGreen));
    ASSERT_EQ(root->SetLookOpacity(0, 0.5f), S_OK);
    ASSERT_EQ(root->SetLookOpacity(1, 0.5f), S_OK);
    Paint();
    EXPECT_EQ(child->draws, 2);

    root->SetLookOpacity(0, 0.0f);
    root->SetLookOpacity(1, 0.0f);
    child->draws = 0;
    Paint();
    EXPECT_EQ(child->draws, 0) << "no shown look: no clipping child";
}

// The three dirty rectangles give three PreDraw/PostDraw pairs. The last rectangle, given by its
// edges {20,20,50,50}, is cut to the window as {20,20,20,10}.
TEST_F(ControlDrawing, EachDirtyRectangleGetsItsOwnHooksUnderItsClip)
{
    Paint({{0, 0, 5, 5}, {10, 0, 15, 5}, {20, 20, 50, 50}});
    ASSERT_EQ(root->preClips.size(), 3u);
    ASSERT_EQ(root->postClips.size(), 3u);
    EXPECT_EQ(root->preClips, root->postClips);
    std::vector<RectT<double>> expected = {{20, 20, 20, 10}, {10, 0, 5, 5}, {0, 0, 5, 5}};
    // Sorted by x, descending, so the check does not depend on the order the region yields its
    // rectangles.
    std::sort(root->preClips.begin(), root->preClips.end(), [](auto& a, auto& b) { return a.x > b.x; });
    EXPECT_EQ(root->preClips, expected);
}

// The root shows two looks, so box is drawn twice, yet loose is listed only once. Nested does not
// appear, because it belongs to loose's own pass. The normal pass never draws loose, so its count
// stays zero.
TEST_F(ControlDrawing, ControlsThatDoNotClipAreListedOnceAndDrawnInTheirOwnPass)
{
    root->AddLook(FilledLook(kGreen));
    root->SetLookOpacity(0, 0.5f);
    root->SetLookOpacity(1, 0.5f);
    RCPtr<CountingControl> box = Counting(L"box", LayoutAt(0, 0, 20, 20), root);
    box->AddLook(FilledLook(kRed));
    box->SetLook(0);
    RCPtr<CountingControl> loose = Loose(L"loose", LayoutAt(15, 15, 10, 10), box);
    RCPtr<CountingControl> nested = Loose(L"nested", LayoutAt(2, 2, 3, 3), loose);
    RCPtrArray<LControl, 1, 0> unclipped = Paint();
    ASSERT_EQ(unclipped.GetCount(), 1) << "nested non-clipping controls come from their own pass";
    EXPECT_EQ(*unclipped.GetAt(0), RCPtr<LControl>(loose));
    EXPECT_EQ(loose->draws, 0);

    RCPtrArray<LControl, 1, 0> list;
    // Misuse is refused with E_INVALIDARG: the non-clipping loose control asked for a normal pass,
    // and the root asked for the unclipped pass.
    EXPECT_EQ(loose->Draw(RCPtr<LRenderer>(out.renderer.Get()), out.context->dirtyRegion, list, false), E_INVALIDARG);
    EXPECT_EQ(root->Draw(RCPtr<LRenderer>(out.renderer.Get()), out.context->dirtyRegion, list, true), E_INVALIDARG);

    // Scrolled out of sight, the box still hands its loose child on; the deep walk that
    // repaints finds the nested one too.
    ASSERT_EQ(box->SetRect({100, 100}, {20, 20}), S_OK);
    unclipped = Paint();
    ASSERT_EQ(unclipped.GetCount(), 1);
    EXPECT_EQ(*unclipped.GetAt(0), RCPtr<LControl>(loose));
    RCPtrArray<LControl, 1, 0> deep;
    EXPECT_EQ(box->CollectUnclippedDescendants(deep, true, false), 2);
    nested->SetVisible(false);
    deep.RemoveAll();
    EXPECT_EQ(box->CollectUnclippedDescendants(deep, true, false), 1);
}

// Look 0 is shown from SetUp, and setting look 1 to opacity 1.0 shows it too, so the child is
// drawn twice. After DropLastLook, look 1's opacity is still stored but has no look behind it, so
// only one draw happens.
TEST_F(ControlDrawing, OpacitiesLeftPastTheLooksDrawNothing)
{
    RCPtr<CountingControl> child = Counting(L"child", LayoutAt(0, 0, 10, 10), root);
    root->AddLook(FilledLook(kGreen));
    root->SetLookOpacity(1, 1.0f);
    Paint();
    EXPECT_EQ(child->draws, 2);
    root->DropLastLook();
    child->draws = 0;
    Paint();
    EXPECT_EQ(child->draws, 1);
}

// Flavour 7 is none that CAutoClip knows. Its constructor throws before pushing anything, so no
// saved state is left on the context. ErrorOf turns the exception into the text compared below.
TEST_F(ControlDrawing, AnUnknownClipFlavourThrowsAndPushesNothing)
{
    out.renderer->RenderStart(out.context);
    ClipSpec spec;
    spec.flavour = 7;
    const std::string text = QNTest::ErrorOf(
        [&] { CAutoClip clip(RCPtr<LRenderer>(out.renderer.Get()), spec); });
    EXPECT_EQ(text, "Runtime Error : Unknown PushClip flavor : QN::CAutoClip::CAutoClip : Renderer\\Renderer : Line 404");
    EXPECT_TRUE(out.context->savedStates.empty());
    out.renderer->RenderFinish(out.context);
}

// ---- invalidation ----

TEST_F(ControlDrawing, InvalidationIsNarrowedByEveryClippingAncestor)
{
    // Box spans window x 10..30 and y 10..20, and inner sits at window (25,15). A clipped 10x10
    // request is cut by box to 5x5; unclipped, it stays 10x10.
    RCPtr<CountingControl> box = Counting(L"box", LayoutAt(10, 10, 20, 10), root);
    RCPtr<CountingControl> inner = Counting(L"inner", LayoutAt(15, 5, 10, 10), box);
    window->invalidated.clear();
    EXPECT_EQ(inner->Invalidate({0, 0, 10, 10}, true), S_OK);
    ASSERT_EQ(window->invalidated.size(), 1u);
    EXPECT_EQ(window->invalidated[0], RectT<int>(25, 15, 5, 5));

    window->invalidated.clear();
    EXPECT_EQ(inner->Invalidate({0, 0, 10, 10}, false), S_OK);
    EXPECT_EQ(window->invalidated.at(0), RectT<int>(25, 15, 10, 10));

    // Outside its parent, or hidden: nothing reaches the window.
    window->invalidated.clear();
    // In inner's coordinates, (6,6) is window (31,21), outside box, so nothing is left and the
    // call answers S_FALSE. A hidden box likewise ends the request before it reaches the window.
    EXPECT_EQ(inner->Invalidate({6, 6, 3, 3}, true), S_FALSE);
    box->SetVisible(false);
    window->invalidated.clear();
    EXPECT_EQ(inner->Invalidate({0, 0, 10, 10}, false), S_FALSE);
    EXPECT_TRUE(window->invalidated.empty());
    box->SetVisible(true);

    // A non-clipping ancestor ends the narrowing.
    box->SetClipToParent(false);
    RCPtr<CountingControl> deep = Counting(L"deep", LayoutAt(0, 0, 100, 100), inner);
    window->invalidated.clear();
    EXPECT_EQ(deep->Invalidate({0, 0, 100, 100}, true), S_OK);
    EXPECT_EQ(window->invalidated.at(0), RectT<int>(25, 15, 100, 100)) << "past box, nothing narrows the request";
    EXPECT_EQ(deep->Invalidate({20, 20, 10, 10}, true), S_FALSE) << "still narrowed below box";
}

// ---- switching looks ----

TEST_F(ControlDrawing, LookOpacitiesAndTheirRepaints)
{
    root->AddLook(FilledLook(kGreen));
    struct Case {
        const char* what;
        float start0, start1;
        int index;
        float opacity;
        bool exclusive;
        QNRESULT result;
        float end0, end1;
        bool repaint;
    } cases[] = {
        {"out of range, not exclusive", 1, 0, 1, 2.0f, false, S_OK, 1, 0, false},
        {"out of range, exclusive: others zeroed", 1, 0, 1, 2.0f, true, S_OK, 0, 0, true},
        {"out of range, exclusive, nothing shown", 0, 0, 1, 2.0f, true, S_OK, 0, 0, false},
        {"NaN is not stored", 0, 0.5f, 1, std::numeric_limits<float>::quiet_NaN(), false, S_OK, 0, 0.5f, false},
        {"a real change", 0, 0.5f, 1, 0.25f, false, S_OK, 0, 0.25f, true},
        {"the same value", 0, 0.5f, 1, 0.5f, false, S_OK, 0, 0.5f, false},
        {"negative index", 1, 0, -1, 1.0f, true, E_INVALIDARG, 1, 0, false},
        {"past the opacities", 1, 0, 2, 1.0f, true, E_INVALIDARG, 1, 0, false},
    };
    for (const Case& c : cases) {
        root->SetLookOpacity(0, c.start0);
        root->SetLookOpacity(1, c.start1);
        window->invalidated.clear();
        EXPECT_EQ(root->SetLookOpacity(c.index, c.opacity, c.exclusive), c.result) << c.what;
        EXPECT_EQ(root->GetLookOpacity(0), c.end0) << c.what;
        EXPECT_EQ(root->GetLookOpacity(1), c.end1) << c.what;
        EXPECT_EQ(!window->invalidated.empty(), c.repaint) << c.what;
    }
    // Index 5 is past the two looks, so it is refused; index 1 is accepted and becomes the current
    // look.
    EXPECT_EQ(root->SetLook(5), E_INVALIDARG);
    EXPECT_EQ(root->SetLook(1), S_OK);
    EXPECT_EQ(root->GetCurrentLookIndex(), 1);
}

// With look 1 the only one shown, an out-of-range GetLook gives look 1. With no look shown, the
// current index is -1, GetLook falls back to look 0, and the control is transparent.
TEST_F(ControlDrawing, GetLookOutOfRangeGivesTheCurrentLookElseTheFirst)
{
    root->AddLook(FilledLook(kGreen));
    root->SetLookOpacity(0, 0.0f);
    root->SetLookOpacity(1, 0.3f);
    EXPECT_EQ(root->GetLook(-1), root->GetLook(1));
    EXPECT_EQ(root->GetLook(9), root->GetLook(1));
    root->SetLookOpacity(1, 0.0f);
    EXPECT_EQ(root->GetCurrentLookIndex(), -1);
    EXPECT_EQ(root->GetLook(-1), root->GetLook(0));
    EXPECT_TRUE(root->IsTransparentAt({5, 5}));
}

TEST_F(ControlDrawing, LookRegionsSplitTheControlBetweenTwoLooks)
{
    root->AddLook(FilledLook(kGreen));
    root->SetLookOpacity(1, 1.0f);
    LRegion left;
    left.AddRect(0, 0, 20, 30);
    window->invalidated.clear();
    // Look 0 takes the left 20 columns and look 1 takes everything but look 0's region. Each call
    // asks for one repaint, so there are two.
    ASSERT_EQ(root->SetLookRegion(0, left), S_OK);
    ASSERT_EQ(root->SetLookRegionExcluding(1, 0), S_OK);
    EXPECT_EQ(window->invalidated.size(), 2u);
    Paint();
    EXPECT_EQ(out.Pixel(5, 5), kBlue);
    EXPECT_EQ(out.Pixel(25, 5), kGreen);

    // Excluding a look's own region: the rest of the control.
    ASSERT_EQ(root->SetLookRegionExcluding(0, 0), S_OK);
    RegionEdges bounds;
    ASSERT_TRUE(root->GetLook(0)->GetRegion().GetBounds(bounds));
    EXPECT_EQ(bounds, RegionEdges({20, 0, 40, 30}));
    // Out-of-range index 7 is applied to the current look and succeeds. The bare control has no
    // looks, so both region calls on it are refused.
    EXPECT_EQ(root->SetLookRegion(7, left), S_OK) << "an index out of range names the current look";
    RCPtr<LControl> bare = MakeAt(L"bare", 0, 0, 5, 5, root);
    EXPECT_EQ(bare->SetLookRegion(0, left), E_INVALIDARG);
    EXPECT_EQ(bare->SetLookRegionExcluding(0, 1), E_INVALIDARG);

    window->invalidated.clear();
    // Clearing empties both regions without asking for a repaint.
    root->ClearLookRegions();
    EXPECT_TRUE(root->GetLook(0)->GetRegion().IsEmpty());
    EXPECT_TRUE(root->GetLook(1)->GetRegion().IsEmpty());
    EXPECT_TRUE(window->invalidated.empty());
}

TEST_F(ControlDrawing, PicturesAndTextPartsOfALook)
{
    root->AddLook(FilledLook(kGreen));
    RCPtr<LBitmap> red = BitmapOf(1, 1, {kRed});
    window->invalidated.clear();
    // Look 1 has opacity 0 and is not shown, so changing its image needs no repaint. Look 0 is
    // shown and gets exactly one repaint.
    EXPECT_EQ(root->SetLookImage(red, ResizeType::Stretch, 1, true), S_OK);
    EXPECT_TRUE(window->invalidated.empty()) << "look 1 is not shown";
    EXPECT_EQ(root->SetLookImage(red, ResizeType::Stretch, 0, true), S_OK);
    EXPECT_EQ(window->invalidated.size(), 1u);
    Paint();
    // The 1x1 red bitmap is stretched over the look, and GetColorAt reads the same red back from
    // look 0.
    EXPECT_EQ(out.Pixel(20, 15), kRed);
    EXPECT_EQ(root->GetColorAt({20, 15}, 0), kRed);

    EXPECT_EQ(root->SetLookImage(RCPtr<LBitmap>(), ResizeType::Stretch, 0, true), S_OK);
    window->invalidated.clear();
    // Removing an image that is already gone answers S_FALSE and asks for no repaint; the blue
    // fill shows again.
    EXPECT_EQ(root->SetLookImage(RCPtr<LBitmap>(), ResizeType::Stretch, 0, true), S_FALSE);
    EXPECT_TRUE(window->invalidated.empty());
    Paint();
    EXPECT_EQ(out.Pixel(20, 15), kBlue);

    RCPtr<LControl> bare = MakeAt(L"bare", 0, 0, 5, 5, root);
    // The bare control has no look, so setting an image or a visual part on it fails with E_FAIL.
    EXPECT_EQ(bare->SetLookImage(red, ResizeType::Stretch, 0, false), E_FAIL);
    EXPECT_EQ(bare->SetLookVisualPart(LVisualPart::CreateFromBitmap(red), 0), E_FAIL);
    // A null part is refused outright.
    EXPECT_EQ(root->SetLookVisualPart(nullptr, 0), E_INVALIDARG);
    window->invalidated.clear();
    RCPtr<LVisualPart> text = LVisualPart::CreateFromBitmap(red);
    // The part becomes look 0's text foreground part, and setting it asks for no repaint.
    EXPECT_EQ(root->SetLookVisualPart(text, 0), S_OK);
    EXPECT_EQ(root->GetLook(0)->GetTextForegroundPart(), text);
    EXPECT_TRUE(window->invalidated.empty());
}

}
}
