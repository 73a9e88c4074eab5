/*
 * Tests the behaviour of WString and AString. Empty strings share one buffer, and copies share a
 * buffer until one of them is written. Lock hands out a private writable buffer whose length
 * Unlock measures, and the string's size rules hold while it is locked. The tests also pin the
 * extraction, trim, case, split, search, order and hash rules, and the formatting and number
 * parsing. Many tables keep odd edge results on purpose, such as negative positions, INT_MIN,
 * aliasing arguments and the 16383-character format limit.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <map>
#include <string>
#include <unordered_map>

#include "QNFramework/Utilities/Storage/StringArray.h"

namespace QN {
namespace {

// Gives the address of the buffer all empty strings share, so a test can check emptiness by
// pointer identity.
const wchar_t* SharedEmpty() { return WString().GetBuffer(); }

std::wstring Repeat(wchar_t c, int n) { return std::wstring(static_cast<size_t>(n), c); }

// ---- sharing and the empty buffer ----

TEST(StringT, EveryEmptyTextSharesOneBuffer)
{
    WString a;
    WString b(L"xyz");
    b.Empty();
    WString c(L"abc");
    c.Assign(L"");
    WString d(L"abc");
    d.Assign(static_cast<const wchar_t*>(nullptr));
    WString e(L"abc", 0);
    WString f(L'\0');
    WString g("");
    // Every way of making a string empty must end on the one shared buffer, not on a private empty
    // allocation.
    for (const WString* s : {&a, &b, &c, &d, &e, &f, &g}) {
        EXPECT_EQ(s->GetLength(), 0);
        EXPECT_TRUE(s->IsEmpty());
        EXPECT_EQ(s->GetBuffer(), SharedEmpty());
    }
    // Narrow strings have a shared empty buffer of their own.
    EXPECT_EQ(AString().GetBuffer(), AString("").GetBuffer());
}

TEST(StringT, CopiesShareTheBufferUntilOneIsWritten)
{
    WString a(L"text");
    WString b(a);
    WString c;
    c = a;
    EXPECT_EQ(b.GetBuffer(), a.GetBuffer());
    EXPECT_EQ(c.GetBuffer(), a.GetBuffer());

    // Append, ReplaceChars and Lock each detach the string being written. The other two copies
    // keep "text", and each one ends with only its own change.
    b.Append(L"!");
    c.ReplaceChars(L"t", L'T');
    wchar_t* p = a.Lock(0);
    p[0] = L'n';
    a.Unlock();
    EXPECT_EQ(a, L"next");
    EXPECT_EQ(b, L"text!");
    EXPECT_EQ(c, L"TexT");

    WString moved(std::move(b));
    EXPECT_EQ(moved, L"text!");
    EXPECT_EQ(b.GetBuffer(), SharedEmpty());  // a moved-from string is empty
}

// ---- locking ----

TEST(StringT, LockGivesAPrivateBufferThatUnlockMeasures)
{
    WString s(L"abc");
    const WString before(s);
    // Lock(0) keeps the current text and its size. The buffer holds the three characters plus a
    // readable terminator, and it is separate even from the copy made just before.
    wchar_t* p = s.Lock(0);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, before.GetBuffer());
    EXPECT_EQ(std::wstring(p, 4), std::wstring(L"abc\0", 4));
    EXPECT_TRUE(s.IsLocked());
    EXPECT_EQ(s.Lock(0), nullptr);  // locked already

    p[0] = L'x';
    p[1] = L'y';
    p[2] = 0;
    // Unlock measures the text up to the first zero. A second Unlock finds nothing locked and
    // returns S_FALSE.
    EXPECT_EQ(s.Unlock(), S_OK);
    EXPECT_EQ(s, L"xy");
    EXPECT_EQ(s.GetLength(), 2);  // read from the buffer size: exactly 3 characters
    EXPECT_EQ(before, L"abc");
    EXPECT_EQ(s.Unlock(), S_FALSE);
}

TEST(StringT, LockSizesCutOrPadTheText)
{
    struct Case {
        int chars;
        const wchar_t* text;
    } cases[] = {{2, L"a"}, {3, L"ab"}, {6, L"abcde"}, {50, L"abcde"}};
    for (const auto& c : cases) {
        WString s(L"abcde");
        const wchar_t* p = s.Lock(c.chars);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(s.GetLength(), static_cast<int>(std::wcslen(c.text))) << c.chars;
        EXPECT_EQ(p[c.chars - 1], 0) << c.chars;  // the whole locked size is readable
        s.Unlock();
        EXPECT_EQ(s, c.text) << c.chars;
    }
    WString s;
    // A negative size is refused and leaves the string unlocked.
    EXPECT_EQ(s.Lock(-1), nullptr);
    EXPECT_FALSE(s.IsLocked());
}

TEST(StringT, CopyOfALockedStringOwnsItsBuffer)
{
    WString s(L"abc");
    wchar_t* p = s.Lock(10);
    // Copying or assigning a locked string gives the copy its own buffer, so writes through p
    // reach only s.
    WString copy(s);
    WString assigned;
    assigned = s;
    EXPECT_NE(copy.GetBuffer(), p);
    EXPECT_NE(assigned.GetBuffer(), p);
    p[0] = L'z';
    EXPECT_EQ(copy, L"abc");
    EXPECT_EQ(assigned, L"abc");
    EXPECT_FALSE(copy.IsLocked());
    EXPECT_EQ(s.GetBuffer(), p);
    s.Unlock();
    EXPECT_EQ(s, L"zbc");
}

TEST(StringT, UnlockRepairsAWriterThatFilledTheWholeBuffer)
{
    WString s;
    wchar_t* p = s.Lock(3);
    p[0] = L'x';
    p[1] = L'y';
    p[2] = L'z';  // no room left for the terminator
    // While locked, with no zero in the buffer, the length is the full buffer and ToInt reads no
    // digits. Unlock keeps all three characters.
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.ToInt(), 0);
    s.Unlock();
    EXPECT_EQ(s, L"xyz");
}

TEST(StringT, EmptyingALockedStringKeepsTheLock)
{
    WString s(L"abc");
    wchar_t* p = s.Lock(0);
    // Empty keeps the lock and the locked buffer. Only Unlock moves the string back to the shared
    // empty buffer.
    s.Empty();
    EXPECT_TRUE(s.IsLocked());
    EXPECT_EQ(s.GetBuffer(), p);
    EXPECT_EQ(s.GetLength(), 0);
    s.Unlock();
    EXPECT_EQ(s.GetBuffer(), SharedEmpty());
}

// Assigning a text longer than the locked buffer cuts it to the buffer instead of writing
// past its end; the string stays locked on the same buffer.
TEST(StringT, AssignIntoALockedStringCutsToTheLockedSize)
{
    WString s;
    // Lock(4) leaves room for three characters. Every kind of assignment below is cut to that, for
    // example AssignFormat producing "123456" gives "123".
    wchar_t* p = s.Lock(4);
    s.Assign(L"abcdefgh");
    EXPECT_EQ(s.GetBuffer(), p);
    EXPECT_EQ(s, L"abc");
    s = WString(L"0123456789");
    EXPECT_EQ(s, L"012");
    s.Assign("\xC3\xA9t\xC3\xA9");  // UTF-8 "été"
    EXPECT_EQ(s, L"\u00e9t\u00e9");
    s.AssignFormat(L"%d", 123456);
    EXPECT_EQ(s, L"123");
    s.Assign(L"zz");
    EXPECT_EQ(s, L"zz");
    EXPECT_TRUE(s.IsLocked());
    s.Unlock();
    EXPECT_EQ(s, L"zz");

    AString a;
    // Lock(3) on a narrow string leaves room for two bytes, so "overlong" becomes "ov".
    char* q = a.Lock(3);
    a.Assign("overlong");
    EXPECT_EQ(a.GetBuffer(), q);
    EXPECT_EQ(a, "ov");
    a.Unlock();
}

TEST(StringT, AssignTakesAtMostMaxLengthCharacters)
{
    struct Case {
        const wchar_t* text;
        int maxLength;
        const wchar_t* expected;
    } cases[] = {
        {L"abcdef", 3, L"abc"},
        {L"abcdef", 10, L"abcdef"},
        {L"abcdef", WString::kWholeText, L"abcdef"},
        {L"abcdef", -1, L"abcdef"},
        {L"abcdef", 0, L""},
    };
    for (const auto& c : cases) {
        WString s(L"old");
        // Both -1 and kWholeText take the whole text, a maximum beyond the end stops at the end,
        // and 0 gives the empty text.
        s.Assign(c.text, c.maxLength);
        EXPECT_EQ(s, c.expected) << c.maxLength;
    }
    WString s(L"abcdef");
    // The source lies inside the string's own buffer, so Assign must read it before it overwrites
    // that buffer.
    s.Assign(s.GetBuffer() + 2);  // from its own buffer
    EXPECT_EQ(s, L"cdef");
}

// ---- building ----

TEST(StringT, AppendJoinsTexts)
{
    WString s(L"ab");
    s += WString(L"cd");
    s.Append(WString());
    EXPECT_EQ(s, L"abcd");
    // Appending a string to itself doubles it.
    s += s;
    EXPECT_EQ(s, L"abcdabcd");
    EXPECT_EQ(WString(L"x") + L"y" + WString(L"z"), L"xyz");
    EXPECT_EQ(L"<" + WString(L"q") + L">", L"<q>");

    WString empty;
    empty += L"new";
    EXPECT_EQ(empty, L"new");
    // Appending to an empty string must allocate rather than write into the shared empty buffer.
    EXPECT_EQ(WString().GetLength(), 0);  // the shared empty buffer was not written
}

TEST(StringT, AppendToALockedStringGrowsItsBuffer)
{
    WString s(L"ab");
    s.Lock(0);
    // Unlike Assign, Append to a locked string grows the buffer, and the string stays locked.
    s.Append(L"cdefgh");
    EXPECT_TRUE(s.IsLocked());
    EXPECT_EQ(s, L"abcdefgh");
    s += s;
    EXPECT_EQ(s, L"abcdefghabcdefgh");
    s.Unlock();
    EXPECT_EQ(s.GetLength(), 16);
}

TEST(StringT, InsertChecksThePositionAndCount)
{
    struct Case {
        int position;
        const wchar_t* chars;
        int count;
        QNRESULT result;
        const wchar_t* expected;
    } cases[] = {
        {0, L"xy", -1, S_OK, L"xyabc"},
        {1, L"xy", -1, S_OK, L"axybc"},
        {3, L"xy", -1, S_OK, L"abcxy"},
        {4, L"xy", -1, E_INVALIDARG, L"abc"},
        {-1, L"xy", -1, E_INVALIDARG, L"abc"},
        {1, L"xyz", 2, S_OK, L"axybc"},
        {1, L"xyz", 9, S_OK, L"axyzbc"},
        {1, L"xyz", WString::kWholeText, S_OK, L"axyzbc"},
        {1, L"xyz", 0, S_OK, L"abc"},
        {1, L"", -1, S_OK, L"abc"},
        {1, nullptr, 1, E_INVALIDARG, L"abc"},
    };
    for (const auto& c : cases) {
        WString s(L"abc");
        // Positions from 0 up to the length are accepted. A count of -1, kWholeText or one beyond
        // the text takes all of it. A null source with a nonzero count is refused, and every
        // refusal leaves "abc" unchanged.
        EXPECT_EQ(s.Insert(c.position, c.chars, c.count), c.result) << c.position << "," << c.count;
        EXPECT_EQ(s, c.expected) << c.position << "," << c.count;
    }
    WString s(L"abc");
    // Inserting the string into itself at 2 gives "ab" + "abc" + "c".
    EXPECT_EQ(s.Insert(2, s), S_OK);
    EXPECT_EQ(s, L"ababcc");
    EXPECT_EQ(s.AppendChar(L'!'), S_OK);
    EXPECT_EQ(s, L"ababcc!");

    WString locked(L"ab");
    locked.Lock(0);
    locked.Insert(1, L"1234", -1);
    EXPECT_EQ(locked, L"a1234b");  // grows rather than losing text
    locked.Unlock();
}

TEST(StringT, RemoveRangeRefusesRangesOutsideTheText)
{
    struct Case {
        int start, count;
        bool ok;
        const wchar_t* expected;
    } cases[] = {
        {1, 2, true, L"ade"},   {0, 5, true, L""},       {4, 1, true, L"abcd"}, {2, 0, true, L"abcde"},
        {5, 0, false, L"abcde"}, {3, 3, false, L"abcde"}, {-1, 1, false, L"abcde"}, {1, -1, false, L"abcde"},
        {1, INT_MAX, false, L"abcde"},
    };
    for (const auto& c : cases) {
        WString s(L"abcde");
        // The start must lie below the length, even when the count is 0, and the range must end
        // inside the text. A count of INT_MAX is refused instead of being clipped. A refused range
        // leaves the text unchanged and returns false.
        EXPECT_EQ(s.RemoveRange(c.start, c.count), c.ok) << c.start << "," << c.count;
        EXPECT_EQ(s, c.expected) << c.start << "," << c.count;
    }
}

// ---- extracting ----

TEST(StringT, MidLeftRightMidToEnd)
{
    const WString s(L"abcde");
    struct Case {
        WString got;
        const wchar_t* expected;
    } cases[] = {
        {s.Mid(1, 100), L"bcde"},
        {s.Mid(-3, 2), L"cd"},  // a negative start counts from the end
        {s.Mid(5, 1), L""},
        {s.Mid(1, 0), L""},
        {s.Mid(2, -1), L"cde"},  // a negative count takes the rest
        {s.Mid(-7, 4), L"ab"},   // two of the four lie before the text
        {s.Mid(-7, 2), L""},
        {s.Mid(-10, 3), L"abcde"},  // count 3 - 5 falls below zero: the rest
        {s.Mid(-10, -1), L"abcde"},
        {s.Mid(INT_MIN, INT_MAX), L"abcd"},  // the window ends at 4
        {s.Left(2), L"ab"},
        {s.Left(9), L"abcde"},
        {s.Left(0), L""},
        {s.Right(2), L"de"},
        {s.Right(9), L"abcde"},
        {s.Right(0), L""},
        {s.Right(INT_MIN), L""},
        {s.MidToEnd(3), L"de"},
        {s.MidToEnd(-2), L"de"},
        {s.MidToEnd(5), L""},
        {s.MidToEnd(INT_MIN), L"abcde"},
        {WString(L"abc").Right(10), L"abc"},
    };
    int row = 0;
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << "row " << row++;
    // A window that covers the whole text gives back the same buffer.
    EXPECT_EQ(s.Mid(0, 5).GetBuffer(), s.GetBuffer());  // the whole text is shared, not copied
}

TEST(StringT, TrimsKeepTheirQuirks)
{
    struct Case {
        WString got;
        const wchar_t* expected;
    } cases[] = {
        {WString(L" \t\r\na\n\r\t ").Trim(), L"a"},
        {WString(L"   ").Trim(), L""},
        {WString(L"   ").TrimLeft(), L"   "},  // only trimmed characters: unchanged
        {WString(L"   ").TrimRight(), L""},
        {WString(L"  a b  ").TrimLeft(), L"a b  "},
        {WString(L"  a b  ").TrimRight(), L"  a b"},
        {WString(L"xyxaby").TrimLeft(L"xy"), L"aby"},
        {WString(L"xyxaby").TrimRight(L"xy"), L"xyxab"},
        {WString(L"abc").TrimLeft(L""), L"abc"},
        {WString().Trim(), L""},
    };
    int row = 0;
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << "row " << row++;
    EXPECT_EQ(AString(" \tz\n").Trim(), "z");
}

TEST(StringT, CaseConversion)
{
    EXPECT_EQ(WString(L"aBc1-z").ToUpper(), L"ABC1-Z");
    EXPECT_EQ(WString(L"aBc1-Z").ToLower(), L"abc1-z");
    EXPECT_EQ(AString("-debug_console").ToUpper(), "-DEBUG_CONSOLE");
    // ToUpper and ToLower on narrow text change ASCII letters only, so UTF-8 multibyte sequences
    // pass through byte for byte.
    EXPECT_EQ(AString("h\xC3\xA9X").ToUpper(), "H\xC3\xA9X");  // UTF-8 bytes are left alone
    EXPECT_EQ(AString("h\xC3\x89X").ToLower(), "h\xC3\x89x");
    EXPECT_NE(WString(L"True").ToLower(), L"True");
    EXPECT_EQ(WString(L"True").ToLower(), L"true");
}

// Wide text folds A to Z only, under the program's UTF-8 locale too: with the locale's fold a
// dotless i or a long s became an ASCII letter, so "-s\u0131lent" was taken for "-SILENT", and
// the Kelvin sign matched a "k" in a port name.
TEST(StringT, CaseConversionOfWideTextIsAsciiOnly)
{
    // The cases are computed while the UTF-8 locale is active. The old locale is restored before
    // the checks so that other tests see it.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    const struct {
        WString got, expected;
    } cases[] = {
        {WString(L"-s\u0131lent").ToUpper(), L"-S\u0131LENT"},
        {WString(L"-\u017Filent").ToUpper(), L"-\u017FILENT"},
        {WString(L"\u00E9t\u00E9").ToUpper(), L"\u00E9T\u00E9"},
        {WString(L"\u212Aeys").ToLower(), L"\u212Aeys"},
        {WString(L"\u00C9T\u0130").ToLower(), L"\u00C9t\u0130"},
        {WString(L"aZ@[`{").ToUpper(), L"AZ@[`{"},
        {WString(L"Az@[`{").ToLower(), L"az@[`{"},
    };
    std::setlocale(LC_CTYPE, before.c_str());
    int row = 0;
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << "row " << row++;
}

TEST(StringT, SplitCases)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* separators;
        std::vector<std::wstring> pieces;
    } cases[] = {
        {L"a,,b,", L",", {L"a", L"", L"b"}},
        {L"abc", L",", {L"abc"}},  // no separator: one item, the whole text
        {L"", L",", {L""}},
        {L",", L",", {L""}},
        {L",a", L",", {L"", L"a"}},
        {L"a;b,c", L",;", {L"a", L"b", L"c"}},
        {L"a,b", L"", {L"a,b"}},
    };
    for (const auto& c : cases) {
        // Any character in the separator set splits the text. A trailing separator adds no empty
        // last piece, the empty text gives one empty piece, and an empty set gives the whole text.
        const WStringArray pieces = WString(c.text).Split(c.separators);
        std::vector<std::wstring> got;
        for (const WString& piece : pieces)
            got.emplace_back(piece.GetBuffer());
        EXPECT_EQ(got, c.pieces) << WString(c.text);
    }

    WStringArray out;
    out.AddItem(L"old");
    out.AddItem(L"items");
    // Split into an existing array replaces its old items and returns the piece count.
    EXPECT_EQ(WString(L"x").Split(L",", out), 1);
    EXPECT_EQ(out[0], L"x");
    EXPECT_EQ(WString(L"p q").Split(L" ", out), 2);
    EXPECT_EQ(out[1], L"q");
    // Both the text and the separators are items of the array being overwritten, so Split must
    // read them before it clears the array.
    EXPECT_EQ(out[0].Split(out[1], out), 1);  // text and separators taken from the array itself
    EXPECT_EQ(out[0], L"p");
}

// ---- searching and comparing ----

TEST(StringT, FindAndReverseFind)
{
    const WString s(L"abcabc");
    EXPECT_EQ(s.Find(L"bc"), 1);
    EXPECT_EQ(s.Find(L"bc", 2), 4);
    // A start at or past the last possible match returns -1, not an error.
    EXPECT_EQ(s.Find(L"bc", 5), -1);
    EXPECT_EQ(s.Find(L"bc", 99), -1);
    EXPECT_EQ(s.Find(L"x"), -1);
    EXPECT_EQ(s.Find(L"abcabcd"), -1);
    EXPECT_EQ(s.Find(L'c'), 2);
    EXPECT_EQ(s.Find(L'c', 3), 5);
    EXPECT_EQ(s.Find(L'c', -4), 2);
    // A search for the zero character finds nothing, because the terminator is not part of the
    // text.
    EXPECT_EQ(s.Find(L'\0'), -1);
    EXPECT_EQ(s.ReverseFind(L'a'), 3);
    EXPECT_EQ(s.ReverseFind(L'z'), -1);

    const AString a("-silent -debug_console -x");
    // Find is case-sensitive, so the command line is upper-cased first to find the switch.
    EXPECT_EQ(a.Find("-DEBUG"), -1);
    EXPECT_EQ(a.ToUpper().Find("-DEBUG_CONSOLE"), 8);
    EXPECT_EQ(a.Find("-", 1), 8);
    EXPECT_EQ(a.Find('x', 0), 24);
    EXPECT_EQ(a.ReverseFind('-'), 23);
}

TEST(StringT, EqualityIsExactAndCaseSensitive)
{
    const WString abc(L"abc");
    EXPECT_TRUE(abc == WString(L"abc"));
    EXPECT_TRUE(abc == L"abc");
    EXPECT_TRUE(L"abc" == abc);
    EXPECT_TRUE(abc == "abc");
    EXPECT_FALSE(abc == L"ab");
    EXPECT_FALSE(abc == L"abcd");
    EXPECT_FALSE(abc == L"ABC");
    EXPECT_TRUE(abc != L"ABC");
    // The empty string equals a null pointer; a non-empty string does not.
    EXPECT_TRUE(WString() == static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(WString() == L"");
    EXPECT_FALSE(abc == static_cast<const wchar_t*>(nullptr));
    // Comparing wide and narrow text converts the UTF-8 side first.
    EXPECT_TRUE(WString(L"\u00e9") == "\xC3\xA9");
    EXPECT_TRUE(AString("\xC3\xA9") == L"\u00e9");
    EXPECT_FALSE(WString(L"ab") == "ab\x80");  // malformed UTF-8 is not its converted prefix
    EXPECT_TRUE(WString(L"ab") != "ab\xE2\x82");
    EXPECT_TRUE(AString("x") != "y");
}

TEST(StringT, OrderComparesUnsignedCodeUnits)
{
    struct Case {
        WString a, b;
        bool less;
    } cases[] = {
        {L"Z", L"a", true},  // every upper-case letter before every lower-case one
        {L"a", L"Z", false},
        {L"ab", L"abc", true},  // a prefix first
        {L"abc", L"ab", false},
        {L"abc", L"abc", false},
        {L"", L"a", true},
        {L"a", L"", false},
        {L"\uffff", L"\U0001F3B9", true},
        {L"z", WString(static_cast<wchar_t>(0x80000000u)), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a < c.b, c.less) << c.a << " < " << c.b;
    const WString s(L"x");
    EXPECT_FALSE(s < WString(s));
    EXPECT_TRUE(AString("z") < AString("\xC3\xA9"));  // bytes compared unsigned too
}

TEST(StringT, StringsKeyMaps)
{
    std::unordered_map<WString, int> hashed;
    std::map<WString, int> sorted;
    for (const wchar_t* key : {L"b", L"B", L"a", L""}) {
        // The value is the key's length plus its first unit, so the empty key maps to 0.
        hashed[key] = static_cast<int>(std::wcslen(key)) + key[0];
        sorted[key] = 0;
    }
    EXPECT_EQ(hashed.size(), 4u);
    // The key is built in a different buffer, so the lookup must hash and compare by content.
    EXPECT_EQ(hashed.at(WString(std::wstring(L"b").c_str())), 1 + L'b');
    EXPECT_EQ(hashed.count(L"c"), 0u);
    EXPECT_EQ(std::hash<WString>{}(L"key"), WString(L"key").Hash());
    std::wstring order;
    for (const auto& [key, value] : sorted)
        order += std::wstring(key.GetBuffer()) + L"|";
    // Order by code unit: the empty key first, then B (0x42) before a and b.
    EXPECT_EQ(order, L"|B|a|b|");
}

TEST(StringT, ReplaceChars)
{
    WString s(L"a/b\\c:d");
    const WString shared(s);
    s.ReplaceChars(L"/\\:", L'_');
    EXPECT_EQ(s, L"a_b_c_d");
    EXPECT_EQ(shared, L"a/b\\c:d");
    // A zero replacement character is ignored and the text stays as it was.
    s.ReplaceChars(L"_", 0);
    EXPECT_EQ(s, L"a_b_c_d");
    s.ReplaceChars(L"xyz", L'-');
    EXPECT_EQ(s, L"a_b_c_d");
    WString empty;
    empty.ReplaceChars(L"a", L'b');
    // With nothing to replace, the empty string stays on the shared buffer.
    EXPECT_EQ(empty.GetBuffer(), SharedEmpty());
}

// ---- numbers and formatting ----

TEST(StringT, WideFormatsTakeWideStrings)
{
    struct Case {
        WString got;
        const wchar_t* expected;
    } cases[] = {
        {WString::Format(L"%s", L"wide"), L"wide"},
        {WString::Format(L"v%s.%s", L"1.0", L"9"), L"v1.0.9"},
        {WString::Format(L"%S|%hs", "narrow", "n"), L"narrow|n"},
        {WString::Format(L"%ls|%ws", L"l", L"w"), L"l|w"},
        {WString::Format(L"%c%C", L'\u00e9', 'x'), L"\u00e9x"},
        {WString::Format(L"[%-4s][%4s]", L"ab", L"cd"), L"[ab  ][  cd]"},
        {WString::Format(L"item%d", 7), L"item7"},
        {WString::Format(L"%0.0f", 2.0), L"2"},
        {WString::Format(L"%d%%", 50), L"50%"},
        {WString::Format(L"%5.1f|%lld|%x", 3.14159, 1LL << 40, 255), L"  3.1|1099511627776|ff"},
        {WString::Format(L"%*d", 4, 7), L"   7"},
        {WString::Format(L""), L""},
        {WString::Format(L"[%S|%d]", "caf\xC3\xA9", 5), L"[caf\u00e9|5]"},  // 8-bit text is UTF-8
    };
    int row = 0;
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << "row " << row++;
    EXPECT_EQ(AString::Format("%s=%d", "k", 3), "k=3");
    EXPECT_EQ(AString::Format("[%ls|%d]", L"caf\u00e9", 5), "[caf\xC3\xA9|5]");

    WString s(L"old");
    s.AssignFormat(L"%s-%d", L"new", 2);
    EXPECT_EQ(s, L"new-2");
    // The argument points into the string being assigned, so the output is built before the old
    // text is released.
    s.AssignFormat(L"<%s>", s.GetBuffer());  // the argument is this string's own text
    EXPECT_EQ(s, L"<new-2>");
}

// Output of the format limit or more is cut to 16383 characters, never written past the
// formatting buffer.
TEST(StringT, FormatCutsLongOutput)
{
    // The cut lengths are 16382, 16383, 16383 and 16383, for both wide and narrow output.
    for (int length : {16382, 16383, 16384, 20000}) {
        const std::wstring text = Repeat(L'w', length);
        const WString wide = WString::Format(L"%s", text.c_str());
        EXPECT_EQ(wide.GetLength(), std::min(length, 16383)) << length;
        const std::string narrowText(static_cast<size_t>(length), 'n');
        EXPECT_EQ(AString::Format("%s", narrowText.c_str()).GetLength(), std::min(length, 16383)) << length;
    }
    // That is 16380 + 5 = 16385 characters cut to 16383, which keeps a, b, c and d at the end.
    const WString joined = WString::Format(L"%s%s", Repeat(L'a', 16380).c_str(), L"bcdef");
    EXPECT_EQ(joined.Right(4), L"abcd");
}

TEST(StringT, FormatDoubleAndFixedPoint)
{
    struct Case {
        WString got;
        const wchar_t* expected;
    } cases[] = {
        {WString::FormatDouble(1.5, 2), L"1.50"},
        {WString::FormatDouble(1.5, -1), L"1.500000"},  // "%lf" keeps six decimals
        {WString::FormatDouble(-3.14159, 3), L"-3.142"},
        {WString::FormatDouble(7.0, 0), L"7"},
        {WString::FormatFixedPoint(5, 2), L".05"},
        {WString::FormatFixedPoint(12345, 2), L"123.45"},
        {WString::FormatFixedPoint(123, 3), L".123"},
        {WString::FormatFixedPoint(5, 0), L"5"},
        {WString::FormatFixedPoint(-7, -1), L"-7"},
        {WString::FormatFixedPoint(-5, 2), L"-.05"},
        {WString::FormatFixedPoint(INT_MIN, 2), L"-21474836.48"},
    };
    int row = 0;
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << "row " << row++;
    EXPECT_EQ(AString::FormatDouble(0.25, 1), "0.2");
    EXPECT_EQ(AString::FormatFixedPoint(42, 1), "4.2");
}

TEST(StringT, ToIntAndToDouble)
{
    struct Case {
        const wchar_t* text;
        int integer;
        double real;
    } cases[] = {
        {L"42", 42, 42.0},
        {L"  -17xyz", -17, -17.0},
        {L"abc", 0, 0.0},
        {L"", 0, 0.0},
        {L"2.5", 2, 2.5},
        {L"1e3", 1, 1000.0},
        {L"99999999999", INT_MAX, 99999999999.0},
        {L"-99999999999", INT_MIN, -99999999999.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WString(c.text).ToInt(), c.integer) << WString(c.text);
        EXPECT_DOUBLE_EQ(WString(c.text).ToDouble(), c.real) << WString(c.text);
    }
    EXPECT_EQ(AString("12").ToInt(), 12);
}

}
}
