#pragma once
// ArrayUtils: sorting a range of an array in place, or an index list that gives a visiting
// order without moving the items. The sort is not stable: callers break ties themselves.
#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Utilities/Storage/IArray.h"

namespace QN::ArrayUtils {

// Sorts items [start, start + count) with compare(a, b), true when a goes first. Fewer than
// two items need no sort and no check.
template <class T, class Compare>
void Sort(IArray<T>& items, int start, int count, Compare compare)
{
    if (count < 2)
        return;
    if (start < 0 || static_cast<long long>(start) + count > items.GetCount())
        Throw<std::out_of_range>("", "QN::ArrayUtils::Sort", "utilities\\Storage/ArrayUtils", 254);
    T* first = items.GetData() + start;
    std::sort(first, first + count, compare);
}

// Sets `indices` to start .. start + count - 1 ordered by compare(i, j) on two indices into
// `items`. Returns S_OK, or E_OUTOFMEMORY when `indices` could not be sized.
template <class T, class Compare>
QNRESULT SortIndecies(IArray<unsigned int>& indices, const IArray<T>& items, int start, int count, Compare compare)
{
    if (start < 0 || count < 0 || static_cast<long long>(start) + count > items.GetCount())
        Throw<std::out_of_range>("", "QN::ArrayUtils::SortIndecies", "utilities\\Storage/ArrayUtils", 266);
    if (indices.SetCount(count) != count)
        return E_OUTOFMEMORY;
    if (count == 0)
        return S_OK;
    unsigned int* first = indices.GetData();
    std::iota(first, first + count, static_cast<unsigned int>(start));
    std::sort(first, first + count, compare);
    return S_OK;
}

}
