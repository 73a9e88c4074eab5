// The numeric up/down: the text of the value in its mapping, the character filter, the
// examination of proposed texts (unreadable, out of range, shown otherwise), the arrows and the
// Up and Down keys, typing into the text box with the owner's say first, and a skin that leaves
// parts out.
#include <algorithm>

#include "ControlsTestHarness.h"
#include "QNFramework/Controls/NumericUpDown.h"

namespace ControlsTest {
namespace {

// Two skins. "field" has a text box 60 wide and two arrows stacked in the remaining 20, each 10
// tall. "empty" has none of these parts and is used by the last test.
const char* kFields = R"(
    <SubControl Class="Framework.NumericUpDown" Name="field" XPositionAbs="20" YPositionAbs="20" XSizeAbs="80" YSizeAbs="20">
      <Skin Name="field" LookList="Test.Plain">
        <SubControl Class="Framework.TextBox" Name="textBox" XSizeAbs="60" YSizeAbs="20">
          <Skin Name="textBox" LookList="Test.Button"/>
        </SubControl>
        <SubControl Class="Framework.Button" Name="buttonUp" XPositionAbs="60" XSizeAbs="20" YSizeAbs="10">
          <Skin Name="buttonUp" LookList="Test.Button"/>
        </SubControl>
        <SubControl Class="Framework.Button" Name="buttonDown" XPositionAbs="60" YPositionAbs="10" XSizeAbs="20" YSizeAbs="10">
          <Skin Name="buttonDown" LookList="Test.Button"/>
        </SubControl>
      </Skin>
    </SubControl>
    <SubControl Class="Framework.NumericUpDown" Name="empty" XPositionAbs="20" YPositionAbs="60" XSizeAbs="80" YSizeAbs="20">
      <Skin Name="empty" LookList="Test.Plain"/>
    </SubControl>
)";

class NumericUpDown : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kFields);
        field = CreateAs<LNumericUpDown>(L"field");
        // Every test starts with "field" created and all three parts present; SetUp stops the test
        // otherwise.
        ASSERT_TRUE(field && field->GetTextBox() && field->GetUpButton() && field->GetDownButton());
    }
    std::wstring Text() const { return field->GetTextBox()->GetText().GetBuffer(); }
    // GetValue is normalised. This maps it back into the current range so tests compare plain
    // numbers; for example 0.5 in [0, 100] gives 50.
    double Mapped() const { return field->MapNormalizedToValue(field->GetValue()); }
    // The range [minimum, maximum] at `value`.
    void Range(double minimum, double maximum, double value)
    {
        // The value is then entered as text, through the same path typing takes, rather than set
        // directly.
        ASSERT_EQ(field->SetValueMapping(minimum, maximum, 0), S_OK);
        field->ChangeText(WString::FormatDouble(value, 6));
    }

    RCPtr<LNumericUpDown> field;
};

TEST_F(NumericUpDown, ShowsTheValueInItsMapping)
{
    // 50 of [0, 100] is a normalised value of 0.5, which the next step keeps.
    Range(0, 100, 50);
    EXPECT_EQ(Text(), L"50");
    // The normalised value stays 0.5: the text box still had to learn the new range's number.
    EXPECT_EQ(field->SetValueMapping(0, 10, 0), S_OK);
    EXPECT_EQ(field->GetValue(), 0.5);
    EXPECT_EQ(Text(), L"5");
    // Both refused mappings leave the previous range in place, so the text still reads 5.
    EXPECT_EQ(field->SetValueMapping(0, 10, 1), E_INVALIDARG) << "exponential needs limits above 0";
    EXPECT_EQ(field->SetValueMapping(0, 10, 2), E_INVALIDARG);
    EXPECT_EQ(Text(), L"5");
    // With two decimals, 0.25 of [0, 10] is 2.5, shown as 2.50.
    field->SetDecimals(2);
    field->SetValue(0.25);
    EXPECT_EQ(Text(), L"2.50");
    // A leading number is read and anything after it ignored.
    field->ChangeText(L"7.5 apples");
    EXPECT_EQ(Mapped(), 7.5);
    field->ChangeText(L"apples");
    EXPECT_EQ(Mapped(), 0.0) << "no leading number reads as 0";
}

