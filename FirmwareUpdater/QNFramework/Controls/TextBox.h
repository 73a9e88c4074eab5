#pragma once
// LTextBox ("Framework.TextBox"): the one-line editable text field, also the editing part of the
// combo box. Caret and selection are one LTextSelection over the control's own text, moved only
// by MoveCaret; every edit builds a new text and applies it whole. It blinks its caret on the idle passes, selects with
// the mouse, scrolls to follow the caret, validates on Enter and on losing the focus, and answers
// the clipboard's edit commands.
#include "QNFramework/Controls/ScrollView.h"
#include "QNFramework/Controls/TextSelection.h"

namespace QN {

inline constexpr const wchar_t* kNidTextBoxTextChange = L"NID_TEXTBOX_TEXT_CHANGE";
inline constexpr const wchar_t* kNidTextBoxValidating = L"NID_TEXTBOX_VALIDATING";
inline constexpr const wchar_t* kNidTextBoxValidated = L"NID_TEXTBOX_VALIDATED";

// The data of "NID_TEXTBOX_VALIDATING" and "NID_TEXTBOX_VALIDATED": a handler of the first may
// put another text into `proposedText` or refuse the text by clearing `valid`.
class LTextValidationParams : public virtual LRefCountedObject {
public:
    static RCPtr<LTextValidationParams> Create(const WString& text);

    WString proposedText;
    WString startingText;
    bool valid = true;

private:
    explicit LTextValidationParams(const WString& text) : proposedText(text), startingText(text) {}
};

class LTextBox : public LStockControl<LTextBox, LScrollView> {
public:
    // Look indices.
    static constexpr int kLookNormal = 0;
    static constexpr int kLookHot = 1;
    static constexpr int kLookPromptBackground = 2;
    static constexpr int kLookFocused = 3;
    static constexpr int kLookFocusedHot = 4;
    static constexpr int kLookDisabled = 6;
    static constexpr int kLookPrompt = 9;
    static constexpr int kLookSelection = 10;
    static constexpr int kLookSelectionHot = 11;
    // Seconds the caret stays shown and hidden.
    static constexpr double kCaretOnTime = 0.5;
    static constexpr double kCaretOffTime = 0.3;
    // Pixels kept between a followed caret and the edge; the width of the auto-scroll zones.
    static constexpr int kCaretMargin = 3;
    static constexpr int kAutoScrollZone = 20;

