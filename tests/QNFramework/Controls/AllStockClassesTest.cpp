// Every class name a skin may use is registered with a create function, and one control of each
// of the 37 names, made by class name through the factory from one skin with the parts it needs,
// initialises, draws its look, is operated through its parts, and takes a click, a key and a
// value change. A name whose row has no function yet shows up as a
// missing control, by name.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ControlsTestHarness.h"
#include "QNFramework/Application/ControlClasses.h"
#include "QNFramework/Controls/CheckedComboBox.h"
#include "QNFramework/Controls/CheckedListBox.h"
#include "QNFramework/Controls/CheckedListBoxItem.h"
#include "QNFramework/Controls/ComboSlider.h"
#include "QNFramework/Controls/NumericUpDown.h"
#include "QNFramework/Controls/PopupMenu.h"
#include "QNFramework/Controls/Slider.h"
#include "QNFramework/Controls/TextBox.h"
#include "QNFramework/Renderer/RenderTestSupport.h"

namespace ControlsTest {
namespace {

// Each control gets a 60 x 40 cell. AllClassesSkin puts six cells to a row, 6 px apart across and
// 4 px apart down, so the 37 cells fill seven rows. The rightmost cell ends at 5 * 66 + 60 = 390
// and the last row ends at 6 * 44 + 40 = 304, both inside the 400 x 311 window that the drawing
// test renders into.
constexpr int kCellWidth = 60;
constexpr int kCellHeight = 40;

// The 37 names in the order they are registered.
const char* const kClassNames[] = {
    "Framework.Button",           "Framework.OverlayButton",      "Framework.ListBox",
    "Framework.listboxNoScroll",  "Framework.ListBoxItem",        "Framework.CheckedListBox",
    "Framework.CheckedListBoxItem", "Framework.ListBoxWithIcons", "Framework.listbox2ColumnSortable",
    "Framework.ScrollBar",        "Framework.ScrollChannel",      "Framework.ComboBox",
    "Framework.ComboTextBox",     "Framework.CheckedComboBox",    "Framework.ComboBoxWithIcons",
    "Framework.ComboSlider",      "Framework.ComboSlider.DropDownPanel", "Framework.Slider",
    "Framework.Knob",             "Framework.TabControl",         "Framework.Label",
    "Framework.TextBox",          "Framework.NumericUpDown",      "Framework.Panel",
    "Framework.ToolTip",          "Framework.PopupMenu",          "Framework.MenuItem",
    "Framework.ComboMenu",        "Framework.MainMenu",           "Framework.FileDropper",
    "Framework.StatusBar",        "Framework.SplitterH",          "Framework.SplitterV",
    "Framework.LevelMeter",       "Framework.ProgressBar",        "Framework.TreeView",
    "Framework.TreeViewItem",
};

// A list's row template of that class.
std::string Row(const std::string& itemClass, const std::string& extra = "")
{
    // The template is named templateItem, stretched to the list's client width (XSizeRel 1) and 14
    // px tall. Whatever extra holds goes inside its Skin, which is how a checked row or tree row
    // carries its own check box.
    return R"(<SubControl Class=")" + itemClass + R"(" Name="templateItem" XSizeToControl="Client" XSizeRel="1"
                XSizeAbs="0" YSizeAbs="14"><Skin Name="templateItem" LookList="Test.Button">)" + extra +
           "</Skin></SubControl>";
}

// A 10 x 10 button named checkBox. Checked rows, tree rows and checked combos each take one as a
// part.
std::string CheckBox()
{
    return R"(<SubControl Class="Framework.Button" Name="checkBox" XSizeAbs="10" YSizeAbs="10">
                <Skin Name="checkBox" LookList="Test.Button"/></SubControl>)";
}

// A slider's two markers, 10 x 10, at the start and 40 px along.
std::string Thumbs()
{
    // thumbStart sits at x 0 and thumbEnd at x 40. The slider drag in OperateThroughParts depends
    // on this 40 px span: a 20 px drag is expected to give 0.5.
    return R"(<SubControl Class="Framework.Button" Name="thumbStart" XSizeAbs="10" YSizeAbs="10">
                <Skin Name="thumbStart" LookList="Test.Button"/></SubControl>
              <SubControl Class="Framework.Button" Name="thumbEnd" XPositionAbs="40" XSizeAbs="10" YSizeAbs="10">
                <Skin Name="thumbEnd" LookList="Test.Button"/></SubControl>)";
}

