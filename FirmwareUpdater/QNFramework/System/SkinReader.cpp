// The skin vocabulary. Elements outside the context they need are ignored.
#include "QNFramework/System/SkinReader.h"

#include <initializer_list>
#include <stdexcept>

#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/System/XmlValues.h"

namespace QN {

namespace {

// The slot count allowed for one look list. ReadLookList checks NumLooks against this before any
// list is allocated.
constexpr int kMaxLooks = 0xFFFF;
// Slots of all look lists of one document: a few bytes of text must not reserve megabytes.
constexpr long long kMaxLookSlots = 1 << 20;

// True only when every listed attribute is present, whatever its value. ReadTextProperties uses
// this, so a partial set of text attributes changes nothing instead of mixing defaults with values
// that were read.
bool HasAll(const XmlAttributes& attributes, std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* name : names) {
        if (attributes.find(name) == attributes.end())
            return false;
    }
    return true;
}

// Any other text, empty or misspelled, gives Solid. ReadColorizer can still demote a gradient to
// Solid when its gradient attributes are incomplete.
ColorType ReadColorType(const WString& text)
{
    if (text == L"LinearGradient")
        return ColorType::LinearGradient;
    if (text == L"RadialGradient")
        return ColorType::RadialGradient;
    return ColorType::Solid;
}

// Unknown or empty text gives Stretch, so every stored part has a resize type.
ResizeType ReadResizeType(const WString& text)
{
    if (text == L"Tile")
        return ResizeType::Tile;
    if (text == L"Center")
        return ResizeType::Center;
    return ResizeType::Stretch;
}

// The wide text is converted before parsing. The color starts default-constructed, and
// SetFromString's handling of unreadable text decides what the colorizer receives.
ColorT<float> ReadColor(const WString& text)
{
    ColorT<float> color;
    color.SetFromString(text.Convert().GetBuffer());
    return color;
}

// map::emplace does nothing when the key exists, so the first item stored under a name is kept and
// later ones are dropped without error. For example, two Colorizer elements named A keep the
// colors of the first.
template <class T>
void StoreFirst(std::map<WString, RCPtr<T>>& table, const WString& name, const RCPtr<T>& item)
{
    table.emplace(name, item);
}

// Unlike operator[], an unknown name inserts nothing and gives null. Callers treat null as a
// missing reference.
template <class T>
RCPtr<T> FindIn(const std::map<WString, RCPtr<T>>& table, const WString& name)
{
    const auto found = table.find(name);
    return found == table.end() ? RCPtr<T>() : found->second;
}

// Parent and Screen map to one kind, and Client and Active Window to another. Any other text is
// taken as a sibling's name and kept in reference. An absent attribute leaves the rule untouched.
void ReadPositionKind(const XmlAttributes& attributes, const wchar_t* name, LPlacementRule& rule)
{
    WString text;
    if (!GetAttribute(attributes, name, text))
        return;
    if (text == L"Parent" || text == L"Screen")
        rule.toControl = PositionKind::Parent;
    else if (text == L"Client" || text == L"Active Window")
        rule.toControl = PositionKind::Client;
    else {
        rule.toControl = PositionKind::Sibling;
        rule.reference = text;
    }
}

// The same mapping as for positions, with Self added for sizes.
void ReadSizeKind(const XmlAttributes& attributes, const wchar_t* name, LSizeRule& rule)
{
    WString text;
    if (!GetAttribute(attributes, name, text))
        return;
    if (text == L"Parent" || text == L"Screen")
        rule.toControl = SizeKind::Parent;
    else if (text == L"Client" || text == L"Active Window")
        rule.toControl = SizeKind::Client;
    else if (text == L"Self")
        rule.toControl = SizeKind::Self;
    else {
        rule.toControl = SizeKind::Sibling;
        rule.reference = text;
    }
}

// Limits distinguish only Self from a named control, so any other text, Parent included, becomes a
// Named reference.
void ReadLimitKind(const XmlAttributes& attributes, const wchar_t* name, LSizeLimitRule& limit)
{
    WString text;
    if (!GetAttribute(attributes, name, text))
        return;
    if (text == L"Self") {
        limit.toControl = SizeLimitKind::Self;
        return;
    }
    limit.toControl = SizeLimitKind::Named;
    limit.reference = text;
}

// Decimal only, stored as double.
void ReadAbs(const XmlAttributes& attributes, const wchar_t* name, double& out)
{
    // Read through an int, so a value the decimal reader refuses leaves out unchanged.
    int value = 0;
    if (GetDecimalAttribute(attributes, name, value))
        out = value;
}

// Unrecognized text leaves out unchanged, as does Wrap when allowWrap is false (ReadLayout passes
// false for the vertical axis).
void ReadOverflow(const XmlAttributes& attributes, const wchar_t* name, bool allowWrap, TextOverflow& out)
{
    WString text;
    if (!GetAttribute(attributes, name, text))
        return;
    if (text == L"Clip")
        out = TextOverflow::Clip;
    else if (text == L"Expand")
        out = TextOverflow::Expand;
    else if (allowWrap && text == L"Wrap")
        out = TextOverflow::Wrap;
}

}