    LTextBox(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    // ---- text ----
    QNRESULT ChangeText(const WString& text) override;
    virtual QNRESULT SetEditText(const WString& text, bool caretToStart);
    int GetTextLength() const { return GetText().GetLength(); }
    WString GetPromptText() const { return mPromptText; }

    // ---- caret and selection ----
    // Moves the caret; `extend` keeps the anchor, so the selection runs from it to the caret,
    // else the selection collapses at the caret. 0 when the caret moved, 1 when it stayed.
    QNRESULT MoveCaret(CaretMove move, bool extend);
    // E_INVALIDARG outside 0..length; 1 when the caret stood there already. Collapses the
    // selection; `force` places the caret again (and restarts its blink) where it stands.
    QNRESULT SetCaretPosition(int index, bool force);
    void ClearSelection();
    // Inclusive indices; (-1, any) clears, (0, -1) selects everything. The anchor goes to the
    // first, the caret after the last.
    void SelectRange(int from, int to);
    void ExtendSelectionTo(int position) { MoveCaret(CaretMove::To(position), true); }
    int GetNextWordPosition() const { return LTextSelection::NextWord(GetText(), GetCaret()); }
    int GetPreviousWordPosition() const { return LTextSelection::PreviousWord(GetText(), GetCaret()); }
    const LTextSelection& GetTextSelection() const { return mSelection; }
    int GetCaret() const { return mSelection.GetCaret(); }
    int GetSelectionStart() const { return mSelection.GetStart(); }
    int GetSelectionLength() const { return mSelection.GetLength(); }
    int GetAnchor() const { return mSelection.GetAnchor(); }

    // ---- editing ----
    void InsertCharacter(wchar_t ch);
    // 1 when the text stayed the same.
    QNRESULT DeleteRange(int start, int count);
    void DeleteSelection();
    QNRESULT ReplaceSelection(const WString& text);
    // Typing: which characters the filter names, and whether those are the only ones allowed
    // (true) or the ones refused (false). An empty filter lets every printable character in.
    void SetCharacterFilter(const WString& filter, bool accepts)
    {
        mCharacterFilter = filter;
        mFilterAccepts = accepts;
    }
    // 0: no limit.
    void SetMaximumLength(int length) { mMaximumLength = length < 0 ? 0 : length; }
    void SetFollowCaret(bool follow) { mFollowCaret = follow; }
    void SetKeepUpAndDownKeys(bool keep) { mKeepUpAndDownKeys = keep; }

    // ---- edit commands (the kinds: 0 delete, 1 cut, 2 copy, 3 paste) ----
    bool IsEditTarget() const override { return true; }
    bool CanPerformEdit(EditCommand kind) override;
    QNRESULT PerformEdit(EditCommand kind) override;
    QNRESULT UpdateMenuItem(const RCPtr<LMenuDescriptor>& menu, int index, const WString& nid,
                            LMenuItemInfo& info) override;

    // ---- validation and focus ----
    // "NID_TEXTBOX_VALIDATING", the proposed text applied, then "NID_TEXTBOX_VALIDATED" unless refused.
    RCPtr<LTextValidationParams> Validate();
    bool CanLoseFocus() override;
    QNRESULT SetFocus(bool forward) override;

    // ---- creation ----
    QNRESULT ApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    QNRESULT Initialize() override;
    void ProcessRootWindowAquired() override;

    // ---- geometry (content coordinates, before the scroll offset) ----
    RectT<float> GetTextArea() const;
    const RectT<float>& GetCaretRect() const { return mCaretRect; }
    // The caret in the window's client coordinates (where the input method shows its window).
    RectT<int> GetCaretRectInWindow() const;
    void UpdateCaretRect();
    RectT<float> GetCharacterRect(int index) const;
    RectT<float> GetRangeRect(int from, int to) const;
    WString GetLineText(int line, int maxChars) const;
    int GetCharacterIndexAt(const PointT<int>& point) const;
    void ScrollCaretIntoView();
    const PointT<double>& SetScrollOffset(const PointT<double>& offset) override;
    void GetToolTipText(WString& out) const override;

    // ---- display and input ----
    void UpdateLooks();
    bool IsCaretShown() const { return mCaretShown; }
    double GetNextBlinkTime() const { return mNextBlinkTime; }
    void OnConditionsChange(const RCPtr<LConditionsParam>& param) override;
    QNRESULT OnKeyHook(const RCPtr<LKeyParam>& key) override;
    QNRESULT OnLeftMouseDown(const RCPtr<LMouseButtonParam>& param) override;
    void OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& param) override;
    void OnLeftClick(const RCPtr<LMouseButtonParam>& param) override;
    void OnIdle() override;
    QNRESULT PreDraw(const RCPtr<LRenderer>& renderer) override;
    // The caret's colour over a look colour (0xAARRGGBB): white on dark, black on light.
    static std::uint32_t CaretColorOver(std::uint32_t lookColor);

private:
    QNRESULT ApplyText(const WString& text, bool caretToStart);
    // Makes `next` the selection: the looks follow a changed range, and a moved (or forced)
    // caret is placed, followed and shown.
    QNRESULT ApplySelection(const LTextSelection& next, bool force);
    // Removes the selection, else the characters between the caret and where `step` leads.
    void DeleteTowards(CaretStep step);
    // A chosen item of the text box's own context menu.
    QNRESULT OnEditRequest(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    void BuildEditMenu();
    // The clipboard's text; false when it holds none.
    bool GetClipboardText(WString& out) const;
    bool HasSelection() const { return !mSelection.IsEmpty(); }
    bool IsHot() const;
    // The width of the first `count` characters in the control's font.
    float MeasurePrefix(int count) const;
    PointT<float> GetLineOrigin() const;
    double LargestUsefulScrollX() const;
    void RestartBlink();
    void InvalidateAll();

    WString mCharacterFilter;
    bool mFilterAccepts = true;
    WString mPromptText;
    LTextSelection mSelection;
    int mMaximumLength = 0;
    bool mFollowCaret = false;
    bool mFollowCaretVertically = false;
    bool mKeepUpAndDownKeys = false;
    RectT<float> mCaretRect;
    bool mInScrollOffsetChange = false;
    bool mCaretShown = true;
    double mNextBlinkTime = 0;
};

}
