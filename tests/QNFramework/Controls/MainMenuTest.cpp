// The menu bar: titles by index with gaps left empty, built only when every title has its item
// menu; item menus paired with titles by number; unusable indices ignored; a bar without a
// registered control leaves items as they are.
#include <string>
#include <vector>

#include "ControlsTestHarness.h"
#include "QNFramework/Controls/ComboMenu.h"
#include "QNFramework/Controls/MainMenu.h"
#include "QNFramework/Controls/PopupMenu.h"

namespace ControlsTest {
namespace {

// Numbers are not zero-padded, so keys built with it read "MENU_LABEL.2" beside the padded "00"
// written out by hand.
WString Num(int n)
{
    return WString(std::to_wstring(n).c_str());
}

// The table the next bar reads; a skin cannot give a bar a string table of its own here.
StringTableMap gTable;

// Each call creates a new table from gTable, so a test must fill gTable before the bar reads it.
class TableMainMenu final : public LMainMenu {
public:
    using LMainMenu::LMainMenu;
    RCPtr<LStringTable> GetStringTable() const override { return LStringTable::Create(gTable); }
};

// The bar holds one title template, templateMenu, whose drop-down holds one row template,
// templateItem. The popup sits directly below the 24-high title (YPositionRel 1) and is 60 high.
const char* const kBarSkin = R"(<SubControl Class="Test.MainMenu" Name="bar" XSizeAbs="400" YSizeAbs="24">
      <Skin Name="bar" LookList="Test.Plain">
        <SubControl Class="Framework.ComboMenu" Name="templateMenu" XSizeAbs="50" YSizeAbs="24">
          <Skin Name="templateMenu" LookList="Test.Button">
            <SubControl Class="Framework.PopupMenu" Name="popupMenu" YPositionRel="1" XSizeAbs="120" YSizeAbs="60">
              <Skin Name="popupMenu" LookList="Test.Plain">
                <SubControl Class="Framework.MenuItem" Name="templateItem" XSizeToControl="Client" XSizeRel="1"
                            XSizeAbs="0" YSizeAbs="18">
                  <Skin Name="templateItem" LookList="Test.Button"/>
                </SubControl>
              </Skin>
            </SubControl>
          </Skin>
        </SubControl>
      </Skin>
    </SubControl>)";

class MainMenu : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Registering comes before UseSkin, so the skin's Test.MainMenu class creates a
        // TableMainMenu.
        factory->RegisterControlCreateFunction(L"Test.MainMenu", &CreateStockControl<TableMainMenu>);
        UseSkin(kBarSkin);
    }
    void TearDown() override
    {
        // Clearing gTable keeps one test's keys from reaching the next test's bar.
        gTable.clear();
        ControlsTest::TearDown();
    }

    // Menus 0..count-1, each with one item "Item<n>" raising "NID_<n>".
    static void AddMenus(int count)
    {
        // For example, n = 1 adds the key "CONTEXT_MENU1.00.NID_1" with the value "Item1".
        for (int n = 0; n < count; ++n)
            gTable[L"CONTEXT_MENU" + Num(n) + L".00.NID_" + Num(n)] =
                L"Item" + Num(n);
    }

    // Collects one label per generated title, in title order.
    std::vector<std::wstring> Labels(const RCPtr<LMainMenu>& bar)
    {
        std::vector<std::wstring> labels;
        for (int i = 0; i < bar->GetGeneratedTitleCount(); ++i)
            labels.push_back(bar->GetMenuLabel(i).GetBuffer());
        return labels;
    }
};

