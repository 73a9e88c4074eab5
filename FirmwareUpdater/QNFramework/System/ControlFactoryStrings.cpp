// The string-table vocabulary of the control factory and the choice of language.
#include "QNFramework/System/ControlFactory.h"

#include <algorithm>

namespace QN {

namespace {

bool IsChineseTraditional(int language)
{
    return language == 0x0404 || language == 0x0C04 || language == 0x1404;
}

// Languages to try in order, without repeats.
std::vector<int> Candidates(std::initializer_list<int> languages)
{
    std::vector<int> out;
    for (int language : languages) {
        if (std::find(out.begin(), out.end(), language) == out.end())
            out.push_back(language);
    }
    return out;
}

}

// The application document is read in the given language, else its Chinese Traditional or
// primary language, else English; the framework document in the language the application
// document ended on, else English. The fallback is per document: one matching text stops it.
// A missing resource is skipped and leaves the language as it was. A document that cannot be
// parsed keeps what was read and makes the result E_FAIL; the other document is still read.
QNRESULT LControlFactory::LoadStringTables(const WString& applicationSource, const WString& frameworkSource,
                                           int language)
{
    mLanguage = language;
    const int second = IsChineseTraditional(language) ? 0x7C04 : (language & 0xFF);
    const QNRESULT application = LoadStringDocument(applicationSource, Candidates({language, second, kEnglish}));
    if (application == E_OUTOFMEMORY)
        return application;
    const QNRESULT framework = LoadStringDocument(frameworkSource, Candidates({mLanguage, kEnglish}));
    if (QN_FAILED(framework))
        return framework;
    return QN_FAILED(application) ? application : S_OK;
}

QNRESULT LControlFactory::LoadStringDocument(const WString& source, const std::vector<int>& languages)
{
    std::vector<char> bytes;
    const QNRESULT read = ReadSource(source, bytes);
    if (read != S_OK)
        return read == S_FALSE ? S_OK : read;
    mStringMode = true;
    QNRESULT result = S_OK;
    for (int language : languages) {
        mLanguage = language;
        mCurrentTable = nullptr;
        mCurrentId.Empty();
        mCurrentEntry = nullptr;
        mLocaleMatches = 0;
        result = ParseDocument(bytes.data(), bytes.size());
        StoreStringTexts();
        if (QN_FAILED(result) || mLocaleMatches > 0)
            break;
    }
    mStringMode = false;
    mCurrentTable = nullptr;
    return result;
}

void LControlFactory::StoreStringTexts()
{
    for (const auto& [entry, text] : mEntryTexts)
        *entry = WString(text.data(), int(text.size()));
    mEntryTexts.clear();
    mCurrentEntry = nullptr;
}

void LControlFactory::StringStartElement(const WString& name, const XmlAttributes& attributes)
{
    if (name == L"StringTable") {
        WString id;
        GetAttribute(attributes, L"ID", id);
        mCurrentTable = &mStringStore[id];
        return;
    }
    if (name == L"String") {
        GetAttribute(attributes, L"ID", mCurrentId);
        return;
    }
    int lcid = 0;
    if (name != L"Locale" || !GetIntAttribute(attributes, L"LCID", lcid) || lcid != mLanguage)
        return;
    // A text needs a table and an identifier to live under.
    if (!mCurrentTable || mCurrentId.IsEmpty())
        return;
    WString& entry = (*mCurrentTable)[mCurrentId];
    const auto [gathered, added] = mEntryTexts.try_emplace(&entry);
    if (added)
        gathered->second.assign(entry.GetBuffer(), std::size_t(entry.GetLength()));
    mCurrentEntry = &gathered->second;
    ++mLocaleMatches;
}

void LControlFactory::StringCharacterData(const WString& text)
{
    if (mCurrentEntry)
        mCurrentEntry->append(text.GetBuffer(), std::size_t(text.GetLength()));
}

}
