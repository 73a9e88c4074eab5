/*
 * Unit tests of LStringTable alone: the result codes of Set, lookups that are case-sensitive and
 * leave the out text untouched on a miss, Create copying its map, and prefix and full listings
 * that replace the output array's contents and come out sorted by key.
 */
#include <gtest/gtest.h>

#include "QNFramework/System/StringTable.h"
#include "QNFramework/Utilities/Storage/Array.h"

namespace QN {
namespace {

TEST(StringTable, SetReportsNewReplacedAndRefusesEmptyIds)
{
    RCPtr<LStringTable> table = LStringTable::Create();
    EXPECT_EQ(table->Set(L"A", L"one"), S_OK);
    // S_OK marks a new id and S_FALSE a replaced one; the empty id is refused and not stored, so
    // the count stays 1.
    EXPECT_EQ(table->Set(L"A", L"two"), S_FALSE);
    EXPECT_EQ(table->Set(L"", L"x"), E_INVALIDARG);
    EXPECT_EQ(table->GetCount(), 1);
    WString text(L"default");
    EXPECT_TRUE(table->GetString(L"A", text));
    EXPECT_EQ(text, L"two");
}

TEST(StringTable, MissingIdLeavesTheOutTextAlone)
{
    RCPtr<LStringTable> table = LStringTable::Create({{L"LABEL", L"Hi"}});
    WString text(L"default");
    // Lookup is case-sensitive: "label" does not find "LABEL".
    EXPECT_FALSE(table->GetString(L"label", text));
    EXPECT_EQ(text, L"default");
    EXPECT_TRUE(table->HasString(L"LABEL"));
    EXPECT_FALSE(table->HasString(L"LABEL2"));
}

TEST(StringTable, CreateCopiesTheMap)
{
    StringTableMap map{{L"A", L"1"}};
    RCPtr<LStringTable> table = LStringTable::Create(map);
    map[L"A"] = L"changed";
    table->Set(L"B", L"2");
    WString text;
    table->GetString(L"A", text);
    EXPECT_EQ(text, L"1");
    EXPECT_EQ(map.size(), 1u);
}

TEST(StringTable, PrefixSelectionIsExactAndSorted)
{
    // Keys sort by character code, so "X" precedes "menu_label.2", and the lowercase key does not
    // match the uppercase prefix.
    RCPtr<LStringTable> table = LStringTable::Create(
        {{L"MENU_LABEL.1", L"b"}, {L"MENU_LABEL.0", L"a"}, {L"menu_label.2", L"c"}, {L"MENU", L"d"}, {L"X", L"e"}});
    Array<StringTablePair> pairs;
    // A stale entry shows that listings replace the array's contents rather than appending to
    // them.
    pairs.AddItem({L"stale", L"stale"});
    EXPECT_EQ(table->GetStringsWithPrefix(L"MENU_LABEL.", pairs), S_OK);
    ASSERT_EQ(pairs.GetCount(), 2);
    EXPECT_EQ(pairs[0].key, L"MENU_LABEL.0");
    EXPECT_EQ(pairs[1].key, L"MENU_LABEL.1");

    EXPECT_EQ(table->GetAllStrings(pairs), S_OK);
    ASSERT_EQ(pairs.GetCount(), 5);
    const wchar_t* order[] = {L"MENU", L"MENU_LABEL.0", L"MENU_LABEL.1", L"X", L"menu_label.2"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pairs[i].key, order[i]) << i;
}

}
}
