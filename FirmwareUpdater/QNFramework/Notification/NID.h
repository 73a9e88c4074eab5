#pragma once
// Notification ids: a name is interned once per process and the interned pointer is the id,
// so two notifications are of one kind exactly when their ids are the same pointer.
#include "QNFramework/Threads/Mutex.h"
#include "QNFramework/Utilities/Storage/StringArray.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

// Null means no id at all.
using NID = const wchar_t*;

// Interns a name (compared exactly, case included) or returns an id given as itself; null for
// a null or empty name. Ids stay valid to the end of the process.
NID GetNID(const wchar_t* name);
NID GetNID(const StringT<wchar_t, char>& name);

// Every interned name; the table only grows. Read it under NotificationLock.
const StringArrayT<wchar_t, char>& GetNIDTable();

// The name of an id; empty for a pointer that is no id.
StringT<wchar_t, char> GetNIDName(const wchar_t* nid);

// Guards the id table and the notification pool; re-entrant. Lives to the end of the process,
// so late threads and static destructors may still take it.
Mutex& NotificationLock();

}
