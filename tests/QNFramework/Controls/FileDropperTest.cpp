// The file dropper: dragged over the window, dropped on a control that takes it, and gone from
// its parent afterwards, whether a target took it or not; never a stop for Tab.
#include "ControlsTestHarness.h"
#include "QNFramework/Controls/FileDropper.h"

namespace ControlsTest {
namespace {

// Takes every drop and counts them.
class DropTarget final : public LControl {
public:
    DropTarget(const RCPtr<LControl>& parent, const WString& name) : LControl(parent, name) {}
    bool CanAcceptDrop(const RCPtr<LControl>&) override { return true; }
    void OnDrop(const RCPtr<LControl>&) override { ++drops; }
    int drops = 0;
};

const char* kDroppers = R"(
    <SubControl Class="Test.DropTarget" Name="target" XPositionAbs="200" YPositionAbs="100" XSizeAbs="100" YSizeAbs="100">
      <Skin Name="target" LookList="Test.Plain"/>
    </SubControl>
    <SubControl Class="Framework.FileDropper" Name="dropper" XPositionAbs="20" YPositionAbs="20" XSizeAbs="20" YSizeAbs="20">
      <Skin Name="dropper" LookList="Test.Plain"/>
    </SubControl>
)";

class FileDropper : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        factory->RegisterControlCreateFunction(L"Test.DropTarget", &CreateStockControl<DropTarget>);
        UseSkin(kDroppers);
        dropper = CreateAs<LFileDropper>(L"dropper");
        ASSERT_TRUE(dropper);
    }
    bool InRoot() const
    {
        for (const RCPtr<LControl>& child : root->GetChildren().Snapshot())
            if (child.Get() == dropper.Get())
                return true;
        return false;
    }
    // Picks the dropper up at its centre and lets it go at (x, y).
    void DragTo(int x, int y)
    {
        Press(30, 30);
        MoveTo(31, 30);
        MoveTo(x, y);
        Release(x, y);
    }

    RCPtr<LFileDropper> dropper;
};

TEST_F(FileDropper, ADropOnATargetRemovesTheDropper)
{
    RCPtr<DropTarget> target = CreateAs<DropTarget>(L"target");
    ASSERT_TRUE(target);
    EXPECT_TRUE(dropper->IsVisible());
    DragTo(250, 150);
    EXPECT_EQ(target->drops, 1);
    EXPECT_FALSE(dropper->IsVisible()) << "hidden at once";
    Idle(10);
    EXPECT_FALSE(InRoot()) << "closed on a later idle pass";
}

TEST_F(FileDropper, ADropNowhereStillRemovesTheDropper)
{
    DragTo(300, 250);
    Idle(10);
    EXPECT_FALSE(InRoot());
}

TEST_F(FileDropper, APressMakesTheNextMoveADragOverTargets)
{
    EXPECT_TRUE(dropper->IsNotFocusable());
    Press(30, 30);
    EXPECT_EQ(dropper->GetDragMode(), DragMode::MoveOverDropTargets);
    EXPECT_EQ(dropper->GetDragAxes(), DragAxes::X | DragAxes::Y);
    EXPECT_EQ(dropper->GetDragThreshold(), 0);
    Release(30, 30);
}

// Without a parent there was nothing to remove the dropper from.
TEST_F(FileDropper, ADropperWithoutAParentEndsItsDragQuietly)
{
    RCPtr<LControl> lone;
    CreateControl(lone, nullptr, DescribeInCode(L"lone", 0, 0, 20, 20, &CreateStockControl<LFileDropper>));
    ASSERT_TRUE(lone);
    lone->OnDragEnd();
    EXPECT_EQ(lone->GetParent(), nullptr);
    lone->Close();
}

}
}
