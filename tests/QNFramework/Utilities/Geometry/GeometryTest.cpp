/*
 * Tests the geometry value types: int rounding that goes halfway away from zero, saturates at the
 * int limits and maps NaN to INT_MIN; int and double point and rect conversions; pixel alignment
 * and region edges; ARGB packing and parsing of float colours; and the change flags and handles of
 * the sequence types. The PrintTo overloads in QN let googletest print rects, points and edges in
 * failure messages.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ostream>

#include "QNFramework/Utilities/Geometry/ColorRectListT.h"
#include "QNFramework/Utilities/Geometry/PolylineT.h"
#include "QNFramework/Utilities/Geometry/RectT.h"

namespace QN {

template <class T>
void PrintTo(const RectT<T>& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
template <class T>
void PrintTo(const PointT<T>& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}
void PrintTo(const RegionEdges& e, std::ostream* os)
{
    *os << "[" << e.left << ", " << e.top << ", " << e.right << ", " << e.bottom << "]";
}

namespace {

using Color = ColorT<float>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Rounding, HalvesAwayFromZeroAndSaturates)
{
    // Halves round by magnitude, so -0.5 gives -1; 2147483646.5 reaches INT_MAX exactly, and
    // anything past either limit, including the infinities, saturates.
    struct Case {
        double in;
        int out;
    } cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {0.49999, 0},
        {0.49999999999999994, 0}, // "add 0.5 and truncate" would give 1
        {-0.49999999999999994, 0},
        {1.5, 2},
        {-0.5, -1},
        {0.5, 1},
        {2147483646.5, 2147483647},
        {2147483647.0, INT_MAX},
        {2147483647.2, INT_MAX},
        {1e10, INT_MAX},
        {kInf, INT_MAX},
        {-2147483648.0, INT_MIN},
        {-2147483647.5, INT_MIN},
        {-1e10, INT_MIN},
        {-kInf, INT_MIN},
        {kNaN, INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundToInt(c.in), c.out) << c.in;
}

TEST(Rounding, FloatPointsRoundAsDoubles)
{
    // 0.49999997f widened to double stays below 0.5, so it rounds to 0.
    EXPECT_EQ(PointT<float>(0.49999997f, -2.5f).ToIntPoint(), PointT<int>(0, -3));
    EXPECT_EQ(PointT<double>(-0.5, 0.5).ToIntPoint(), PointT<int>(-1, 1));
}

TEST(Rect, ToIntRect)
{
    EXPECT_EQ(RectT<double>(2.5, -2.5, 0.49999, 1e10).ToIntRect(), RectT<int>(3, -3, 0, INT_MAX));
    EXPECT_EQ(RectT<double>(kNaN, 0, 0, 0).ToIntRect().x, INT_MIN);
}

TEST(Rect, ToDoubleIsExactAndClamped)
{
    EXPECT_EQ(RectT<int>(INT_MIN, INT_MAX, -7, 0).ToDoubleRect(),
              RectT<double>(-2147483648.0, 2147483647.0, -7.0, 0.0));
    EXPECT_EQ(PointT<double>(1e300, -1e300).ToDoublePoint(),
              PointT<double>(kDoubleCoordinateLimit, -kDoubleCoordinateLimit));
    EXPECT_EQ(PointT<int>(INT_MIN, 5).ToDoublePoint(), PointT<double>(-2147483648.0, 5.0));
}

TEST(Point, AddRoundsTheDoubleOffsetAndSaturates)
{
    // The double offset is rounded first, 0.5 to 1 and -0.5 to -1, and the sum saturates; a NaN
    // offset gives INT_MIN as RoundToInt does.
    EXPECT_EQ(PointT<int>(10, 10) + PointT<double>(0.5, -0.5), PointT<int>(11, 9));
    EXPECT_EQ(PointT<int>(INT_MAX, INT_MIN) + PointT<double>(3.0, -3.0), PointT<int>(INT_MAX, INT_MIN));
    EXPECT_EQ(PointT<int>(0, 0) + PointT<double>(kNaN, 1e20), PointT<int>(INT_MIN, INT_MAX));
}

TEST(Point, AxisAndRound)
{
    PointT<double> p(1.5, -2.5);
    EXPECT_EQ(p[0], 1.5);
    EXPECT_EQ(p[1], -2.5);
    p[1] = 7;
    EXPECT_EQ(p.y, 7);
    EXPECT_EQ(PointT<double>(2.5, -0.5).Round(), PointT<double>(3.0, -1.0));
    EXPECT_EQ(PointT<double>(0.49999999999999994, -1.4).Round(), PointT<double>(0.0, -1.0));
}

TEST(Rect, AlignToPixels)
{
    // A negative size is flipped first, then both edges are floored. In the first case, x 1.5 with
    // width -1 covers 0.5 to 1.5, which floors to 0 and 1: x 0, width 1. At 1e300, adding 1 leaves
    // the right edge unchanged, so the width is 0.
    struct Case {
        RectT<double> in;
        RectT<double> out;
    } cases[] = {
        {{1.5, 1.5, -1.0, 2.25}, {0, 1, 1, 2}}, // negative width flipped first
        {{0.2, 0.7, 3.6, 0.2}, {0, 0, 3, 0}},
        {{-0.5, -1.0, 1.0, 0.5}, {-1, -1, 1, 0}},
        {{-2.0, -3.5, 1.0, -1.0}, {-2, -5, 1, 1}},
        // a relative 2^-52 below a whole number counts as that number
        {{std::nextafter(3.0, 0.0), 0, std::nextafter(2.0, 0.0), 1}, {3, 0, 2, 1}},
        {{-std::nextafter(3.0, 0.0), 0, 1, 1}, {-3, 0, 1, 1}},
        {{1e300, 0, 1, 1}, {1e300, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        RectT<double> r = c.in;
        r.AlignToPixels();
        EXPECT_EQ(r, c.out) << ::testing::PrintToString(c.in);
    }
}

TEST(Rect, RegionEdges)
{
    struct Case {
        RectT<double> in;
        RegionEdges out;
    } cases[] = {
        {{0.6, 0.4, 1.4, 1.6}, {1, 0, 2, 2}},
        {{-0.6, -1.6, 0.4, 2.0}, {0, -1, 0, 1}}, // truncation is toward zero
        {{2147483647.0, 0, 1e10, kNaN}, {INT_MAX, 0, INT_MAX, 0}},
    };
    // Out-of-range values saturate at INT_MAX, and a NaN height leaves bottom equal to top.
    for (const auto& c : cases)
        EXPECT_EQ(ToRegionEdges(c.in), c.out) << ::testing::PrintToString(c.in);
}

TEST(Color, ARGBRoundTripsEveryByteOfEveryChannel)
{
    for (std::uint32_t b = 0; b < 256; ++b) {
        for (int shift : {0, 8, 16, 24}) {
            // Each byte is tried in each channel while the next channel up holds a fixed pattern,
            // so a byte written to or read from the wrong place changes the word.
            const std::uint32_t v = b << shift | (0x5Au << ((shift + 8) % 32));
            ASSERT_EQ(Color::FromARGB(v).GetARGB(), v) << std::hex << v;
        }
    }
    // and a spread of whole words
    for (std::uint64_t v = 0; v <= 0xFFFFFFFFu; v += 65521)
        ASSERT_EQ(Color::FromARGB(std::uint32_t(v)).GetARGB(), std::uint32_t(v)) << std::hex << v;
}

TEST(Color, ChannelsOutsideTheRangeSaturate)
{
    // Channels are clamped to 0..1: red 1.2 packs to FF, green -0.1 to 00, blue 0.5 to 80, so
    // halves round up; a NaN red with the rest 0 packs to 0.
    EXPECT_EQ(Color(1.2f, -0.1f, 0.5f, 1.0f).GetARGB(), 0xFFFF0080u);
    EXPECT_EQ(Color(std::nanf(""), 0, 0, 0).GetARGB(), 0u);
    const Color c = Color::FromARGB(0x80FF0001u);
    EXPECT_FLOAT_EQ(c.alpha, 128 * 0.003921569f);
    EXPECT_FLOAT_EQ(c.red, 1.0f);
    EXPECT_FLOAT_EQ(c.blue, 0.003921569f);
}

TEST(Color, SetFromStringDecidesByLength)
{
    // The length after an optional 0x or 0X prefix decides the effect: two characters replace
    // alpha only, six replace red, green and blue, eight replace the whole word. Any other length,
    // and null, leave the colour as it was.
    const std::uint32_t start = 0x11223344u;
    struct Case {
        const char* text;
        std::uint32_t out;
    } cases[] = {
        {"0x80", 0x80223344u},
        {"FF0000", 0x11FF0000u},
        {"0XaaBBccDD", 0xAABBCCDDu},
        {"80FF0001", 0x80FF0001u},
        {"0x12345", start},      // five digits: no change
        {"", start},
        {"0x", start},
        {"0x123456789", start},  // nine
        {"zz", 0x00223344u},     // two characters without digits read as 0
        {"12zzzz", 0x11000012u}, // reading stops at the first non-digit; the length still counts
        {nullptr, start},
    };
    for (const auto& c : cases) {
        Color color = Color::FromARGB(start);
        color.SetFromString(c.text);
        EXPECT_EQ(color.GetARGB(), c.out) << (c.text ? c.text : "(null)");
    }
}

TEST(Sequences, HandlesAreDistinctAndChangesMarkTheFlag)
{
    PolylineT<float> a;
    PolylineT<float> b(a);
    EXPECT_NE(PolylineT<float>::GetHandle(a), PolylineT<float>::GetHandle(b));
    static_assert(sizeof(PolylineT<float>::GetHandle(a)) == sizeof(void*));

    a.SetChanged(false);
    a.AddPoint({1.0f, 2.0f});
    EXPECT_TRUE(a.IsChanged());
    a.SetChanged(false);
    const auto handle = PolylineT<float>::GetHandle(a);
    // Assignment copies the points and sets the change flag but keeps the target's handle.
    a = b;
    EXPECT_TRUE(a.IsChanged());
    EXPECT_EQ(PolylineT<float>::GetHandle(a), handle);

    ColorRectListT<float> list;
    list.SetChanged(false);
    list.AddRect({0, 0, 2, 3}, Color::FromARGB(0xFF00FF00u));
    EXPECT_TRUE(list.IsChanged());
    list.SetChanged(false);
    // SetUnits also marks a change; the copy takes the rects and units but gets a handle of its
    // own.
    list.SetUnits(2.0f, 0.5f);
    EXPECT_TRUE(list.IsChanged());
    ColorRectListT<float> copy(list);
    EXPECT_NE(ColorRectListT<float>::GetHandle(copy), ColorRectListT<float>::GetHandle(list));
    EXPECT_EQ(copy.GetCount(), 1);
    EXPECT_EQ(copy.GetHorizontalUnit(), 2.0f);
}

TEST(Sequences, AFreedSequenceDoesNotLendItsHandleToTheNextOne)
{
    GeometryHandle first;
    {
        PolylineT<float> line;
        first = PolylineT<float>::GetHandle(line);
    }
    PolylineT<float> next; // may well sit at the same address
    // Handles stay distinct even when the new sequence reuses a freed one's memory.
    EXPECT_NE(PolylineT<float>::GetHandle(next), first);
}

}
}
