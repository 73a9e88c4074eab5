// Menu trees from string-table identifiers: the identifiers are sorted into one list per menu,
// then the lists are built into descriptors from the top down.
#include <set>

#include "QNFramework/System/MenuDescriptor.h"
#include "QNFramework/Utilities/Storage/StringArray.h"

namespace QN {

namespace {

bool StartsWithDigit(const WString& text)
{
    return text.GetBuffer()[0] >= L'0' && text.GetBuffer()[0] <= L'9';
}

bool EndsWith(const WString& text, wchar_t c)
{
    const int length = text.GetLength();
    return length > 0 && text.GetBuffer()[length - 1] == c;
}

// Where one (identifier, text) pair goes: the submenu of `name` (empty: the top menu), at
// position `order`, with `key` a notification ID, "-" or a submenu name followed by ".".
struct IdentifierParts {
    WString name;
    int order = -1;
    WString key;
};

// false when the identifier has fewer than two pieces.
bool SplitIdentifier(const WString& identifier, IdentifierParts& parts)
{
    const StringArrayT<wchar_t, char> pieces = identifier.Split(L".");
    if (pieces.GetCount() < 2)
        return false;
    const WString& first = pieces[0];
    if (!first.IsEmpty()) {
        if (StartsWithDigit(first)) {
            parts.order = first.ToInt();
        } else {
            parts.name = first;
            parts.order = pieces[1].ToInt();
        }
    }
    const int keyPiece = parts.name.IsEmpty() ? 1 : 2;
    if (keyPiece < pieces.GetCount())
        parts.key = pieces[keyPiece];
    if (EndsWith(identifier, L'.'))
        parts.key += L".";
    return true;
}

// The building state shared by one tree: the names of the submenus being built now, one inside
// the other, and what is left of the entry budget.
struct BuildState {
    explicit BuildState(const MenuStringLists& lists) : submenus(lists) {}

    const MenuStringLists& submenus;
    std::set<WString> building;
    int entriesLeft = LMenuDescriptor::kMaxStringTableEntries;
};

void BuildMenu(const IArray<StringTablePair>& list, BuildState& state, LMenuDescriptor& menu);

// The submenu entry for `name`, or null when it would hold nothing: no such list, a list whose
// pairs were all dropped, a submenu that contains itself (its reference is skipped where it
// recurs), or one nested past the depth limit.
RCPtr<LMenuItemDescriptor> BuildSubmenuEntry(const WString& name, const WString& label, BuildState& state)
{
    const auto found = state.submenus.find(name);
    if (found == state.submenus.end() || found->second.GetCount() == 0)
        return nullptr;
    const int depth = static_cast<int>(state.building.size());
    if (depth >= LMenuDescriptor::kMaxStringTableDepth || state.building.count(name))
        return nullptr;
    RCPtr<LMenuItemDescriptor> entry = LMenuItemDescriptor::Create(label, WString(), true, false);
    state.building.insert(name);
    BuildMenu(found->second, state, *entry);
    state.building.erase(name);
    if (entry->GetItemCount() == 0)
        return nullptr;
    return entry;
}

// A separator drops its text; other texts are the label, then "|" and the status text.
RCPtr<LMenuItemDescriptor> MakeEntry(const WString& key, const WString& text, BuildState& state)
{
    if (key == L"-")
        return LMenuItemDescriptor::CreateSeparator();
    WString label = text;
    WString status;
    const int bar = text.Find(L'|');
    if (bar >= 0) {
        label = text.Left(bar);
        status = text.MidToEnd(bar + 1);
    }
    RCPtr<LMenuItemDescriptor> entry;
    if (EndsWith(key, L'.')) {
        WString name = key;
        while (EndsWith(name, L'.'))
            name = name.Left(name.GetLength() - 1);
        entry = BuildSubmenuEntry(name, label, state);
    } else {
        entry = LMenuItemDescriptor::Create(label, key, true, false);
    }
    if (entry)
        entry->statusText = status;
    return entry;
}

void BuildMenu(const IArray<StringTablePair>& list, BuildState& state, LMenuDescriptor& menu)
{
    menu.RemoveAllItems();
    for (const StringTablePair& pair : list) {
        if (state.entriesLeft <= 0)
            return;
        // The entry's place is taken before its submenu is built, which spends from the same budget.
        --state.entriesLeft;
        RCPtr<LMenuItemDescriptor> entry = MakeEntry(pair.key, pair.value, state);
        if (!entry || menu.InsertItem(menu.GetItemCount(), entry) < 0)
            ++state.entriesLeft;
    }
}

}

RCPtr<LMenuDescriptor> LMenuDescriptor::CreateFromStringTable(const IArray<StringTablePair>& entries)
{
    MenuStringList top;
    MenuStringLists submenus;
    for (const StringTablePair& pair : entries) {
        IdentifierParts parts;
        if (!SplitIdentifier(pair.key, parts))
            continue;
        MenuStringList& list = parts.name.IsEmpty() ? top : submenus[parts.name];
        if (list.GetCount() == parts.order)
            list.AddItem({parts.key, pair.value});
    }
    RCPtr<LMenuDescriptor> menu;
    BuildFromStrings(top, submenus, menu);
    return menu;
}

int LMenuDescriptor::BuildFromStrings(const IArray<StringTablePair>& list, const MenuStringLists& submenus,
                                      RCPtr<LMenuDescriptor>& menu)
{
    if (!menu)
        menu = Create();
    BuildState state(submenus);
    BuildMenu(list, state, *menu);
    return 0;
}

}
