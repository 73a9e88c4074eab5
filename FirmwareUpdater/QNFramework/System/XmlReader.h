#pragma once
// XmlReader: runs Expat over one whole document and hands elements and text, as wide strings,
// to a handler; hostile documents (deep nesting, huge values or text) stop with an error.
#include <cstddef>
#include <map>

#include "QNFramework/ObjectBase/Result.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

// Attribute name to value; a repeated name keeps its first value.
using XmlAttributes = std::map<WString, WString>;

class IXmlHandler {
public:
    virtual void XMLStartElement(const WString& name, const XmlAttributes& attributes) = 0;
    virtual void XMLEndElement(const WString& name) = 0;
    virtual void XMLCharacterData(const WString& text) = 0;

protected:
    ~IXmlHandler() = default;
};

// A skin is tens of kilobytes; the bounds keep a hostile document's memory and time small.
// Entities and attribute defaults from a DTD count after expansion.
struct XmlLimits {
    int maxDepth = 256;
    int maxAttributeChars = 64 * 1024;
    long long maxAttributeTotalChars = 8LL * 1024 * 1024;  // names and values of one document
    long long maxTextChars = 8LL * 1024 * 1024;            // all character data of one document
    std::size_t maxDocumentBytes = 4 * 1024 * 1024;
    float maxEntityAmplification = 8.0f;                  // past the first MiB of expansion
};

struct XmlError {
    WString text;
    int line = 0;
};

// S_OK, or E_FAIL with the error's text and line: Expat's own message for a malformed
// document, the exception's text when a handler throws, or the limit that was passed.
// What the handler received before the error stands.
QNRESULT ParseXmlDocument(const char* data, std::size_t length, IXmlHandler& handler, XmlError& error,
                          const XmlLimits& limits = {});

}
