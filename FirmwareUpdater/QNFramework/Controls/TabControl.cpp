/*
 * Keeps the selected tab as a button name and looks up its index in the button holder whenever it
 * is needed. Selecting a tab hides every other page, calls the OnTabSelected hook, shows the page
 * at the same position and then notifies listeners. Initialize finds both holders, selects the
 * first tab, and only then registers a click handler for each button present at that moment. A
 * click selects again by the clicked button's name.
 */
#include "QNFramework/Controls/TabControl.h"

namespace QN {

QNRESULT LTabControl::ApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    // SelectTab sends a notification, and a listener may release the control.
    RCPtr<LControl> self(this);
    const QNRESULT result = LPanel::ApplyControlDescriptor(descriptor);
    // Only a later application, such as a skin change, selects again. The first application
    // happens before Initialize has found the holders.
    if (IsCreated())
        SelectTab(WString(mSelectedName));
    return result;
}

QNRESULT LTabControl::Initialize()
{
    if (QN_FAILED(LPanel::Initialize()))
        return E_FAIL;
    mButtonHolder = FindChildControl(L"buttonHolder");
    mPageHolder = FindChildControl(L"pageHolder");
    const QNRESULT selected = SelectTabAt(0);
    if (QN_FAILED(selected))
        return selected;
    // Handlers are added only after the first selection has succeeded, so a box without buttons
    // registers none.
    LNotificationHandler<LTabControl>& handlers = OpenLevelHandlers();
    for (const RCPtr<LControl>& button : mButtonHolder->GetChildren().Snapshot())
        handlers.AddHandler(&LTabControl::OnTabButtonClick, button, kNidLeftClick);
    return selected;
}

int LTabControl::GetTabCount() const
{
    return mButtonHolder ? mButtonHolder->GetChildren().GetCount() : 0;
}

int LTabControl::FindTabIndex(const WString& name) const
{
    if (!mButtonHolder)
        return -1;
    const LControl::ChildControlList& buttons = mButtonHolder->GetChildren();
    for (int i = buttons.GetCount() - 1; i >= 0; --i) {
        const ConstRCPtr<LControl> button = buttons.GetAt(i);
        if (button && button->GetName() == name)
            return i;
    }
    return -1;
}

RCPtr<LControl> LTabControl::ChildAt(const RCPtr<LControl>& holder, int index, int limit)
{
    if (!holder || unsigned(index) >= unsigned(limit) || unsigned(index) >= unsigned(holder->GetChildren().GetCount()))
        return nullptr;
    return holder->GetChildren().GetAt(index);
}

RCPtr<LControl> LTabControl::GetPageAt(int index) const
{
    // The limit is the tab count, so pages beyond the buttons are never returned. With 3 buttons
    // and 4 pages, GetPageAt(3) is null.
    return ChildAt(mPageHolder, index, GetTabCount());
}

RCPtr<LControl> LTabControl::GetTabButtonAt(int index) const
{
    return ChildAt(mButtonHolder, index, GetTabCount());
}

QNRESULT LTabControl::SelectTab(const WString& name)
{
    if (!mButtonHolder || !mPageHolder)
        return E_FAIL;
    RCPtr<LControl> self(this);
    const int selected = FindTabIndex(name);
    // An unknown name gives -1, and then every page is hidden.
    for (int j = GetTabCount() - 1; j >= 0; --j)
        if (j != selected)
            if (const RCPtr<LControl> page = GetPageAt(j))
                page->SetVisible(false);
    mSelectedName = name;
    // The hook gets -1 when no button carries the name.
    OnTabSelected(selected);
    if (const RCPtr<LControl> page = GetPageAt(selected))
        page->SetVisible(true);
    // GetSelectedPage looks the stored name up again, so listeners get null when no page matches.
    SendFromSelf(kNidTabSelected, GetSelectedPage());
    return S_OK;
}

QNRESULT LTabControl::SelectTabAt(int index)
{
    if (!mButtonHolder || unsigned(index) >= unsigned(GetTabCount()))
        return E_FAIL;
    const RCPtr<LControl> button = GetTabButtonAt(index);
    if (!button)
        return E_FAIL;
    return SelectTab(button->GetName());
}

QNRESULT LTabControl::OnTabButtonClick(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>&)
{
    // The source is the clicked button, and the tab is chosen by its name, so of two buttons with
    // one name the later one wins.
    if (const auto* button = dynamic_cast<const LControl*>(source.Get()))
        SelectTab(WString(button->GetName()));
    return kHandled;
}

}