// The tables are filled while elements stream in, so a reference finds only names defined earlier
// in the document. For example, a Part naming a Colorizer that appears after it gets no colorizer.
RCPtr<LColorizer> SkinStore::FindColorizer(const WString& name) const
{
    return FindIn(colorizers, name);
}

RCPtr<LVisualPartDescriptor> SkinStore::FindPart(const WString& name) const
{
    return FindIn(parts, name);
}

RCPtr<LLookDescriptor> SkinStore::FindLook(const WString& name) const
{
    return FindIn(looks, name);
}

RCPtr<LLookList> SkinStore::FindLookList(const WString& name) const
{
    return FindIn(lookLists, name);
}

// ParseXmlDocument calls the XML callbacks below with this reader as the handler and fills error.
// Its result is returned unchanged.
QNRESULT SkinReader::Read(const char* data, std::size_t length, XmlError& error)
{
    return ParseXmlDocument(data, length, *this, error);
}

// Exactly one record is pushed per start tag, so XMLEndElement pops one per end tag and knows what
// that element opened. The control is saved only for SubControl, so its end can climb to the right
// parent even when a nested section changed mCurrentControl.
void SkinReader::XMLStartElement(const WString& name, const XmlAttributes& attributes)
{
    // The document element is not examined, whatever its name.
    if (mOpen.empty()) {
        mOpen.push_back({});
        return;
    }
    const Opened opened = StartElement(name, attributes);
    mOpen.push_back({opened, opened == Opened::Control ? mCurrentControl : nullptr});
}

// Dispatch by element name. The returned kind tells the element's end what to undo, and elements
// whose whole effect happens here return Nothing. Look appears twice: inside Looks it defines a
// look, elsewhere it references one, so the Looks branch must come first. LookLists drops the
// current control, so FontXLat, SubControl and Skin inside it create nothing.
SkinReader::Opened SkinReader::StartElement(const WString& name, const XmlAttributes& attributes)
{
    // The name is emptied before reading, so an Application without Name does not keep the
    // previous name. A later top-level Skin names its root control with it.
    if (name == L"Application") {
        mApplicationName.Empty();
        GetAttribute(attributes, L"Name", mApplicationName);
    } else if (name == L"Colorizer")
        ReadColorizer(attributes);
    else if (name == L"Part")
        ReadPart(attributes);
    else if (name == L"Looks") {
        // While this flag is set, Look elements are definitions. The Looks element's end clears
        // it.
        mInLooks = true;
        return Opened::Looks;
    } else if (name == L"Look" && mInLooks)
        return ReadLook(attributes);
    else if (name == L"ClientPart")
        ReadClientPart(attributes);
    else if (name == L"TextProperties")
        ReadTextProperties(attributes);
    else if (name == L"NonClientPart")
        ReadNonClientPart(attributes);
    else if (name == L"LookLists")
        mCurrentControl = nullptr;
    else if (name == L"LookList")
        return ReadLookList(attributes);
    else if (name == L"Look")
        ReadLookReference(attributes);
    else if (name == L"Skin")
        return ReadSkin(attributes);
    else if (name == L"FontLocale")
        GetIntAttribute(attributes, L"LCID", mStore.fontLocale);
    else if (name == L"FontXLat")
        ReadFontXLat(attributes);
    else if (name == L"SubControl")
        return ReadSubControl(attributes);
    else if (name == L"CreateParamList") {
        // Each CreateParamList gets a fresh table, handed to the current control at the list's
        // end. Values from an earlier list are not merged in.
        mCurrentParams = LStringTable::Create();
        return Opened::ParamList;
    } else if (name == L"CreateParam")
        return ReadCreateParam(attributes);
    return Opened::Nothing;
}

