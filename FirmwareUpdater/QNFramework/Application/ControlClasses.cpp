/*
 * Binds each skin class name to the function that makes its stock control, along with a number
 * that identifies the row. The application walks this table in order and registers every name with
 * its control factory; a registration that fails raises an error carrying that row's number. One
 * control class can stand under several names: LListBoxItem under OverlayButton and ListBoxItem,
 * LCheckedListBox under CheckedListBox and ListBoxWithIcons, LComboBox and LCheckedComboBox under
 * two names each, and LPanel under ScrollChannel, ComboSlider.DropDownPanel and Panel. The rows
 * live in a static array, so the table is built once for the whole process and is never copied.
 */
#include "QNFramework/Application/ControlClasses.h"

#include "QNFramework/Controls/Button.h"
#include "QNFramework/Controls/CheckedComboBox.h"
#include "QNFramework/Controls/CheckedListBox.h"
#include "QNFramework/Controls/ComboBox.h"
#include "QNFramework/Controls/ComboMenu.h"
#include "QNFramework/Controls/ComboSlider.h"
#include "QNFramework/Controls/FileDropper.h"
#include "QNFramework/Controls/Knob.h"
#include "QNFramework/Controls/Label.h"
#include "QNFramework/Controls/LevelMeter.h"
#include "QNFramework/Controls/ListBox.h"
#include "QNFramework/Controls/MainMenu.h"
#include "QNFramework/Controls/MenuListBoxItem.h"
#include "QNFramework/Controls/MultiColumnListBox.h"
#include "QNFramework/Controls/NumericUpDown.h"
#include "QNFramework/Controls/Panel.h"
#include "QNFramework/Controls/ProgressBar.h"
#include "QNFramework/Controls/PopupMenu.h"
#include "QNFramework/Controls/ScrollBar.h"
#include "QNFramework/Controls/Slider.h"
#include "QNFramework/Controls/Splitter.h"
#include "QNFramework/Controls/StatusBar.h"
#include "QNFramework/Controls/TabControl.h"
#include "QNFramework/Controls/TextBox.h"
#include "QNFramework/Controls/ToolTip.h"
#include "QNFramework/Controls/TreeView.h"

namespace QN {
namespace {

// A row without a create function waits for its control; the factory gives a null child for it.
// Several names share a class (the list box under three names, the panel under three); the
// lower-case names are written so in the skins.
const ControlClassRow kControlClasses[] = {
    {94, L"Framework.Button", &CreateStockControl<LButton>},                     // LButton
    {97, L"Framework.OverlayButton", &CreateStockControl<LListBoxItem>},         // LListBoxItem
    {99, L"Framework.ListBox", &CreateStockControl<LListBox>},                  // LListBox
    {100, L"Framework.listboxNoScroll", &CreateStockControl<LListBox>},         // LListBox
    {101, L"Framework.ListBoxItem", &CreateStockControl<LListBoxItem>},         // LListBoxItem
    {102, L"Framework.CheckedListBox", &CreateStockControl<LCheckedListBox>},           // LCheckedListBox
    {103, L"Framework.CheckedListBoxItem", &CreateStockControl<LCheckedListBoxItem>},   // LCheckedListBoxItem
    {104, L"Framework.ListBoxWithIcons", &CreateStockControl<LCheckedListBox>},         // LCheckedListBox
    {105, L"Framework.listbox2ColumnSortable", &CreateStockControl<LMultiColumnListBox>}, // LMultiColumnListBox
    {106, L"Framework.ScrollBar", &CreateStockControl<LScrollbar>},           // LScrollbar
    {107, L"Framework.ScrollChannel", &CreateStockControl<LPanel>},           // LPanel
    {108, L"Framework.ComboBox", &CreateStockControl<LComboBox>}, // LComboBox
    {109, L"Framework.ComboTextBox", &CreateStockControl<LComboBox>}, // LComboBox
    {110, L"Framework.CheckedComboBox", &CreateStockControl<LCheckedComboBox>}, // LCheckedComboBox
    {111, L"Framework.ComboBoxWithIcons", &CreateStockControl<LCheckedComboBox>}, // LCheckedComboBox
    {112, L"Framework.ComboSlider", &CreateStockControl<LComboSlider>},       // LComboSlider
    {113, L"Framework.ComboSlider.DropDownPanel", &CreateStockControl<LPanel>}, // LPanel
    {114, L"Framework.Slider", &CreateStockControl<LSlider>},                 // LSlider
    {115, L"Framework.Knob", &CreateStockControl<LKnob>},                     // LKnob
    {116, L"Framework.TabControl", &CreateStockControl<LTabControl>},            // LTabControl
    {117, L"Framework.Label", &CreateStockControl<LLabel>},                     // LLabel
    {118, L"Framework.TextBox", &CreateStockControl<LTextBox>}, // LTextBox
    {119, L"Framework.NumericUpDown", &CreateStockControl<LNumericUpDown>},   // LNumericUpDown
    {120, L"Framework.Panel", &CreateStockControl<LPanel>},                   // LPanel
    {121, L"Framework.ToolTip", &CreateStockControl<LToolTip>},               // LToolTip
    {122, L"Framework.PopupMenu", &CreateStockControl<LPopupMenu>},               // LPopupMenu
    {123, L"Framework.MenuItem", &CreateStockControl<LMenuListBoxItem>},         // LMenuListBoxItem
    {124, L"Framework.ComboMenu", &CreateStockControl<LComboMenu>},               // LComboMenu
    {125, L"Framework.MainMenu", &CreateStockControl<LMainMenu>},                 // LMainMenu
    {126, L"Framework.FileDropper", &CreateStockControl<LFileDropper>},       // LFileDropper
    {127, L"Framework.StatusBar", &CreateStockControl<LStatusBar>},           // LStatusBar
    {128, L"Framework.SplitterH", &CreateStockControl<LSplitterH>},              // LSplitterH
    {129, L"Framework.SplitterV", &CreateStockControl<LSplitterV>},              // LSplitterV
    {130, L"Framework.LevelMeter", &CreateStockControl<LLevelMeter>},         // LLevelMeter
    {131, L"Framework.ProgressBar", &CreateStockControl<LProgressBar>},               // LProgressBar
    {132, L"Framework.TreeView", &CreateStockControl<LTreeView>},                 // LTreeView
    {133, L"Framework.TreeViewItem", &CreateStockControl<LTreeViewItem>},         // LTreeViewItem
};

}

// Hands out a read-only view of the table rather than a copy. The array has static storage, so the
// span stays valid for the whole process and every call sees the same rows in the same order.
// Registration follows that order, so reordering rows changes which name is registered first and
// which row number a failure reports.
std::span<const ControlClassRow> GetFrameworkControlClasses()
{
    // The array converts to a span implicitly; its length comes from the array itself, so a row
    // added to the table is picked up here with no other change.
    return kControlClasses;
}

}
