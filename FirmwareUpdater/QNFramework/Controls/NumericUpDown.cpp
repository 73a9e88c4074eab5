/*
 * Binds a text box and two arrow buttons, found by name among the panel's children, to the value
 * the base control keeps normalised, and shows that value in the mapped range. Text reaches the
 * value through ChangeText and ValidateProposedText, which read the leading number, clamp it to
 * the range and call SetValue. OnValueChanged then writes FormatValue back into the text box.
 * Arrow repeats and the Up and Down keys move the value by mStep. The character filter depends on
 * mDecimals and on the range's minimum, so it is rebuilt whenever either changes.
 */
#include "QNFramework/Controls/NumericUpDown.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <stdexcept>

namespace QN {

namespace {

constexpr std::uint32_t kUpKey = KeyCode::Pressed(VirtualKey::Up).code;
constexpr std::uint32_t kDownKey = KeyCode::Pressed(VirtualKey::Down).code;

// The leading number of the text, 0 when there is none. wcstod reads '.' as the point because
// the program never takes LC_NUMERIC from the environment.
double ReadNumber(const WString& text)
{
    // Parsing stops at the first character that cannot continue a number, so "12abc" gives 12 and
    // "abc" gives 0.
    return std::wcstod(text.GetBuffer(), nullptr);
}

}

QNRESULT LNumericUpDown::Initialize()
{
    const QNRESULT result = LPanel::Initialize();
    mTextBox = RCPtr<LTextBox>::DynamicCast(FindChildControl(L"textBox"));
    mUpButton = RCPtr<LButton>::DynamicCast(FindChildControl(L"buttonUp"));
    mDownButton = RCPtr<LButton>::DynamicCast(FindChildControl(L"buttonDown"));
    // Each repeat while a button is held arrives as kNidButtonAutoRepeat, which OnArrowAutoRepeat
    // handles below.
    for (const RCPtr<LButton>& arrow : {mUpButton, mDownButton})
        if (arrow)
            arrow->SetAutoRepeat(true);
    // Runs here as well as in SetDecimals because an earlier call found no text box to give the
    // filter to.
    UpdateCharacterFilter();
    try {
        LNotificationHandler<LNumericUpDown>& handlers = OpenLevelHandlers();
        if (const RCPtr<LTextBox> textBox = mTextBox) {
            const RCPtr<LNotificationDistributor> box(textBox.Get());
            handlers.AddHandler(&LNumericUpDown::OnTextBoxValidating, box, kNidTextBoxValidating);
            handlers.AddHandler(&LNumericUpDown::OnTextBoxValidated, box, kNidTextBoxValidated);
        }
        for (const RCPtr<LButton>& arrow : {mUpButton, mDownButton})
            if (arrow)
                handlers.AddHandler(&LNumericUpDown::OnArrowAutoRepeat, RCPtr<LNotificationDistributor>(arrow.Get()),
                                    kNidButtonAutoRepeat);
    } catch (const std::runtime_error&) {
        // Without the handlers the arrows do nothing; typing still works.
    }
    return result;
}

QNRESULT LNumericUpDown::PostInitialize()
{
    RCPtr<LControl> self(this);
    SetNotFocusable(false);
    for (const RCPtr<LButton>& arrow : {mUpButton, mDownButton})
        if (arrow)
            arrow->SetNotFocusable(true);
    return S_OK;
}

WString LNumericUpDown::FormatValue() const
{
    // With mDecimals 2 the format is "%0.2f", and 3.14159 prints as "3.14"; with 0 the value is
    // rounded to a whole number.
    const WString format = mDecimals == 0 ? WString(L"%0.0f") : L"%0." + WString::Format(L"%df", mDecimals);
    return WString::Format(format.GetBuffer(), CurrentMappedValue());
}

void LNumericUpDown::SetDecimals(int decimals)
{
    // Kept within 0..15, so 20 becomes 15 and -1 becomes 0.
    mDecimals = std::clamp(decimals, 0, 15);
    UpdateCharacterFilter();
}

void LNumericUpDown::UpdateCharacterFilter()
{
    mCharacterFilter = L"0123456789";
    if (mDecimals > 0)
        mCharacterFilter += L".";
    // A minus is allowed only when the range's minimum is below 0.
    if (mValueMin < 0)
        mCharacterFilter += L"-";
    if (const RCPtr<LTextBox> textBox = mTextBox)
        textBox->SetCharacterFilter(mCharacterFilter, true);
}

QNRESULT LNumericUpDown::ChangeText(const WString& text)
{
    // ReadNumber yields a value in the mapped range, which is converted back to the normalised
    // value that SetValue takes.
    SetValue(MapValueToNormalized(ReadNumber(text)));
    return S_OK;
}

QNRESULT LNumericUpDown::SetValueMapping(double minimum, double maximum, int mode)
{
    const QNRESULT result = LControl::SetValueMapping(minimum, maximum, mode);
    if (QN_FAILED(result))
        return result;
    // Holds a reference to this control while the calls below run.
    RCPtr<LControl> self(this);
    UpdateCharacterFilter();
    // Reads the normalised value through the new mapping, prints it and sets it back, which rounds
    // it to the shown digits. For example, a value at 3.33 in the new range with 0 decimals
    // becomes 3.
    ChangeText(FormatValue());
    // The normalised value may not have moved, and then OnValueChanged never ran: the text box
    // would go on showing a number of the old range.
    if (const RCPtr<LTextBox> textBox = mTextBox)
        textBox->ChangeText(FormatValue());
    return S_OK;
}

void LNumericUpDown::OnValueChanged()
{
    // Also reached from the panel's Initialize (INITIAL_VALUE), before the parts are bound.
    const RCPtr<LTextBox> textBox = mTextBox;
    if (!textBox)
        return;
    textBox->ChangeText(FormatValue());
    textBox->CanLoseFocus();
}

void LNumericUpDown::OnChildKey(const RCPtr<LKeyParam>& key)
{
    RCPtr<LControl> self(this);
    // A null key gives code 0, which matches neither arrow, and is handed on to the panel.
    const std::uint32_t code = key ? key->keyCode.code : 0;
    if (code == kUpKey && mUpButton) {
        SendNotificationToReceiver(RCPtr<LNotificationReceiver>(mUpButton.Get()), kNidSimulateClick);
        return;
    }
    if (code == kDownKey && mDownButton) {
        SendNotificationToReceiver(RCPtr<LNotificationReceiver>(mDownButton.Get()), kNidSimulateClick);
        return;
    }
    LPanel::OnChildKey(key);
}

QNRESULT LNumericUpDown::OnArrowAutoRepeat(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>&)
{
    RCPtr<LControl> self(this);
    // The step is in mapped units: at 5 with step 1, Up gives 6. A source that is neither arrow
    // sets the unchanged value again.
    double next = CurrentMappedValue();
    if (mUpButton && source.Get() == static_cast<LNotificationDistributor*>(mUpButton.Get()))
        next += mStep;
    else if (mDownButton && source.Get() == static_cast<LNotificationDistributor*>(mDownButton.Get()))
        next -= mStep;
    SetValue(MapValueToNormalized(next));
    return kHandled;
}

QNRESULT LNumericUpDown::OnTextBoxValidating(const RCPtr<LNotificationDistributor>&,
                                             const RCPtr<LNotification>& notification)
{
    RCPtr<LControl> self(this);
    const RCPtr<LTextValidationParams> params = DataOf<LTextValidationParams>(notification);
    if (!params)
        return kHandled;
    // The owner receives the same params first and can clear `valid`, which ValidateProposedText
    // then respects.
    SendFromSelf(kNidTextBoxValidating, params);
    ValidateProposedText(params->proposedText, params->valid);
    return kHandled;
}

QNRESULT LNumericUpDown::OnTextBoxValidated(const RCPtr<LNotificationDistributor>&,
                                            const RCPtr<LNotification>& notification)
{
    if (notification)
        SendFromSelf(kNidTextBoxValidated, notification->data);
    return kHandled;
}

void LNumericUpDown::ValidateProposedText(WString& proposed, bool& valid)
{
    if (!valid)
        return;
    RCPtr<LControl> self(this);
    const double current = CurrentMappedValue();
    const WString text = proposed;
    const double entered = ReadNumber(text);
    // Only NaN is unreadable as a number: an infinity is clamped like any number out of range.
    const bool unreadable = text.ReverseFind(L'-') >= 1 || text == L"-" || text.Find(L'.') != text.ReverseFind(L'.') ||
                            text == L"." || text.IsEmpty() || std::isnan(entered);
    double candidate = entered;
    // Unreadable text is swapped for the present value's text and accepted.
    if (unreadable) {
        proposed = FormatValue();
        valid = true;
        candidate = current;
    }
    // Ordering the limits lets a mapping given as max..min clamp the same way.
    const double lowest = std::min(mValueMin, mValueMax);
    const double highest = std::max(mValueMin, mValueMax);
    candidate = std::clamp(candidate, lowest, highest);
    // When the value does not change, the typed text is kept unless the value sits at a range end
    // or at 0. With a range of 0..100 and a value of 100, typing "500" is clamped to 100 and the
    // text is rewritten to "100". "0050" with a value of 50 stays as typed.
    if (candidate == current) {
        if (current == mValueMin || current == mValueMax || candidate == 0) {
            proposed = FormatValue();
            valid = true;
        }
        return;
    }
    SetValue(MapValueToNormalized(candidate));
    // The accepted text is always FormatValue's, whatever was typed.
    proposed = FormatValue();
    valid = true;
}

}
