#pragma once
// SkinReader: reads a skin document into the factory's skin store: colorizers, parts, looks and
// look lists by name, and each skin as a tree of control descriptions.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "QNFramework/System/ControlDescriptor.h"
#include "QNFramework/System/VisualDescriptors.h"
#include "QNFramework/System/XmlReader.h"

namespace QN {

// What the skin documents read so far define. A name defined again keeps its first definition.
struct SkinStore {
    LControlDescriptor::Children skins;
    std::map<WString, RCPtr<LColorizer>> colorizers;
    std::map<WString, RCPtr<LVisualPartDescriptor>> parts;
    std::map<WString, RCPtr<LLookDescriptor>> looks;
    std::map<WString, RCPtr<LLookList>> lookLists;
    // The last FontLocale read, in this document or an earlier one: font translations that
    // follow apply only when it is the factory's language.
    int fontLocale = -1;

    // Null when there is none of that name.
    RCPtr<LColorizer> FindColorizer(const WString& name) const;
    RCPtr<LVisualPartDescriptor> FindPart(const WString& name) const;
    RCPtr<LLookDescriptor> FindLook(const WString& name) const;
    RCPtr<LLookList> FindLookList(const WString& name) const;
};

class SkinReader : private IXmlHandler {
public:
    // Image files are found under `resourceBase`; font translations are taken for `language`;
    // an Application element renames `applicationName` (a nameless one clears it), and a skin's
    // root description takes that name.
    SkinReader(SkinStore& store, WString& applicationName, const WString& resourceBase, int language)
        : mStore(store), mApplicationName(applicationName), mResourceBase(resourceBase), mLanguage(language)
    {
    }

    // Top-level skins are appended to the store's. What was read before an error stays
    // (E_FAIL and `error`).
    QNRESULT Read(const char* data, std::size_t length, XmlError& error);

private:
    // What a start tag did, undone by its own end tag.
    enum class Opened { Nothing, Control, TopSkin, Look, Looks, LookList, ParamList, Param };
    struct OpenElement {
        Opened opened = Opened::Nothing;
        LControlDescriptor* control = nullptr;  // the description a Control element made
    };

    void XMLStartElement(const WString& name, const XmlAttributes& attributes) override;
    void XMLEndElement(const WString& name) override;
    void XMLCharacterData(const WString& text) override;

    Opened StartElement(const WString& name, const XmlAttributes& attributes);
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

    SkinStore& mStore;
    WString& mApplicationName;
    const WString& mResourceBase;
    const int mLanguage;

    std::vector<OpenElement> mOpen;
    LControlDescriptor* mCurrentControl = nullptr;
    RCPtr<LLookDescriptor> mCurrentLook;
    RCPtr<LLookList> mCurrentLookList;
    RCPtr<LStringTable> mCurrentParams;
    long long mLookSlots = 0;
    bool mInLooks = false;
    bool mInCreateParam = false;
    bool mCreateParamHasText = false;
    WString mCreateParamId;
    std::wstring mCreateParamText;
    // Font names of the current top-level skin translated for the language.
    std::map<WString, WString> mFontTranslation;

    struct PendingFont {
        WString name;
        float size = 0;
        int style = -1;
        bool inheritsFromParent = false;
        bool sizeIsRelative = false;
    } mPendingFont;
};

}
