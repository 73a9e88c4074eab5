// The popup menu: rows follow the descriptor (separators at their own height), keys skip what
// cannot be chosen, a chosen leaf reaches the owner with its NID, the sub-menu opens after the
// hover delay, and what cannot be chosen is never activated.
#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ControlsTestHarness.h"
#include "QNFramework/ControlBase/Look.h"
#include "QNFramework/Controls/Label.h"
#include "QNFramework/Controls/MenuListBoxItem.h"
#include "QNFramework/Controls/Panel.h"
#include "QNFramework/Controls/PopupMenu.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace ControlsTest {
namespace {

// A popup 120 wide whose 18-high menu rows fill its client width; each row holds a 14x14 check box
// and a shortcut label at x 80. The tall-rows test finds the row height through the exact text
// that follows it, so the row's layout text must stay as it is.
const char* const kPopupSkin = R"(<SubControl Class="Framework.PopupMenu" Name="popup" XSizeAbs="120" YSizeAbs="100">
      <Skin Name="popup" LookList="Test.Plain">
        <SubControl Class="Framework.MenuItem" Name="templateItem" XSizeToControl="Client" XSizeRel="1" XSizeAbs="0"
                    YSizeAbs="18">
          <Skin Name="templateItem" LookList="Test.Button">
            <SubControl Class="Framework.Button" Name="checkBox" XPositionAbs="2" YPositionAbs="2" XSizeAbs="14"
                        YSizeAbs="14">
              <Skin Name="checkBox" LookList="Test.Button"/>
            </SubControl>
            <SubControl Class="Framework.Label" Name="hotKeyLabel" XPositionAbs="80" XSizeAbs="36" YSizeAbs="18">
              <Skin Name="hotKeyLabel" LookList="Test.Inkless"/>
            </SubControl>
          </Skin>
        </SubControl>
      </Skin>
    </SubControl>)";

// The shortcut label's own look has no ink: whatever ink it shows comes from its row.
const char* const kInklessLookList = R"(<LookList Name="Test.Inkless" NumLooks="1"><Look Name="Test.Icons" Index="0"/></LookList>)";

// The owner of a popup: it keeps the NIDs handed to it directly.
class OwnerSpy final : public LPanel {
public:
    using LPanel::LPanel;
    // A null source marks a notification handed straight to the owner. Those are recorded,
    // together with the row and menu of a menu activation, and answered with 1. Everything else
    // goes on to the panel.
    QNRESULT Receive(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification) override
    {
        if (!source && notification) {
            received.push_back(notification->nid);
            // The cast gives null for any other data, so only activations add to rows and menus,
            // and these can be shorter than received.
            if (auto* param = dynamic_cast<LMenuActivationParam*>(notification->data.Get())) {
                rows.push_back(param->value);
                menus.push_back(param->item);
            }
            return 1;
        }
        return LPanel::Receive(source, notification);
    }
    // NIDs handed straight to the owner, in order.
    std::vector<std::wstring> received;
    // Row of each activation within the menu that holds it.
    std::vector<int> rows;
    // Menu descriptor holding each activated row.
    std::vector<RCPtr<LMenuItemDescriptor>> menus;
};

class PopupMenu : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kPopupSkin, kInklessLookList);
        RCPtr<LControl> made;
        // The owner is a 400x311 stock OwnerSpy under the root; the popup made next is its child.
        CreateControl(made, root, DescribeInCode(L"owner", 0, 0, 400, 311, &CreateStockControl<OwnerSpy>));
        owner = RCPtr<OwnerSpy>::DynamicCast(made);
        ASSERT_TRUE(owner);
        // Made as a child of the owner, so the closing test can check that the popup is gone from
        // it.
        popup = CreateAs<LPopupMenu>(L"popup", owner);
        ASSERT_TRUE(popup);
    }

    // "Open", a separator, "Disabled" (off), "More" with two children, "Quit".
    static RCPtr<LMenuDescriptor> Menu()
    {
        RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
        menu->InsertNewItem(0, L"Open", L"NID_OPEN", true, false);
        // The separator at index 1 and the disabled item at 2 are the two rows that can never be
        // chosen.
        menu->InsertSeparator(1);
        menu->InsertNewItem(2, L"Disabled", L"NID_OFF", false, false);
        // "More" has an empty NID; it is the only item with children.
        RCPtr<LMenuItemDescriptor> more = LMenuItemDescriptor::Create(L"More", L"", true, false);
        more->InsertNewItem(0, L"Inner A", L"NID_A", true, false);
        more->InsertNewItem(1, L"Inner B", L"NID_B", true, false);
        menu->InsertItem(3, more);
        menu->InsertNewItem(4, L"Quit", L"NID_QUIT", true, false);
        return menu;
    }

    void Show()
    {
        popup->SetMenuDescriptor(Menu());
        popup->SetVisible(true);
    }

    RCPtr<OwnerSpy> owner;
    RCPtr<LPopupMenu> popup;
};

