/*
 * Loads skin and string-table documents, either from built-in resources named with a leading "::"
 * or from files, and answers look-ups against what they defined. LoadResources sets the resource
 * base and loads the string tables, then the skins. Both paths read their bytes through ReadSource
 * and hand them to a StringTableReader filling mStringStore or a SkinReader appending to
 * mSkinStore. A failing document leaves its XmlError in mLastError for GetLastXMLError.
 * mCurrentSkinIndex picks the skin that the descriptor, root and font look-ups read, and mRegistry
 * maps control class names to their create functions.
 */
#include "QNFramework/System/ControlFactory.h"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <string>

#include "Platform/Resources/EmbeddedResources.h"
#include "QNFramework/Utilities/Storage/QNFile.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

namespace {

constexpr const char* kSource = "ControlBase\\ControlFactory";
constexpr const char* kResourceType = "QNXML";

// "::APP_SKINS" names the resource APP_SKINS; a path such as "C:/x" does not qualify, since its
// first character is not a colon.
bool IsResourceName(const WString& source)
{
    return source.GetLength() >= 2 && source.GetBuffer()[0] == L':' && source.GetBuffer()[1] == L':';
}

// True only for the three codes listed, which send the second candidate language to 0x7C04 in
// LoadStringTables.
bool IsChineseTraditional(int language)
{
    return language == 0x0404 || language == 0x0C04 || language == 0x1404;
}

// Languages to try in order, without repeats.
std::vector<int> Candidates(std::initializer_list<int> languages)
{
    // Example: {0x0409, 0x09, 0x0009} gives {0x0409, 0x09}, because kEnglish equals the masked
    // value and is dropped as a repeat.
    std::vector<int> out;
    for (int language : languages) {
        if (std::find(out.begin(), out.end(), language) == out.end())
            out.push_back(language);
    }
    return out;
}

}

RCPtr<LControlFactory> LControlFactory::Create(const WString& applicationName)
{
    return RCPtr<LControlFactory>(new LControlFactory(applicationName));
}

// ---- class registry ----

QNRESULT LControlFactory::RegisterControlCreateFunction(const WString& className, LControlCreateFunction function)
{
    // std::map::emplace leaves an existing key alone, so re-registering a class with another
    // function is silently ignored and still returns S_OK.
    mRegistry.emplace(className, function);
    return S_OK;
}

QNRESULT LControlFactory::GetControlCreateFunction(const WString& className, LControlCreateFunction& out) const
{
    const auto found = mRegistry.find(className);
    if (found == mRegistry.end())
        Throw<std::runtime_error>("", "QN::LControlFactory::GetControlCreateFunction", kSource, 51);
    out = found->second;
    return S_OK;
}

// ---- loading ----

QNRESULT LControlFactory::LoadResources(const WString& folder, int language)
{
    WString strings, frameworkStrings, skins;
    // Only the exact text "::" selects the built-in resources; any other text is treated as a
    // folder, so "skins" gives "skins/Skins.xml".
    if (folder == L"::") {
        mResourceBase = L"::";
        strings = L"::APP_STRINGS";
        frameworkStrings = L"::FRAMEWORK_STRINGS";
        skins = L"::APP_SKINS";
    } else {
        mResourceBase = folder + L"/";
        strings = mResourceBase + L"StringTables.xml";
        frameworkStrings = mResourceBase + L"FrameworkStrings.xml";
        skins = mResourceBase + L"Skins.xml";
    }
    // A string-table failure stops here, so skins are never loaded after one.
    const QNRESULT loaded = LoadStringTables(strings, frameworkStrings, language);
    if (QN_FAILED(loaded))
        return loaded;
    return LoadSkinDefinitions(skins);
}

