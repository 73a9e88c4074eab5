/*
 * Shows a menu descriptor as rows of a checked list box and opens sub-menus as child popups, so
 * each sub-menu's parent control is the popup it came from. SetMenu takes a copy of the
 * descriptor, BuildShortcutTexts fills in shortcut labels from the hot-key tables, and
 * UpdateLayout sizes the rows, the height and the width. A pointer resting on a row that has
 * children arms a delay, checked in OnIdle, that opens the sub-menu; Left, Right and Escape move
 * through the chain. Activating a leaf sends its notification id to the notification target and,
 * when mClosesItself is set, closes the chain from the top popup. Each child copies its parent's
 * target, its close flag and its item updater.
 */
#include "QNFramework/Controls/PopupMenu.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/Look.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Controls/ComboMenu.h"
#include "QNFramework/Controls/Label.h"
#include "QNFramework/Controls/MenuListBoxItem.h"
#include "QNFramework/Renderer/MeasurementRenderer.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/System/KeyCode.h"
#include "QNFramework/System/LayoutDescriptor.h"

namespace QN {
namespace {

constexpr std::uint32_t kKeyLeft = KeyCode::Pressed(VirtualKey::Left).code;
constexpr std::uint32_t kKeyRight = KeyCode::Pressed(VirtualKey::Right).code;
constexpr std::uint32_t kKeyEscape = KeyCode::Pressed(VirtualKey::Escape).code;

// An item with at least one child item is treated as a sub-menu; a null item is not.
bool HasChildItems(const RCPtr<LMenuItemDescriptor>& item)
{
    return item && item->GetItemCount() != 0;
}

// The activation record names the menu that holds the chosen row as an item; a top-level menu
// is copied into an item of its own, so that a receiver finds the row in the record of every
// popup, a sub-menu's or not.
RCPtr<LMenuItemDescriptor> CloneAsItem(const RCPtr<LMenuDescriptor>& menu)
{
    if (const RCPtr<LMenuItemDescriptor> item = RCPtr<LMenuItemDescriptor>::DynamicCast(menu))
        return item->Clone();
    // Null items of the menu are skipped, so the copy holds only the non-null ones.
    const RCPtr<LMenuItemDescriptor> copy = LMenuItemDescriptor::Create(WString(), WString(), true, false);
    for (int i = 0; i < menu->GetItemCount(); ++i)
        if (const RCPtr<LMenuItemDescriptor> item = menu->GetItem(i))
            copy->InsertItem(copy->GetItemCount(), item->Clone());
    return copy;
}

int RightEdge(const RCPtr<LControl>& part)
{
    if (!part)
        return 0;
    const RectT<double>& rect = part->GetRect();
    // Truncated to int: x 10.6 with width 20 gives 30.
    return int(rect.x + rect.width);
}

}

LPopupMenu* LPopupMenu::GetParentPopup() const
{
    return dynamic_cast<LPopupMenu*>(GetParent());
}

RCPtr<LMenuItemDescriptor> LPopupMenu::GetMenuItem(int index) const
{
    return mMenu ? mMenu->GetItem(index) : nullptr;
}

QNRESULT LPopupMenu::Initialize()
{
    // Any failure of the base is reported as E_FAIL.
    if (QN_FAILED(LCheckedListBox::Initialize()))
        return E_FAIL;
    LNotificationHandler<LPopupMenu>& handlers = OpenLevelHandlers();
    ApplyDefaultSizeLimits();
    SetFocusBoundary(true);
    SetDropDownMode(true);
    SetCheckBoxesPassive(true);
    // Rows made before the handler existed still report their hover.
    for (const RCPtr<LListBoxItem>& row : mRows)
        if (row)
            handlers.AddHandler(&LPopupMenu::OnItemHoverChanged, RCPtr<LNotificationDistributor>(row.Get()),
                                L"NID_HOVER_CONDITION_CHANGE");
    const RCPtr<LStringTable> table = GetStringTable();
    // Without a string table the popup stays without a menu and returns S_FALSE.
    if (!table)
        return S_FALSE;
    Array<StringTablePair> pairs;
    table->GetAllStrings(pairs);
    return SetMenu(LMenuDescriptor::CreateFromStringTable(pairs));
}

QNRESULT LPopupMenu::PostInitialize()
{
    SetClipToParent(false);
    SetVisible(false);
    ApplyDefaultSizeLimits();
    return S_OK;
}

void LPopupMenu::ApplyDefaultSizeLimits()
{
    // -1 marks the margins as not yet measured; UpdateLayout measures them again when they are
    // negative.
    mMargins = -1;
    const RCPtr<LControlDescriptor> descriptor = GetDescriptor();
    const RCPtr<LLayoutDescriptor> skin = descriptor ? descriptor->GetLayout() : nullptr;
    if (!skin || !GetLayout())
        return;
    // A skin that leaves a minimum open would let a menu of short labels shrink below the width
    // it was drawn for, and an empty one vanish: the popup keeps its width and one row's height.
    RectT<double> client;
    GetClientRect(client);
    // The width floor is the present width. The height floor is one row plus the frame: a row of
    // 20 with rect height 100 and client height 96 gives 24.
    const double floor[2] = {GetRect().width, double(GetRowHeight()) + double(int(GetRect().height - client.height))};
    for (int axis = 0; axis < 2; ++axis) {
        LSizeLimitRule minimum, maximum;
        // An axis is left alone when the skin gives no limits or sets both abs values to nonzero.
        if (QN_FAILED(skin->GetSizeLimits(axis, minimum, maximum)) || (minimum.abs != 0 && maximum.abs != 0))
            continue;
        // Only a minimum that is relative to the control itself, with zero rel and zero abs,
        // counts as open; the maximum is always passed back unchanged.
        const bool open = minimum.toControl == SizeLimitKind::Self && minimum.rel == 0 && minimum.abs == 0;
        if (open && floor[axis] > 0)
            minimum = LSizeLimitRule{SizeLimitKind::Self, WString(), 0, floor[axis]};
        SetAxisSizeLimits(axis, minimum, maximum);
    }
}

QNRESULT LPopupMenu::ApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    const QNRESULT result = LCheckedListBox::ApplyControlDescriptor(descriptor);
    if (QN_SUCCEEDED(result) && mMenu) {
        // Applying a descriptor again clears the selection and rebuilds the rows of the current
        // menu.
        DeselectAllItems();
        UpdateLayout();
    }
    return result;
}

