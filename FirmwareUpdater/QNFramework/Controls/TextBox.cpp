/*
 * Implements a text box that edits its text through two gates. ApplyText is the one step that
 * replaces the text; ApplySelection is the one that moves the caret and selection, and it places
 * the caret again, scrolls it into view, restarts the blink and refreshes the looks. Keys go first
 * through the caret-move and delete tables, then through the Up/Down, Return and typing rules.
 * Mouse points become character indexes by a binary search over measured character rectangles.
 * Validation runs on Return and on focus changes, and idle passes blink the caret while the box
 * has focus. The edit context menu is built once a root window exists, and its choices come back
 * as direct notifications.
 */
#include "QNFramework/Controls/TextBox.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <stdexcept>

#include "QNFramework/ControlBase/Clipboard.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/CursorNames.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Renderer/MeasurementRenderer.h"
#include "QNFramework/Renderer/Region.h"
#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/MenuDescriptor.h"
#include "QNFramework/System/StringTable.h"
#include "QNFramework/Utilities/Geometry/ColorT.h"

namespace QN {

namespace {

constexpr std::uint32_t kCtrl = KeyCode::kCtrl;
constexpr std::uint32_t kShift = KeyCode::kShift;

// The caret keys. Shift extends the selection from the anchor; without it the selection
// collapses where the caret lands. Each row matches its modifiers exactly.
struct KeyMove {
    VirtualKey key;
    std::uint32_t modifiers;
    CaretStep step;
    bool extend;
};
// OnKeyHook tries the rows in order and takes the first match. For example, Ctrl+Shift+Left
// matches only the WordLeft row with extend set, so it moves a word left and grows the selection.
constexpr KeyMove kKeyMoves[] = {
    {VirtualKey::Left, 0, CaretStep::Left, false},
    {VirtualKey::Right, 0, CaretStep::Right, false},
    {VirtualKey::Home, 0, CaretStep::Home, false},
    {VirtualKey::End, 0, CaretStep::End, false},
    {VirtualKey::Left, kCtrl, CaretStep::WordLeft, false},
    {VirtualKey::Right, kCtrl, CaretStep::WordRight, false},
    {VirtualKey::Left, kShift, CaretStep::Left, true},
    {VirtualKey::Right, kShift, CaretStep::Right, true},
    {VirtualKey::Home, kShift, CaretStep::Home, true},
    {VirtualKey::End, kShift, CaretStep::End, true},
    {VirtualKey::Left, kCtrl | kShift, CaretStep::WordLeft, true},
    {VirtualKey::Right, kCtrl | kShift, CaretStep::WordRight, true},
};

// The deleting keys: the selection when there is one, else from the caret to where the step leads.
struct KeyDelete {
    VirtualKey key;
    std::uint32_t modifiers;
    CaretStep towards;
};
// Shift+Delete deletes backwards like Backspace. Ctrl+Delete deletes from the caret up to where
// the End step leads.
constexpr KeyDelete kKeyDeletes[] = {
    {VirtualKey::Back, 0, CaretStep::Left},
    {VirtualKey::Delete, kShift, CaretStep::Left},
    {VirtualKey::Delete, 0, CaretStep::Right},
    {VirtualKey::Delete, kCtrl, CaretStep::End},
};

// Beyond this a float no longer holds whole pixels.
constexpr double kFloatLimit = 8388608.0;

// Narrows measured widths and heights before they are stored in float rectangles.
float ClampToFloat(double value)
{
    return float(std::clamp(value, -kFloatLimit, kFloatLimit));
}

// Used by the word selection on double-click to drop trailing white space. The classification is
// that of the current C locale.
bool IsSpace(wchar_t c)
{
    return std::iswspace(wint_t(c)) != 0;
}

// The intersection; false when it is empty.
bool IntersectRects(RectT<float>& out, const RectT<float>& a, const RectT<float>& b)
{
    // Takes the larger of the two starts and the smaller of the two ends. For a={0,0,10,10} and
    // b={5,5,10,10} the result is {5,5,5,5}. Disjoint rectangles give a negative width or height.
    const float left = std::max(a.x, b.x);
    const float top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    out = {left, top, right - left, bottom - top};
    // out is written even when the result is false. The float epsilon decides what counts as
    // empty.
    constexpr float epsilon = 1.1920929e-7f;
    return out.width > epsilon && out.height > epsilon;
}

// A rectangle cut to whole pixels as the look regions take it.
LRegion RegionOf(double x, double y, double width, double height)
{
    // Rounds the position and the size separately. For example, x=2.4 and width=3.6 give left 2
    // and right 2+4=6.
    const int left = int(x + 0.5);
    const int top = int(y + 0.5);
    LRegion region;
    region.AddRect(left, top, left + int(width + 0.5), top + int(height + 0.5));
    region.Optimize();
    return region;
}

}

RCPtr<LTextValidationParams> LTextValidationParams::Create(const WString& text)
{
    return RCPtr<LTextValidationParams>(new LTextValidationParams(text));
}

// ---- text ----

QNRESULT LTextBox::ChangeText(const WString& text)
{
    // ChangeText always sends the caret to the start. SetEditText lets the caller keep the caret
    // where it is.
    return ApplyText(text, true);
}

QNRESULT LTextBox::SetEditText(const WString& text, bool caretToStart)
{
    return ApplyText(text, caretToStart);
}

QNRESULT LTextBox::ApplyText(const WString& text, bool caretToStart)
{
    // Identical text is a no-op: the caret does not move, the looks are not touched, and no change
    // notification is sent. DeleteRange and the paste path read S_FALSE as "nothing changed".
    if (text == GetText())
        return S_FALSE;
    RCPtr<LControl> self(this);
    SetText(text, true);
    PointT<int> size;
    // The scrollable extent follows the text size measured by the first look's label, so scrolling
    // can reach the end of the text. Without such a look the extent is zero.
    if (const RCPtr<LLook> look = GetLook(0); look && look->GetLabelText())
        size = look->GetLabelText()->GetTextSize();
    SetClientExtent(ClampToDoubleCoordinate(size.x), ClampToDoubleCoordinate(size.y));
    // The selection collapses at the caret, which a shorter text brings back to its end; the
    // caret is placed again, as the text before it may have changed.
    ApplySelection(caretToStart ? LTextSelection() : mSelection.Collapsed(), true);
    // The prompt is applied again only when the skin has a look at the prompt index.
    if (!mPromptText.IsEmpty() && GetLookCount() > kLookPrompt) {
        if (const RCPtr<LLook> prompt = GetLook(kLookPrompt)) {
            prompt->SetText(mPromptText);
            UpdateLooks();
        }
    }
    // Sent last, with the box itself as data, so listeners see the new text together with the
    // settled caret.
    SendFromSelf(kNidTextBoxTextChange, RCPtr<LRefCountedObject>(this));
    return S_OK;
}

// ---- caret and selection ----

void LTextBox::RestartBlink()
{
    // The caret is shown again for a full on-period, so it does not vanish right after a move or a
    // key.
    mCaretShown = true;
    mNextBlinkTime = GetApplicationServices().GetTime() + kCaretOnTime;
}

void LTextBox::InvalidateAll()
{
    // Covers the whole control in its own coordinates.
    Invalidate({0, 0, GetRect().width, GetRect().height}, ClipsToParent());
}

QNRESULT LTextBox::ApplySelection(const LTextSelection& next, bool force)
{
    RCPtr<LControl> self(this);
    const LTextSelection was = mSelection;
    // The new selection is fitted to the current text length before anything compares it with the
    // old one.
    mSelection = next.FittedTo(GetTextLength());
    const bool moved = mSelection.GetCaret() != was.GetCaret();
    // The caret is placed again, scrolled into view and blinked only when it moved or force is
    // set. A change to the selection alone only refreshes the looks below.
    if (moved || force) {
        UpdateCaretRect();
        ScrollCaretIntoView();
        RestartBlink();
        InvalidateAll();
    }
    // After the scroll, which the highlight follows.
    if (mSelection.GetStart() != was.GetStart() || mSelection.GetLength() != was.GetLength())
        UpdateLooks();
    // S_OK only when the caret moved, even when force redid the placement.
    return moved ? S_OK : S_FALSE;
}

QNRESULT LTextBox::MoveCaret(CaretMove move, bool extend)
{
    return ApplySelection(mSelection.Moved(move, extend, GetText()), false);
}

QNRESULT LTextBox::SetCaretPosition(int index, bool force)
{
    // index may equal the length, which puts the caret after the last character.
    if (index < 0 || index > GetTextLength())
        return E_INVALIDARG;
    return ApplySelection(LTextSelection().Moved(CaretMove::To(index), false, GetText()), force);
}

void LTextBox::ClearSelection()
{
    ApplySelection(mSelection.Collapsed(), false);
}

// The rules are: from == -1 clears the selection; from == 0 with to == -1 selects everything;
// otherwise both indexes must lie inside the text, in either order. With length 5,
// SelectRange(1,5) does nothing, because to must be below the length.
void LTextBox::SelectRange(int from, int to)
{
    const int length = GetTextLength();
    if (from == -1) {
        ClearSelection();
        return;
    }
    if (from < 0)
        return;
    if (from == 0 && to == -1) {
        ApplySelection({0, length}, false);
        return;
    }
    if (!(from < length && to >= 0 && to < length))
        return;
    ApplySelection({std::min(from, to), std::max(from, to) + 1}, false);
}

// ---- editing ----

void LTextBox::InsertCharacter(wchar_t ch)
{
    RCPtr<LControl> self(this);
    WString copy = GetText();
    // A selection is removed from the copy first and the caret is put at its start, so typing over
    // a selection replaces it.
    if (HasSelection()) {
        const int start = mSelection.GetStart();
        copy.RemoveRange(start, mSelection.GetLength());
        SetCaretPosition(start, false);
    }
    // At the limit only the removal is applied. For example, with a maximum of 5, "abcde" with
    // "bc" selected becomes "ade" and the typed character is then inserted. With no selection and
    // five characters, nothing changes.
    if (mMaximumLength > 0 && copy.GetLength() >= mMaximumLength) {
        ApplyText(copy, false);
        return;
    }
    // The caret may still index the old, longer text, so it is capped at the copy's end.
    const int at = std::min(GetCaret(), copy.GetLength());
    copy.Insert(at, &ch, 1);
    ApplyText(copy, false);
    // Also when the text came out the same (the character replaced its own twin): the caret
    // goes after the typed character.
    SetCaretPosition(at + 1, true);
}

QNRESULT LTextBox::DeleteRange(int start, int count)
{
    WString copy = GetText();
    copy.RemoveRange(start, count);
    RCPtr<LControl> self(this);
    // Removing nothing leaves the text the same; the caret is then left where it was and the
    // result is S_FALSE.
    if (ApplyText(copy, false) != S_OK)
        return S_FALSE;
    SetCaretPosition(start, true);
    return S_OK;
}

void LTextBox::DeleteSelection()
{
    if (HasSelection())
        DeleteRange(mSelection.GetStart(), mSelection.GetLength());
}

void LTextBox::DeleteTowards(CaretStep step)
{
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    const int caret = GetCaret();
    // Target reports where the step would take the caret without moving it. For example, with the
    // caret at 3 in "hello", Backspace gives 2 and deletes one character at 2. Ctrl+Delete gives 5
    // and deletes two characters from 3.
    const int target = mSelection.Target({step}, GetText());
    if (target != caret)
        DeleteRange(std::min(caret, target), std::abs(target - caret));
}

QNRESULT LTextBox::ReplaceSelection(const WString& text)
{
    if (!HasSelection())
        return E_FAIL;
    const int length = GetTextLength();
    // The resulting length counts the selection as removed. For example, with a maximum of 10, a
    // length of 9, 2 selected and 4 pasted, the result would be 11, so the call fails and the text
    // is left as it was.
    if (mMaximumLength > 0 && length - mSelection.GetLength() + text.GetLength() > mMaximumLength)
        return E_FAIL;
    RCPtr<LControl> self(this);
    const int start = mSelection.GetStart();
    const WString& current = GetText();
    const WString copy = current.Left(start) + text + current.Mid(start + mSelection.GetLength(), -1);
    const QNRESULT result = ApplyText(copy, false);
    // The caret goes after the inserted text even when ApplyText reported no change, for instance
    // when the replacement equals the selected text.
    SetCaretPosition(start + text.GetLength(), true);
    return result;
}

// ---- edit commands ----

bool LTextBox::GetClipboardText(WString& out) const
{
    const RCPtr<LClipboard> clipboard = GetControlServices().GetClipboard();
    const RCPtr<LTaggableObject> data = clipboard ? clipboard->GetData() : RCPtr<LTaggableObject>();
    // Only a wrapped string on the clipboard counts as text. A missing clipboard or any other data
    // gives false.
    const auto* text = dynamic_cast<const LWrappedString*>(data.Get());
    if (!text)
        return false;
    out = text->GetValue();
    return true;
}

// Uses the same rules as PerformEdit, so an enabled menu item can be carried out. For paste, the
// length limit counts the selection as replaced.
bool LTextBox::CanPerformEdit(EditCommand kind)
{
    switch (kind) {
    case EditCommand::Delete:
    case EditCommand::Cut:
    case EditCommand::Copy:
        return HasSelection();
    case EditCommand::Paste: {
        WString pasted;
        if (!GetClipboardText(pasted))
            return false;
        return mMaximumLength <= 0 || GetTextLength() - mSelection.GetLength() + pasted.GetLength() <= mMaximumLength;
    }
    default:
        return false;
    }
}

QNRESULT LTextBox::PerformEdit(EditCommand kind)
{
    RCPtr<LControl> self(this);
    switch (kind) {
    case EditCommand::Copy:
    case EditCommand::Cut: {
        if (!HasSelection())
            return E_FAIL;
        // Without a clipboard, Copy does nothing and Cut still deletes the selection.
        if (const RCPtr<LClipboard> clipboard = GetControlServices().GetClipboard())
            clipboard->SetData(LWrappedString::Create(GetText().Mid(mSelection.GetStart(), mSelection.GetLength())));
        if (kind == EditCommand::Cut)
            DeleteSelection();
        return S_OK;
    }
    case EditCommand::Delete:
        if (!HasSelection())
            return E_FAIL;
        DeleteSelection();
        return S_OK;
    case EditCommand::Paste: {
        WString pasted;
        if (!GetClipboardText(pasted))
            return E_FAIL;
        if (HasSelection())
            return ReplaceSelection(pasted);
        // Without a selection, the whole pasted text is added to the current length for the limit
        // check.
        if (mMaximumLength > 0 && GetTextLength() + pasted.GetLength() > mMaximumLength)
            return E_FAIL;
        WString copy = GetText();
        const int at = std::min(GetCaret(), copy.GetLength());
        copy.Insert(at, pasted);
        // Pasting an empty string changes nothing and is reported as E_FAIL.
        if (ApplyText(copy, false) != S_OK)
            return E_FAIL;
        SetCaretPosition(at + pasted.GetLength(), true);
        return S_OK;
    }
    default:
        return E_FAIL;
    }
}

QNRESULT LTextBox::UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int, const WString& nid, LMenuItemInfo& info)
{
    const std::optional<EditCommand> kind = EditCommandOfRequest(nid);
    // Items that are not edit requests are left untouched.
    if (!kind)
        return S_FALSE;
    // The menu's choices come back to this box (OnEditRequest), so this box says what it can do.
    info.enabled = CanPerformEdit(*kind);
    return S_OK;
}

