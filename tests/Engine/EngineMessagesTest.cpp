// The bytes the engine sends and the replies it accepts, checked against the keyboard's side.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Engine/UpdateEngine.h"
#include "Platform/Midi/Virtual/SimKeyboardProtocol.h"

namespace {

using namespace QN;
using Bytes = std::vector<std::uint8_t>;
namespace SP = Platform::Midi::SimProtocol;

// Copies each byte bit for bit into the engine's signed-char array, so 0x80 to 0xFF come out
// negative; Unsigned reverses the copy, letting the tests compare plain byte vectors.
Array<signed char> Signed(const Bytes& bytes)
{
    Array<signed char> out;
    for (const std::uint8_t b : bytes)
        out.AddItem(static_cast<signed char>(b));
    return out;
}

Bytes Unsigned(const IArray<signed char>& bytes)
{
    Bytes out;
    for (const signed char b : bytes)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// Runs the engine's in-place block framing on the raw image bytes and returns the whole framed
// message as unsigned bytes.
Bytes Block(const Bytes& raw)
{
    Array<signed char> message = Signed(raw);
    LUpdateEngine::BuildDataBlockMessage(message);
    return Unsigned(message);
}

// The eight bytes that follow F0 in every engine message; both Framed and the header check rely on
// them.
const Bytes kHeader = {0x00, 0x20, 0x2B, 0x4D, 0x49, 0x44, 0x49, 0x7F};

// F0, the header, then `tail`.
Bytes Framed(std::initializer_list<std::uint8_t> tail)
{
    Bytes out = {0xF0};
    for (const std::uint8_t b : kHeader)
        out.push_back(b);
    for (const std::uint8_t b : tail)
        out.push_back(b);
    return out;
}

TEST(EngineMessagesTest, HeaderAndStartPair)
{
    Array<signed char> header;
    LUpdateEngine::GetSysExHeader(header);
    EXPECT_EQ(Unsigned(header), kHeader);

    Array<signed char> start;
    LUpdateEngine::BuildStartMessages(start);
    // The first start message (command 01, length 9 as low then high byte, nine data bytes) frames
    // to 22 bytes. The second (command 02, length 13) frames to 26, so the pair sent together is
    // 48.
    Bytes expected = Framed({0x01, 0x09, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF7});
    for (const std::uint8_t b : Framed({0x02, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x03, 0x00, 0x37,
                                        0x36, 0x15, 0x04, 0xF7}))
        expected.push_back(b);
    EXPECT_EQ(expected.size(), 48u);
    EXPECT_EQ(Unsigned(start), expected);
}

TEST(EngineMessagesTest, DataBlockFrame)
{
    // Each raw byte becomes two 7-bit groups, low first: 0x01 is 01 00, 0x80 is 00 01 and 0xFF is
    // 7F 01. The length 2*3+4 = 10 is 0A 00, and the sum 0x180 splits into 00 03 00 00.
    EXPECT_EQ(Block({0x01, 0x80, 0xFF}),
              Framed({0x03, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x01, 0x7F, 0x01, 0x00, 0x03, 0x00, 0x00, 0xF7}));

    struct Case {
        std::size_t n;
        std::uint8_t fill;
        std::uint8_t lengthLow, lengthHigh;
        Bytes sum;
    };
    // Length and sum use the same 7-bit split. For example, 1028 gives 0x04, then 0x08 (1028 >>
    // 7), and 0x1FE00 gives 00 7C 07 00.
    const Case cases[] = {
        {1, 0x00, 0x06, 0x00, {0, 0, 0, 0}},
        {1, 0xFF, 0x06, 0x00, {0x7F, 0x01, 0, 0}},
        {512, 0xFF, 0x04, 0x08, {0x00, 0x7C, 0x07, 0x00}}, // 2n+4 = 1028, sum 0x1FE00
        {511, 0x80, 0x02, 0x08, {0x00, 0x7F, 0x03, 0x00}}, // 1026, sum 0xFF80
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const Bytes message = Block(Bytes(c.n, c.fill));
        // F0, eight header bytes, the command, two length bytes, 2n data bytes, four sum bytes and
        // F7 add up to 2n + 17.
        ASSERT_EQ(message.size(), 2 * c.n + 17);
        EXPECT_EQ(message[9], 0x03);
        EXPECT_EQ(message[10], c.lengthLow);
        EXPECT_EQ(message[11], c.lengthHigh);
        // The four bytes just before the closing F7 hold the sum.
        EXPECT_EQ(Bytes(message.end() - 5, message.end() - 1), c.sum);
        EXPECT_EQ(message.back(), 0xF7);
    }
}

TEST(EngineMessagesTest, KeyboardDecodesEveryBlockBackToItsBytes)
{
    // A fixed seed and a linear congruential step give the same pseudo-random bytes on every run,
    // so a failure repeats. The sizes sit on either side of 256 and 512.
    std::uint32_t seed = 12345;
    for (const std::size_t n : {1u, 2u, 255u, 256u, 511u, 512u}) {
        Bytes raw(n);
        for (std::uint8_t& b : raw)
            b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
        const Bytes message = Block(raw);
        bool malformed = false;
        // The simulated keyboard's own parser reads the engine's frame, so the two sides must
        // agree on both framing and encoding.
        const auto frame = SP::ParseUpdateFrame(message, malformed);
        ASSERT_TRUE(frame) << n;
        EXPECT_FALSE(malformed);
        EXPECT_EQ(frame->command, SP::kDataBlock);
        const auto decoded = SP::DecodeDataBlock(frame->payload);
        ASSERT_TRUE(decoded) << n;
        EXPECT_EQ(*decoded, raw);
    }
}

TEST(EngineMessagesTest, IdentityRepliesAndTheirVersion)
{
    const auto reply = [](std::uint8_t c11, std::uint8_t c12, std::uint8_t c13) {
        // A fixed 15-byte reply whose bytes 11 to 13 carry the version as characters; only those
        // three bytes vary between cases.
        return Bytes{0xF0, 0x7E, 0x10, 0x06, 0x02, 0x47, 0x00, 0x01, 0x00, 0x02, 0x00, c11, c12, c13, 0xF7};
    };
    struct Case {
        const char* what;
        Bytes bytes;
        bool accepted;
        std::uint32_t major, minor, build;
        const wchar_t* text;
    };
    // In these cases a byte outside '0' to '9' parses as 0. The text keeps such a byte as its
    // character, except 0x00 and 0x7F, which show as '?'. A reply of the wrong length is refused.
    const Case cases[] = {
        {"1.0.9", reply('1', '0', '9'), true, 1, 0, 9, L"1.0.9"},
        {"9.9.9", reply('9', '9', '9'), true, 9, 9, 9, L"9.9.9"},
        {"bytes that are no digits count as 0", reply('A', 0x00, '/'), true, 0, 0, 0, L"A.?./"},
        {"a digit past 9", reply(':', '2', 0x7F), true, 0, 2, 0, L":.2.?"},
        {"17 bytes", SP::IdentityReply({1, 0, 9}, true), false, 0, 0, 0, L""},
        {"a request", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, false, 0, 0, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Array<signed char> bytes = Signed(c.bytes);
        // A refused reply is not parsed; the version is checked only for accepted ones.
        EXPECT_EQ(LUpdateEngine::IsIdentityReply(bytes), c.accepted);
        if (!c.accepted)
            continue;
        const auto version = LUpdateEngine::ParseIdentityReplyVersion(bytes);
        EXPECT_EQ(version.major, c.major);
        EXPECT_EQ(version.minor, c.minor);
        EXPECT_EQ(version.build, c.build);
        EXPECT_EQ(version.revision, 0u);
        EXPECT_EQ(version.text, c.text);
    }
    // What the simulated keyboard answers is accepted as its version.
    const auto version = LUpdateEngine::ParseIdentityReplyVersion(Signed(SP::IdentityReply({2, 3, 4}, false)));
    EXPECT_EQ(version.text, L"2.3.4");
}

}