TEST_F(NumericUpDown, TheFilterAllowsWhatTheRangeAndDecimalsNeed)
{
    // The filter always holds the ten digits. A minimum below 0 adds the minus sign and decimals
    // above 0 add the point; the expected strings fix that order.
    const struct {
        double minimum;
        int decimals;
        const wchar_t* filter;
    } cases[] = {
        {0, 0, L"0123456789"},
        {-5, 0, L"0123456789-"},
        {0, 2, L"0123456789."},
        {-5, 1, L"0123456789.-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        field->SetDecimals(c.decimals);
        field->SetValueMapping(c.minimum, 10, 0);
        EXPECT_EQ(field->GetCharacterFilter(), WString(c.filter));
    }
}

TEST_F(NumericUpDown, ProposedTextsAreReadClampedOrReplaced)
{
    // Each case sets [minimum, 10] at value and proposes a text. shown is the text the field
    // leaves behind and after is the mapped value. For example, 12 is above 10 and becomes 10,
    // while an unreadable "1.2.3" falls back to the current 7.
    const struct {
        double minimum;
        double value;
        const wchar_t* proposed;
        const wchar_t* shown;
        double after;
    } cases[] = {
        {0, 7, L"12", L"10", 10},
        {0, 7, L"4", L"4", 4},
        {0, 7, L"nan", L"7", 7},      // NaN passed the clamp and became the value
        {0, 7, L"1e999", L"10", 10},  // infinity is a number out of range
        {0, 7, L"-1e999", L"0", 0},
        {0, 7, L"", L"7", 7},
        {0, 7, L".", L"7", 7},
        {0, 7, L"1.2.3", L"7", 7},
        {0, 7, L"7", L"7", 7},
        {0, 7, L"7.0", L"7.0", 7},    // the same value, shown otherwise, stays
        {0, 10, L"10.0", L"10", 10},  // ... except at the range's ends
        {0, 0, L"0.0", L"0", 0},
        {-5, 2, L"3-", L"2", 2},
        {-5, 2, L"-", L"2", 2},
        {-5, 2, L"-3", L"-3", -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed);
        Range(c.minimum, 10, c.value);
        WString proposed(c.proposed);
        // The field examines only a text that is still valid; passed false, it leaves both the
        // text and the value untouched.
        bool valid = false;
        field->ValidateProposedText(proposed, valid);
        EXPECT_FALSE(valid) << "the owner refused: nothing is touched";
        EXPECT_EQ(proposed, WString(c.proposed));
        // Second pass with valid true: the field rewrites the proposed text to shown and applies
        // after.
        valid = true;
        field->ValidateProposedText(proposed, valid);
        EXPECT_TRUE(valid);
        EXPECT_EQ(proposed, WString(c.shown));
        EXPECT_EQ(Mapped(), c.after);
    }
}

// The owner hears "NID_TEXTBOX_VALIDATING" from the field before the field examines the text,
// and may refuse it.
class Owner final : public LNotificationReceiver {
public:
    // Records every notification id. For the validating one it also notes the proposed text and
    // overwrites valid with accept, which is how the owner decides before the field examines the
    // text.
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        ids.push_back(notification->nid);
        // Both ids are compared as WStrings, that is by their text.
        if (WString(notification->nid) == WString(kNidTextBoxValidating))
            if (RCPtr<LTextValidationParams> params = notification->GetDataAs<LTextValidationParams>()) {
                seen.push_back(params->proposedText.GetBuffer());
                params->valid = accept;
            }
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>&, NID) override { return S_OK; }
    // Every id received, in order of arrival.
    std::vector<std::wstring> ids;
    // Proposed texts from the validating notifications, in order.
    std::vector<std::wstring> seen;
    // What the owner answers to each validating notification; the test flips it to refuse.
    bool accept = true;
};

// A key parameter for one typed character, so the text box's character filter sees it as typing.
RCPtr<LKeyParam> Typed(wchar_t ch)
{
    return LKeyParam::Create(KeyCode::FromCharacter(std::uint32_t(ch), 0), 0);
}

