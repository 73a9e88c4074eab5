#pragma once
// LMainMenu ("Framework.MainMenu"): the menu bar. It makes one title per "MENU_LABEL.<n>" of its
// string table, cloned from its "templateMenu", fills each title's popup with the items of
// "CONTEXT_MENU<n>", and routes the chosen items' NIDs into its window's queue.
#include "QNFramework/Controls/PopupMenu.h"

namespace QN {

class LComboMenu;

class LMainMenu : public LControl, public IMenuFocusKeeper {
public:
    LMainMenu(const RCPtr<LControl>& parent, const WString& name) : LControl(parent, name) {}

    RCPtr<LControl> GetEditTarget() override;
    void OnConditionsChange(const RCPtr<LConditionsParam>& param) override;
    void ProcessRootWindowAquired() override;
    QNRESULT UpdateMenuItem(const RCPtr<LMenuDescriptor>& menu, int index, const WString& nid,
                            LMenuItemInfo& info) override;
    QNRESULT Initialize() override;
    // A change of skin rebuilds the children from the new skin; the generated titles are saved
    // and made again from the new template with their names, texts and menus.
    QNRESULT ApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    QNRESULT AddChildControl(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor) override;
    void RestorePreviousFocus() override;

    // Appends (or, before the generated title labelled `before`, inserts) a title. Its position
    // among the generated titles, or E_INVALIDARG.
    int InsertMenu(const WString& before, const WString& name, const WString& title,
                   const RCPtr<LMenuDescriptor>& menu);
    QNRESULT SetMenu(int index, const WString& name, const WString& title, const RCPtr<LMenuDescriptor>& menu);
    QNRESULT CreateTitle(const WString& name);
    WString GetMenuLabel(int index);
    int FindMenuIndexByLabel(const WString& text);
    int GetTitleCount();
    RCPtr<LComboMenu> GetTitle(int index);
    // True when `updater` was already the stored one.
    bool SetMenuItemUpdater(const RCPtr<LMenuItemUpdater>& updater);
    void SetPreviousFocus(const RCPtr<LControl>& control) { mPreviousFocus = control; }

    int GetFixedMenuCount() const { return mFixedMenuCount; }
    int GetGeneratedTitleCount() { return GetTitleCount() - mFixedMenuCount; }

private:
    void PrepareTitle(const RCPtr<LComboMenu>& title);

    RCPtr<LControl> mPreviousFocus;
    RCPtr<LControlDescriptor> mTemplateDescriptor;
    // The updater of the control that fills in the bar's items (LControl's own updater is this
    // bar's, handed to others).
    RCPtr<LMenuItemUpdater> mAnsweringUpdater;
    int mFixedMenuCount = 0;
    bool mTemplateFound = false;
};

}
