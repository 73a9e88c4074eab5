/*
 * Builds the menu bar's titles. Titles found at initialization are fixed and counted first, and
 * generated titles are counted after them, so generated index i is combo menu mFixedMenuCount + i
 * among the children. Initialize finds the template and the fixed titles. It then pairs the
 * numbered labels with the numbered item menus of the string table and adds one title per pair
 * through SetMenu, InsertMenu and CreateTitle. A skin change saves the generated titles and makes
 * them again from the new template. Popups ask the bar for item states, and the bar passes each
 * question to the control whose updater it stored.
 */
#include "QNFramework/Controls/MainMenu.h"

#include <algorithm>
#include <map>
#include <vector>

#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Controls/ComboMenu.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/LayoutDescriptor.h"

namespace QN {
namespace {

// A descriptor or child with this name is only a pattern: Initialize closes such a child, and
// AddChildControl stores such a descriptor without creating a control.
constexpr const wchar_t* kTemplateName = L"templateMenu";
// Title keys carry their index after this prefix, as in MENU_LABEL.3.
constexpr const wchar_t* kTitlePrefix = L"MENU_LABEL.";
// Item keys look like CONTEXT_MENU<n>.<item>, and the part up to the first dot names one menu.
constexpr const wchar_t* kMenuPrefix = L"CONTEXT_MENU";
// Far more titles than any bar shows; a larger index is taken for a broken table.
constexpr long kMaxTitles = 1000;

// The leading decimal digits of `text` (none gives 0); -1 for a sign or a number past the cap.
long LeadingNumber(const WString& text)
{
    long value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text.GetBuffer()[i];
        // Parsing stops at the first non-digit: "12a" gives 12 and "abc" gives 0, while "-4" gives
        // -1 because the minus comes first.
        if (c < L'0' || c > L'9')
            return i == 0 && c == L'-' ? -1 : value;
        value = value * 10 + (c - L'0');
        // The cap is checked after every digit, so a long run of digits cannot overflow: "1000"
        // passes and "1001" gives -1.
        if (value > kMaxTitles)
            return -1;
    }
    return value;
}

// Titles by index: the later identifier with the same index wins; gaps stay empty. Empty when
// the table has no title or an index is unusable.
std::vector<WString> ReadTitles(const LStringTable& table)
{
    Array<StringTablePair> entries;
    table.GetStringsWithPrefix(kTitlePrefix, entries);
    std::map<long, WString> byIndex;
    const int prefixLength = WString(kTitlePrefix).GetLength();
    for (const StringTablePair& entry : entries) {
        // Only the text after the prefix is parsed, so "MENU_LABEL.07" and "MENU_LABEL.7" both
        // land at index 7.
        const long index = LeadingNumber(entry.key.MidToEnd(prefixLength));
        if (index < 0)
            continue;
        byIndex[index] = entry.value;
    }
    if (byIndex.empty())
        return {};
    // The vector is sized by the largest index: indexes 0 and 2 give three slots, and slot 1 holds
    // an empty title.
    std::vector<WString> titles(std::size_t(byIndex.rbegin()->first + 1));
    for (const auto& [index, text] : byIndex)
        titles[std::size_t(index)] = text;
    return titles;
}

// The item menus, ordered by their number (the text order would put menu 10 before menu 2).
std::vector<RCPtr<LMenuDescriptor>> ReadMenus(const LStringTable& table)
{
    Array<StringTablePair> entries;
    table.GetStringsWithPrefix(kMenuPrefix, entries);
    const int prefixLength = WString(kMenuPrefix).GetLength();
    std::map<long, WString> groups;
    for (const StringTablePair& entry : entries) {
        const int dot = entry.key.Find(L'.');
        // This rejects a key whose first dot comes right after the prefix, such as
        // "CONTEXT_MENU.x".
        if (dot <= prefixLength)
            continue;
        const WString digits = entry.key.Mid(prefixLength, dot - prefixLength);
        const long number = LeadingNumber(digits);
        // emplace keeps the first key seen for a number, so the other items of the same menu add
        // nothing. "CONTEXT_MENU02." and "CONTEXT_MENU2." are both menu 2, and the first prefix
        // seen is the one kept.
        if (number >= 0)
            groups.emplace(number, entry.key.Left(dot + 1));
    }
    std::vector<RCPtr<LMenuDescriptor>> menus;
    for (const auto& [number, prefix] : groups) {
        Array<StringTablePair> items;
        // The whole menu is fetched again by its full prefix, dot included, so "CONTEXT_MENU1."
        // does not pick up the items of menu 12.
        table.GetStringsWithPrefix(prefix, items);
        Array<StringTablePair> stripped;
        for (const StringTablePair& item : items)
            stripped.AddItem(StringTablePair(item.key.MidToEnd(prefix.GetLength()), item.value));
        menus.push_back(LMenuDescriptor::CreateFromStringTable(stripped));
    }
    return menus;
}

}

