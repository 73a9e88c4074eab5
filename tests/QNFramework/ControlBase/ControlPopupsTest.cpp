// Tool tips and context menus made from the skin, the context menus of the string table, and
// menu hot keys ending in the same posted notification as the item.
#include <gtest/gtest.h>

#include "ControlTestHarness.h"
#include "QNFramework/ControlBase/PopupHooks.h"
#include "QNFramework/System/StringTable.h"

namespace ControlBaseTest {
namespace {

// Counters shared with the fakes below. The framework makes the tip and menu controls itself
// through the factory, so the test has no handle on them until they exist and reads their effects
// here; SetUp resets it for each test.
struct PopupRecord {
    int shows = 0;
    int hides = 0;
    int popups = 0;
    // Whether the menu control was invisible at the moment Popup ran; the right-click test expects
    // true.
    bool hiddenAtPopup = false;
    RCPtr<LMenuDescriptor> menu;
};
PopupRecord gRecord;

class FakeToolTip : public LControl, public IToolTip {
public:
    using LControl::LControl;
    void Show() override { ++gRecord.shows; }
    void Hide() override
    {
        ++gRecord.hides;
        // The tip takes itself out of its parent, so the removal is deferred like any
        // RemoveChildControl and the child stays until the next idle pass.
        RCPtr<LControl>(GetParent())->RemoveChildControl(RCPtr<LControl>(this));
    }
};

class FakePopup : public LControl, public IPopupMenu {
public:
    using LControl::LControl;
    // Kept so the test can compare it with the descriptor it handed to SetContextMenu.
    void SetMenuDescriptor(const RCPtr<LMenuDescriptor>& menu) override { gRecord.menu = menu; }
    void Popup() override
    {
        ++gRecord.popups;
        gRecord.hiddenAtPopup = !IsVisible();
    }
};

// Its tip, menu hook and string table are set by the test.
class Owner : public LControl {
public:
    using LControl::LControl;
    void GetToolTipText(WString& out) const override { out = tip; }
    RCPtr<LStringTable> GetStringTable() const override { return table; }
    void OnContextMenuCreated(const RCPtr<LControl>& popup) override { created = popup; }

    WString tip;
    RCPtr<LStringTable> table;
    RCPtr<LControl> created;
};

// Skin 0 has both popups; skin 1 has neither; skin 2 has them as plain controls.
const char* kSkins = R"(<Quendra_Skin_Definitions><Skins>
<Skin Name="Popups">
  <SubControl Class="Test.ToolTip" Name="toolTip" XSizeAbs="40" YSizeAbs="10"/>
  <SubControl Class="Test.Popup" Name="contextMenu" XSizeAbs="40" YSizeAbs="40"/>
</Skin>
<Skin Name="None"><SubControl Class="Framework.Control" Name="other"/></Skin>
<Skin Name="Wrong">
  <SubControl Class="Framework.Control" Name="toolTip" XSizeAbs="40" YSizeAbs="10"/>
  <SubControl Class="Framework.Control" Name="contextMenu" XSizeAbs="40" YSizeAbs="40"/>
</Skin>
</Skins></Quendra_Skin_Definitions>)";

class ControlPopups : public RootedTest {
protected:
    // Skin index 0 is "Popups", the skin with both usable popups. "Framework.Control" is
    // registered too, so skin 2's same-named plain controls can be made and then rejected.
    void SetUp() override
    {
        gRecord = {};
        services.factory = LControlFactory::Create(L"App");
        ASSERT_EQ(services.factory->ParseXML(kSkins, 0), S_OK);
        services.factory->SetCurrentSkinIndex(0);
        services.factory->RegisterControlCreateFunction(L"Test.ToolTip", &CreateControlOfClass<FakeToolTip>);
        services.factory->RegisterControlCreateFunction(L"Test.Popup", &CreateControlOfClass<FakePopup>);
        services.factory->RegisterControlCreateFunction(L"Framework.Control", &CreateControlOfClass<LControl>);
        RootedTest::SetUp();
        RCPtr<LControlDescriptor> d = Describe(L"owner", LayoutAt(10, 10, 50, 50));
        d->SetCreateFunction(&CreateControlOfClass<Owner>);
        // The descriptor's create function makes an Owner, so the static_cast recovers the derived
        // type from the base pointer Make returns.
        owner = RCPtr<Owner>(static_cast<Owner*>(Make(d, root).Get()));
    }
    void TearDown() override
    {
        // The global would otherwise keep the menu descriptor alive after the fixture is gone.
        gRecord.menu = nullptr;
        RootedTest::TearDown();
    }

