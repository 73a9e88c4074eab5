#include "QNFramework/ControlBase/RootWindow.h"

#include <algorithm>

#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/WindowOSServices.h"
#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/System/StringTable.h"

namespace QN {

namespace {

constexpr const wchar_t* kArrowCursor = L"UI_CURSOR_ARROW";
constexpr const wchar_t* kWindowHotKeyPrefix = L"GHK";

}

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
    // The queue's link to this window is marked as an owner only after it is made: the
    // temporary pointer handed in must not look like the last outside reference going.
    SetDistributor(RCPtr<LNotificationDistributor>(this));
    AddOwnerReferences(1);
    mHotKeys = LGlobalHotKeyManager::Create(GetPostingReceiver());
}

LRootWindow::~LRootWindow()
{
    mDirtyRegion.Clear();
}

QNRESULT LRootWindow::DetachFromOwners()
{
    if (!mDetached) {
        mDetached = true;
        DisconnectAllClients();
        mOSServices = nullptr;
        CreateRootControl(WString());
        // Unmarked before the queue lets its link go, as OwnerRCPtr does.
        AddOwnerReferences(-1);
        Shutdown();
    }
    return GetOwnerRefCount() == 0 && GetRefCount() == 1 ? S_OK : E_FAIL;
}

// ---- the tree ----

QNRESULT LRootWindow::CreateRootControl(const WString& name)
{
    RCPtr<LRootWindow> self(this);
    RCPtr<LControl> control;
    if (!name.IsEmpty())
        CreateControlFromSkin(GetControlServices().GetControlFactory(), control, name, self);
    return SetRootControl(control);
}

QNRESULT LRootWindow::SetRootControl(const RCPtr<LControl>& control)
{
    // Reinstalling the root would close it and keep it closed.
    if (control == mRootControl)
        return S_OK;
    // The old root's reference to this window may be the last but the caller's.
    RCPtr<LRootWindow> self(this);
    mFocusedControl = nullptr;
    mRememberedControl = nullptr;
    mHoverControl = nullptr;
    // The old tree is closed: its tool tip owner would only keep a closed control alive.
    mToolTipControl = nullptr;
    mCaptureControl = nullptr;
    if (RCPtr<LControl> old = std::move(mRootControl)) {
        old->Close();
        mHotKeys->GetHotKeys() = HotKeyMap();
    }
    if (!control)
        return S_OK;

    mRootControl = control;
    if (RCPtr<LStringTable> strings = control->GetStringTable())
        mHotKeys->GetHotKeys().LoadFromStringTable(strings, kWindowHotKeyPrefix);
    if (!control->GetRootWindow())
        control->SetRootWindow(self);

    // The root fills the client area: its rules keep their references and docking only.
    if (const RCPtr<LLayoutDescriptor>& layout = control->GetLayout()) {
        LPlacementRule position[2];
        LSizeRule size[2];
        for (int axis = 0; axis < 2; ++axis) {
            layout->GetAxisPlacement(axis, position[axis], size[axis]);
            position[axis].toControl = PositionKind::Client;
            position[axis].anchor = 0;
            position[axis].rel = 0;
            position[axis].abs = 0;
            size[axis].toControl = SizeKind::Client;
            size[axis].rel = 1.0f;
            size[axis].abs = 0;
        }
        control->SetPlacement(position[0], size[0], position[1], size[1]);
    }

    if (!mFocusedControl && mOSServices) {
        if (mOSServices->HasFocus())
            control->SetFocus(true);
        else
            mOSServices->SetFocus();
    }
    Invalidate(GetClientArea());
    return S_OK;
}

// ---- idle pass and modal end ----

QNRESULT LRootWindow::SendIdle()
{
    RCPtr<LRootWindow> self(this);
    return SendNotification(LNotification::Create(kNidIdle));
}

bool LRootWindow::ProcessPostedNotifications(bool firstPass)
{
    // Ending a modal loop from outside one deletes the native window, and with it the
    // window's reference to this object.
    RCPtr<LRootWindow> self(this);
    const bool more = DeliverPostedNotifications(firstPass);
    if (mEndModalRequested && mOSServices) {
        mEndModalRequested = false;
        mOSServices->EndModal(mModalResult);
    }
    return more;
}

QNRESULT LRootWindow::EndDialog(int result)
{
    if (!mOSServices)
        return E_FAIL;
    mModalResult = result;
    mEndModalRequested = true;
    return S_OK;
}

// No dialog control exists to ask first: the close command ends the loop with 0.
void LRootWindow::CloseDialog()
{
    if (!mOSServices)
        return;
    mModalResult = 0;
    mEndModalRequested = true;
}

// ---- layout ----

void LRootWindow::RefreshLayout()
{
    Invalidate(GetClientArea());
    if (mOSServices)
        mOSServices->UpdateNow();
}

