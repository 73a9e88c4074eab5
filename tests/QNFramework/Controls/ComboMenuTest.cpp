// The menu-bar title: a press opens and closes its popup with the title's look following, the
// pointer moving along the bar carries an open menu to the title under it, and a title without
// its popup does nothing.
#include <string>

#include "ControlsTestHarness.h"
#include "QNFramework/Controls/ComboMenu.h"
#include "QNFramework/Controls/PopupMenu.h"

namespace ControlsTest {
namespace {

// Builds a 50 x 20 title at (x, 0). With withPopup it nests a 120 x 60 popup at YPositionRel 1,
// which puts it just below the title, with 18-pixel item rows; without it the skin has no popup at
// all.
std::string Title(const std::string& name, int x, bool withPopup = true)
{
    const std::string popup = withPopup ? R"(
        <SubControl Class="Framework.PopupMenu" Name="popupMenu" YPositionRel="1" XSizeAbs="120" YSizeAbs="60">
          <Skin Name="popupMenu" LookList="Test.Plain">
            <SubControl Class="Framework.MenuItem" Name="templateItem" XSizeToControl="Client" XSizeRel="1"
                        XSizeAbs="0" YSizeAbs="18">
              <Skin Name="templateItem" LookList="Test.Button"/>
            </SubControl>
          </Skin>
        </SubControl>)"
                                        : "";
    return R"(<SubControl Class="Framework.ComboMenu" Name=")" + name + R"(" XPositionAbs=")" + std::to_string(x) +
           R"(" YPositionAbs="0" XSizeAbs="50" YSizeAbs="20">
      <Skin Name=")" + name + R"(" LookList="Test.Button">)" + popup + R"(
      </Skin>
    </SubControl>)";
}

class ComboMenu : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // The titles sit at x 0, 50, 100 and 330. "file" and "edit" touch, so the pointer can move
        // straight from one to the other. "far" ends at 380, so its 120-wide popup has to be
        // pushed left to stay inside the window.
        UseSkin(Title("file", 0) + Title("edit", 50) + Title("bare", 100, false) + Title("far", 330));
    }

    RCPtr<LComboMenu> Make(const wchar_t* name)
    {
        RCPtr<LComboMenu> title = CreateAs<LComboMenu>(name);
        EXPECT_TRUE(title);
        // Only titles whose skin has a popup get a one-item menu. "bare" comes back without one,
        // so its own test can check that it does nothing.
        if (title && title->GetPopupMenu()) {
            RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
            menu->InsertNewItem(0, L"Item", L"NID_ITEM", true, false);
            title->GetPopupMenu()->SetMenuDescriptor(menu);
        }
        return title;
    }

    // The pointer moves onto the control before the press and release, so the control is hovered
    // when the press arrives. This matters for the look checked after a close.
    void Click(const RCPtr<LControl>& control, int button = kMouseButtonLeft)
    {
        const PointT<int> at = CentreOf(control);
        MoveTo(at.x, at.y);
        Press(at.x, at.y, button);
        Release(at.x, at.y, button);
    }
};

TEST_F(ComboMenu, PressesToggleThePopupAndTheLookFollows)
{
    RCPtr<LComboMenu> file = Make(L"file");
    ASSERT_TRUE(file && file->GetPopupMenu());
    // The popup does not close itself, so the title's second click is what shuts it. The pointer
    // is still over the title then, so the look falls back to kLookHover rather than the normal
    // look.
    EXPECT_FALSE(file->GetPopupMenu()->ClosesItself());
    Click(file);
    EXPECT_TRUE(file->IsDropDownVisible());
    EXPECT_EQ(file->GetCurrentLookIndex(), LComboMenu::kLookOpen);
    Click(file);
    EXPECT_FALSE(file->IsDropDownVisible());
    EXPECT_EQ(file->GetCurrentLookIndex(), LComboMenu::kLookHover);
}

TEST_F(ComboMenu, ARightPressOnAnOpenTitleClosesAndSwallowsTheNextLeftPress)
{
    RCPtr<LComboMenu> file = Make(L"file");
    ASSERT_TRUE(file);
    Click(file);
    ASSERT_TRUE(file->IsDropDownVisible());
    // The right click closes the open menu. The first left click after it only uses up the
    // swallowed press, and the second left click opens the menu again.
    Click(file, kMouseButtonRight);
    EXPECT_FALSE(file->IsDropDownVisible());
    Click(file);
    EXPECT_FALSE(file->IsDropDownVisible());
    Click(file);
    EXPECT_TRUE(file->IsDropDownVisible());
}

TEST_F(ComboMenu, AnOpenMenuFollowsThePointerAlongTheBar)
{
    RCPtr<LComboMenu> file = Make(L"file");
    RCPtr<LComboMenu> edit = Make(L"edit");
    ASSERT_TRUE(file && edit);
    const PointT<int> onEdit = CentreOf(edit);
    MoveTo(onEdit.x, onEdit.y);
    // Hovering "edit" and then leaving while no menu is open must not open anything. Only an
    // already open menu is carried to the title under the pointer.
    MoveTo(1, 300);
    EXPECT_FALSE(edit->IsDropDownVisible()) << "nothing open, nothing follows";
    Click(file);
    ASSERT_TRUE(file->IsDropDownVisible());
    MoveTo(onEdit.x, onEdit.y);
    EXPECT_TRUE(edit->IsDropDownVisible());
    EXPECT_FALSE(file->IsDropDownVisible());
}

TEST_F(ComboMenu, ATitleWithoutItsPopupDoesNothing)
{
    RCPtr<LComboMenu> bare = CreateAs<LComboMenu>(L"bare");
    ASSERT_TRUE(bare);
    // Initialize fails without the popup. ShowDropDown still returns S_OK, while the click before
    // it leaves the title closed.
    EXPECT_EQ(bare->Initialize(), E_FAIL);
    Click(bare);
    EXPECT_FALSE(bare->IsDropDownVisible());
    EXPECT_EQ(bare->ShowDropDown(true), S_OK);
}

// The popup opens under its title but stays inside the top-level control: near the right edge
// it moves left until its right edge meets the control's.
TEST_F(ComboMenu, ThePopupIsFittedInsideTheTopLevelControl)
{
    const struct {
        const wchar_t* name;
        double popupLeft;  // in the window
    } cases[] = {{L"file", 0}, {L"far", 400 - 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LComboMenu> title = Make(c.name);
        ASSERT_TRUE(title && title->GetPopupMenu());
        title->ShowDropDown(true);
        RectT<double> rect;
        title->GetPopupMenu()->GetRectInRootWindow(rect);
        EXPECT_EQ(rect.x, c.popupLeft);
        EXPECT_EQ(rect.width, 120);
        title->ShowDropDown(false);
    }
}

}
}
