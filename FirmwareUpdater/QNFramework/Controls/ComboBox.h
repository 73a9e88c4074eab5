#pragma once
// LComboBox ("Framework.ComboBox", "Framework.ComboTextBox"): a drop-down list that opens below
// or above the control within the window, snapped to whole rows; the control shows the selected
// item's text, and a text set on it selects the matching item. A "textBox" child makes it editable.
#include "QNFramework/Controls/DropDownControl.h"
#include "QNFramework/Controls/ListBox.h"

namespace QN {

class LTextBox;

inline constexpr const wchar_t* kNidDropDownOpening = L"NID_DROPDOWN_OPENING";
// Spelled so by the condition notifications the list sends.
inline constexpr const wchar_t* kNidVisibilityConditionChange = L"NID_VISIBLITY_CONDITION_CHANGE";
inline constexpr const wchar_t* kNidHasFocusConditionChange = L"NID_HAS_FOCUS_CONDITION_CHANGE";

// As a drop-down owner, the release that ends the opening press over the control keeps the list open.
class LComboBox : public LStockControl<LComboBox, LDropDownControl>, public IDropDownOwner {
public:
    // The seven looks of the drop-down family.
    static constexpr int kLookNormal = 0;
    static constexpr int kLookFocused = 1;
    static constexpr int kLookHover = 2;
    static constexpr int kLookOpen = 4;
    static constexpr int kLookOpenHover = 5;
    static constexpr int kLookDisabled = 6;
    // Each side keeps this much room to the window's edge.
    static constexpr int kScreenMargin = 5;

    LComboBox(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    // A text that differs selects the last item of that text (ignoring A-Z case), or nothing.
    QNRESULT ChangeText(const WString& text) override;
    void OnConditionsChange(const RCPtr<LConditionsParam>& param) override;
    QNRESULT OnKeyHook(const RCPtr<LKeyParam>& key) override;
    // Escape closes the list; no key goes further up.
    void OnChildKey(const RCPtr<LKeyParam>& key) override;
    // E_FAIL without a "listBox" list.
    QNRESULT Initialize() override;
    QNRESULT ReadCreateParameters() override;
    QNRESULT PostInitialize() override;
    void GetToolTipText(WString& out) const override;
    bool IsDropDownVisible() override;
    // E_FAIL without a list, and when the list has no window to open in (it stays closed).
    QNRESULT ShowDropDown(bool show) override;

    virtual QNRESULT SetItemCount(int count);
    // The index selected afterwards, -1 for none. "NID_SELECTION_CHANGE" only when it changed
    // to an item.
    virtual int SelectItem(int index);
    virtual QNRESULT UpdateLook();

    int GetSelectedIndex() const { return mSelectedIndex; }
    int GetInitialSelectedIndex() const { return mInitialSelectedIndex; }
    const RCPtr<LListBox>& GetListBox() const { return mListBox; }
    // Looked up each time: null when missing or not a text box.
    RCPtr<LTextBox> GetTextBox() const;

protected:
    // The look of the drop-down family for the present state (0-6).
    int ComputeLookIndex() const;
    // The open path: where the list goes and how tall it is. E_FAIL without a window.
    QNRESULT PlaceList();

private:
    QNRESULT OnListVisibilityChanged(const RCPtr<LNotificationDistributor>& source,
                                     const RCPtr<LNotification>& notification);
    QNRESULT OnListItemActivated(const RCPtr<LNotificationDistributor>& source,
                                 const RCPtr<LNotification>& notification);
    QNRESULT OnTextBoxPassOn(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    QNRESULT OnTextBoxValidated(const RCPtr<LNotificationDistributor>& source,
                                const RCPtr<LNotification>& notification);
    QNRESULT OnTextBoxFocusChanged(const RCPtr<LNotificationDistributor>& source,
                                   const RCPtr<LNotification>& notification);
    // Each item showing the control's exact text is selected in turn from the last, so the
    // first stays selected; none: item 0.
    void SelectMatchingRow();

    RCPtr<LListBox> mListBox;
    int mSelectedIndex = -1;
    int mInitialSelectedIndex = 0;
    // The last left press, in the combo box's own coordinates (the list's move into place
    // would shift it in the list's).
    PointT<double> mPressPoint;
};

}
