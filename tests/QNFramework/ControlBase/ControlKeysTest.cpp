// The way a key travels: own local hot keys first, the hook, the siblings' local hot keys in
// tab order, Tab to the focus moves, and the window's hot keys at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlTestHarness.h"
#include "QNFramework/System/KeyCode.h"

namespace ControlBaseTest {
namespace {

constexpr std::uint32_t kF5 = KeyCode::kKeyDown | (116u << 16);
// Both constants carry kKeyDown; the Tab test clears that flag to build a key-up that must not
// move the focus.
constexpr std::uint32_t kTab = KeyCode::kKeyDown | (9u << 16) | 9u;

// Binds local hot keys as a skin's "LHK" entries would, and records what it handles.
class KeyedControl : public LControl {
public:
    using LControl::LControl;

    // Adds the key to the control's own table and routes the notification nid back to OnBound. The
    // sibling-key handler is registered on the first binding only, with the parent as well as
    // directly, so the parent's kNidSiblingKey client pool lists each bound child once.
    void Bind(std::uint32_t code, const wchar_t* nid, std::vector<std::wstring>* log)
    {
        mLog = log;
        KeyCode key;
        key.code = code;
        mHotKeys.AddHotKey(key, nid);
        if (mHotKeys.GetCount() == 1) {
            const auto sibling =
                static_cast<LNotificationHandler<LControl>::Method>(&KeyedControl::OnSiblingKeyNotification);
            if (mParent)
                mHandler->AddHandler(sibling, RCPtr<LControl>(mParent.Get()), kNidSiblingKey);
            mHandler->AddDirectHandler(sibling, kNidSiblingKey);
        }
        mHandler->AddDirectHandler(static_cast<LNotificationHandler<LControl>::Method>(&KeyedControl::OnBound), nid);
    }
    // Counts each call. S_OK claims the key so it travels no further, while S_FALSE lets it go on
    // to the siblings, Tab and the window.
    QNRESULT OnKeyHook(const RCPtr<LKeyParam>&) override
    {
        ++hooks;
        return hookHandles ? S_OK : S_FALSE;
    }
    void WantTab() { mWantsTab = true; }

    int hooks = 0;
    bool hookHandles = false;

private:
    // Logs "name:nid" for each hot-key notification the control receives, so a test can tell which
    // control answered.
    QNRESULT OnBound(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
    {
        if (mLog)
            mLog->push_back(GetName().GetBuffer() + std::wstring(L":") + notification->nid);
        return S_OK;
    }
    std::vector<std::wstring>* mLog = nullptr;
};

class Keys : public RootedTest {
protected:
    // The create function makes Make build a KeyedControl, which the static_cast relies on;
    // tabStop decides the sibling order.
    RCPtr<KeyedControl> Keyed(const wchar_t* name, int tabStop, const RCPtr<LControl>& parent)
    {
        RCPtr<LLayoutDescriptor> layout = LayoutAt(0, 0, 10, 10);
        layout->tabStop = tabStop;
        RCPtr<LControlDescriptor> d = Describe(name, layout);
        d->SetCreateFunction(&CreateControlOfClass<KeyedControl>);
        return RCPtr<KeyedControl>(static_cast<KeyedControl*>(Make(d, parent).Get()));
    }

    static RCPtr<LKeyParam> Key(std::uint32_t code)
    {
        KeyCode key;
        key.code = code;
        return LKeyParam::Create(key, 0);
    }

    std::vector<std::wstring> log;
};

TEST_F(Keys, OwnLocalHotKeysComeFirstThenTheSiblingsInTabOrder)
{
    RCPtr<KeyedControl> a = Keyed(L"a", 0, root);
    RCPtr<KeyedControl> b = Keyed(L"b", 1, root);
    RCPtr<KeyedControl> c = Keyed(L"c", 2, root);
    a->Bind(kF5, L"NID_SAME", &log);
    b->Bind(kF5, L"NID_SAME", &log);
    c->Bind(kF5, L"NID_SAME", &log);

    // b finds F5 in its own table, so neither the hook nor the siblings run and only b logs.
    b->OnKey(Key(kF5));
    EXPECT_EQ(log, std::vector<std::wstring>{L"b:NID_SAME"}) << "the focused control's own table wins";
    EXPECT_EQ(b->hooks, 0);

    struct Case {
        const char* what;
        KeyedControl* sender;
        std::vector<std::wstring> offered;
    } cases[] = {
        {"sender at 1: 0, then 2", b.Get(), {L"a", L"c"}},
        {"sender at 0: wraps to the last", a.Get(), {L"c", L"b"}},
        {"sender at 2", c.Get(), {L"b", L"a"}},
    };
    RCPtr<LNotificationDistributor::LNotificationClientPool> pool = root->GetClientPool(GetNID(kNidSiblingKey));
    ASSERT_TRUE(pool);
    for (const Case& k : cases) {
        RCPtr<LKeyParam> key = Key(kF5);
        // The sender in key->controls is where the tab-order walk starts: it goes down from the
        // sender's tab stop and wraps from 0 to the highest.
        key->controls.AddItem(RCPtr<LControl>(k.sender));
        std::vector<int> order;
        root->OrderSiblingKeyReceivers(key, pool, order);
        std::vector<std::wstring> offered;
        // order is read back to front, so its last entry is the first receiver offered the key.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            auto* control = dynamic_cast<LControl*>(pool->GetClient(*it).Get());
            if (control != k.sender)
                offered.push_back(control->GetName().GetBuffer());
        }
        EXPECT_EQ(offered, k.offered) << k.what;
    }