TEST_F(PopupMenu, StartsHiddenAndSizesSeparatorsApart)
{
    EXPECT_FALSE(popup->IsVisible());
    popup->SetMenuDescriptor(Menu());
    // Five items: the separator counts too.
    EXPECT_EQ(popup->GetItemCount(), 5);
    // Four rows of the row height plus one separator height.
    EXPECT_EQ(popup->GetItemsHeight(), 4 * popup->GetRowHeight() + popup->GetSeparatorHeight());
    EXPECT_EQ(popup->SwapItemRecords(0, 1), E_NOTIMPL);
    EXPECT_EQ(popup->SetMenu(nullptr), E_INVALIDARG);
}

// Rows as tall as an int, which a skin may ask for: their sum overflowed.
TEST_F(PopupMenu, TheItemsOfRowsAsTallAsAnIntStopAtTheLargestInt)
{
    // The search text includes the template row's Skin tag that follows the height. That way it
    // matches the 18 of the template row, not the 18 of the shortcut label or the check box's 14.
    std::string skin = kPopupSkin;
    const std::string row = "YSizeAbs=\"18\">\n          <Skin Name=\"templateItem\"";
    ASSERT_NE(skin.find(row), std::string::npos);
    // Only the attribute's own length is replaced, so the Skin tag after it stays in place.
    skin.replace(skin.find(row), std::string("YSizeAbs=\"18\"").size(), "YSizeAbs=\"2147483647\"");
    UseSkin(skin, kInklessLookList);
    RCPtr<LPopupMenu> tall = CreateAs<LPopupMenu>(L"popup", owner);
    ASSERT_TRUE(tall);
    tall->SetMenuDescriptor(Menu());
    // Four rows of INT_MAX plus a separator would go past int, so the total stops at INT_MAX.
    EXPECT_EQ(tall->GetItemsHeight(), INT_MAX);
    tall->Close();
}

TEST_F(PopupMenu, UpAndDownSkipWhatCannotBeChosenAndDoNotWrap)
{
    Show();
    const struct {
        int key;
        int caret;
    } steps[] = {{0x28, 0}, {0x28, 3}, {0x28, 4}, {0x28, 4}, {0x26, 3}, {0x26, 0}, {0x26, 0}};
    for (const auto& step : steps) {
        popup->OnKeyHook(KeyDown(step.key));
        EXPECT_EQ(popup->GetCaret(), step.caret);
    }
}

TEST_F(PopupMenu, EnterOnALeafHandsItsNidToTheOwnerAndClosesTheChain)
{
    Show();
    RCPtr<NotificationLog> log = NotificationLog::Listen(popup, {kNidItemActivated});
    // Three presses: 0, then 3, then 4.
    popup->OnKeyHook(KeyDown(0x28));
    popup->OnKeyHook(KeyDown(0x28));
    popup->OnKeyHook(KeyDown(0x28));
    ASSERT_EQ(popup->GetCaret(), 4);
    EXPECT_EQ(popup->OnKeyHook(KeyDown(0x0D)), S_OK);
    EXPECT_EQ(owner->received, std::vector<std::wstring>{L"NID_QUIT"});
    // Row 4 is Quit's index within the top-level menu.
    EXPECT_EQ(owner->rows, std::vector<int>{4});
    // The record names the menu holding the row, top level included, so a receiver finds the item.
    ASSERT_EQ(owner->menus.size(), 1u);
    ASSERT_TRUE(owner->menus[0] && owner->menus[0]->GetItem(4));
    EXPECT_EQ(owner->menus[0]->GetItem(4)->notificationId, L"NID_QUIT");
    // At least one activation report; the exact count is left open.
    EXPECT_GE(log->Count(kNidItemActivated), 1);
    EXPECT_FALSE(popup->IsVisible());
    // The chain removes itself only on an idle pass; one millisecond is enough.
    Idle(1);
    EXPECT_FALSE(owner->FindChildControl(L"popup")) << "the chain removed itself";
}

