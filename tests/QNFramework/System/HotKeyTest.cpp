// Hot keys: binding keys to notification ids, reading bindings from a string table, and handing
// the notification of a bound key to the manager's receiver.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "QNFramework/Notification/NotificationCenter.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/System/StringTable.h"
#include "support/Text.h"

namespace QN {
namespace {

using QNTest::Narrow;

// Keeps what it is handed, and from whom.
class RecordingReceiver : public LNotificationReceiver {
public:
    static RCPtr<RecordingReceiver> Create() { return RCPtr<RecordingReceiver>(new RecordingReceiver); }

    QNRESULT Receive(const RCPtr<LNotificationDistributor>& distributor,
                     const RCPtr<LNotification>& notification) override
    {
        fromDistributor.push_back(bool(distributor));
        heard.push_back(notification);
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>&, NID) override { return E_FAIL; }

    std::vector<bool> fromDistributor;
    std::vector<RCPtr<LNotification>> heard;
};

std::string NameOf(NID nid)
{
    // The "none" answer is an empty text, never null: reading it must be safe.
    EXPECT_NE(nid, nullptr);
    return nid ? Narrow(WString(nid)) : "<null>";
}

TEST(HotKeyMap, TheFirstBindingOfAKeyWins)
{
    HotKeyMap map;
    EXPECT_EQ(NameOf(map.FindNotification(KeyCode::Parse(L"alt+x"))), "");

    EXPECT_EQ(map.AddHotKey(KeyCode::Parse(L"alt+x"), L"NID_TEST_HOTKEY_A"), S_OK);
    EXPECT_EQ(map.AddHotKey(KeyCode::Parse(L"ctrl VKEY_F5"), L"NID_TEST_HOTKEY_A"), S_OK);
    EXPECT_EQ(map.AddHotKey(KeyCode::Parse(L"VKEY_F5"), L"NID_TEST_HOTKEY_B"), S_OK);
    // Bound already, to this id or another one; a matching key counts as the same key.
    EXPECT_EQ(map.AddHotKey(KeyCode::Parse(L"alt+x"), L"NID_TEST_HOTKEY_A"), E_INVALIDARG);
    EXPECT_EQ(map.AddHotKey(KeyCode::FromCharacter('x', 0x49), L"NID_TEST_HOTKEY_C"), E_INVALIDARG);
    EXPECT_EQ(map.AddHotKey(KeyCode::Parse(L"alt+y"), L""), E_INVALIDARG);
    EXPECT_EQ(map.AddHotKey(KeyCode::Parse(L"alt+y"), nullptr), E_INVALIDARG);
    EXPECT_EQ(map.GetCount(), 2);

    EXPECT_EQ(NameOf(map.FindNotification(KeyCode::FromCharacter('x', 0x49))), "NID_TEST_HOTKEY_A");
    EXPECT_EQ(NameOf(map.FindNotification(KeyCode::FromVirtualKey(116, true, 0, 0x3))), "NID_TEST_HOTKEY_A");
    EXPECT_EQ(NameOf(map.FindNotification(KeyCode{0x23740000})), "");
    EXPECT_EQ(NameOf(map.FindNotification(KeyCode::FromVirtualKey(116, true, 1, 0))), "NID_TEST_HOTKEY_B");
    EXPECT_EQ(NameOf(map.FindNotification(KeyCode{})), "");

    EXPECT_TRUE(map.HasHotKey(L"NID_TEST_HOTKEY_A"));
    EXPECT_TRUE(map.HasHotKey(GetNID(L"NID_TEST_HOTKEY_B")));
    EXPECT_FALSE(map.HasHotKey(L"NID_TEST_HOTKEY_C"));
    EXPECT_FALSE(map.HasHotKey(L""));
    EXPECT_FALSE(map.HasHotKey(nullptr));
    // The first key bound to the id; unbound ids give a key that shows nothing and matches
    // no typed key.
    EXPECT_EQ(map.GetHotKey(L"NID_TEST_HOTKEY_A").code, 0x04000078u);
    const KeyCode none = map.GetHotKey(L"NID_TEST_HOTKEY_C");
    EXPECT_EQ(none.code, KeyCode::kNoKey);
    EXPECT_EQ(Narrow(KeyCode::GetDisplayText(none)), "");
    EXPECT_EQ(map.GetHotKey(L"").code, KeyCode::kNoKey);
}

TEST(HotKeyMap, LoadingTakesThePrefixedEntriesAndSkipsTheRest)
{
    const RCPtr<LStringTable> table = LStringTable::Create({
        {L"GHK.NID_TEST_LOAD_A", L"ctrl VKEY_F5"},
        {L"GHK.Edit.NID_TEST_LOAD_B", L"Alt+x"}, // the id is the part after the last "."
        {L"GHK.NID_TEST_LOAD_C", L""},           // no key
        {L"GHK.NID_TEST_LOAD_D", L"Ctrl VKEY_F5"}, // the same key: the entry sorting first has it
        {L"GHK.", L"alt+y"},                     // no id
        {L"GHKX.NID_TEST_LOAD_E", L"alt+z"},
        {L"LHK.NID_TEST_LOAD_F", L"alt+q"},
        {L"ghk.NID_TEST_LOAD_G", L"alt+w"},
        {L"LABEL", L"GHK.NID_TEST_LOAD_H"},
    });
    HotKeyMap map;
    EXPECT_EQ(map.LoadFromStringTable(table, L"GHK"), S_OK);

    EXPECT_EQ(map.GetHotKey(L"NID_TEST_LOAD_A").code, 0x21740000u);
    EXPECT_EQ(map.GetHotKey(L"NID_TEST_LOAD_B").code, 0x04000078u);
    for (const wchar_t* unbound : {L"NID_TEST_LOAD_C", L"NID_TEST_LOAD_D", L"NID_TEST_LOAD_E", L"NID_TEST_LOAD_F",
                                   L"NID_TEST_LOAD_G", L"NID_TEST_LOAD_H", L"Edit.NID_TEST_LOAD_B"}) {
        EXPECT_FALSE(map.HasHotKey(unbound)) << Narrow(unbound);
    }
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_EQ(NameOf(map.FindNotification(KeyCode::Parse(L"alt+y"))), "");

    // Loading again adds nothing: every key is bound already.
    EXPECT_EQ(map.LoadFromStringTable(table, L"GHK"), S_OK);
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.LoadFromStringTable(nullptr, L"GHK"), E_INVALIDARG);
}

// Lookups go through one index by match code; a key finds its binding exactly where comparing it
// with every bound key would, across the kinds of codes that match differently.
TEST(HotKeyMap, LookupsMatchAsComparingWithEveryBoundKey)
{
    const struct {
        KeyCode bound;
        KeyCode typed;
        bool matches;
    } cases[] = {
        // Characters ignore Ctrl and Shift on either side, but not Alt, Win, the extra bit or key-down.
        {KeyCode{0x04000078}, KeyCode{0x07000078}, true},
        {KeyCode{0x03000078}, KeyCode{0x00000078}, true},
        {KeyCode{0x04000078}, KeyCode{0x00000078}, false},
        {KeyCode{0x00000078}, KeyCode{0x08000078}, false},
        {KeyCode{0x00000078}, KeyCode{0x10000078}, false},
        {KeyCode{0x00000078}, KeyCode{0x20000078}, false},
        // Virtual keys compare in every bit, modifiers and key-down included.
        {KeyCode{0x21740000}, KeyCode{0x21740000}, true},
        {KeyCode{0x21740000}, KeyCode{0x23740000}, false},
        {KeyCode{0x21740000}, KeyCode{0x01740000}, false},
        // A virtual key and a character never match, whatever their low bits.
        {KeyCode{0x00410000}, KeyCode{0x00000041}, false},
        {KeyCode{0x01000041}, KeyCode{0x01410041}, false},
        // A no-key code matches only itself, even beside a character's bits.
        {KeyCode{0x80000078}, KeyCode{0x80000078}, true},
        {KeyCode{0x80000078}, KeyCode{0x81000078}, false},
        {KeyCode{0x00000078}, KeyCode{0x80000078}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bound.code) + " / " + std::to_string(c.typed.code));
        EXPECT_EQ(c.bound.Matches(c.typed), c.matches);
        HotKeyMap map;
        ASSERT_EQ(map.AddHotKey(c.bound, L"NID_TEST_INDEX_A"), S_OK);
        EXPECT_EQ(NameOf(map.FindNotification(c.typed)), c.matches ? "NID_TEST_INDEX_A" : "");
        // A matching key is bound already; any other takes its own binding.
        EXPECT_EQ(map.AddHotKey(c.typed, L"NID_TEST_INDEX_B"), c.matches ? E_INVALIDARG : S_OK);
        EXPECT_EQ(NameOf(map.FindNotification(c.bound)), "NID_TEST_INDEX_A");
    }
}

