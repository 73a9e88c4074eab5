/*
 * Keeps two maps in step: AddHotKey records each binding both by the key's match code, which
 * FindNotification uses, and by id, which HasHotKey and GetHotKey use. LoadFromStringTable parses
 * each table entry with KeyCode::Parse and feeds it through AddHotKey.
 */
#include "QNFramework/System/HotKeyMap.h"

#include "QNFramework/System/StringTable.h"

namespace QN {

namespace {

// The answer for an unbound key: empty, but not null, so it can be read as text.
constexpr wchar_t kNoNotification[] = L"";

}

NID HotKeyMap::FindNotification(const KeyCode& key) const
{
    // The lookup is by match code, so a character typed with or without Ctrl or Shift finds the
    // same binding.
    const auto found = mIdsByKey.find(key.GetMatchCode());
    return found == mIdsByKey.end() ? kNoNotification : found->second;
}

QNRESULT HotKeyMap::AddHotKey(const KeyCode& key, const wchar_t* name)
{
    if (*FindNotification(key))
        return E_INVALIDARG;
    const NID nid = GetNID(name);
    if (!nid)
        return E_INVALIDARG;
    // try_emplace leaves an id's earlier key in place, but the new key is still indexed below, so
    // an id may answer to several keys while GetHotKey reports the first.
    mHotKeys.try_emplace(nid, key);
    mIdsByKey.emplace(key.GetMatchCode(), nid);
    return S_OK;
}

bool HotKeyMap::HasHotKey(const wchar_t* name) const
{
    const NID nid = GetNID(name);
    return nid && mHotKeys.count(nid) != 0;
}

KeyCode HotKeyMap::GetHotKey(const wchar_t* name) const
{
    const auto found = mHotKeys.find(GetNID(name));
    return found == mHotKeys.end() ? KeyCode() : found->second;
}

QNRESULT HotKeyMap::LoadFromStringTable(const RCPtr<LStringTable>& table, const WString& prefix)
{
    if (!table)
        return E_INVALIDARG;
    Array<StringTablePair> pairs;
    table->GetStringsWithPrefix(prefix + L".", pairs);
    for (const StringTablePair& pair : pairs) {
        const KeyCode key = KeyCode::Parse(pair.value);
        if (key.code & KeyCode::kNoKey)
            continue;
        // For "GHK.Save" read with prefix "GHK", the id is "Save".
        const WString name = pair.key.MidToEnd(pair.key.ReverseFind(L'.') + 1);
        // A key bound already or an empty id: the entry is skipped.
        AddHotKey(key, name.GetBuffer());
    }
    return S_OK;
}

}