    RCPtr<Owner> owner;
};

TEST_F(ControlPopups, EveryShowingMakesAFreshToolTipFromTheSkin)
{
    owner->tip = L"Saves the file";
    ASSERT_EQ(owner->ShowToolTip(true), S_OK);
    RCPtr<LControl> first = owner->FindChildControl(L"toolTip");
    ASSERT_TRUE(dynamic_cast<FakeToolTip*>(first.Get()));
    EXPECT_EQ(first->GetText(), WString(L"Saves the file"));
    EXPECT_EQ(gRecord.shows, 1);

    // Showing again while a tip is up makes a new control that takes the name. The replaced tip is
    // not hidden through Hide: hides is still 0 until the explicit ShowToolTip(false), which makes
    // it exactly 1.
    owner->ShowToolTip(true);
    RCPtr<LControl> second = owner->FindChildControl(L"toolTip");
    EXPECT_NE(second, first);
    EXPECT_EQ(gRecord.shows, 2);

    owner->ShowToolTip(false);
    EXPECT_EQ(gRecord.hides, 1);
    // Needed because Hide's removal only completes on an idle pass.
    Idle(services, *window);
    EXPECT_FALSE(owner->FindChildControl(L"toolTip"));

    owner->tip = L"";
    owner->ShowToolTip(true);
    // An empty tip text makes no tip control, so shows stays at 2.
    EXPECT_EQ(gRecord.shows, 2) << "no text, no tip";
}

// A skin without the popups shows nothing; one whose popups are of another class leaves no
// stray child behind (a later tip would clash with it by name).
TEST_F(ControlPopups, SkinsWithoutUsablePopupsShowNothing)
{
    owner->tip = L"tip";
    owner->SetContextMenu(LMenuDescriptor::Create());
    // Skin 1 has no controls of these names. Skin 2 has them, but as plain controls that implement
    // neither IToolTip nor IPopupMenu. In both cases the tip call still returns S_OK, the menu
    // call returns S_FALSE, and after an idle pass the owner has no children left.
    for (int skin : {1, 2}) {
        SCOPED_TRACE(skin);
        services.factory->SetCurrentSkinIndex(skin);
        EXPECT_EQ(owner->ShowToolTip(true), S_OK);
        EXPECT_EQ(owner->ShowContextMenu(), S_FALSE);
        Idle(services, *window);
        EXPECT_EQ(owner->GetChildren().GetCount(), 0);
    }
    EXPECT_EQ(gRecord.shows + gRecord.popups, 0);
}

TEST_F(ControlPopups, ARightClickOpensTheContextMenuHidden)
{
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
    menu->InsertNewItem(0, L"Open", L"NID_OPEN", true, false);
    PointerHand hand{window, services};
    // Enters first so the owner is the hovered control when the right button is pressed and
    // released.
    owner->OnMouseEnter();
    hand.Press(owner, 5, 5, kMouseButtonRight);
    hand.Release(owner, 5, 5, kMouseButtonRight);
    EXPECT_EQ(gRecord.popups, 0) << "no menu set";

    owner->SetContextMenu(menu);
    hand.Press(owner, 5, 5, kMouseButtonRight);
    hand.Release(owner, 5, 5, kMouseButtonRight);
    // With a menu set, one right click makes one popup. The popup is still invisible when Popup
    // runs, it is given the same descriptor, and the owner's OnContextMenuCreated receives the
    // very child named contextMenu.
    EXPECT_EQ(gRecord.popups, 1);
    EXPECT_TRUE(gRecord.hiddenAtPopup);
    EXPECT_EQ(gRecord.menu, menu);
    EXPECT_EQ(owner->created, owner->FindChildControl(L"contextMenu"));
}

TEST_F(ControlPopups, ContextMenusFromTheStringTable)
{
    struct Case {
        const char* what;
        StringTableMap entries;
        std::vector<std::wstring> firstLabels;
    };
    // Identifiers take the form CONTEXT_MENU<number>.<index>.<nid>. Menus come out ordered by the
    // number as text, not as a value: "1" < "10" < "2" gives B, C, D.
    const Case cases[] = {
        {"two numbered menus, 0 first",
         {{L"CONTEXT_MENU1.00.NID_ITEM", L"B"}, {L"CONTEXT_MENU0.00.NID_ITEM", L"A"}},
         {L"A", L"B"}},
        {"the unnumbered menu wins",
         {{L"CONTEXT_MENU.00.NID_ITEM", L"X"}, {L"CONTEXT_MENU0.00.NID_ITEM", L"A"}},
         {L"X"}},
        // As text, 10 sorts before 2; and menu 1 must not take menu 10's entries.
        {"1, 10 and 2 stay apart",
         {{L"CONTEXT_MENU1.00.NID_ITEM", L"B"},
          {L"CONTEXT_MENU10.00.NID_ITEM", L"C"},
          {L"CONTEXT_MENU2.00.NID_ITEM", L"D"}},
         {L"B", L"C", L"D"}},
        {"an identifier without a point is no menu", {{L"CONTEXT_MENU7", L"Z"}}, {}},
        // In UTF-16 a character beyond U+FFFF is a surrogate pair, which sorts below U+FF01.
        {"ordered by UTF-16 code units",
         {{L"CONTEXT_MENU\uFF01.00.NID_ITEM", L"Fullwidth"}, {L"CONTEXT_MENU\U0001F600.00.NID_ITEM", L"Emoji"}},
         {L"Emoji", L"Fullwidth"}},
    };
    // Each case builds a fresh table, so no menus carry over from an earlier case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner->table = LStringTable::Create(c.entries);
        RCPtrArray<LMenuDescriptor, 1, 0> menus;
        owner->BuildContextMenuDescriptors(menus);
        std::vector<std::wstring> labels;
        for (int i = 0; i < menus.GetCount(); ++i) {
            const RCPtr<LMenuDescriptor>& menu = *menus.GetAt(i);
            // Every menu in these cases has exactly one entry, so a menu that picked up a
            // longer-numbered neighbour's entries would fail here.
            EXPECT_EQ(menu->GetItemCount(), 1);
            labels.push_back(menu->GetItem(0)->label.GetBuffer());
        }
        EXPECT_EQ(labels, c.firstLabels);
    }
    // With no string table there are no menus, and the array stays empty.
    owner->table = nullptr;
    RCPtrArray<LMenuDescriptor, 1, 0> none;
    owner->BuildContextMenuDescriptors(none);
    EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(ControlPopups, AMenuItemWithAHotKeyPostsTheSameNotification)
{
    RCPtr<NidLog> posted(new NidLog());
    services.globalHotKeys = LGlobalHotKeyManager::Create(RCPtr<LNotificationReceiver>(posted.Get()));
    // Ctrl+F6 is bound to NID_SAVE only. The manager posts to `posted`, the receiver it was
    // created with.
    services.globalHotKeys->GetHotKeys().AddHotKey(KeyCode::Parse(L"ctrl VKEY_F6"), L"NID_SAVE");
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
    menu->InsertNewItem(0, L"Open", L"NID_OPEN", true, false);
    RCPtr<LMenuItemDescriptor> file = LMenuItemDescriptor::Create(L"File", L"", true, false);
    file->InsertNewItem(0, L"Save", L"NID_SAVE", true, false);
    // Save sits in the nested File item, so registration must walk submenus to find it.
    menu->InsertItem(1, file);

    ASSERT_EQ(owner->SetContextMenu(menu), S_OK);
    // Of the two item ids fed to the owner, only NID_SAVE, the one with a key, reaches the
    // manager's receiver, and it carries no data.
    owner->Receive(nullptr, LNotification::Create(L"NID_SAVE"));
    owner->Receive(nullptr, LNotification::Create(L"NID_OPEN"));
    ASSERT_EQ(posted->ids, (std::vector<std::wstring>{L"NID_SAVE"})) << "only items bound to a key";
    EXPECT_FALSE(posted->data[0]);

    // Clearing the menu also removes the hot-key handlers it registered, so a later NID_SAVE posts
    // nothing.
    owner->SetContextMenu(nullptr);
    owner->Receive(nullptr, LNotification::Create(L"NID_SAVE"));
    EXPECT_EQ(posted->ids.size(), 1u) << "the registrations went with the menu";
    EXPECT_EQ(owner->RegisterMenuHotKeyHandlers(nullptr, true), E_INVALIDARG);

    // Before Initialize there is nothing to register with, and no window: skipped.
    RCPtr<LControl> bare(new LControl(nullptr, L"bare"));
    // A control that was never initialized has neither a window nor a manager to register with,
    // yet setting the menu still returns S_OK.
    EXPECT_EQ(bare->SetContextMenu(menu), S_OK);
    services.globalHotKeys = nullptr;
}

}
}