TEST_F(PopupMenu, NothingThatCannotBeChosenIsActivated)
{
    Show();
    // 1 is the separator and 2 the disabled item; activating either neither notifies the owner nor
    // closes the popup.
    for (int index : {1, 2}) {
        popup->ActivateItem(index);
        EXPECT_TRUE(owner->received.empty()) << index;
        EXPECT_TRUE(popup->IsVisible()) << index;
    }
}

TEST_F(PopupMenu, AReleaseOverASeparatorOrADisabledRowActivatesNothing)
{
    Show();
    for (int index : {1, 2}) {
        const RectT<double> rect = popup->GetItemRect(index);
        // A point 5 across, at the vertical middle of the item's rect.
        const PointT<int> inside{5, int(rect.y + rect.height / 2)};
        popup->OnLeftMouseUp(LMouseButtonParam::Create(kMouseButtonLeft, inside, 0, false, 0, 0));
        EXPECT_TRUE(owner->received.empty()) << index;
        EXPECT_TRUE(popup->IsVisible()) << index;
    }
}

TEST_F(PopupMenu, LeftAndEscapeAreConsumedEvenWhenTheyDoNothing)
{
    Show();
    // With self-closing turned off, neither key has any effect here, yet each must still return
    // S_OK.
    popup->SetClosesItself(false);
    EXPECT_EQ(popup->OnKeyHook(KeyDown(0x25)), S_OK);
    EXPECT_EQ(popup->OnKeyHook(KeyDown(0x1B)), S_OK);
    EXPECT_TRUE(popup->IsVisible());
}

TEST_F(PopupMenu, RightOpensTheSubMenuAndItsLeafReportsItsOwnRow)
{
    Show();
    // Two presses: 0, then 3, "More".
    for (int i = 0; i < 2; ++i)
        popup->OnKeyHook(KeyDown(0x28));
    ASSERT_EQ(popup->GetCaret(), 3);
    // 0x27 on "More" opens its sub-menu with the caret on its first row.
    EXPECT_EQ(popup->OnKeyHook(KeyDown(0x27)), S_OK);
    RCPtr<LPopupMenu> sub = popup->GetOpenSubMenu();
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->IsVisible());
    EXPECT_EQ(sub->GetCaret(), 0);
    sub->OnKeyHook(KeyDown(0x28));
    sub->OnKeyHook(KeyDown(0x0D));
    EXPECT_EQ(owner->received, std::vector<std::wstring>{L"NID_B"});
    // The row is 1 within "More", not the parent's row 3.
    EXPECT_EQ(owner->rows, std::vector<int>{1});
    ASSERT_EQ(owner->menus.size(), 1u);
    // The menu reported is "More"'s own descriptor item, the very object the parent holds.
    EXPECT_EQ(owner->menus[0].Get(), popup->GetMenuDescriptor()->GetItem(3).Get()) << "the parent's item itself";
}

TEST_F(PopupMenu, TheHoverDelayOpensTheSubMenuOnceAfter250Ms)
{
    Show();
    // GetRowOfItem maps the item index to its row, whose control is then fetched.
    RCPtr<LListBoxItem> row = popup->GetRowControl(popup->GetRowOfItem(3));
    ASSERT_TRUE(row);
    const PointT<int> at = CentreOf(row);
    // The pointer is placed over "More" through the stub without a move, so only the selection
    // below arms the timer.
    stub.pointer = at;
    popup->SelectItems(3, 3, true);
    EXPECT_TRUE(popup->IsHoverTimerArmed());
    // At exactly 250 ms nothing is open yet; one more millisecond opens the sub-menu, so the delay
    // has to be passed, not just reached.
    Idle(250);
    EXPECT_FALSE(popup->GetOpenSubMenu());
    Idle(1);
    EXPECT_TRUE(popup->GetOpenSubMenu());
    EXPECT_FALSE(popup->IsHoverTimerArmed());
    // Once the timer has fired, it is disarmed and no idle request is left pending.
    EXPECT_EQ(popup->GetIdleRequestCount(), 0);
}