// A SubControl's end returns to its parent whatever happened inside it (a LookLists section
// clears the current description).
void SkinReader::XMLEndElement(const WString&)
{
    if (mOpen.empty())
        return;
    // Copied before pop_back, which destroys the back element.
    const OpenElement element = mOpen.back();
    mOpen.pop_back();
    switch (element.opened) {
    case Opened::Control:
        // Children are sorted once all of them have been added. The reader then climbs through the
        // saved control, because mCurrentControl may have been nulled by a LookLists inside.
        element.control->SortChildren();
        mCurrentControl = element.control->GetParent();
        break;
    case Opened::TopSkin:
        // Nothing is current after a top-level Skin ends, so a SubControl outside any Skin creates
        // nothing.
        mCurrentControl = nullptr;
        break;
    case Opened::Look:
        mCurrentLook = nullptr;
        break;
    case Opened::Looks:
        mInLooks = false;
        mCurrentLook = nullptr;
        break;
    case Opened::LookList:
        mCurrentLookList = nullptr;
        break;
    case Opened::ParamList:
        // Params read while no control was current are discarded with the table.
        if (mCurrentControl)
            mCurrentControl->SetCreateParams(mCurrentParams);
        mCurrentParams = nullptr;
        break;
    case Opened::Param:
        // Only a param that received character data is stored. An empty CreateParam sets nothing,
        // and the joined pieces go to Set in one call.
        if (mInCreateParam && mCreateParamHasText && mCurrentParams)
            mCurrentParams->Set(mCreateParamId, WString(mCreateParamText.data(), int(mCreateParamText.size())));
        mInCreateParam = false;
        break;
    case Opened::Nothing:
        break;
    }
}

// A value that the parser delivers in pieces (it splits at entities) is stored whole, at the
// element's end.
void SkinReader::XMLCharacterData(const WString& text)
{
    // Text outside a CreateParam, or inside one with no open CreateParamList, is dropped.
    if (!mInCreateParam || !mCurrentParams)
        return;
    mCreateParamText.append(text.GetBuffer(), std::size_t(text.GetLength()));
    mCreateParamHasText = true;
}

// Name, ColorType and Color are required, and without any of them nothing is stored. A gradient
// needs its end color and all four coordinates. If one is missing, it is stored as Solid with zero
// coordinates and a default end color: LinearGradient without GradientEndY becomes a solid Color.
void SkinReader::ReadColorizer(const XmlAttributes& attributes)
{
    WString name, typeText, colorText;
    if (!GetAttribute(attributes, L"Name", name) || !GetAttribute(attributes, L"ColorType", typeText) ||
        !GetAttribute(attributes, L"Color", colorText))
        return;
    ColorType type = ReadColorType(typeText);
    ColorT<float> endColor;
    float startX = 0, startY = 0, endX = 0, endY = 0;
    if (type != ColorType::Solid) {
        WString endText;
        const bool complete = GetAttribute(attributes, L"GradientEndColor", endText) &&
                              GetFloatAttribute(attributes, L"GradientStartX", startX) &&
                              GetFloatAttribute(attributes, L"GradientStartY", startY) &&
                              GetFloatAttribute(attributes, L"GradientEndX", endX) &&
                              GetFloatAttribute(attributes, L"GradientEndY", endY);
        if (complete) {
            endColor = ReadColor(endText);
        } else {
            type = ColorType::Solid;
            // Coordinates read before the missing attribute are zeroed, so a demoted colorizer
            // carries none of them.
            startX = startY = endX = endY = 0;
        }
    }
    StoreFirst(mStore.colorizers, name,
               LColorizer::Create(name, type, ReadColor(colorText), endColor, startX, startY, endX, endY));
}

