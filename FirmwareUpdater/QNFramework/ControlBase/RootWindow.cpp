#include "QNFramework/ControlBase/RootWindow.h"

#include <climits>

#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/EventParams.h"
#include "QNFramework/ControlBase/WindowOSServices.h"
#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/Notification/NotificationCenter.h"
#include "QNFramework/System/GlobalHotKeyManager.h"

namespace QN {

RCPtr<LRootWindow> LRootWindow::Create(const RCPtr<LRenderer>& renderer, IWindowOSServices* osServices)
{
    return RCPtr<LRootWindow>(new LRootWindow(renderer, osServices));
}

RCPtr<LRootWindow> LRootWindow::Create()
{
    return RCPtr<LRootWindow>(new LRootWindow());
}

LRootWindow::LRootWindow() : LRootWindow(nullptr, nullptr) {}

LRootWindow::LRootWindow(const RCPtr<LRenderer>& renderer, IWindowOSServices* osServices)
    : mRenderer(renderer), mOSServices(osServices)
{
    RCPtr<LNotificationCenter> center = GetControlServices().GetDefaultNotificationCenter();
    mHotKeys = LGlobalHotKeyManager::Create(center ? center->GetPostingReceiver() : nullptr);
}

LRootWindow::~LRootWindow() = default;

QNRESULT LRootWindow::SetRootControl(const RCPtr<LControl>& control)
{
    // Counted for the call: the old control may hold the last reference to this window.
    RCPtr<LRootWindow> self(this);
    RCPtr<LControl> old = mRootControl;
    if (old == control)
        return S_FALSE;
    mRootControl = control;
    if (old && old->GetRootWindow().Get() == this)
        old->SetRootWindow(nullptr);
    if (control)
        control->SetRootWindow(self);
    return S_OK;
}

QNRESULT LRootWindow::DetachFromOwners()
{
    if (mRootControl)
        SetRootControl(nullptr);
    return LNotificationDistributor::DetachFromOwners();
}

QNRESULT LRootWindow::SendIdle()
{
    RCPtr<LRootWindow> self(this);
    return SendNotification(LNotification::Create(kNidIdle));
}

void LRootWindow::Invalidate(const RectT<int>&) {}

int LRootWindow::SetCursor(int cursor)
{
    const int previous = mCursor;
    mCursor = cursor;
    return previous;
}

QNRESULT LRootWindow::SetFocusedControl(const RCPtr<LControl>& control)
{
    mFocusedControl = control;
    return S_OK;
}

QNRESULT LRootWindow::OnControlLostFocus(const RCPtr<LControl>& control)
{
    if (mFocusedControl == control)
        mFocusedControl = nullptr;
    return S_OK;
}

QNRESULT LRootWindow::SetCaptureControl(const RCPtr<LControl>& control)
{
    mCaptureControl = control;
    return S_OK;
}

QNRESULT LRootWindow::ReleaseCaptureControl(const RCPtr<LControl>& control)
{
    if (mCaptureControl != control)
        return S_FALSE;
    mCaptureControl = nullptr;
    return S_OK;
}

QNRESULT LRootWindow::SetHoverControl(const RCPtr<LControl>& control)
{
    mHoverControl = control;
    return S_OK;
}

int LRootWindow::GetMouseButtonState()
{
    return 0;
}

void LRootWindow::GetCursorPos(PointT<int>& out)
{
    const PointT<int> screen = GetControlServices().GetCursorPos();
    const RectT<int> client = GetClientRectOnScreen();
    out = {screen.x - client.x, screen.y - client.y};
}

RCPtr<LControl> LRootWindow::FindControlAtPoint(const PointT<int>& position, PointT<int>& inControl, bool updateHover)
{
    inControl = {};
    RCPtr<LControl> found;
    if (RCPtr<LControl> root = mRootControl) {
        const RectT<double>& rect = root->GetRect();
        int level = INT_MIN;
        root->FindControlAtPoint(found, {position.x - RoundToInt(rect.x), position.y - RoundToInt(rect.y)}, true,
                                 inControl, level);
    }
    if (updateHover)
        SetHoverControl(found);
    return found;
}

RectT<int> LRootWindow::GetClientRectOnScreen()
{
    return mClientRect;
}

QNRESULT LRootWindow::SetClientRect(const RectT<int>& screenRect)
{
    mClientRect = screenRect;
    return S_OK;
}

QNRESULT LRootWindow::MoveFocusToNextWindow(const RCPtr<LKeyParam>&)
{
    return S_FALSE;
}

void LRootWindow::SetTitle(const WString& title)
{
    mTitle = title;
}

// Not built yet: the window's own queue, painting and input dispatch.
QNRESULT LRootWindow::CreateRootControl(const WString&) { return E_NOTIMPL; }
bool LRootWindow::ProcessPostedNotifications(bool) { return false; }
void LRootWindow::RefreshLayout() {}
void LRootWindow::UpdateLayoutToScreen() {}
void LRootWindow::OnResize(const PointT<int>&) {}
bool LRootWindow::ConstrainClientSize(PointT<int>&) { return false; }
void LRootWindow::TakeDirtyRegion(LRegion&) {}
void LRootWindow::Paint(const LRegion&) {}
void LRootWindow::CloseDialog() {}
void LRootWindow::OnMouseButton(int, int, int, const PointT<int>&, int) {}
void LRootWindow::OnMouseMove(const PointT<int>&, int, int) {}
void LRootWindow::OnMouseWheel(const PointT<int>&, int, int) {}
void LRootWindow::OnKey(const RCPtr<LKeyParam>&) {}
void LRootWindow::OnSetFocus() {}
void LRootWindow::OnKillFocus() {}
void LRootWindow::OnCaptureLost() {}
void LRootWindow::SetTextInputFocus(bool, const RCPtr<LControl>&, int) {}
int LRootWindow::GetModifiers() { return 0; }
QNRESULT LRootWindow::EndDialog(int) { return E_FAIL; }

RCPtr<LControl> LRootWindow::HitTest(const PointT<int>& position, PointT<int>& inControl)
{
    return FindControlAtPoint(position, inControl, false);
}

}
