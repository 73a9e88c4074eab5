#pragma once
// The one case fold of the framework: A to Z only, whatever the locale. Sorting and
// case-insensitive look-ups must agree between platforms and locales, and a locale-aware fold
// (towlower under a UTF-8 locale) would also fold letters outside ASCII.
#include <type_traits>

#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

template <class T>
constexpr T FoldAscii(T c)
{
    return c >= T('A') && c <= T('Z') ? static_cast<T>(c - T('A') + T('a')) : c;
}

// Order of two terminated texts after folding: negative, 0 or positive. Null counts as empty.
template <class T>
int CompareFoldingAscii(const T* a, const T* b)
{
    static const T empty = T();
    const T* p = a ? a : &empty;
    const T* q = b ? b : &empty;
    for (;; ++p, ++q) {
        // Compared as unsigned: 8-bit texts are UTF-8, whose lead bytes must sort after ASCII.
        using Unit = std::make_unsigned_t<T>;
        const Unit x = Unit(FoldAscii(*p));
        const Unit y = Unit(FoldAscii(*q));
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

template <class T, class U>
int CompareFoldingAscii(const StringT<T, U>& a, const StringT<T, U>& b)
{
    return CompareFoldingAscii(a.GetBuffer(), b.GetBuffer());
}

// Equal after folding, over the whole length (embedded zeros included).
template <class T, class U>
bool EqualFoldingAscii(const StringT<T, U>& a, const StringT<T, U>& b)
{
    const int length = a.GetLength();
    if (length != b.GetLength())
        return false;
    for (int i = 0; i < length; ++i)
        if (FoldAscii(a.GetBuffer()[i]) != FoldAscii(b.GetBuffer()[i]))
            return false;
    return true;
}

}