// A string table of many bindings: each was once compared with every key bound before it, and
// fifty thousand of them took minutes to load.
TEST(HotKeyMap, ManyBindingsLoadAndEachFindsItsOwn)
{
    constexpr int kBindings = 20000;
    StringTableMap strings;
    for (int i = 0; i < kBindings; ++i) {
        wchar_t id[48];
        std::swprintf(id, 48, L"GHK.NID_TEST_MANY_%05d", i);
        wchar_t key[16];
        std::swprintf(key, 16, L"[%d]", i + 1);
        strings[id] = key;
    }
    // Later entries that repeat a key in another form are skipped.
    strings[L"GHK.NID_TEST_MANY_X0"] = L"shift ctrl [1]";
    strings[L"GHK.NID_TEST_MANY_X1"] = L"[65537]";
    HotKeyMap map;
    ASSERT_EQ(map.LoadFromStringTable(LStringTable::Create(strings), L"GHK"), S_OK);
    EXPECT_EQ(map.GetCount(), kBindings);
    for (int i = 0; i < kBindings; i += 997) {
        wchar_t id[48];
        std::swprintf(id, 48, L"NID_TEST_MANY_%05d", i);
        EXPECT_EQ(NameOf(map.FindNotification(KeyCode::FromCharacter(std::uint32_t(i + 1), 0x9))), Narrow(id));
    }
    EXPECT_FALSE(map.HasHotKey(L"NID_TEST_MANY_X0"));
    EXPECT_FALSE(map.HasHotKey(L"NID_TEST_MANY_X1"));
}