QNRESULT LTextBox::OnEditRequest(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    // Answers kHandled in every case, so an edit request never goes on to the base class's level.
    if (!notification || !notification->nid)
        return kHandled;
    const std::optional<EditCommand> kind = EditCommandOfRequest(notification->nid);
    RCPtr<LControl> self(this);
    if (kind && CanPerformEdit(*kind))
        PerformEdit(*kind);
    return kHandled;
}

// Runs from Initialize when a window is already there, and otherwise when the window arrives. A
// label missing from the framework string table leaves its item with an empty label.
void LTextBox::BuildEditMenu()
{
    const RCPtr<LControlFactory> factory = GetControlServices().GetControlFactory();
    const RCPtr<LStringTable> strings = factory ? factory->GetFrameworkStringTable() : RCPtr<LStringTable>();
    if (!strings)
        return;
    const struct {
        const wchar_t* label;
        const wchar_t* nid;
    } items[] = {{L"EDIT_CUT", kNidEditCutReq},
                 {L"EDIT_COPY", kNidEditCopyReq},
                 {L"EDIT_PASTE", kNidEditPasteReq},
                 {L"EDIT_DELETE", kNidEditDeleteReq}};
    const RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
    for (const auto& item : items) {
        WString label;
        strings->GetString(item.label, label);
        // Each item is appended at the end, so the menu reads Cut, Copy, Paste, Delete.
        menu->InsertNewItem(menu->GetItemCount(), label, item.nid, true, false);
    }
    SetContextMenu(menu);
    try {
        LNotificationHandler<LTextBox>& handlers = OpenLevelHandlers();
        for (const auto& item : items)
            handlers.AddDirectHandler(&LTextBox::OnEditRequest, item.nid);
    } catch (const std::runtime_error&) {
        // Without the handlers the menu's choices reach nobody; the box still edits.
    }
}

