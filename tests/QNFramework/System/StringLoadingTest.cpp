#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QNFramework/System/ControlFactory.h"
#include "SystemTestSupport.h"
#include "support/TempFolder.h"

namespace QN {
namespace {

using QNTest::Narrow;
using QNTest::ScopedResource;
using QNTest::TextOf;

// One string per (id, lcid, text) under the table "|App" (the documents name the application
// "App") and one under "Framework".
struct Text {
    const char* id;
    // Written as the document writes it, in hex or decimal, so cases can check that both notations
    // match.
    const char* lcid;
    const char* text;
};

// Builds a document with one table of the given ID and one String per entry, each holding a single
// Locale; withApplication adds the element naming the application "App". Texts are pasted in
// unescaped, so markup characters in them would change the document.
std::string Document(const char* table, const std::vector<Text>& texts, bool withApplication)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<Quendra_StringTable_Definitions>\n";
    if (withApplication)
        xml += " <Application Name=\"App\"/>\n";
    xml += std::string(" <StringTable ID=\"") + table + "\">\n";
    for (const Text& t : texts)
        xml += std::string("  <String ID=\"") + t.id + "\"><Locale LCID=\"" + t.lcid + "\">" + t.text +
               "</Locale></String>\n";
    xml += " </StringTable>\n</Quendra_StringTable_Definitions>\n";
    return xml;
}

struct FallbackCase {
    const char* name;
    int language;
    std::vector<Text> application;
    std::vector<Text> framework;
    const char* appHello;
    const char* appBye;
    const char* frameworkCut;
    int finalLanguage;
};

// The case's name in the test log, not a dump of its bytes.
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class LanguageFallback : public ::testing::TestWithParam<FallbackCase> {};

// GetApplicationStringTable finds "|App" through the name read from the Application element, and
// GetFrameworkStringTable finds the table with ID "Framework".
TEST_P(LanguageFallback, KeepsOneLanguagePerDocument)
{
    const FallbackCase& c = GetParam();
    // Both resources stay registered until the test ends, so they are still there when
    // LoadStringTables reads them.
    ScopedResource app("APP_STRINGS", Document("|App", c.application, true));
    ScopedResource fw("FRAMEWORK_STRINGS", Document("Framework", c.framework, false));
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");

    // A "::" prefix names a built-in resource; FilesAreReadAndAMissingFileFails passes plain paths
    // instead.
    ASSERT_EQ(factory->LoadStringTables(L"::APP_STRINGS", L"::FRAMEWORK_STRINGS", c.language), S_OK);

    EXPECT_EQ(Narrow(factory->GetApplicationName()), "App");
    EXPECT_EQ(TextOf(factory->GetApplicationStringTable(), L"HELLO"), c.appHello);
    EXPECT_EQ(TextOf(factory->GetApplicationStringTable(), L"BYE"), c.appBye);
    EXPECT_EQ(TextOf(factory->GetFrameworkStringTable(), L"EDIT_CUT"), c.frameworkCut);
    // The reported language is the one the framework document ended on: in
    // FrameworkFallsBackAlone, 7 is asked for and the application finds German, but the framework
    // has only English, so 9 is reported.
    EXPECT_EQ(factory->GetLanguage(), c.finalLanguage);
}

// BYE's German text uses decimal "7" while the others use hex, so every case that uses this list
// also checks that the two notations match.
const std::vector<Text> kEnglishAndGermanApp = {
    {"HELLO", "0x0009", "Hello"}, {"HELLO", "0x0007", "Hallo"}, {"BYE", "0x0009", "Bye"}, {"BYE", "7", "Tschuess"}};
const std::vector<Text> kEnglishFramework = {{"EDIT_CUT", "0x0009", "Cut"}};
const std::vector<Text> kEnglishGermanFramework = {{"EDIT_CUT", "0x0009", "Cut"}, {"EDIT_CUT", "0x0007", "Ausschneiden"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageFallback,
    ::testing::Values(
        FallbackCase{"ExactLanguage", 0x0007, kEnglishAndGermanApp, kEnglishGermanFramework, "Hallo", "Tschuess",
                     "Ausschneiden", 0x0007},
        FallbackCase{"SublanguageFallsBackToItsPrimaryLanguage", 0x0409,
                     {{"HELLO", "0x0009", "Hello"}, {"BYE", "9", "Bye"}}, kEnglishFramework, "Hello", "Bye", "Cut", 9},
        FallbackCase{"HexAndDecimalLcidAreOneLanguage", 0x0407, kEnglishAndGermanApp, kEnglishGermanFramework,
                     "Hallo", "Tschuess", "Ausschneiden", 7},
        FallbackCase{"ChineseTraditionalLocalesUse7C04", 0x0C04,
                     {{"HELLO", "0x7c04", "Nei hou"}, {"BYE", "0x0009", "Bye"}},
                     {{"EDIT_CUT", "0x7C04", "Jin"}}, "Nei hou", "<none>", "Jin", 0x7C04},
        FallbackCase{"MissingLanguageFallsBackToEnglish", 0x0011, kEnglishAndGermanApp, kEnglishGermanFramework,
                     "Hello", "Bye", "Cut", 9},
        // The framework document follows the language the application document ended on.
        FallbackCase{"FrameworkFollowsTheApplicationDocument", 0x0407,
                     {{"HELLO", "0x0009", "Hello"}, {"BYE", "0x0009", "Bye"}}, kEnglishGermanFramework, "Hello", "Bye",
                     "Cut", 9},
        // One text in the language stops the fallback: the others are missing, not English.
        FallbackCase{"FallbackIsPerDocumentNotPerText", 0x0007,
                     {{"HELLO", "0x0007", "Hallo"}, {"BYE", "0x0009", "Bye"}}, kEnglishGermanFramework, "Hallo",
                     "<none>", "Ausschneiden", 7},
        FallbackCase{"FrameworkFallsBackAlone", 0x0007, kEnglishAndGermanApp, kEnglishFramework, "Hallo",
                     "Tschuess", "Cut", 9}),
    [](const auto& test) { return std::string(test.param.name); });

// Loads one document as the application strings, paired with a framework resource that does not
// exist. Language 9 matches the "9" texts directly. The resource is unregistered when this
// returns, after the factory has read it.
RCPtr<LControlFactory> LoadStrings(const std::string& appXml, int language = 9)
{
    ScopedResource app("TEST_STRINGS", appXml);
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    // The result is discarded; tests that check it call LoadStringTables themselves.
    factory->LoadStringTables(L"::TEST_STRINGS", L"::NO_SUCH_RESOURCE", language);
    return factory;
}

// Texts of the matching language are concatenated in document order. LCID 7 is skipped, "0x0009"
// counts as 9, and a String without an ID adds to the last identifier, A, giving "one, two, three,
// four".
TEST(StringLoading, RepeatedTextsOfOneIdAreJoinedInDocumentOrder)
{
    auto factory = LoadStrings(R"(<D><StringTable ID="T">
        <String ID="A"><Locale LCID="9">one</Locale><Locale LCID="7">eins</Locale><Locale LCID="9">, two</Locale></String>
        <String ID="A"><Locale LCID="0x0009">, three</Locale></String>
        <String><Locale LCID="9">, four</Locale></String>
      </StringTable></D>)");
    EXPECT_EQ(TextOf(factory->GetStringTableById(L"T"), L"A"), "one, two, three, four");
}

// The parser cuts a text at every entity; all pieces of all passes are kept in order. A second
// load replaces what the first read: it appended, and every text came out twice.
TEST(StringLoading, TextsCutAtEntitiesAreWholeAndALoadReplaces)
{
    std::string text;
    // 20000 repeats make 120000 bytes of text, and each &amp; comes out as its own piece, so the
    // text reaches the handler in many pieces.
    for (int i = 0; i < 20000; ++i)
        text += "a&amp;";
    ScopedResource app("CUT_STRINGS", "<D><StringTable ID=\"T\"><String ID=\"A\"><Locale LCID=\"9\">" + text +
                                          "</Locale></String></StringTable></D>");
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    ASSERT_EQ(factory->LoadStringTables(L"::CUT_STRINGS", L"::NONE", 0x0409), S_OK);  // matched on the second pass
    // Each "a&amp;" decodes to "a&", so the whole text is 40000 characters.
    std::string expected;
    for (int i = 0; i < 20000; ++i)
        expected += "a&";
    EXPECT_EQ(TextOf(factory->GetStringTableById(L"T"), L"A"), expected);
    ScopedResource other("OTHER_STRINGS", "<D><StringTable ID=\"U\"><String ID=\"B\"><Locale LCID=\"9\">b"
                                          "</Locale></String></StringTable></D>");
    // Loading the same document again must leave A as it was, not doubled, while table U from the
    // new framework document is added.
    ASSERT_EQ(factory->LoadStringTables(L"::CUT_STRINGS", L"::OTHER_STRINGS", 9), S_OK);
    EXPECT_EQ(TextOf(factory->GetStringTableById(L"T"), L"A"), expected);
    EXPECT_EQ(TextOf(factory->GetStringTableById(L"U"), L"B"), "b");
    // This load leaves out CUT_STRINGS, so table T from the earlier loads must be gone and only U
    // remains.
    ASSERT_EQ(factory->LoadStringTables(L"::OTHER_STRINGS", L"::NONE", 9), S_OK);
    EXPECT_EQ(factory->GetStringTableById(L"T"), nullptr) << "a table of the first load only is gone";
    EXPECT_EQ(TextOf(factory->GetStringTableById(L"U"), L"B"), "b");
}

// Two tables with the same ID merge their strings, and a table without an ID is reached through
// the empty id.
TEST(StringLoading, TablesByIdAreJoinedAndAnAbsentIdIsTheEmptyTable)
{
    auto factory = LoadStrings(R"(<D>
        <StringTable ID="T"><String ID="A"><Locale LCID="9">a</Locale></String></StringTable>
        <StringTable><String ID="E"><Locale LCID="9">e</Locale></String></StringTable>
        <StringTable ID="T"><String ID="B"><Locale LCID="9">b</Locale></String></StringTable>
      </D>)");
    EXPECT_EQ(TextOf(factory->GetStringTableById(L"T"), L"A"), "a");
    EXPECT_EQ(TextOf(factory->GetStringTableById(L"T"), L"B"), "b");
    // The table without an ID attribute is found under L"".
    EXPECT_EQ(TextOf(factory->GetStringTableById(L""), L"E"), "e");
}

TEST(StringLoading, NamesAreExactCaseAndTextOutsideALocaleIsIgnored)
{
    // Only the exact names String, Locale and LCID count, and hex needs a lowercase "0x".
    auto factory = LoadStrings(R"(<D><StringTable ID="T">
        <String ID="A">outside<Locale LCID="9">in<b>bold</b>after</Locale></String>
        <String ID="B"><locale LCID="9">lower</locale></String>
        <string ID="C"><Locale LCID="9">lower</Locale></string>
        <String ID="D"><Locale lcid="9">lower</Locale></String>
        <String ID="E"><Locale LCID="0X9">capital x</Locale></String>
      </StringTable></D>)");
    auto table = factory->GetStringTableById(L"T");
    EXPECT_EQ(TextOf(table, L"A"), "inbold");  // every end tag stops the text
    // A misspelt String is ignored, so its text goes to the identifier still current.
    EXPECT_EQ(TextOf(table, L"B"), "lower");
    // C's misspelt String leaves B current, so C itself gets nothing.
    EXPECT_EQ(TextOf(table, L"C"), "<none>");
    EXPECT_EQ(TextOf(table, L"D"), "<none>");
    // "0X9" does not match language 9.
    EXPECT_EQ(TextOf(table, L"E"), "<none>");
}

// A Locale outside a String has no identifier to go to, so table T exists but holds nothing.
TEST(StringLoading, LocaleOutsideATableOrStringIsIgnored)
{
    auto factory = LoadStrings(R"(<D><Locale LCID="9">stray</Locale>
        <StringTable ID="T"><Locale LCID="9">no id</Locale></StringTable></D>)");
    auto table = factory->GetStringTableById(L"T");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GetCount(), 0);
}

// Each GetStringTableById call returns a new copy. Edits to one copy reach neither the factory nor
// later copies, and a copy outlives the factory.
TEST(StringLoading, TablesHandedOutAreCopies)
{
    auto factory = LoadStrings(R"(<D><StringTable ID="T"><String ID="A"><Locale LCID="9">a</Locale></String>
      </StringTable></D>)");
    RCPtr<LStringTable> first = factory->GetStringTableById(L"T");
    first->Set(L"A", L"changed");
    first->Set(L"NEW", L"x");
    RCPtr<LStringTable> second = factory->GetStringTableById(L"T");
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(TextOf(second, L"A"), "a");
    EXPECT_FALSE(second->HasString(L"NEW"));
    // Once the factory reference is released, the first copy must still hold its own edited text.
    factory = nullptr;
    EXPECT_EQ(TextOf(first, L"A"), "changed");
}

// A control table is found as "owner|control". An empty owner means the application name read from
// the document, not the name given to Create, and the application table is "|" followed by that
// name, so "|Tolvar" is never used.
TEST(StringLoading, ControlTablesGoByOwnerClassOrApplicationName)
{
    auto factory = LoadStrings(R"(<D><Application Name="FirmwareUpdater"/>
        <StringTable ID="FirmwareUpdater|mainControl"><String ID="L"><Locale LCID="9">main</Locale></String></StringTable>
        <StringTable ID="Framework.ProgressBar|timeRemainingLabel"><String ID="L"><Locale LCID="9">time</Locale></String></StringTable>
        <StringTable ID="|FirmwareUpdater"><String ID="L"><Locale LCID="9">app</Locale></String></StringTable>
        <StringTable ID="|Tolvar"><String ID="L"><Locale LCID="9">old name</Locale></String></StringTable>
      </D>)");
    // Empty owner resolves to "FirmwareUpdater|mainControl".
    EXPECT_EQ(TextOf(factory->GetStringTable(L"", L"mainControl"), L"L"), "main");
    EXPECT_EQ(TextOf(factory->GetStringTable(L"Framework.ProgressBar", L"timeRemainingLabel"), L"L"), "time");
    EXPECT_EQ(TextOf(factory->GetApplicationStringTable(), L"L"), "app");
    // A control without a table yields no table, not an empty one.
    EXPECT_FALSE(factory->GetStringTable(L"", L"other"));
    EXPECT_FALSE(factory->GetFrameworkStringTable());
}

// An Application element without a Name clears the name instead of keeping any earlier one.
TEST(StringLoading, ApplicationWithoutNameEmptiesTheName)
{
    auto factory = LoadStrings("<D><Application/></D>");
    EXPECT_TRUE(factory->GetApplicationName().IsEmpty());
}

// The document is rebuilt as UTF-16LE after a byte-order mark; the parser must decode it, and the
// stored text, narrowed again, must equal the UTF-8 original.
TEST(StringLoading, Utf16DocumentsAreRead)
{
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><D><StringTable ID=\"T\">"
                             "<String ID=\"A\"><Locale LCID=\"9\">Gr\xC3\xBC\xC3\x9F" "e</Locale></String>"
                             "</StringTable></D>";
    std::string utf16 = "\xFF\xFE";  // little-endian, with a byte-order mark
    const WString wide(utf8.c_str());
    for (const wchar_t* c = wide.GetBuffer(); *c; ++c) {
        // Low byte first for little-endian. Each wchar_t is written as one 16-bit unit, which
        // holds because every character here fits in one.
        utf16 += char(*c & 0xFF);
        utf16 += char((*c >> 8) & 0xFF);
    }
    auto factory = LoadStrings(utf16);
    EXPECT_EQ(TextOf(factory->GetStringTableById(L"T"), L"A"), "Gr\xC3\xBC\xC3\x9F" "e");
}

// Missing resources are not an error: the call succeeds, the requested 0x0407 is kept unchanged,
// and no tables exist.
TEST(StringLoading, MissingResourcesAreSkipped)
{
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    EXPECT_EQ(factory->LoadStringTables(L"::NOTHING_HERE", L"::NOR_HERE", 0x0407), S_OK);
    EXPECT_EQ(factory->GetLanguage(), 0x0407);
    EXPECT_FALSE(factory->GetApplicationStringTable());
}

// A parse error fails the call with the parser's message and line. Strings read before the error
// stay, and the framework document is still loaded.
TEST(StringLoading, MalformedDocumentFailsWithLineAndKeepsWhatWasRead)
{
    ScopedResource fw("FW_OK", Document("Framework", kEnglishFramework, false));
    ScopedResource app("APP_BAD", "<D>\n<StringTable ID=\"T\">\n<String ID=\"A\"><Locale LCID=\"9\">kept</Locale></String>\n"
                                   "<String ID=\"B\"></Strin>\n</StringTable></D>");
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");

    EXPECT_EQ(factory->LoadStringTables(L"::APP_BAD", L"::FW_OK", 9), E_FAIL);

    EXPECT_EQ(factory->GetLastXMLErrorLine(), 4);
    EXPECT_EQ(Narrow(factory->GetLastXMLError()), "mismatched tag");
    EXPECT_EQ(TextOf(factory->GetStringTableById(L"T"), L"A"), "kept");
    EXPECT_EQ(TextOf(factory->GetFrameworkStringTable(), L"EDIT_CUT"), "Cut");  // the other document is still read
}

// A missing file fails the whole call with E_FAIL, yet the application file is still read, and the
// error text names the missing file.
TEST(StringLoading, FilesAreReadAndAMissingFileFails)
{
    QNTest::TempFolder folder;
    // A plain path, without the "::" prefix, is read from disk.
    const std::string path = folder.Write("Strings.xml", Document("|App", {{"HELLO", "9", "Hello"}}, true));
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");

    EXPECT_EQ(factory->LoadStringTables(WString(path.c_str()), WString(folder.File("none.xml").c_str()), 9), E_FAIL);
    EXPECT_EQ(TextOf(factory->GetApplicationStringTable(), L"HELLO"), "Hello");
    EXPECT_NE(Narrow(factory->GetLastXMLError()).find("none.xml"), std::string::npos);
}

}
}
