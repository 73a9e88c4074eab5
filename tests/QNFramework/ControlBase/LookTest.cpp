// Looks: layout for a size, drawing region by region into a back buffer, the label, the colour
// at a point, and every look of the shipped skin drawn without error.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <regex>
#include <string>
#include <vector>

#include "ControlBaseTestSupport.h"
#include "Platform/Resources/EmbeddedResources.h"
#include "QNFramework/ControlBase/Look.h"
#include "QNFramework/Renderer/RenderTestSupport.h"
#include "QNFramework/System/ControlFactory.h"
#include "Resources/BuiltInResources.h"
#include "support/ErrorOf.h"
#include "support/Text.h"

using namespace QN;
using ControlBaseTest::BitmapOf;

// Fontconfig keeps font patterns until exit in ways LeakSanitizer cannot follow.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer calls this function by name at startup and reads its text as suppression
    // rules, one per line.
    return "leak:libfontconfig.so\n";
}

namespace {

// This object is built at namespace scope during static initialisation, which runs before main and
// so before any test.
const RenderTest::PinFonts pinFonts; // before any text is measured

// Colours are 0xAARRGGBB, with alpha in the top byte. This is why tests use `>> 24` to ask whether
// a pixel holds any ink.
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kClear = 0x00000000u;

// These are edge flags, joined with `|` to say which sides of the look a docked part attaches to.
constexpr int kL = LDockedPart::kLeft;
constexpr int kT = LDockedPart::kTop;
constexpr int kR = LDockedPart::kRight;
constexpr int kB = LDockedPart::kBottom;

// Makes a solid part of natural size width x height that stretches to its rectangle. An alpha of 0
// makes a part that takes space but shows nothing.
RCPtr<LVisualPartDescriptor> Fill(std::uint32_t argb, int width = 1, int height = 1, float alpha = 1.0f)
{
    const RCPtr<LColorizer> colorizer =
        LColorizer::Create(L"fill", ColorType::Solid, ColorT<float>::FromARGB(argb), {}, 0, 0, 0, 0);
    return LVisualPartDescriptor::CreateWithSize(L"fill", colorizer, width, height, ResizeType::Stretch, alpha, {});
}

// Docks the part to all four edges with the given offsets and no fixed width or height, which is
// how a client part is laid out.
RCPtr<LDockedPart> Client(const RCPtr<LVisualPartDescriptor>& part, int left, int top, int right, int bottom)
{
    return LDockedPart::Create(part, kL | kT | kR | kB, left, top, right, bottom, false, 0, false, 0);
}

// The fields are named so that cases can set only what they need with designated initialisers. The
// defaults mean no edges, no offsets and the part's natural size.
struct Docking {
    int edges = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool hasWidth = false;
    int width = 0;
    bool hasHeight = false;
    int height = 0;
};

RCPtr<LDockedPart> Docked(const RCPtr<LVisualPartDescriptor>& part, const Docking& d)
{
    return LDockedPart::Create(part, d.edges, d.left, d.top, d.right, d.bottom, d.hasWidth, d.width, d.hasHeight,
                               d.height);
}

// A look 20 x 10: a red edge 2 wide on the left, a blue client part beside it.
RCPtr<LLookDescriptor> EdgeAndClient()
{
    // At 20 x 10, the red part docks left, top and bottom at its natural width of 2, so it covers
    // x 0-1. The client part, offset 2 from the left, covers x 2-19.
    RCPtr<LLookDescriptor> look = LLookDescriptor::Create(L"edge and client");
    look->SetClientPart(Client(Fill(kBlue), 2, 0, 0, 0));
    look->nonClientParts.AddItem(Docked(Fill(kRed, 2, 1), {.edges = kL | kT | kB}));
    return look;
}

RCPtr<LLookDescriptor> Labelled(const LookTextProperties& text, const RCPtr<LVisualPartDescriptor>& foreground)
{
    RCPtr<LLookDescriptor> look = LLookDescriptor::Create(L"label");
    // The client part is fully transparent, so in drawing tests the only ink comes from the label.
    look->SetClientPart(Client(Fill(kBlue, 1, 1, 0.0f), 0, 0, 0, 0));
    look->SetTextProperties(text, foreground);
    return look;
}

LRegion RegionOf(const RegionEdges& edges)
{
    LRegion region;
    region.AddRect(edges);
    return region;
}

// A pass over the whole window with the look's corner at `origin`.
struct Pass {
    RenderTest::Window& window;
    // A translate of (5, 5) puts look pixel (0, 0) at window pixel (5, 5).
    Pass(RenderTest::Window& w, const PointT<double>& origin) : window(w)
    {
        window.StartWhole();
        window.renderer->PushState();
        window.renderer->PushTranslate(origin);
    }
    // The two pops match the state pushed and the translate pushed in the constructor. The pass
    // must end, and its scope close, before pixels are read.
    ~Pass()
    {
        window.renderer->PopState();
        window.renderer->PopState();
        window.Finish();
    }
};

struct Probe {
    int x;
    int y;
    std::uint32_t argb;
};

void ExpectProbes(const RenderTest::Window& w, const std::vector<Probe>& probes, const std::string& what)
{
    for (const Probe& p : probes)
        EXPECT_EQ(w.Pixel(p.x, p.y), p.argb) << what << " at (" << p.x << ", " << p.y << ")";
}

// The columns that hold any ink, as [first, last]; {-1, -1} when none.
std::pair<int, int> InkedColumns(const RenderTest::Window& w, int width, int height)
{
    std::pair<int, int> span{-1, -1};
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            if (w.Pixel(x, y) >> 24) {
                span.first = span.first < 0 ? x : span.first;
                span.second = x;
                break;
            }
        }
    }
    return span;
}

}