QNRESULT LPopupMenu::CreateItemControls()
{
    const QNRESULT result = LCheckedListBox::CreateItemControls();
    // Before Initialize the popup hears no rows: its Initialize subscribes the rows made by then.
    if (LevelHandlers() && !mRows.empty() && mRows.back())
        LevelHandlers()->AddHandler(&LPopupMenu::OnItemHoverChanged,
                                    RCPtr<LNotificationDistributor>(mRows.back().Get()), L"NID_HOVER_CONDITION_CHANGE");
    return result;
}

int LPopupMenu::GetItemsHeight() const
{
    // Items are counted, not row controls: rows never shrink, so a shortened menu would stay tall.
    const int items = GetItemCount();
    // Capping the separators at the item count keeps the count of ordinary rows from going below
    // 0.
    const int separators = std::min(mSeparatorCount, items);
    // Rows and separators as tall as an int, which a skin may ask for, stop the sum there.
    const long long height = static_cast<long long>(items - separators) * GetRowHeight() +
                             static_cast<long long>(mSeparatorHeight) * separators;
    // Three items with one separator, rows 20 high and separators 8 high, give 2*20 + 8 = 48.
    return static_cast<int>(std::clamp<long long>(height, INT_MIN, INT_MAX));
}

bool LPopupMenu::IsItemSelectable(int index) const
{
    const RCPtr<LMenuItemDescriptor> item = GetMenuItem(index);
    // Separators, disabled items and missing indexes cannot be selected.
    return item && item->enabled && !item->separator;
}

QNRESULT LPopupMenu::SetMenu(const RCPtr<LMenuDescriptor>& menu)
{
    if (!menu)
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    // The open sub-menu shows an item of the old tree, so it is closed before the tree is
    // replaced.
    CloseSubMenu();
    mMenu = CloneAsItem(menu);
    BuildShortcutTexts(mMenu);
    return UpdateLayout();
}

QNRESULT LPopupMenu::SetNotificationTarget(const RCPtr<LNotificationQueue>& queue)
{
    if (!queue)
        return E_INVALIDARG;
    // The target can be set only once; a second call returns E_FAIL and keeps the first.
    if (mExplicitTarget)
        return E_FAIL;
    mExplicitTarget = queue->GetPostingReceiver();
    // Shortcut lookup depends on the target, so the texts and the width are rebuilt.
    if (mMenu) {
        BuildShortcutTexts(mMenu);
        UpdateLayout();
    }
    return S_OK;
}

RCPtr<LNotificationReceiver> LPopupMenu::GetNotificationTarget() const
{
    if (mExplicitTarget)
        return mExplicitTarget;
    // Without an explicit target this is the nearest ancestor that is not a popup, so a sub-menu
    // reaches the same owner as its top menu.
    for (LControl* up = GetParent(); up; up = up->GetParent())
        if (!dynamic_cast<LPopupMenu*>(up))
            return RCPtr<LNotificationReceiver>(up);
    return nullptr;
}

