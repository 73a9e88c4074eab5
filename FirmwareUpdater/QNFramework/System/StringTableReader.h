#pragma once
// StringTableReader: reads a string-table document into the factory's tables, keeping the texts
// of one language: the first of the languages offered that the document has a text in.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "QNFramework/System/StringTable.h"
#include "QNFramework/System/XmlReader.h"

namespace QN {

// The tables of all documents read, by id ("<owner class>|<control>", "Framework").
using StringStore = std::map<WString, StringTableMap>;

class StringTableReader : private IXmlHandler {
public:
    // An Application element renames `applicationName` (a nameless one clears it).
    StringTableReader(StringStore& store, WString& applicationName)
        : mStore(store), mApplicationName(applicationName)
    {
    }

    // Parses the document once per language, in order, until a pass finds a text in its
    // language or fails; `language` ends on the last one tried. What a pass read stays, also
    // when it failed (E_FAIL and `error`).
    QNRESULT Read(const char* data, std::size_t length, const std::vector<int>& languages, int& language,
                  XmlError& error);

private:
    void XMLStartElement(const WString& name, const XmlAttributes& attributes) override;
    void XMLEndElement(const WString& name) override;
    void XMLCharacterData(const WString& text) override;

    void ReadLocale(const XmlAttributes& attributes);
    void StoreTexts();

    StringStore& mStore;
    WString& mApplicationName;

    // State of one pass.
    int mLanguage = 0;
    int mDepth = 0;
    StringTableMap* mCurrentTable = nullptr;
    WString mCurrentId;
    int mLocaleMatches = 0;
    // Texts gather here, by the store's entry, and go into the store once per pass: the parser
    // cuts text at every entity, and a string grown piece by piece is copied each time.
    std::map<WString*, std::wstring> mEntryTexts;
    std::wstring* mCurrentEntry = nullptr;
};

}