TEST_F(PopupMenu, ARowWithAStatusTextShowsItWhileThePointerIsOverIt)
{
    RCPtr<LMenuDescriptor> menu = Menu();
    menu->GetItem(0)->statusText = L"Opens a file";
    popup->SetMenuDescriptor(menu);
    popup->SetVisible(true);
    const PointT<int> open = CentreOf(popup->GetRowControl(popup->GetRowOfItem(0)));
    const PointT<int> quit = CentreOf(popup->GetRowControl(popup->GetRowOfItem(4)));
    // The pointer enters "Open", moves on to "Quit" and comes back. statusTexts logs each change
    // in order, with "<reset>" where the status is cleared.
    MoveTo(open.x, open.y);
    MoveTo(quit.x, quit.y);
    MoveTo(open.x, open.y);
    // "Quit" has no status text: entering it shows nothing, leaving "Open" still resets.
    const std::vector<WString> expected = {L"Opens a file", L"<reset>", L"<reset>", L"Opens a file"};
    EXPECT_EQ(app->statusTexts, expected);
}

TEST_F(PopupMenu, MovingOnToALeafBeforeTheDelayOpensNothing)
{
    Show();
    RCPtr<LListBoxItem> row = popup->GetRowControl(popup->GetRowOfItem(3));
    ASSERT_TRUE(row);
    stub.pointer = CentreOf(row);
    popup->SelectItems(3, 3, true);
    // Switching to leaf 4 after 100 ms, well inside the delay, means the further 300 ms opens
    // nothing and leaves no idle request.
    Idle(100);
    popup->SelectItems(4, 4, true);
    Idle(300);
    EXPECT_FALSE(popup->GetOpenSubMenu());
    EXPECT_EQ(popup->GetIdleRequestCount(), 0);
}

// Where the skin leaves a minimum open, the popup keeps its skin width however short its labels,
// and one row's height when it has no items at all.
TEST_F(PopupMenu, ShortOrEmptyMenusKeepTheSkinWidthAndOneRow)
{
    // One item with a one-letter label, far narrower than the skin.
    RCPtr<LMenuDescriptor> shortMenu = LMenuDescriptor::Create();
    shortMenu->InsertNewItem(0, L"A", L"NID_A", true, false);
    popup->SetMenuDescriptor(shortMenu);
    // Width stays at the skin's 120, and the height is one row.
    EXPECT_EQ(popup->GetRect().width, 120);
    EXPECT_EQ(popup->GetRect().height, popup->GetRowHeight());
    // An empty descriptor still keeps one row's height.
    popup->SetMenuDescriptor(LMenuDescriptor::Create());
    EXPECT_EQ(popup->GetRect().width, 120);
    EXPECT_EQ(popup->GetRect().height, popup->GetRowHeight());
}

// The shortcut must follow the row's highlight: it takes the ink of the row's current look.
TEST_F(PopupMenu, TheShortcutTakesTheInkOfItsRow)
{
    Show();
    for (int index : {0, 4}) {
        popup->SelectItems(index, -1, true);
        RCPtr<LMenuListBoxItem> row =
            RCPtr<LMenuListBoxItem>::DynamicCast(popup->GetRowControl(popup->GetRowOfItem(index)));
        ASSERT_TRUE(row && row->GetHotKeyLabel());
        ASSERT_TRUE(row->GetLook(-1));
        // The ink is the text foreground part of the row's current look.
        const RCPtr<LVisualPart> ink = row->GetLook(-1)->GetTextForegroundPart();
        ASSERT_TRUE(ink);
        ASSERT_TRUE(row->GetHotKeyLabel()->GetLook(-1));
        // Compared as pointers: the label must use the very same part object as its row, not a
        // copy of it.
        EXPECT_EQ(row->GetHotKeyLabel()->GetLook(-1)->GetTextForegroundPart().Get(), ink.Get()) << index;
    }
}

// Check marks: 0 unchecked, 7 checked, 8 checked while the pointer is over the row.
TEST_F(PopupMenu, CheckMarksFollowTheItemAndThePointer)
{
    RCPtr<LMenuDescriptor> menu = Menu();
    menu->GetItem(0)->checked = true;
    popup->SetMenuDescriptor(menu);
    popup->SetVisible(true);
    // Casts a row control to a checked row; the check below fails on a null result.
    auto rowOf = [this](int index) {
        return RCPtr<LCheckedListBoxItem>::DynamicCast(popup->GetRowControl(popup->GetRowOfItem(index)));
    };
    RCPtr<LCheckedListBoxItem> first = rowOf(0);
    RCPtr<LCheckedListBoxItem> quit = rowOf(4);
    ASSERT_TRUE(first && quit && first->GetCheckBoxChild() && quit->GetCheckBoxChild());
    // Open is checked and shows 7; Quit is not checked and shows 0.
    EXPECT_EQ(first->GetCheckBoxChild()->GetCurrentLookIndex(), 7);
    EXPECT_EQ(quit->GetCheckBoxChild()->GetCurrentLookIndex(), 0);
    const PointT<int> at = CentreOf(RCPtr<LControl>(first));
    MoveTo(at.x, at.y);
    EXPECT_EQ(first->GetCheckBoxChild()->GetCurrentLookIndex(), 8);
    // Four row heights below Open's centre the pointer has left Open, so its mark falls back to 7.
    MoveTo(at.x, at.y + 4 * popup->GetRowHeight());
    EXPECT_EQ(first->GetCheckBoxChild()->GetCurrentLookIndex(), 7);
}

