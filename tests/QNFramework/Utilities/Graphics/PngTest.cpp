// Damaged and hostile PNG bytes: refused cleanly, and a small file cannot make the decoder
// reserve memory for the picture its header claims.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Cairo/Png.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::string;

std::uint32_t Crc(const Bytes& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

Bytes BigEndian(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

Bytes Chunk(const Bytes& type, const Bytes& data)
{
    return BigEndian(std::uint32_t(data.size())) + type + data + BigEndian(Crc(type + data));
}

// Bit depth, colour type and interlace method as IHDR carries them.
Bytes Header(std::uint32_t width, std::uint32_t height, char depth = 8, char colorType = 6, char interlace = 0)
{
    return "\x89PNG\r\n\x1a\n" +
           Chunk("IHDR", BigEndian(width) + BigEndian(height) + depth + colorType + Bytes(2, '\0') + interlace);
}

// One stored deflate block holding the raw rows.
Bytes Zlib(const Bytes& raw)
{
    std::uint32_t a = 1, b = 0;
    for (const unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    const auto n = std::uint16_t(raw.size());
    return Bytes("\x78\x01\x01", 3) + char(n & 0xFF) + char(n >> 8) + char(~n & 0xFF) + char((~n >> 8) & 0xFF) +
           raw + BigEndian(b << 16 | a);
}

// 2 x 1 pixels: opaque red, half-transparent green.
Bytes ValidPng()
{
    const Bytes rows("\0\xFF\0\0\xFF\0\xFF\0\x80", 9);
    return Header(2, 1) + Chunk("IDAT", Zlib(rows)) + Chunk("IEND", "");
}

Bytes Png(const Bytes& header, const Bytes& chunks, const Bytes& rows)
{
    return header + chunks + Chunk("IDAT", Zlib(rows)) + Chunk("IEND", "");
}

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool Decodes(const Bytes& bytes)
{
    Platform::Cairo::StraightImage image;
    const bool ok = Platform::Cairo::DecodePng(bytes.data(), bytes.size(), image);
    EXPECT_EQ(ok, !image.pixels.empty());
    return ok;
}

}

TEST(Png, AValidImageDecodesAndEveryTruncationOfItIsRefused)
{
    const Bytes png = ValidPng();
    Platform::Cairo::StraightImage image;
    ASSERT_TRUE(Platform::Cairo::DecodePng(png.data(), png.size(), image));
    ASSERT_EQ(image.pixels.size(), 2u);
    EXPECT_EQ(image.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(image.pixels[1], 0x8000FF00u);
    // Only the closing IEND chunk may go missing without losing a pixel.
    for (std::size_t size = 1; size + 12 < png.size(); ++size)
        EXPECT_FALSE(Decodes(png.substr(0, size))) << size;
}

// Every colour type and depth decodes to straight 8-bit ARGB as the file means it. Sixteen-bit
// samples without a gamma chunk are plain values like eight-bit ones, not linear light.
TEST(Png, ColourTypesDepthsAndInterlacingDecodeToStraightPixels)
{
    const struct {
        const char* what;
        Bytes png;
        std::vector<std::uint32_t> pixels;
    } cases[] = {
        {"16-bit RGBA", Png(Header(2, 1, 16, 6), "", Bytes("\0\x80\x80\x40\x40\xFF\xFF\xFF\xFF\x80\x80\0\0\0\0\x80\x80", 17)),
         {0xFF8040FFu, 0x80800000u}},
        {"16-bit grey", Png(Header(1, 1, 16, 0), "", Bytes("\0\x80\x80", 3)), {0xFF808080u}},
        {"palette with transparency",
         Png(Header(2, 1, 8, 3), Chunk("PLTE", Bytes("\xFF\0\0\0\0\xFF", 6)) + Chunk("tRNS", Bytes("\xFF\x40", 2)),
             Bytes("\0\0\x01", 3)),
         {0xFFFF0000u, 0x400000FFu}},
        {"grey and alpha", Png(Header(1, 1, 8, 4), "", Bytes("\0\x80\x40", 3)), {0x40808080u}},
        // Adam7 passes of 2 x 2 one-bit pixels: (0, 0); (1, 0); (0, 1) and (1, 1).
        {"interlaced one-bit grey", Png(Header(2, 2, 1, 0, 1), "", Bytes("\0\x80\0\0\0\x40", 6)),
         {0xFFFFFFFFu, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu}},
    };
    for (const auto& c : cases) {
        Platform::Cairo::StraightImage image;
        ASSERT_TRUE(Platform::Cairo::DecodePng(c.png.data(), c.png.size(), image)) << c.what;
        EXPECT_EQ(image.pixels, c.pixels) << c.what;
    }
}

TEST(Png, DamagedHeadersAreRefused)
{
    Bytes badCrc = ValidPng();
    badCrc[8 + 8 + 13] ^= 0x01;  // IHDR's CRC
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"IHDR CRC", badCrc},
        {"zero width", Header(0, 1) + Chunk("IDAT", Zlib(Bytes(1, '\0'))) + Chunk("IEND", "")},
        {"width past 2^31", Header(0x80000001u, 1) + Chunk("IEND", "")},
        {"wider than the limit", Header(100000, 1) + Chunk("IEND", "")},
        {"not a PNG", "GIF89a"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Decodes(c.bytes)) << c.what;
}

// A few hundred bytes claiming 16384 x 16384 pixels must not cost a gigabyte before the data
// runs out.
// 40 KB could carry 16384 x 16384 pixels of one colour, but no picture may take more than
// 128 MiB.
TEST(Png, ASmallFileClaimingAHugePictureIsRefusedBeforeAnyLargeAllocation)
{
    for (const std::size_t data : {std::size_t(200), std::size_t(40000)}) {
        const Bytes png = Header(16384, 16384) + Chunk("IDAT", Zlib(Bytes(data, '\0'))) + Chunk("IEND", "");
        const long before = PeakKilobytes();
        EXPECT_FALSE(Decodes(png)) << data;
        EXPECT_LT(PeakKilobytes() - before, 256L * 1024) << "kilobytes of peak memory added for " << data;
    }
}

TEST(Png, FilesThatAreNotRegularAreRefusedWithoutWaiting)
{
    QNTest::TempFolder folder;
    const std::string fifo = folder.File("image.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string png = folder.Write("real.png", ValidPng());
    Platform::Cairo::StraightImage image;
    EXPECT_FALSE(Platform::Cairo::DecodePngFile(fifo.c_str(), image));
    EXPECT_FALSE(Platform::Cairo::DecodePngFile(folder.Path().c_str(), image));
    EXPECT_FALSE(Platform::Cairo::DecodePngFile(folder.File("missing.png").c_str(), image));
    EXPECT_TRUE(Platform::Cairo::DecodePngFile(png.c_str(), image));
}