// ---- validation and focus ----

RCPtr<LTextValidationParams> LTextBox::Validate()
{
    RCPtr<LControl> self(this);
    // The params start from the current text. Listeners of the validating notification may mark it
    // invalid or propose another text.
    const RCPtr<LTextValidationParams> params = LTextValidationParams::Create(GetText());
    SendFromSelf(kNidTextBoxValidating, params);
    // An invalid text is neither changed nor announced as validated.
    if (!params->valid)
        return params;
    // A proposed replacement is applied with the caret kept, before the validated notification is
    // sent.
    if (params->proposedText != GetText())
        ApplyText(params->proposedText, false);
    SendFromSelf(kNidTextBoxValidated, params);
    return params;
}

bool LTextBox::CanLoseFocus()
{
    // A listener that marks the text invalid keeps the focus in the box.
    return Validate()->valid;
}

QNRESULT LTextBox::SetFocus(bool forward)
{
    RCPtr<LControl> self(this);
    // The validation result does not stop this call from going on to the base.
    if (HasFocus())
        Validate();
    return LScrollView::SetFocus(forward);
}

// ---- creation ----

QNRESULT LTextBox::ApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    RCPtr<LControl> self(this);
    const WString before = GetText();
    // The base may have put the skin's "LABEL" string into the text. The text from before is
    // restored below, which also sends the caret to the start.
    const QNRESULT result = LScrollView::ApplyControlDescriptor(descriptor);
    const RCPtr<LStringTable> table = GetStringTable();
    if (table && table->HasString(L"LABEL")) {
        // "LABEL" is the prompt here, never the text.
        ChangeText(before);
        mPromptText = GetString(L"LABEL");
        if (!mPromptText.IsEmpty() && GetLookCount() > kLookPrompt) {
            if (const RCPtr<LLook> prompt = GetLook(kLookPrompt)) {
                prompt->SetText(mPromptText);
                UpdateLooks();
            }
        }
    }
    return result;
}