// Labels exist for 00 and 02 only. With menus 0..2, the missing title 01 becomes an empty label.
// With menus 0..1, title 02 lacks its menu, so no titles are built at all.
TEST_F(MainMenu, TitlesByIndexAreBuiltOnlyWhenEveryTitleHasItsMenu)
{
    const struct {
        const char* name;
        int menus;
        std::vector<std::wstring> labels;
    } cases[] = {
        {"three menus", 3, {L"A", L"", L"C"}},
        {"two menus", 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is replaced before each case because AddMenus only adds to it.
        gTable = {{L"MENU_LABEL.00", L"A"}, {L"MENU_LABEL.02", L"C"}};
        AddMenus(c.menus);
        RCPtr<LMainMenu> bar = CreateAs<LMainMenu>(L"bar");
        ASSERT_TRUE(bar);
        EXPECT_EQ(Labels(bar), c.labels);
        EXPECT_TRUE(bar->IsNotFocusable());
        bar->Close();
    }
}

// Title 10 has two digits, so the check that it shows "Item10" shows it received CONTEXT_MENU10
// and not CONTEXT_MENU1.
TEST_F(MainMenu, EachTitleGetsTheMenuOfItsOwnNumber)
{
    for (int n = 0; n < 11; ++n)
        gTable[L"MENU_LABEL." + Num(n)] = L"T" + Num(n);
    AddMenus(11);
    RCPtr<LMainMenu> bar = CreateAs<LMainMenu>(L"bar");
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->GetGeneratedTitleCount(), 11);
    for (int n : {2, 10}) {
        // Generated titles follow the bar's fixed menus, so their title index is offset by
        // GetFixedMenuCount.
        RCPtr<LComboMenu> title = bar->GetTitle(bar->GetFixedMenuCount() + n);
        ASSERT_TRUE(title && title->GetPopupMenu());
        RCPtr<LMenuDescriptor> menu = title->GetPopupMenu()->GetMenuDescriptor();
        ASSERT_TRUE(menu && menu->GetItem(0));
        EXPECT_EQ(menu->GetItem(0)->label, L"Item" + Num(n));
    }
}

// Titles -1 and 2000000000 are dropped, leaving only File. With no registered control,
// UpdateMenuItem returns 1. SetMenu at 5, where there is only one title, returns E_INVALIDARG.
TEST_F(MainMenu, UnusableIndicesAreIgnored)
{
    gTable = {{L"MENU_LABEL.-1", L"Minus"}, {L"MENU_LABEL.2000000000", L"Huge"}, {L"MENU_LABEL.00", L"File"}};
    AddMenus(1);
    RCPtr<LMainMenu> bar = CreateAs<LMainMenu>(L"bar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(Labels(bar), std::vector<std::wstring>{L"File"});
    LMenuItemInfo info;
    EXPECT_EQ(bar->UpdateMenuItem(nullptr, 0, L"NID_0", info), 1) << "no registered control";
    EXPECT_EQ(bar->SetMenu(5, L"x", L"x", nullptr), E_INVALIDARG);
}

// Answers for the menus: every item it is asked about becomes disabled.
class Answering final : public LControl {
public:
    using LControl::LControl;
    QNRESULT UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int, const WString&, LMenuItemInfo& info) override
    {
        info.enabled = false;
        return S_OK;
    }
};

// Opening File's drop-down asks the registered control, which disables Item0. Once that control is
// closed, released and the harness has idled once, UpdateMenuItem returns E_FAIL, not the 1 seen
// when no control was ever registered.
TEST_F(MainMenu, TheRegisteredControlAnswersOnEveryShowUntilItGoes)
{
    gTable = {{L"MENU_LABEL.00", L"File"}};
    AddMenus(1);
    RCPtr<LMainMenu> bar = CreateAs<LMainMenu>(L"bar");
    RCPtr<LControl> answering;
    CreateControl(answering, root, DescribeInCode(L"answering", 0, 100, 10, 10, &CreateStockControl<Answering>));
    ASSERT_TRUE(bar && answering);
    EXPECT_FALSE(bar->SetMenuItemUpdater(answering->GetMenuItemUpdater()));
    RCPtr<LComboMenu> file = bar->GetTitle(bar->GetFixedMenuCount());
    ASSERT_TRUE(file && file->GetPopupMenu());
    file->ShowDropDown(true);
    EXPECT_FALSE(file->GetPopupMenu()->GetMenuDescriptor()->GetItem(0)->enabled);
    answering->Close();
    // The test's own reference is dropped too, so nothing keeps the control alive.
    answering = nullptr;
    Idle(1);
    LMenuItemInfo info;
    EXPECT_EQ(bar->UpdateMenuItem(nullptr, 0, L"NID_0", info), E_FAIL);
}

// Each reapplication must rebuild exactly File and Edit, with Edit's menu still holding Item1.
TEST_F(MainMenu, ASkinReappliedTwiceKeepsTheTitlesAndTheirMenus)
{
    gTable = {{L"MENU_LABEL.00", L"File"}, {L"MENU_LABEL.01", L"Edit"}};
    AddMenus(2);
    RCPtr<LMainMenu> bar = CreateAs<LMainMenu>(L"bar");
    ASSERT_TRUE(bar);
    for (int round = 0; round < 2; ++round) {
        ReapplySkin(factory, bar);
        EXPECT_EQ(Labels(bar), (std::vector<std::wstring>{L"File", L"Edit"})) << round;
        EXPECT_EQ(bar->GetTitleCount(), 2) << "no template left standing as a title";
        RCPtr<LComboMenu> edit = bar->GetTitle(bar->GetFixedMenuCount() + 1);
        ASSERT_TRUE(edit && edit->GetPopupMenu() && edit->GetPopupMenu()->GetMenuDescriptor());
        EXPECT_EQ(edit->GetPopupMenu()->GetMenuDescriptor()->GetItem(0)->label, WString(L"Item1"));
    }
}