// Name, Width, Height and ResizeType are required. A part also needs an image or a colorizer
// already defined; with neither it is not stored. Width and Height give the extent of both the
// image and mask rectangles.
void SkinReader::ReadPart(const XmlAttributes& attributes)
{
    WString name, resizeText;
    int width = 0, height = 0;
    if (!GetAttribute(attributes, L"Name", name) || !GetIntAttribute(attributes, L"Width", width) ||
        !GetIntAttribute(attributes, L"Height", height) || !GetAttribute(attributes, L"ResizeType", resizeText))
        return;
    const ResizeType resizeType = ReadResizeType(resizeText);

    ImageReference image;
    WString file;
    int x = 0, y = 0;
    if (GetAttribute(attributes, L"ImageFile", file) && !file.IsEmpty() &&
        GetIntAttribute(attributes, L"ImageLocX", x) && GetIntAttribute(attributes, L"ImageLocY", y))
        image = {mResourceBase + file.ToLower(), RectT<long>(x, y, width, height)};

    WString colorizerName;
    RCPtr<LColorizer> colorizer;
    if (GetAttribute(attributes, L"ColorizerName", colorizerName))
        colorizer = mStore.FindColorizer(colorizerName);
    // image.key stays empty when ImageFile is absent or empty, or when either ImageLoc value is
    // missing.
    if (image.key.IsEmpty() && !colorizer)
        return;

    // Alpha stays 1 when ColorizerAlphaMod is absent.
    float alpha = 1.0f;
    GetFloatAttribute(attributes, L"ColorizerAlphaMod", alpha);
    ImageReference mask;
    WString maskFile;
    // x and y are reused here. The mask needs its file and both MaskLoc values, otherwise it stays
    // empty.
    if (GetAttribute(attributes, L"ColorizerMaskFile", maskFile) && GetIntAttribute(attributes, L"MaskLocX", x) &&
        GetIntAttribute(attributes, L"MaskLocY", y))
        mask = {mResourceBase + maskFile, RectT<long>(x, y, width, height)};

    StoreFirst(mStore.parts, name,
               image.key.IsEmpty()
                   ? LVisualPartDescriptor::CreateWithSize(name, colorizer, width, height, resizeType, alpha, mask)
                   : LVisualPartDescriptor::CreateFromImage(name, image, resizeType, colorizer, alpha, mask));
}

// A look whose name is taken still receives what follows; the first definition stays stored.
SkinReader::Opened SkinReader::ReadLook(const XmlAttributes& attributes)
{
    WString name;
    if (!GetAttribute(attributes, L"Name", name))
        return Opened::Nothing;
    mCurrentLook = LLookDescriptor::Create(name);
    StoreFirst(mStore.looks, name, mCurrentLook);
    return Opened::Look;
}

// Needs an open look, a part that already exists and all four offsets. The client part is docked
// to every edge, with no fixed width or height.
void SkinReader::ReadClientPart(const XmlAttributes& attributes)
{
    WString name;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!mCurrentLook || !GetAttribute(attributes, L"Name", name) ||
        !GetIntAttribute(attributes, L"OffsetLeft", left) || !GetIntAttribute(attributes, L"OffsetTop", top) ||
        !GetIntAttribute(attributes, L"OffsetRight", right) || !GetIntAttribute(attributes, L"OffsetBottom", bottom))
        return;
    const RCPtr<LVisualPartDescriptor> part = mStore.FindPart(name);
    if (!part)
        return;
    constexpr int kAllEdges = LDockedPart::kLeft | LDockedPart::kTop | LDockedPart::kRight | LDockedPart::kBottom;
    mCurrentLook->SetClientPart(LDockedPart::Create(part, kAllEdges, left, top, right, bottom, false, 0, false, 0));
}

