// Menu trees from string-table identifiers: the identifiers are sorted into one list per menu,
// then the lists are built into descriptors from the top down.
#include "QNFramework/System/MenuDescriptor.h"

#include <set>
#include <unordered_map>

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

// What a pair says, worked out once: a shared submenu is built again wherever it is referenced,
// and each of those entries then holds the same label and status text, not a copy of its own.
struct PreparedPair {
    WString label;
    WString status;
    bool separator = false;
    // For a key that ends in ".": the submenu's list; null when there is no such list.
    bool opensSubmenu = false;
    const MenuStringList* submenu = nullptr;
};

// The building state shared by one tree: the submenus being built now, one inside the other,
// what is left of the budget, and the pairs worked out so far.
struct BuildState {
    explicit BuildState(const MenuStringLists& lists) : submenus(lists) {}

    const MenuStringLists& submenus;
    std::set<const MenuStringList*> building;
    // Spent on every pair visited, kept or not, and never given back: submenus that come out
    // empty would otherwise be built again and again, 4^32 times for a chain of four-fold
    // references to a submenu that holds nothing.
    int entriesLeft = LMenuDescriptor::kMaxStringTableEntries;
    std::unordered_map<const StringTablePair*, PreparedPair> prepared;
};

void BuildMenu(const IArray<StringTablePair>& list, BuildState& state, LMenuDescriptor& menu);

// A separator drops its text; other texts are the label, then "|" and the status text.
const PreparedPair& Prepare(const StringTablePair& pair, BuildState& state)
{
    const auto [found, added] = state.prepared.try_emplace(&pair);
    PreparedPair& prepared = found->second;
    if (!added)
        return prepared;
    if (pair.key == L"-") {
        prepared.separator = true;
        return prepared;
    }
    const WString& text = pair.value;
    prepared.label = text;
    const int bar = text.Find(L'|');
    if (bar >= 0) {
        prepared.label = text.Left(bar);
        prepared.status = text.MidToEnd(bar + 1);
    }
    const WString& key = pair.key;
    if (EndsWith(key, L'.')) {
        prepared.opensSubmenu = true;
        // One cut for all trailing points: a key of a million points must not be copied as often.
        int length = key.GetLength();
        while (length > 0 && key.GetBuffer()[length - 1] == L'.')
            --length;
        const auto list = state.submenus.find(key.Left(length));
        if (list != state.submenus.end())
            prepared.submenu = &list->second;
    }
    return prepared;
}

// The submenu entry, or null when it would hold nothing: no such list, a list whose pairs were
// all dropped, a submenu that contains itself (its reference is skipped where it recurs), or one
// nested past the depth limit.
RCPtr<LMenuItemDescriptor> BuildSubmenuEntry(const PreparedPair& pair, BuildState& state)
{
    const MenuStringList* list = pair.submenu;
    if (!list || list->GetCount() == 0)
        return nullptr;
    const int depth = static_cast<int>(state.building.size());
    if (depth >= LMenuDescriptor::kMaxStringTableDepth || state.building.count(list))
        return nullptr;
    RCPtr<LMenuItemDescriptor> entry = LMenuItemDescriptor::Create(pair.label, WString(), true, false);
    state.building.insert(list);
    BuildMenu(*list, state, *entry);
    state.building.erase(list);
    if (entry->GetItemCount() == 0)
        return nullptr;
    return entry;
}

RCPtr<LMenuItemDescriptor> MakeEntry(const StringTablePair& pair, BuildState& state)
{
    const PreparedPair& prepared = Prepare(pair, state);
    if (prepared.separator)
        return LMenuItemDescriptor::CreateSeparator();
    RCPtr<LMenuItemDescriptor> entry = prepared.opensSubmenu
                                           ? BuildSubmenuEntry(prepared, state)
                                           : LMenuItemDescriptor::Create(prepared.label, pair.key, true, false);
    if (entry)
        entry->statusText = prepared.status;
    return entry;
}

void BuildMenu(const IArray<StringTablePair>& list, BuildState& state, LMenuDescriptor& menu)
{
    menu.RemoveAllItems();
    for (const StringTablePair& pair : list) {
        if (state.entriesLeft <= 0)
            return;
        --state.entriesLeft;
        RCPtr<LMenuItemDescriptor> entry = MakeEntry(pair, state);
        if (entry)
            menu.InsertItem(menu.GetItemCount(), entry);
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