// A focusable control standing for the window's content.
class Editor final : public LControl {
public:
    using LControl::LControl;
};

// File and Edit are the first two generated titles, found past the fixed menus.
class MainMenuInUse : public MainMenu {
protected:
    void SetUp() override
    {
        MainMenu::SetUp();
        gTable = {{L"MENU_LABEL.00", L"File"}, {L"MENU_LABEL.01", L"Edit"}};
        AddMenus(2);
        bar = CreateAs<LMainMenu>(L"bar");
        ASSERT_TRUE(bar);
        file = bar->GetTitle(bar->GetFixedMenuCount());
        edit = bar->GetTitle(bar->GetFixedMenuCount() + 1);
        ASSERT_TRUE(file && edit && file->GetPopupMenu() && edit->GetPopupMenu());
    }

    RCPtr<LMainMenu> bar;
    RCPtr<LComboMenu> file;
    RCPtr<LComboMenu> edit;
};

// A chosen command must act where the user was: the focus goes back to the control that held it
// before the bar took it.
TEST_F(MainMenuInUse, ChoosingAnItemGivesTheFocusBack)
{
    RCPtr<LControl> editor;
    CreateControl(editor, root, DescribeInCode(L"editor", 0, 100, 100, 100, &CreateStockControl<Editor>));
    ASSERT_TRUE(editor);
    editor->SetFocus(true);
    ASSERT_TRUE(editor->HasFocus());
    // A press and release on File's centre opens its drop-down.
    const PointT<int> onFile = CentreOf(file);
    Press(onFile.x, onFile.y);
    Release(onFile.x, onFile.y);
    RCPtr<LPopupMenu> popup = file->GetPopupMenu();
    ASSERT_TRUE(file->IsDropDownVisible());
    EXPECT_FALSE(editor->HasFocus()) << "the open menu holds the focus";
    // The keys go straight to the popup's key hook, not through the harness's input.
    popup->OnKeyHook(KeyDown(0x28));
    popup->OnKeyHook(KeyDown(0x0D));
    EXPECT_FALSE(file->IsDropDownVisible());
    EXPECT_TRUE(editor->HasFocus());
}

// Press on a title, drag along the bar onto the next one and down into its menu, release on a
// row: the second menu opens, takes the drag and activates the row; the first one closes.
TEST_F(MainMenuInUse, ADragCarriesTheMenuAlongTheBarAndIntoTheNextMenu)
{
    // Records item activations raised by Edit's menu.
    RCPtr<NotificationLog> editLog = NotificationLog::Listen(edit->GetPopupMenu(), {kNidItemActivated});
    const PointT<int> onFile = CentreOf(file);
    const PointT<int> onEdit = CentreOf(edit);
    MoveTo(onFile.x, onFile.y);
    Press(onFile.x, onFile.y);
    ASSERT_TRUE(file->IsDropDownVisible());
    // The title's centre is 12 below its top, so 30 further down is 42, inside the popup spanning
    // 24..84. The drag therefore enters File's menu before moving along the bar.
    MoveTo(onFile.x, onFile.y + 30);
    MoveTo(onEdit.x, onEdit.y);
    EXPECT_TRUE(edit->IsDropDownVisible());
    EXPECT_FALSE(file->IsDropDownVisible());
    RCPtr<LListBoxItem> row = edit->GetPopupMenu()->GetRowControl(0);
    ASSERT_TRUE(row);
    const PointT<int> onRow = CentreOf(RCPtr<LControl>(row));
    MoveTo(onRow.x, onRow.y - 2);
    MoveTo(onRow.x, onRow.y);
    // After the drag enters Edit's menu, that menu holds the capture, and row 0 is the caret.
    EXPECT_TRUE(edit->GetPopupMenu()->HasCapture());
    EXPECT_EQ(edit->GetPopupMenu()->GetCaret(), 0);
    Release(onRow.x, onRow.y);
    // At least one activation is required, not exactly one.
    EXPECT_GE(editLog->Count(kNidItemActivated), 1);
    EXPECT_FALSE(edit->IsDropDownVisible());
}

}
}