// All eleven attributes must be present. Each is then read on its own, so one that is present but
// unreadable keeps the LookTextProperties default. Nothing is set when the foreground part is
// unknown.
void SkinReader::ReadTextProperties(const XmlAttributes& attributes)
{
    if (!mCurrentLook)
        return;
    if (!HasAll(attributes, {L"TextLeftRel", L"TextLeftAbs", L"TextRightRel", L"TextRightAbs", L"TextHAlign",
                             L"TextTopRel", L"TextTopAbs", L"TextBottomRel", L"TextBottomAbs", L"TextVAlign",
                             L"TextForegroundPart"}))
        return;
    LookTextProperties text;
    GetFloatAttribute(attributes, L"TextLeftRel", text.leftRel);
    GetIntAttribute(attributes, L"TextLeftAbs", text.leftAbs);
    GetFloatAttribute(attributes, L"TextRightRel", text.rightRel);
    GetIntAttribute(attributes, L"TextRightAbs", text.rightAbs);
    GetFloatAttribute(attributes, L"TextHAlign", text.hAlign);
    GetFloatAttribute(attributes, L"TextTopRel", text.topRel);
    GetIntAttribute(attributes, L"TextTopAbs", text.topAbs);
    GetFloatAttribute(attributes, L"TextBottomRel", text.bottomRel);
    GetIntAttribute(attributes, L"TextBottomAbs", text.bottomAbs);
    GetFloatAttribute(attributes, L"TextVAlign", text.vAlign);
    WString partName;
    GetAttribute(attributes, L"TextForegroundPart", partName);
    const RCPtr<LVisualPartDescriptor> part = mStore.FindPart(partName);
    if (part)
        mCurrentLook->SetTextProperties(text, part);
}

void SkinReader::ReadNonClientPart(const XmlAttributes& attributes)
{
    WString name;
    if (!mCurrentLook || !GetAttribute(attributes, L"Name", name))
        return;
    const RCPtr<LVisualPartDescriptor> part = mStore.FindPart(name);
    if (!part)
        return;
    int edges = 0;
    int offsets[4] = {};
    const wchar_t* names[4] = {L"OffsetLeft", L"OffsetTop", L"OffsetRight", L"OffsetBottom"};
    // Each offset present sets bit i, in the order left, top, right, bottom. OffsetLeft and
    // OffsetBottom alone give edges 9, with the other offsets 0.
    for (int i = 0; i < 4; ++i) {
        if (GetIntAttribute(attributes, names[i], offsets[i]))
            edges |= 1 << i;
    }
    int width = 0, height = 0;
    GetIntAttribute(attributes, L"Width", width);
    GetIntAttribute(attributes, L"Height", height);
    // Width or Height fixes that dimension only when it is positive. Parts are appended, so a look
    // can hold several.
    mCurrentLook->nonClientParts.AddItem(LDockedPart::Create(part, edges, offsets[0], offsets[1], offsets[2],
                                                             offsets[3], width > 0, width, height > 0, height));
}

// A list whose name is taken keeps its first definition: the references inside are ignored.
// A size below 0 or past what the "0x" form can write fails the load with its line.
SkinReader::Opened SkinReader::ReadLookList(const XmlAttributes& attributes)
{
    WString name;
    int count = 0;
    if (!GetAttribute(attributes, L"Name", name) || !GetIntAttribute(attributes, L"NumLooks", count))
        return Opened::Nothing;
    if (count < 0 || count > kMaxLooks)
        throw std::runtime_error("NumLooks out of range");
    RCPtr<LLookList> list = mStore.FindLookList(name);
    if (list) {
        mCurrentLookList = nullptr;
    } else {
        // The total across all lists this reader creates is checked after adding. Sixteen lists of
        // 65535 slots pass, and a seventeenth throws.
        mLookSlots += count;
        if (mLookSlots > kMaxLookSlots)
            throw std::runtime_error("too many looks in look lists");
        list = LLookList::Create(count);
        mStore.lookLists.emplace(name, list);
        mCurrentLookList = list;
    }
    // Both new and reused lists are bound, but only to a skin the control already has. A LookList
    // read before the control's Skin element binds nothing.
    if (mCurrentControl && mCurrentControl->GetSkin())
        mCurrentControl->GetSkin()->lookList = list;
    return Opened::LookList;
}

// Index must be decimal and within the list's size. An unknown look or an out-of-range index
// leaves the slot as it was, and a later reference to the same index overwrites an earlier one.
void SkinReader::ReadLookReference(const XmlAttributes& attributes)
{
    WString name;
    int index = 0;
    if (!mCurrentLookList || !GetAttribute(attributes, L"Name", name) ||
        !GetDecimalAttribute(attributes, L"Index", index))
        return;
    const RCPtr<LLookDescriptor> look = mStore.FindLook(name);
    if (look && index >= 0 && index < mCurrentLookList->GetCount())
        (*mCurrentLookList)[index] = look;
}