QNRESULT LTextBox::Initialize()
{
    // The label follows the scroll and the caret is placed only when the base succeeded. The
    // result is S_OK in every case.
    if (QN_SUCCEEDED(LScrollView::Initialize())) {
        mLabelFollowsScroll = true;
        UpdateCaretRect();
    }
    // Opening the table here means the level has one from Initialize on, whether or not the menu
    // is built now.
    OpenLevelHandlers();
    // A box made inside a window that is already up never hears the window arrive.
    if (GetRootWindow())
        BuildEditMenu();
    return S_OK;
}

void LTextBox::ProcessRootWindowAquired()
{
    // LControl's part moves idle requests made before the window existed to it, and tells the children.
    LScrollView::ProcessRootWindowAquired();
    BuildEditMenu();
}

// ---- geometry ----

RectT<float> LTextBox::GetTextArea() const
{
    const RCPtr<LLook> look = GetLookCount() > 0 ? GetLook(0) : RCPtr<LLook>();
    const RCPtr<LLookDescriptor>& descriptor = look ? look->GetDescriptor() : RCPtr<LLookDescriptor>();
    // A first look without text properties gives an empty area.
    if (!descriptor || !descriptor->hasText)
        return {};
    const LookTextProperties& text = descriptor->text;
    const double w = std::clamp(GetRect().width, -kFloatLimit, kFloatLimit);
    const double h = std::clamp(GetRect().height, -kFloatLimit, kFloatLimit);
    // Each edge is a fraction of the control's size plus an offset. For example, with width 200,
    // leftRel 0, leftAbs 4, rightRel 1 and rightAbs -4, the area has x 4 and width 192.
    const double x = text.leftRel * w + text.leftAbs;
    const double y = text.topRel * h + text.topAbs;
    return {float(x), float(y), float(text.rightRel * w + text.rightAbs - x), float(text.bottomRel * h + text.bottomAbs - y)};
}

