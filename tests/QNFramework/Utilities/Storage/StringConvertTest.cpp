/*
 * Tests the conversions between UTF-8 text and wide text, first through WString and AString and
 * then through the lower-level ConvertUTF8toUTF32 and ConvertUTF32toUTF8 calls. Each row of a case
 * table runs through every route that should agree on it. The string-level tests cover the lenient
 * rules: what is kept before a fault, how lengths are counted, and how a locked string limits the
 * output. The ConvertUTF tests check the result code and how far each call moved its source and
 * target pointers.
 */
#include <gtest/gtest.h>

#include <string>

#include "QNFramework/Utilities/Storage/ConvertUTF.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {
namespace {

// Copies exactly GetLength units into standard strings, so gtest can compare and print them.
std::wstring Wide(const WString& s) { return std::wstring(s.GetBuffer(), static_cast<size_t>(s.GetLength())); }
std::string Bytes(const AString& s) { return std::string(s.GetBuffer(), static_cast<size_t>(s.GetLength())); }

// The framework converts leniently: malformed UTF-8 ends the text with E_FAIL, and what was
// converted before the fault is kept.
TEST(StringConvert, Utf8ToWide)
{
    struct Case {
        const char* utf8;
        QNRESULT result;
        std::wstring wide;
    } cases[] = {
        {"plain", S_OK, L"plain"},
        {"\xE2\x82\xAC", S_OK, {0x20AC}},
        {"\xF0\x9F\x8E\xB9", S_OK, {0x1F3B9}},  // one unit: no surrogate pairs in wide text
        {"\xC2\x80|\xDF\xBF|\xEF\xBF\xBF", S_OK, {0x80, L'|', 0x7FF, L'|', 0xFFFF}},
        {"\xF4\x8F\xBF\xBF", S_OK, {0x10FFFF}},
        {"", S_OK, L""},
        {"\x80", E_FAIL, L""},              // a lone continuation byte
        {"ab\x80" "cd", E_FAIL, L"ab"},
        {"ab\xE2\x82", E_FAIL, L"ab"},       // a sequence cut by the end of the text
        {"ab\xE2\x82" "cd", E_FAIL, L"ab"},  // a sequence cut by a plain byte
        {"x\xC0\xAF", E_FAIL, L"x"},         // overlong forms
        {"x\xC1\xBF", E_FAIL, L"x"},
        {"x\xE0\x80\xAF", E_FAIL, L"x"},
        {"x\xF0\x80\x80\xAF", E_FAIL, L"x"},
        {"x\xED\xA0\x80", E_FAIL, L"x"},          // an encoded surrogate
        {"x\xF4\x90\x80\x80", E_FAIL, L"x"},      // above U+10FFFF
        {"x\xF5\x80\x80\x80", E_FAIL, L"x"},
        {"x\xF8\x88\x80\x80\x80", E_FAIL, L"x"},  // five- and six-byte forms
        {"x\xFC\x84\x80\x80\x80\x80", E_FAIL, L"x"},
        {"x\xFF", E_FAIL, L"x"},
    };
    // Each case is checked twice: through ConvertFrom, which reports the result, and through the
    // constructor, which keeps the same text but has no result to report.
    for (const auto& c : cases) {
        // The target starts with other text to show that every conversion replaces it, even one
        // that fails after keeping a prefix.
        WString out(L"previous");
        EXPECT_EQ(WString::ConvertFrom(c.utf8, -1, out), c.result) << c.utf8;
        EXPECT_EQ(Wide(out), c.wide) << c.utf8;
        EXPECT_EQ(Wide(WString(c.utf8)), c.wide) << c.utf8;
    }
    WString out(L"previous");
    // A null source with length -1 is not an error; it gives the empty text.
    EXPECT_EQ(WString::ConvertFrom(nullptr, -1, out), S_OK);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(StringConvert, WideToUtf8)
{
    struct Case {
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {L"A\u00e9\u20ac\U0001F3B9", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9"},
        {{0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF},
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        // Illegal code points become U+FFFD: lone surrogates, beyond U+10FFFF, "negative".
        {{L'a', 0xD800, L'b', 0xDFFF}, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {{0x110000, static_cast<wchar_t>(-1)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // The string is built, converted to UTF-8 and converted back by three routes. All of them
        // must agree, and ConvertFrom still reports S_OK when illegal code points were replaced
        // with U+FFFD.
        const WString wide(c.wide.c_str());
        EXPECT_EQ(Bytes(wide.Convert()), c.utf8);
        EXPECT_EQ(Bytes(AString(wide)), c.utf8);
        AString out;
        EXPECT_EQ(AString::ConvertFrom(c.wide.c_str(), -1, out), S_OK);
        EXPECT_EQ(Bytes(out), c.utf8);
    }
}

TEST(StringConvert, EveryCodePointSurvivesARoundTrip)
{
    std::wstring all;
    // The loop starts at 1 because a zero ends the text. Surrogates are skipped because they would
    // come back as U+FFFD and not round-trip.
    for (wchar_t c = 1; c <= 0x10FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF)
            all += c;
    }
    const WString wide(all.c_str());
    const AString utf8 = wide.Convert();
    // The UTF-8 length is 0x7F one-byte, 0x780 two-byte, 0xF000 three-byte (the 0x800 surrogates
    // removed) and 0x100000 four-byte code points: 127 + 3840 + 184320 + 4194304 = 4382591 bytes.
    EXPECT_EQ(utf8.GetLength(), 0x7F + 2 * 0x780 + 3 * (0x10000 - 0x800 - 0x800) + 4 * 0x100000);
    WString back;
    EXPECT_EQ(WString::ConvertFrom(utf8.GetBuffer(), utf8.GetLength(), back), S_OK);
    EXPECT_TRUE(back == wide);
}

TEST(StringConvert, LengthsCountSourceUnits)
{
    // The length counts source units, so 3 UTF-8 bytes of "h\xC3\xA9llo" give the two characters h
    // and é.
    EXPECT_EQ(WString("abcdef", 3), L"abc");
    EXPECT_EQ(WString("abc", 10), L"abc");
    EXPECT_EQ(AString(L"abcdef", 2), "ab");
    EXPECT_EQ(WString("h\xC3\xA9llo", 3), L"h\u00e9");

    WString cut;
    EXPECT_EQ(WString::ConvertFrom("h\xC3\xA9llo", 2, cut), E_FAIL);  // two bytes end mid-sequence
    EXPECT_EQ(cut, L"h");
    // Assign keeps the same prefix but does not report the fault.
    cut.Assign("h\xC3\xA9llo", 2);
    EXPECT_EQ(cut, L"h");
    EXPECT_EQ(WString::ConvertFrom("ab\0cd", 5, cut), S_OK);  // a zero ends the text
    EXPECT_EQ(cut, L"ab");

    // A source that is not terminated is read only as far as the length says.
    const char bytes[3] = {'x', 'y', 'z'};
    EXPECT_EQ(WString(bytes, 3), L"xyz");
}

TEST(StringConvert, ConvertingIntoALockedStringCutsToItsBuffer)
{
    WString s;
    wchar_t* p = s.Lock(3);
    // Lock(3) counts the terminator, leaving room for two characters. The third character is
    // dropped and the call still returns S_OK.
    EXPECT_EQ(WString::ConvertFrom("\xC3\xA9t\xC3\xA9", -1, s), S_OK);
    EXPECT_EQ(s.GetBuffer(), p);
    EXPECT_EQ(s, L"\u00e9t");
    s.Unlock();
}

TEST(ConvertUTF, ResultsAndPointers)
{
    struct Case {
        std::string source;
        int targetRoom;
        ConversionFlags flags;
        ConversionResult result;
        int consumed, written;
    } cases[] = {
        {"ab", 8, lenientConversion, conversionOK, 2, 2},
        {"a\xE2\x82", 8, lenientConversion, sourceExhausted, 1, 1},
        {"a\x80", 8, lenientConversion, sourceIllegal, 1, 1},
        {"a\xE2\x82\xAC" "b", 1, lenientConversion, targetExhausted, 1, 1},
        {"a\xE2\x82\xAC" "b", 2, strictConversion, targetExhausted, 4, 2},
    };
    for (const auto& c : cases) {
        wchar_t target[8] = {};
        // The pointers are passed by address and are advanced. After the call they mark the first
        // byte not consumed and the first unit not written.
        const char* source = c.source.data();
        wchar_t* out = target;
        EXPECT_EQ(ConvertUTF8toUTF32(&source, c.source.data() + c.source.size(), &out, target + c.targetRoom, c.flags),
                  c.result)
            << c.source;
        EXPECT_EQ(source - c.source.data(), c.consumed) << c.source;
        EXPECT_EQ(out - target, c.written) << c.source;
    }

    const wchar_t wide[] = {L'a', 0xDC00, L'b'};
    const wchar_t* source = wide;
    char bytes[16];
    char* out = bytes;
    // Strict mode stops at the lone surrogate, with both pointers left just past the a.
    EXPECT_EQ(ConvertUTF32toUTF8(&source, wide + 3, &out, bytes + 16, strictConversion), sourceIllegal);
    EXPECT_EQ(source - wide, 1);
    EXPECT_EQ(out - bytes, 1);
    source = wide;
    out = bytes;
    EXPECT_EQ(ConvertUTF32toUTF8(&source, wide + 3, &out, bytes + 16, lenientConversion), conversionOK);
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(out - bytes)), "a\xEF\xBF\xBD" "b");

    const wchar_t euro[] = {L'a', 0x20AC};
    source = euro;
    out = bytes;
    EXPECT_EQ(ConvertUTF32toUTF8(&source, euro + 2, &out, bytes + 3, lenientConversion), targetExhausted);
    EXPECT_EQ(source - euro, 1);  // the euro sign needs three bytes; only two were left
    EXPECT_EQ(out - bytes, 1);
}

TEST(ConvertUTF, IsLegalUTF8Sequence)
{
    struct Case {
        std::string bytes;
        bool legal;
    } cases[] = {
        {"a", true},
        {"\xC2\x80", true},
        {"\xE0\xA0\x80", true},
        {"\xED\x9F\xBF", true},
        {"\xF0\x90\x80\x80", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"\x80", false},
        {"\xC1\xBF", false},
        {"\xC2\x7F", false},
        {"\xC2\xC0", false},
        {"\xE0\x9F\xBF", false},
        {"\xED\xA0\x80", false},
        {"\xF0\x8F\xBF\xBF", false},
        {"\xF4\x90\x80\x80", false},
        {"\xF5\x80\x80\x80", false},
        {"\xE2\x82", false},  // incomplete
        {"", false},
    };
    // The sequence is given as a begin and an end pointer, so the empty range and a cut sequence
    // are both reported as illegal.
    for (const auto& c : cases)
        EXPECT_EQ(IsLegalUTF8Sequence(c.bytes.data(), c.bytes.data() + c.bytes.size()), c.legal) << c.bytes;
}

}
}