QNRESULT LMainMenu::Initialize()
{
    const QNRESULT result = LControl::Initialize();
    RCPtr<LControl> self(this);
    SetNotFocusable(true);
    auto& children = GetChildren();
    // Children are walked from last to first. A template, wherever it stands, replaces any
    // fallback descriptor taken from a fixed title. Without a template, the fallback is the last
    // fixed title in child order.
    for (int i = children.GetCount() - 1; i >= 0; --i) {
        const RCPtr<LComboMenu> title = RCPtr<LComboMenu>::DynamicCast(children.GetAt(i));
        if (!title)
            continue;
        if (title->GetName() == kTemplateName) {
            mTemplateDescriptor = title->GetDescriptor();
            // The template's descriptor is kept, but the control itself is closed rather than used
            // as a title.
            title->Close();
            mTemplateFound = true;
            continue;
        }
        PrepareTitle(title);
        // Every other combo menu present now counts as fixed, and generated indexes are counted
        // past these.
        ++mFixedMenuCount;
        if (!mTemplateDescriptor)
            mTemplateDescriptor = title->GetDescriptor();
    }
    const RCPtr<LStringTable> table = GetStringTable();
    if (!table)
        return result;
    const std::vector<WString> titles = ReadTitles(*table);
    const std::vector<RCPtr<LMenuDescriptor>> menus = ReadMenus(*table);
    // Titles and menus are paired by position, not by number. Labels 0 and 2 give three titles,
    // one of them empty, so three menus are needed whatever their numbers.
    if (titles.empty() || titles.size() != menus.size())
        return result;
    // Each call appends while i equals the generated count. If one title fails, the count falls
    // behind, and SetMenu refuses every later index.
    for (std::size_t i = 0; i < titles.size(); ++i)
        SetMenu(int(i), titles[i], titles[i], menus[i]);
    return result;
}

void LMainMenu::PrepareTitle(const RCPtr<LComboMenu>& title)
{
    title->SetFocusBoundary(true);
    // The popups ask the bar, and the bar asks the registered control.
    if (const RCPtr<LPopupMenu> popup = title->GetPopupMenu())
        popup->SetItemUpdater(GetMenuItemUpdater());
}

QNRESULT LMainMenu::SetMenu(int index, const WString& name, const WString& title, const RCPtr<LMenuDescriptor>& menu)
{
    const int generated = GetGeneratedTitleCount();
    // An index equal to the generated count appends; any index past it gives E_INVALIDARG.
    if (index < 0 || index > generated)
        return E_INVALIDARG;
    // An existing index inserts before the title now there, found again by its text. Error codes
    // come back as negative ints, which the test below passes through.
    const int position = InsertMenu(index == generated ? WString() : GetMenuLabel(index), name, title, menu);
    return position < 0 ? position : S_OK;
}

int LMainMenu::InsertMenu(const WString& before, const WString& name, const WString& title,
                          const RCPtr<LMenuDescriptor>& menu)
{
    RCPtr<LControl> self(this);
    // Without `before`, the new title goes at the end, at the generated count taken before
    // creation.
    int position = GetGeneratedTitleCount();
    if (!before.IsEmpty()) {
        // The search runs from the last generated title, so with repeated labels the new title
        // goes before the highest one.
        position = FindMenuIndexByLabel(before);
        if (position < 0)
            return E_INVALIDARG;
    }
    // Two empty titles (gaps in the numbering) would share a name: the later gets "_" added.
    WString unique = name;
    // With "File" taken this gives "File_", then "File__" if that is taken too.
    while (FindChildControl(unique))
        unique += L"_";
    if (QN_FAILED(CreateTitle(unique)))
        return E_FAIL;
    const int count = GetGeneratedTitleCount();
    // CreateTitle added the new title at the end. This loop moves each title's menu, text and name
    // one place toward the end, from the last back to position + 1, which frees the slot at
    // position. With A, B, C and position 1, the new last slot takes C, then C's slot takes B.
    for (int i = count - 1; i > position; --i) {
        const RCPtr<LComboMenu> to = GetTitle(mFixedMenuCount + i);
        const RCPtr<LComboMenu> from = GetTitle(mFixedMenuCount + i - 1);
        if (!to || !from)
            continue;
        if (from->GetPopupMenu() && to->GetPopupMenu() && from->GetPopupMenu()->GetMenuDescriptor())
            to->GetPopupMenu()->SetMenuDescriptor(from->GetPopupMenu()->GetMenuDescriptor());
        to->ChangeText(from->GetText());
        const WString fromName = from->GetName();
        // The source is renamed first so its name is free when the destination takes it.
        RenameChild(from, fromName + L"_");
        RenameChild(to, fromName);
    }
    const RCPtr<LComboMenu> at = GetTitle(mFixedMenuCount + position);
    if (!at)
        return E_FAIL;
    at->ChangeText(title);
    if (menu && at->GetPopupMenu())
        at->GetPopupMenu()->SetMenuDescriptor(menu);
    // After a shift, the freed slot still carries the moved title's name with "_" added, so it
    // takes the unique name here. An appended title already has that name.
    if (at->GetName() != unique)
        RenameChild(at, unique);
    return position;
}

