// The panel as a focus and key scope: Tab leaves a nested panel at its end instead of wrapping
// round inside it, sibling keys travel down into the panel's children, and keys its children
// leave travel up; a request or key with nothing to go on is passed on, never read past its end.
#include "ControlsTestHarness.h"
#include "QNFramework/Controls/Button.h"
#include "QNFramework/Controls/Panel.h"

namespace ControlsTest {
namespace {

std::string Button(const std::string& name, int x, int y, int tabStop)
{
    return R"(<SubControl Class="Framework.Button" Name=")" + name + "\" XPositionAbs=\"" + std::to_string(x) +
           "\" YPositionAbs=\"" + std::to_string(y) + "\" XSizeAbs=\"60\" YSizeAbs=\"20\" TabStop=\"" +
           std::to_string(tabStop) + "\"><Skin Name=\"" + name + "\" LookList=\"Test.Button\"/></SubControl>";
}

const std::string kPanels = R"(
    <SubControl Class="Framework.Panel" Name="container" XPositionAbs="20" YPositionAbs="20" XSizeAbs="300" YSizeAbs="260">
      <Skin Name="container" LookList="Test.Plain">)" +
                            Button("before", 10, 10, 1) + R"(
        <SubControl Class="Framework.Panel" Name="inner" XPositionAbs="10" YPositionAbs="40" XSizeAbs="200" YSizeAbs="40"
                    TabStop="2">
          <Skin Name="inner" LookList="Test.Plain">)" +
                            Button("a", 5, 5, 1) + Button("b", 80, 5, 2) + R"(</Skin>
        </SubControl>)" +
                            Button("after", 10, 90, 3) +
                            ScrollBarSkin("bar", true, R"(XPositionAbs="250" YPositionAbs="10" XSizeAbs="15" YSizeAbs="224")") +
                            R"(
      </Skin>
    </SubControl>
)";

class Panel : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kPanels, kScrollBarLookLists);
        container = CreateAs<LPanel>(L"container");
        ASSERT_TRUE(container);
        inner = RCPtr<LPanel>::DynamicCast(container->FindChildControl(L"inner"));
        ASSERT_TRUE(inner);
    }

    RCPtr<LControl> Find(const wchar_t* name) const
    {
        if (RCPtr<LControl> found = container->FindChildControl(name))
            return found;
        return inner->FindChildControl(name);
    }

    RCPtr<LPanel> container;
    RCPtr<LPanel> inner;
};

TEST_F(Panel, TabMovesAmongTheChildrenAndLeavesANestedPanelAtItsEnds)
{
    const struct {
        const char* name;
        const wchar_t* from;
        bool backwards;
        const wchar_t* to;
    } cases[] = {
        {"into the panel", L"before", false, L"a"},
        {"within the panel", L"a", false, L"b"},
        {"off the last child", L"b", false, L"after"},
        {"back off the first child", L"a", true, L"before"},
        {"back into the panel", L"after", true, L"b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Find(c.from)->SetFocus(true);
        ASSERT_TRUE(Find(c.from)->HasFocus());
        window->OnKey(KeyDown(9, c.backwards ? KeyCode::kShift : 0));
        EXPECT_TRUE(Find(c.to)->HasFocus());
    }
}

TEST_F(Panel, APanelWithNoFurtherEnabledChildPassesTabToItsParent)
{
    Find(L"a")->SetFocus(true);
    Find(L"b")->SetEnabled(false);
    window->OnKey(KeyDown(9));
    EXPECT_TRUE(Find(L"after")->HasFocus());
    window->OnKey(KeyDown(9, KeyCode::kShift));
    EXPECT_TRUE(Find(L"a")->HasFocus());
}

// The request names the control it came from as the last of those it passed; one naming none
// was read past its end.
TEST_F(Panel, AFocusRequestNamingNoControlGoesUp)
{
    Find(L"before")->SetFocus(true);
    EXPECT_NO_THROW(inner->MoveFocus(KeyDown(9)));
    EXPECT_TRUE(Find(L"after")->HasFocus()) << "the container moves on from the panel";
}

TEST_F(Panel, SiblingKeysOfTheParentReachThePanelsChildren)
{
    RCPtr<LScrollbar> bar = RCPtr<LScrollbar>::DynamicCast(container->FindChildControl(L"bar"));
    ASSERT_TRUE(bar);
    bar->SetValue(0.5);
    // The root hands its sibling keys to the container, which hands them to the bar.
    EXPECT_FALSE(root->DispatchSiblingKey(KeyDown(0x28))) << "a key the bar took is reported as handled";
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.52);
    EXPECT_TRUE(root->DispatchSiblingKey(KeyDown('A'))) << "one nobody took is not";
    // Data of another kind on the same id is dropped.
    EXPECT_NO_THROW(root->SendNotification(LNotification::Create(kNidSiblingKey, LValueParam::Create(1, 1))));
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.52);
}

TEST_F(Panel, AKeyNoChildTookGoesUpAndFromATopPanelToTheHotKeys)
{
    RCPtr<LScrollbar> bar = RCPtr<LScrollbar>::DynamicCast(container->FindChildControl(L"bar"));
    ASSERT_TRUE(bar);
    // A key the button before the bar left is offered to the bar, its sibling in the panel.
    RCPtr<LKeyParam> down = KeyDown(0x28);
    down->controls.AddItem(Find(L"before"));
    container->OnChildKey(down);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.02);

    // A panel without a parent subscribes to nobody and hands what it cannot place to the
    // application's hot keys, if there are any.
    RCPtr<LControl> top;
    CreateControl(factory, top, nullptr, factory->FindControlDescriptor(L"container"));
    RCPtr<LPanel> topPanel = RCPtr<LPanel>::DynamicCast(top);
    ASSERT_TRUE(topPanel);
    EXPECT_NO_THROW(topPanel->OnChildKey(KeyDown('A')));
    EXPECT_NO_THROW(topPanel->MoveFocus(KeyDown(9)));
    top->Close();
}

}
}