QNRESULT LPopupMenu::BuildShortcutTexts(const RCPtr<LMenuDescriptor>& menu)
{
    const RCPtr<LNotificationReceiver> target = GetNotificationTarget();
    if (!menu || !target)
        return E_FAIL;
    const RCPtr<LRootWindow> ownRoot = GetRootWindow();
    if (mExplicitTarget && !ownRoot)
        return E_FAIL;
    RCPtr<LControl> owner;
    RCPtr<LRootWindow> rootSource;
    // With an implicit target, lookup uses the owner, then the owner's root window. With an
    // explicit target, the root window is used only when its posting receiver is that target. The
    // global table comes last in both cases.
    if (!mExplicitTarget) {
        owner = RCPtr<LControl>::DynamicCast(target);
        rootSource = owner ? owner->GetRootWindow() : nullptr;
    } else if (ownRoot && ownRoot->GetPostingReceiver() == mExplicitTarget) {
        rootSource = ownRoot;
    }
    const RCPtr<LGlobalHotKeyManager> global = GetControlServices().GetGlobalHotKeys();
    for (int i = 0; i < menu->GetItemCount(); ++i) {
        const RCPtr<LMenuItemDescriptor> item = menu->GetItem(i);
        if (!item)
            continue;
        if (HasChildItems(item)) {
            BuildShortcutTexts(item);
            continue;
        }
        // Items that already have a shortcut text, or have no notification id, are skipped, so a
        // text filled once is never replaced here.
        if (!item->hotKeyText.IsEmpty() || item->notificationId.IsEmpty())
            continue;
        const wchar_t* nid = item->notificationId.GetBuffer();
        if (owner && owner->HasHotKey(nid))
            item->hotKeyText = KeyCode::GetDisplayText(owner->GetHotKey(nid));
        else if (rootSource && rootSource->GetHotKeys() && rootSource->GetHotKeys()->GetHotKeys().HasHotKey(nid))
            item->hotKeyText = KeyCode::GetDisplayText(rootSource->GetHotKeys()->GetHotKeys().GetHotKey(nid));
        else if (global && global->GetHotKeys().HasHotKey(nid))
            item->hotKeyText = KeyCode::GetDisplayText(global->GetHotKeys().GetHotKey(nid));
    }
    return S_OK;
}

QNRESULT LPopupMenu::UpdateLayout()
{
    if (!mMenu)
        return S_OK;
    RCPtr<LControl> self(this);
    SetItemCount(mMenu->GetItemCount());
    if (mRows.empty() || !mRows.back())
        return S_FALSE;
    const RCPtr<LMenuListBoxItem> last = RCPtr<LMenuListBoxItem>::DynamicCast(mRows.back());
    // Measured once, from the last row: the check box's right edge, plus 20, plus the room to the
    // right of the shortcut label. A check box ending at 24, in a row 200 wide whose label ends at
    // 190, gives 24 + 20 + 10 = 54.
    if (mMargins < 0) {
        // A row without its check box or shortcut label counts those parts as 0 wide.
        const RCPtr<LLabel> hotKey = last ? last->GetHotKeyLabel() : nullptr;
        const int checkRight = last ? RightEdge(last->GetCheckBoxChild()) : 0;
        const int hotKeyMargin = hotKey ? int(mRows.back()->GetRect().width - double(RightEdge(hotKey))) : 0;
        mMargins = checkRight + 20 + hotKeyMargin;
    }
    {
        // The last row briefly becomes an empty separator so its height can be measured; its text
        // and flag are then restored.
        const RCPtr<LListBoxItem> row = mRows.back();
        const WString text = row->GetText();
        const bool wasSeparator = row->IsSeparator();
        row->SetSeparator(true);
        row->ChangeText(L"");
        row->UpdatePlacement();
        mSeparatorHeight = int(row->GetRect().height);
        row->SetSeparator(wasSeparator);
        row->ChangeText(text);
    }
    mSeparatorCount = 0;
    int widest = 0;
    for (int i = 0; i < mMenu->GetItemCount(); ++i) {
        const RCPtr<LMenuItemDescriptor> item = mMenu->GetItem(i);
        if (!item)
            continue;
        SetItem(i, item, 0, HasChildItems(item), item->separator);
        SetItemChecked(i, item->checked);
        if (item->separator)
            ++mSeparatorCount;
        // The widest label plus shortcut over all items sets the popup's width.
        widest = std::max(widest, MeasureItemWidth(i));
    }
    // The height comes from the item count, not from the number of row controls.
    SetClientHeight(GetItemsHeight());
    SetWidestItemWidth(widest);
    RefreshRows(0);
    return S_OK;
}