QNRESULT LMainMenu::CreateTitle(const WString& name)
{
    if (FindChildControl(name))
        return E_INVALIDARG;
    // A skin without a template, or one re-applied without it, has nothing to clone.
    if (!mTemplateDescriptor)
        return E_FAIL;
    RCPtr<LControl> self(this);
    const RCPtr<LControlFactory> factory = GetControlServices().GetControlFactory();
    if (!factory)
        return E_FAIL;
    RCPtr<LLayoutDescriptor> layout = LLayoutDescriptor::Create();
    const int titles = GetTitleCount();
    // The first title cloned from a found template gets no sibling rule. Every later title, and
    // any title cloned from a fixed title's descriptor, is chained on axis 0 to the last title
    // with rel 1.0 and no offset.
    if ((GetGeneratedTitleCount() > 0 || !mTemplateFound) && titles > 0) {
        LPlacementRule position;
        LSizeRule size;
        layout->GetAxisPlacement(0, position, size);
        position.toControl = PositionKind::Sibling;
        position.reference = GetTitle(titles - 1)->GetName();
        position.rel = 1.0f;
        position.abs = 0;
        position.anchor = 0;
        layout->SetAxisPlacement(0, position, size);
    }
    const RCPtr<LControlDescriptor> clone = factory->CloneControlDescriptor(mTemplateDescriptor, layout, name);
    RCPtr<LControl> made;
    CreateControl(factory, made, self, clone);
    const RCPtr<LComboMenu> title = RCPtr<LComboMenu>::DynamicCast(made);
    if (!title) {
        // A clone that is not a combo menu is removed again, so it leaves no stray child.
        if (made)
            RemoveChildControl(made);
        return E_FAIL;
    }
    PrepareTitle(title);
    // New popups report to the root window when one is attached; ProcessRootWindowAquired covers
    // titles made earlier.
    if (const RCPtr<LRootWindow> root = GetRootWindow())
        if (const RCPtr<LPopupMenu> popup = title->GetPopupMenu())
            popup->SetNotificationTarget(root);
    return S_OK;
}

WString LMainMenu::GetMenuLabel(int index)
{
    // The index counts generated titles only. A negative index or one past the end gives an empty
    // label, the same as a gap title's label.
    const RCPtr<LComboMenu> title = index >= 0 ? GetTitle(mFixedMenuCount + index) : nullptr;
    return title ? title->GetText() : WString();
}

int LMainMenu::FindMenuIndexByLabel(const WString& text)
{
    for (int i = GetGeneratedTitleCount() - 1; i >= 0; --i)
        if (GetMenuLabel(i) == text)
            return i;
    return -1;
}

int LMainMenu::GetTitleCount()
{
    int count = 0;
    // Every combo-menu child is counted, fixed and generated alike. Each call walks all children,
    // as GetTitle does.
    auto& children = GetChildren();
    for (int i = 0; i < children.GetCount(); ++i)
        if (RCPtr<LComboMenu>::DynamicCast(children.GetAt(i)))
            ++count;
    return count;
}

RCPtr<LComboMenu> LMainMenu::GetTitle(int index)
{
    auto& children = GetChildren();
    for (int i = 0; i < children.GetCount(); ++i)
        if (RCPtr<LComboMenu> title = RCPtr<LComboMenu>::DynamicCast(children.GetAt(i)))
            if (index-- == 0)
                return title;
    return nullptr;
}

bool LMainMenu::SetMenuItemUpdater(const RCPtr<LMenuItemUpdater>& updater)
{
    const bool same = mAnsweringUpdater == updater;
    mAnsweringUpdater = updater;
    return same;
}

