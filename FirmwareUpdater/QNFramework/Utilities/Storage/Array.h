/*
 * Puts std::vector behind the IArray interface. Failures come back as a count or a negative error
 * code instead of escaping as exceptions. Items of type bool are stored as one-byte BoolItem
 * slots, so Items can hand out a contiguous T pointer over the vector's storage. Growing calls run
 * through Guarded, which turns allocation failures into E_OUTOFMEMORY. Access by index goes
 * through CheckedIndex and throws instead.
 */
#pragma once
// Array<T>: the general-purpose array over a standard vector, for items with constructors
// (strings, records); item access outside the items throws std::out_of_range.
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "QNFramework/Utilities/Storage/IArray.h"

namespace QN {

namespace ArrayDetail {

// std::vector<bool> packs bits and has no item pointers; Array<bool> keeps one byte per item.
struct BoolItem {
    bool value = false;
    BoolItem() = default;
    BoolItem(bool b) : value(b) {}
};
// These checks make reading an array of BoolItem as an array of bool line up item for item.
static_assert(sizeof(BoolItem) == sizeof(bool) && std::is_standard_layout_v<BoolItem>);

template <class T> struct VectorItem { using Type = T; };
template <> struct VectorItem<bool> { using Type = BoolItem; };

}

template <class T>
class Array : public IArray<T> {
    using Slot = typename ArrayDetail::VectorItem<T>::Type;

public:
    Array() = default;
    // A negative count gives an empty array.
    explicit Array(int count) : mItems(count > 0 ? static_cast<size_t>(count) : 0) {}
    Array(std::initializer_list<T> items) : mItems(items.begin(), items.end()) {}

    int GetCount() const override { return static_cast<int>(mItems.size()); }
    T* GetAt(int index) override { return Items() + CheckedIndex(index); }
    const T* GetAt(int index) const override { return Items() + CheckedIndex(index); }
    // An empty array gives null, whatever pointer the vector itself would report.
    T* GetData() override { return mItems.empty() ? nullptr : Items(); }
    const T* GetData() const override { return mItems.empty() ? nullptr : Items(); }

    int SetCount(int n) override
    {
        if (n < 0)
            return E_INVALIDARG;
        return Guarded([&] { mItems.resize(static_cast<size_t>(n)); });
    }

    int InsertItems(int index, int n) override
    {
        if (index < 0 || index > GetCount() || n < 0)
            return E_INVALIDARG;
        // The inserted slots are value-initialised, so scalar items start at zero.
        return Guarded([&] { mItems.insert(mItems.begin() + index, static_cast<size_t>(n), Slot()); });
    }

    // Returns the index of the new item.
    int InsertItem(int index, const T& item) override
    {
        if (index < 0 || index > GetCount())
            return E_INVALIDARG;
        const int result = Guarded([&] { mItems.insert(mItems.begin() + index, Slot(item)); });
        // Inserting at 2 into five items returns 2, not the new count of 6.
        return result < 0 ? result : index;
    }

    int RemoveItems(int index, int n) override
    {
        // An index equal to the count is rejected even when n is 0, so RemoveItems(5, 0) on five
        // items gives E_INVALIDARG.
        if (index < 0 || index >= GetCount() || n < 0 || n > GetCount() - index)
            return E_INVALIDARG;
        // Erasing never allocates, so this step needs no guard.
        mItems.erase(mItems.begin() + index, mItems.begin() + index + n);
        return GetCount();
    }

private:
    T* Items() { return reinterpret_cast<T*>(mItems.data()); }
    const T* Items() const { return reinterpret_cast<const T*>(mItems.data()); }

    int CheckedIndex(int index) const
    {
        if (index < 0 || index >= GetCount())
            throw std::out_of_range("invalid vector<T> subscript");
        return index;
    }

    // Runs a growing change; running out of memory leaves the items as they were.
    template <class F>
    int Guarded(F change)
    {
        try {
            change();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const std::length_error&) {
            // Asking for more than the vector's maximum size is reported the same way as running
            // out of memory.
            return E_OUTOFMEMORY;
        }
        return GetCount();
    }

    std::vector<Slot> mItems;
};

}
