/*
 * Keeps texts by identifier in a std::map that each table owns. Set inserts or replaces an entry,
 * and the getters look an identifier up exactly. Prefix queries walk the map forward from the
 * first identifier that is not below the prefix.
 */
#include "QNFramework/System/StringTable.h"

namespace QN {

namespace {

// Compares code units exactly, with no case folding; an empty prefix matches every text.
bool StartsWith(const WString& text, const WString& prefix)
{
    const int length = prefix.GetLength();
    if (text.GetLength() < length)
        return false;
    for (int i = 0; i < length; ++i) {
        if (text.GetBuffer()[i] != prefix.GetBuffer()[i])
            return false;
    }
    return true;
}

}

RCPtr<LStringTable> LStringTable::Create(const StringTableMap& strings)
{
    return RCPtr<LStringTable>(new LStringTable(strings));
}

QNRESULT LStringTable::Set(const WString& id, const WString& text)
{
    if (id.IsEmpty())
        return E_INVALIDARG;
    const auto [at, inserted] = mStrings.insert_or_assign(id, text);
    (void)at;
    return inserted ? S_OK : S_FALSE;
}

bool LStringTable::GetString(const WString& id, WString& out) const
{
    const auto found = mStrings.find(id);
    if (found == mStrings.end())
        return false;
    out = found->second;
    return true;
}

bool LStringTable::HasString(const WString& id) const
{
    return mStrings.find(id) != mStrings.end();
}

// The map keeps its identifiers in order, so the pairs come out sorted.
QNRESULT LStringTable::GetStringsWithPrefix(const WString& prefix, IArray<StringTablePair>& out) const
{
    out.RemoveAll();
    // Starts at the first identifier not below the prefix and stops at the first one that lacks
    // it: with Bar, Btn1, Btn2, Cap and prefix Btn it yields Btn1 and Btn2.
    for (auto at = mStrings.lower_bound(prefix); at != mStrings.end() && StartsWith(at->first, prefix); ++at) {
        const int added = out.AddItem({at->first, at->second});
        // A negative AddItem result is handed back as the error, and `out` keeps the pairs added
        // so far.
        if (added < 0)
            return added;
    }
    return S_OK;
}

QNRESULT LStringTable::GetAllStrings(IArray<StringTablePair>& out) const
{
    return GetStringsWithPrefix(WString(), out);
}

}
