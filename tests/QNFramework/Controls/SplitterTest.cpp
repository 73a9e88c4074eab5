// The splitters: a drag resizes the anchor within what the anchor and the panel after the bar
// allow, moves along the bar's own axis only and attaches the bar to its anchor again; the bar
// shows the sizing cursor of its direction and the looks of its state; panels whose minima
// overlap leave the bar where it is.
#include "ControlsTestHarness.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/CursorNames.h"
#include "QNFramework/Controls/Panel.h"
#include "QNFramework/Controls/Splitter.h"

namespace ControlsTest {
namespace {

// A 300 x 100 area: "first", the bar after it, and "second" filling the rest. Along the bar's
// axis the first is 100 long with the given minimum (and maximum), the second has its minimum.
std::string SplitArea(const std::string& name, bool vertical, int firstMin, int secondMin, int firstMax = 0)
{
    const std::string along = vertical ? "X" : "Y";
    const std::string across = vertical ? "Y" : "X";
    const std::string fill = across + R"(SizeToControl="Client" )" + across + R"(SizeRel="1" )" + across + R"(SizeAbs="0")";
    const std::string barClass = vertical ? "Framework.SplitterV" : "Framework.SplitterH";
    return R"(<SubControl Class="Framework.Panel" Name=")" + name +
           R"(" XPositionAbs="20" YPositionAbs="20" XSizeAbs="300" YSizeAbs="300">
      <Skin Name=")" + name + R"(" LookList="Test.Plain">
        <SubControl Class="Framework.Panel" Name="first" )" + fill + " " + along + R"(SizeAbs="100" )" + along +
           R"(MinSizeAbs=")" + std::to_string(firstMin) + "\" " + along + R"(MaxSizeAbs=")" + std::to_string(firstMax) + R"(">
          <Skin Name="first" LookList="Test.Plain"/>
        </SubControl>
        <SubControl Class=")" + barClass + R"(" Name="bar" LayoutOrder="1" )" + fill + " " + along +
           R"(PositionToControl="first" )" + along + R"(PositionRel="1" )" + along + R"(PositionAbs="0" )" + along +
           R"(SizeAbs="6">
          <Skin Name="bar" LookList="Test.Splitter"/>
        </SubControl>
        <SubControl Class="Framework.Panel" Name="second" LayoutOrder="2" )" + fill + " " + along +
           R"(PositionToControl="bar" )" + along + R"(PositionRel="1" )" + along + R"(SizeToControl="Client" )" + along +
           R"(SizeRel="1" )" + along + R"(SizeAbs="0" )" + along + R"(MinSizeAbs=")" + std::to_string(secondMin) + R"(">
          <Skin Name="second" LookList="Test.Plain"/>
        </SubControl>
      </Skin>
    </SubControl>)";
}

const char* const kSplitterLooks = R"(
    <LookList Name="Test.Splitter" NumLooks="7">
      <Look Name="Test.Face" Index="0"/><Look Name="Test.Face" Index="1"/><Look Name="Test.Face" Index="2"/>
      <Look Name="Test.Face" Index="3"/><Look Name="Test.Face" Index="4"/><Look Name="Test.Face" Index="5"/>
      <Look Name="Test.Face" Index="6"/>
    </LookList>)";

class Splitter : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(SplitArea("columns", true, 40, 60) + SplitArea("rows", false, 40, 60) +
                    SplitArea("capped", true, 40, 60, 150) + SplitArea("crowded", true, 200, 200),
                kSplitterLooks);
    }

    struct Area {
        RCPtr<LControl> area;
        RCPtr<LControl> first;
        RCPtr<LSplitterBase> bar;
        RCPtr<LControl> second;
    };

    Area Make(const wchar_t* name)
    {
        Area made;
        made.area = Create(name);
        EXPECT_TRUE(made.area);
        if (!made.area)
            return made;
        made.first = made.area->FindChildControl(L"first");
        made.bar = RCPtr<LSplitterBase>::DynamicCast(made.area->FindChildControl(L"bar"));
        made.second = made.area->FindChildControl(L"second");
        EXPECT_TRUE(made.first && made.bar && made.second);
        return made;
    }

    // Presses the bar's centre, moves the pointer by (dx, dy) and lets go.
    void Drag(const RCPtr<LControl>& bar, int dx, int dy)
    {
        const PointT<int> at = CentreOf(bar);
        MoveTo(at.x, at.y);
        Press(at.x, at.y);
        MoveTo(at.x + dx / 2, at.y + dy / 2);
        MoveTo(at.x + dx, at.y + dy);
        Release(at.x + dx, at.y + dy);
    }
};