PointT<float> LTextBox::GetLineOrigin() const
{
    const RectT<float> area = GetTextArea();
    PointT<float> origin{area.x, area.y};
    const RCPtr<LLook> look = GetLookCount() > 0 ? GetLook(0) : RCPtr<LLook>();
    // The first laid-out line's offset inside the area is added, so the label's alignment is
    // followed.
    if (look && look->GetLabelText() && look->GetLabelText()->GetLineCount() > 0) {
        const RectT<float> line = look->GetLabelText()->GetLine(0);
        origin.x += line.x;
        origin.y += line.y;
    }
    return origin;
}

float LTextBox::MeasurePrefix(int count) const
{
    if (count <= 0)
        return 0;
    // Without a measurement renderer every prefix measures 0, and the caret stays at the line's
    // origin.
    const RCPtr<LMeasurementRenderer> renderer = GetMeasurementRenderer();
    if (!renderer)
        return 0;
    RectT<float> measured;
    renderer->MeasureText(measured, GetText().Left(count), GetFont());
    return measured.width;
}

void LTextBox::UpdateCaretRect()
{
    const PointT<float> origin = GetLineOrigin();
    const int caret = std::clamp(GetCaret(), 0, GetTextLength());
    // The caret is one pixel wide and sits one pixel left of the prefix's end. Its height is the
    // font's line height, or 0 without a font.
    mCaretRect = {origin.x + MeasurePrefix(caret) - 1.0f, origin.y, 1.0f,
                  GetFont() ? float(GetFont()->GetLineHeight()) : 0.0f};
    // The input method's window follows the caret.
    if (HasFocus())
        if (const RCPtr<LRootWindow> window = GetRootWindow())
            window->SetTextInputCaret(RCPtr<LControl>(this), GetCaretRectInWindow());
}

RectT<int> LTextBox::GetCaretRectInWindow() const
{
    RectT<double> rect;
    GetRectInRootWindow(rect);
    const PointT<float> scroll = GetScrollOffset().ToFloatPoint();
    // Adds the control's place in the root window to the caret rectangle and removes the scroll,
    // giving the window coordinates the input method uses.
    return RectT<double>{rect.x + mCaretRect.x - scroll.x, rect.y + mCaretRect.y - scroll.y, mCaretRect.width,
                         mCaretRect.height}
        .ToIntRect();
}

RectT<float> LTextBox::GetCharacterRect(int index) const
{
    const int length = GetTextLength();
    if (index < 0 || index > length)
        return {};
    const PointT<float> origin = GetLineOrigin();
    RectT<float> out{origin.x + MeasurePrefix(index), origin.y, 0, 0};
    const RCPtr<LMeasurementRenderer> renderer = GetMeasurementRenderer();
    // The width is one pixel less than measured, which leaves the gaps between characters that
    // GetCharacterIndexAt handles.
    if (index < length && renderer) {
        RectT<float> measured;
        renderer->MeasureText(measured, GetText().Mid(index, 1), GetFont());
        out.width = ClampToFloat(measured.width - 1.0);
        out.height = ClampToFloat(measured.height);
    } else if (GetFont()) {
        // Past the last character there is nothing to measure: an empty place of a line's height.
        out.height = float(GetFont()->GetLineHeight());
    }
    return out;
}

// to is inclusive, which is why UpdateLooks passes start+length-1. The rectangle runs from the
// left of the first character to the right of the last one and takes the first character's height.
RectT<float> LTextBox::GetRangeRect(int from, int to) const
{
    const int length = GetTextLength();
    if (from < 0 || from > length || to < 0 || to > length)
        return {};
    if (from == to)
        return GetCharacterRect(from);
    const RectT<float> a = GetCharacterRect(std::min(from, to));
    const RectT<float> b = GetCharacterRect(std::max(from, to));
    return {a.x, a.y, b.x + b.width - a.x, a.height};
}

WString LTextBox::GetLineText(int line, int maxChars) const
{
    const RCPtr<LLook> look = GetLookCount() > 0 ? GetLook(0) : RCPtr<LLook>();
    if (!look || !look->GetLabelText() || line < 0 || line >= look->GetLabelText()->GetLineCount())
        return WString();
    WString text = look->GetLabelText()->GetLineText(line);
    // A maxChars of 0 or less keeps the whole line.
    if (maxChars > 0 && maxChars < text.GetLength())
        text = text.Left(maxChars);
    return text;
}

int LTextBox::GetCharacterIndexAt(const PointT<int>& point) const
{
    const RectT<float> area = GetTextArea();
    const PointT<float> scroll = GetScrollOffset().ToFloatPoint();
    // The point is clamped into the text area and then shifted by the scroll, which brings it into
    // the unscrolled coordinates that GetCharacterRect returns.
    const float x = std::clamp(float(point.x), area.x, std::max(area.x, area.x + area.width)) + scroll.x;
    const float y = std::clamp(float(point.y), area.y, std::max(area.y, area.y + area.height)) + scroll.y;
    int line = 0;
    const RCPtr<LLook> look = GetLookCount() > 0 ? GetLook(0) : RCPtr<LLook>();
    const RCPtr<LFontText> label = look ? look->GetLabelText() : RCPtr<LFontText>();
    const int lineCount = label ? label->GetLineCount() : 0;
    if (lineCount > 0) {
        const float firstHeight = label->GetLine(0).height;
        const int lineHeight = GetFont() ? GetFont()->GetLineHeight() : 0;
        // A font without a height has one line to offer.
        if (y > area.y + firstHeight && lineHeight > 0) {
            const double below = (double(y) - area.y - firstHeight) / lineHeight;
            line = int(std::min(below, double(lineCount))) + 1;
            line = std::min(line, lineCount - 1);
        }
    }
    const int n = GetLineText(line, 0).GetLength();
    int low = 0;
    int high = n - 1;
    // A binary search over the line's characters. A hit in the right half of character 3 returns
    // 4, which places the caret after that character.
    while (low <= high) {
        const int mid = (low + high) / 2;
        const RectT<float> r = GetCharacterRect(mid);
        if (x > r.x + r.width)
            low = mid + 1;
        else if (x < r.x)
            high = mid - 1;
        else
            return mid + (x >= r.x + r.width * 0.5f ? 1 : 0);
    }
    // Between two characters (their measured rectangles leave gaps): the boundary itself.
    return std::min(low, n);
}

