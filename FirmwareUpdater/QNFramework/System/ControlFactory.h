#pragma once
// LControlFactory: loads the skin and string-table documents (built-in resources or files), keeps
// what they define for look-up, and keeps the create function of every control class.
#include <cstddef>
#include <map>
#include <vector>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/System/ControlDescriptor.h"
#include "QNFramework/System/SkinReader.h"
#include "QNFramework/System/StringTable.h"
#include "QNFramework/System/StringTableReader.h"
#include "QNFramework/System/VisualDescriptors.h"
#include "QNFramework/System/XmlReader.h"

namespace QN {

class LControlFactory : public virtual LRefCountedObject {
public:
    static constexpr int kEnglish = 0x0009;

    static RCPtr<LControlFactory> Create(const WString& applicationName);

    // A class name registered before keeps its first function. S_OK.
    QNRESULT RegisterControlCreateFunction(const WString& className, LControlCreateFunction function);
    // S_OK; an unregistered class is a runtime error.
    QNRESULT GetControlCreateFunction(const WString& className, LControlCreateFunction& out) const;

    // "::" loads the resources APP_STRINGS, FRAMEWORK_STRINGS and APP_SKINS; a folder its files
    // StringTables.xml, FrameworkStrings.xml and Skins.xml. Skins load only after the strings did.
    QNRESULT LoadResources(const WString& folder, int language);
    // Keeps the texts of one language per document: see the .cpp for the fallback.
    QNRESULT LoadStringTables(const WString& applicationSource, const WString& frameworkSource, int language);
    QNRESULT LoadSkinDefinitions(const WString& source);
    // One skin document; length 0: zero-terminated. Its last top-level skin becomes current.
    QNRESULT ParseXML(const char* buffer, std::size_t length);
    const WString& GetLastXMLError() const { return mLastError.text; }
    int GetLastXMLErrorLine() const { return mLastError.line; }

    // Copies of the stored tables; null when the store has none of that id.
    RCPtr<LStringTable> GetFrameworkStringTable() const;
    RCPtr<LStringTable> GetApplicationStringTable() const;
    // The table "<owner class>|<control>"; an empty owner class stands for a control without
    // parent, whose tables go by the application name.
    RCPtr<LStringTable> GetStringTable(const WString& ownerClassName, const WString& controlName) const;
    RCPtr<LStringTable> GetStringTableById(const WString& id) const;

    // Top-level descriptions of the current skin, the last of a name winning; the shared null
    // when there is none (or no skin).
    const RCPtr<LControlDescriptor>& FindControlDescriptor(const WString& name) const;
    RCPtr<LControlDescriptor> CloneControlDescriptor(const RCPtr<LControlDescriptor>& pattern,
                                                     const RCPtr<LLayoutDescriptor>& layout,
                                                     const WString& name) const;
    // Writes the current skin's font values that are set; true when none is (nothing written).
    bool GetCurrentSkinFont(WString& fontName, float& fontSize, int& fontStyle) const;

    const LControlDescriptor::Children& GetSkins() const { return mSkinStore.skins; }
    int GetCurrentSkinIndex() const { return mCurrentSkinIndex; }
    void SetCurrentSkinIndex(int index) { mCurrentSkinIndex = index; }
    // The root description of the current skin; null when the index names no skin.
    RCPtr<LControlDescriptor> GetCurrentSkinRoot() const;

    RCPtr<LColorizer> FindColorizer(const WString& name) const;
    RCPtr<LVisualPartDescriptor> FindPart(const WString& name) const;
    RCPtr<LLookDescriptor> FindLook(const WString& name) const;
    RCPtr<LLookList> FindLookList(const WString& name) const;

    const WString& GetApplicationName() const { return mApplicationName; }
    int GetLanguage() const { return mLanguage; }
    const WString& GetResourceBase() const { return mResourceBase; }

private:
    explicit LControlFactory(const WString& applicationName) : mApplicationName(applicationName) {}

    // Source bytes: S_FALSE for a missing or empty resource, E_FAIL (error kept) for a file
    // that cannot be read, E_OUTOFMEMORY.
    QNRESULT ReadSource(const WString& source, std::vector<char>& out);
    QNRESULT ReadSkinDocument(const char* data, std::size_t length);
    QNRESULT LoadStringDocument(const WString& source, const std::vector<int>& languages);

    WString mApplicationName;
    int mLanguage = 0;
    WString mResourceBase;
    int mCurrentSkinIndex = 0;
    std::map<WString, LControlCreateFunction> mRegistry;
    StringStore mStringStore;
    SkinStore mSkinStore;
    XmlError mLastError;
};

}
