#include <gtest/gtest.h>

#include <string>

#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {
namespace {

// The two modes part only at malformed input: Stop ends the text there, Replace turns each
// bad byte into U+FFFD and keeps what follows.
TEST(Utf8, FromUtf8ModesAtMalformedInput)
{
    struct Case {
        std::string utf8;
        const wchar_t* stop;
        const wchar_t* replace;
        bool valid;  // what IsUtf8 says
    } cases[] = {
        {"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9", L"A\u00e9\u20ac\U0001F3B9", L"A\u00e9\u20ac\U0001F3B9", true},
        {"", L"", L"", true},
        {"a\x80" "b", L"a", L"a\uFFFDb", false},       // a stray continuation byte
        {"a\xE2\x82", L"a", L"a\uFFFD\uFFFD", false},  // cut by the end: each byte replaced
        {"a\xE2\x82" "b", L"a", L"a\uFFFD\uFFFDb", false},  // cut by a plain byte
        {"a\xC0\xAF" "b", L"a", L"a\uFFFD\uFFFDb", false},  // overlong
        {"a\xED\xA0\x80" "b", L"a", L"a\uFFFD\uFFFD\uFFFDb", false},  // an encoded surrogate
        {"a\xF4\x90\x80\x80", L"a", L"a\uFFFD\uFFFD\uFFFD\uFFFD", false},  // past U+10FFFF
        {"/opt/\xFF/app", L"/opt/", L"/opt/\uFFFD/app", false},
        // A zero ends the text either way; it is well-formed itself.
        {std::string("ab\0cd", 5), L"ab", L"ab", true},
        {std::string("ab\0\xFF", 4), L"ab", L"ab", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FromUtf8(c.utf8, Utf8Errors::Stop), c.stop) << c.utf8;
        EXPECT_EQ(FromUtf8(c.utf8, Utf8Errors::Replace), c.replace) << c.utf8;
        EXPECT_EQ(IsUtf8(c.utf8), c.valid) << c.utf8;
    }
}

// Wide text always converts: code points UTF-8 cannot carry become U+FFFD.
TEST(Utf8, ToUtf8NeverFails)
{
    const wchar_t odd[] = {L'a', 0xD800, 0x110000, static_cast<wchar_t>(-1), L'b', 0};
    const std::string expected = "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b";
    EXPECT_EQ(ToUtf8(odd), expected);
    EXPECT_EQ(ToUtf8(WString(odd)), expected);
    EXPECT_EQ(ToUtf8(std::wstring_view(L"x\0y", 3)), std::string("x\0y", 3));  // a view is taken whole
    EXPECT_EQ(ToUtf8(static_cast<const wchar_t*>(nullptr)), "");

    std::string reused = "a much longer text from the last call";
    ToUtf8(WString(L"\u00e9"), reused);
    EXPECT_EQ(reused, "\xC3\xA9");
    ToUtf8(WString(), reused);
    EXPECT_EQ(reused, "");
}

// The check reads long text piece by piece; a fault late in it must still be seen.
TEST(Utf8, IsUtf8ReadsTheWholeText)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "\xE2\x82\xAC";
    EXPECT_TRUE(IsUtf8(text));
    EXPECT_FALSE(IsUtf8(text + "\xE2\x82"));
    EXPECT_FALSE(IsUtf8(text + "\xFF" + text));
}

}
}