void LRootWindow::UpdateLayoutToScreen()
{
    if (RCPtr<LControl> root = mRootControl)
        root->UpdatePlacement();
}

void LRootWindow::OnResize(const PointT<int>& size)
{
    // Without a native window the size is all there is to go by.
    mClientRect.width = size.x;
    mClientRect.height = size.y;
    if (RCPtr<LControl> root = mRootControl)
        root->UpdatePlacement();
}

bool LRootWindow::ConstrainClientSize(PointT<int>& size)
{
    const PointT<int> proposed = size;
    RCPtr<LControl> root = mRootControl;
    if (!root || !root->GetLayout()) {
        size = {std::max(size.x, 1), std::max(size.y, 1)};
        return size != proposed;
    }
    PointT<int> origin;
    if (mOSServices)
        mOSServices->ClientToScreen(origin, {0, 0});
    IControlServices& services = GetControlServices();
    const RectT<int> work = services.GetWorkArea();
    const PointT<int> cursor = services.GetCursorPos();
    RectT<double> rect;
    ComputeControlPlacement(root->GetLayout(), nullptr,
                            RectT<double>(-double(origin.x), -double(origin.y), work.width, work.height),
                            PointT<double>(size.x, size.y), PointT<double>(cursor.x, cursor.y), rect);
    rect.AlignToPixels();
    PointT<double> position(rect.x, rect.y);
    PointT<double> limited(rect.width, rect.height);
    root->ApplyMinimumSizeRules(position, limited);
    root->ApplyMaximumSizeRules(position, limited);
    rect = {position.x, position.y, limited.x, limited.y};
    rect.AlignToPixels();
    size = {std::max(RoundToInt(rect.width), 1), std::max(RoundToInt(rect.height), 1)};
    return size != proposed;
}

// ---- the native window's rectangle, title, cursor and state ----

RectT<int> LRootWindow::GetClientRectOnScreen()
{
    if (mOSServices) {
        mOSServices->GetClientRect(mClientRect);
        PointT<int> origin;
        mOSServices->ClientToScreen(origin, {0, 0});
        mClientRect.x = origin.x;
        mClientRect.y = origin.y;
    }
    return mClientRect;
}

RectT<int> LRootWindow::GetClientArea()
{
    const RectT<int> client = GetClientRectOnScreen();
    return {0, 0, client.width, client.height};
}

// Without a native window the rectangle is kept as the client rectangle, so a window used
// for layout alone still follows what its root control asks for.
QNRESULT LRootWindow::SetClientRect(const RectT<int>& screenRect)
{
    if (!mOSServices) {
        mClientRect = screenRect;
        return S_OK;
    }
    if (screenRect == GetClientRectOnScreen())
        return S_FALSE;
    mOSServices->SetClientRect(screenRect);
    if (RCPtr<LControl> root = mRootControl) {
        const RectT<double>& rect = root->GetRect();
        root->Invalidate({0, 0, rect.width, rect.height}, root->ClipsToParent());
    }
    return S_OK;
}

void LRootWindow::SetTitle(const WString& title)
{
    mTitle = title;
    if (mOSServices)
        mOSServices->SetTitle(title);
}

int LRootWindow::SetCursor(int cursor)
{
    if (!mOSServices)
        return 0;
    if (cursor == 0)
        cursor = GetControlServices().LoadCursor(kArrowCursor);
    return mOSServices->SetCursor(cursor);
}

void LRootWindow::StartTextInput(const RCPtr<LControl>& control, const RectT<int>& caret)
{
    if (mOSServices && control && control->IsEditTarget())
        mOSServices->StartTextInput(caret);
}

void LRootWindow::SetTextInputCaret(const RCPtr<LControl>& control, const RectT<int>& caret)
{
    if (mOSServices && control && control->IsEditTarget())
        mOSServices->SetTextInputCaret(caret);
}

void LRootWindow::StopTextInput()
{
    if (mOSServices)
        mOSServices->StopTextInput();
}

int LRootWindow::GetModifiers()
{
    return GetControlServices().GetKeyModifiers();
}

int LRootWindow::GetMouseButtonState()
{
    if (!mOSServices)
        return 0;
    return mOSServices->IsActive() ? mOSServices->GetMouseButtons() : GetControlServices().GetMouseButtons();
}

void LRootWindow::GetCursorPos(PointT<int>& out)
{
    out = {};
    if (!mOSServices)
        return;
    if (mOSServices->IsActive())
        mOSServices->GetCursorPos(out);
    else
        mOSServices->ScreenToClient(out, GetControlServices().GetCursorPos());
}

int LRootWindow::GetPointerButtons(int pointerIndex) const
{
    return pointerIndex >= 0 && pointerIndex < int(mPointerButtons.size()) ? mPointerButtons[std::size_t(pointerIndex)]
                                                                         : 0;
}

}
