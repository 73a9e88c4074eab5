#pragma once
// LNumericUpDown ("Framework.NumericUpDown"): a number field. Its "textBox" shows the value in
// the control's mapping (min..max), restricted to the characters a number needs, and every
// entry is examined when validated: unreadable text gives way to the present value, a number out
// of range is clamped. The arrows "buttonUp" and "buttonDown" step the value, repeating while
// held; the Up and Down keys click them.
#include "QNFramework/Controls/Button.h"
#include "QNFramework/Controls/Panel.h"
#include "QNFramework/Controls/TextBox.h"

namespace QN {

class LNumericUpDown : public LStockControl<LNumericUpDown, LPanel> {
public:
    LNumericUpDown(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    // Reads the leading number of the text (0 when there is none) into the range.
    QNRESULT ChangeText(const WString& text) override;
    // Rewrites the text box, which then validates its new text.
    void OnValueChanged() override;
    // E_INVALIDARG, changing nothing, for another mode or an exponential mapping with a limit at
    // or below 0. Else the value is read back in the new range and the text box shows it.
    QNRESULT SetValueMapping(double minimum, double maximum, int mode) override;
    // Up and Down, exactly, click the arrows; everything else goes to the panel.
    void OnChildKey(const RCPtr<LKeyParam>& key) override;
    // The panel's result, whatever the parts: a missing part leaves its feature out.
    QNRESULT Initialize() override;
    QNRESULT PostInitialize() override;

    // The value in the mapping, printed with `decimals` digits after the point.
    WString FormatValue() const;
    // Digits, a point when there are decimals, a minus when the range goes below 0.
    void UpdateCharacterFilter();
    // The filter last given to the text box (kept for an owner that asks).
    const WString& GetCharacterFilter() const { return mCharacterFilter; }
    // The examination of a proposed text once the owner had its say: unreadable text, and text
    // that shows the value other than FormatValue would at the range's ends or at 0, is replaced;
    // a number that changes the value sets it. `valid` false (the owner refused) leaves all alone.
    void ValidateProposedText(WString& proposed, bool& valid);

    // How an owner tunes the field; nothing in the field changes them itself.
    void SetStep(double step) { mStep = step; }
    void SetDecimals(int decimals);
    double GetStep() const { return mStep; }
    int GetDecimals() const { return mDecimals; }

    const RCPtr<LTextBox>& GetTextBox() const { return mTextBox; }
    const RCPtr<LButton>& GetUpButton() const { return mUpButton; }
    const RCPtr<LButton>& GetDownButton() const { return mDownButton; }

private:
    QNRESULT OnArrowAutoRepeat(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    // The owner examines the text first (the same data, sent on from this control); then the
    // entry is made a valid one.
    QNRESULT OnTextBoxValidating(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    QNRESULT OnTextBoxValidated(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    double CurrentMappedValue() const { return MapNormalizedToValue(GetValue()); }

    RCPtr<LTextBox> mTextBox;
    RCPtr<LButton> mUpButton;
    RCPtr<LButton> mDownButton;
    double mStep = 1.0;
    int mDecimals = 0;
    WString mCharacterFilter;
};

}
