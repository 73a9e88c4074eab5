/*
 * Tests id interning: GetNID turns a name into a pointer held in a shared table, so equal text
 * always gives the same pointer, and a null or empty name gives null. The cases cover exact
 * matching of case and spaces, ids passed back in, and pointers that stay put as the table grows.
 * They also cover threads racing on one name, taking the lock twice, and use from a static
 * destructor through gLateUser, which runs after all tests have finished.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "QNFramework/Notification/Notification.h"
#include "QNFramework/Notification/NotificationQueue.h"

using namespace QN;

namespace {

// Made before any test touches the id table, so destroyed after anything made on first use:
// its destructor still interns, creates and takes both notification locks.
struct LateUser {
    ~LateUser()
    {
        MutexLock lock(NotificationQueueMutex());
        // No test is running when this destructor runs, so a broken result can only be reported by
        // ending the process.
        if (GetNID(L"NID_TEST_LATE") != GetNID(L"NID_TEST_LATE") || !LNotification::Create(L"NID_TEST_LATE"))
            std::abort();
    }
} gLateUser;

}

TEST(NID, NullAndEmptyNamesMakeNoId)
{
    // The cast selects the pointer overload, apart from the string overload checked two lines
    // below.
    EXPECT_EQ(GetNID(static_cast<const wchar_t*>(nullptr)), nullptr);
    EXPECT_EQ(GetNID(L""), nullptr);
    EXPECT_EQ(GetNID(StringT<wchar_t, char>()), nullptr);
}

TEST(NID, InterningIsExactAndStable)
{
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    };
    // Case and a trailing space each make a distinct id. Non-ASCII text interns like any other.
    const Case cases[] = {
        {L"NID_TEST_IDLE", L"NID_TEST_IDLE", true},
        {L"NID_TEST_IDLE", L"nid_test_idle", false},
        {L"NID_TEST_IDLE", L"NID_TEST_IDLE ", false},
        {L"NID_TEST_A", L"NID_TEST_B", false},
        {L"\u00e9v\u00e9nement", L"\u00e9v\u00e9nement", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.a) + L" / " + c.b);
        NID a = GetNID(c.a);
        NID b = GetNID(std::wstring(c.b).c_str()); // another buffer with the same text
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a == b, c.same);
        // The id points at the table's own copy, so comparing ids compares pointers rather than
        // text.
        EXPECT_NE(a, c.a) << "the id is the table's copy, not the caller's text";
        EXPECT_EQ(std::wstring(a), c.a);
    }
}

TEST(NID, AnIdInternsToItselfAndNamesItsEntry)
{
    NID id = GetNID(L"NID_TEST_SELF");
    EXPECT_EQ(GetNID(id), id);
    EXPECT_TRUE(GetNIDName(id) == L"NID_TEST_SELF");
    const wchar_t notAnId[] = L"NID_TEST_SELF";
    // GetNIDName recognizes only the table's pointer. Equal text at another address gives an empty
    // name.
    EXPECT_TRUE(GetNIDName(notAnId).IsEmpty()) << "only the table's pointer is the id";
    EXPECT_TRUE(GetNIDName(nullptr).IsEmpty());

    // The table is read directly here, so the lock is held while it is looked at.
    MutexLock lock(NotificationLock());
    const StringArrayT<wchar_t, char>& table = GetNIDTable();
    int index = table.IndexOfBuffer(id);
    ASSERT_GE(index, 0);
    EXPECT_EQ(table.GetAt(index)->GetBuffer(), id);
}

TEST(NID, IdsStayValidWhileTheTableGrows)
{
    NID first = GetNID(L"NID_TEST_GROWTH_FIRST");
    std::vector<NID> ids;
    // 5000 names force the table to grow. The first id still reads the same text afterwards, so
    // stored names are not moved when the table grows.
    for (int i = 0; i < 5000; ++i)
        ids.push_back(GetNID((L"NID_TEST_GROWTH_" + std::to_wstring(i)).c_str()));
    EXPECT_EQ(std::wstring(first), L"NID_TEST_GROWTH_FIRST");
    EXPECT_EQ(GetNID(L"NID_TEST_GROWTH_FIRST"), first);
    // Stepping by 997 samples indices 0, 997, 1994, 2991, 3988 and 4985.
    for (int i = 0; i < 5000; i += 997)
        EXPECT_EQ(GetNID((L"NID_TEST_GROWTH_" + std::to_wstring(i)).c_str()), ids[i]);
}

TEST(NID, ThreadsInterningOneNameGetOnePointer)
{
    // Each thread spins on go so all start interning together. Each interns 200 names, then reads
    // NID_TEST_RACE_7, which every thread must see as one pointer.
    constexpr int kThreads = 8;
    std::vector<NID> seen(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 200; ++i)
                GetNID((L"NID_TEST_RACE_" + std::to_wstring(i)).c_str());
            seen[t] = GetNID(L"NID_TEST_RACE_7");
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    for (NID id : seen)
        EXPECT_EQ(id, seen[0]);
}

TEST(NID, LockIsReentrant)
{
    // The same thread locks twice. A lock that was not reentrant would deadlock here.
    MutexLock outer(NotificationLock());
    MutexLock inner(NotificationLock());
    EXPECT_NE(GetNID(L"NID_TEST_UNDER_LOCK"), nullptr);
}