// Inside a control, the Skin describes that control. Its font comes from the pending font read at
// the SubControl start, with the name replaced by a recorded FontXLat translation; FontName,
// FontSize and FontStyle on the Skin element itself are not read. At top level, the Skin reads its
// own font and becomes the root of a new control tree, named after the last Application and added
// to mStore.skins.
SkinReader::Opened SkinReader::ReadSkin(const XmlAttributes& attributes)
{
    WString name;
    if (!GetAttribute(attributes, L"Name", name))
        return Opened::Nothing;
    RCPtr<LSkinDescriptor> skin = LSkinDescriptor::Create(name);
    if (mCurrentControl) {
        const auto translated = mFontTranslation.find(mPendingFont.name);
        skin->fontName = translated == mFontTranslation.end() ? mPendingFont.name : translated->second;
        skin->fontSize = mPendingFont.size;
        skin->fontStyle = mPendingFont.style;
        skin->fontInheritsFromParent = mPendingFont.inheritsFromParent;
        skin->fontSizeIsRelative = mPendingFont.sizeIsRelative;
        WString listName;
        if (GetAttribute(attributes, L"LookList", listName))
            skin->lookList = mStore.FindLookList(listName);
        mCurrentControl->SetSkin(skin);
        return Opened::Nothing;
    }
    GetAttribute(attributes, L"FontName", skin->fontName);
    GetFloatAttribute(attributes, L"FontSize", skin->fontSize);
    GetIntAttribute(attributes, L"FontStyle", skin->fontStyle);
    // The root has no parent, so the end of a SubControl directly under it climbs back to this
    // root.
    RCPtr<LControlDescriptor> root = LControlDescriptor::Create(L"Application", mApplicationName, nullptr);
    root->SetLayout(LLayoutDescriptor::Create());
    root->SetSkin(skin);
    mStore.skins.AddItem(root);
    mCurrentControl = root.Get();
    // Translations belong to one top-level skin and do not carry over to the next.
    mFontTranslation.clear();
    return Opened::TopSkin;
}

// Applies only when the document's FontLocale equals the reader's language, so FontLocale must
// come first. The translation is recorded for Skins read later, and applied at once to the current
// skin when its font name matches.
void SkinReader::ReadFontXLat(const XmlAttributes& attributes)
{
    if (!mCurrentControl || mStore.fontLocale != mLanguage)
        return;
    WString name, translation;
    GetAttribute(attributes, L"Name", name);
    GetAttribute(attributes, L"XLat", translation);
    mFontTranslation[name] = translation;
    const RCPtr<LSkinDescriptor>& skin = mCurrentControl->GetSkin();
    if (skin && skin->fontName == name)
        skin->fontName = translation;
}

// Needs a current control; otherwise the element and its contents create nothing. Class and Name
// are required, and a missing one throws, ending the load. The new child is appended and stays
// current until its end.
SkinReader::Opened SkinReader::ReadSubControl(const XmlAttributes& attributes)
{
    if (!mCurrentControl)
        return Opened::Nothing;
    WString className, name;
    if (!GetAttribute(attributes, L"Class", className) || !GetAttribute(attributes, L"Name", name))
        Throw<std::runtime_error>("Bad Subcontrol Element", "QN::LControlFactory::XMLStartElement",
                                  "ControlBase\\ControlFactory", 1089);
    RCPtr<LControlDescriptor> control = LControlDescriptor::Create(className, name, mCurrentControl);
    RCPtr<LLayoutDescriptor> layout = LLayoutDescriptor::Create();
    // TabStop and IsVisible are not read for controls directly under the Application root.
    ReadLayout(attributes, *layout, mCurrentControl->GetClassName() == L"Application");
    control->SetLayout(layout);
    ReadPendingFont(attributes);
    mCurrentControl->GetChildren().AddItem(control);
    mCurrentControl = control.Get();
    return Opened::Control;
}

