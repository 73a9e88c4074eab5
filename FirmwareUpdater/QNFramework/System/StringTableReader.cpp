/*
 * Each pass clears its own state and parses the whole document, then writes the gathered texts
 * into the store. A Locale whose LCID equals the pass's language opens a text for the current
 * table and String identifier. Character data is then appended to that text until the next end
 * tag.
 */
#include "QNFramework/System/StringTableReader.h"

#include "QNFramework/System/XmlValues.h"

namespace QN {

QNRESULT StringTableReader::Read(const char* data, std::size_t length, const std::vector<int>& languages,
                                 int& language, XmlError& error)
{
    QNRESULT result = S_OK;
    // An empty language list returns S_OK without parsing and leaves `language` untouched; when no
    // language matches, the result is the last pass's.
    for (int candidate : languages) {
        language = mLanguage = candidate;
        mDepth = 0;
        mCurrentTable = nullptr;
        mCurrentId.Empty();
        mCurrentEntry = nullptr;
        mLocaleMatches = 0;
        result = ParseXmlDocument(data, length, *this, error);
        StoreTexts();
        if (QN_FAILED(result) || mLocaleMatches > 0)
            break;
    }
    return result;
}

void StringTableReader::StoreTexts()
{
    for (const auto& [entry, text] : mEntryTexts)
        *entry = WString(text.data(), int(text.size()));
    mEntryTexts.clear();
    mCurrentEntry = nullptr;
}

void StringTableReader::XMLStartElement(const WString& name, const XmlAttributes& attributes)
{
    // The document element is not examined, whatever its name.
    if (mDepth++ == 0)
        return;
    if (name == L"Application") {
        mApplicationName.Empty();
        GetAttribute(attributes, L"Name", mApplicationName);
    } else if (name == L"StringTable") {
        WString id;
        GetAttribute(attributes, L"ID", id);
        // A StringTable without an ID goes under the empty identifier, and the table is created
        // even when none of its texts match.
        mCurrentTable = &mStore[id];
    } else if (name == L"String") {
        GetAttribute(attributes, L"ID", mCurrentId);
    } else if (name == L"Locale") {
        ReadLocale(attributes);
    }
}

void StringTableReader::ReadLocale(const XmlAttributes& attributes)
{
    int lcid = 0;
    if (!GetIntAttribute(attributes, L"LCID", lcid) || lcid != mLanguage)
        return;
    // A text needs a table and an identifier to live under.
    if (!mCurrentTable || mCurrentId.IsEmpty())
        return;
    WString& entry = (*mCurrentTable)[mCurrentId];
    // The gathered text starts from what the entry already holds. A second matching Locale for the
    // same entry in one pass appends to the first.
    const auto [gathered, added] = mEntryTexts.try_emplace(&entry);
    if (added)
        gathered->second.assign(entry.GetBuffer(), std::size_t(entry.GetLength()));
    mCurrentEntry = &gathered->second;
    ++mLocaleMatches;
}

void StringTableReader::XMLEndElement(const WString&)
{
    if (mDepth == 0)
        return;
    --mDepth;
    // Any end tag, a nested element's included, ends the gathering, so text after it inside the
    // same Locale is dropped.
    mCurrentEntry = nullptr;
}

void StringTableReader::XMLCharacterData(const WString& text)
{
    if (mCurrentEntry)
        mCurrentEntry->append(text.GetBuffer(), std::size_t(text.GetLength()));
}

}
