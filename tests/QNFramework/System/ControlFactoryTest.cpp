/*
 * Tests LControlFactory: registering control create functions, and loading skin definitions and
 * string tables from embedded resources (named with a leading ::) or from files. It also covers
 * finding the top-level control descriptions of the current skin, the skin font, cloning
 * descriptions, and how malformed, oversized or hostile documents and look-list limits fail.
 * ScopedResource makes a text loadable under a resource key, and TempFolder writes real files, so
 * both load paths read the same XML. After a failed load the factory keeps what it read and takes
 * further loads.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Platform/Resources/EmbeddedResources.h"
#include "QNFramework/System/ControlFactory.h"
#include "SystemTestSupport.h"
#include "support/TempFolder.h"

namespace QN {
namespace {

using QNTest::Narrow;
using QNTest::ScopedResource;
using QNTest::TextOf;

// Returns out untouched; the tests compare only the address of this function.
RCPtr<LControl>& MakeButton(RCPtr<LControl>& out, const RCPtr<LControl>&, const RCPtr<LControlDescriptor>&)
{
    return out;
}

// A second, distinct address, used for the duplicate registration.
RCPtr<LControl>& MakeOther(RCPtr<LControl>& out, const RCPtr<LControl>&, const RCPtr<LControlDescriptor>&)
{
    return out;
}

TEST(ControlFactory, ARegisteredClassKeepsItsFirstFunction)
{
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    EXPECT_EQ(factory->RegisterControlCreateFunction(L"Framework.Button", &MakeButton), S_OK);
    // A second registration under the same class answers S_OK yet changes nothing.
    EXPECT_EQ(factory->RegisterControlCreateFunction(L"Framework.Button", &MakeOther), S_OK);
    LControlCreateFunction function = nullptr;
    EXPECT_EQ(factory->GetControlCreateFunction(L"Framework.Button", function), S_OK);
    EXPECT_EQ(function, &MakeButton);
}

TEST(ControlFactory, AnUnregisteredClassIsARuntimeError)
{
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    factory->RegisterControlCreateFunction(L"Framework.Button", &MakeButton);
    LControlCreateFunction function = nullptr;
    try {
        // The lookup matches case exactly, so the lower-case name is unregistered and throws,
        // which leaves function null.
        factory->GetControlCreateFunction(L"framework.button", function);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Runtime Error : QN::LControlFactory::GetControlCreateFunction : ControlBase\\ControlFactory : Line 51");
    }
    EXPECT_EQ(function, nullptr);
}

// Light sets only a font size and has two top-level main controls with Z orders 1 and 2, the first
// of which holds a nested skin with inner. Dark holds only dark.
const char* kTwoSkins = R"(<Quendra_Skin_Definitions><Skins>
  <Skin Name="Light" FontSize="8.25">
    <SubControl Class="K" Name="main" Z_Order="1"><Skin Name="s"><SubControl Class="K" Name="inner"/></Skin></SubControl>
    <SubControl Class="K" Name="main" Z_Order="2"/>
  </Skin>
  <Skin Name="Dark"><SubControl Class="K" Name="dark"/></Skin>
</Skins></Quendra_Skin_Definitions>)";

TEST(ControlFactory, FindsTopLevelDescriptionsOfTheCurrentSkinTheLastOfANameWinning)
{
    ScopedResource skins("SKINS", kTwoSkins);
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    ASSERT_EQ(factory->LoadSkinDefinitions(L"::SKINS"), S_OK);
    EXPECT_EQ(factory->GetCurrentSkinIndex(), 0);  // whatever skin came last
    EXPECT_EQ(factory->GetSkins().GetCount(), 2);

    // The Z order of 2 shows that the second main replaced the first. inner is nested rather than
    // top level, and dark belongs to the other skin.
    const RCPtr<LControlDescriptor>& main = factory->FindControlDescriptor(L"main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->GetLayout()->zOrder, 2);
    EXPECT_FALSE(factory->FindControlDescriptor(L"inner"));
    EXPECT_FALSE(factory->FindControlDescriptor(L"dark"));

    factory->SetCurrentSkinIndex(1);
    EXPECT_TRUE(factory->FindControlDescriptor(L"dark"));
    EXPECT_FALSE(factory->FindControlDescriptor(L"main"));
}

// With no skin, or an index past the skins, look-ups answer nothing rather than reading
// outside the list.
TEST(ControlFactory, CurrentSkinLookUpsWithoutASkinAnswerNothing)
{
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    // No skins have been loaded yet.
    EXPECT_FALSE(factory->FindControlDescriptor(L"main"));
    EXPECT_FALSE(factory->GetCurrentSkinRoot());
    WString name(L"keep");
    float size = 3;
    int style = 4;
    // Here the answer is true and nothing is written, so name stays keep.
    EXPECT_TRUE(factory->GetCurrentSkinFont(name, size, style));
    EXPECT_EQ(Narrow(name), "keep");

    ScopedResource skins("SKINS", kTwoSkins);
    ASSERT_EQ(factory->LoadSkinDefinitions(L"::SKINS"), S_OK);
    // Indices 2 and -1 fall outside the two skins that were loaded.
    for (int index : {2, -1}) {
        factory->SetCurrentSkinIndex(index);
        EXPECT_FALSE(factory->FindControlDescriptor(L"main"));
        EXPECT_TRUE(factory->GetCurrentSkinFont(name, size, style));
    }
}

TEST(ControlFactory, CurrentSkinFontWritesOnlyWhatTheSkinSets)
{
    ScopedResource skins("SKINS", kTwoSkins);
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    ASSERT_EQ(factory->LoadSkinDefinitions(L"::SKINS"), S_OK);
    WString name(L"keep");
    float size = 0;
    int style = 7;
    // Light sets only its size, so the answer is false, size becomes 8.25, and name and style keep
    // their values. Dark sets nothing, so the answer is true and size stays at 1.5.
    EXPECT_FALSE(factory->GetCurrentSkinFont(name, size, style));
    EXPECT_EQ(size, 8.25f);
    EXPECT_EQ(Narrow(name), "keep");
    EXPECT_EQ(style, 7);

    factory->SetCurrentSkinIndex(1);
    size = 1.5f;
    EXPECT_TRUE(factory->GetCurrentSkinFont(name, size, style));
    EXPECT_EQ(size, 1.5f);
}

TEST(ControlFactory, CloneTakesTheNameAndLayoutAndSharesTheRest)
{
    ScopedResource skins("SKINS", kTwoSkins);
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    ASSERT_EQ(factory->LoadSkinDefinitions(L"::SKINS"), S_OK);
    // The first main of Light, the one that holds the nested skin.
    RCPtr<LControlDescriptor> pattern = factory->GetSkins()[0]->GetChildren()[0];
    pattern->SetCreateFunction(&MakeButton);
    RCPtr<LLayoutDescriptor> layout = LLayoutDescriptor::Create();

    // The clone is a new object with its own name and layout, but it shares the skin, the parent,
    // the create function and the very same child objects.
    RCPtr<LControlDescriptor> item = factory->CloneControlDescriptor(pattern, layout, L"item3");
    ASSERT_TRUE(item);
    EXPECT_NE(item.Get(), pattern.Get());
    EXPECT_EQ(Narrow(item->GetName()), "item3");
    EXPECT_EQ(Narrow(item->GetClassName()), "K");
    EXPECT_EQ(item->GetLayout(), layout);
    EXPECT_EQ(item->GetSkin(), pattern->GetSkin());
    EXPECT_EQ(item->GetParent(), pattern->GetParent());
    EXPECT_EQ(item->GetCreateFunction(), &MakeButton);
    ASSERT_EQ(item->GetChildren().GetCount(), 1);
    EXPECT_EQ(item->GetChildren()[0], pattern->GetChildren()[0]);
    // Through the factory an empty name stays empty, while Clone itself keeps the name main when
    // it is given an empty name.
    EXPECT_TRUE(factory->CloneControlDescriptor(pattern, layout, L"")->GetName().IsEmpty());
    EXPECT_EQ(Narrow(pattern->Clone(L"")->GetName()), "main");
    // A null pattern gives a null clone.
    EXPECT_FALSE(factory->CloneControlDescriptor(nullptr, layout, L"x"));
}

TEST(ControlFactory, ResourceNamesAreUpperCasedWithDotsAndBlanksAsUnderscores)
{
    // Letters are upper-cased, and dots and blanks become underscores.
    EXPECT_EQ(Platform::Resources::ResourceKey("app skins.xml"), "APP_SKINS_XML");
    EXPECT_EQ(Platform::Resources::ResourceKey("APP_SKINS"), "APP_SKINS");
    ScopedResource skins("APP_SKINS_XML", kTwoSkins);
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    // Both spellings map to APP_SKINS_XML, and each load appends its two skins to the ones already
    // held.
    EXPECT_EQ(factory->LoadSkinDefinitions(L"::app skins.xml"), S_OK);
    EXPECT_EQ(factory->LoadSkinDefinitions(L"::App_Skins.Xml"), S_OK);
    EXPECT_EQ(factory->GetSkins().GetCount(), 4);  // loading adds
    // APP_SKINS is not a registered key, and an empty resource fails as well.
    EXPECT_EQ(factory->LoadSkinDefinitions(L"::APP_SKINS"), E_FAIL);
    ScopedResource empty("EMPTY_SKINS", "");
    EXPECT_EQ(factory->LoadSkinDefinitions(L"::EMPTY_SKINS"), E_FAIL);
}

TEST(ControlFactory, SkinSyntaxErrorReportsExpatsMessageAndLine)
{
    std::string xml = "<Quendra_Skin_Definitions><Skins><Skin Name=\"Main\">\n";
    for (int line = 2; line < 12; ++line)
        xml += "<SubControl Class=\"K\" Name=\"c" + std::to_string(line) + "\"/>\n";
    xml += "<SubControl Class=\"K\" Name=\"broken\"\n</Skin></Skins></Quendra_Skin_Definitions>\n";
    ScopedResource skins("BROKEN", xml);
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");

    EXPECT_EQ(factory->LoadSkinDefinitions(L"::BROKEN"), E_FAIL);
    EXPECT_EQ(Narrow(factory->GetLastXMLError()), "not well-formed (invalid token)");
    EXPECT_EQ(factory->GetLastXMLErrorLine(), 13);
    // The descriptions read before the error remain.
    EXPECT_TRUE(factory->FindControlDescriptor(L"c11"));  // what was read stays
}

// LCID 0x0009 matches the language 9 that 0x0809 yields below.
const char* kStrings = R"(<Quendra_StringTable_Definitions><Application Name="FirmwareUpdater"/>
  <StringTable ID="|FirmwareUpdater"><String ID="TITLE"><Locale LCID="0x0009">Updater</Locale></String></StringTable>
</Quendra_StringTable_Definitions>)";
const char* kFrameworkStrings = R"(<Quendra_StringTable_Definitions>
  <StringTable ID="Framework"><String ID="EDIT_CUT"><Locale LCID="0x0009">Cut</Locale></String></StringTable>
</Quendra_StringTable_Definitions>)";

void ExpectLoaded(const LControlFactory& factory)
{
    // Checks one string from each table, and checks that the skin document's two skins loaded.
    EXPECT_EQ(TextOf(factory.GetApplicationStringTable(), L"TITLE"), "Updater");
    EXPECT_EQ(TextOf(factory.GetFrameworkStringTable(), L"EDIT_CUT"), "Cut");
    ASSERT_EQ(factory.GetSkins().GetCount(), 2);
    // The skin's root takes the name the string document gave the application.
    EXPECT_EQ(Narrow(factory.GetSkins()[0]->GetName()), "FirmwareUpdater");
}

TEST(ControlFactory, LoadResourcesFromTheProgram)
{
    ScopedResource app("APP_STRINGS", kStrings);
    ScopedResource fw("FRAMEWORK_STRINGS", kFrameworkStrings);
    ScopedResource skins("APP_SKINS", kTwoSkins);
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    EXPECT_EQ(factory->LoadResources(L"::", 0x0809), S_OK);
    EXPECT_EQ(Narrow(factory->GetResourceBase()), "::");
    EXPECT_EQ(factory->GetLanguage(), 9);
    ExpectLoaded(*factory);
}

TEST(ControlFactory, LoadResourcesFromAFolder)
{
    QNTest::TempFolder folder;
    folder.Write("StringTables.xml", kStrings);
    folder.Write("FrameworkStrings.xml", kFrameworkStrings);
    folder.Write("Skins.xml", kTwoSkins);
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    // From a folder the three files are read by name, and the base gains a trailing slash.
    EXPECT_EQ(factory->LoadResources(WString(folder.Path().c_str()), 9), S_OK);
    EXPECT_EQ(Narrow(factory->GetResourceBase()), folder.Path() + "/");
    ExpectLoaded(*factory);
}

TEST(ControlFactory, SkinsLoadOnlyAfterTheStringsDid)
{
    QNTest::TempFolder folder;
    folder.Write("StringTables.xml", "<Quendra_StringTable_Definitions>\n<StringTable>\n</Quendra_StringTable_Definitions>");
    folder.Write("FrameworkStrings.xml", kFrameworkStrings);
    folder.Write("Skins.xml", kTwoSkins);
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    // The strings fail first, so Skins.xml is never read and no skins appear.
    EXPECT_EQ(factory->LoadResources(WString(folder.Path().c_str()), 9), E_FAIL);
    EXPECT_EQ(factory->GetLastXMLErrorLine(), 3);
    EXPECT_EQ(factory->GetSkins().GetCount(), 0);

    QNTest::TempFolder empty;
    EXPECT_EQ(factory->LoadResources(WString(empty.Path().c_str()), 9), E_FAIL);  // no StringTables.xml
    EXPECT_EQ(factory->GetSkins().GetCount(), 0);
}

TEST(ControlFactory, SkinsFromAMissingOrOversizedFileFail)
{
    QNTest::TempFolder folder;
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    EXPECT_EQ(factory->LoadSkinDefinitions(WString(folder.File("Skins.xml").c_str())), E_FAIL);
    // A 17 MiB file is refused because of its size, with a message calling it too large.
    const std::string big = folder.Write("Big.xml", "<a>" + std::string(17 * 1024 * 1024, ' ') + "</a>");
    EXPECT_EQ(factory->LoadSkinDefinitions(WString(big.c_str())), E_FAIL);
    EXPECT_NE(Narrow(factory->GetLastXMLError()).find("too large"), std::string::npos);
    // A folder path fails just as a missing file does.
    EXPECT_EQ(factory->LoadSkinDefinitions(WString(folder.Path().c_str())), E_FAIL);  // a folder
}

// An empty file is a malformed document like any other, for skins and string tables alike.
TEST(ControlFactory, EmptyFilesAreMalformedDocuments)
{
    QNTest::TempFolder folder;
    const std::string empty = folder.Write("Empty.xml", "");
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    EXPECT_EQ(factory->LoadSkinDefinitions(WString(empty.c_str())), E_FAIL);
    EXPECT_EQ(Narrow(factory->GetLastXMLError()), "no element found");
    EXPECT_EQ(factory->GetLastXMLErrorLine(), 1);
    // The string-table loader gives the same answer for an empty file.
    EXPECT_EQ(factory->LoadStringTables(WString(empty.c_str()), L"::NONE", 9), E_FAIL);
    EXPECT_EQ(Narrow(factory->GetLastXMLError()), "no element found");
}

// A hostile skin file ends the load with an error and line; the factory stays usable.
TEST(ControlFactory, HostileSkinFileFailsAndTheFactoryStaysUsable)
{
    std::string nested = "<Quendra_Skin_Definitions><Skins><Skin Name=\"Deep\">\n";
    for (int i = 0; i < 200; ++i)
        nested += "<SubControl Class=\"K\" Name=\"c\"><Skin Name=\"s\">\n";
    QNTest::TempFolder folder;
    const std::string path = folder.Write("Skins.xml", nested);
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");

    EXPECT_EQ(factory->LoadSkinDefinitions(WString(path.c_str())), E_FAIL);
    EXPECT_EQ(Narrow(factory->GetLastXMLError()), "elements nested too deeply");
    EXPECT_EQ(factory->GetLastXMLErrorLine(), 128);

    ScopedResource skins("SKINS", kTwoSkins);
    // The deep skin stays, so the count is 3 and index 0 still names it; its first control, c, is
    // found.
    EXPECT_EQ(factory->LoadSkinDefinitions(L"::SKINS"), S_OK);
    EXPECT_EQ(factory->GetSkins().GetCount(), 3);
    EXPECT_EQ(factory->GetCurrentSkinIndex(), 0);
    EXPECT_TRUE(factory->FindControlDescriptor(L"c"));  // the deep skin's first control
}

// A document that stops inside a description must not leave the next one reading into it.
TEST(ControlFactory, ParsedDocumentsStartAfreshAndTheirLastSkinBecomesCurrent)
{
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    // The document ends inside an open SubControl, and skin A is kept.
    EXPECT_EQ(factory->ParseXML(R"(<D><Skins><Skin Name="A"><SubControl Class="K" Name="open">)", 0), E_FAIL);
    EXPECT_EQ(factory->GetCurrentSkinIndex(), 0);
    // The stray SubControl outside any skin must not attach to A's unclosed open, as the zero
    // child count below confirms. The last skin, C, becomes current at index 2.
    EXPECT_EQ(factory->ParseXML(R"(<D><SubControl Class="K" Name="stray"/>
                                  <Skin Name="B"/><Skin Name="C"><SubControl Class="K" Name="c"/></Skin></D>)", 0),
              S_OK);
    ASSERT_EQ(factory->GetSkins().GetCount(), 3);
    EXPECT_EQ(factory->GetCurrentSkinIndex(), 2);
    EXPECT_TRUE(factory->FindControlDescriptor(L"c"));
    EXPECT_EQ(factory->GetSkins()[0]->GetChildren()[0]->GetChildren().GetCount(), 0);
    // A null text is refused with E_INVALIDARG.
    EXPECT_EQ(factory->ParseXML(nullptr, 0), E_INVALIDARG);
}

}

// Each look list reserves its NumLooks slots: many large lists in a small document would make a
// few kilobytes of text take gigabytes.
TEST(ControlFactory, LookListsOfOneDocumentShareABoundedNumberOfSlots)
{
    std::string lists;
    for (int i = 0; i < 17; ++i)
        lists += "<LookList Name=\"l" + std::to_string(i) + "\" NumLooks=\"65535\"/>\n";
    ScopedResource skins("MANY_LISTS", "<Quendra_Skin_Definitions><LookLists>\n" + lists +
                                           "</LookLists></Quendra_Skin_Definitions>");
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    // Sixteen lists fit within the budget for one document, and the seventeenth is refused.
    EXPECT_EQ(factory->LoadSkinDefinitions(L"::MANY_LISTS"), E_FAIL);
    EXPECT_EQ(Narrow(factory->GetLastXMLError()), "too many looks in look lists");
    EXPECT_EQ(factory->GetLastXMLErrorLine(), 18);
    EXPECT_TRUE(factory->FindLookList(L"l15"));
    EXPECT_FALSE(factory->FindLookList(L"l16"));

    // The count starts again with each document, and lists already made cost nothing more.
    EXPECT_EQ(factory->LoadSkinDefinitions(L"::MANY_LISTS"), S_OK);
    EXPECT_TRUE(factory->FindLookList(L"l16"));
}
}
