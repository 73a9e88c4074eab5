#pragma once
// LRootWindow: the top of one control tree and its bridge to a native window. The native
// window turns its input into calls here; the root window finds the control each event is for
// and keeps the window-wide input state (focus, hover, capture, tool tip, buttons), the dirty
// region, and its own queue of posted notifications ("NID_IDLE" and the window's hot keys).
// Split over RootWindow.cpp (tree, modal end, window calls), RootWindowPaint.cpp and
// RootWindowInput.cpp.
#include <array>

#include "QNFramework/Notification/NotificationDistributor.h"
#include "QNFramework/Notification/NotificationQueue.h"
#include "QNFramework/Renderer/Region.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/Threads/Mutex.h"
#include "QNFramework/Utilities/Geometry/PointT.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class IWindowOSServices;
class LControl;
class LGlobalHotKeyManager;
class LKeyParam;
class LRenderer;
enum class WheelDirection : int; // EventParams.h

inline constexpr const wchar_t* kNidIdle = L"NID_IDLE";

// What a pointer button did: pressed, released, or pressed as the second click of a double click.
enum class MouseAction : int { Press = 0, Release = 1, DoubleClick = 2 };

// The queue delivers through the window's own distributor part. That link and the queue's
// posting receiver both point back at the window; they are owner references, cut when only
// owners hold the window (DetachFromOwners), so a dropped window is freed with its queue.
class LRootWindow : public LNotificationDistributor, public LNotificationQueue {
public:
    static RCPtr<LRootWindow> Create(const RCPtr<LRenderer>& renderer, IWindowOSServices* osServices);
    // Without a native window (tests, measurement).
    static RCPtr<LRootWindow> Create();
    ~LRootWindow() override;

    // ---- called by the application ----
    // Creates the skin's control of that name (an empty name: none) and makes it the root.
    QNRESULT CreateRootControl(const WString& name);
    // Setting the control that is already the root changes nothing.
    QNRESULT SetRootControl(const RCPtr<LControl>& control);
    const RCPtr<LControl>& GetRootControl() const { return mRootControl; }
    // One idle pass of this window: its posted notifications (and "NID_IDLE" on the first
    // pass), then a requested end of the modal loop. true while more work is queued.
    virtual bool ProcessPostedNotifications(bool firstPass);
    // The client size rounded, the whole client invalidated, painted at once.
    virtual void RefreshLayout();
    // The root control re-placed for the stored client rectangle.
    virtual void UpdateLayoutToScreen();
    // "NID_IDLE" to every subscriber.
    QNRESULT SendIdle();

    // ---- called by the native window ----
    virtual void OnResize(const PointT<int>& size);
    // The size the root control's limits allow (at least 1 x 1); true when it differs.
    virtual bool ConstrainClientSize(PointT<int>& size);
    virtual void TakeDirtyRegion(LRegion& out);
    virtual void Paint(const LRegion& region);
    virtual void CloseDialog();
    // Input (client coordinates; buttons 1 left, 2 middle, 4 right).
    virtual void OnMouseButton(MouseAction action, int button, int modifiers, const PointT<int>& position, int pointerIndex);
    virtual void OnMouseMove(const PointT<int>& position, int modifiers, int pointerIndex);
    virtual void OnMouseWheel(const PointT<int>& position, int modifiers, WheelDirection direction);
    virtual void OnKey(const RCPtr<LKeyParam>& key);
    virtual void OnSetFocus();
    virtual void OnKillFocus();
    virtual void OnCaptureLost();
    // The next paint repaints the whole client (after a resize, or a return from off screen).
    void SetFullRepaintPending() { mFullRepaintPending = true; }
    // The native window is going: nothing may call it any more.
    void DetachOSServices() { mOSServices = nullptr; }
    IWindowOSServices* GetOSServices() const { return mOSServices; }
    const RCPtr<LRenderer>& GetRenderer() const { return mRenderer; }

