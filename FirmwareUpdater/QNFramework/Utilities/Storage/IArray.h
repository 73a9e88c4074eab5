#pragma once
// IIterable<T> and IArray<T>: the one interface of every ordered collection, so that code can
// count, index, insert, remove, iterate and copy without knowing how the items are stored.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

#include "QNFramework/ObjectBase/Result.h"

namespace QN {

// A position in an array: the array it walks and the current item. Moving asks the array,
// which clamps the position to its items, so an iterator never leaves them.
template <class Owner, class Item>
class ArrayIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = std::remove_const_t<Item>;
    using difference_type = std::ptrdiff_t;
    using pointer = Item*;
    using reference = Item&;

    ArrayIterator() = default;
    ArrayIterator(Owner* array, Item* position) : mArray(array), mPosition(position) {}

    Item* Get() const { return mArray ? mArray->GetIteratorItem(mPosition) : nullptr; }
    Item& operator*() const { return *Get(); }
    Item* operator->() const { return Get(); }
    Item* GetPosition() const { return mPosition; }

    ArrayIterator& Advance(int step)
    {
        if (mArray)
            mPosition = const_cast<Item*>(mArray->AdvanceIterator(mPosition, step));
        return *this;
    }
    ArrayIterator& operator++() { return Advance(1); }
    ArrayIterator operator++(int)
    {
        ArrayIterator before = *this;
        Advance(1);
        return before;
    }
    ArrayIterator& operator--() { return Advance(-1); }
    ArrayIterator operator--(int)
    {
        ArrayIterator before = *this;
        Advance(-1);
        return before;
    }

    bool operator==(const ArrayIterator& other) const { return mPosition == other.mPosition; }

private:
    Owner* mArray = nullptr;
    Item* mPosition = nullptr;
};

// What a source argument needs: a count and read-only iteration.
template <class T>
class IIterable {
public:
    using ConstIterator = ArrayIterator<const IIterable<T>, const T>;

    virtual ~IIterable() = default;

    virtual int GetCount() const = 0;
    virtual ConstIterator Begin() const = 0;
    virtual ConstIterator End() const = 0;
    virtual const T* GetIteratorItem(const T* position) const = 0;
    // The position moved by `step` items, clamped to [GetBeginPointer(), GetEndPointer()].
    virtual const T* AdvanceIterator(const T* position, int step) const = 0;

    ConstIterator begin() const { return Begin(); }
    ConstIterator end() const { return End(); }
};

template <class T>
class IArray : public IIterable<T> {
public:
    using ConstIterator = typename IIterable<T>::ConstIterator;
    using Iterator = ArrayIterator<IArray<T>, T>;
    using IIterable<T>::GetCount;

    virtual int GetMaxCount() const { return INT_MAX; }
    ConstIterator Begin() const override { return ConstIterator(this, GetBeginPointer()); }
    virtual Iterator Begin() { return Iterator(this, const_cast<T*>(GetBeginPointer())); }
    ConstIterator End() const override { return ConstIterator(this, GetEndPointer()); }
    virtual Iterator End() { return Iterator(this, const_cast<T*>(GetEndPointer())); }
    const T* GetIteratorItem(const T* position) const override { return position; }
    virtual T* GetIteratorItem(T* position) { return position; }
    // Null for an index outside the items (Array<T> throws instead).
    virtual T* GetAt(int index) { return IsIndex(index) ? GetData() + index : nullptr; }
    virtual const T* GetAt(int index) const { return IsIndex(index) ? GetData() + index : nullptr; }
    const T* AdvanceIterator(const T* position, int step) const override;
    virtual const T* GetBeginPointer() const { return GetCount() > 0 ? GetData() : nullptr; }
    virtual const T* GetEndPointer() const { return GetCount() > 0 ? GetData() + GetCount() : nullptr; }
    // Returns the resulting count (n unless the storage refused) or a negative code.
    virtual int SetCount(int n) = 0;
    // Opens a gap of n new items at index; returns the new count.
    virtual int InsertItems(int index, int n) = 0;
    virtual int RemoveItems(int index, int n) = 0;
    virtual QNRESULT RemoveAll() { return SetCount(0) == 0 ? S_OK : E_FAIL; }
    virtual int InsertItem(int index, const T& item);
    // Moves item index into *out (when out is not null) and closes the gap.
    virtual int RemoveItem(int index, T* out);
    virtual int AppendItems(const IIterable<T>& source);
    virtual int AddItem(const T& item) { return InsertItem(this->GetCount(), item); }
    virtual int RemoveLastItem(T* out) { return RemoveItem(this->GetCount() - 1, out); }
    virtual int CopyFrom(const IIterable<T>& source);
    virtual QNRESULT SwapItems(int i, int j);
    virtual T* GetData() = 0;
    virtual const T* GetData() const = 0;

