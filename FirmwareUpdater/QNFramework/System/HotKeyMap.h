#pragma once
// HotKeyMap: key combinations bound to notification ids, read from string tables ("GHK.<NID>",
// "LHK.<NID>" with the combination as text); controls, root windows and the application each
// keep one. A key is bound to at most one id, and the first binding of a key wins.
#include <unordered_map>

#include "QNFramework/Notification/NID.h"
#include "QNFramework/System/KeyCode.h"

namespace QN {

class LStringTable;

class HotKeyMap {
public:
    // The id bound to a key matching `key`; when none, an empty text (never null), so callers
    // test `!nid || !*nid`.
    NID FindNotification(const KeyCode& key) const;
    // E_INVALIDARG when the key is bound already (to any id) or the name is empty.
    QNRESULT AddHotKey(const KeyCode& key, const wchar_t* name);
    // `name` may be an id; false for an empty one.
    bool HasHotKey(const wchar_t* name) const;
    // The first key bound to the id; a no-key code (KeyCode::kNoKey) when none.
    KeyCode GetHotKey(const wchar_t* name) const;
    // Binds every entry whose id starts with `prefix` and "."; the id is the part after the
    // last ".". Unparsable or conflicting entries are skipped. E_INVALIDARG without a table.
    QNRESULT LoadFromStringTable(const RCPtr<LStringTable>& table, const WString& prefix);

    int GetCount() const { return int(mHotKeys.size()); }

private:
    // The first key bound to each id: the only one ever asked for.
    std::unordered_map<NID, KeyCode> mHotKeys;
    // The id of every bound key by its match code. No two bound keys match, so a lookup finds
    // at most one, and a table of many bindings loads in time in step with its size.
    std::unordered_map<std::uint32_t, NID> mIdsByKey;
};

}