TEST_F(NumericUpDown, TypingIsFilteredTheOwnerAsksFirstAndEnterMakesTheEntryValid)
{
    Range(0, 10, 7);
    const RCPtr<LTextBox> box = field->GetTextBox();
    RCPtr<Owner> owner(new Owner);
    // The owner subscribes to both the validating and the validated notification.
    for (const wchar_t* nid : {kNidTextBoxValidating, kNidTextBoxValidated})
        field->AddClient(RCPtr<LNotificationReceiver>(owner.Get()), nid);

    box->ChangeText(L"");
    // Typing 1, -, ., 2 into [0, 10] with no decimals: the filter drops the minus and the point,
    // leaving 12.
    for (wchar_t c : std::wstring(L"1-.2"))
        box->OnKeyHook(Typed(c));
    EXPECT_EQ(Text(), L"12") << "no minus below a range from 0, no point without decimals";
    // Enter makes the field examine 12, which lies above 10 and becomes 10.
    box->OnKeyHook(KeyDown(0x0D));
    EXPECT_EQ(Text(), L"10");
    EXPECT_EQ(Mapped(), 10);
    ASSERT_FALSE(owner->seen.empty());
    EXPECT_EQ(owner->seen.front(), L"12") << "the owner saw the typed text first";
    EXPECT_NE(std::find(owner->ids.begin(), owner->ids.end(), std::wstring(kNidTextBoxValidated)), owner->ids.end());

    // A refusal by the owner is the only invalid entry: nothing is applied, the focus stays.
    owner->accept = false;
    // 3 lies within the range, so only the owner's refusal keeps it from being applied.
    box->ChangeText(L"3");
    EXPECT_FALSE(box->CanLoseFocus());
    EXPECT_EQ(Mapped(), 10);
}

TEST_F(NumericUpDown, HoldingAnArrowSteps)
{
    Range(0, 100, 0);
    const PointT<int> up = CentreOf(field->GetUpButton());
    // The press steps once straight away: 0 to 1 of [0, 100].
    Press(up.x, up.y);
    EXPECT_EQ(Mapped(), 1);
    // While held, the first repeat comes within 310 ms of the press and the next within a further
    // 110 ms.
    Idle(310);
    EXPECT_EQ(Mapped(), 2);
    Idle(110);
    EXPECT_EQ(Mapped(), 3);
    Release(up.x, up.y);
    // After the release, idle time adds no more steps.
    Idle(200);
    EXPECT_EQ(Mapped(), 3);
    EXPECT_EQ(Text(), L"3");
    const PointT<int> down = CentreOf(field->GetDownButton());
    Press(down.x, down.y);
    Release(down.x, down.y);
    EXPECT_EQ(Mapped(), 2);
}

TEST_F(NumericUpDown, UpAndDownKeysClickTheArrowsOnce)
{
    // Starting at 9 of [0, 10] puts the maximum one step away.
    Range(0, 10, 9);
    RCPtr<NotificationLog> log = NotificationLog::Listen(field, {kNidValueChange});
    // Idle gives the arrow's click time to take effect before the value is read.
    field->OnChildKey(KeyDown(38));
    Idle(200);
    EXPECT_EQ(Mapped(), 10);
    field->OnChildKey(KeyDown(38));
    Idle(200);
    EXPECT_EQ(Mapped(), 10);
    // Only the first press changed the value, so only it reports.
    EXPECT_EQ(log->Count(kNidValueChange), 1) << "at the maximum nothing changes";
    field->OnChildKey(KeyDown(40, KeyCode::kShift));
    Idle(200);
    EXPECT_EQ(Mapped(), 10) << "a modified key is another key";
    field->OnChildKey(KeyDown(40));
    Idle(200);
    EXPECT_EQ(Mapped(), 9);
}

TEST_F(NumericUpDown, TheFieldTakesTheFocusAndTheArrowsDoNot)
{
    EXPECT_FALSE(field->IsNotFocusable());
    EXPECT_TRUE(field->GetUpButton()->IsNotFocusable());
    EXPECT_TRUE(field->GetDownButton()->IsNotFocusable());
    // Auto-repeat on the up arrow is what lets HoldingAnArrowSteps keep stepping while the arrow
    // is held.
    EXPECT_TRUE(field->GetUpButton()->IsAutoRepeat());
}

// The parts were used unchecked.
TEST_F(NumericUpDown, MissingPartsAreLeftOut)
{
    // "empty" has no text box and no arrows.
    RCPtr<LNumericUpDown> empty = CreateAs<LNumericUpDown>(L"empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->SetValueMapping(0, 10, 0), S_OK);
    empty->SetValue(0.5);
    // Without arrows the keys have nothing to click, and the value stays 0.5.
    empty->OnChildKey(KeyDown(38));
    empty->OnChildKey(KeyDown(40));
    Idle(200);
    EXPECT_EQ(empty->GetValue(), 0.5);
    WString text(L"3");
    bool valid = true;
    // Validation still turns the text 3 into the value, even without a text box.
    empty->ValidateProposedText(text, valid);
    EXPECT_EQ(empty->MapNormalizedToValue(empty->GetValue()), 3);
}

}
}