// Shortcut sources, in order: the owner's own keys ("LHK"), the root window's map, the global
// map; a text the menu sets stays. Without an explicit target all three count. An explicit
// target that is this window's queue keeps the window's and the global map, one of another
// queue the global map only.
TEST_F(PopupMenu, ShortcutsComeFromTheMapsTheTargetAllows)
{
    // The window's map: Ctrl+O for NID_OPEN and Ctrl+B for NID_B.
    window->GetHotKeys()->GetHotKeys().AddHotKey(KeyCode::Parse(L"Ctrl+O"), L"NID_OPEN");
    window->GetHotKeys()->GetHotKeys().AddHotKey(KeyCode::Parse(L"Ctrl+B"), L"NID_B");
    const RCPtr<LGlobalHotKeyManager> global = app->GetGlobalHotKeys();
    ASSERT_TRUE(global);
    // The global map: Ctrl+Q for NID_QUIT, and Ctrl+P for NID_OPEN as well, so the order of the
    // maps decides Open's shortcut.
    global->GetHotKeys().AddHotKey(KeyCode::Parse(L"Ctrl+Q"), L"NID_QUIT");
    global->GetHotKeys().AddHotKey(KeyCode::Parse(L"Ctrl+P"), L"NID_OPEN");
    // Expected texts come from the same display function, so the checks do not depend on how a key
    // is written.
    const WString ctrlO = KeyCode::GetDisplayText(KeyCode::Parse(L"Ctrl+O"));
    const WString ctrlP = KeyCode::GetDisplayText(KeyCode::Parse(L"Ctrl+P"));
    const WString ctrlQ = KeyCode::GetDisplayText(KeyCode::Parse(L"Ctrl+Q"));
    const WString ctrlB = KeyCode::GetDisplayText(KeyCode::Parse(L"Ctrl+B"));
    ASSERT_FALSE(ctrlO.IsEmpty());

    // Reads the shortcut texts of Open, Inner A, Inner B and Quit from the menu the popup shows.
    auto shortcuts = [](const RCPtr<LPopupMenu>& menu) {
        const RCPtr<LMenuDescriptor> shown = menu->GetMenuDescriptor();
        return std::vector<WString>{shown->GetItem(0)->hotKeyText, shown->GetItem(3)->GetItem(0)->hotKeyText,
                                    shown->GetItem(3)->GetItem(1)->hotKeyText, shown->GetItem(4)->hotKeyText};
    };
    RCPtr<LMenuDescriptor> menu = Menu();
    // Inner A brings its own text, which every case below must keep.
    menu->GetItem(3)->GetItem(0)->hotKeyText = L"F9";

    popup->SetMenuDescriptor(menu);
    // Without a target, Open takes the window's Ctrl+O ahead of the global Ctrl+P, Inner B takes
    // the window's Ctrl+B, and Quit the global Ctrl+Q.
    EXPECT_EQ(shortcuts(popup), (std::vector<WString>{ctrlO, L"F9", ctrlB, ctrlQ})) << "owner's window";

    // An owner with keys of its own: its table is "<parent class>|<name>".
    const std::string tablePath = ::testing::TempDir() + "popup_local_keys.xml";
    std::ofstream(tablePath) << R"(<?xml version="1.0" encoding="UTF-8"?>
<Quendra_StringTable_Definitions><Application Name="Corvane">
  <StringTable ID="Test.Plain|keyed">
    <String ID="LHK.NID_QUIT"><Locale LCID="0x0009">Ctrl+K</Locale></String>
  </StringTable>
</Application></Quendra_StringTable_Definitions>)";
    ASSERT_EQ(factory->LoadStringTables(FromUtf8(tablePath, Utf8Errors::Replace), L"::FRAMEWORK_STRINGS", 0x0409),
              S_OK);
    RCPtr<LControl> keyed;
    CreateControl(keyed, root, DescribeInCode(L"keyed", 0, 0, 400, 311, &CreateStockControl<OwnerSpy>));
    // The "keyed" owner now has a key of its own for NID_QUIT.
    ASSERT_TRUE(keyed && keyed->HasHotKey(L"NID_QUIT"));
    const WString ctrlK = KeyCode::GetDisplayText(keyed->GetHotKey(L"NID_QUIT"));
    RCPtr<LPopupMenu> owned = CreateAs<LPopupMenu>(L"popup", keyed);
    ASSERT_TRUE(owned);
    owned->SetMenuDescriptor(menu);
    // The owner's Ctrl+K comes ahead of the global Ctrl+Q for Quit.
    EXPECT_EQ(shortcuts(owned), (std::vector<WString>{ctrlO, L"F9", ctrlB, ctrlK})) << "the owner's own keys";
    std::remove(tablePath.c_str());

    // Targeting this window's queue drops the owner's own keys but keeps the window's and the
    // global map.
    ASSERT_EQ(owned->SetNotificationTarget(window), S_OK);
    owned->SetMenuDescriptor(menu);
    EXPECT_EQ(shortcuts(owned), (std::vector<WString>{ctrlO, L"F9", ctrlB, ctrlQ}))
        << "this window's queue: the owner's own keys no longer count";

    RCPtr<LNotificationQueue> elsewhere(new LNotificationQueue);
    RCPtr<LControl> other;
    CreateControl(other, root, DescribeInCode(L"other", 0, 0, 400, 311, &CreateStockControl<OwnerSpy>));
    ASSERT_TRUE(other);
    RCPtr<LPopupMenu> foreign = CreateAs<LPopupMenu>(L"popup", other);
    ASSERT_TRUE(foreign);
    ASSERT_EQ(foreign->SetNotificationTarget(elsewhere), S_OK);
    // A second SetNotificationTarget fails, and the first target, the other queue, stays.
    EXPECT_EQ(foreign->SetNotificationTarget(window), E_FAIL) << "the first target stays";
    foreign->SetMenuDescriptor(menu);
    // Another queue leaves only the global map: Open gets Ctrl+P, Inner B none, and Quit Ctrl+Q.
    EXPECT_EQ(shortcuts(foreign), (std::vector<WString>{ctrlP, L"F9", L"", ctrlQ})) << "another queue";
    // Shuts down the queue this test created.
    elsewhere->Shutdown();
}