double LTextBox::LargestUsefulScrollX() const
{
    const double areaWidth = GetTextArea().width;
    const double extent = GetClientExtent().x;
    // For example, an extent of 300 in an area 200 wide allows scrolling by 100 plus the margin.
    // Text that fits allows 0.
    return extent > areaWidth ? extent - areaWidth + kCaretMargin : 0;
}

void LTextBox::ScrollCaretIntoView()
{
    // Nothing happens while either axis auto-scrolls or while SetScrollOffset is running. Setting
    // only mFollowCaretVertically passes this test but stops at the next one.
    if (!(mFollowCaret || mFollowCaretVertically) || IsAutoScrolling(0) || IsAutoScrolling(1) || mInScrollOffsetChange)
        return;
    if (!mFollowCaret)
        return;
    const RectT<float> area = GetTextArea();
    const PointT<float> scroll = GetScrollOffset().ToFloatPoint();
    const float screenX = mCaretRect.x - scroll.x;
    double x;
    // A caret left of the area is scrolled to sit a margin from the left edge, never below 0. A
    // caret past the right edge is scrolled just enough to fit with the margin. For example, with
    // area x 4 and width 100, a caret at 150 that is 1 wide gives an offset of 47 plus the margin.
    if (screenX < area.x)
        x = std::max(0.0, double(mCaretRect.x) - kCaretMargin);
    else if (screenX + mCaretRect.width > area.x + area.width)
        x = double(mCaretRect.x) + mCaretRect.width + kCaretMargin - (area.x + area.width);
    else
        return;
    RCPtr<LControl> self(this);
    // The vertical offset is kept.
    SetScrollOffset({x, GetScrollOffset().y});
    UpdateCaretRect();
    UpdateLooks();
}

const PointT<double>& LTextBox::SetScrollOffset(const PointT<double>& offset)
{
    // A nested call is ignored. ExtendSelectionTo below can reach ScrollCaretIntoView, which would
    // otherwise call this method again.
    if (mInScrollOffsetChange)
        return GetScrollOffset();
    RCPtr<LControl> self(this);
    mInScrollOffsetChange = true;
    const PointT<double>& result = LScrollView::SetScrollOffset(offset);
    // Horizontal auto-scroll stops at either end of the useful range.
    if (IsAutoScrolling(0) && (result.x <= 0 || result.x >= LargestUsefulScrollX()))
        StopAutoScroll(0);
    // During a left drag the selection follows the pointer. The pointer is read from the window
    // and mapped into the box, so auto-scrolling under a still pointer keeps extending the
    // selection.
    if (GetConditions() & CONDITION_LEFT_DRAG) {
        PointT<int> pointer;
        if (const RCPtr<LRootWindow> window = GetRootWindow())
            window->GetCursorPos(pointer);
        PointT<double> at{double(pointer.x), double(pointer.y)};
        if (LControl* top = GetTopLevelControl())
            MapPointFromControl(*top, at);
        ExtendSelectionTo(GetCharacterIndexAt(at.ToIntPoint()));
    } else {
        UpdateLooks();
    }
    mInScrollOffsetChange = false;
    return result;
}

void LTextBox::GetToolTipText(WString& out) const
{
    // A box that keeps the Up and Down keys always shows the skin's tool tip.
    if (!mKeepUpAndDownKeys && const_cast<LTextBox*>(this)->IsTextTruncated())
        out = GetText();
    else
        LControl::GetToolTipText(out);
}

// ---- looks ----

bool LTextBox::IsHot() const
{
    // A left drag counts as hot, so the box keeps its hot look while a drag goes past its edge.
    return (GetConditions() & (CONDITION_HOVER_FLAG | CONDITION_LEFT_DRAG)) != 0;
}

