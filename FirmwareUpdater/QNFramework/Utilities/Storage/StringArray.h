#pragma once
// StringArrayT: an array of strings with look-ups by text (optionally folding case, A to Z only)
// and by the exact character buffer, which is how interned texts are found again.
#include "QNFramework/Utilities/Storage/Array.h"
#include "QNFramework/Utilities/Storage/AsciiFold.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

template <class T, class U>
class StringArrayT : public Array<StringT<T, U>> {
public:
    using Array<StringT<T, U>>::Array;

    // The first item that shares the text's buffer or equals it; -1 when absent.
    int IndexOf(const StringT<T, U>& text, bool caseSensitive = true) const
    {
        for (int i = 0; i < this->GetCount(); ++i) {
            const StringT<T, U>& item = *this->GetAt(i);
            if (item.GetBuffer() == text.GetBuffer())
                return i;
            if (caseSensitive ? item == text : EqualFoldingAscii(item, text))
                return i;
        }
        return -1;
    }

    // Searched from the last item: the item whose characters live at exactly `chars`.
    int IndexOfBuffer(const T* chars) const
    {
        for (int i = this->GetCount() - 1; i >= 0; --i) {
            if (this->GetAt(i)->GetBuffer() == chars)
                return i;
        }
        return -1;
    }

};

using WStringArray = StringArrayT<wchar_t, char>;

}