TEST(GlobalHotKeyManager, ABoundKeyHandsOnANotificationWithoutData)
{
    const RCPtr<RecordingReceiver> receiver = RecordingReceiver::Create();
    const RCPtr<LGlobalHotKeyManager> manager = LGlobalHotKeyManager::Create(receiver);
    ASSERT_EQ(manager->GetHotKeys().AddHotKey(KeyCode::Parse(L"alt+x"), L"NID_TEST_GLOBAL_KEY"), S_OK);

    EXPECT_EQ(manager->ProcessKey(KeyCode::FromCharacter('y', 0x40)), S_FALSE);
    EXPECT_TRUE(receiver->heard.empty());

    EXPECT_EQ(manager->ProcessKey(KeyCode::FromCharacter('x', 0x49)), S_OK);
    ASSERT_EQ(receiver->heard.size(), 1u);
    ASSERT_TRUE(receiver->heard[0]);
    EXPECT_EQ(receiver->heard[0]->nid, GetNID(L"NID_TEST_GLOBAL_KEY"));
    EXPECT_FALSE(receiver->heard[0]->data);
    EXPECT_FALSE(receiver->fromDistributor[0]);

    // Without a receiver the key still counts as handled, and nothing breaks.
    const RCPtr<LGlobalHotKeyManager> deaf = LGlobalHotKeyManager::Create(nullptr);
    deaf->GetHotKeys().AddHotKey(KeyCode::Parse(L"alt+x"), L"NID_TEST_GLOBAL_KEY");
    EXPECT_EQ(deaf->ProcessKey(KeyCode::Parse(L"alt+x")), S_OK);
}

TEST(GlobalHotKeyManager, TheNotificationIsPostedAndALostPostStillCountsAsHandled)
{
    const RCPtr<LNotificationCenter> center = LNotificationCenter::Create(L"hot keys");
    const RCPtr<RecordingReceiver> listener = RecordingReceiver::Create();
    ASSERT_EQ(center->AddClient(listener, L"NID_TEST_POSTED_KEY"), S_OK);
    const RCPtr<LGlobalHotKeyManager> manager = LGlobalHotKeyManager::Create(center->GetPostingReceiver());
    ASSERT_EQ(manager->GetHotKeys().AddHotKey(KeyCode::Parse(L"ctrl VKEY_F5"), L"NID_TEST_POSTED_KEY"), S_OK);

    EXPECT_EQ(manager->ProcessKey(KeyCode::FromVirtualKey(116, true, 0, 0x3)), S_OK);
    // Delivered later, not during the key handling.
    EXPECT_TRUE(listener->heard.empty());
    EXPECT_EQ(center->GetPostedCount(), 1);
    center->DeliverPostedNotifications(false);
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0]->nid, GetNID(L"NID_TEST_POSTED_KEY"));
    EXPECT_FALSE(listener->heard[0]->data);

    center->Shutdown();
    EXPECT_EQ(manager->ProcessKey(KeyCode::FromVirtualKey(116, true, 0, 0x3)), S_OK);
    EXPECT_EQ(center->GetPostedCount(), 0);
    EXPECT_EQ(listener->heard.size(), 1u);
    center->RemoveClient(listener, L"NID_TEST_POSTED_KEY");
}

}
}