    // A sibling takes a key the sender's own table does not know.
    log.clear();
    b->hooks = 0;
    RCPtr<KeyedControl> d = Keyed(L"d", 3, root);
    d->Bind(kF5 | KeyCode::kShift, L"NID_D", &log);
    // b has no Shift+F5 of its own, so its hook runs once and then sibling d, at tab stop 3, takes
    // the key.
    b->OnKey(Key(kF5 | KeyCode::kShift));
    EXPECT_EQ(b->hooks, 1);
    EXPECT_EQ(log, std::vector<std::wstring>{L"d:NID_D"});

    // Nobody answers for a hidden or disabled control.
    log.clear();
    d->SetEnabled(false);
    b->OnKey(Key(kF5 | KeyCode::kShift));
    EXPECT_TRUE(log.empty());
    // Although c binds F5, once hidden it reaches neither its own table nor its hook.
    c->SetVisible(false);
    c->OnKey(Key(kF5));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(c->hooks, 0);
}

TEST_F(Keys, TabGoesToTheFocusMovesUnlessTheControlKeepsIt)
{
    RCPtr<KeyedControl> a = Keyed(L"a", 0, root);
    RCPtr<KeyedControl> b = Keyed(L"b", 1, root);
    a->SetFocus(true);
    a->OnKey(Key(kTab));
    EXPECT_TRUE(b->HasFocus());
    // b's hook runs for this Tab as well, which makes it the first of the two counted below.
    b->OnKey(Key(kTab));
    EXPECT_EQ(window->leaving.size(), 1u) << "past the last child of the top control";

    b->WantTab();
    b->OnKey(Key(kTab));
    EXPECT_EQ(b->hooks, 2);
    EXPECT_EQ(window->leaving.size(), 1u);
    EXPECT_TRUE(b->HasFocus());

    b->hookHandles = true;
    a->hookHandles = true;
    a->SetFocus(true);
    a->OnKey(Key(kTab));
    EXPECT_TRUE(a->HasFocus()) << "a hook that handles Tab keeps it";

    // Key-up and keys with bit 31 set are no Tab.
    a->hookHandles = false;
    a->OnKey(Key(kTab & ~KeyCode::kKeyDown));
    a->OnKey(Key(kTab | KeyCode::kNoKey));
    EXPECT_TRUE(a->HasFocus());
}

TEST_F(Keys, AKeyNobodyTookReachesTheWindowsHotKeys)
{
    RCPtr<Recorder> recorder(new Recorder());
    window->AddClient(RCPtr<LNotificationReceiver>(recorder.Get()), L"NID_WINDOW_KEY");
    KeyCode f5;
    f5.code = kF5;
    ASSERT_EQ(window->GetHotKeys()->GetHotKeys().AddHotKey(f5, L"NID_WINDOW_KEY"), S_OK);

    RCPtr<KeyedControl> a = Keyed(L"a", 0, root);
    // Neither a nor root binds F5, so each OnKey ends at the window's table.
    a->OnKey(Key(kF5));
    root->OnKey(Key(kF5));
    EXPECT_TRUE(recorder->received.empty()) << "posted to the window's own queue, delivered at idle";
    window->ProcessPostedNotifications(false);
    EXPECT_EQ(recorder->received.size(), 2u) << "from a child's parent and from the top control";
    // Unregisters the recorder so the window keeps no reference to it after the test.
    window->RemoveClient(RCPtr<LNotificationReceiver>(recorder.Get()), L"NID_WINDOW_KEY");
}

}
}