int LPopupMenu::MeasureItemWidth(int index)
{
    const RCPtr<LMenuItemDescriptor> item = GetMenuItem(index);
    if (!item || mRows.empty() || !mRows.back())
        return 0;
    const RCPtr<LMeasurementRenderer> renderer = GetMeasurementRenderer();
    // With no renderer to measure text, an item is as wide as the margins alone.
    if (!renderer)
        return std::max(mMargins, 0);
    RectT<float> label;
    renderer->MeasureText(label, item->label, mRows.back()->GetFont());
    float shortcut = 0;
    if (!item->hotKeyText.IsEmpty()) {
        const RCPtr<LMenuListBoxItem> row = RCPtr<LMenuListBoxItem>::DynamicCast(mRows.back());
        const RCPtr<LLabel> hotKey = row ? row->GetHotKeyLabel() : nullptr;
        RectT<float> measured;
        renderer->MeasureText(measured, item->hotKeyText, hotKey ? hotKey->GetFont() : mRows.back()->GetFont());
        shortcut = measured.width;
    }
    // Margins of 54, a label of 80.4 and a shortcut of 30.3 give 54 + 111 = 165.
    return std::max(mMargins, 0) + int(std::lround(label.width + shortcut));
}

QNRESULT LPopupMenu::UpdateItemControl(int index, int& row)
{
    const QNRESULT result = LCheckedListBox::UpdateItemControl(index, row);
    if (row < 0 || row >= GetRowCount())
        return result;
    const RCPtr<LMenuListBoxItem> control = RCPtr<LMenuListBoxItem>::DynamicCast(GetRowControl(row));
    if (!control)
        return result;
    const RCPtr<LMenuItemDescriptor> item = GetMenuItem(index);
    const RCPtr<LLabel> hotKey = control->GetHotKeyLabel();
    // A row showing an index past the menu's end is blanked and disabled.
    if (!item || index >= GetItemCount()) {
        if (hotKey)
            hotKey->ChangeText(L"");
        control->SetEnabled(false);
        control->SetItemLook(0, true);
        control->SetCheckBoxLook(0, true);
        return result;
    }
    if (item->separator)
        control->ChangeText(L"");
    // Separators stay enabled; every other row follows its item's enabled flag.
    control->SetEnabled(item->separator || item->enabled);
    const bool hovered = (control->GetConditions() & CONDITION_HOVER_FLAG) != 0;
    // A checked row takes look 8 while hovered and 7 otherwise; an unchecked row takes 0.
    control->SetCheckBoxLook(item->checked ? (hovered ? 8 : 7) : 0, true);
    if (hotKey) {
        hotKey->ChangeText(item->hotKeyText);
        control->UpdateLook();
        // The shortcut takes the row's ink, so that it follows the highlight with the label.
        if (const RCPtr<LLook> look = control->GetLook(-1))
            if (const RCPtr<LVisualPart> ink = look->GetTextForegroundPart())
                hotKey->SetLookVisualPart(ink, -1);
    }
    return result;
}

void LPopupMenu::SelectOnly(int index)
{
    if (index >= 0 && index < GetItemCount())
        SelectItems(index, index, true);
}

void LPopupMenu::StartHoverDelay()
{
    // Restarting moves the start time forward, but idle notifications are started only once per
    // arming.
    mHoverTimerStart = GetApplicationServices().GetMilliseconds();
    if (!mHoverTimerArmed) {
        mHoverTimerArmed = true;
        StartIdleNotifications();
    }
}

void LPopupMenu::CancelHoverDelay()
{
    if (!mHoverTimerArmed)
        return;
    mHoverTimerArmed = false;
    // Undoes StartHoverDelay's idle notifications, only when a delay is armed.
    StopIdleNotifications();
}

