// The combo slider: one value in the field and its slider, the whole-number text, the panel
// opened by a press and placed inside the top-level control, the seven looks, and skins without
// a panel or without a slider.
#include "ControlsTestHarness.h"
#include "QNFramework/Controls/ComboSlider.h"

namespace ControlsTest {
namespace {

// A field at (x, 20), 60 x 20, whose panel the skin puts at (panelX, 20), `panelWidth` x 40.
std::string Combo(const std::string& name, int x, int panelX, bool withSlider = true, int panelWidth = 120)
{
    // The slider fills the 120 x 40 panel. Its start thumb is at x 0 and its end thumb at x 100,
    // each 10 pixels wide.
    const std::string slider = withSlider ? R"(
            <SubControl Class="Framework.Slider" Name="slider" XSizeAbs="120" YSizeAbs="40">
              <Skin Name="slider" LookList="Test.Button">
                <SubControl Class="Framework.Button" Name="thumbStart" XSizeAbs="10" YSizeAbs="10">
                  <Skin Name="thumbStart" LookList="Test.Button"/>
                </SubControl>
                <SubControl Class="Framework.Button" Name="thumbEnd" XPositionAbs="100" XSizeAbs="10" YSizeAbs="10">
                  <Skin Name="thumbEnd" LookList="Test.Button"/>
                </SubControl>
              </Skin>
            </SubControl>)"
                                              : "";
    // ClipToParent="False" lets the panel show outside the 60 x 20 field that owns it.
    return R"(
    <SubControl Class="Framework.ComboSlider" Name=")" + name + R"(" XPositionAbs=")" + std::to_string(x) +
           R"(" YPositionAbs="20" XSizeAbs="60" YSizeAbs="20">
      <Skin Name=")" + name + R"(" LookList="Test.Button">
        <SubControl Class="Framework.ComboSlider.DropDownPanel" Name="dropDownPanel" XPositionAbs=")" +
           std::to_string(panelX) + R"(" YPositionAbs="20" XSizeAbs=")" + std::to_string(panelWidth) +
           R"(" YSizeAbs="40" ClipToParent="False">
          <Skin Name="dropDownPanel" LookList="Test.Plain">)" + slider + R"(
          </Skin>
        </SubControl>
      </Skin>
    </SubControl>)";
}

// "combo" at 50 with its panel 30 to the right fits in the window. "edge" at 330 would end its
// panel at 330 + 30 + 120 = 480, and "wide" has a 500-wide panel. "sliderless" has a panel with no
// slider, and "panelless" has no panel at all.
const std::string kCombos = Combo("combo", 50, 30) + Combo("edge", 330, 30) + Combo("wide", 330, 30, true, 500) +
                            Combo("sliderless", 50, 0, false) + R"(
    <SubControl Class="Framework.ComboSlider" Name="panelless" XPositionAbs="50" YPositionAbs="20" XSizeAbs="60" YSizeAbs="20">
      <Skin Name="panelless" LookList="Test.Button"/>
    </SubControl>)";

class ComboSlider : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kCombos);
    }
    RCPtr<LComboSlider> Make(const wchar_t* name)
    {
        RCPtr<LComboSlider> combo = CreateAs<LComboSlider>(name);
        EXPECT_TRUE(combo);
        // With this mapping the cases below show a value of 0.5 as "50", 1.0 as "100" and 0.004 as
        // "0".
        if (combo)
            combo->SetValueMapping(0, 100, 0);
        return combo;
    }
    // Reads the absolute x of the panel's layout, which is in the field's own space rather than
    // window coordinates.
    static double PanelX(const RCPtr<LComboSlider>& combo)
    {
        return combo->GetDropDownPanel()->GetLayout()->xPosition.abs;
    }
};