// Every attribute is optional, and an absent or unreadable one keeps the descriptor's default.
// Kinds and their rel/abs values are read independently.
void SkinReader::ReadLayout(const XmlAttributes& attributes, LLayoutDescriptor& layout, bool topLevel)
{
    GetBoolAttribute(attributes, L"ClipToParent", layout.clipToParent);
    GetDecimalAttribute(attributes, L"Z_Order", layout.zOrder);
    if (!topLevel) {
        GetDecimalAttribute(attributes, L"TabStop", layout.tabStop);
        GetBoolAttribute(attributes, L"IsVisible", layout.isVisible);
    }
    GetIntAttribute(attributes, L"LayoutOrder", layout.layoutOrder);
    GetFloatAttribute(attributes, L"XPlacementAnchor", layout.xPosition.anchor);
    GetFloatAttribute(attributes, L"YPlacementAnchor", layout.yPosition.anchor);
    GetBoolAttribute(attributes, L"XIsDocked", layout.xIsDocked);
    GetBoolAttribute(attributes, L"YIsDocked", layout.yIsDocked);

    ReadPositionKind(attributes, L"XPositionToControl", layout.xPosition);
    ReadPositionKind(attributes, L"YPositionToControl", layout.yPosition);
    GetFloatAttribute(attributes, L"XPositionRel", layout.xPosition.rel);
    GetFloatAttribute(attributes, L"YPositionRel", layout.yPosition.rel);
    ReadAbs(attributes, L"XPositionAbs", layout.xPosition.abs);
    ReadAbs(attributes, L"YPositionAbs", layout.yPosition.abs);

    ReadSizeKind(attributes, L"XSizeToControl", layout.xSize);
    ReadSizeKind(attributes, L"YSizeToControl", layout.ySize);
    GetFloatAttribute(attributes, L"XSizeRel", layout.xSize.rel);
    GetFloatAttribute(attributes, L"YSizeRel", layout.ySize.rel);
    ReadAbs(attributes, L"XSizeAbs", layout.xSize.abs);
    ReadAbs(attributes, L"YSizeAbs", layout.ySize.abs);

    // Holds a reference, so one loop fills all four min/max limits from their attribute triples.
    struct Limit {
        const wchar_t* kind;
        const wchar_t* rel;
        const wchar_t* abs;
        LSizeLimitRule& limit;
    };
    const Limit limits[] = {
        {L"XMinSizeToControl", L"XMinSizeRel", L"XMinSizeAbs", layout.xMinSize},
        {L"YMinSizeToControl", L"YMinSizeRel", L"YMinSizeAbs", layout.yMinSize},
        {L"XMaxSizeToControl", L"XMaxSizeRel", L"XMaxSizeAbs", layout.xMaxSize},
        {L"YMaxSizeToControl", L"YMaxSizeRel", L"YMaxSizeAbs", layout.yMaxSize},
    };
    for (const Limit& limit : limits) {
        ReadLimitKind(attributes, limit.kind, limit.limit);
        GetFloatAttribute(attributes, limit.rel, limit.limit.rel);
        ReadAbs(attributes, limit.abs, limit.limit.abs);
    }

    GetAttribute(attributes, L"TextDecoration", layout.textDecoration);
    ReadOverflow(attributes, L"TextOverflowXType", true, layout.textOverflowXType);
    ReadOverflow(attributes, L"TextOverflowYType", false, layout.textOverflowYType);
}

// The font a nested Skin takes over; absent attributes reset their value.
void SkinReader::ReadPendingFont(const XmlAttributes& attributes)
{
    // Reset first, so one SubControl's font never carries over to the next.
    mPendingFont = {};
    GetBoolAttribute(attributes, L"FontInheritsFromParent", mPendingFont.inheritsFromParent);
    GetBoolAttribute(attributes, L"FontSizeIsRelative", mPendingFont.sizeIsRelative);
    GetAttribute(attributes, L"FontName", mPendingFont.name);
    // Without FontSize, a relative-size flag is cleared.
    if (!GetFloatAttribute(attributes, L"FontSize", mPendingFont.size))
        mPendingFont.sizeIsRelative = false;
    GetIntAttribute(attributes, L"FontStyle", mPendingFont.style);
}

// Without ID nothing opens and the element's text is ignored. Otherwise the buffer is cleared;
// XMLCharacterData appends to it and the end stores it.
SkinReader::Opened SkinReader::ReadCreateParam(const XmlAttributes& attributes)
{
    if (!GetAttribute(attributes, L"ID", mCreateParamId))
        return Opened::Nothing;
    mInCreateParam = true;
    mCreateParamHasText = false;
    mCreateParamText.clear();
    return Opened::Param;
}

}
