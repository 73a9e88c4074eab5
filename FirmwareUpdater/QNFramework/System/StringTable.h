#pragma once
// LStringTable: texts by identifier in one language, as the control factory hands them out
// (a control's texts, the application's, the framework's) and as a control's create-parameters.
#include <map>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Storage/IArray.h"
#include "QNFramework/Utilities/Storage/Pair.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

using StringTableMap = std::map<WString, WString>;
using StringTablePair = Pair<WString, WString>;

class LStringTable : public virtual LRefCountedObject {
public:
    // The table holds its own copy of the map.
    static RCPtr<LStringTable> Create(const StringTableMap& strings = {});

    // E_INVALIDARG for an empty identifier; S_OK for a new one, S_FALSE when replaced.
    QNRESULT Set(const WString& id, const WString& text);
    // false, leaving `out` as it was, when the identifier is absent.
    bool GetString(const WString& id, WString& out) const;
    bool HasString(const WString& id) const;
    // The pairs whose identifiers start with `prefix` (exactly), sorted by identifier.
    QNRESULT GetStringsWithPrefix(const WString& prefix, IArray<StringTablePair>& out) const;
    QNRESULT GetAllStrings(IArray<StringTablePair>& out) const;

    int GetCount() const { return int(mStrings.size()); }

private:
    explicit LStringTable(const StringTableMap& strings) : mStrings(strings) {}

    StringTableMap mStrings;
};

}
