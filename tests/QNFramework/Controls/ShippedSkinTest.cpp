// The program's own skin builds whole, headless: with a stand-in for the updater's main control,
// its hidden menu bar gets the one title "File" whose popup raises the file-selection item.
#include "ControlsTestHarness.h"
#include "QNFramework/Controls/ComboMenu.h"
#include "QNFramework/Controls/MainMenu.h"
#include "QNFramework/Controls/Panel.h"
#include "QNFramework/Controls/PopupMenu.h"

namespace ControlsTest {
namespace {

class ShippedSkin : public ControlsTest {};

TEST_F(ShippedSkin, TheHiddenMenuBarHasOneFileTitleWithOneItem)
{
    // The harness loaded the shipped string tables already; only the skins are added.
    ASSERT_EQ(factory->LoadSkinDefinitions(L"::APP_SKINS"), S_OK) << "line " << factory->GetLastXMLErrorLine();
    factory->RegisterControlCreateFunction(L"FirmwareUpdater.MainControl", &CreateStockControl<LPanel>);
    // The shipped skins follow the test skin; the first that describes the main control is used.
    for (int i = 0; i < factory->GetSkins().GetCount() && !factory->FindControlDescriptor(L"mainControl"); ++i)
        factory->SetCurrentSkinIndex(i);
    app->SetSkin(factory->GetCurrentSkinIndex());
    RCPtr<LControl> main;
    CreateControl(factory, main, nullptr, factory->FindControlDescriptor(L"mainControl"));
    ASSERT_TRUE(main);
    RCPtr<LMainMenu> bar = RCPtr<LMainMenu>::DynamicCast(main->FindChildControl(L"mainMenu"));
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->IsVisible());
    ASSERT_EQ(bar->GetGeneratedTitleCount(), 1);
    RCPtr<LComboMenu> file = bar->GetTitle(bar->GetFixedMenuCount());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetText(), WString(L"File"));
    RCPtr<LPopupMenu> popup = file->GetPopupMenu();
    ASSERT_TRUE(popup);
    RCPtr<LMenuDescriptor> menu = popup->GetMenuDescriptor();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->GetItemCount(), 1);
    EXPECT_EQ(menu->GetItem(0)->label, WString(L"Select Firmware File"));
    EXPECT_EQ(menu->GetItem(0)->notificationId, WString(L"NID_MENU_FILE_ITEM_1"));
    EXPECT_EQ(popup->GetItemCount(), 1);
    main->Close();
}

}
}
