#pragma once
// LPopupMenu ("Framework.PopupMenu"): the vertical menu list of a menu-bar title, of a context
// menu, and of its own cascaded sub-menus. It shows a menu descriptor as menu rows, keeps the
// item states current on every show, and hands the chosen item's NID to its target.
#include "QNFramework/ControlBase/PopupHooks.h"
#include "QNFramework/Controls/CheckedListBox.h"
#include "QNFramework/System/MenuDescriptor.h"

namespace QN {

class LNotificationQueue;

// The menu bar above a popup: it gives the focus back to the control that held it before the
// bar took it, so that a chosen command acts there.
class IMenuFocusKeeper {
public:
    virtual ~IMenuFocusKeeper() = default;
    virtual void RestorePreviousFocus() = 0;
};

class LPopupMenu : public LStockControl<LPopupMenu, LCheckedListBox>, public IPopupMenu {
public:
    // The pointer must rest this long on a row before its sub-menu opens or the open one closes.
    static constexpr std::uint32_t kHoverDelayMs = 250;

    LPopupMenu(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    QNRESULT SetFocus(bool forward) override;
    void OnConditionsChange(const RCPtr<LConditionsParam>& param) override;
    QNRESULT ApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    QNRESULT OnKeyHook(const RCPtr<LKeyParam>& key) override;
    // A drag that leaves the popup is handed to the bar title or to the menu of this chain that
    // lies under the pointer.
    void OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& param) override;
    void OnIdle() override;
    QNRESULT Initialize() override;
    QNRESULT PostInitialize() override;
    // A click on a row must not move the focus into the popup.
    QNRESULT TakeFocusFromClick(const RCPtr<LControl>&) override { return S_OK; }

    void OnSelectionChanged() override;
    void OnItemActivated() override;
    QNRESULT CreateItemControls() override;
    QNRESULT UpdateItemControl(int index, int& row) override;
    using LCheckedListBox::UpdateItemControl;
    int GetItemsHeight() const override;
    bool IsItemSelectable(int index) const override;
    // The rows mirror the descriptor's order; reordering them alone would activate wrong items.
    QNRESULT SwapItemRecords(int, int) override { return E_NOTIMPL; }

    // IPopupMenu: a deep copy of `menu` is shown.
    void SetMenuDescriptor(const RCPtr<LMenuDescriptor>& menu) override { SetMenu(menu); }
    // Places the popup at the pointer and shows it.
    void Popup() override { PopupAtPointer(); }

    QNRESULT SetMenu(const RCPtr<LMenuDescriptor>& menu);
    QNRESULT PopupAtPointer();
    RCPtr<LMenuDescriptor> GetMenuDescriptor() const { return mMenu; }
    // Item NIDs are then posted into `queue`. E_FAIL when a target is already set.
    QNRESULT SetNotificationTarget(const RCPtr<LNotificationQueue>& queue);
    RCPtr<LNotificationReceiver> GetNotificationTarget() const;
    QNRESULT OpenSubMenu(int index);
    void CloseSubMenu();
    void CloseMenuChain();
    QNRESULT ActivateItem(const RCPtr<LMenuItemDescriptor>& item);
    using LCheckedListBox::ActivateItem;
    QNRESULT UpdateLayout();
    virtual int MeasureItemWidth(int index);

    RCPtr<LPopupMenu> GetOpenSubMenu() const { return mOpenSubMenu; }
    void SetClosesItself(bool closes) { mClosesItself = closes; }
    void SetItemUpdater(const RCPtr<LMenuItemUpdater>& updater) { mItemUpdater = updater; }
    bool ClosesItself() const { return mClosesItself; }
    bool IsHoverTimerArmed() const { return mHoverTimerArmed; }
    int GetSeparatorHeight() const { return mSeparatorHeight; }

private:
    LPopupMenu* GetParentPopup() const;
    // `other` is one of this popup's open sub-menus, followed down, or one of its parent popups.
    bool IsInChain(const LPopupMenu* other) const;
    const LPopupMenu* TopOfChain() const;
    RCPtr<LMenuItemDescriptor> GetMenuItem(int index) const;
    QNRESULT AttachToParentItem(int index);
    QNRESULT BuildShortcutTexts(const RCPtr<LMenuDescriptor>& menu);
    void RefreshItemStates();
    QNRESULT ApplyItemInfo(int index, const LMenuItemInfo& info);
    void ApplyDefaultSizeLimits();
    void StartHoverDelay();
    void CancelHoverDelay();
    void SelectOnly(int index);
    QNRESULT OnItemHoverChanged(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);

    // Top level: a deep copy held as an item; a sub-menu: the parent's item itself.
    RCPtr<LMenuItemDescriptor> mMenu;
    RCPtr<LPopupMenu> mOpenSubMenu;
    RCPtr<LMenuItemDescriptor> mOpenSubMenuItem;
    RCPtr<LNotificationReceiver> mExplicitTarget;
    RCPtr<LMenuItemUpdater> mItemUpdater;
    // Idle passes are requested and given back only through this flag: the control's idle
    // counter must never see a stop without its start.
    bool mHoverTimerArmed = false;
    std::uint32_t mHoverTimerStart = 0;
    bool mFocusReturning = false;
    bool mClosesItself = true;
    bool mClosing = false;
    int mSeparatorHeight = 0;
    int mSeparatorCount = 0;
    int mMargins = -1;
};

}
