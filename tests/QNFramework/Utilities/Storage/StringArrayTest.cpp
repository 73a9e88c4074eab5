/*
 * Tests WStringArray look-ups: IndexOf with and without case, case folding limited to A to Z under
 * any locale, CompareFoldingAscii ordering, IndexOfBuffer matching one shared buffer from the end,
 * and items keeping their values as the array grows and shifts.
 */
#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "QNFramework/Utilities/Storage/StringArray.h"

namespace QN {
namespace {

TEST(StringArrayT, IndexOfWithAndWithoutCase)
{
    WStringArray names;
    // An empty array gives -1 in both modes.
    EXPECT_EQ(names.IndexOf(L"a"), -1);
    EXPECT_EQ(names.IndexOf(L"a", false), -1);
    for (const wchar_t* name : {L"Button", L"label", L"LABEL", L"", L"\u00c9t\u00e9"})
        names.AddItem(name);

    struct Case {
        const wchar_t* text;
        bool caseSensitive;
        int index;
    } cases[] = {
        {L"label", true, 1},   {L"LABEL", true, 2},  {L"Label", true, -1},  {L"Label", false, 1},
        {L"LABEL", false, 1},  {L"button", false, 0}, {L"butto", false, -1}, {L"", true, 3},
        {L"", false, 3},       {L"\u00c9t\u00e9", true, 4},
    };
    // A search without case returns the first match, so "LABEL" finds index 1. A prefix does not
    // match, and the empty string matches only the empty item.
    for (const auto& c : cases)
        EXPECT_EQ(names.IndexOf(c.text, c.caseSensitive), c.index) << WString(c.text) << " " << c.caseSensitive;
}

// The program runs under a UTF-8 locale, where a locale-aware fold would also match letters
// outside A to Z; the look-up and the lists' sort must fold the same few letters everywhere.
TEST(StringArrayT, CaseFoldingStaysInsideAToZUnderAUtf8Locale)
{
    // The locale is restored at the end, and the test is skipped where C.UTF-8 is missing.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale";
    WStringArray names;
    names.AddItem(L"\u00e9t\u00e9");
    names.AddItem(L"Zebra");
    // Accented letters are not folded, so É does not match é, while the ASCII T still folds to t.
    EXPECT_EQ(names.IndexOf(L"\u00c9T\u00c9", false), -1);
    EXPECT_EQ(names.IndexOf(L"\u00e9T\u00e9", false), 0);
    EXPECT_EQ(names.IndexOf(L"zEBRA", false), 1);
    EXPECT_NE(CompareFoldingAscii(L"\u00c9", L"\u00e9"), 0);
    EXPECT_LT(CompareFoldingAscii(L"_", L"a"), 0) << "'_' sorts before the folded letters";
    EXPECT_LT(CompareFoldingAscii("Z", "\xc3\xa9"), 0) << "UTF-8 lead bytes sort after ASCII";
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(StringArrayT, IndexOfBufferFindsTheExactBufferFromTheEnd)
{
    WStringArray table;
    const WString first(L"NID_IDLE");
    table.AddItem(first);
    table.AddItem(L"NID_APP_EXIT_REQ");
    table.AddItem(first);  // shares the first item's buffer

    // The first and last items share first's buffer. The search runs from the end, so it finds
    // index 2, not 0.
    EXPECT_EQ(table.IndexOfBuffer(first.GetBuffer()), 2);
    EXPECT_EQ(table.IndexOfBuffer(table[1].GetBuffer()), 1);
    const WString equalText(std::wstring(L"NID_IDLE").c_str());
    EXPECT_EQ(table.IndexOfBuffer(equalText.GetBuffer()), -1);  // same text, another buffer
    EXPECT_EQ(table.IndexOf(equalText), 0);
    EXPECT_EQ(table.IndexOfBuffer(nullptr), -1);
    EXPECT_EQ(WStringArray().IndexOfBuffer(first.GetBuffer()), -1);
}

TEST(StringArrayT, ItemsStayValidAsTheArrayGrows)
{
    WStringArray items;
    for (int i = 0; i < 100; ++i)
        items.AddItem(WString::Format(L"item%d", i));
    // Inserting a reference to the array's own last item must survive growth and shifting. The new
    // first item shares its buffer with that item, now at 100.
    items.InsertItem(0, items[99]);
    EXPECT_EQ(items.GetCount(), 101);
    EXPECT_EQ(items[0], L"item99");
    EXPECT_EQ(items[0].GetBuffer(), items[100].GetBuffer());
    EXPECT_EQ(items[50], L"item49");
    // Removing 99 items from index 1 leaves only the first and the last.
    items.RemoveItems(1, 99);
    EXPECT_EQ(items.GetCount(), 2);
    EXPECT_EQ(items[1], L"item99");
}

}
}