void LPopupMenu::OnSelectionChanged()
{
    RCPtr<LControl> self(this);
    const RCPtr<LMenuItemDescriptor> item = GetMenuItem(GetCaret());
    if (!item)
        return;
    // In a sub-menu, the parent's row for this sub-menu is selected again and the parent's delay
    // is cancelled, so the parent does not close this popup.
    if (LPopupMenu* parent = GetParentPopup()) {
        if (parent->mOpenSubMenuItem) {
            for (int i = parent->GetItemCount() - 1; i >= 0; --i)
                if (parent->GetMenuItem(i) == parent->mOpenSubMenuItem) {
                    if (!parent->IsItemSelected(i) || parent->GetSelectedCount() != 1)
                        parent->SelectOnly(i);
                    break;
                }
        }
        parent->CancelHoverDelay();
    }
    // On a leaf row with a sub-menu open, the delay starts; OnIdle then closes the sub-menu and
    // opens none, since the caret has no children.
    if (!HasChildItems(item)) {
        if (mOpenSubMenu)
            StartHoverDelay();
        return;
    }
    // The row whose sub-menu is already open needs no delay.
    if (item == mOpenSubMenuItem) {
        CancelHoverDelay();
        return;
    }
    // Keys reach here too; only a pointer resting on the row arms the delay.
    const RCPtr<LRootWindow> root = GetRootWindow();
    const int row = GetRowOfItem(GetCaret());
    const RCPtr<LListBoxItem> control = row >= 0 ? GetRowControl(row) : nullptr;
    if (!root || !control)
        return;
    PointT<int> pointer;
    root->GetCursorPos(pointer);
    RectT<double> rect;
    control->GetRectInRootWindow(rect);
    // The pointer and the row are compared in root-window coordinates, with the right and bottom
    // edges excluded.
    if (pointer.x >= rect.x && pointer.y >= rect.y && pointer.x < rect.x + rect.width &&
        pointer.y < rect.y + rect.height)
        StartHoverDelay();
}

void LPopupMenu::OnIdle()
{
    LCheckedListBox::OnIdle();
    if (!mHoverTimerArmed)
        return;
    // Unsigned: the millisecond clock wraps.
    if (std::uint32_t(GetApplicationServices().GetMilliseconds() - mHoverTimerStart) <= kHoverDelayMs)
        return;
    RCPtr<LControl> self(this);
    CancelHoverDelay();
    CloseSubMenu();
    const int caret = GetCaret();
    // Once the delay expires, any open sub-menu is closed and the caret's sub-menu is opened if it
    // has children.
    if (HasChildItems(GetMenuItem(caret)))
        OpenSubMenu(caret);
}

QNRESULT LPopupMenu::OpenSubMenu(int index)
{
    const RCPtr<LMenuItemDescriptor> item = GetMenuItem(index);
    if (!HasChildItems(item))
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    // Only one sub-menu is open at a time.
    CloseSubMenu();
    const RCPtr<LControlFactory> factory = GetControlServices().GetControlFactory();
    const RCPtr<LRootWindow> root = GetRootWindow();
    if (!factory || !GetDescriptor() || !root)
        return E_FAIL;
    // The child is built from a copy of this popup's descriptor with a new layout, named
    // "submenu".
    const RCPtr<LControlDescriptor> clone =
        factory->CloneControlDescriptor(GetDescriptor(), LLayoutDescriptor::Create(), L"submenu");
    ClosePendingChildren();
    RCPtr<LControl> made;
    CreateControl(factory, made, self, clone);
    const RCPtr<LPopupMenu> child = RCPtr<LPopupMenu>::DynamicCast(made);
    if (!child) {
        // A control that is not a popup is removed again and the call fails.
        if (made)
            RemoveChildControl(made);
        return E_FAIL;
    }
    mOpenSubMenu = child;
    mOpenSubMenuItem = item;
    // The chain's target, close flag and item updater pass to the child before it builds its rows
    // from the parent's item.
    child->mExplicitTarget = mExplicitTarget;
    child->mClosesItself = mClosesItself;
    child->mItemUpdater = mItemUpdater;
    child->AttachToParentItem(index);

    const RectT<double> rowRect = GetItemRect(index);
    const RectT<int> client = root->GetClientRectOnScreen();
    const int W = client.width;
    const int H = client.height;
    const int w = int(child->GetRect().width);
    const int h = int(child->GetRect().height);
    PointT<double> origin;
    GetPositionInRootWindow(origin);
    const int px = int(origin.x);
    const int py = int(origin.y);
    const int rowRight = int(rowRect.x + rowRect.width);
    int x = rowRight;
    // The sub-menu opens right of the row and flips left when it would pass the window's right
    // edge. With a window 800 wide, px 600, a row ending at 150 and a child 120 wide, 870 > 800
    // gives x = -120. If flipping would pass the left edge, it goes back to the right.
    if (px + x + w > W)
        x = -w;
    if (px + x < 0)
        x = rowRight;
    int y = int(rowRect.y);
    // A sub-menu too low is lifted so its bottom meets the window's bottom, then kept from going
    // above the top.
    if (py + y + h > H)
        y = H - py - h;
    if (py + y < 0)
        y = 0;
    for (int axis = 0; axis < 2; ++axis) {
        LPlacementRule position;
        LSizeRule size;
        if (child->GetLayout())
            child->GetLayout()->GetAxisPlacement(axis, position, size);
        // The position becomes an absolute offset in this popup's coordinates.
        position.rel = 0;
        position.abs = axis == 0 ? x : y;
        child->SetAxisPlacement(axis, position, size);
    }
    child->SetVisible(true);
    return S_OK;
}