// What a class needs inside it to work as its skins use it; nothing for the simple ones.
std::string PartsOf(const std::string& cls)
{
    // Each branch returns the parts for its class, and any class not named here gets none. Plain
    // lists get a row template of plain list items.
    if (cls == "Framework.ListBox" || cls == "Framework.listboxNoScroll")
        return Row("Framework.ListBoxItem");
    // Checked lists and icon lists share one row type, a checked item that holds its own check
    // box.
    if (cls == "Framework.CheckedListBox" || cls == "Framework.ListBoxWithIcons")
        return Row("Framework.CheckedListBoxItem", CheckBox());
    if (cls == "Framework.TreeView")
        return Row("Framework.TreeViewItem", CheckBox());
    if (cls == "Framework.CheckedListBoxItem" || cls == "Framework.TreeViewItem")
        return CheckBox();
    if (cls == "Framework.PopupMenu")
        return Row("Framework.MenuItem");
    // The popup menu sits just below the combo menu (YPositionRel 1) and carries a template of
    // menu item rows.
    if (cls == "Framework.ComboMenu")
        return R"(<SubControl Class="Framework.PopupMenu" Name="popupMenu" YPositionRel="1" XSizeAbs="60" YSizeAbs="40">
                <Skin Name="popupMenu" LookList="Test.Plain">)" + Row("Framework.MenuItem") + "</Skin></SubControl>";
    // The scroll channel's only part is its 10 x 10 thumb button.
    if (cls == "Framework.ScrollChannel")
        return R"(<SubControl Class="Framework.Button" Name="thumb" XSizeAbs="10" YSizeAbs="10">
                <Skin Name="thumb" LookList="Test.Button"/></SubControl>)";
    // The sortable two-column list is a 10 px header button with a 30 px no-scroll list under it,
    // starting at y 10.
    if (cls == "Framework.listbox2ColumnSortable")
        return R"(<SubControl Class="Framework.Button" Name="buttonColumnHeader1" XSizeAbs="60" YSizeAbs="10">
                <Skin Name="buttonColumnHeader1" LookList="Test.Button"/></SubControl>
              <SubControl Class="Framework.listboxNoScroll" Name="listboxNoScroll1" YPositionAbs="10" XSizeAbs="60"
                          YSizeAbs="30"><Skin Name="listboxNoScroll1" LookList="Test.Plain">)" +
               Row("Framework.ListBoxItem") + "</Skin></SubControl>";
    // Both combos get a list named listBox. The editable one also gets a 45 px text box named
    // textBox, which OperateThroughParts types into.
    if (cls == "Framework.ComboBox" || cls == "Framework.ComboTextBox")
        return R"(<SubControl Class="Framework.ListBox" Name="listBox" XSizeAbs="60" YSizeAbs="40">
                <Skin Name="listBox" LookList="Test.Plain">)" + Row("Framework.ListBoxItem") + "</Skin></SubControl>" +
               (cls == "Framework.ComboTextBox" ? R"(<SubControl Class="Framework.TextBox" Name="textBox" XSizeAbs="45"
                YSizeAbs="40"><Skin Name="textBox" LookList="Test.Button"/></SubControl>)" : "");
    // The checked combo holds a CheckedListBox and the icon combo a ListBoxWithIcons. Both use
    // checked rows and both get a check box of their own after the list.
    if (cls == "Framework.CheckedComboBox" || cls == "Framework.ComboBoxWithIcons")
        return R"(<SubControl Class=")" +
               std::string(cls == "Framework.CheckedComboBox" ? "Framework.CheckedListBox" : "Framework.ListBoxWithIcons") +
               R"(" Name="listBox" XSizeAbs="60" YSizeAbs="40"><Skin Name="listBox" LookList="Test.Plain">)" +
               Row("Framework.CheckedListBoxItem", CheckBox()) + "</Skin></SubControl>" + CheckBox();
    if (cls == "Framework.Slider")
        return Thumbs();
    // The drop-down panel opens below the combo slider with ClipToParent False, so it can draw
    // outside its owner's cell. The panel holds a slider with its two thumbs.
    if (cls == "Framework.ComboSlider")
        return R"(<SubControl Class="Framework.ComboSlider.DropDownPanel" Name="dropDownPanel" YPositionRel="1" XSizeAbs="60"
                YSizeAbs="20" ClipToParent="False"><Skin Name="dropDownPanel" LookList="Test.Plain">
                <SubControl Class="Framework.Slider" Name="slider" XSizeAbs="60" YSizeAbs="20">
                <Skin Name="slider" LookList="Test.Button">)" + Thumbs() + "</Skin></SubControl></Skin></SubControl>";
    // A 45 px text box, with two 15 x 20 arrow buttons stacked to its right.
    if (cls == "Framework.NumericUpDown")
        return R"(<SubControl Class="Framework.TextBox" Name="textBox" XSizeAbs="45" YSizeAbs="40">
                <Skin Name="textBox" LookList="Test.Button"/></SubControl>
              <SubControl Class="Framework.Button" Name="buttonUp" XPositionAbs="45" XSizeAbs="15" YSizeAbs="20">
                <Skin Name="buttonUp" LookList="Test.Button"/></SubControl>
              <SubControl Class="Framework.Button" Name="buttonDown" XPositionAbs="45" YPositionAbs="20" XSizeAbs="15"
                YSizeAbs="20"><Skin Name="buttonDown" LookList="Test.Button"/></SubControl>)";
    // Two 30 px tab buttons in a 10 px button holder, above a 30 px page holder with one page per
    // tab.
    if (cls == "Framework.TabControl")
        return R"(<SubControl Class="Framework.Panel" Name="buttonHolder" XSizeAbs="60" YSizeAbs="10">
                <Skin Name="buttonHolder" LookList="Test.Plain">
                  <SubControl Class="Framework.Button" Name="tab1" XSizeAbs="30" YSizeAbs="10"><Skin Name="tab1" LookList="Test.Button"/></SubControl>
                  <SubControl Class="Framework.Button" Name="tab2" XPositionAbs="30" XSizeAbs="30" YSizeAbs="10"><Skin Name="tab2" LookList="Test.Button"/></SubControl>
                </Skin></SubControl>
              <SubControl Class="Framework.Panel" Name="pageHolder" YPositionAbs="10" XSizeAbs="60" YSizeAbs="30">
                <Skin Name="pageHolder" LookList="Test.Plain">
                  <SubControl Class="Framework.Panel" Name="page1" XSizeAbs="60" YSizeAbs="30"><Skin Name="page1" LookList="Test.Plain"/></SubControl>
                  <SubControl Class="Framework.Panel" Name="page2" XSizeAbs="60" YSizeAbs="30"><Skin Name="page2" LookList="Test.Plain"/></SubControl>
                </Skin></SubControl>)";
    return "";
}

