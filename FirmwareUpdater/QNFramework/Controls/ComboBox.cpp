/*
 * Runs a combo box over a child "listBox" list. Initialize finds the list, subscribes to its
 * visibility and activation reports and to an optional "textBox" child, hides the list and applies
 * the initial selection from the string table. PostInitialize fills in missing skin size limits.
 * ShowDropDown then uses PlaceList to choose above or below and a height, and SelectMatchingRow to
 * move the list's selection to the shown text. SelectItem is the one path that keeps
 * mSelectedIndex, the control's text and the text box in step and reports a change; ChangeText,
 * list activation and text-box validation all end in it.
 */
#include "QNFramework/Controls/ComboBox.h"

#include <algorithm>
#include <stdexcept>

#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Controls/TextBox.h"
#include "QNFramework/System/LayoutDescriptor.h"

namespace QN {

namespace {

constexpr std::uint32_t kWordMask = 0xFFFF0000u;
constexpr std::uint32_t kKeyDown = KeyCode::Pressed(VirtualKey::Down).code;
constexpr std::uint32_t kKeyEnter = KeyCode::Pressed(VirtualKey::Return).code;
constexpr std::uint32_t kKeyEscape = KeyCode::Pressed(VirtualKey::Escape).code;

// The key code with only the kWordMask bits kept, compared against the pressed-key constants
// above; a null key gives 0.
std::uint32_t KeyWord(const RCPtr<LKeyParam>& key)
{
    return key ? key->keyCode.code & kWordMask : 0;
}

// The limits the skin gives a control on one axis (not the live ones, which the control rewrites).
void GetSkinSizeLimits(const LControl& control, int axis, LSizeLimitRule& minimum, LSizeLimitRule& maximum)
{
    // Without a descriptor or a layout in it, minimum and maximum are left as the caller built
    // them.
    const RCPtr<LControlDescriptor>& descriptor = control.GetDescriptor();
    if (descriptor && descriptor->GetLayout())
        descriptor->GetLayout()->GetSizeLimits(axis, minimum, maximum);
}

// The maximum height the list's live layout holds now (axis 1), which PlaceList rewrites; without
// a layout it is the abs of a default-constructed rule.
double LiveMaximumHeight(const LControl& control)
{
    LSizeLimitRule minimum, maximum;
    if (control.GetLayout())
        control.GetLayout()->GetSizeLimits(1, minimum, maximum);
    return maximum.abs;
}

}

RCPtr<LTextBox> LComboBox::GetTextBox() const
{
    return RCPtr<LTextBox>::DynamicCast(FindChildControl(L"textBox"));
}

// ---- creation ----

QNRESULT LComboBox::ReadCreateParameters()
{
    const QNRESULT result = LDropDownControl::ReadCreateParameters();
    WString text;
    // INITIAL_SELECTED_INDEX is read as an integer when given, otherwise item 0 is the initial
    // pick; the base's result is returned either way.
    mInitialSelectedIndex = GetCreateParam(*this, L"INITIAL_SELECTED_INDEX", text) ? text.ToInt() : 0;
    return result;
}

QNRESULT LComboBox::Initialize()
{
    if (QN_FAILED(LDropDownControl::Initialize()))
        return E_FAIL;
    // The list is required: without a "listBox" child that is a list box, initialization fails.
    mListBox = RCPtr<LListBox>::DynamicCast(FindChildControl(L"listBox"));
    if (!mListBox)
        return E_FAIL;
    // A std::runtime_error from adding a handler is reported as E_FAIL.
    try {
        LNotificationHandler<LComboBox>& handlers = OpenLevelHandlers();
        const RCPtr<LNotificationDistributor> list(mListBox.Get());
        handlers.AddHandler(&LComboBox::OnListVisibilityChanged, list, kNidVisibilityConditionChange);
        handlers.AddHandler(&LComboBox::OnListItemActivated, list, kNidItemActivated);
        if (const RCPtr<LTextBox> textBox = GetTextBox()) {
            const RCPtr<LNotificationDistributor> box(textBox.Get());
            // Validating and text-change reports are forwarded unchanged as the combo box's own;
            // validated also reselects the matching item.
            handlers.AddHandler(&LComboBox::OnTextBoxPassOn, box, kNidTextBoxValidating);
            handlers.AddHandler(&LComboBox::OnTextBoxValidated, box, kNidTextBoxValidated);
            handlers.AddHandler(&LComboBox::OnTextBoxPassOn, box, kNidTextBoxTextChange);
            handlers.AddHandler(&LComboBox::OnTextBoxFocusChanged, box, kNidHasFocusConditionChange);
        }
    } catch (const std::runtime_error&) {
        return E_FAIL;
    }
    // The list starts hidden in drop-down mode and is opened through ShowDropDown.
    mListBox->SetDropDownMode(true);
    mListBox->SetVisible(false);
    // Items come from the string table; without one, no initial selection is made.
    if (const RCPtr<LStringTable> table = GetStringTable()) {
        mListBox->LoadItemStrings(table);
        const int initial = mInitialSelectedIndex;
        // The initial index applies only when in range and accepted by the list; for example, 3
        // with two items leaves mSelectedIndex at -1 and the text unchanged. No selection-change
        // report is sent here.
        if (initial >= 0 && initial < mListBox->GetItemCount() && mListBox->SelectItems(initial, -1, true) >= 0) {
            // The base operation: the item's own text needs no matching.
            LControl::ChangeText(mListBox->GetItemText(initial));
            mSelectedIndex = initial;
        }
    }
    return S_OK;
}

QNRESULT LComboBox::PostInitialize()
{
    if (!mListBox)
        return E_FAIL;
    mListBox->SetVisible(false);
    // On each axis, skin limits that set both a minimum and a maximum are kept. Otherwise a
    // missing minimum becomes the control's width truncated to whole units on axis 0 (120.7 gives
    // 120) or one row's height on axis 1. The pair is then written to the list's live layout.
    for (int axis = 0; axis < 2; ++axis) {
        LSizeLimitRule minimum, maximum;
        GetSkinSizeLimits(*mListBox, axis, minimum, maximum);
        if (minimum.abs != 0 && maximum.abs != 0)
            continue;
        if (minimum.abs == 0) {
            if (axis == 0) {
                minimum.abs = double(int(GetRect().width));
            } else {
                minimum.toControl = SizeLimitKind::Self;
                minimum.reference = WString();
                minimum.abs = mListBox->GetRowHeight();
            }
        }
        mListBox->SetAxisSizeLimits(axis, minimum, maximum);
    }
    // Only a list with a live maximum height is snapped to whole rows.
    if (LiveMaximumHeight(*mListBox) > 0)
        mListBox->SnapHeightToRows();
    return S_OK;
}

// ---- selection and text ----

int LComboBox::SelectItem(int index)
{
    if (!mListBox) {
        mSelectedIndex = -1;
        return -1;
    }
    // Keeps the control alive while the calls below run other code through SetText and the
    // notification.
    RCPtr<LControl> self(this);
    // A negative index clears both the list's and the control's selection, leaves the text as it
    // is, and reports nothing.
    if (index < 0) {
        mSelectedIndex = -1;
        mListBox->DeselectAllItems();
        return -1;
    }
    // The list decides the index actually selected; a refusal clears mSelectedIndex without
    // touching the list or the text.
    const int selected = mListBox->SelectItems(index, -1, true);
    if (selected < 0) {
        mSelectedIndex = -1;
        return -1;
    }
    // Change is judged before mSelectedIndex is overwritten, so reselecting the same item rewrites
    // the text but sends no report.
    const bool changed = selected != mSelectedIndex;
    mSelectedIndex = selected;
    const WString text = mListBox->GetItemText(selected);
    SetText(text, true);
    if (const RCPtr<LTextBox> textBox = GetTextBox())
        textBox->ChangeText(text);
    if (changed)
        SendFromSelf(kNidSelectionChange, nullptr);
    return mSelectedIndex;
}

QNRESULT LComboBox::ChangeText(const WString& text)
{
    RCPtr<LControl> self(this);
    // An unchanged text stops here with S_FALSE. Otherwise FindItemByText's result goes through
    // SelectItem, so a negative result clears the selection.
    if (!SetText(text, true))
        return S_FALSE;
    SelectItem(mListBox ? mListBox->FindItemByText(text, false) : -1);
    return S_OK;
}

QNRESULT LComboBox::SetItemCount(int count)
{
    if (!mListBox)
        return E_FAIL;
    RCPtr<LControl> self(this);
    const int result = mListBox->SetItemCount(count);
    // A selection past the new count is cleared, for example item 5 with count 3; an open list is
    // then placed again for its new height.
    if (mSelectedIndex >= count)
        SelectItem(-1);
    if (IsDropDownVisible())
        PlaceList();
    return result;
}

// ---- looks ----

int LComboBox::ComputeLookIndex() const
{
    // Disabled wins; an open list gives 4 or 5. Otherwise focus on the control or inside it picks
    // 1 over 0, and hover adds 2, so focused and hovered gives 3.
    if (!IsEnabled(true))
        return kLookDisabled;
    const bool hover = (GetConditions() & CONDITION_HOVER_FLAG) != 0;
    if (IsPartShown(mListBox.Get()))
        return hover ? kLookOpenHover : kLookOpen;
    const bool focused = HasFocus() || ContainsFocus();
    return (focused ? kLookFocused : kLookNormal) + (hover ? kLookHover : 0);
}

QNRESULT LComboBox::UpdateLook()
{
    SetLook(ComputeLookIndex());
    return S_OK;
}

void LComboBox::GetToolTipText(WString& out) const
{
    GetToolTipOrOwnText(*this, out);
}

// ---- the drop-down ----

bool LComboBox::IsDropDownVisible()
{
    return IsPartShown(mListBox.Get());
}

QNRESULT LComboBox::PlaceList()
{
    const RCPtr<LRootWindow> window = GetRootWindow();
    if (!mListBox || !window)
        return E_FAIL;
    RectT<double> rect;
    GetRectInRootWindow(rect);
    const double top = rect.y;
    const double height = rect.height;
    const int windowHeight = window->GetClientRectOnScreen().height;
    const double content = double(mListBox->GetRowHeight()) * mListBox->GetItemCount();
    // Room above and below the control in root-window coordinates, each less kScreenMargin, is
    // weighed against the height of all rows.
    const double spaceAbove = top - kScreenMargin;
    const double spaceBelow = windowHeight - (height + top) - kScreenMargin;
    LSizeLimitRule skinMinimum, skinMaximum;
    GetSkinSizeLimits(*mListBox, 1, skinMinimum, skinMaximum);
    const double skinMax = skinMaximum.abs;
    const double liveMax = LiveMaximumHeight(*mListBox);

    bool below;
    // With no live maximum, no skin maximum, or neither side fitting the skin maximum, the list
    // goes below when all rows fit there or below has at least as much room. Otherwise it goes
    // below only when the skin maximum fits there. For example, top 300, height 20, window 400
    // gives 295 above and 75 below; ten 20-unit rows (200) with no skin maximum open above.
    if (liveMax == 0 || !(skinMax > 0) || (spaceAbove < skinMax && spaceBelow < skinMax))
        below = content <= spaceBelow || spaceBelow >= spaceAbove;
    else
        below = spaceBelow >= skinMax;
    const double available = below ? spaceBelow : spaceAbove;

    LSizeLimitRule minimum, maximum;
    mListBox->GetLayout()->GetSizeLimits(1, minimum, maximum);
    double limit;
    // The live maximum is the skin maximum capped by the room; without a skin maximum it is 0 when
    // all rows fit and the room otherwise.
    if (skinMax > 0)
        limit = std::min(available, skinMax);
    else
        limit = content <= available ? 0 : available;
    maximum = {SizeLimitKind::Self, WString(), 0, limit};
    mListBox->SetAxisSizeLimits(1, minimum, maximum);

    LPlacementRule position;
    LSizeRule size;
    mListBox->GetLayout()->GetAxisPlacement(1, position, size);
    // The anchors swap between the below and above cases. The height is all rows or the room,
    // whichever is less, before snapping to whole rows.
    position = {below ? 0.0f : 1.0f, PositionKind::Parent, WString(), below ? 1.0f : 0.0f, 0, false};
    size = {SizeKind::Self, WString(), 0, std::min(content, available)};
    mListBox->SetAxisPlacement(1, position, size);
    mListBox->SnapHeightToRows();
    return S_OK;
}

void LComboBox::SelectMatchingRow()
{
    bool matched = false;
    const WString& text = GetText();
    for (int i = mListBox->GetItemCount() - 1; i >= 0; --i) {
        if (mListBox->GetItemText(i) != text)
            continue;
        mListBox->SelectItems(i, -1, true);
        mListBox->EnsureItemVisible(i);
        matched = true;
    }
    // With no exact match and at least one item, item 0 is selected and scrolled into view; an
    // empty list is left alone.
    if (!matched && mListBox->GetItemCount() > 0) {
        mListBox->SelectItems(0, -1, true);
        mListBox->EnsureItemVisible(0);
    }
}

QNRESULT LComboBox::ShowDropDown(bool show)
{
    if (!mListBox)
        return E_FAIL;
    RCPtr<LControl> self(this);
    const RCPtr<LListBox> list = mListBox;
    // The opening report goes out before PlaceList measures the rows; without a parent, placing
    // and matching are skipped.
    if (show && GetParent()) {
        SendFromSelf(kNidDropDownOpening, nullptr);
        // Without a window there is no room to measure: the list stays closed.
        if (QN_FAILED(PlaceList()))
            return E_FAIL;
        SelectMatchingRow();
    }
    list->SetVisible(show);
    if (show) {
        // A left press still held when the list opens continues as a capture in the list, at the
        // press point mapped into the list's coordinates.
        if (list->IsDropDownMode() && (GetConditions() & CONDITION_LEFT_BUTTON_DOWN)) {
            // Into the list's coordinates now that it stands in place.
            PointT<double> point = mPressPoint;
            list->MapPointFromControl(*this, point);
            const PointT<int> at = point.ToIntPoint();
            list->BeginMouseCapture(kMouseButtonLeft, at.x, at.y);
        }
        list->SetFocus(true);
    }
    return S_OK;
}

void LComboBox::OnConditionsChange(const RCPtr<LConditionsParam>& param)
{
    if (!param)
        return;
    RCPtr<LControl> self(this);
    const bool pressRose = param->Gained(CONDITION_LEFT_BUTTON_DOWN);
    // Recorded before the toggle opens the list, so the list captures at this press. The press
    // point is in the parent's client space.
    if (pressRose)
        mPressPoint = {param->pressPoint.x - GetRect().x, param->pressPoint.y - GetRect().y};
    LDropDownControl::OnConditionsChange(param);
    // The look is updated after the base, so it reflects a list the base opened or closed.
    UpdateLook();
}

// ---- keys ----

QNRESULT LComboBox::OnKeyHook(const RCPtr<LKeyParam>& key)
{
    const std::uint32_t word = KeyWord(key);
    RCPtr<LControl> self(this);
    // With the list closed, Down or Enter opens it; with it open, Escape closes it. Every other
    // key, and Down or Enter while open, is passed on.
    if (!IsDropDownVisible()) {
        if (word == kKeyDown || word == kKeyEnter) {
            ShowDropDown(true);
            return kKeyTaken;
        }
    } else if (word == kKeyEscape) {
        ShowDropDown(false);
        return kKeyTaken;
    }
    return kKeyPassedOn;
}

void LComboBox::OnChildKey(const RCPtr<LKeyParam>& key)
{
    if (KeyWord(key) == kKeyEscape) {
        RCPtr<LControl> self(this);
        ShowDropDown(false);
    }
}

// ---- what the list and the text box report ----

QNRESULT LComboBox::OnListVisibilityChanged(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    // Any change of the list's visibility, including hiding from the text box, updates the look,
    // and the report continues.
    UpdateLook();
    return kPassOn;
}

QNRESULT LComboBox::OnListItemActivated(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    if (!mListBox)
        return kHandled;
    RCPtr<LControl> self(this);
    // The list's caret names the activated item; an out-of-range caret clears the selection.
    const int caret = mListBox->GetCaret();
    SelectItem(caret >= 0 && caret < mListBox->GetItemCount() ? caret : -1);
    return kHandled;
}

QNRESULT LComboBox::OnTextBoxPassOn(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    if (notification)
        SendFromSelf(notification->nid, notification->data);
    return kHandled;
}

QNRESULT LComboBox::OnTextBoxValidated(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    RCPtr<LControl> self(this);
    const RCPtr<LTextValidationParams> params = DataOf<LTextValidationParams>(notification);
    if (params && mListBox) {
        // The proposed text is looked up in the list and the result goes through SelectItem, so a
        // miss clears the selection; the report is then forwarded.
        const int found = mListBox->SelectNextItemByText(params->proposedText, -1, false);
        SelectItem(found >= 0 ? found : -1);
    }
    if (notification)
        SendFromSelf(notification->nid, notification->data);
    return kHandled;
}

QNRESULT LComboBox::OnTextBoxFocusChanged(const RCPtr<LNotificationDistributor>&,
                                          const RCPtr<LNotification>& notification)
{
    const RCPtr<LConditionsParam> param = DataOf<LConditionsParam>(notification);
    // Focus entering the text box hides the list directly, without ShowDropDown; the list's
    // visibility report then updates the look.
    if (param && param->Gained(CONDITION_HAS_FOCUS) && mListBox)
        mListBox->SetVisible(false);
    return kHandled;
}

}
