/*
 * Tests ParseXmlDocument through Recorder, a handler that logs each start tag with its attributes,
 * each end tag and each text piece as strings. The tests check the events for a well-formed
 * document and the message and line reported for malformed input. They also check that the
 * XmlLimits bounds on nesting, text, attribute size, entity amplification and document size stop
 * hostile documents with E_FAIL. An exception thrown by the handler also ends the parse, and its
 * message and line are reported.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "QNFramework/System/XmlReader.h"
#include "support/Text.h"

namespace QN {
namespace {

using QNTest::Narrow;

// Writes what it receives as "<name a=v>", "</name>" and "text" pieces.
class Recorder : public IXmlHandler {
public:
    std::vector<std::string> events;
    // Name of the element whose start makes the handler throw after recording it; the empty
    // default matches no element.
    std::string throwAt;

    void XMLStartElement(const WString& name, const XmlAttributes& attributes) override
    {
        std::string event = "<" + Narrow(name);
        for (const auto& [key, value] : attributes)
            event += " " + Narrow(key) + "=" + Narrow(value);
        events.push_back(event + ">");
        if (Narrow(name) == throwAt)
            throw std::runtime_error("handler refused " + throwAt);
    }
    void XMLEndElement(const WString& name) override { events.push_back("</" + Narrow(name) + ">"); }
    void XMLCharacterData(const WString& text) override { events.push_back(Narrow(text)); }
};

// Default XmlLimits apply unless a test passes smaller ones.
QNRESULT Parse(const std::string& xml, Recorder& recorder, XmlError& error, const XmlLimits& limits = {})
{
    return ParseXmlDocument(xml.data(), xml.size(), recorder, error, limits);
}

TEST(XmlReader, DeliversElementsAttributesAndTextAsWideStrings)
{
    Recorder recorder;
    XmlError error;
    // The entity splits the text into the pieces "t", "&" and "u", and the empty element b still
    // gives both a start and an end.
    ASSERT_EQ(Parse("<a x=\"1\" y=\"\xC3\xA9\"><b/>t&amp;u</a>", recorder, error), S_OK);
    const std::vector<std::string> expected = {"<a x=1 y=\xC3\xA9>", "<b>", "</b>", "t", "&", "u", "</a>"};
    EXPECT_EQ(recorder.events, expected);
}

struct BadDocument {
    const char* name;
    std::string xml;
    const char* text;
    int line;
};

// The case's name in the test log, not a dump of its bytes.
void PrintTo(const BadDocument& d, std::ostream* os) { *os << d.name; }

class MalformedDocuments : public ::testing::TestWithParam<BadDocument> {};

TEST_P(MalformedDocuments, FailWithTheParsersMessageAndLine)
{
    Recorder recorder;
    XmlError error;
    EXPECT_EQ(Parse(GetParam().xml, recorder, error), E_FAIL);
    EXPECT_EQ(Narrow(error.text), GetParam().text);
    EXPECT_EQ(error.line, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedDocuments,
    ::testing::Values(BadDocument{"Empty", "", "no element found", 1},
                      BadDocument{"Unclosed", "<a>\n<b>\n", "no element found", 3},
                      BadDocument{"Mismatched", "<a>\n\n<b></c>\n</a>", "mismatched tag", 3},
                      BadDocument{"BadToken", "<a>\n<b x=1/></a>", "not well-formed (invalid token)", 2},
                      BadDocument{"TwoRoots", "<a/>\n<b/>", "junk after document element", 2},
                      BadDocument{"UndefinedEntity", "<a>&nope;</a>", "undefined entity", 1},
                      BadDocument{"DuplicateAttribute", "<a x='1' x='2'/>", "duplicate attribute", 1},
                      BadDocument{"InvalidUtf8", "<a>\n<b v=\"\xC3\"/></a>", "not well-formed (invalid token)", 2},
                      BadDocument{"TruncatedUtf16", std::string("\xFF\xFE<\0a\0>\0<\0", 9), "unclosed token", 1}),
    [](const auto& test) { return std::string(test.param.name); });

// Opens depth elements and then closes them; Nested(2) is "<e><e></e></e>".
std::string Nested(int depth)
{
    std::string xml;
    for (int i = 0; i < depth; ++i)
        xml += "<e>";
    for (int i = 0; i < depth; ++i)
        xml += "</e>";
    return xml;
}

// Each level of entities multiplies the text by ten.
std::string Laughs(const std::string& body)
{
    // l0 is 30 characters, so l9 would expand to 30 × 10^9 characters.
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE d [\n<!ENTITY l0 \"lollollollollollollollollollol\">\n";
    for (int i = 1; i <= 9; ++i) {
        xml += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            xml += "&l" + std::to_string(i - 1) + ";";
        xml += "\">\n";
    }
    return xml + "]>\n" + body;
}

// One entity of `length` characters used `uses` times in one attribute: Expat builds the whole
// value before handing it over.
std::string RepeatedEntity(int length, int uses)
{
    // With a length of 50 and 30000 uses, about 90000 bytes of references would build a value of
    // 1500000 characters.
    std::string xml = "<!DOCTYPE d [<!ENTITY e \"" + std::string(length, 'x') + "\">]>\n<d a=\"";
    for (int i = 0; i < uses; ++i)
        xml += "&e;";
    return xml + "\"/>";
}

std::string DefaultedAttribute(int length, int elements)
{
    // Every e element receives the declared default value; 60000 characters on each of 200
    // elements adds up to 12000000.
    std::string xml = "<!DOCTYPE d [<!ATTLIST e v CDATA \"" + std::string(length, 'x') + "\">]>\n<d>";
    for (int i = 0; i < elements; ++i)
        xml += "<e/>";
    return xml + "</d>";
}

struct HostileDocument {
    const char* name;
    std::string xml;
    const char* text;
};

void PrintTo(const HostileDocument& d, std::ostream* os) { *os << d.name; }

class HostileDocuments : public ::testing::TestWithParam<HostileDocument> {};

// Only part of the message is matched, and some line must be reported.
TEST_P(HostileDocuments, StopWithAnError)
{
    Recorder recorder;
    XmlError error;
    EXPECT_EQ(Parse(GetParam().xml, recorder, error), E_FAIL);
    EXPECT_NE(Narrow(error.text).find(GetParam().text), std::string::npos) << Narrow(error.text);
    EXPECT_GT(error.line, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileDocuments,
    ::testing::Values(
        HostileDocument{"DeepNesting", Nested(100000), "nested too deeply"},
        HostileDocument{"HugeAttribute", "<a v=\"" + std::string(200000, 'x') + "\"/>", "attribute value too long"},
        HostileDocument{"EntityExpansionInText", Laughs("<d>&l9;</d>"), "amplification"},
        HostileDocument{"EntityExpansionInAttribute", Laughs("<d a=\"&l9;\"/>"), "amplification"},
        HostileDocument{"LinearEntityExpansion", RepeatedEntity(50, 30000), "amplification"},
        HostileDocument{"DefaultAttributeOnEveryElement", DefaultedAttribute(60000, 200), "attributes too large"}),
    [](const auto& test) { return std::string(test.param.name); });

// The document's size bounds what it can say directly; these bounds are for what a DTD makes
// of it, so they are tried here with small limits.
TEST(XmlReader, TextAndAttributesStopAtTheirLimits)
{
    XmlLimits limits;
    limits.maxTextChars = 1000;
    limits.maxAttributeTotalChars = 1000;
    Recorder recorder;
    XmlError error;
    EXPECT_EQ(Parse("<a>\n" + std::string(999, 'x') + "</a>", recorder, error, limits), S_OK);
    EXPECT_EQ(Parse("<a>\n" + std::string(1000, 'x') + "</a>", recorder, error, limits), E_FAIL);
    EXPECT_EQ(Narrow(error.text), "text content too large");
    EXPECT_EQ(error.line, 2);

    // Names count with values, and characters rather than bytes.
    std::string accented;
    for (int i = 0; i < 498; ++i)
        accented += "\xC3\xA9";
    const std::string full = "<a><b nn=\"" + std::string(498, 'x') + "\"/>\n<b nn=\"" + accented + "\"/>";
    EXPECT_EQ(Parse(full + "</a>", recorder, error, limits), S_OK);
    EXPECT_EQ(Parse(full + "\n<b n=\"\"/></a>", recorder, error, limits), E_FAIL);
    EXPECT_EQ(Narrow(error.text), "attributes too large");
    EXPECT_EQ(error.line, 3);

    // A default attribute of the DTD comes with every element that does not give it.
    std::string defaults = "<!DOCTYPE a [<!ATTLIST b v CDATA \"" + std::string(99, 'x') + "\">]>\n<a>";
    for (int i = 0; i < 20; ++i)
        defaults += "<b/>";
    EXPECT_EQ(Parse(defaults + "</a>", recorder, error, limits), E_FAIL);
    EXPECT_EQ(Narrow(error.text), "attributes too large");
}

TEST(XmlReader, NestingUpToTheLimitIsRead)
{
    Recorder recorder;
    XmlError error;
    // The default nesting limit reads 256 levels and refuses 257.
    EXPECT_EQ(Parse(Nested(256), recorder, error), S_OK);
    EXPECT_EQ(Parse(Nested(257), recorder, error), E_FAIL);
}

TEST(XmlReader, DocumentOverTheSizeLimitIsRefusedUnread)
{
    Recorder recorder;
    XmlError error;
    XmlLimits limits;
    limits.maxDocumentBytes = 8;
    // The 17-byte document is over the 8-byte limit and is refused before any handler call.
    EXPECT_EQ(Parse("<a>0123456789</a>", recorder, error, limits), E_FAIL);
    EXPECT_TRUE(recorder.events.empty());
}

TEST(XmlReader, HandlerExceptionEndsTheParseWithItsTextAndLine)
{
    Recorder recorder;
    recorder.throwAt = "bad";
    XmlError error;
    EXPECT_EQ(Parse("<a>\n<ok/>\n<bad/>\n<after/>\n</a>", recorder, error), E_FAIL);
    EXPECT_NE(Narrow(error.text).find("handler refused bad"), std::string::npos);
    EXPECT_EQ(error.line, 3);
    EXPECT_EQ(recorder.events.back(), "<bad>");  // nothing after the throw is delivered
}

}
}