void LTextBox::UpdateLooks()
{
    RCPtr<LControl> self(this);
    const bool focused = HasFocus();
    const bool hot = IsHot();
    int chosen;
    // Looks are chosen in this order: disabled, then the prompt (no focus, empty text, prompt
    // set), then the focused selection with its highlight, then focused, then normal or hot.
    if (!IsEnabled(true)) {
        chosen = kLookDisabled;
    } else if (!focused && GetText().IsEmpty() && !mPromptText.IsEmpty()) {
        const RCPtr<LLook> prompt = GetLookCount() > kLookPrompt ? GetLook(kLookPrompt) : RCPtr<LLook>();
        const RCPtr<LFontText> label = prompt ? prompt->GetLabelText() : RCPtr<LFontText>();
        // Without a prompt label the looks are left as they are.
        if (!label)
            return;
        const RectT<float> area = GetTextArea();
        const float width = label->GetLineCount() > 0 ? label->GetLine(0).width : 0.0f;
        // The prompt look covers only the prompt's first line width, and its background look
        // covers the rest of the control.
        SetLookRegion(kLookPrompt, RegionOf(area.x, area.y, width, area.height));
        SetLookRegionExcluding(kLookPromptBackground, kLookPrompt);
        SetLook(kLookPromptBackground);
        SetLookOpacity(kLookPrompt, 1.0f, false);
        return;
    } else if (focused && HasSelection()) {
        const int highlight = hot ? kLookSelectionHot : kLookSelection;
        const int base = hot ? kLookFocusedHot : kLookFocused;
        // The range is moved by the scroll so the highlight lies over the drawn text, then cut to
        // the text area.
        RectT<float> range = GetRangeRect(mSelection.GetStart(), mSelection.GetStart() + mSelection.GetLength() - 1);
        const PointT<float> scroll = GetScrollOffset().ToFloatPoint();
        range.x -= scroll.x;
        range.y -= scroll.y;
        IntersectRects(range, range, GetTextArea());
        SetLookRegion(highlight, RegionOf(range.x, range.y, range.width, range.height));
        SetLookRegionExcluding(base, highlight);
        SetLook(base);
        SetLookOpacity(highlight, 1.0f, false);
        return;
    } else if (focused) {
        chosen = hot ? kLookFocusedHot : kLookFocused;
    } else {
        chosen = hot ? kLookHot : kLookNormal;
    }
    // Regions are cleared so that an earlier highlight or prompt region does not linger under a
    // plain look.
    ClearLookRegions();
    SetLook(chosen);
}

// ---- time and drawing ----

void LTextBox::OnIdle()
{
    const double now = GetApplicationServices().GetTime();
    // Idle passes are requested only from the focus gain to the focus loss, so blinking happens
    // only while the box has focus.
    if (now < mNextBlinkTime)
        return;
    mCaretShown = !mCaretShown;
    mNextBlinkTime = now + (mCaretShown ? kCaretOnTime : kCaretOffTime);
    InvalidateAll();
}

std::uint32_t LTextBox::CaretColorOver(std::uint32_t lookColor)
{
    // The caret is opaque white over a dark look and opaque black over a light one. For example,
    // 0xFF202020 averages 32, which gives white.
    const int red = int((lookColor >> 16) & 0xFF);
    const int green = int((lookColor >> 8) & 0xFF);
    const int blue = int(lookColor & 0xFF);
    return (red + green + blue) / 3 < 129 ? 0xFFFFFFFFu : 0xFF000000u;
}

QNRESULT LTextBox::PreDraw(const RCPtr<LRenderer>& renderer)
{
    // The caret is drawn only while the box has focus and the blink is in its shown phase.
    if (!renderer || !HasFocus() || !mCaretShown)
        return S_OK;
    const PointT<float> scroll = GetScrollOffset().ToFloatPoint();
    const PointT<float> from{mCaretRect.x - scroll.x, mCaretRect.y - scroll.y};
    const PointT<float> to{from.x, mCaretRect.y + mCaretRect.height - scroll.y};
    // The caret's color is chosen from the color of the current look under the caret's top point.
    const std::uint32_t under = GetColorAt(from.ToIntPoint(), GetCurrentLookIndex());
    renderer->DrawLine(from, to, ColorT<float>::FromARGB(CaretColorOver(under)), 1.0f);
    return S_OK;
}

// ---- conditions and the mouse ----

void LTextBox::OnConditionsChange(const RCPtr<LConditionsParam>& param)
{
    LScrollView::OnConditionsChange(param);
    if (!param)
        return;
    RCPtr<LControl> self(this);
    // Read before anything runs: a nested update may rewrite the shared record.
    const bool focusGained = param->Gained(CONDITION_HAS_FOCUS);
    const bool focusLost = param->Lost(CONDITION_HAS_FOCUS);
    const bool hoverGained = param->Gained(CONDITION_HOVER);
    const bool dragEnded = param->Lost(CONDITION_LEFT_DRAG);
    const bool lookChanged =
        param->Changed(CONDITION_HOVER | CONDITION_HOVER_FLAG | CONDITION_HAS_FOCUS | CONDITION_ENABLED) || dragEnded;
    if (focusGained) {
        // Text input starts at the caret, and idle passes start for the blink.
        if (const RCPtr<LRootWindow> window = GetRootWindow())
            window->StartTextInput(self, GetCaretRectInWindow());
        ScrollCaretIntoView();
        UpdateLooks();
        RestartBlink();
        InvalidateAll();
        StartIdleNotifications();
    } else if (focusLost) {
        if (const RCPtr<LRootWindow> window = GetRootWindow())
            window->StopTextInput();
        StopIdleNotifications();
        mCaretShown = false;
        // Losing focus scrolls back to the start, so an unfocused box shows the beginning of its
        // text.
        SetScrollOffset({0, 0});
        UpdateLooks();
        InvalidateAll();
    } else if (hoverGained) {
        SetCursor(GetControlServices().LoadCursor(UI_CURSOR_IBEAM));
    } else if (dragEnded) {
        // The end of a drag stops auto-scroll on both axes.
        StopAutoScroll(0);
        StopAutoScroll(1);
    }
    if (lookChanged)
        UpdateLooks();
}

