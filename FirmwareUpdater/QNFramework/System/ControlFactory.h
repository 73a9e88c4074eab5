#pragma once
// LControlFactory: reads the skin and string-table documents (built-in resources or files) into
// descriptors and string tables, and keeps the create function of every control class.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/System/ControlDescriptor.h"
#include "QNFramework/System/StringTable.h"
#include "QNFramework/System/VisualDescriptors.h"
#include "QNFramework/System/XmlReader.h"

namespace QN {

class LControlFactory : public virtual LRefCountedObject, private IXmlHandler {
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
    // One document through the reader in the current mode; length 0: zero-terminated.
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

    const LControlDescriptor::Children& GetSkins() const { return mSkins; }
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

    // Attribute readers: whether the attribute is there; `out` is left alone when it is not.
    static bool GetAttribute(const XmlAttributes& attributes, const wchar_t* name, WString& out);
    // true exactly for "True".
    static bool GetBoolAttribute(const XmlAttributes& attributes, const wchar_t* name, bool& out);
    // The leading decimal number of the text, 0 when there is none.
    static bool GetFloatAttribute(const XmlAttributes& attributes, const wchar_t* name, float& out);
    // "0x" and up to four hexadecimal digits, else the leading decimal integer.
    static bool GetIntAttribute(const XmlAttributes& attributes, const wchar_t* name, int& out);
    static int ReadInt(const WString& text);
    static int ReadDecimalInt(const WString& text);
    static float ReadDecimalFloat(const WString& text);

private:
    // What a start tag did, undone by its own end tag.
    enum class Opened { Nothing, Control, TopSkin, Look, Looks, LookList, ParamList, Param };
    struct OpenElement {
        Opened opened = Opened::Nothing;
        LControlDescriptor* control = nullptr;  // the description a Control element made
    };

    explicit LControlFactory(const WString& applicationName) : mApplicationName(applicationName) {}

    void XMLStartElement(const WString& name, const XmlAttributes& attributes) override;
    void XMLEndElement(const WString& name) override;
    void XMLCharacterData(const WString& text) override;

    // Source bytes: S_FALSE for a missing or empty resource, E_FAIL (error kept) for a file
    // that cannot be read, E_OUTOFMEMORY.
    QNRESULT ReadSource(const WString& source, std::vector<char>& out);
    // One document of the given length (an empty one is malformed).
    QNRESULT ParseDocument(const char* data, std::size_t length);
    QNRESULT LoadStringDocument(const WString& source, const std::vector<int>& languages);

    void StringStartElement(const WString& name, const XmlAttributes& attributes);
    void StringCharacterData(const WString& text);
    void StoreStringTexts();
    Opened SkinStartElement(const WString& name, const XmlAttributes& attributes);
    void SkinEndElement(const OpenElement& element);
    void SkinCharacterData(const WString& text);
    void ResetSkinState();

    void ReadApplication(const XmlAttributes& attributes);
    void ReadColorizer(const XmlAttributes& attributes);
    void ReadPart(const XmlAttributes& attributes);
    Opened ReadLook(const XmlAttributes& attributes);
    void ReadClientPart(const XmlAttributes& attributes);
    void ReadTextProperties(const XmlAttributes& attributes);
    void ReadNonClientPart(const XmlAttributes& attributes);
    Opened ReadLookList(const XmlAttributes& attributes);
    void ReadLookReference(const XmlAttributes& attributes);
    Opened ReadSkin(const XmlAttributes& attributes);
    void ReadFontXLat(const XmlAttributes& attributes);
    Opened ReadSubControl(const XmlAttributes& attributes);
    void ReadLayout(const XmlAttributes& attributes, LLayoutDescriptor& layout, bool topLevel);
    void ReadPendingFont(const XmlAttributes& attributes);
    Opened ReadCreateParam(const XmlAttributes& attributes);

    WString mApplicationName;
    int mLanguage = 0;
    WString mResourceBase;
    LControlDescriptor::Children mSkins;
    int mCurrentSkinIndex = 0;
    std::map<WString, LControlCreateFunction> mRegistry;
    std::map<WString, StringTableMap> mStringStore;
    std::map<WString, RCPtr<LColorizer>> mColorizers;
    std::map<WString, RCPtr<LVisualPartDescriptor>> mParts;
    std::map<WString, RCPtr<LLookDescriptor>> mLooks;
    std::map<WString, RCPtr<LLookList>> mLookLists;
    std::map<WString, WString> mFontTranslation;
    int mFontLocale = -1;
    XmlError mLastError;

    // Reader state, meaningful during a parse only.
    bool mStringMode = false;
    std::vector<OpenElement> mOpen;
    StringTableMap* mCurrentTable = nullptr;
    WString mCurrentId;
    // Texts gather here, by the store's entry, and go into the store once per pass: the
    // parser cuts text at every entity, and a string grown piece by piece is copied each time.
    std::map<WString*, std::wstring> mEntryTexts;
    std::wstring* mCurrentEntry = nullptr;
    int mLocaleMatches = 0;
    LControlDescriptor* mCurrentControl = nullptr;
    RCPtr<LLookDescriptor> mCurrentLook;
    RCPtr<LLookList> mCurrentLookList;
    RCPtr<LStringTable> mCurrentParams;
    long long mLookSlots = 0;
    bool mInLooks = false;
    bool mInCreateParam = false;
    bool mCreateParamHasText = false;
    std::wstring mCreateParamText;

    struct PendingFont {
        WString name;
        float size = 0;
        int style = -1;
        bool inheritsFromParent = false;
        bool sizeIsRelative = false;
    } mPendingFont;
};

}