// Rectangles read as x, y, width, height. For the first case at 100 x 20, left is 11 and right is
// 100 - 11 = 89, so the width is 78. At width 15 the right edge, 4, falls before the left edge, so
// the width becomes 0. In the fifth case, left -5 clamps to 0, top 30 clamps to 20, and the right
// edge 40 + 5 clamps to 40.
TEST(LookLayout, ClientRectangleFromOffsets)
{
    struct Case {
        int left, top, right, bottom;
        int width, height;
        RectT<int> client;
    } cases[] = {
        {11, 0, -11, 0, 100, 20, {11, 0, 78, 20}},
        {11, 0, -11, 0, 15, 20, {11, 0, 0, 20}},
        {0, 0, 0, -1, 40, 20, {0, 0, 40, 19}},
        {1, 1, -1, -1, 1, 1, {1, 1, 0, 0}},
        {-5, 30, 5, 0, 40, 20, {0, 20, 40, 0}},
        // A negative size counts as 0 (the clamps would run with their bounds crossed).
        {11, 0, -11, 0, -5, -1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        RCPtr<LLookDescriptor> descriptor = LLookDescriptor::Create(L"client");
        descriptor->SetClientPart(Client(Fill(kBlue), c.left, c.top, c.right, c.bottom));
        RCPtr<LLook> look = LLook::Create(descriptor, false);
        // Every look is laid out at 100 x 20 first, so each case checks that a second size fully
        // replaces the earlier layout.
        look->SetSize(100, 20);
        look->SetSize(c.width, c.height);
        EXPECT_EQ(look->GetClientRect(), c.client) << c.left << "," << c.top << "," << c.right << "," << c.bottom
                                                  << " at " << c.width << "x" << c.height;
    }
}

// Worked numbers: the right edge gives x = 140 - 10 = 130. Centring 7 in 20 gives (20 - 7) / 2 =
// 6.5, shown as 6. Centring 8 in 5 gives -1.5, shown as -1. A height of 1 at the bottom gives y =
// 31 - 1 = 30. The inset case gives x = 40 - 3 - 5 = 32 and a height of 20 - 2 = 18. The arrow
// gives x = 140 - 6 - 8 = 126 and is centred vertically at (31 - 10) / 2 = 10.
TEST(LookLayout, NonClientPartsDockToEdges)
{
    struct Case {
        const char* what;
        Docking docking;
        int naturalWidth, naturalHeight;
        int width, height;
        RectT<int> rect;
    } cases[] = {
        {"left edge", {.edges = kL | kT | kB}, 10, 4, 140, 31, {0, 0, 10, 31}},
        {"right edge", {.edges = kT | kR | kB}, 10, 4, 140, 31, {130, 0, 10, 31}},
        {"no horizontal offsets: centred", {.edges = kT | kB}, 7, 4, 20, 31, {6, 0, 7, 31}},
        // The vertical centre comes from the height (the width would give 5).
        {"no vertical offsets: centred by the height", {.edges = kL | kR}, 4, 9, 20, 31, {0, 11, 20, 9}},
        {"centring truncates toward zero", {.edges = kT | kB}, 8, 4, 5, 10, {-1, 0, 8, 10}},
        {"given height at the bottom", {.edges = kL | kR | kB, .hasHeight = true, .height = 1}, 4, 9, 140, 31,
         {0, 30, 140, 1}},
        {"given width inset on the right", {.edges = kT | kR | kB, .top = 2, .right = -3, .hasWidth = true, .width = 5},
         1, 1, 40, 20, {32, 2, 5, 18}},
        {"one offset only: the submenu arrow", {.edges = kR, .right = -6}, 8, 10, 140, 31, {126, 10, 8, 10}},
    };
    for (const Case& c : cases) {
        RCPtr<LLookDescriptor> descriptor = LLookDescriptor::Create(L"docked");
        descriptor->nonClientParts.AddItem(Docked(Fill(kRed, c.naturalWidth, c.naturalHeight), c.docking));
        RCPtr<LLook> look = LLook::Create(descriptor, false);
        look->SetSize(c.width, c.height);
        EXPECT_EQ(look->GetNonClientRect(0), c.rect) << c.what;
    }
}

TEST(LookLayout, TextAreaFromProperties)
{
    // The left edge is 0 * width + 22 and the right edge is 1 * width - 8. The top and bottom are
    // 15% and 85% of the height.
    const LookTextProperties text{.leftRel = 0, .leftAbs = 22, .rightRel = 1, .rightAbs = -8, .hAlign = 0.5f,
                                  .topRel = 0.15f, .topAbs = 0, .bottomRel = 0.85f, .bottomAbs = 0, .vAlign = 1};
    // The second argument turns on wrapping, as GetWrap confirms below.
    RCPtr<LLook> look = LLook::Create(Labelled(text, Fill(kWhite)), true);
    const RCPtr<LFontText>& label = look->GetLabelText();
    ASSERT_TRUE(label);
    // Made at size 0 and laid out at once.
    EXPECT_EQ(label->GetLayoutWidth(), -30);
    EXPECT_TRUE(label->GetWrap());
    EXPECT_EQ(label->GetHorizontalAlignment(), 0.5f);
    EXPECT_EQ(label->GetVerticalAlignment(), 1.0f);

    look->SetSize(140, 31);
    // At 140 x 31, the width is (140 - 8) - 22 = 110. The top, 0.15 * 31 = 4.65, lands on 4, and
    // the height is 0.7 * 31 = 21.7.
    EXPECT_EQ(look->GetTextOrigin(), PointT<int>(22, 4)); // from (22, 4.65)
    EXPECT_EQ(label->GetLayoutWidth(), 110);
    EXPECT_EQ(label->GetLayoutHeight(), 22); // 21.7 rounded

    // Without text properties there is no label, and its operations report 1.
    RCPtr<LLook> plain = LLook::Create(EdgeAndClient(), false);
    EXPECT_FALSE(plain->GetLabelText());
    EXPECT_EQ(plain->SetText(L"x"), S_FALSE);
    EXPECT_EQ(plain->SetFont(ControlBaseTest::PrivateFont()), S_FALSE);
    EXPECT_EQ(look->SetText(L"x"), S_OK);
    // Setting the same text again changes nothing and returns S_FALSE. Only the first set returns
    // S_OK.
    EXPECT_EQ(look->SetText(L"x"), S_FALSE);
    // A null descriptor yields no look.
    EXPECT_FALSE(LLook::Create(nullptr, false));
}

TEST(LookColor, NonClientPartsFirstThenImageThenClient)
{
    RCPtr<LLookDescriptor> descriptor = EdgeAndClient();
    // A transparent part over everything, asked first, lets the others answer.
    descriptor->nonClientParts.InsertItem(0, Docked(Fill(kGreen, 1, 1, 0.0f), {.edges = kL | kT | kR | kB}));
    RCPtr<LLook> look = LLook::Create(descriptor, false);
    look->SetSize(20, 10);
    EXPECT_EQ(look->GetColorAtPoint(1, 5), kRed);
    EXPECT_EQ(look->GetColorAtPoint(5, 5), kBlue);
    // x = 20 and x = -1 both lie outside a look 20 wide, so no part answers.
    EXPECT_EQ(look->GetColorAtPoint(20, 5), kTransparentColor);
    EXPECT_EQ(look->GetColorAtPoint(-1, 5), kTransparentColor);

    // The image part answers before the client part wherever it shows, whether or not it
    // replaces the client part.
    const RCPtr<LBitmap> halfClear = BitmapOf(2, 1, {kGreen, kClear});
    // Passing true makes the image part replace the client part. Its clear right half still lets
    // the client part's blue answer at (15, 5), while the left half answers green at (5, 5).
    look->SetImagePart(LVisualPart::CreateFromBitmap(halfClear), true);
    EXPECT_EQ(look->GetColorAtPoint(5, 5), kGreen);
    EXPECT_EQ(look->GetColorAtPoint(15, 5), kBlue);
    EXPECT_EQ(look->GetColorAtPoint(1, 5), kRed);
}

// With the look placed at (5, 5), red covers window x 5-6 and blue covers x 7-24, both on y 5-14.
// A dirty region ending at x 10 stops blue there. The own region (0, 0)-(4, 4) in look coordinates
// limits drawing to window (5, 5)-(8, 8). The tiled image starts at client x 7 with green, then
// clear at x 8, where the client part shows through unless the image replaces it.
TEST(LookDrawing, PartsGoWhereTheLookAndTheDirtyRegionAllow)
{
    struct Case {
        const char* what;
        LRegion dirty;
        LRegion own; // look coordinates
        RCPtr<LVisualPart> image;
        bool imageReplaces;
        std::vector<Probe> probes;
    } cases[] = {
        {"whole window", RegionOf({0, 0, 30, 20}), {}, nullptr, false,
         {{5, 5, kRed}, {6, 14, kRed}, {7, 5, kBlue}, {24, 14, kBlue}, {25, 5, kClear}, {4, 5, kClear},
          {5, 15, kClear}}},
        {"dirty left part only", RegionOf({0, 0, 10, 20}), {}, nullptr, false,
         {{5, 5, kRed}, {9, 5, kBlue}, {10, 5, kClear}}},
        {"dirty region apart from the look", RegionOf({0, 0, 4, 20}), {}, nullptr, false,
         {{5, 5, kClear}, {9, 5, kClear}}},
        {"own region", RegionOf({0, 0, 30, 20}), RegionOf({0, 0, 4, 4}), nullptr, false,
         {{5, 5, kRed}, {8, 8, kBlue}, {9, 9, kClear}, {9, 5, kClear}}},
        {"image over the client part", RegionOf({0, 0, 30, 20}), {},
         LVisualPart::CreateFromBitmap(BitmapOf(2, 1, {kGreen, kClear}), ResizeType::Tile), false,
         {{7, 5, kGreen}, {8, 5, kBlue}, {5, 5, kRed}}},
        {"image in place of the client part", RegionOf({0, 0, 30, 20}), {},
         LVisualPart::CreateFromBitmap(BitmapOf(2, 1, {kGreen, kClear}), ResizeType::Tile), true,
         {{7, 5, kGreen}, {8, 5, kClear}, {5, 5, kRed}}},
    };
    for (Case& c : cases) {
        RenderTest::Window window(30, 20);
        RCPtr<LLook> look = LLook::Create(EdgeAndClient(), false);
        look->SetSize(20, 10);
        // The region is assigned through the reference GetRegion returns. In the first case an
        // empty region leaves the whole look drawn.
        look->GetRegion() = c.own;
        look->SetImagePart(c.image, c.imageReplaces);
        {
            Pass pass(window, {5, 5});
            EXPECT_EQ(look->DrawClientPart(*window.renderer, c.dirty), S_OK) << c.what;
            EXPECT_EQ(look->DrawNonClientParts(*window.renderer, c.dirty), S_OK) << c.what;
            // Two states remain inside the pass, the ones Pass pushed, so the draw calls left the
            // state stack as they found it.
            EXPECT_EQ(window.context->savedStates.size(), 2u) << c.what << ": every state pushed was popped";
        }
        ExpectProbes(window, c.probes, c.what);
    }

    // Outside a render pass there is nothing to draw into: nothing happens.
    RenderTest::Window window(30, 20);
    RCPtr<LLook> look = LLook::Create(EdgeAndClient(), false);
    // No pass was started here, yet the call still reports S_OK.
    EXPECT_EQ(look->DrawClientPart(*window.renderer, RegionOf({0, 0, 30, 20})), S_OK);
}

class LookLabel : public ::testing::Test {
protected:
    // Label layout measures text with the default measurement renderer. It is pointed at this
    // fixture's window for the test and cleared in TearDown.
    void SetUp() override { SetDefaultMeasurementRenderer(window.renderer); }
    void TearDown() override { SetDefaultMeasurementRenderer(nullptr); }

    // Draws the label of a look 100 x 20 whose text area is (10, 0)-(90, 20).
    std::pair<int, int> DrawLabel(const RCPtr<LVisualPartDescriptor>& foreground, const LRegion& dirty,
                                  PointT<double> offset, QNRESULT expected = S_OK)
    {
        // At 100 x 20, the text area runs from x 10 to 1 * 100 - 10 = 90 over the full height and
        // is centred vertically.
        const LookTextProperties text{.leftAbs = 10, .rightRel = 1, .rightAbs = -10, .bottomRel = 1, .vAlign = 0.5f};
        RCPtr<LLook> look = LLook::Create(Labelled(text, foreground), false);
        look->SetFont(LFont::GetFont(L"DejaVu Sans", 10.0f, 0));
        look->SetText(L"Tolvar");
        look->SetSize(100, 20);
        RenderTest::Window target(100, 20);
        {
            Pass pass(target, {0, 0});
            EXPECT_EQ(look->DrawLabelText(*target.renderer, dirty, offset.x, offset.y), expected);
        }
        return InkedColumns(target, 100, 20);
    }

    RenderTest::Window window{100, 20};
    const LRegion whole = RegionOf({0, 0, 100, 20});
};

TEST_F(LookLabel, DrawsInsideTheTextArea)
{
    const std::pair<int, int> plain = DrawLabel(Fill(kWhite), whole, {0, 0});
    ASSERT_GE(plain.first, 10);
    EXPECT_LT(plain.first, 14);
    EXPECT_GT(plain.second, 30);
    EXPECT_LT(plain.second, 90);

    // Moved by the text offset (a label that scrolls) and still cut at the text area.
    const std::pair<int, int> scrolled = DrawLabel(Fill(kWhite), whole, {-20, 0});
    // An offset of -20 draws the text 20 pixels further right, so its last inked column moves by
    // 20. Its first column moves by more than 15 because the left of the text is cut at x 10.
    EXPECT_EQ(scrolled.second, plain.second + 20);
    EXPECT_GT(scrolled.first, plain.first + 15);
    const std::pair<int, int> cut = DrawLabel(Fill(kWhite), whole, {8, 0});
    EXPECT_GE(cut.first, 10);
    // An offset of 8 moves the text 8 pixels left. The columns that would fall before x 10 are not
    // drawn.
    EXPECT_EQ(cut.second, plain.second - 8);

    // The dirty region starts at x 90, the end of the text area, so no line falls in it.
    EXPECT_EQ(DrawLabel(Fill(kWhite), RegionOf({90, 0, 100, 20}), {0, 0}), std::make_pair(-1, -1))
        << "a dirty region beside the text area draws no text";
}

// The text of a bitmap or gradient foreground used to be thrown from inside the paint.
TEST_F(LookLabel, OnlyAPlainColourPartColoursText)
{
    const RCPtr<LVisualPartDescriptor> image = LVisualPartDescriptor::CreateFromImage(
        L"image", {L"::no_such_image.png", RectT<long>(0, 0, 2, 2)}, ResizeType::Stretch, nullptr, 1.0f, {});
    const RCPtr<LColorizer> gradient = LColorizer::Create(L"gradient", ColorType::RadialGradient,
                                                          ColorT<float>::FromARGB(kRed),
                                                          ColorT<float>::FromARGB(kBlue), 0, 0, 1, 1);
    // Registers a white 2 x 2 picture so that "loaded" has a real bitmap, unlike "image", whose
    // file is not found.
    RenderTest::RegisterPng("LABEL_TEST_PNG", {kWhite, kWhite, kWhite, kWhite}, 2, 2);
    const RCPtr<LVisualPartDescriptor> loaded = LVisualPartDescriptor::CreateFromImage(
        L"loaded", {L"::label_test.png", RectT<long>(0, 0, 2, 2)}, ResizeType::Stretch, nullptr, 1.0f, {});
    const RCPtr<LVisualPartDescriptor> none;
    for (const RCPtr<LVisualPartDescriptor>& foreground :
         {loaded, image, LVisualPartDescriptor::CreateWithSize(L"g", gradient, 2, 2, ResizeType::Stretch, 1.0f, {}),
          none}) {
        // Each of the four foregrounds draws no ink, and an empty string from ErrorOf means no
        // error was raised while drawing.
        EXPECT_EQ(QNTest::ErrorOf([&] { EXPECT_EQ(DrawLabel(foreground, whole, {0, 0}), std::make_pair(-1, -1)); }),
                  "");
    }

    RCPtr<LLook> unlabelled = LLook::Create(EdgeAndClient(), false);
    Pass pass(window, {0, 0});
    // A look without text properties returns S_FALSE from DrawLabelText, even inside a pass.
    EXPECT_EQ(unlabelled->DrawLabelText(*window.renderer, whole, 0, 0), S_FALSE);
}

// Every look of the program's own skin comes up with its images and draws without error.
TEST(ShippedSkinLooks, AllDrawWithoutError)
{
    Platform::Resources::RegisterBuiltInResources();
    const RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    ASSERT_EQ(factory->LoadResources(L"::", 0x0409), S_OK);
    Platform::Resources::ResourceView skin;
    ASSERT_TRUE(Platform::Resources::Find("QNXML", "APP_SKINS", skin));
    const std::string xml(reinterpret_cast<const char*>(skin.data), skin.size);
    std::vector<std::string> names;
    // This captures the Name attribute of each Look element in the skin's XML. The check below
    // expects more than 40 of them.
    const std::regex lookElement("<Look Name=\"([^\"]+)\"");
    for (std::sregex_iterator it(xml.begin(), xml.end(), lookElement), end; it != end; ++it)
        names.push_back((*it)[1]);
    ASSERT_GT(names.size(), 40u);

    RenderTest::Window window(140, 31);
    SetDefaultMeasurementRenderer(window.renderer);
    const RCPtr<LFont> font = LFont::GetFont(L"DejaVu Sans", 9.0f, 0);
    const LRegion whole = RegionOf({0, 0, 140, 31});
    for (const std::string& name : names) {
        const RCPtr<LLookDescriptor> descriptor = factory->FindLook(WString(name.c_str()));
        ASSERT_TRUE(descriptor) << name;
        RCPtr<LLook> look = LLook::Create(descriptor, false);
        // Parts that name an image found it among the built-in resources.
        for (int i = 0; i < look->GetNonClientPartCount(); ++i) {
            const RCPtr<LVisualPartDescriptor>& part = descriptor->nonClientParts.GetData()[i]->part;
            // A part has a bitmap exactly when its descriptor names an image key.
            EXPECT_EQ(bool(look->GetNonClientPart(i)->GetBitmap()), !part->image.key.IsEmpty()) << name << " " << i;
        }
        if (descriptor->clientPart && !descriptor->clientPart->part->image.key.IsEmpty()) {
            EXPECT_TRUE(look->GetClientPart()->GetBitmap()) << name;
        }

        look->SetFont(font);
        look->SetText(L"Tolvar 1.0.9");
        look->SetSize(140, 31);
        // Every look is drawn in full and its colour sampled every 7 pixels across and every 3
        // down, all inside ErrorOf, so a fault in any look names that look.
        const std::string error = QNTest::ErrorOf([&] {
            Pass pass(window, {0, 0});
            look->DrawClientPart(*window.renderer, whole);
            look->DrawNonClientParts(*window.renderer, whole);
            look->DrawLabelText(*window.renderer, whole, 0, 0);
            for (int y = 0; y < 31; y += 3)
                for (int x = 0; x < 140; x += 7)
                    look->GetColorAtPoint(x, y);
        });
        EXPECT_EQ(error, "") << name;
    }

    // A button: its left cap is a picture that shows.
    RenderTest::Window fresh(140, 31);
    RCPtr<LLook> button = LLook::Create(factory->FindLook(L"Corvane.Button.Primary.Normal"), false);
    button->SetFont(font);
    button->SetText(L"Update");
    button->SetSize(140, 31);
    // The left cap shows both in the colour query at (1, 15) and in the drawn pixels below. The
    // middle of the button at (70, 15) is drawn as well.
    EXPECT_NE(button->GetColorAtPoint(1, 15) >> 24, 0u);
    {
        Pass pass(fresh, {0, 0});
        button->DrawClientPart(*fresh.renderer, whole);
        button->DrawNonClientParts(*fresh.renderer, whole);
    }
    EXPECT_NE(fresh.Pixel(1, 15) >> 24, 0u);
    EXPECT_NE(fresh.Pixel(70, 15) >> 24, 0u);
    SetDefaultMeasurementRenderer(nullptr);
}

// A skin whose numbers are as hostile as its reader lets through (sizes and offsets at the ends
// of the int range, factors clamped to the largest float, a sprite far off its sheet): every
// look lays out, draws and answers colours without fault and in bounded time. A label aligned by
// the largest float once landed on the lowest int, and moving it up a pixel overflowed.
TEST(HostileSkinLooks, LayOutDrawAndAnswerColours)
{
    // The sheet is 2 x 2, with red at its first pixel, green at its last, and clear between them.
    RenderTest::RegisterPng("LOOK_HOSTILE_PNG", {kRed, kClear, kClear, kGreen}, 2, 2);
    const std::string xml = R"(<Quendra_Skin_Definitions>
<Colorizers>
  <Colorizer Name="white" ColorType="SolidFill" Color="0xFFFFFFFF"/>
  <Colorizer Name="clear" ColorType="SolidFill" Color="0x00FF0000"/>
</Colorizers>
<Parts>
  <Part Name="huge" ColorizerName="clear" Width="2147483647" Height="99999999999" ResizeType="Stretch"/>
  <Part Name="negative" ColorizerName="white" Width="-5" Height="-2147483648" ResizeType="Tile"/>
  <Part Name="centre" ColorizerName="white" Width="2147483647" Height="2147483647" ResizeType="Center"
        ColorizerAlphaMod="1e40"/>
  <Part Name="text" ColorizerName="white" Width="1" Height="1" ResizeType="Stretch"/>
  <Part Name="sprite" ImageFile="::look_hostile.png" ImageLocX="-2147483648" ImageLocY="2147483647"
        Width="2147483647" Height="2147483647" ResizeType="Tile"/>
  <Part Name="shrunk" ImageFile="::look_hostile.png" ImageLocX="-1000000" ImageLocY="-1000000"
        Width="2000000" Height="2000000" ResizeType="Stretch"/>
</Parts>
<Looks>
  <Look Name="ends of the range">
    <ClientPart Name="huge" OffsetLeft="-2147483648" OffsetTop="2147483647" OffsetRight="99999999999"
                OffsetBottom="-99999999999"/>
    <NonClientPart Name="negative" OffsetLeft="2147483647" Width="2147483647" Height="-1"/>
    <NonClientPart Name="centre"/>
    <NonClientPart Name="sprite" OffsetLeft="0" OffsetRight="0" OffsetTop="0" OffsetBottom="0"/>
    <NonClientPart Name="shrunk" OffsetLeft="0" OffsetRight="0" OffsetTop="0" OffsetBottom="0"/>
    <TextProperties TextLeftRel="1e40" TextLeftAbs="-2147483648" TextRightRel="-1e40" TextRightAbs="2147483647"
                    TextHAlign="1e40" TextTopRel="nan" TextTopAbs="0" TextBottomRel="inf" TextBottomAbs="0"
                    TextVAlign="1e40" TextForegroundPart="text"/>
  </Look>
  <Look Name="label far up">
    <ClientPart Name="shrunk" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
    <TextProperties TextLeftRel="0" TextLeftAbs="0" TextRightRel="1" TextRightAbs="0" TextHAlign="-1e40"
                    TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="1e40"
                    TextForegroundPart="text"/>
  </Look>
  <Look Name="label far down">
    <TextProperties TextLeftRel="0" TextLeftAbs="0" TextRightRel="1" TextRightAbs="0" TextHAlign="1e40"
                    TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="-1e40"
                    TextForegroundPart="text"/>
  </Look>
</Looks>
</Quendra_Skin_Definitions>)";
    // LoadSkinDefinitions reads the registered text, and the resource is unregistered straight
    // after the load. The looks are then found through the factory alone.
    Platform::Resources::Register("QNXML", "LOOK_HOSTILE_SKIN", xml.data(), xml.size());
    const RCPtr<LControlFactory> factory = LControlFactory::Create(L"Hostile");
    ASSERT_EQ(factory->LoadSkinDefinitions(L"::LOOK_HOSTILE_SKIN"), S_OK);
    Platform::Resources::Unregister("QNXML", "LOOK_HOSTILE_SKIN");

    RenderTest::Window window(64, 32);
    SetDefaultMeasurementRenderer(window.renderer);
    const LRegion whole = RegionOf({0, 0, 64, 32});
    // Each look is tried with wrapping off and on, at three sizes that include 0 x 0 and INT_MAX x
    // INT_MAX.
    for (const wchar_t* name : {L"ends of the range", L"label far up", L"label far down"}) {
        const RCPtr<LLookDescriptor> descriptor = factory->FindLook(name);
        ASSERT_TRUE(descriptor) << QNTest::Narrow(name);
        for (bool wrap : {false, true}) {
            RCPtr<LLook> look = LLook::Create(descriptor, wrap);
            look->SetFont(LFont::GetFont(L"DejaVu Sans", 10.0f, 0));
            look->SetText(L"Tolvar one two three-four\nfive");
            for (const PointT<int>& size : {PointT<int>(0, 0), PointT<int>(64, 32), PointT<int>(INT_MAX, INT_MAX)}) {
                const std::string error = QNTest::ErrorOf([&] {
                    look->SetSize(size.x, size.y);
                    Pass pass(window, {0, 0});
                    look->DrawClientPart(*window.renderer, whole);
                    look->DrawNonClientParts(*window.renderer, whole);
                    look->DrawLabelText(*window.renderer, whole, 0, 0);
                    // Colour queries reach both ends of the int range on both axes.
                    for (int at : {INT_MIN, -1, 0, 1, 31, INT_MAX})
                        look->GetColorAtPoint(at, at);
                    // All three looks have TextProperties, so each one has a label to ask for its
                    // size.
                    look->GetLabelText()->GetTextSize();
                });
                EXPECT_EQ(error, "") << QNTest::Narrow(name) << " at " << size.x << " x " << size.y;
            }
        }
    }
    SetDefaultMeasurementRenderer(nullptr);

    // The client rectangle stays inside the look whatever the offsets say.
    RCPtr<LLook> ends = LLook::Create(factory->FindLook(L"ends of the range"), false);
    ends->SetSize(64, 32);
    // Left INT_MIN clamps to 0 and top INT_MAX clamps to 32. The right and bottom offsets leave a
    // width of 64 and a height of 0.
    EXPECT_EQ(ends->GetClientRect(), RectT<int>(0, 32, 64, 0));
    // A sprite shrunk from two million pixels a side shows its sheet's pixel where it lies.
    RCPtr<LLook> shrunk = LLook::Create(factory->FindLook(L"label far up"), false);
    shrunk->SetSize(2, 2);
    // The 2,000,000-pixel sprite is stretched onto 2 pixels, so each look pixel spans 1,000,000
    // sprite pixels. Pixel 1 starts at sprite pixel 1,000,000, which is sheet pixel 0 (red). Pixel
    // 0 falls a million pixels before the sheet, so it is transparent.
    EXPECT_EQ(shrunk->GetColorAtPoint(1, 1), kRed);
    EXPECT_EQ(shrunk->GetColorAtPoint(0, 0), kTransparentColor);
}