QNRESULT LPopupMenu::AttachToParentItem(int index)
{
    LPopupMenu* parent = GetParentPopup();
    if (!parent || index < 0 || index >= parent->GetItemCount())
        return E_INVALIDARG;
    const RCPtr<LMenuItemDescriptor> item = parent->GetMenuItem(index);
    if (!HasChildItems(item))
        return E_INVALIDARG;
    CloseSubMenu();
    // The parent's item itself: a state written here shows in the parent's tree.
    mMenu = item;
    BuildShortcutTexts(mMenu);
    return UpdateLayout();
}

void LPopupMenu::CloseSubMenu()
{
    CancelHoverDelay();
    if (const RCPtr<LPopupMenu> child = mOpenSubMenu) {
        // Makes the next SetFocus skip closing the chain while focus comes back from the child.
        mFocusReturning = true;
        // Closes from the deepest sub-menu upwards before hiding and removing this one.
        child->CloseSubMenu();
        child->SetVisible(false);
        mOpenSubMenu = nullptr;
        RemoveChildControl(child);
    }
    mOpenSubMenuItem = nullptr;
}

void LPopupMenu::CloseMenuChain()
{
    RCPtr<LControl> self(this);
    // Set on each popup from this one to the top, so focus and visibility changes during the
    // teardown do not start a second close.
    mClosing = true;
    if (LPopupMenu* parent = GetParentPopup()) {
        RCPtr<LPopupMenu>(parent)->CloseMenuChain();
        return;
    }
    CancelHoverDelay();
    CloseSubMenu();
    // Only the top popup removes itself from its parent; the sub-menus go with it through
    // CloseSubMenu.
    if (LControl* parent = GetParent())
        RCPtr<LControl>(parent)->RemoveChildControl(self);
}

QNRESULT LPopupMenu::SetFocus(bool forward)
{
    RCPtr<LControl> self(this);
    // A self-closing popup that already holds the focus closes its chain on SetFocus, unless the
    // focus is returning from a sub-menu.
    if ((HasFocus() || ContainsFocus()) && !mFocusReturning && mClosesItself && !mClosing)
        CloseMenuChain();
    mFocusReturning = false;
    return LCheckedListBox::SetFocus(forward);
}

void LPopupMenu::OnConditionsChange(const RCPtr<LConditionsParam>& param)
{
    LCheckedListBox::OnConditionsChange(param);
    if (!param)
        return;
    RCPtr<LControl> self(this);
    const bool topLevel = !GetParentPopup();
    // A visible top popup that loses the focus closes the chain, unless it is already closing.
    if (param->Lost(CONDITION_HAS_FOCUS | CONDITION_CONTAINS_FOCUS) && topLevel && IsVisible(false) && mClosesItself &&
        !mClosing) {
        CloseMenuChain();
        return;
    }
    if (param->Gained(CONDITION_VISIBLE))
        RefreshItemStates();
    else if (param->Lost(CONDITION_VISIBLE) && topLevel)
        CloseSubMenu();
}

void LPopupMenu::RefreshItemStates()
{
    // The updater is taken from the owner on first use and kept afterwards.
    if (!mItemUpdater) {
        if (const RCPtr<LControl> owner = RCPtr<LControl>::DynamicCast(GetNotificationTarget()))
            mItemUpdater = owner->GetMenuItemUpdater();
    }
    const RCPtr<LMenuItemUpdater> updater = mItemUpdater;
    const RCPtr<LMenuDescriptor> menu = mMenu;
    if (!updater || !menu)
        return;
    DeselectAllItems();
    // Separators and sub-menu rows are skipped; the whole pass stops if the updater has no
    // control.
    for (int i = menu->GetItemCount() - 1; i >= 0; --i) {
        const RCPtr<LMenuItemDescriptor> item = menu->GetItem(i);
        if (!item || item->separator || HasChildItems(item))
            continue;
        LMenuItemInfo info;
        menu->GetItemInfo(unsigned(i), info);
        LControl* control = updater->GetControl();
        if (!control)
            return;
        RCPtr<LControl>(control)->UpdateMenuItem(menu, i, item->notificationId, info);
        ApplyItemInfo(i, info);
    }
}