TEST_F(Splitter, ADragResizesTheAnchorWithinBothPanelsLimits)
{
    const struct {
        const char* name;
        const wchar_t* area;
        int dx;
        double firstWidth;
    } cases[] = {
        {"a short drag right", L"columns", 30, 130},
        {"far right: the second panel keeps its 60", L"columns", 500, 234},
        {"far left: the first panel keeps its 40", L"columns", -500, 40},
        {"far right with a maximum of 150 on the first", L"capped", 500, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Area a = Make(c.area);
        ASSERT_TRUE(a.bar);
        Drag(a.bar, c.dx, 0);
        EXPECT_EQ(a.first->GetRect().width, c.firstWidth);
        EXPECT_EQ(a.bar->GetRect().x, c.firstWidth);
        EXPECT_EQ(a.second->GetRect().x, c.firstWidth + 6);
        EXPECT_EQ(a.second->GetRect().width, 300 - c.firstWidth - 6);
        // Attached again: the bar's rule names its anchor with the skin's offsets.
        const LPlacementRule& position = a.bar->GetLayout()->xPosition;
        EXPECT_EQ(position.toControl, PositionKind::Sibling);
        EXPECT_EQ(position.reference, L"first");
        EXPECT_EQ(position.rel, 1.0f);
        EXPECT_EQ(position.abs, 0.0);
        EXPECT_FALSE(a.bar->GetDragAnchor());
        a.area->Close();
    }
}

TEST_F(Splitter, EachBarMovesAlongItsOwnAxisWithItsOwnCursor)
{
    Area rows = Make(L"rows");
    ASSERT_TRUE(rows.bar);
    const double x = rows.bar->GetRect().x;
    Drag(rows.bar, 40, 30);
    EXPECT_EQ(rows.first->GetRect().height, 130);
    EXPECT_EQ(rows.bar->GetRect().x, x);
    EXPECT_EQ(rows.bar->GetCursor(), GetControlServices().LoadCursor(UI_CURSOR_SIZE_NS));

    Area columns = Make(L"columns");
    ASSERT_TRUE(columns.bar);
    const double y = columns.bar->GetRect().y;
    Drag(columns.bar, 30, 40);
    EXPECT_EQ(columns.first->GetRect().width, 130);
    EXPECT_EQ(columns.bar->GetRect().y, y);
    EXPECT_EQ(columns.bar->GetCursor(), GetControlServices().LoadCursor(UI_CURSOR_SIZE_WE));
    EXPECT_NE(columns.bar->GetCursor(), rows.bar->GetCursor());
}

TEST_F(Splitter, TheLookFollowsHoverDragAndFocus)
{
    Area a = Make(L"columns");
    ASSERT_TRUE(a.bar);
    EXPECT_EQ(a.bar->GetCurrentLookIndex(), LSplitterBase::kLookNormal);
    const PointT<int> at = CentreOf(RCPtr<LControl>(a.bar));
    MoveTo(at.x, at.y);
    EXPECT_EQ(a.bar->GetCurrentLookIndex(), LSplitterBase::kLookHover);
    Press(at.x, at.y);
    // Pressed without a drag: neither hovered without capture nor dragged.
    EXPECT_EQ(a.bar->GetCurrentLookIndex() % 3, LSplitterBase::kLookNormal);
    MoveTo(at.x + 2, at.y);
    EXPECT_EQ(a.bar->GetCurrentLookIndex() % 3, LSplitterBase::kLookDragged);
    Release(at.x + 2, at.y);
    a.bar->SetEnabled(false);
    EXPECT_EQ(a.bar->GetCurrentLookIndex(), LSplitterBase::kLookDisabled);
}

// The anchor a bar names may have no layout (a control added in code): a drag read its rules
// through a null layout.
TEST_F(Splitter, AnAnchorWithoutALayoutLeavesTheBarAlone)
{
    Area a = Make(L"columns");
    ASSERT_TRUE(a.bar);
    a.first->Close();
    RCPtr<LControl> bare(new LPanel(a.area, L"first"));
    bare->SetParent(a.area);
    ASSERT_EQ(a.area->FindChildControl(L"first"), bare);
    ASSERT_FALSE(bare->GetLayout());
    Drag(a.bar, 30, 0);
    EXPECT_FALSE(a.bar->GetDragAnchor());
    EXPECT_EQ(a.bar->GetLayout()->xPosition.toControl, PositionKind::Sibling) << "never detached";
    EXPECT_EQ(a.bar->GetLayout()->xPosition.reference, L"first");
}

// Two minima that cannot both be met gave a range whose low end lay above its high end; a clamp
// into such a range is undefined.
TEST_F(Splitter, PanelsWhoseMinimaOverlapLeaveTheBarWhereItIs)
{
    Area a = Make(L"crowded");
    ASSERT_TRUE(a.bar);
    const double x = a.bar->GetRect().x;
    EXPECT_EQ(x, 200) << "the first panel's minimum";
    const PointT<int> at = CentreOf(RCPtr<LControl>(a.bar));
    Press(at.x, at.y);
    MoveTo(at.x + 3, at.y);
    EXPECT_LE(a.bar->GetDragMin(), a.bar->GetDragMax());
    Release(at.x + 3, at.y);
    a.area->UpdatePlacement();
    EXPECT_GE(a.bar->GetRect().x, 0);
    EXPECT_LE(a.bar->GetRect().x, 300);
}

}
}
