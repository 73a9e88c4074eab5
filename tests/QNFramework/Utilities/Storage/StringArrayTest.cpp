#include <gtest/gtest.h>

#include "QNFramework/Utilities/Storage/StringArray.h"

namespace QN {
namespace {

TEST(StringArrayT, IndexOfWithAndWithoutCase)
{
    WStringArray names;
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
    for (const auto& c : cases)
        EXPECT_EQ(names.IndexOf(c.text, c.caseSensitive), c.index) << WString(c.text) << " " << c.caseSensitive;
}

TEST(StringArrayT, IndexOfBufferFindsTheExactBufferFromTheEnd)
{
    WStringArray table;
    const WString first(L"NID_IDLE");
    table.AddItem(first);
    table.AddItem(L"NID_APP_EXIT_REQ");
    table.AddItem(first);  // shares the first item's buffer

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
    items.InsertItem(0, items[99]);
    EXPECT_EQ(items.GetCount(), 101);
    EXPECT_EQ(items[0], L"item99");
    EXPECT_EQ(items[0].GetBuffer(), items[100].GetBuffer());
    EXPECT_EQ(items[50], L"item49");
    items.RemoveItems(1, 99);
    EXPECT_EQ(items.GetCount(), 2);
    EXPECT_EQ(items[1], L"item99");
}

}
}
