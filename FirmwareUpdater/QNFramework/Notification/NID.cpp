#include "QNFramework/Notification/NID.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace QN {

namespace {

// The table keeps the names; the two indexes make interning constant time, whether the
// caller hands in a text or an id it already holds.
struct NIDTable {
    StringArrayT<wchar_t, char> names;
    std::unordered_set<NID> ids;
    std::unordered_map<std::wstring_view, NID> byName;
};

// Never destroyed: ids are handed to threads and static destructors that outlive main.
NIDTable& Table()
{
    static NIDTable* table = new NIDTable;
    return *table;
}

// Ids this thread has already met. Ids are never freed, so a pointer found here is an id for
// good, and most interning (of ids handed along with notifications) takes no lock.
class KnownIds {
public:
    static bool Contains(NID id) { return Slot(id) == id; }
    static void Add(NID id) { Slot(id) = id; }

private:
    static NID& Slot(NID id)
    {
        thread_local NID slots[64] = {};
        return slots[(reinterpret_cast<std::uintptr_t>(id) / sizeof(wchar_t)) % 64];
    }
};

}

Mutex& NotificationLock()
{
    static Mutex* lock = new Mutex;
    return *lock;
}

namespace {

NID Intern(const wchar_t* name)
{
    MutexLock lock(NotificationLock());
    NIDTable& table = Table();
    if (table.ids.count(name))
        return name;
    std::wstring_view text(name);
    if (auto found = table.byName.find(text); found != table.byName.end())
        return found->second;
    table.names.AddItem(StringT<wchar_t, char>(name));
    NID id = table.names.GetAt(table.names.GetCount() - 1)->GetBuffer();
    table.ids.insert(id);
    table.byName.emplace(std::wstring_view(id, text.size()), id);
    return id;
}

}

NID GetNID(const wchar_t* name)
{
    if (!name || !*name)
        return nullptr;
    if (KnownIds::Contains(name))
        return name;
    NID id = Intern(name);
    KnownIds::Add(id);
    return id;
}

NID GetNID(const StringT<wchar_t, char>& name)
{
    return GetNID(name.GetBuffer());
}

const StringArrayT<wchar_t, char>& GetNIDTable()
{
    return Table().names;
}

StringT<wchar_t, char> GetNIDName(const wchar_t* nid)
{
    if (!nid)
        return {};
    MutexLock lock(NotificationLock());
    const NIDTable& table = Table();
    if (!table.ids.count(nid))
        return {};
    return *table.names.GetAt(table.names.IndexOfBuffer(nid));
}

}
