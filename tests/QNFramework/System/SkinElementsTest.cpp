/*
 * Tests how LControlFactory::LoadSkinDefinitions turns a skin definition resource into colorizers,
 * parts, looks, look lists and a tree of control descriptors. Each test builds a resource with
 * Load and reads the results back through the factory's Find and Get methods. Load wraps the body
 * in the document element, registers it as a scoped resource named TEST_SKIN and loads it by the
 * "::TEST_SKIN" name on a new factory, so tests do not share definitions. The constants build on
 * one another because looks refer to parts, and look lists and skins refer to looks, by name:
 * kParts feeds kLooks and the look tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "QNFramework/System/ControlFactory.h"
#include "SystemTestSupport.h"

namespace QN {
namespace {

using QNTest::Narrow;
using QNTest::ScopedResource;

// Loads `body` as the content under the document element.
RCPtr<LControlFactory> Load(const std::string& body, QNRESULT expected = S_OK, const wchar_t* base = L"")
{
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"App");
    // The ScopedResource lives until Load returns, which covers the LoadSkinDefinitions call
    // below; the returned factory keeps what was parsed.
    ScopedResource skin("TEST_SKIN", "<Quendra_Skin_Definitions>" + body + "</Quendra_Skin_Definitions>");
    // An empty base, the default, skips LoadResources entirely, so only the Parts test sets a
    // resource base.
    if (*base) {
        // The resource base comes from LoadResources; strings are skipped when absent.
        EXPECT_EQ(factory->LoadResources(base, 9), E_FAIL);
    }
    // On a mismatch the factory's last XML error is printed to show why parsing stopped.
    EXPECT_EQ(factory->LoadSkinDefinitions(L"::TEST_SKIN"), expected) << Narrow(factory->GetLastXMLError());
    return factory;
}

// The two "red" entries test duplicate names, "half" a gradient type without its gradient
// attributes, "fade" a complete radial gradient, and "nocolor" a colorizer lacking Color.
const char* kColorizers = R"(<Colorizers>
  <Colorizer Name="red" ColorType="SolidFill" Color="0xFFFF0000"/>
  <Colorizer Name="red" ColorType="SolidFill" Color="0xFF00FF00"/>
  <Colorizer Name="half" ColorType="LinearGradient" Color="0x80"/>
  <Colorizer Name="fade" ColorType="RadialGradient" Color="0x000000" GradientEndColor="0xFFFFFFFF"
             GradientStartX="0.5" GradientStartY="1" GradientEndX="2" GradientEndY="3"/>
  <Colorizer Name="nocolor" ColorType="SolidFill"/>
</Colorizers>)";

TEST(SkinElements, Colorizers)
{
    auto factory = Load(kColorizers);
    ASSERT_TRUE(factory->FindColorizer(L"red"));
    EXPECT_EQ(factory->FindColorizer(L"red")->color.GetARGB(), 0xFFFF0000u);  // the first definition stays
    RCPtr<LColorizer> half = factory->FindColorizer(L"half");
    ASSERT_TRUE(half);
    EXPECT_EQ(half->colorType, ColorType::Solid);  // a gradient without its attributes is solid
    // A Color of "0x80" reads as 0x80000000, and an absent GradientEndColor leaves endColor at
    // zero.
    EXPECT_EQ(half->color.GetARGB(), 0x80000000u);
    EXPECT_EQ(half->endColor.GetARGB(), 0u);
    RCPtr<LColorizer> fade = factory->FindColorizer(L"fade");
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->colorType, ColorType::RadialGradient);
    EXPECT_EQ(fade->endColor.GetARGB(), 0xFFFFFFFFu);
    EXPECT_EQ(fade->startX, 0.5f);
    EXPECT_EQ(fade->endY, 3.0f);
    // Without a Color attribute the colorizer is not stored at all.
    EXPECT_FALSE(factory->FindColorizer(L"nocolor"));
}

TEST(SkinElements, Parts)
{
    // The "/skins" base makes part file names resolve against it; the six parts cover an image
    // part, a colorizer fill, three that are rejected and one whose ResizeType falls back.
    auto factory = Load(std::string(kColorizers) + R"(<Parts>
      <Part Name="img" ImageFile="Images/BUTTON.PNG" ImageLocX="4" ImageLocY="8" Width="10" Height="20" ResizeType="Tile"
            ColorizerMaskFile="Masks/M.png" MaskLocX="1" MaskLocY="2"/>
      <Part Name="fill" ColorizerName="red" Width="30" Height="40" ResizeType="Center" ColorizerAlphaMod="0.25"/>
      <Part Name="unknownColorizer" ColorizerName="blue" Width="1" Height="1" ResizeType="Stretch"/>
      <Part Name="imageWithoutLocation" ImageFile="a.png" ImageLocX="1" Width="1" Height="1" ResizeType="Stretch"/>
      <Part Name="noResize" ColorizerName="red" Width="1" Height="1"/>
      <Part Name="oddResize" ColorizerName="red" Width="1" Height="1" ResizeType="tile"/>
    </Parts>)", S_OK, L"/skins");
    // A trailing slash is added to the base given to LoadResources: "/skins" becomes "/skins/".
    EXPECT_EQ(Narrow(factory->GetResourceBase()), "/skins/");
    RCPtr<LVisualPartDescriptor> image = factory->FindPart(L"img");
    ASSERT_TRUE(image);
    // Image names are lowercased and appended to the base: "Images/BUTTON.PNG" becomes
    // "/skins/images/button.png".
    EXPECT_EQ(Narrow(image->image.key), "/skins/images/button.png");
    // The image rectangle is ImageLocX, ImageLocY, Width, Height, here (4, 8, 10, 20).
    EXPECT_EQ(image->image.value, RectT<long>(4, 8, 10, 20));
    EXPECT_EQ(image->width, 10);
    EXPECT_EQ(image->height, 20);
    EXPECT_EQ(image->resizeType, ResizeType::Tile);
    EXPECT_FALSE(image->colorizer);
    // With no ColorizerName there is no colorizer, and the alpha keeps its default of 1.
    EXPECT_EQ(image->colorizerAlpha, 1.0f);
    EXPECT_EQ(Narrow(image->mask.key), "/skins/Masks/M.png");  // mask names keep their case
    // The mask rectangle takes MaskLocX and MaskLocY but the part's own Width and Height, giving
    // (1, 2, 10, 20).
    EXPECT_EQ(image->mask.value, RectT<long>(1, 2, 10, 20));

    RCPtr<LVisualPartDescriptor> fill = factory->FindPart(L"fill");
    ASSERT_TRUE(fill);
    EXPECT_TRUE(fill->image.key.IsEmpty());
    // The part holds the same colorizer object the factory returns for "red", so the comparison is
    // by pointer.
    EXPECT_EQ(fill->colorizer, factory->FindColorizer(L"red"));
    EXPECT_EQ(fill->width, 30);
    EXPECT_EQ(fill->resizeType, ResizeType::Center);
    EXPECT_EQ(fill->colorizerAlpha, 0.25f);
    EXPECT_TRUE(fill->mask.key.IsEmpty());

    // A part naming an undefined colorizer is dropped, as are one with only ImageLocX and one with
    // no ResizeType.
    EXPECT_FALSE(factory->FindPart(L"unknownColorizer"));
    EXPECT_FALSE(factory->FindPart(L"imageWithoutLocation"));
    EXPECT_FALSE(factory->FindPart(L"noResize"));
    // An unrecognized ResizeType text such as lowercase "tile" keeps the part but falls back to
    // Stretch, unlike a missing ResizeType.
    ASSERT_TRUE(factory->FindPart(L"oddResize"));
    EXPECT_EQ(factory->FindPart(L"oddResize")->resizeType, ResizeType::Stretch);
}

// One colorizer "c" and two parts "p" and "q" that the look tests refer to by name.
const char* kParts = R"(<Colorizers><Colorizer Name="c" ColorType="SolidFill" Color="0xFF000000"/></Colorizers>
<Parts><Part Name="p" ColorizerName="c" Width="5" Height="5" ResizeType="Stretch"/>
       <Part Name="q" ColorizerName="c" Width="6" Height="6" ResizeType="Stretch"/></Parts>)";

// All ten text placement attributes, spliced into TextProperties elements; Looks checks
// TextRightAbs and TextVAlign as samples.
const char* kTextAttributes = R"(TextLeftRel="0.1" TextLeftAbs="1" TextRightRel="0.9" TextRightAbs="-1" TextHAlign="0.5"
  TextTopRel="0.2" TextTopAbs="2" TextBottomRel="0.8" TextBottomAbs="-2" TextVAlign="0.75")";

TEST(SkinElements, Looks)
{
    // The second "normal" look tests duplicate names, "partial" omits OffsetBottom and
    // TextForegroundPart, and "unknownParts" names a part that does not exist.
    auto factory = Load(std::string(kParts) + "<Looks>" +
                        R"(<Look Name="normal">
                             <ClientPart Name="p" OffsetLeft="1" OffsetTop="2" OffsetRight="3" OffsetBottom="4"/>
                             <TextProperties )" + kTextAttributes + R"( TextForegroundPart="q"/>
                             <NonClientParts>
                               <NonClientPart Name="q" OffsetLeft="5" OffsetBottom="6" Width="7"/>
                               <NonClientPart Name="p" Height="8"/>
                               <NonClientPart Name="missing"/>
                             </NonClientParts>
                           </Look>
                           <Look Name="partial">
                             <ClientPart Name="p" OffsetLeft="1" OffsetTop="2" OffsetRight="3"/>
                             <TextProperties )" + kTextAttributes + R"(/>
                           </Look>
                           <Look Name="unknownParts">
                             <ClientPart Name="zz" OffsetLeft="1" OffsetTop="2" OffsetRight="3" OffsetBottom="4"/>
                             <TextProperties )" + kTextAttributes + R"( TextForegroundPart="zz"/>
                           </Look>
                           <Look Name="normal"><ClientPart Name="q" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/></Look>
                         </Looks>)");
    RCPtr<LLookDescriptor> look = factory->FindLook(L"normal");
    ASSERT_TRUE(look);
    ASSERT_TRUE(look->clientPart);
    EXPECT_EQ(look->clientPart->part, factory->FindPart(L"p"));  // the first definition stays stored
    // Each of the four Offset attributes sets one bit of edgeMask, so all four together give 15.
    EXPECT_EQ(look->clientPart->edgeMask, 15);
    EXPECT_EQ(look->clientPart->bottom, 4);
    EXPECT_FALSE(look->clientPart->hasWidth);
    ASSERT_TRUE(look->hasText);
    EXPECT_EQ(look->text.rightAbs, -1);
    EXPECT_EQ(look->text.vAlign, 0.75f);
    EXPECT_EQ(look->textForegroundPart, factory->FindPart(L"q"));

    // The NonClientPart naming "missing" is skipped, leaving the two that name defined parts, in
    // document order.
    ASSERT_EQ(look->nonClientParts.GetCount(), 2);
    const LDockedPart& first = *look->nonClientParts[0];
    // Only offsets actually given set bits, here OffsetLeft and OffsetBottom; Width sets hasWidth.
    EXPECT_EQ(first.edgeMask, LDockedPart::kLeft | LDockedPart::kBottom);
    EXPECT_EQ(first.left, 5);
    EXPECT_EQ(first.bottom, 6);
    EXPECT_TRUE(first.hasWidth);
    EXPECT_EQ(first.width, 7);
    EXPECT_FALSE(first.hasHeight);
    const LDockedPart& second = *look->nonClientParts[1];
    // A NonClientPart with only Height has no edge bits and only hasHeight.
    EXPECT_EQ(second.edgeMask, 0);
    EXPECT_FALSE(second.hasWidth);
    EXPECT_TRUE(second.hasHeight);

    RCPtr<LLookDescriptor> partial = factory->FindLook(L"partial");
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->clientPart);  // an offset missing
    EXPECT_FALSE(partial->hasText);     // the foreground part missing
    RCPtr<LLookDescriptor> unknown = factory->FindLook(L"unknownParts");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->clientPart);
    EXPECT_FALSE(unknown->hasText);
}

// Parts of a look given outside a look are ignored, not put into the last look read.
TEST(SkinElements, LookContentOutsideALookIsIgnored)
{
    // Tried here: a ClientPart before Looks, a ClientPart and a NonClientPart after the
    // self-closed look "a", a nameless Look with text, and a NonClientPart after Looks.
    auto factory = Load(std::string(kParts) + R"(
        <ClientPart Name="p" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
        <Looks>
          <Look Name="a"/>
          <ClientPart Name="p" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
          <NonClientPart Name="p"/>
          <Look><TextProperties )" + kTextAttributes + R"( TextForegroundPart="q"/></Look>
        </Looks>
        <NonClientPart Name="p"/>)");
    RCPtr<LLookDescriptor> look = factory->FindLook(L"a");
    ASSERT_TRUE(look);
    EXPECT_FALSE(look->clientPart);
    EXPECT_FALSE(look->hasText);
    EXPECT_EQ(look->nonClientParts.GetCount(), 0);
}

// Two looks, "up" on part "p" and "down" on part "q", used by the look list and skin tests.
const std::string kLooks = std::string(kParts) + R"(<Looks>
    <Look Name="up"><ClientPart Name="p" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/></Look>
    <Look Name="down"><ClientPart Name="q" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/></Look>
  </Looks>)";

TEST(SkinElements, LookLists)
{
    // Entries test an undefined look, index 4 equal to NumLooks, a negative index, an index too
    // large for an integer and a hexadecimal index; the second "button" list and the trailing Look
    // test duplicates and strays.
    auto factory = Load(kLooks + R"(<LookLists>
        <LookList Name="button" NumLooks="4">
          <Look Name="up" Index="0"/>
          <Look Name="down" Index="2"/>
          <Look Name="nothing" Index="1"/>
          <Look Name="down" Index="4"/>
          <Look Name="down" Index="-1"/>
          <Look Name="down" Index="99999999999"/>
          <Look Name="up" Index="0x3"/>
        </LookList>
        <LookList Name="button" NumLooks="1"><Look Name="down" Index="0"/></LookList>
        <LookList Name="nameless"/>
        <Look Name="down" Index="3"/>
      </LookLists>)");
    RCPtr<LLookList> list = factory->FindLookList(L"button");
    ASSERT_TRUE(list);
    // The size comes from the first "button" list's NumLooks; the duplicate with NumLooks 1 does
    // not replace it.
    ASSERT_EQ(list->GetCount(), 4);
    EXPECT_EQ((*list)[0], factory->FindLook(L"up"));
    EXPECT_FALSE((*list)[1]);  // the look is not defined
    EXPECT_EQ((*list)[2], factory->FindLook(L"down"));
    // Index is decimal and must be below NumLooks; references after the list are ignored.
    EXPECT_FALSE((*list)[3]);
}

TEST(SkinElements, LookListSizeOutOfRangeFailsWithItsLine)
{
    // Each count is below zero, above 65535 or too large for an integer, while the hexadecimal
    // 0xFFFF before it is accepted as 65535 slots.
    for (const char* count : {"-1", "65536", "99999999999"}) {
        auto factory = Load(std::string("<LookLists>\n<LookList Name=\"largest\" NumLooks=\"0xFFFF\"/>\n"
                                        "<LookList Name=\"bad\" NumLooks=\"") + count + "\"/>\n</LookLists>",
                            E_FAIL);
        EXPECT_EQ(Narrow(factory->GetLastXMLError()), "NumLooks out of range") << count;
        // The error line is 3 because the bad LookList sits on the resource's third line, after
        // the line with the document element and the "largest" line.
        EXPECT_EQ(factory->GetLastXMLErrorLine(), 3) << count;
        // The list read before the error stays stored, and the failing one is not added.
        ASSERT_TRUE(factory->FindLookList(L"largest")) << count;
        EXPECT_EQ(factory->FindLookList(L"largest")->GetCount(), 0xFFFF);
        EXPECT_FALSE(factory->FindLookList(L"bad")) << count;
    }
}

TEST(SkinElements, SkinsBuildTheControlTree)
{
    // The root descriptor comes from the Application element, the Skin element's font attributes
    // become its skin, and "undefined" names no look list.
    auto factory = Load(kLooks + R"(<LookLists><LookList Name="button" NumLooks="2"><Look Name="up" Index="0"/></LookList></LookLists>
      <Application Name="Updater"/>
      <Skins><Skin Name="Main" FontName="Arial" FontSize="8.25" FontStyle="0x1">
        <SubControl Class="FirmwareUpdater.MainControl" Name="mainControl" FontName="Tahoma" FontSize="9" FontSizeIsRelative="True" FontStyle="2">
          <Skin Name="mainSkin" LookList="button">
            <SubControl Class="Framework.Button" Name="ok" FontInheritsFromParent="True" FontSizeIsRelative="True">
              <Skin Name="okSkin" LookList="undefined"/>
            </SubControl>
          </Skin>
        </SubControl>
      </Skin></Skins>)");
    ASSERT_EQ(factory->GetSkins().GetCount(), 1);
    RCPtr<LControlDescriptor> root = factory->GetSkins()[0];
    // The root's class name is "Application" and its name is the Application element's Name.
    EXPECT_EQ(Narrow(root->GetClassName()), "Application");
    EXPECT_EQ(Narrow(root->GetName()), "Updater");
    EXPECT_FALSE(root->GetParent());
    EXPECT_EQ(Narrow(root->GetSkin()->fontName), "Arial");
    EXPECT_EQ(root->GetSkin()->fontSize, 8.25f);
    // FontStyle "0x1" is read as hexadecimal and gives 1.
    EXPECT_EQ(root->GetSkin()->fontStyle, 1);

    RCPtr<LControlDescriptor> main = factory->FindControlDescriptor(L"mainControl");
    ASSERT_TRUE(main);
    // Parents are compared as raw pointers obtained with Get.
    EXPECT_EQ(main->GetParent(), root.Get());
    EXPECT_EQ(Narrow(main->GetClassName()), "FirmwareUpdater.MainControl");
    const LSkinDescriptor& mainSkin = *main->GetSkin();
    EXPECT_EQ(Narrow(mainSkin.name), "mainSkin");
    EXPECT_EQ(mainSkin.lookList, factory->FindLookList(L"button"));
    EXPECT_EQ(Narrow(mainSkin.fontName), "Tahoma");
    EXPECT_EQ(mainSkin.fontSize, 9.0f);
    EXPECT_TRUE(mainSkin.fontSizeIsRelative);
    EXPECT_EQ(mainSkin.fontStyle, 2);

    ASSERT_EQ(main->GetChildren().GetCount(), 1);
    RCPtr<LControlDescriptor> ok = main->GetChildren()[0];
    EXPECT_EQ(ok->GetParent(), main.Get());
    const LSkinDescriptor& okSkin = *ok->GetSkin();
    // A LookList name that matches no list leaves lookList empty rather than failing the load.
    EXPECT_FALSE(okSkin.lookList);
    EXPECT_TRUE(okSkin.fontInheritsFromParent);
    EXPECT_FALSE(okSkin.fontSizeIsRelative);  // relative without a size is not relative
    // Without font attributes the name stays empty, the size 0 and the style -1.
    EXPECT_TRUE(okSkin.fontName.IsEmpty());
    EXPECT_EQ(okSkin.fontSize, 0.0f);
    EXPECT_EQ(okSkin.fontStyle, -1);
    // A control without a CreateParamList has no create parameter table.
    EXPECT_FALSE(ok->GetCreateParams());
}

TEST(SkinElements, FontTranslationAppliesInTheStringTablesLocale)
{
    // The string table has a single Locale, 0x0011; the test expects a request for 0x0411 to
    // settle on it.
    ScopedResource strings("FONT_STRINGS", "<D><StringTable ID=\"T\"><String ID=\"A\"><Locale LCID=\"0x0011\">x</Locale>"
                                            "</String></StringTable></D>");
    // FontLocale opens a group of FontXLat pairs for that locale, and only the group matching the
    // factory's language applies; control "b" uses a font that no pair names.
    ScopedResource skin("FONT_SKIN", R"(<D><Skins><Skin Name="Main" FontName="Arial">
        <FontLocale LCID="0x0007"/><FontXLat Name="Tahoma" XLat="German Font"/>
        <FontLocale LCID="0x0011"/><FontXLat Name="Arial" XLat="MS UI Gothic"/><FontXLat Name="Tahoma" XLat="Meiryo"/>
        <SubControl Class="K" Name="a" FontName="Tahoma"><Skin Name="s"/></SubControl>
        <SubControl Class="K" Name="b" FontName="Verdana"><Skin Name="s"/></SubControl>
      </Skin></Skins></D>)");
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"App");
    // String tables are loaded before the skin, so the language is already set when font names are
    // translated.
    ASSERT_EQ(factory->LoadStringTables(L"::FONT_STRINGS", L"::NONE", 0x0411), S_OK);
    ASSERT_EQ(factory->GetLanguage(), 0x0011);
    ASSERT_EQ(factory->LoadSkinDefinitions(L"::FONT_SKIN"), S_OK);

    // Translation applies to the root skin as well as to sub-controls, and an untranslated name
    // passes through unchanged.
    EXPECT_EQ(Narrow(factory->GetSkins()[0]->GetSkin()->fontName), "MS UI Gothic");
    EXPECT_EQ(Narrow(factory->FindControlDescriptor(L"a")->GetSkin()->fontName), "Meiryo");
    EXPECT_EQ(Narrow(factory->FindControlDescriptor(L"b")->GetSkin()->fontName), "Verdana");
}

TEST(SkinElements, ChildrenAreSortedByLayoutOrderKeepingTheDocumentOrderOfEquals)
{
    std::string children;
    // LayoutOrder values 3, 1, 2, 1 for c0 to c3, so a stable sort gives c1 c3 c2 c0.
    const int orders[] = {3, 1, 2, 1};
    for (int i = 0; i < 4; ++i)
        children += "<SubControl Class=\"K\" Name=\"c" + std::to_string(i) + "\" LayoutOrder=\"" +
                    std::to_string(orders[i]) + "\"/>";
    for (int i = 4; i < 44; ++i)  // many equal orders: still in document order
        children += "<SubControl Class=\"K\" Name=\"c" + std::to_string(i) + "\" LayoutOrder=\"5\"/>";
    // Siblings "z" with order 9 and "y" with order 1 sit directly under the skin root beside
    // "top", to check that root children are not reordered.
    auto factory = Load("<Skins><Skin Name=\"Main\"><SubControl Class=\"K\" Name=\"top\"><Skin Name=\"s\">" + children +
                        "</Skin></SubControl><SubControl Class=\"K\" Name=\"z\" LayoutOrder=\"9\"/>"
                        "<SubControl Class=\"K\" Name=\"y\" LayoutOrder=\"1\"/></Skin></Skins>");
    const LControlDescriptor::Children& sorted = factory->FindControlDescriptor(L"top")->GetChildren();
    ASSERT_EQ(sorted.GetCount(), 44);
    std::string names;
    for (int i = 0; i < 44; ++i)
        names += Narrow(sorted[i]->GetName()) + " ";
    std::string expected = "c1 c3 c2 c0 ";
    for (int i = 4; i < 44; ++i)
        expected += "c" + std::to_string(i) + " ";
    EXPECT_EQ(names, expected);
    // The root of a skin is not sorted.
    const LControlDescriptor::Children& top = factory->GetSkins()[0]->GetChildren();
    // Index 0 is "top", whose order defaults to 0, and "z" stays ahead of "y" despite its larger
    // order.
    EXPECT_EQ(Narrow(top[1]->GetName()), "z");
    EXPECT_EQ(Narrow(top[2]->GetName()), "y");
}

TEST(SkinElements, CreateParamsKeepTheWholeTextOfEachParam)
{
    std::string longText, longValue;  // cut into 40000 pieces by the parser
    // longValue is the decoded form of longText, so the LONG check needs every piece joined into
    // one value.
    for (int i = 0; i < 20000; ++i) {
        longText += "a&lt;";
        longValue += "a<";
    }
    // Entries cover entity decoding, a line break inside the text, an empty ID, a missing ID,
    // empty text and the long text.
    auto factory = Load(R"(<Skins><Skin Name="Main"><SubControl Class="K" Name="c">
        <CreateParamList>
          <CreateParam ID="TEXT">Tom &amp; Jerry &lt;3</CreateParam>
          <CreateParam ID="MULTI">line one
line two</CreateParam>
          <CreateParam ID="">dropped</CreateParam>
          <CreateParam>no id</CreateParam>
          <CreateParam ID="EMPTY"></CreateParam>
          <CreateParam ID="LONG">)" + longText + R"(</CreateParam>
        </CreateParamList>
      </SubControl></Skin></Skins>)");
    RCPtr<LStringTable> params = factory->FindControlDescriptor(L"c")->GetCreateParams();
    ASSERT_TRUE(params);
    EXPECT_EQ(QNTest::TextOf(params, L"TEXT"), "Tom & Jerry <3");
    EXPECT_EQ(QNTest::TextOf(params, L"MULTI"), "line one\nline two");
    EXPECT_EQ(QNTest::TextOf(params, L"LONG"), longValue);
    // Only TEXT, MULTI and LONG are stored; the empty ID, the missing ID and the empty text are
    // all dropped.
    EXPECT_EQ(params->GetCount(), 3);
}

TEST(SkinElements, SubControlsOutsideASkinAreIgnored)
{
    // Strays are a SubControl before Skins with a nested child, a Skin without Name, and a
    // SubControl after the last Skin lacking Class; the load still succeeds.
    auto factory = Load(R"(<SubControl Class="K" Name="stray"><SubControl Class="K" Name="inner"/></SubControl>
      <Skins><Skin><SubControl Class="K" Name="namelessSkin"/></Skin>
             <Skin Name="Main"><SubControl Class="K" Name="kept"/></Skin>
             <SubControl Name="after"/></Skins>)");
    // The nameless Skin is not counted, so only "Main" becomes a root.
    ASSERT_EQ(factory->GetSkins().GetCount(), 1);
    const LControlDescriptor::Children& top = factory->GetSkins()[0]->GetChildren();
    ASSERT_EQ(top.GetCount(), 1);
    EXPECT_EQ(Narrow(top[0]->GetName()), "kept");
}

// A LookLists section clears the current description; the SubControl around it still ends
// where it began.
TEST(SkinElements, SectionsInsideAControlDoNotLoseItsPlace)
{
    // Inside "a", an empty LookLists section is followed by a SubControl and a whole Skin.
    auto factory = Load(R"(<Skins><Skin Name="Main">
        <SubControl Class="K" Name="a"><LookLists/><SubControl Class="K" Name="ignored"/>
          <Skin Name="other"><SubControl Class="K" Name="inOther"/></Skin>
        </SubControl>
        <SubControl Class="K" Name="b"/>
      </Skin></Skins>)");
    // The nested Skin "other" becomes a second root holding "inOther", while "ignored" does not
    // become a child of "a".
    ASSERT_EQ(factory->GetSkins().GetCount(), 2);
    const LControlDescriptor::Children& main = factory->GetSkins()[0]->GetChildren();
    ASSERT_EQ(main.GetCount(), 2);
    // Closing "a" still returns to "Main", so "b" lands beside "a".
    EXPECT_EQ(Narrow(main[0]->GetName()), "a");
    EXPECT_EQ(main[0]->GetChildren().GetCount(), 0);
    EXPECT_EQ(Narrow(main[1]->GetName()), "b");
    EXPECT_EQ(Narrow(factory->GetSkins()[1]->GetChildren()[0]->GetName()), "inOther");
}

TEST(SkinElements, SubControlWithoutClassOrNameEndsTheLoadKeepingWhatWasRead)
{
    // One case lacks Class, the other Name, and each sits on the resource's second line, after
    // "first".
    for (const char* bad : {"<SubControl Name=\"x\"/>", "<SubControl Class=\"K\"/>"}) {
        auto factory = Load(std::string("<Skins><Skin Name=\"Main\"><SubControl Class=\"K\" Name=\"first\"/>\n") + bad +
                                "<SubControl Class=\"K\" Name=\"after\"/></Skin></Skins>",
                            E_FAIL);
        EXPECT_TRUE(factory->FindControlDescriptor(L"first"));
        // The load stops at the bad element, so "first" stays and "after" is never read.
        EXPECT_FALSE(factory->FindControlDescriptor(L"after"));
        EXPECT_NE(Narrow(factory->GetLastXMLError()).find("Bad Subcontrol Element"), std::string::npos);
        // The line reported is the bad element's line, 2.
        EXPECT_EQ(factory->GetLastXMLErrorLine(), 2);
    }
}

TEST(SkinElements, KeywordsAndNamesAreExactCase)
{
    // Lowercase element and attribute names: colorizers, name, colorizer, skin and subcontrol.
    auto factory = Load(R"(<colorizers/><Colorizer name="a" ColorType="SolidFill" Color="0xFF"/>
      <colorizer Name="b" ColorType="SolidFill" Color="0xFF"/>
      <Skins><skin Name="lower"/><Skin Name="Main"><subcontrol Class="K" Name="x"/></Skin></Skins>)");
    EXPECT_FALSE(factory->FindColorizer(L"a"));
    EXPECT_FALSE(factory->FindColorizer(L"b"));
    // The lowercase skin is not a root, and the lowercase subcontrol is not a child of "Main".
    ASSERT_EQ(factory->GetSkins().GetCount(), 1);
    EXPECT_EQ(factory->GetSkins()[0]->GetChildren().GetCount(), 0);
}

}
}
