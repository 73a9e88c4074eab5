/*
 * Tests for LBitmap covering the named cache, decoding to straight ARGB pixels, sub-bitmaps that
 * point into their sheet, flat tinting, made bitmaps with the exact errors their bad inputs raise,
 * and pixel locks. Images come from RenderTest, which registers PNG bytes as resources that
 * LBitmap::GetCachedBitmap loads under a "::" name. Sheet() registers a 40 x 30 pattern and
 * returns it from the cache, so several tests read the same pixel values. Each test builds what it
 * needs and asserts through Argb, which compares colours as 32-bit hex literals.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "QNFramework/Renderer/RenderTestSupport.h"
#include "QNFramework/System/Colorizing.h"
#include "QNFramework/System/VisualDescriptors.h"
#include "QNFramework/Utilities/Graphics/Bitmap.h"
#include "support/ErrorOf.h"

using namespace QN;

namespace {

using QNTest::ErrorOf;

// Packs a float colour back into one ARGB word so that each expectation can be a single hex
// literal such as 0x80070932.
std::uint32_t Argb(const ColorT<float>& c)
{
    return c.GetARGB();
}

// Builds a colorizer whose two colours are the same, so the tint it applies is one flat colour.
RCPtr<LColorizer> Solid(const ColorT<float>& color)
{
    return LColorizer::Create(L"tint", ColorType::Solid, color, color, 0, 0, 0, 0);
}

// Registers a 40 x 30 image and loads it through the cache; the first test shows that
// "::sheet.png" finds the resource "SHEET_PNG".
RCPtr<LBitmap> Sheet()
{
    // Each pixel encodes its own coordinates: alpha 0x80, red x, green y and blue 0x32. Pixel (7,
    // 9) is 0x80070932, and x and y stay below 256, so each fits its byte.
    RenderTest::RegisterPng("SHEET_PNG", RenderTest::Pattern(40, 30, [](int x, int y) {
                                return 0x80000000u | std::uint32_t(x) << 16 | std::uint32_t(y) << 8 | 0x32;
                            }),
                            40, 30);
    return LBitmap::GetCachedBitmap(L"::sheet.png");
}

}

TEST(Bitmap, NamedCacheLoadsResourcesOnceAndLetsThemGo)
{
    const auto pixels = RenderTest::Pattern(2, 2, [](int, int) { return 0xFF102030u; });
    RenderTest::RegisterPng("CE_PNG", pixels, 2, 2);
    RenderTest::RegisterPng("MY_BUTTON_PNG", pixels, 2, 2);

    // The resource name is matched without regard to case, and '.' and ' ' are read as '_', as the
    // calls below show.
    RCPtr<LBitmap> ce = LBitmap::GetCachedBitmap(L"::CE.png");
    ASSERT_TRUE(ce);
    EXPECT_EQ(ce->GetRect(), RectT<int>(0, 0, 2, 2));
    EXPECT_EQ(LBitmap::GetCachedBitmap(L"::ce.png"), ce);
    // Resource keys are stored in upper case, which is why "::ce.png" returns the same object as
    // "::CE.png".
    EXPECT_EQ(ce->GetCacheKey(), WString(L"::CE.PNG"));
    EXPECT_TRUE(LBitmap::GetCachedBitmap(L"::my button.png"));
    // A missing resource or file yields a null pointer instead of throwing.
    EXPECT_FALSE(LBitmap::GetCachedBitmap(L"::missing.png"));
    EXPECT_FALSE(LBitmap::GetCachedBitmap(L"/no/such/file.png"));

    // Once every holder let go, the name is loaded afresh: here it is gone.
    ce = nullptr;
    // With the only holder released and the resource removed, a new lookup fails, so the cache
    // kept no strong reference of its own.
    Platform::Resources::Unregister("GDIPLUS", "CE_PNG");
    EXPECT_FALSE(LBitmap::GetCachedBitmap(L"::CE.png"));

    // Files keep their case in the key.
    const std::string path = RenderTest::WritePng("Image.png", pixels, 2, 2);
    RCPtr<LBitmap> file = LBitmap::GetCachedBitmap(WString(path.c_str()));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetCacheKey(), WString(path.c_str()));
}

TEST(Bitmap, DecodesToStraightPixels)
{
    RCPtr<LBitmap> sheet = Sheet();
    ASSERT_TRUE(sheet);
    // Alpha 0x80 sits next to the colour bytes 07, 09 and 32 unscaled, so the pixels are not
    // premultiplied.
    EXPECT_EQ(Argb(sheet->GetPixelColor(7, 9)), 0x80070932u);
    // x = 40 is one past the 40-pixel width; reads outside the image, like x = -1, return 0.
    EXPECT_EQ(Argb(sheet->GetPixelColor(40, 0)), 0u);
    EXPECT_EQ(Argb(sheet->GetPixelColor(-1, 0)), 0u);

    // A file that is not a PNG loads nothing.
    const std::string junk = RenderTest::ScratchPath("junk.png");
    std::ofstream(junk) << "not an image";
    EXPECT_FALSE(LBitmap(WString(junk.c_str()), L"").IsValid());
}

TEST(Bitmap, SubBitmapsPointAtTheSheet)
{
    RCPtr<LBitmap> sheet = Sheet();
    struct Case {
        RectT<int> outer; // taken from the sheet
        RectT<int> inner; // taken from the outer one
        RectT<int> expected;
    } cases[] = {
        {{10, 20, 8, 8}, {2, 3, 4, 4}, {12, 23, 4, 4}},
        {{10, 20, 8, 8}, {5, 5, 0, 10}, {10, 20, 8, 8}}, // size 0: the whole bitmap
        {{0, 0, 40, 30}, {1, 1, -1, 5}, {0, 0, 40, 30}},
    };
    for (const Case& c : cases) {
        RCPtr<LBitmap> outer = sheet->CreateSubBitmap(c.outer.x, c.outer.y, c.outer.width, c.outer.height);
        RCPtr<LBitmap> inner = outer->CreateSubBitmap(c.inner.x, c.inner.y, c.inner.width, c.inner.height);
        EXPECT_EQ(inner->GetRect(), c.expected);
        // The parent is the sheet itself, not the outer sub-bitmap, so nested sub-bitmaps always
        // point at the root image.
        EXPECT_EQ(inner->GetParent(), sheet);
        EXPECT_EQ(LBitmap::GetHandle(inner), LBitmap::GetHandle(sheet));
    }
    RCPtr<LBitmap> part = sheet->CreateSubBitmap(3, 4, 2, 2);
    // Part origin (3, 4) plus (1, 1) reads sheet pixel (4, 5), which is 0x80040532.
    EXPECT_EQ(Argb(part->GetPixelColor(1, 1)), 0x80040532u);
    // A deep copy owns its pixels: it has no parent, its rectangle starts at the origin, and its
    // handle differs from the sheet's.
    RCPtr<LBitmap> copy = part->CreateDeepCopy();
    EXPECT_FALSE(copy->GetParent());
    EXPECT_EQ(copy->GetRect(), RectT<int>(0, 0, 2, 2));
    EXPECT_EQ(Argb(copy->GetPixelColor(1, 1)), 0x80040532u);
    EXPECT_NE(LBitmap::GetHandle(copy), LBitmap::GetHandle(sheet));
}

TEST(Bitmap, FlatTintOnStraightPixels)
{
    struct Case {
        std::uint32_t pixel;
        ColorT<float> color;
        float amount;
        std::uint32_t expected;
    } cases[] = {
        {0x80FFFFFFu, {1, 0, 0, 1}, 0.5f, 0x80FF8080u},
        {0xFF000000u, {1, 0, 0, 1}, 2.0f, 0xFFFF0000u},  // amount limited to 1, no wrap
        {0xFF804020u, {0, 0, 1, 1}, -1.0f, 0xFF804020u}, // and to 0
        {0x00FFFFFFu, {0, 0, 0, 0.5f}, 1.0f, 0x00808080u},
    };
    for (const Case& c : cases) {
        RCPtr<LBitmap> bitmap = LBitmap::CreateFilledBitmap({2, 2}, ColorT<float>::FromARGB(c.pixel));
        ApplyColorizer(bitmap, Solid(c.color), c.amount);
        EXPECT_EQ(Argb(bitmap->GetPixelColor(1, 1)), c.expected) << std::hex << c.pixel;
    }
}

TEST(Bitmap, MadeBitmapsAndTheirErrors)
{
    RCPtr<LBitmap> filled = LBitmap::CreateFilledBitmap({3, 2}, ColorT<float>::FromARGB(0xFF00FF00u));
    EXPECT_EQ(filled->GetRect(), RectT<int>(0, 0, 3, 2)); // covers its image
    EXPECT_EQ(Argb(filled->GetPixelColor(2, 1)), 0xFF00FF00u);

    const ColorT<float> red(1, 0, 0, 1), blue(0, 0, 1, 1);
    RCPtr<LColorizer> flatGradient = LColorizer::Create(L"g", ColorType::LinearGradient, red, red, 0, 0, 1, 1);
    RCPtr<LColorizer> gradient = LColorizer::Create(L"g", ColorType::LinearGradient, red, blue, 0, 0, 1, 1);
    // A gradient whose two colours are the same is made as a flat fill, and the amount 0.5 becomes
    // the alpha 0x80.
    RCPtr<LBitmap> flat = CreateColorizedBitmap(flatGradient, 0.5f, {2, 2});
    EXPECT_EQ(Argb(flat->GetPixelColor(0, 0)), 0x80FF0000u);

    // Each call must throw, and ErrorOf's text is compared whole, including the function and
    // source location the message names.
    struct Case {
        std::function<void()> call;
        std::string error;
    } cases[] = {
        {[&] { LBitmap::CreateFilledBitmap({0, 4}, red); },
         "Runtime Error : QN::LBitmap::CreateFilledBitmap : Utilities\\Graphics\\Bitmap : Line 321"},
        {[&] { LBitmap::CreateFilledBitmap({16384, 16384}, red); },
         "Runtime Error : Bitmap too large : QN::LBitmap::CreateFilledBitmap : Utilities\\Graphics\\Bitmap : Line 321"},
        {[&] { CreateColorizedBitmap(flatGradient, 1, {4, -1}); },
         "Runtime Error : QN::LBitmap::CreateColorizedBitmap : Utilities\\Graphics\\Bitmap : Line 292"},
        {[&] { CreateColorizedBitmap(gradient, 1, {4, 4}); },
         "Domain Error : QN::LBitmap::CreateGradientFilledBitmap : Utilities\\Graphics\\Bitmap : Line 356"},
        {[&] { ApplyColorizer(nullptr, gradient, 1); },
         "Runtime Error : QN::LBitmap::ApplyColorizer : Utilities\\Graphics\\Bitmap : Line 368"},
        {[&] { CreateColorizedCopy(gradient, 1, {1, 1}, filled, filled); },
         "Domain Error : QN::LBitmap::ApplyColorizer : Utilities\\Graphics\\Bitmap : Line 434"},
        {[&] { LBitmapData(filled, 1, RCPtr<LPixelBuffer<std::uint32_t>>(new LPixelBuffer<std::uint32_t>(1, 1, 0))); },
         "Domain Error : QN::LBitmapData::LBitmapData : Utilities\\Graphics\\Bitmap : Line 479"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.call), c.error);

    // A copy of a rectangle far larger than its sheet is refused, not allocated.
    EXPECT_FALSE(filled->CreateSubBitmap(0, 0, INT_MAX, INT_MAX)->CreateDeepCopy()->IsValid());
}

TEST(Bitmap, LocksShareReadsAndRefuseASecondWriter)
{
    RCPtr<LBitmap> sheet = Sheet();
    RCPtr<LBitmap> part = sheet->CreateSubBitmap(5, 6, 3, 3);
    // Locking a sub-bitmap exposes the whole sheet: width 40 and pitch 160, which is 40 pixels of
    // 4 bytes each.
    RCPtr<LBitmapData> data = part->GetBitmapData(); // the whole sheet
    EXPECT_EQ(data->GetWidth(), 40);
    EXPECT_EQ(data->GetPitch(), 160);
    // Addresses use sheet coordinates, and any pixel outside the sheet gives nullptr.
    EXPECT_EQ(*data->GetPixelAddress(7, 9), 0x80070932u);
    EXPECT_EQ(data->GetPixelAddress(40, 0), nullptr);
    RCPtr<LBitmapData> second = sheet->GetBitmapData();
    // A second lock on the sheet shares the same memory.
    EXPECT_EQ(second->GetData(), data->GetData());

    // A tint while the pixels are read fails clearly and changes nothing.
    EXPECT_NE(ErrorOf([&] { ApplyColorizer(part, Solid({1, 1, 1, 1}), 1); }).find("Bitmap is locked"),
              std::string::npos);
    EXPECT_EQ(Argb(part->GetPixelColor(0, 0)), 0x80050632u);
    // Releasing both holders ends the lock, so the same tint now succeeds.
    data = nullptr;
    second = nullptr;
    ApplyColorizer(part, Solid({1, 1, 1, 1}), 1);
    EXPECT_EQ(Argb(part->GetPixelColor(0, 0)), 0x80FFFFFFu);
    // Sheet pixel (4, 6) lies just left of the part's x = 5 and keeps its value, so the tint stays
    // inside the sub-rectangle.
    EXPECT_EQ(Argb(sheet->GetPixelColor(4, 6)), 0x80040632u); // outside the part
}
