// The label: never focused, whatever the skin says, and its own text as tool tip once its look
// cuts it off.
#include "ControlsTestHarness.h"
#include "QNFramework/Controls/Button.h"
#include "QNFramework/Controls/Label.h"

namespace ControlsTest {
namespace {

// Three controls sit in tab order 1, 2 and 3, with the label in the middle at 10,40 and 60 x 20.
// The label's NOT_FOCUSABLE create parameter says false, so the first test shows that the label
// refuses focus even when the skin allows it.
const char* kLabels = R"(
    <SubControl Class="Framework.Button" Name="before" XPositionAbs="10" YPositionAbs="10" XSizeAbs="60" YSizeAbs="20"
                TabStop="1">
      <Skin Name="before" LookList="Test.Button"/>
    </SubControl>
    <SubControl Class="Framework.Label" Name="label" XPositionAbs="10" YPositionAbs="40" XSizeAbs="60" YSizeAbs="20"
                TabStop="2">
      <CreateParamList><CreateParam ID="NOT_FOCUSABLE">false</CreateParam></CreateParamList>
      <Skin Name="label" LookList="Test.Label"/>
    </SubControl>
    <SubControl Class="Framework.Button" Name="after" XPositionAbs="10" YPositionAbs="70" XSizeAbs="60" YSizeAbs="20"
                TabStop="3">
      <Skin Name="after" LookList="Test.Button"/>
    </SubControl>
)";

class Label : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kLabels);
    }
};

TEST_F(Label, TabPassesOverALabelWhateverItsTabStop)
{
    RCPtr<LControl> before = Create(L"before");
    RCPtr<LLabel> label = CreateAs<LLabel>(L"label");
    RCPtr<LControl> after = Create(L"after");
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->IsNotFocusable());
    // Focus starts on the button before the label. Key 9, the Tab of the test's name, must land on
    // the button after the label, and a direct SetFocus on the label must not take either.
    before->SetFocus(true);
    window->OnKey(KeyDown(9));
    EXPECT_TRUE(after->HasFocus());
    EXPECT_FALSE(label->HasFocus());
    label->SetFocus(true);
    EXPECT_FALSE(label->HasFocus());
}

TEST_F(Label, ACutOffTextIsItsOwnToolTip)
{
    // 60 px wide with a text area of 52 px; 7 px a character.
    RCPtr<LLabel> label = CreateAs<LLabel>(L"label");
    const struct {
        const wchar_t* text;
        const wchar_t* toolTip;
    } cases[] = {
        {L"Fits in", L""},
        {L"Much too long to fit", L"Much too long to fit"},
    };
    // The one label serves both cases in order. "Fits in" is 7 characters, 49 px, which fits the
    // 52 px text area, so it gets no tool tip. "Much too long to fit" is 20 characters, 140 px, so
    // its whole text becomes the tool tip.
    for (const auto& c : cases) {
        label->ChangeText(c.text);
        WString toolTip;
        label->GetToolTipText(toolTip);
        EXPECT_EQ(toolTip, WString(c.toolTip)) << label->GetText().Convert().GetBuffer();
    }
}

}
}