QNRESULT LControlFactory::ReadSource(const WString& source, std::vector<char>& out)
{
    // Cleared first, so any failure path hands back an empty buffer.
    out.clear();
    if (IsResourceName(source)) {
        Platform::Resources::ResourceView view;
        // The name after "::" is looked up in UTF-8 under the QNXML type. A missing or empty
        // resource gives S_FALSE without setting mLastError.
        if (!Platform::Resources::Find(kResourceType, ToUtf8(source.MidToEnd(2)), view) || view.size == 0)
            return S_FALSE;
        try {
            // The bytes are copied so they outlive the resource view.
            out.assign(view.data, view.data + view.size);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    try {
        File file(source, WString(), File::kRead);
        if (!file.IsOpen()) {
            mLastError = {L"cannot open " + source, 0};
            return E_FAIL;
        }
        const std::int64_t length = file.GetLength();
        // A negative length or one above the XML limit is rejected before anything is allocated.
        if (length < 0 || std::uint64_t(length) > XmlLimits().maxDocumentBytes) {
            mLastError = {L"document too large: " + source, 0};
            return E_FAIL;
        }
        out.resize(std::size_t(length));
        std::size_t done = 0;
        // Read may return less than was asked for, so reading loops until the buffer is full or
        // Read returns nothing.
        while (done < out.size()) {
            const int n = file.Read(out.data() + done, int(out.size() - done));
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        out.resize(done);  // a file that shrank while read is taken as it was read
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        mLastError = {WString(e.what()), 0};
        return E_FAIL;
    }
    return S_OK;
}

QNRESULT LControlFactory::ParseXML(const char* buffer, std::size_t length)
{
    if (!buffer)
        return E_INVALIDARG;
    // With length 0, the buffer is measured up to its terminating zero, so it must then be
    // zero-terminated.
    return ReadSkinDocument(buffer, length ? length : std::char_traits<char>::length(buffer));
}

// The last error stays until another document fails. The reader appends the document's
// top-level skins; the last one becomes current, even when the document failed after it.
QNRESULT LControlFactory::ReadSkinDocument(const char* data, std::size_t length)
{
    // The count before reading shows whether this document appended any skins.
    const int skinsBefore = mSkinStore.skins.GetCount();
    SkinReader reader(mSkinStore, mApplicationName, mResourceBase, mLanguage);
    XmlError error;
    const QNRESULT result = reader.Read(data, length, error);
    if (QN_FAILED(result))
        mLastError = error;
    // A document that appended no skins leaves the current index where it was.
    if (mSkinStore.skins.GetCount() > skinsBefore)
        mCurrentSkinIndex = mSkinStore.skins.GetCount() - 1;
    return result;
}

QNRESULT LControlFactory::LoadSkinDefinitions(const WString& source)
{
    try {
        std::vector<char> bytes;
        const QNRESULT read = ReadSource(source, bytes);
        // Here a missing resource (S_FALSE) becomes E_FAIL, unlike string documents, where it is
        // skipped. mLastError is not updated in that case, so it may still hold an older error.
        if (read != S_OK)
            return read == S_FALSE ? E_FAIL : read;
        const QNRESULT parsed = ReadSkinDocument(bytes.data(), bytes.size());
        // A skin file always makes the first skin current, overriding the last-appended choice
        // that ReadSkinDocument made.
        mCurrentSkinIndex = 0;
        return parsed;
    } catch (const std::exception& e) {
        mLastError = {WString(e.what()), 0};
        return E_FAIL;
    }
}

// The application document is read in the given language, else its Chinese Traditional or
// primary language, else English; the framework document in the language the application
// document ended on, else English. The fallback is per document: one matching text stops it.
// A missing resource is skipped and leaves the language as it was. A document that cannot be
// parsed keeps what was read and makes the result E_FAIL; the other document is still read.
// A load replaces the tables of an earlier one: appended to them, every text came out twice.
QNRESULT LControlFactory::LoadStringTables(const WString& applicationSource, const WString& frameworkSource,
                                           int language)
{
    mStringStore.clear();
    mLanguage = language;
    // Example: 0x0409 & 0xFF is 0x09, the same as kEnglish, so the candidates are just {0x0409,
    // 0x09}.
    const int second = IsChineseTraditional(language) ? 0x7C04 : (language & 0xFF);
    const QNRESULT application = LoadStringDocument(applicationSource, Candidates({language, second, kEnglish}));
    // Only running out of memory stops the load before the framework document; other application
    // failures are reported after it.
    if (application == E_OUTOFMEMORY)
        return application;
    const QNRESULT framework = LoadStringDocument(frameworkSource, Candidates({mLanguage, kEnglish}));
    if (QN_FAILED(framework))
        return framework;
    // A framework failure is returned in preference to an application failure.
    return QN_FAILED(application) ? application : S_OK;
}

QNRESULT LControlFactory::LoadStringDocument(const WString& source, const std::vector<int>& languages)
{
    std::vector<char> bytes;
    const QNRESULT read = ReadSource(source, bytes);
    // A missing resource counts as success, so a document that is absent leaves the store without
    // its tables; file errors still propagate.
    if (read != S_OK)
        return read == S_FALSE ? S_OK : read;
    StringTableReader reader(mStringStore, mApplicationName);
    XmlError error;
    const QNRESULT result = reader.Read(bytes.data(), bytes.size(), languages, mLanguage, error);
    if (QN_FAILED(result))
        mLastError = error;
    return result;
}

// ---- look-ups ----

RCPtr<LStringTable> LControlFactory::GetStringTableById(const WString& id) const
{
    const auto found = mStringStore.find(id);
    if (found == mStringStore.end())
        return nullptr;
    // Each call builds a new table from the stored entry.
    return LStringTable::Create(found->second);
}

RCPtr<LStringTable> LControlFactory::GetFrameworkStringTable() const
{
    return GetStringTableById(L"Framework");
}

RCPtr<LStringTable> LControlFactory::GetApplicationStringTable() const
{
    // Example: application "Updater" gives the id "|Updater".
    return GetStringTableById(L"|" + mApplicationName);
}

RCPtr<LStringTable> LControlFactory::GetStringTable(const WString& ownerClassName, const WString& controlName) const
{
    const WString& owner = ownerClassName.IsEmpty() ? mApplicationName : ownerClassName;
    // Example: an empty owner with control "MainWindow" gives "Updater|MainWindow", while owner
    // "Dialog" gives "Dialog|MainWindow".
    return GetStringTableById(owner + L"|" + controlName);
}

RCPtr<LControlDescriptor> LControlFactory::GetCurrentSkinRoot() const
{
    // The index can be set to anything through SetCurrentSkinIndex, so it is checked against the
    // skin count.
    if (mCurrentSkinIndex < 0 || mCurrentSkinIndex >= mSkinStore.skins.GetCount())
        return nullptr;
    return mSkinStore.skins[mCurrentSkinIndex];
}

const RCPtr<LControlDescriptor>& LControlFactory::FindControlDescriptor(const WString& name) const
{
    // A static null lets the function return a reference even when nothing is found.
    static const RCPtr<LControlDescriptor> kNone;
    if (mCurrentSkinIndex < 0 || mCurrentSkinIndex >= mSkinStore.skins.GetCount())
        return kNone;
    const LControlDescriptor::Children& children = mSkinStore.skins[mCurrentSkinIndex]->GetChildren();
    // The search runs backward, so the last top-level description with the name wins; children of
    // children are not searched.
    for (int i = children.GetCount() - 1; i >= 0; --i) {
        if (children[i] && children[i]->GetName() == name)
            return children[i];
    }
    return kNone;
}

RCPtr<LControlDescriptor> LControlFactory::CloneControlDescriptor(const RCPtr<LControlDescriptor>& pattern,
                                                                  const RCPtr<LLayoutDescriptor>& layout,
                                                                  const WString& name) const
{
    if (!pattern)
        return nullptr;
    RCPtr<LControlDescriptor> copy = pattern->Clone(name);
    // Setting the name again means an empty name is stored as empty rather than as the pattern's
    // name; the layout is replaced even when it is null.
    copy->SetName(name);
    copy->SetLayout(layout);
    return copy;
}

bool LControlFactory::GetCurrentSkinFont(WString& fontName, float& fontSize, int& fontStyle) const
{
    const RCPtr<LControlDescriptor> root = GetCurrentSkinRoot();
    // Without a skin, nothing is written and true is returned.
    if (!root || !root->GetSkin())
        return true;
    const LSkinDescriptor& skin = *root->GetSkin();
    bool none = true;
    if (!skin.fontName.IsEmpty()) {
        fontName = skin.fontName;
        none = false;
    }
    // A size below 1 and a style of -1 count as not set, and the caller's value is left as it was.
    if (skin.fontSize >= 1) {
        fontSize = skin.fontSize;
        none = false;
    }
    if (skin.fontStyle != -1) {
        fontStyle = skin.fontStyle;
        none = false;
    }
    return none;
}

RCPtr<LColorizer> LControlFactory::FindColorizer(const WString& name) const
{
    // The colorizer, part, look and look-list look-ups all pass straight to the skin store.
    return mSkinStore.FindColorizer(name);
}

RCPtr<LVisualPartDescriptor> LControlFactory::FindPart(const WString& name) const
{
    return mSkinStore.FindPart(name);
}

RCPtr<LLookDescriptor> LControlFactory::FindLook(const WString& name) const
{
    return mSkinStore.FindLook(name);
}

RCPtr<LLookList> LControlFactory::FindLookList(const WString& name) const
{
    return mSkinStore.FindLookList(name);
}

}