    T& operator[](int index) { return *GetAt(index); }
    const T& operator[](int index) const { return *GetAt(index); }

    Iterator begin() { return Begin(); }
    Iterator end() { return End(); }
    ConstIterator begin() const { return Begin(); }
    ConstIterator end() const { return End(); }

protected:
    bool IsIndex(int index) const { return index >= 0 && index < this->GetCount(); }
    bool IsSelf(const IIterable<T>& source) const { return &source == static_cast<const IIterable<T>*>(this); }
};

template <class T>
const T* IArray<T>::AdvanceIterator(const T* position, int step) const
{
    const T* first = GetBeginPointer();
    if (!first)
        return nullptr;
    // Compared as addresses: a stale position from before a resize must not be subtracted.
    const auto base = reinterpret_cast<std::uintptr_t>(first);
    const auto at = reinterpret_cast<std::uintptr_t>(position);
    const long long count = this->GetCount();
    long long index = at < base ? 0 : static_cast<long long>((at - base) / sizeof(T));
    index = (index > count ? count : index) + step;
    index = index < 0 ? 0 : (index > count ? count : index);
    return first + index;
}

template <class T>
int IArray<T>::InsertItem(int index, const T& item)
{
    if (index < 0 || index > this->GetCount())
        return E_INVALIDARG;
    T copy(item);  // the item may live in this array, which the insert may move
    const int count = InsertItems(index, 1);
    if (count < 0)
        return count;
    GetData()[index] = std::move(copy);
    return count;
}

template <class T>
int IArray<T>::RemoveItem(int index, T* out)
{
    if (!IsIndex(index))
        return E_INVALIDARG;
    T item = std::move(GetData()[index]);
    const int count = RemoveItems(index, 1);
    if (count < 0) {
        GetData()[index] = std::move(item);
        return count;
    }
    if (out)
        *out = std::move(item);
    return count;
}

template <class T>
int IArray<T>::AppendItems(const IIterable<T>& source)
{
    const int old = this->GetCount();
    const int added = source.GetCount();
    const long long wanted = static_cast<long long>(old) + added;
    if (wanted > INT_MAX)
        return E_FAIL;
    if (SetCount(static_cast<int>(wanted)) != wanted) {
        if (this->GetCount() != old)
            SetCount(old);
        return E_FAIL;
    }
    // Begin() after the resize: appending an array to itself reads the moved storage, and
    // only the `added` items that were there before.
    T* out = GetData() + old;
    auto item = source.Begin();
    for (int i = 0; i < added; ++i, ++item)
        out[i] = *item;
    return this->GetCount();
}

template <class T>
int IArray<T>::CopyFrom(const IIterable<T>& source)
{
    if (IsSelf(source))
        return this->GetCount();
    const int cleared = SetCount(0);
    if (cleared != 0)
        return cleared < 0 ? cleared : E_FAIL;
    return AppendItems(source);
}

template <class T>
QNRESULT IArray<T>::SwapItems(int i, int j)
{
    if (!IsIndex(i) || !IsIndex(j))
        return E_INVALIDARG;
    using std::swap;
    T* data = GetData();
    swap(data[i], data[j]);
    return S_OK;
}

}