// Each name's control in a cell of its own: "c0", "c1", ... in registration order.
std::string AllClassesSkin()
{
    // The skin is built by appending one SubControl per name, in the order of kClassNames.
    std::string skin;
    for (size_t i = 0; i < std::size(kClassNames); ++i) {
        const std::string cls = kClassNames[i];
        const std::string name = "c" + std::to_string(i);
        // Cell placement example: index 7 is column 1, row 1, so it goes to x = 66 and y = 44.
        const int x = int(i % 6) * (kCellWidth + 6);
        const int y = int(i / 6) * (kCellHeight + 4);
        skin += R"(<SubControl Class=")" + cls + R"(" Name=")" + name + R"(" XPositionAbs=")" + std::to_string(x) +
                R"(" YPositionAbs=")" + std::to_string(y) + R"(" XSizeAbs=")" + std::to_string(kCellWidth) +
                R"(" YSizeAbs=")" + std::to_string(kCellHeight) + R"(">
          <Skin Name=")" + name + R"(" LookList="Test.Button">)" +
                (cls == "Framework.ScrollBar" ? "" : PartsOf(cls)) + "</Skin></SubControl>\n";
        // A scroll bar was given no parts above, so the last "<SubControl" in the skin is the
        // start of its own entry. The whole entry is replaced by ScrollBarSkin at the same
        // position, 15 px wide and the cell's height.
        if (cls == "Framework.ScrollBar")
            skin.replace(skin.rfind("<SubControl"), std::string::npos,
                         ScrollBarSkin(name, true,
                                       "XPositionAbs=\"" + std::to_string(x) + "\" YPositionAbs=\"" + std::to_string(y) +
                                           "\" XSizeAbs=\"15\" YSizeAbs=\"" + std::to_string(kCellHeight) + "\"") +
                             "\n");
    }
    return skin;
}

