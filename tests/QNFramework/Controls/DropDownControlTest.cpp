#include "ControlsTestHarness.h"

#include "QNFramework/Controls/DropDownControl.h"

namespace ControlsTest {
namespace {

// The smallest drop-down: its part is a flag, and the test counts what the base asks of it.
class FlagDropDown final : public LDropDownControl {
public:
    using LDropDownControl::LDropDownControl;
    bool IsDropDownVisible() override { return open; }
    QNRESULT ShowDropDown(bool show) override
    {
        open = show;
        ++requests;
        return S_OK;
    }
    bool open = false;
    int requests = 0;
};

class DropDown : public ControlsTest {
protected:
    RCPtr<FlagDropDown> Make(const wchar_t* name, double x)
    {
        RCPtr<LControl> made;
        CreateControl(made, root, DescribeInCode(name, x, 10, 60, 20, &CreateStockControl<FlagDropDown>));
        return RCPtr<FlagDropDown>::DynamicCast(made);
    }
    // A press handed to the control as the window hands it over (the bare control has no look
    // to be hit through), then the release through the window, which goes to the capture.
    void Click(const RCPtr<LControl>& control, int button = kMouseButtonLeft)
    {
        const PointT<int> at = CentreOf(control);
        stub.pointer = at;
        stub.buttons |= button;
        control->OnMouseDown(LMouseButtonParam::Create(button, {5, 5}, 0, false, stub.buttons, 0));
        Release(at.x, at.y, button);
    }
};

TEST_F(DropDown, PressesToggleAndAFocusRequestNeverOpens)
{
    RCPtr<FlagDropDown> combo = Make(L"combo", 10);
    ASSERT_TRUE(combo);
    Click(combo);
    EXPECT_TRUE(combo->open);
    Click(combo);
    EXPECT_FALSE(combo->open);
    EXPECT_FALSE(combo->IsSkippingNextPress());
    Click(combo);
    EXPECT_TRUE(combo->open);

    // Already focused: the request still closes, and a second one does not reopen.
    combo->SetFocus(true);
    EXPECT_FALSE(combo->open);
    combo->SetFocus(true);
    EXPECT_FALSE(combo->open);
}

TEST_F(DropDown, FocusMovingAwayCloses)
{
    RCPtr<FlagDropDown> combo = Make(L"combo", 10);
    RCPtr<FlagDropDown> other = Make(L"other", 100);
    ASSERT_TRUE(combo && other);
    Click(combo);
    ASSERT_TRUE(combo->open);
    other->SetFocus(true);
    EXPECT_FALSE(combo->open);
    EXPECT_FALSE(other->open);
}

// A right press on an open part closes it through the focus step; no left condition consumes
// the skip, so the next left press opens nothing and the one after opens.
TEST_F(DropDown, RightPressOnAnOpenPartSwallowsTheNextLeftPress)
{
    RCPtr<FlagDropDown> combo = Make(L"combo", 10);
    ASSERT_TRUE(combo);
    Click(combo);
    ASSERT_TRUE(combo->open);
    Click(combo, kMouseButtonRight);
    EXPECT_FALSE(combo->open);
    EXPECT_TRUE(combo->IsSkippingNextPress());
    Click(combo);
    EXPECT_FALSE(combo->open);
    Click(combo);
    EXPECT_TRUE(combo->open);
}

}
}
