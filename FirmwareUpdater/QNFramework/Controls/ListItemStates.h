#pragma once
// IListItemStates: what the shared list logic (the visible-index map, the selection) reads of a
// list's items. A list control answers from its item records; tests answer from plain vectors.
namespace QN {

class IListItemStates {
public:
    virtual ~IListItemStates() = default;

    virtual int GetItemCount() const = 0;
    // False outside 0..count-1.
    virtual bool IsItemHidden(int index) const = 0;
    virtual bool IsItemSelected(int index) const = 0;
    // Whether the cursor may stop on the item (a menu's separators and disabled entries may not).
    virtual bool IsItemSelectable(int index) const = 0;
};

}