namespace {

// Counts the lines of text it is asked to draw.
class CountingRenderer : public LGDIRenderer {
public:
    // Each call to DrawText is counted and then passed on, so the drawing itself is unchanged.
    void DrawText(const WString& text, const RCPtr<LFont>& font, const PointT<int>& position,
                  const ColorT<float>& color) override
    {
        ++texts;
        LGDIRenderer::DrawText(text, font, position, color);
    }
    int texts = 0;
};

}

// A label of ten thousand lines in a look forty pixels high: every line was shaped and drawn on
// every paint, also the thousands that the paint cannot show.
TEST_F(LookLabel, OnlyLinesNearTheDirtyPieceAreDrawn)
{
    RenderTest::Window target(100, 40);
    const RCPtr<CountingRenderer> counting = new CountingRenderer;
    // The window's renderer is replaced by the counting one, which must then be bound to the same
    // target and context before a pass can draw.
    target.renderer = counting;
    target.renderer->InitRenderContextInfo({0, 0, 100, 40}, &target.target, false, target.context);

    // The text area is the whole look.
    const LookTextProperties text{.rightRel = 1, .bottomRel = 1};
    RCPtr<LLook> look = LLook::Create(Labelled(text, Fill(kWhite)), false);
    look->SetFont(LFont::GetFont(L"DejaVu Sans", 10.0f, 0));
    std::wstring lines;
    for (int i = 0; i < 10000; ++i)
        lines += L"line " + std::to_wstring(i) + L"\n";
    look->SetText(WString(lines.c_str()));
    look->SetSize(100, 40);
    // The height of the first line, rounded, sets the bounds on how many lines fit in 40 pixels.
    const int lineHeight = RoundToInt(look->GetLabelText()->GetLine(0).height);
    ASSERT_GT(lineHeight, 0);

    const struct {
        const char* what;
        RegionEdges dirty;
        double offsetY;
    } cases[] = {
        {"the whole look", {0, 0, 100, 40}, 0},
        {"its lower half", {0, 20, 100, 40}, 0},
        {"scrolled to the middle of the text", {0, 0, 100, 40}, 5000.0 * lineHeight},
    };
    for (const auto& c : cases) {
        counting->texts = 0;
        {
            Pass pass(target, {0, 0});
            EXPECT_EQ(look->DrawLabelText(*target.renderer, RegionOf(c.dirty), 0, c.offsetY), S_OK) << c.what;
        }
        // For example, a line height of 12 gives bounds of 3 and 7 lines drawn, whatever the
        // length of the text.
        EXPECT_GE(counting->texts, 40 / lineHeight) << c.what;
        EXPECT_LE(counting->texts, 40 / lineHeight + 4) << c.what;
        EXPECT_NE(InkedColumns(target, 100, 40).first, -1) << c.what << ": the lines in view are drawn";
    }
}