    // ---- called by controls ----
    // A client rectangle to repaint.
    virtual void Invalidate(const RectT<int>& rect);
    // The previous cursor; 0 (none) means the arrow.
    virtual int SetCursor(int cursor);
    virtual QNRESULT SetFocusedControl(const RCPtr<LControl>& control);
    virtual QNRESULT OnControlLostFocus(const RCPtr<LControl>& control);
    // E_INVALIDARG for null; a control holding the mouse is told it lost it first.
    virtual QNRESULT SetCaptureControl(const RCPtr<LControl>& control);
    virtual QNRESULT ReleaseCaptureControl(const RCPtr<LControl>& control);
    virtual QNRESULT SetHoverControl(const RCPtr<LControl>& control);
    // Text input for `control` with its caret in client coordinates of the window; only an
    // edit target starts it or moves its caret.
    virtual void StartTextInput(const RCPtr<LControl>& control, const RectT<int>& caret);
    virtual void SetTextInputCaret(const RCPtr<LControl>& control, const RectT<int>& caret);
    virtual void StopTextInput();
    // Ctrl 1, Shift 8, Alt 64.
    virtual int GetModifiers();
    // Buttons held: 1 left, 2 middle, 4 right.
    virtual int GetMouseButtonState();
    // The pointer in client coordinates.
    virtual void GetCursorPos(PointT<int>& out);
    // The control under a client point and the point in its coordinates; null when none.
    virtual RCPtr<LControl> FindControlAtPoint(const PointT<int>& position, PointT<int>& inControl, bool updateHover);
    // The same without touching the hover state.
    RCPtr<LControl> HitTest(const PointT<int>& position, PointT<int>& inControl);
    // A client position in `control`'s own coordinates, saturated to the int range.
    static PointT<int> ClientToControl(const LControl& control, const PointT<int>& position);
    // The client area in screen coordinates; (0, 0, 1024, 768) until a native window tells.
    virtual RectT<int> GetClientRectOnScreen();
    virtual QNRESULT SetClientRect(const RectT<int>& screenRect);
    virtual QNRESULT MoveFocusToNextWindow(const RCPtr<LKeyParam>& key);
    virtual void SetTitle(const WString& title);
    // Ends the modal loop with `result` at the next idle pass; E_FAIL without a native window.
    virtual QNRESULT EndDialog(int result);

    const WString& GetTitle() const { return mTitle; }
    const RCPtr<LControl>& GetFocusedControl() const { return mFocusedControl; }
    const RCPtr<LControl>& GetRememberedControl() const { return mRememberedControl; }
    const RCPtr<LControl>& GetCaptureControl() const { return mCaptureControl; }
    const RCPtr<LControl>& GetHoverControl() const { return mHoverControl; }
    const RCPtr<LControl>& GetToolTipControl() const { return mToolTipControl; }
    // The buttons held on one pointer (0 to 9); 0 for any other index.
    int GetPointerButtons(int pointerIndex) const;
    // The window-wide hot keys; their notifications are posted to this window's queue.
    const RCPtr<LGlobalHotKeyManager>& GetHotKeys() const { return mHotKeys; }

    // Once only owners hold the window (its root control, its subscribers, its own queue): the
    // subscribers are asked to leave, the root control closed and the queue shut down.
    QNRESULT DetachFromOwners() override;

protected:
    LRootWindow();
    LRootWindow(const RCPtr<LRenderer>& renderer, IWindowOSServices* osServices);

    RCPtr<LRenderer> mRenderer;
    IWindowOSServices* mOSServices = nullptr;
    RectT<int> mClientRect{0, 0, 1024, 768};
    WString mTitle;

private:
    // The client size of GetClientRectOnScreen as a rectangle at (0, 0).
    RectT<int> GetClientArea();
    // Draws a control and then, on top in Z order, the non-clipping descendants it listed.
    void DrawControl(const RCPtr<LControl>& control, const LRegion& region, bool unclippedPass);
    void DrawUnclippedControl(const RCPtr<LControl>& control, const LRegion& region);
    // Pointer input counts only in an active native window.
    bool AcceptsPointerInput();
    void HideToolTip();
    // The target of a button or wheel event: the control holding the mouse (the position made
    // local to it), else the control under the pointer with hover updated.
    RCPtr<LControl> FindPointerTarget(const PointT<int>& position, PointT<int>& inControl);

    RCPtr<LControl> mRootControl;
    LRegion mDirtyRegion;
    Mutex mLock;
    bool mFullRepaintPending = false;
    int mDoubleClickButtons = 0;
    RCPtr<LGlobalHotKeyManager> mHotKeys;
    RCPtr<LControl> mFocusedControl;
    RCPtr<LControl> mRememberedControl;
    RCPtr<LControl> mHoverControl;
    RCPtr<LControl> mToolTipControl;
    RCPtr<LControl> mCaptureControl;
    bool mEndModalRequested = false;
    int mModalResult = 0;
    std::array<int, 10> mPointerButtons{};
    bool mDetached = false;
};

}