QNRESULT LMainMenu::UpdateMenuItem(const RCPtr<LMenuDescriptor>& menu, int index, const WString& nid,
                                   LMenuItemInfo& info)
{
    const RCPtr<LMenuItemUpdater> updater = mAnsweringUpdater;
    // With no stored updater, S_FALSE returns with nothing filled in.
    if (!updater)
        return S_FALSE;
    LControl* control = updater->GetControl();
    if (!control)
        return E_FAIL;
    return RCPtr<LControl>(control)->UpdateMenuItem(menu, index, nid, info);
}

RCPtr<LControl> LMainMenu::GetEditTarget()
{
    // Commands go to the control focused before the bar when it can take edits. Otherwise the
    // request climbs to the parent, and it ends with null at the top.
    if (mPreviousFocus && mPreviousFocus->IsEditTarget())
        return mPreviousFocus;
    if (LControl* parent = GetParent())
        return RCPtr<LControl>(parent)->GetEditTarget();
    return nullptr;
}

void LMainMenu::OnConditionsChange(const RCPtr<LConditionsParam>& param)
{
    if (!param)
        return;
    if (!param->Gained(CONDITION_CONTAINS_FOCUS))
        return;
    // By now the focus sits inside the bar; the control that held it before is the one a chosen
    // command and the edit commands are meant for.
    if (const RCPtr<LRootWindow> root = GetRootWindow())
        mPreviousFocus = root->GetRememberedControl();
}

void LMainMenu::RestorePreviousFocus()
{
    const RCPtr<LControl> previous = mPreviousFocus;
    // A previous control that is no longer in a window is not focused.
    if (previous && previous->GetRootWindow())
        previous->SetFocus(true);
}

void LMainMenu::ProcessRootWindowAquired()
{
    if (const RCPtr<LRootWindow> root = GetRootWindow()) {
        for (int i = 0; i < GetTitleCount(); ++i)
            if (const RCPtr<LComboMenu> title = GetTitle(i))
                if (const RCPtr<LPopupMenu> popup = title->GetPopupMenu())
                    if (!popup->GetNotificationTarget() || popup->GetNotificationTarget() != root->GetPostingReceiver())
                        popup->SetNotificationTarget(root);
    }
    LControl::ProcessRootWindowAquired();
}

QNRESULT LMainMenu::ApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    RCPtr<LControl> self(this);
    struct Saved {
        WString name;
        WString text;
        RCPtr<LMenuDescriptor> menu;
    };
    std::vector<Saved> saved;
    // Only generated titles are saved; fixed titles come back from the new skin itself.
    for (int i = 0; i < GetGeneratedTitleCount(); ++i)
        if (const RCPtr<LComboMenu> title = GetTitle(mFixedMenuCount + i)) {
            const RCPtr<LPopupMenu> popup = title->GetPopupMenu();
            saved.push_back({title->GetName(), title->GetText(), popup ? popup->GetMenuDescriptor() : nullptr});
        }
    // The template is cleared so that the rebuild picks up the new skin's template, or its first
    // combo menu, through AddChildControl. If there is neither, CreateTitle fails for every saved
    // title.
    mTemplateDescriptor = nullptr;
    const QNRESULT result = LControl::ApplyControlDescriptor(descriptor);
    for (const Saved& title : saved) {
        if (QN_FAILED(CreateTitle(title.name))) {
            // A title that survived the rebuild keeps its place and is given its text and menu.
            if (!RCPtr<LComboMenu>::DynamicCast(FindChildControl(title.name)))
                continue;
        }
        const RCPtr<LComboMenu> made = RCPtr<LComboMenu>::DynamicCast(FindChildControl(title.name));
        if (!made)
            continue;
        made->ChangeText(title.text);
        if (title.menu && made->GetPopupMenu())
            made->GetPopupMenu()->SetMenuDescriptor(title.menu);
    }
    return result;
}

QNRESULT LMainMenu::AddChildControl(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    // A template descriptor offered without a control is stored, and nothing is created.
    if (!child && descriptor && descriptor->GetName() == kTemplateName) {
        mTemplateDescriptor = descriptor;
        return S_OK;
    }
    // A child with no descriptor is accepted without being added.
    if (!descriptor)
        return S_OK;
    const QNRESULT result = LControl::AddChildControl(child, descriptor);
    // The first combo menu added becomes the template when none came before it.
    if (!mTemplateDescriptor && RCPtr<LComboMenu>::DynamicCast(child))
        mTemplateDescriptor = descriptor;
    return result;
}

}