TEST_F(ComboSlider, TheFieldAndItsSliderKeepOneValue)
{
    RCPtr<LComboSlider> combo = Make(L"combo");
    ASSERT_TRUE(combo->GetSlider());
    EXPECT_FALSE(combo->IsDropDownVisible());
    const struct {
        double value;
        const wchar_t* text;
    } cases[] = {{0.5, L"50"}, {0.004, L"0"}, {1.0, L"100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        combo->SetValue(c.value);
        // The check is an exact equality, so the slider must hold the very value given to the
        // field.
        EXPECT_EQ(combo->GetSlider()->GetValue(), c.value) << "the slider moves with the closed field";
        EXPECT_EQ(combo->GetText(), WString(c.text));
    }
    // The slider's own changes reach the field, which announces them.
    RCPtr<NotificationLog> log = NotificationLog::Listen(combo, {kNidValueChange});
    // A change made on the slider itself comes back to the field as its value and text, and is
    // announced exactly once.
    combo->GetSlider()->SetValue(0.25);
    EXPECT_EQ(combo->GetValue(), 0.25);
    EXPECT_EQ(combo->GetText(), WString(L"25"));
    EXPECT_EQ(log->Count(kNidValueChange), 1);
}

TEST_F(ComboSlider, APressOpensThePanelInsideTheTopLevelControl)
{
    const struct {
        const wchar_t* name;
        double x;
    } cases[] = {
        {L"combo", 30},   // fits: the skin's place, in the field's own space
        {L"edge", -50},   // ends at the window's right edge: 400 - 120 - 330
        {L"wide", -330},  // never past the window's left edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.name).size());
        RCPtr<LComboSlider> combo = Make(c.name);
        const PointT<int> at = CentreOf(combo);
        Press(at.x, at.y);
        Release(at.x, at.y);
        EXPECT_TRUE(combo->IsDropDownVisible());
        // For "edge", the panel's right edge moves to 400, so its left is 280 in the window, or
        // 280 - 330 = -50 from the field. For "wide", the 500-wide panel can only keep its left
        // edge at the window's 0, which is -330 from the field.
        EXPECT_EQ(PanelX(combo), c.x);
        EXPECT_EQ(combo->GetCurrentLookIndex(), LComboSlider::kLookOpenHover);
        EXPECT_EQ(combo->ShowDropDown(false), S_OK);
        EXPECT_FALSE(combo->IsDropDownVisible());
        // Each case closes its combo so the next one starts from a fresh control.
        combo->Close();
    }
}

TEST_F(ComboSlider, LooksFollowTheDropDownFamily)
{
    RCPtr<LComboSlider> combo = Make(L"combo");
    const PointT<int> at = CentreOf(combo);
    MoveTo(at.x, at.y);
    // The indices expected are 2 with the pointer over the field and 3 once it also has focus. It
    // drops to 1 when the pointer leaves while focus stays, and to 6 when disabled.
    EXPECT_EQ(combo->GetCurrentLookIndex(), 2);
    combo->SetFocus(true);
    EXPECT_EQ(combo->GetCurrentLookIndex(), 3);
    MoveTo(390, 300);
    EXPECT_EQ(combo->GetCurrentLookIndex(), 1);
    combo->SetEnabled(false);
    EXPECT_EQ(combo->GetCurrentLookIndex(), 6);
}

// The parts were used unchecked.
TEST_F(ComboSlider, APanelOrSliderMissingIsLeftOut)
{
    RCPtr<LComboSlider> panelless = Make(L"panelless");
    // Without a panel, opening fails and nothing shows, yet the value and its text still work.
    EXPECT_EQ(panelless->ShowDropDown(true), E_FAIL);
    EXPECT_FALSE(panelless->IsDropDownVisible());
    EXPECT_EQ(panelless->SetValue(0.3), 0.3);
    EXPECT_EQ(panelless->GetText(), WString(L"30"));
    RCPtr<LComboSlider> sliderless = Make(L"sliderless");
    EXPECT_EQ(sliderless->GetSlider(), nullptr);
    EXPECT_EQ(sliderless->SetValue(0.7), 0.7);
    // Without a slider the panel still opens and returns S_OK, and the value is kept by the field
    // alone.
    EXPECT_EQ(sliderless->ShowDropDown(true), S_OK);
    EXPECT_TRUE(sliderless->IsDropDownVisible());
}

}
}