QNRESULT LPopupMenu::ApplyItemInfo(int index, const LMenuItemInfo& info)
{
    const RCPtr<LMenuItemDescriptor> item = GetMenuItem(index);
    if (!item || index >= GetItemCount())
        return E_INVALIDARG;
    // S_FALSE when nothing differs.
    if (info.enabled == item->enabled && info.checked == item->checked && info.label == item->label)
        return S_FALSE;
    // A separator's enabled flag never changes, and only leaf items take a checked state.
    if (!item->separator)
        item->enabled = info.enabled;
    if (!item->separator && !HasChildItems(item)) {
        item->checked = info.checked;
        SetItemChecked(index, info.checked);
    }
    if (info.label != item->label) {
        item->label = info.label;
        // A new label can change the widest row, so the whole layout is rebuilt.
        UpdateLayout();
    }
    UpdateItemControl(index);
    return S_OK;
}

QNRESULT LPopupMenu::OnKeyHook(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return kKeyPassedOn;
    RCPtr<LControl> self(this);
    switch (key->keyCode.code) {
    case kKeyLeft:
        // Left closes this sub-menu through its parent; in a top popup it changes nothing, but the
        // key is still taken.
        if (LPopupMenu* parent = GetParentPopup())
            RCPtr<LPopupMenu>(parent)->CloseSubMenu();
        return kKeyTaken;
    case kKeyRight: {
        const int caret = GetCaret();
        // Right is passed on unless the caret's row has children; otherwise that sub-menu opens
        // with its first row selected.
        if (!HasChildItems(GetMenuItem(caret)))
            return kKeyPassedOn;
        OpenSubMenu(caret);
        if (const RCPtr<LPopupMenu> child = mOpenSubMenu)
            child->SelectOnly(0);
        return kKeyTaken;
    }
    case kKeyEscape:
        // Escape is always taken, even when the popup does not close itself.
        if (mClosesItself && !mClosing)
            CloseMenuChain();
        return kKeyTaken;
    default:
        return LCheckedListBox::OnKeyHook(key);
    }
}

void LPopupMenu::OnItemActivated()
{
    RCPtr<LControl> self(this);
    const int caret = GetCaret();
    const RCPtr<LMenuItemDescriptor> item = GetMenuItem(caret);
    if (!item)
        return;
    if (!HasChildItems(item)) {
        ActivateItem(item);
        return;
    }
    // Activating a sub-menu row opens it, unless it is already open.
    if (item != mOpenSubMenuItem) {
        OpenSubMenu(caret);
        if (const RCPtr<LPopupMenu> child = mOpenSubMenu)
            child->SelectOnly(0);
    }
}

QNRESULT LPopupMenu::ActivateItem(const RCPtr<LMenuItemDescriptor>& item)
{
    if (!item)
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    // The nearest ancestor that keeps the menu's focus restores the earlier focus before the
    // notification goes out.
    for (LControl* up = GetParent(); up; up = up->GetParent())
        if (auto* keeper = dynamic_cast<IMenuFocusKeeper*>(up)) {
            RCPtr<LControl> hold(up);
            keeper->RestorePreviousFocus();
            break;
        }
    if (mClosesItself && !mClosing)
        SetVisible(false);
    if (const RCPtr<LNotificationReceiver> target = GetNotificationTarget()) {
        const int caret = GetCaret();
        // -1 when the caret is outside the items.
        const int row = caret >= 0 && caret < GetItemCount() ? caret : -1;
        // This popup first reports the activation with no data; then the target gets the item's
        // notification id, carrying this menu and the row.
        SendFromSelf(kNidItemActivated, nullptr);
        const RCPtr<LRefCountedObject> param = LMenuActivationParam::Create(mMenu, row);
        if (const RCPtr<LNotification> notification =
                LNotification::CreateNew(item->notificationId.GetBuffer(), param))
            target->Receive(nullptr, notification);
    }
    // The chain closes only after the target has received the notification.
    if (mClosesItself && !mClosing)
        CloseMenuChain();
    return S_OK;
}

const LPopupMenu* LPopupMenu::TopOfChain() const
{
    const LPopupMenu* top = this;
    while (const LPopupMenu* up = top->GetParentPopup())
        top = up;
    return top;
}

bool LPopupMenu::IsInChain(const LPopupMenu* other) const
{
    // The chain is this popup's open sub-menus downwards and its parent popups upwards; another
    // branch is never part of it.
    for (const LPopupMenu* down = mOpenSubMenu.Get(); down; down = down->mOpenSubMenu.Get())
        if (down == other)
            return true;
    for (const LPopupMenu* up = GetParentPopup(); up; up = up->GetParentPopup())
        if (up == other)
            return true;
    return false;
}

