#pragma once
// LTabControl ("Framework.TabControl"): tabs that show one page each. The skin gives it a
// "buttonHolder" whose children are the tab buttons and a "pageHolder" whose children are the
// pages, paired by position. A tab is selected by its button's name; the selection is kept as
// that name and its index looked up whenever it is needed.
#include "QNFramework/Controls/Panel.h"

namespace QN {

inline constexpr const wchar_t* kNidTabSelected = L"NID_TAB_SELECTED";

class LTabControl : public LStockControl<LTabControl, LPanel> {
public:
    LTabControl(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    // A later application (a skin change) selects the selected tab again.
    QNRESULT ApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    // E_FAIL without either holder or without a tab button; the first tab is selected before
    // the buttons are heard, so buttons added later get no handler.
    QNRESULT Initialize() override;

    virtual int GetTabCount() const;
    // The later of two buttons of one name; -1 when none has it.
    virtual int FindTabIndex(const WString& name) const;
    virtual int GetSelectedIndex() const { return FindTabIndex(mSelectedName); }
    virtual RCPtr<LControl> GetSelectedPage() const { return GetPageAt(GetSelectedIndex()); }
    virtual const WString& GetSelectedName() const { return mSelectedName; }
    virtual RCPtr<LControl> GetPageByName(const WString& name) const { return GetPageAt(FindTabIndex(name)); }
    // Null past the tabs, and past the pages when the skin gives fewer pages than buttons.
    virtual RCPtr<LControl> GetPageAt(int index) const;
    virtual RCPtr<LControl> GetTabButtonByName(const WString& name) const { return GetTabButtonAt(FindTabIndex(name)); }
    virtual RCPtr<LControl> GetTabButtonAt(int index) const;
    // Hides every other page, keeps the name (also one no button has), shows the tab's page and
    // sends "NID_TAB_SELECTED" with it (null when there is none). E_FAIL without a holder.
    virtual QNRESULT SelectTab(const WString& name);
    // E_FAIL past the buttons.
    virtual QNRESULT SelectTabAt(int index);
    // Called between hiding the other pages and showing the selected one.
    virtual void OnTabSelected(int) {}

    const RCPtr<LControl>& GetButtonHolder() const { return mButtonHolder; }
    const RCPtr<LControl>& GetPageHolder() const { return mPageHolder; }

private:
    QNRESULT OnTabButtonClick(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    // The holder's child at `index`, null outside its children (compared unsigned: -1 is never inside).
    static RCPtr<LControl> ChildAt(const RCPtr<LControl>& holder, int index, int limit);

    RCPtr<LControl> mButtonHolder;
    RCPtr<LControl> mPageHolder;
    WString mSelectedName;
};

}