// Press on the row of a sub-menu, wait for it to open, drag into it and release on a row: the
// sub-menu takes the drag and the row is chosen.
TEST_F(PopupMenu, ADragIntoTheOpenSubMenuChoosesItsRow)
{
    Show();
    RCPtr<LListBoxItem> more = popup->GetRowControl(popup->GetRowOfItem(3));
    ASSERT_TRUE(more);
    const PointT<int> onMore = CentreOf(RCPtr<LControl>(more));
    // The move comes before the press, so the press lands on a row that already has the pointer
    // over it.
    MoveTo(onMore.x, onMore.y);
    Press(onMore.x, onMore.y);
    // A small move with the button down, then 300 ms, past the hover delay, opens "More"'s
    // sub-menu.
    MoveTo(onMore.x + 2, onMore.y);
    Idle(300);
    RCPtr<LPopupMenu> sub = popup->GetOpenSubMenu();
    ASSERT_TRUE(sub);
    RCPtr<LListBoxItem> inner = sub->GetRowControl(sub->GetRowOfItem(1));
    ASSERT_TRUE(inner);
    const PointT<int> onInner = CentreOf(RCPtr<LControl>(inner));
    // Two moves, the second onto Inner B's centre, hand the held drag from the popup to the
    // sub-menu.
    MoveTo(onInner.x - 2, onInner.y);
    MoveTo(onInner.x, onInner.y);
    EXPECT_TRUE(sub->HasCapture());
    EXPECT_FALSE(popup->HasCapture());
    Release(onInner.x, onInner.y);
    // Releasing over Inner B in the sub-menu chooses it, and its NID reaches the owner.
    EXPECT_EQ(owner->received, std::vector<std::wstring>{L"NID_B"});
}

}
}