QNRESULT LTextBox::OnLeftMouseDown(const RCPtr<LMouseButtonParam>& param)
{
    if (!param)
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    const int index = GetCharacterIndexAt({param->x, param->y});
    const bool extend = (param->modifiers & kModifierShift) != 0;
    const QNRESULT result = MoveCaret(CaretMove::To(index), extend);
    // A Shift-click reports S_OK even when the caret did not move.
    return extend ? S_OK : result;
}

void LTextBox::OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& param)
{
    if (!param || !(GetConditions() & CONDITION_LEFT_DRAG))
        return;
    RCPtr<LControl> self(this);
    const RectT<float> area = GetTextArea();
    const int left = int(area.x);
    const int right = int(area.x + area.width);
    // The pointer is clamped into the text area first, so dragging past an edge selects up to the
    // character at that edge.
    const int x = std::clamp(param->x, left, std::max(left, right));
    const int y = std::clamp(param->y, int(area.y), std::max(int(area.y), int(area.y + area.height)));
    ExtendSelectionTo(GetCharacterIndexAt({x, y}));
    if (!mFollowCaret)
        return;
    // Speed grows with depth into the edge zone, five per pixel. For example, 3 pixels into the
    // right zone gives (3+1)*5 = 20. The left zone gives negative speeds.
    if (x > right - kAutoScrollZone)
        StartAutoScroll(0, double(x - (right - kAutoScrollZone) + 1) * 5, LargestUsefulScrollX(), 0, nullptr);
    else if (x < left + kAutoScrollZone)
        StartAutoScroll(0, double(x - (left + kAutoScrollZone) + 1) * 5, LargestUsefulScrollX(), 0, nullptr);
    else
        StopAutoScroll(0);
}

void LTextBox::OnLeftClick(const RCPtr<LMouseButtonParam>& param)
{
    // Only a double click or a Ctrl-click selects a word.
    if (!param || !(param->doubleClick || (param->modifiers & kModifierCtrl)))
        return;
    RCPtr<LControl> self(this);
    ClearSelection();
    // The selection runs from the start of the word to the next word position, with trailing white
    // space dropped. For example, clicking in "foo" of "foo bar" selects 0 to 3.
    SetCaretPosition(GetPreviousWordPosition(), false);
    int end = GetNextWordPosition();
    const wchar_t* text = GetText().GetBuffer();
    while (end > GetCaret() && IsSpace(text[end - 1]))
        --end;
    ExtendSelectionTo(end);
}

// ---- keys ----

QNRESULT LTextBox::OnKeyHook(const RCPtr<LKeyParam>& param)
{
    if (!param)
        return kKeyPassedOn;
    RCPtr<LControl> self(this);
    const KeyCode& key = param->keyCode;
    for (const KeyMove& row : kKeyMoves) {
        if (key.Matches(KeyCode::Pressed(row.key, row.modifiers))) {
            MoveCaret({row.step}, row.extend);
            return kKeyTaken;
        }
    }
    for (const KeyDelete& row : kKeyDeletes) {
        if (key.Matches(KeyCode::Pressed(row.key, row.modifiers))) {
            DeleteTowards(row.towards);
            return kKeyTaken;
        }
    }
    // Up and Down are handled with every combination of Ctrl and Shift. They are taken when the
    // box keeps them and passed on otherwise.
    for (const VirtualKey vertical : {VirtualKey::Up, VirtualKey::Down})
        for (const std::uint32_t modifiers : {0u, kShift, kCtrl, kCtrl | kShift})
            if (key.Matches(KeyCode::Pressed(vertical, modifiers)))
                return mKeepUpAndDownKeys ? kKeyTaken : kKeyPassedOn;
    // Return is passed on only when the text validates; an invalid text keeps the key.
    if (key.Matches(KeyCode::Pressed(VirtualKey::Return)))
        return Validate()->valid ? kKeyPassedOn : kKeyTaken;

    if (key.code & (KeyCode::kVirtualKeyMask | KeyCode::kNoKey)) {
        // Key releases of virtual keys are taken.
        if (!key.IsVirtualKeyDown())
            return kKeyTaken;
        const int virtualKey = key.GetVirtualKey();
        // A space, digit or letter key is taken on press because its character arrives separately.
        // Other virtual keys are passed on.
        const bool typing = virtualKey == int(VirtualKey::Space) || (virtualKey >= '0' && virtualKey <= '9') ||
                            (virtualKey >= 'A' && virtualKey <= 'Z');
        if (!typing)
            return kKeyPassedOn;
        // The character itself arrives on its own; with a command modifier it is a shortcut.
        return (key.code & (KeyCode::kCtrl | KeyCode::kAlt | KeyCode::kWin)) ? kKeyPassedOn : kKeyTaken;
    }
    const wchar_t ch = wchar_t(key.code & KeyCode::kCharacterMask);
    // Tab and non-printing characters are passed on.
    if (ch == L'\t' || !std::iswprint(wint_t(ch)))
        return kKeyPassedOn;
    // With mFilterAccepts set, only the characters listed in the filter are typed; without it, the
    // listed characters are refused. A refused character is still taken.
    if (!mCharacterFilter.IsEmpty() && (mCharacterFilter.Find(ch) >= 0) != mFilterAccepts)
        return kKeyTaken;
    InsertCharacter(ch);
    return kKeyTaken;
}

}