void LPopupMenu::OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& param)
{
    LCheckedListBox::OnMouseMoveHook(param);
    // Acts only while this popup holds the capture during a left-button drag.
    if (!param || !HasCapture() || !(GetConditions() & CONDITION_LEFT_DRAG))
        return;
    const RectT<double>& rect = GetRect();
    // While the pointer is still over this popup, nothing changes hands.
    if (param->x >= 0 && param->y >= 0 && param->x < rect.width && param->y < rect.height)
        return;
    const RCPtr<LRootWindow> root = GetRootWindow();
    if (!root)
        return;
    RCPtr<LControl> self(this);
    PointT<double> origin;
    GetPositionInRootWindow(origin);
    const PointT<int> at{int(origin.x) + param->x, int(origin.y) + param->y};
    PointT<int> inControl;
    const RCPtr<LControl> under = root->HitTest(at, inControl);
    if (!under)
        return;
    // Walks up from the control under the pointer to the first popup or bar title, and acts on
    // that one only.
    for (LControl* up = under.Get(); up; up = up->GetParent()) {
        if (auto* popup = dynamic_cast<LPopupMenu*>(up)) {
            // Only menus of this chain: a drag never wanders into an unrelated popup.
            if (popup != this && IsInChain(popup)) {
                const PointT<int> inPopup = LRootWindow::ClientToControl(*popup, at);
                RCPtr<LPopupMenu>(popup)->BeginMouseCapture(kMouseButtonLeft, inPopup.x, inPopup.y);
            }
            return;
        }
        if (auto* title = dynamic_cast<LComboMenu*>(up)) {
            // A bar title takes the held button as if pressed and opens its own menu. The title
            // that owns this chain already shows it, and a release over it keeps the menu open.
            if (title->GetPopupMenu().Get() != TopOfChain())
                RCPtr<LComboMenu>(title)->BeginMouseCapture(kMouseButtonLeft, 0, 0);
            return;
        }
    }
}

QNRESULT LPopupMenu::PopupAtPointer()
{
    RCPtr<LControl> self(this);
    const RCPtr<LRootWindow> root = GetRootWindow();
    if (!root)
        return E_FAIL;
    PointT<int> pointer;
    root->GetCursorPos(pointer);
    const RectT<int> client = root->GetClientRectOnScreen();
    const int at[2] = {pointer.x, pointer.y};
    const int room[2] = {client.width, client.height};
    const double size[2] = {GetRect().width, GetRect().height};
    PointT<double> parentOrigin;
    if (LControl* parent = GetParent())
        parent->GetPositionInRootWindow(parentOrigin);
    const double origin[2] = {parentOrigin.x, parentOrigin.y};
    for (int axis = 0; axis < 2; ++axis) {
        // Fits the popup inside the window, then keeps it from going below 0: with room 800, size
        // 200 and the pointer at 700, the popup goes to 600.
        double value = at[axis];
        if (value + size[axis] > room[axis])
            value = room[axis] - size[axis];
        value = std::max(value, 0.0);
        LPlacementRule position;
        LSizeRule sizeRule;
        if (GetLayout())
            GetLayout()->GetAxisPlacement(axis, position, sizeRule);
        position.rel = 0;
        // Converted from root-window coordinates to the parent's.
        position.abs = value - origin[axis];
        SetAxisPlacement(axis, position, sizeRule);
    }
    SetVisible(true);
    // The popup is shown first, then given the focus if it does not have it.
    if (!HasFocus())
        SetFocus(true);
    return S_OK;
}

// The row's status text while the pointer is over it; the application shows it where it has a
// status bar (this program has none, so the calls change nothing there).
QNRESULT LPopupMenu::OnItemHoverChanged(const RCPtr<LNotificationDistributor>& source,
                                        const RCPtr<LNotification>& notification)
{
    auto* row = dynamic_cast<LListBoxItem*>(source.Get());
    const RCPtr<LConditionsParam> param = DataOf<LConditionsParam>(notification);
    if (!row || !param)
        return kPassOn;
    if (param->Gained(CONDITION_HOVER)) {
        // The row control is mapped back to its item index to find the status text.
        const RCPtr<LMenuItemDescriptor> item = GetMenuItem(GetItemIndexOfControl(row));
        if (item && !item->statusText.IsEmpty())
            GetControlServices().SetStatusText(item->statusText, false);
    } else if (param->Lost(CONDITION_HOVER)) {
        GetControlServices().ResetStatusText(false);
    }
    return kPassOn;
}

}
