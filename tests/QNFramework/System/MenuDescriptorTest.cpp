/*
 * Tests LMenuDescriptor: building menu trees from string-table pairs, building from prepared
 * lists, editing trees in code, cloning them, and releasing them. Describe flattens a tree into
 * one comparable line, and it also checks that every entry links back to the menu holding it.
 * FromTable passes a map through LStringTable so the pairs arrive as a real table hands them out,
 * with their full keys. The string-table cases cover key forms, submenus that contain themselves,
 * and tables built to grow without bound, which must stop at the depth and entry limits. The
 * lifetime tests use descriptors that count their deletions, to show which references keep which
 * parts of a tree alive.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/MenuDescriptor.h"
#include "QNFramework/Utilities/Storage/Array.h"
#include "Resources/BuiltInResources.h"
#include "SystemTestSupport.h"

namespace QN {
namespace {

using QNTest::Narrow;

// A tree as one line: "label=NID|status[hot key]" per entry, "---" for a separator, "!" when
// disabled, "*" when checked, a submenu in braces. An entry that does not link back to the menu
// holding it shows "<parent?>".
std::string Describe(const LMenuDescriptor& menu)
{
    std::string out;
    for (int i = 0; i < menu.GetItemCount(); ++i) {
        const RCPtr<LMenuItemDescriptor> item = menu.GetItem(i);
        if (i > 0)
            out += ", ";
        // Nothing after "---" is skipped, so a separator that kept its text would show it; the
        // cases rely on this to check that a separator's text is dropped.
        if (item->separator)
            out += "---";
        out += Narrow(item->label);
        if (!item->notificationId.IsEmpty())
            out += "=" + Narrow(item->notificationId);
        if (!item->statusText.IsEmpty())
            out += "|" + Narrow(item->statusText);
        if (!item->hotKeyText.IsEmpty())
            out += "[" + Narrow(item->hotKeyText) + "]";
        if (!item->enabled)
            out += "!";
        if (item->checked)
            out += "*";
        // This compares pointers, so an entry linked to an equal copy of the menu still shows
        // "<parent?>"; the clone test relies on this to tell copies linked to copies.
        if (item->GetParent() != &menu)
            out += "<parent?>";
        // Only entries with at least one child get braces, so an empty submenu reads exactly like
        // a plain entry.
        if (item->GetItemCount() > 0)
            out += "{" + Describe(*item) + "}";
    }
    return out;
}

// The pairs in identifier order, as a string table hands them out.
RCPtr<LMenuDescriptor> FromTable(const StringTableMap& strings)
{
    Array<StringTablePair> pairs;
    LStringTable::Create(strings)->GetAllStrings(pairs);
    // The keys still hold their order and submenu pieces, e.g. "More.00.NID_X";
    // CreateFromStringTable sorts them into the top menu and submenus itself.
    return LMenuDescriptor::CreateFromStringTable(pairs);
}

// what names the case in failure traces, strings is the table, expected is the Describe line.
struct TableCase {
    const char* what;
    StringTableMap strings;
    const char* expected;
};

TEST(MenuFromStringTable, IdentifierForms)
{
    // A key is "order.NID" or "order.Name." for a submenu, and a text is "label|status". For
    // example, "01.NID_B" with "B|Shows B" gives label B, id NID_B and status "Shows B", so it
    // reads "B=NID_B|Shows B".
    const TableCase cases[] = {
        {"two entries, the second with a status text",
         {{L"00.NID_A", L"A"}, {L"01.NID_B", L"B|Shows B"}},
         "A=NID_A, B=NID_B|Shows B"},
        {"later bars stay in the status text", {{L"00.NID_A", L"A|x|y"}}, "A=NID_A|x|y"},
        {"a gap drops what follows", {{L"00.NID_A", L"A"}, {L"02.NID_E", L"E"}, {L"03.NID_F", L"F"}}, "A=NID_A"},
        {"a repeated number drops only the repeat",
         {{L"00.NID_A", L"A"}, {L"00.NID_B", L"B"}, {L"01.NID_C", L"C"}},
         "A=NID_A, C=NID_C"},
        {"submenu entry: no NID, enabled, unchecked",
         {{L"00.More.", L"More|Opens more"}, {L"More.00.NID_X", L"X"}},
         "More|Opens more{X=NID_X}"},
        {"trailing points of a submenu key are all removed",
         {{L"00.More...", L"More"}, {L"More.00.NID_X", L"X"}},
         "More{X=NID_X}"},
        {"a missing submenu uses up its slot and adds nothing",
         {{L"00.Missing.", L"Missing"}, {L"01.NID_Y", L"Y"}},
         "Y=NID_Y"},
        {"a submenu whose pairs were all dropped adds nothing",
         {{L"00.Sub.", L"Sub"}, {L"01.NID_Y", L"Y"}, {L"Sub.01.NID_Q", L"Q"}},
         "Y=NID_Y"},
        {"separator from the key; its text is dropped",
         {{L"00.NID_A", L"A"}, {L"01.-", L"ignored|too"}},
         "A=NID_A, ---"},
        {"a text of \"-\" is a label, not a separator", {{L"00.NID_A", L"-"}}, "-=NID_A"},
        {"a submenu piece without a NID", {{L"00.Edit.", L"Edit"}, {L"Edit.00", L"E"}}, "Edit{E}"},
        {"order read as leading digits", {{L"00.NID_A", L"A"}, {L"1a.NID_Z", L"Z"}}, "A=NID_A, Z=NID_Z"},
        {"extra pieces after the key are ignored", {{L"00.NID_A.extra", L"A"}}, "A=NID_A"},
        {"fewer than two pieces, or a leading point, are dropped",
         {{L"00", L"x"}, {L"00.", L"y"}, {L".00.NID_Q", L"q"}, {L"00.NID_A", L"A"}},
         "A=NID_A"},
        {"submenus nest and keep their own order",
         {{L"00.File.", L"File"},
          {L"01.NID_HELP", L"Help"},
          {L"File.00.Recent.", L"Recent"},
          {L"File.01.-", L""},
          {L"File.02.NID_EXIT", L"Exit"},
          {L"Recent.00.NID_R1", L"R1"}},
         "File{Recent{R1=NID_R1}, ---, Exit=NID_EXIT}, Help=NID_HELP"},
        {"one submenu referenced twice is built twice",
         {{L"00.S.", L"One"}, {L"01.S.", L"Two"}, {L"S.00.NID_X", L"X"}},
         "One{X=NID_X}, Two{X=NID_X}"},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        RCPtr<LMenuDescriptor> menu = FromTable(c.strings);
        ASSERT_TRUE(menu);
        EXPECT_EQ(Describe(*menu), c.expected);
        // The built top menu sits in no other menu.
        EXPECT_EQ(menu->GetParent(), nullptr);
    }
}

// In "through another", B names A while A is still being built, so that reference is skipped and B
// keeps only its second entry: A{B{2=NID_2}, 1=NID_1}.
TEST(MenuFromStringTable, SubmenusThatContainThemselvesFinish)
{
    // Each reference to a submenu that is being built is skipped; the rest of it still builds.
    const TableCase cases[] = {
        {"directly",
         {{L"00.More.", L"More"}, {L"More.00.More.", L"Again"}, {L"More.01.NID_X", L"X"}},
         "More{X=NID_X}"},
        {"through another",
         {{L"00.A.", L"A"},
          {L"A.00.B.", L"B"},
          {L"A.01.NID_1", L"1"},
          {L"B.00.A.", L"Back"},
          {L"B.01.NID_2", L"2"}},
         "A{B{2=NID_2}, 1=NID_1}"},
        {"holding nothing else", {{L"00.More.", L"More"}, {L"01.NID_Y", L"Y"}, {L"More.00.More.", L"x"}}, "Y=NID_Y"},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        RCPtr<LMenuDescriptor> menu = FromTable(c.strings);
        ASSERT_TRUE(menu);
        EXPECT_EQ(Describe(*menu), c.expected);
    }
}

// Counts entries at every depth, submenu entries included, but not the menu passed in.
int CountEntries(const LMenuDescriptor& menu)
{
    int count = menu.GetItemCount();
    for (int i = 0; i < menu.GetItemCount(); ++i)
        count += CountEntries(*menu.GetItem(i));
    return count;
}

// Appends the decimal number to the stem, e.g. ("S", 3) gives "S3" and (".0", 2) gives ".02".
WString Name(const wchar_t* stem, int n)
{
    return WString(stem) + WString(std::to_wstring(n).c_str());
}

TEST(MenuFromStringTable, DeepChainStopsAtTheDepthLimit)
{
    // S0 opens S1, which opens S2 ... S99; each also holds one leaf.
    StringTableMap strings{{L"00.S0.", L"S0"}};
    for (int k = 0; k < 100; ++k) {
        // For k = 0 this writes "S0.00.S1." = "S1" and "S0.01.NID_0" = "leaf", so the submenu
        // reference always takes slot 00 and the leaf slot 01.
        strings[Name(L"S", k) + L".00." + Name(L"S", k + 1) + L"."] = Name(L"S", k + 1);
        strings[Name(L"S", k) + Name(L".01.NID_", k)] = L"leaf";
    }
    RCPtr<LMenuDescriptor> menu = FromTable(strings);
    ASSERT_TRUE(menu);
    int levels = 0;
    RCPtr<LMenuDescriptor> level = menu;
    // Follows the first entry downward while that entry has entries of its own, counting the
    // submenu levels that were built.
    while (level->GetItemCount() > 0 && level->GetItem(0)->GetItemCount() > 0) {
        level = level->GetItem(0);
        ++levels;
    }
    EXPECT_EQ(levels, LMenuDescriptor::kMaxStringTableDepth);
    // At the last level the reference in slot 00 was not built, so the leaf from slot 01 is that
    // menu's first entry.
    EXPECT_EQ(Narrow(level->GetItem(0)->notificationId), "NID_31");
}

TEST(MenuFromStringTable, SharedSubmenusStopAtTheEntryLimit)
{
    // Every level opens the next one four times: 4^32 entries unless the building stops.
    StringTableMap strings{{L"00.L0.", L"L0"}};
    for (int k = 0; k < 40; ++k) {
        for (int r = 0; r < 4; ++r)
            strings[Name(L"L", k) + Name(L".0", r) + L"." + Name(L"L", k + 1) + L"."] = L"next";
        strings[Name(L"L", k) + L".04.NID_LEAF"] = L"leaf";
    }
    RCPtr<LMenuDescriptor> menu = FromTable(strings);
    ASSERT_TRUE(menu);
    const int entries = CountEntries(*menu);
    // More than a thousand entries shows the building ran on after the first shared levels; the
    // upper bound shows it stopped at the limit.
    EXPECT_GT(entries, 1000);
    EXPECT_LE(entries, LMenuDescriptor::kMaxStringTableEntries);
}

// Hostile tables, each of which once took time or memory without end.
TEST(MenuFromStringTable, HostileTablesStayBounded)
{
    struct Case {
        const char* what;
        StringTableMap strings;
        int maxEntries;
    };
    std::vector<Case> cases;
    {
        // Every level opens the next four times and no level holds anything of its own: each
        // submenu comes out empty, and giving its place back let the 4^32 visits run on.
        Case c{"empty submenus shared four-fold", {{L"00.L0.", L"L0"}}, 0};
        for (int k = 0; k < 40; ++k)
            for (int r = 0; r < 4; ++r)
                c.strings[Name(L"L", k) + Name(L".0", r) + L"." + Name(L"L", k + 1) + L"."] = L"next";
        cases.push_back(std::move(c));
    }
    {
        // The same, with every level referring back to the top of the chain as well.
        Case c{"empty submenus shared and self-referencing", {{L"00.L0.", L"L0"}}, 0};
        for (int k = 0; k < 40; ++k) {
            for (int r = 0; r < 3; ++r)
                c.strings[Name(L"L", k) + Name(L".0", r) + L"." + Name(L"L", k + 1) + L"."] = L"next";
            // Slot 03 of every level opens L0 again, the submenu at the top of the chain.
            c.strings[Name(L"L", k) + L".03.L0."] = L"back";
        }
        cases.push_back(std::move(c));
    }
    {
        // One wide submenu referenced from thousands of places.
        Case c{"a wide submenu referenced from a wide top", {}, LMenuDescriptor::kMaxStringTableEntries};
        for (int i = 0; i < 5000; ++i) {
            wchar_t order[16];
            std::swprintf(order, 16, L"%04d", i);
            c.strings[WString(order) + L".W."] = L"W";
            c.strings[WString(L"W.") + order + L".NID_X"] = L"x";
        }
        cases.push_back(std::move(c));
    }
    // An order past the integer range and negative orders, at the top and in a submenu S that
    // nothing opens; the test expects no entries at all.
    cases.push_back({"huge and negative orders",
                     {{L"99999999999999999999.NID_A", L"A"}, {L"-1.NID_B", L"B"}, {L"S.-5.NID_C", L"C"}},
                     0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RCPtr<LMenuDescriptor> menu = FromTable(c.strings);
        ASSERT_TRUE(menu);
        EXPECT_LE(CountEntries(*menu), c.maxEntries);
    }
}

TEST(MenuFromStringTable, SharedSubmenusShareTheirTexts)
{
    // A long label with a status text in a submenu that the top opens many times: each entry
    // once cut its own copy of both, a megabyte of table turned into gigabytes.
    const WString longText = WString(std::wstring(100000, L'a').c_str()) + L"|" + std::wstring(100000, L's').c_str();
    StringTableMap strings{{L"S.00.NID_X", longText}};
    for (int i = 0; i < 100; ++i) {
        wchar_t order[16];
        std::swprintf(order, 16, L"%02d", i);
        // Writes "00.S." through "99.S.", so the top holds 100 entries, each built from the same
        // submenu S.
        strings[WString(order) + L".S."] = L"S";
    }
    RCPtr<LMenuDescriptor> menu = FromTable(strings);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->GetItemCount(), 100);
    const RCPtr<LMenuItemDescriptor> first = menu->GetItem(0)->GetItem(0);
    EXPECT_EQ(first->label.GetLength(), 100000);
    EXPECT_EQ(first->statusText.GetLength(), 100000);
    for (int i = 1; i < 100; ++i) {
        const RCPtr<LMenuItemDescriptor> entry = menu->GetItem(i)->GetItem(0);
        // Equal buffers mean the entries share one storage for each text rather than holding
        // copies of their own.
        EXPECT_EQ(entry->label.GetBuffer(), first->label.GetBuffer());
        EXPECT_EQ(entry->statusText.GetBuffer(), first->statusText.GetBuffer());
    }
}

TEST(MenuFromStringTable, PreparedKeysOfOnlyPoints)
{
    // The trailing points of a submenu key were cut one copy at a time: a key of 200000 points
    // took forty billion characters of copying. A key of only points names no submenu.
    const WString points(std::wstring(200000, L'.').c_str());
    // Prepared lists carry no order numbers: a key is a NID, or a submenu name with trailing
    // points. "More" plus points trims to "More", found in submenus; the key of only points is
    // dropped.
    MenuStringList list{{points, L"P"}, {L"More" + points, L"More"}, {L"NID_A", L"A"}};
    MenuStringLists submenus{{L"More", MenuStringList{{L"NID_X", L"X"}}}};
    RCPtr<LMenuDescriptor> menu;
    EXPECT_EQ(LMenuDescriptor::BuildFromStrings(list, submenus, menu), 0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(Describe(*menu), "More{X=NID_X}, A=NID_A");
}

TEST(MenuFromStringTable, BuildingIntoAMenuReplacesItsEntries)
{
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
    menu->InsertNewItem(0, L"Old", L"NID_OLD", true, false);
    RCPtr<LMenuItemDescriptor> old = menu->GetItem(0);
    MenuStringList list{{L"NID_NEW", L"New"}};
    // Building into a menu that already has entries replaces them, and the replaced entry loses
    // its link to the menu.
    EXPECT_EQ(LMenuDescriptor::BuildFromStrings(list, {}, menu), 0);
    EXPECT_EQ(Describe(*menu), "New=NID_NEW");
    EXPECT_EQ(old->GetParent(), nullptr);

    // A null pointer receives a newly created menu.
    RCPtr<LMenuDescriptor> made;
    EXPECT_EQ(LMenuDescriptor::BuildFromStrings(list, {}, made), 0);
    ASSERT_TRUE(made);
    EXPECT_EQ(Describe(*made), "New=NID_NEW");
}

TEST(MenuFromStringTable, ShippedMainMenuItems)
{
    Platform::Resources::RegisterBuiltInResources();
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    ASSERT_EQ(factory->LoadResources(L"::", 0x0409), S_OK);
    RCPtr<LStringTable> table = factory->GetStringTableById(L"FirmwareUpdater.MainControl|mainMenu");
    ASSERT_TRUE(table);
    // The menu's own prefix comes off before the pairs are handed over.
    const WString prefix = L"CONTEXT_MENU0.";
    Array<StringTablePair> pairs;
    ASSERT_EQ(table->GetStringsWithPrefix(prefix, pairs), S_OK);
    // Strips the prefix so each key starts with its order number, the form the other cases use.
    for (StringTablePair& pair : pairs)
        pair.key = pair.key.MidToEnd(prefix.GetLength());
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::CreateFromStringTable(pairs);
    ASSERT_TRUE(menu);
    EXPECT_EQ(Describe(*menu), "Select Firmware File=NID_MENU_FILE_ITEM_1");
}

// ---- trees made by code

TEST(MenuDescriptor, InsertingPlacesEntriesAndLinksThemBack)
{
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
    // The arguments after the id are enabled and checked: Paste is disabled and reads "!", Cut is
    // checked and reads "*". Inserting Cut at 0 puts it before Paste.
    EXPECT_EQ(menu->InsertNewItem(0, L"Paste", L"NID_PASTE", false, false), 0);
    EXPECT_EQ(menu->InsertNewItem(0, L"Cut", L"NID_CUT", true, true), 0);
    EXPECT_EQ(menu->InsertSeparator(1), 1);
    EXPECT_EQ(Describe(*menu), "Cut=NID_CUT*, ---, Paste=NID_PASTE!");
    // One owner reference for each of the three entries.
    EXPECT_EQ(menu->GetOwnerRefCount(), 3);

    // A place the array refuses: its code, and the entry stays unlinked.
    RCPtr<LMenuItemDescriptor> stray = LMenuItemDescriptor::Create(L"Stray", L"NID_S", true, false);
    // Place 9 lies past the three entries and -1 lies before the first; the test expects a
    // negative code for both.
    EXPECT_LT(menu->InsertItem(9, stray), 0);
    EXPECT_LT(menu->InsertItem(-1, stray), 0);
    EXPECT_EQ(stray->GetParent(), nullptr);
    EXPECT_EQ(menu->GetItemCount(), 3);
    // An index out of range gives a null pointer, not an error.
    EXPECT_TRUE(menu->GetItem(3).IsNull());
    EXPECT_TRUE(menu->GetItem(-1).IsNull());
}

TEST(MenuDescriptor, InsertingRefusesWhatWouldNotStayATree)
{
    RCPtr<LMenuDescriptor> top = LMenuDescriptor::Create();
    top->InsertNewItem(0, L"Sub", L"", true, false);
    RCPtr<LMenuItemDescriptor> sub = top->GetItem(0);
    sub->InsertNewItem(0, L"Leaf", L"NID_L", true, false);
    RCPtr<LMenuItemDescriptor> leaf = sub->GetItem(0);
    RCPtr<LMenuItemDescriptor> loose = LMenuItemDescriptor::Create(L"Loose", L"", true, false);
    loose->InsertNewItem(0, L"Inner", L"NID_I", true, false);

    struct Case {
        const char* what;
        LMenuDescriptor* into;
        RCPtr<LMenuItemDescriptor> item;
    };
    // Each insertion would break the tree: a null entry, an entry that already sits in another
    // menu, a menu placed in itself, or an entry placed below itself (sub into its own leaf, loose
    // into its own Inner).
    const Case cases[] = {
        {"no entry", top.Get(), nullptr},
        {"an entry of another menu", top.Get(), leaf},
        {"the menu itself", loose.Get(), loose},
        {"an entry that encloses the menu", leaf.Get(), sub},
        {"an entry that encloses the menu, not yet in a menu", loose->GetItem(0).Get(), loose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.into->InsertItem(0, c.item), E_INVALIDARG);
    }
    // The refused insertions leave both trees as they were.
    EXPECT_EQ(Describe(*top), "Sub{Leaf=NID_L}");
    EXPECT_EQ(Describe(*loose), "Inner=NID_I");
}

TEST(MenuDescriptor, ItemInfoIsResetBeforeTheIndexIsChecked)
{
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
    menu->InsertNewItem(0, L"Open", L"NID_OPEN", false, true);

    // The info starts with stale values, so the test can see that every field is written.
    LMenuItemInfo info{true, true, L"stale"};
    EXPECT_EQ(menu->GetItemInfo(0, info), S_OK);
    EXPECT_FALSE(info.enabled);
    EXPECT_TRUE(info.checked);
    EXPECT_EQ(info.label, L"Open");

    // 0xFFFFFFFF is used as the unsigned index, the value -1 would become; the test expects a
    // failed call to leave the fields reset, not stale.
    for (unsigned index : {1u, 0xFFFFFFFFu}) {
        info = LMenuItemInfo{true, true, L"stale"};
        EXPECT_EQ(menu->GetItemInfo(index, info), E_INVALIDARG);
        EXPECT_FALSE(info.enabled);
        EXPECT_FALSE(info.checked);
        EXPECT_TRUE(info.label.IsEmpty());
    }
}

TEST(MenuDescriptor, CloneCopiesEveryFieldAndLinksCopiesToCopies)
{
    RCPtr<LMenuDescriptor> original = FromTable(
        {{L"00.NID_A", L"A|Shows A"}, {L"01.-", L""}, {L"02.Sub.", L"Sub|Opens"}, {L"Sub.00.NID_X", L"X"}});
    // Hot key text, checked and enabled are set by code, because the table form gives no way to
    // set them.
    original->GetItem(0)->hotKeyText = L"Ctrl+A";
    original->GetItem(0)->checked = true;
    original->GetItem(2)->GetItem(0)->enabled = false;

    const std::string expected = "A=NID_A|Shows A[Ctrl+A]*, ---, Sub|Opens{X=NID_X!}";
    RCPtr<LMenuDescriptor> copy = original->Clone();
    EXPECT_EQ(Describe(*copy), expected);
    EXPECT_EQ(copy->GetParent(), nullptr);
    // The copy holds new entry objects, not the original ones.
    EXPECT_NE(copy->GetItem(2).Get(), original->GetItem(2).Get());

    // An entry's clone leaves its parent behind.
    RCPtr<LMenuItemDescriptor> sub = original->GetItem(2)->Clone();
    EXPECT_EQ(sub->GetParent(), nullptr);
    EXPECT_EQ(Describe(*sub), "X=NID_X!");
    EXPECT_EQ(Narrow(sub->statusText), "Opens");

    // Changing labels on the copy, at both levels, must leave the original's Describe line as it
    // was.
    copy->GetItem(0)->label = L"changed";
    copy->GetItem(2)->GetItem(0)->label = L"changed";
    EXPECT_EQ(Describe(*original), expected);
}

TEST(MenuDescriptor, EntriesReadAsTheirLabels)
{
    // ToString returns the label whole; the "|" is only split when building from a table.
    RCPtr<LMenuItemDescriptor> item = LMenuItemDescriptor::Create(L"Open|not split here", L"NID_OPEN", true, false);
    EXPECT_EQ(item->ToString(), L"Open|not split here");
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
    // A menu without a label reads as its class name.
    EXPECT_EQ(menu->ToString(), L"class QN::LMenuDescriptor");
}

// ---- lifetime

// Descriptors that count their deletions.
struct CountedMenu : public LMenuDescriptor {
    // The counter is shared by every descriptor of a tree and must outlive all of them.
    explicit CountedMenu(int* counter) : deaths(counter) {}
    ~CountedMenu() override { ++*deaths; }
    int* deaths;
};

struct CountedItem : public LMenuItemDescriptor {
    explicit CountedItem(int* counter) : LMenuItemDescriptor(L"item", L"", true, false, false), deaths(counter) {}
    ~CountedItem() override { ++*deaths; }
    int* deaths;
};

// A top menu with two entries, the second with two entries of its own.
RCPtr<LMenuDescriptor> TwoLevelTree(int* deaths)
{
    RCPtr<LMenuDescriptor> top(new CountedMenu(deaths));
    // Five counted descriptors: the top, two entries, and two entries inside the second.
    top->InsertItem(0, RCPtr<LMenuItemDescriptor>(new CountedItem(deaths)));
    RCPtr<LMenuItemDescriptor> sub(new CountedItem(deaths));
    top->InsertItem(1, sub);
    sub->InsertItem(0, RCPtr<LMenuItemDescriptor>(new CountedItem(deaths)));
    sub->InsertItem(1, RCPtr<LMenuItemDescriptor>(new CountedItem(deaths)));
    return top;
}

TEST(MenuDescriptor, ReleasingTheTopTakesTheWholeTreeDown)
{
    // Every entry links back to its menu; only the owner references let the tree go.
    int deaths = 0;
    RCPtr<LMenuDescriptor> top = TwoLevelTree(&deaths);
    // The test expects three references: the local pointer plus one owner reference from each
    // direct entry.
    EXPECT_EQ(top->GetRefCount(), 3);
    EXPECT_EQ(top->GetOwnerRefCount(), 2);
    top.Reset();
    // All five counted descriptors are deleted once the last outside pointer goes.
    EXPECT_EQ(deaths, 5);
}

TEST(MenuDescriptor, AnEntryHeldElsewhereOutlivesItsTreeWithItsSubmenu)
{
    // A popup showing a submenu holds the entry itself.
    int deaths = 0;
    RCPtr<LMenuDescriptor> top = TwoLevelTree(&deaths);
    RCPtr<LMenuItemDescriptor> sub = top->GetItem(1);
    top.Reset();
    // Only the top and its first entry are gone; sub keeps its own two entries alive.
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(sub->GetParent(), nullptr);
    EXPECT_EQ(sub->GetItemCount(), 2);
    // The local pointer plus the owner references from sub's two entries.
    EXPECT_EQ(sub->GetRefCount(), 3);
    sub.Reset();
    EXPECT_EQ(deaths, 5);
}

TEST(MenuDescriptor, RemovingAllEntriesKeepsAHeldMenu)
{
    int deaths = 0;
    RCPtr<LMenuDescriptor> top = TwoLevelTree(&deaths);
    RCPtr<LMenuItemDescriptor> first = top->GetItem(0);
    EXPECT_EQ(top->RemoveAllItems(), 0);
    EXPECT_EQ(top->GetItemCount(), 0);
    // Only the local pointer is left once the entries no longer link back.
    EXPECT_EQ(top->GetRefCount(), 1);
    EXPECT_EQ(top->GetOwnerRefCount(), 0);
    EXPECT_EQ(first->GetParent(), nullptr);
    // The second entry and its two entries are gone; the first survives because `first` holds it.
    EXPECT_EQ(deaths, 3);

    // The detach hook empties the menu whatever its holders.
    top->InsertNewItem(0, L"again", L"NID", true, false);
    EXPECT_EQ(top->DetachFromOwners(), S_OK);
    EXPECT_EQ(top->GetItemCount(), 0);
    top.Reset();
    // The entry "again" is a plain descriptor and counts nothing, so the fourth deletion is the
    // top menu itself.
    EXPECT_EQ(deaths, 4);
}

}
}
