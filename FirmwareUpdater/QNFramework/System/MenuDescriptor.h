#pragma once
// Menu descriptors: what a menu holds (entries, their texts, notification IDs and flags, their
// submenus) and nothing of how it is shown. Built by code or from string-table identifiers.
#include <map>

#include "QNFramework/ObjectBase/OwnerRCPtr.h"
#include "QNFramework/ObjectBase/TaggableObject.h"
#include "QNFramework/System/StringTable.h"
#include "QNFramework/Utilities/Storage/Array.h"
#include "QNFramework/Utilities/Storage/RCPtrArray.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LMenuItemDescriptor;

// What a menu's owner may change of an entry before it is shown.
struct LMenuItemInfo {
    bool enabled = false;
    bool checked = false;
    WString label;
};

// (key, text) pairs of one menu as the string-table reader prepares them, and the lists of the
// submenus by name.
using MenuStringList = Array<StringTablePair>;
using MenuStringLists = std::map<WString, MenuStringList>;

// An ordered list of entries. A tree is held from its top: a menu holds its entries, an entry
// links back to its menu only through an owner reference, so releasing the top's last outside
// holder takes the whole tree down.
class LMenuDescriptor : public virtual LTaggableObject {
public:
    // Limits of a tree built from string tables, which may come from files: submenus nested
    // deeper, and pairs past the count (every pair visited counts, whether it makes an entry or
    // not), are not built. Shared submenus would otherwise multiply without end.
    static constexpr int kMaxStringTableDepth = 32;
    static constexpr int kMaxStringTableEntries = 10000;

    static RCPtr<LMenuDescriptor> Create();

    // Identifiers (their caller's prefix removed) encode order, notification ID and nesting:
    // "00.NID_OPEN", "01.-" (a separator), "02.Recent." (opens submenu Recent), "Recent.00.NID_X".
    // A text is the label, optionally followed by "|" and the status text. Pairs that fit no
    // form, or come out of order, are dropped; the rest is still built.
    static RCPtr<LMenuDescriptor> CreateFromStringTable(const IArray<StringTablePair>& entries);
    // Fills `menu` (emptied first; made when null) from prepared (key, text) pairs. Returns 0.
    static int BuildFromStrings(const IArray<StringTablePair>& list, const MenuStringLists& submenus,
                                RCPtr<LMenuDescriptor>& menu);

    LMenuDescriptor(const LMenuDescriptor&) = delete;
    LMenuDescriptor& operator=(const LMenuDescriptor&) = delete;

    // The index of the new entry, or the array's negative code. A null entry, one that already
    // belongs to a menu, or one that is this menu or encloses it is refused (E_INVALIDARG):
    // the tree must stay a tree.
    int InsertItem(int index, const RCPtr<LMenuItemDescriptor>& item);
    int InsertNewItem(int index, const WString& label, const WString& notificationId, bool enabled, bool checked);
    int InsertSeparator(int index);
    // Cuts every entry's link and drops the entries, then leaves this menu's own parent. Returns 0.
    int RemoveAllItems();
    // `out` is reset first; an index past the entries gives E_INVALIDARG.
    QNRESULT GetItemInfo(unsigned index, LMenuItemInfo& out) const;
    // A deep copy with no parent.
    RCPtr<LMenuDescriptor> Clone() const;

    int GetItemCount() const { return mItems.GetCount(); }
    // Null for an index outside the entries.
    RCPtr<LMenuItemDescriptor> GetItem(int index) const;
    // The menu whose entries hold this one; null for the top of a tree.
    LMenuDescriptor* GetParent() const { return mParent.Get(); }
    void SetParent(LMenuDescriptor* parent) { mParent.Reset(parent); }

    // Runs when only the entries' links still hold this menu.
    QNRESULT DetachFromOwners() override;

protected:
    LMenuDescriptor() = default;

    // Appends clones of this menu's entries to `copy`.
    void CloneItemsInto(LMenuDescriptor& copy) const;

private:
    RCPtrArray<LMenuItemDescriptor, 1, 0> mItems;
    OwnerRCPtr<LMenuDescriptor> mParent;
};

// One entry; its own entries, when it has any, are the submenu it opens.
class LMenuItemDescriptor : public LMenuDescriptor {
public:
    static RCPtr<LMenuItemDescriptor> Create(const WString& label, const WString& notificationId, bool enabled,
                                             bool checked);
    // Empty label and notification ID, enabled, unchecked.
    static RCPtr<LMenuItemDescriptor> CreateSeparator();

    // The label.
    StringT<wchar_t, char> ToString() const override { return label; }
    // A deep copy with no parent.
    RCPtr<LMenuItemDescriptor> Clone() const;

    WString label;
    // The key combination shown beside the label; filled by whoever shows the menu.
    WString hotKeyText;
    // Shown in the status bar while the entry is hovered.
    WString statusText;
    // Raised when the entry is chosen; empty for submenu entries and separators.
    WString notificationId;
    bool enabled = true;
    bool checked = false;
    bool separator = false;

protected:
    LMenuItemDescriptor(const WString& label, const WString& notificationId, bool enabled, bool checked,
                        bool separator);
};

}