std::wstring Wide(const char* text)
{
    // Each char is widened on its own. That is only correct for plain ASCII text, which every name
    // in kClassNames is.
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

// The fixture adds per-class operation to the ControlsTest harness.
class AllStockClasses : public ControlsTest {
protected:
    // The classes made of parts, used as their owners use them: a combo opens its list and takes
    // an item from it, an editable one a typed text; a checked combo takes a check; the numeric
    // field steps with its arrow; a slider's thumb is dragged; a combo slider opens its panel and
    // follows its slider.
    void OperateThroughParts(const RCPtr<LControl>& control)
    {
        // The casts are tried in order, and the first that succeeds picks the branch, so a control
        // matching several types is handled by the earliest one.
        if (RCPtr<LComboBox> combo = RCPtr<LComboBox>::DynamicCast(control)) {
            const RCPtr<LListBox> list = combo->GetListBox();
            ASSERT_TRUE(list);
            for (const wchar_t* text : {L"one", L"two", L"three"})
                list->InsertItem(list->GetItemCount(), LListBox::MakeTextData(text));
            EXPECT_EQ(combo->ShowDropDown(true), S_OK);
            EXPECT_TRUE(combo->IsDropDownVisible());
            // Selecting and activating row 1 must do three things: select it in the combo, copy
            // its text "two", and close the drop-down.
            list->SelectItems(1, -1, true);
            list->ActivateItem(1);
            EXPECT_EQ(combo->GetSelectedIndex(), 1);
            EXPECT_EQ(combo->GetText(), WString(L"two"));
            EXPECT_FALSE(combo->IsDropDownVisible());
            if (const RCPtr<LTextBox> box = combo->GetTextBox()) {
                // The typed text differs in case from the item "three", so this expectation
                // requires the combo to match it to index 2 regardless of case.
                box->SetEditText(L"THREE", false);
                box->Validate();
                EXPECT_EQ(combo->GetSelectedIndex(), 2) << "the typed text selects its item";
            }
            if (RCPtr<LCheckedComboBox> checked = RCPtr<LCheckedComboBox>::DynamicCast(control)) {
                ASSERT_TRUE(checked->GetCheckedList() && checked->GetCheckBoxChild());
                const RCPtr<LCheckedListBoxItem> row = checked->GetCheckedList()->GetCheckedRowControl(0);
                ASSERT_TRUE(row && row->GetCheckBoxChild());
                // Checking the first row through its own check box must move the combo to a look
                // at or past kCheckedLookOffset.
                row->GetCheckBoxChild()->SetValue(1);
                EXPECT_GE(checked->GetCurrentLookIndex(), LCheckedComboBox::kCheckedLookOffset);
            }
        } else if (RCPtr<LNumericUpDown> field = RCPtr<LNumericUpDown>::DynamicCast(control)) {
            ASSERT_TRUE(field->GetTextBox() && field->GetUpButton() && field->GetDownButton());
            ASSERT_EQ(field->SetValueMapping(0, 100, 0), S_OK);
            field->SetValue(0);
            const PointT<int> up = CentreOf(field->GetUpButton());
            // One press and release on the up arrow must step the value from 0 to 1 under the 0 to
            // 100 mapping, and the text box must show it.
            Press(up.x, up.y);
            Release(up.x, up.y);
            EXPECT_EQ(field->MapNormalizedToValue(field->GetValue()), 1);
            EXPECT_EQ(field->GetTextBox()->GetText(), WString(L"1"));
        } else if (RCPtr<LComboSlider> comboSlider = RCPtr<LComboSlider>::DynamicCast(control)) {
            ASSERT_TRUE(comboSlider->GetSlider());
            EXPECT_EQ(comboSlider->ShowDropDown(true), S_OK);
            EXPECT_TRUE(comboSlider->IsDropDownVisible());
            // A value set on the panel's slider must come through as the combo slider's own value.
            comboSlider->GetSlider()->SetValue(0.25);
            EXPECT_EQ(comboSlider->GetValue(), 0.25);
            comboSlider->ShowDropDown(false);
        } else if (RCPtr<LSlider> slider = RCPtr<LSlider>::DynamicCast(control)) {
            ASSERT_TRUE(slider->GetThumb());
            slider->SetValue(0);
            RectT<double> thumb;
            slider->GetThumb()->GetRectInRootWindow(thumb);
            // The thumb is 10 x 10, so adding 5 grabs it at its centre. Moving 20 px along the 40
            // px track is expected to give 0.5.
            const int x = int(thumb.x) + 5, y = int(thumb.y) + 5;
            MoveTo(x, y);
            Press(x, y);
            MoveTo(x + 20, y);
            Release(x + 20, y);
            EXPECT_DOUBLE_EQ(slider->GetValue(), 0.5) << "half way along the 40 px track";
        }
    }
};

// A row without a create function gives a null child: a skin naming it gets no control there.
TEST_F(AllStockClasses, EveryRegisteredNameHasACreateFunction)
{
    const auto rows = GetFrameworkControlClasses();
    // Rows are compared with kClassNames by index, so both the count and the registration order
    // must match.
    ASSERT_EQ(rows.size(), std::size(kClassNames));
    std::vector<std::wstring> missing;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(std::wstring(rows[i].className), Wide(kClassNames[i])) << "row " << i;
        // Every row without a create function is collected, so one failure names all of them
        // together.
        if (!rows[i].create)
            missing.push_back(rows[i].className);
    }
    std::wstring list;
    for (const std::wstring& name : missing)
        list += L" " + name;
    // Converting wchar_t to char one by one is enough for these ASCII names.
    EXPECT_TRUE(missing.empty()) << "without a create function:" << std::string(list.begin(), list.end());
}

TEST_F(AllStockClasses, OneOfEachNameIsMadeDrawnAndOperated)
{
    // The scroll bar skin needs its own look lists in addition to the test's shared looks.
    UseSkin(AllClassesSkin(), kScrollBarLookLists);
    std::vector<std::string> missing;
    std::vector<std::string> blank;
    RenderTest::Window out(400, 311);
    for (size_t i = 0; i < std::size(kClassNames); ++i) {
        SCOPED_TRACE(kClassNames[i]);
        const std::wstring name = L"c" + std::to_wstring(i);
        // Made by class name through the factory, as a skin makes it.
        RCPtr<LControl> control = Create(name.c_str());
        if (!control) {
            missing.push_back(kClassNames[i]);
            continue;
        }
        // The create function drops Initialize's result: a control that lacks its parts is made
        // all the same, and fails only later. A second one, initialised again, reports it.
        if (RCPtr<LControl> probe = Create(name.c_str())) {
            const QNRESULT initialized = probe->Initialize();
            EXPECT_TRUE(QN_SUCCEEDED(initialized)) << "Initialize gave " << initialized;
            probe->Close();
        }
        OperateThroughParts(control);
        // Some classes start hidden until their owner opens them; a menu opens with an item.
        if (RCPtr<LPopupMenu> popup = RCPtr<LPopupMenu>::DynamicCast(control)) {
            RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
            menu->InsertNewItem(0, L"Item", L"NID_TEST_ITEM", true, false);
            popup->SetMenu(menu);
        }
        // Shown only after being operated, so the drop-downs opened above have already been closed
        // where the code closes them.
        control->SetVisible(true);

        out.StartWhole();
        RCPtrArray<LControl, 1, 0> unclipped;
        // A control drawn over its parent (a menu) is drawn in the pass for such controls.
        control->Draw(RCPtr<LRenderer>(out.renderer.Get()), out.context->dirtyRegion, unclipped,
                      !control->ClipsToParent());
        out.Finish();
        const RectT<int> rect = control->GetRect().ToIntRect();
        bool painted = false;
        // The scan covers the control's rectangle clipped to the window and stops at the first
        // pixel showing 0xFF2F8CFF. Such a pixel counts as its look being drawn.
        for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, 311) && !painted; ++y)
            for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, 400) && !painted; ++x)
                painted = out.Shown(x, y) == 0xFF2F8CFFu;
        if (!painted)
            blank.push_back(kClassNames[i]);

        // A click, a key and a value change reach it without harm.
        const PointT<int> at = CentreOf(control);
        MoveTo(at.x, at.y);
        Press(at.x, at.y);
        Release(at.x, at.y);
        control->SetFocus(true);
        control->OnKey(KeyDown(0x28));
        control->OnKey(KeyDown(0x0D));
        // Whatever the control does with 0.75, its value must stay within 0 to 1.
        control->SetValue(0.75);
        EXPECT_GE(control->GetValue(), 0.0);
        EXPECT_LE(control->GetValue(), 1.0);
        Idle(50);
        // (395, 305) lies beyond every cell, since no cell reaches past x 390. This takes the
        // pointer off the control before it closes.
        MoveTo(395, 305);
        control->Close();
        Idle(50);
    }
    // Joins the collected names so one failure message lists every offending class.
    auto join = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += " " + name;
        return text;
    };
    // Missing and blank classes are reported after the loop, so a single run names all of them.
    EXPECT_TRUE(missing.empty()) << "no control made for:" << join(missing);
    EXPECT_TRUE(blank.empty()) << "nothing of its look drawn by:" << join(blank);
}

}
}
