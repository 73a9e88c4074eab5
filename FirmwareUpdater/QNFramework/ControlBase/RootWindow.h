#pragma once
// LRootWindow: the top of one control tree and its bridge to a native window. This is the part
// the controls call (repaint, cursor, focus, capture, hover, pointer, client rectangle, title,
// hot keys, "NID_IDLE"); the native window and input dispatch build on it.
#include "QNFramework/Notification/NotificationDistributor.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/Utilities/Geometry/PointT.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LControl;
class LGlobalHotKeyManager;
class LKeyParam;

inline constexpr const wchar_t* kNidIdle = L"NID_IDLE";

class LRootWindow : public LNotificationDistributor {
public:
    static RCPtr<LRootWindow> Create();
    ~LRootWindow() override;

    // The tree's top control; the window takes it and binds it (LControl::SetRootWindow).
    QNRESULT SetRootControl(const RCPtr<LControl>& control);
    const RCPtr<LControl>& GetRootControl() const { return mRootControl; }

    // The root control points back to this window (an owner reference): once only it holds the
    // window, the window lets the control go, and both can be freed.
    QNRESULT DetachFromOwners() override;

    // One idle pass: "NID_IDLE" to every subscriber.
    QNRESULT SendIdle();

    // A client rectangle to repaint.
    virtual void Invalidate(const RectT<int>& rect);
    // The previous cursor.
    virtual int SetCursor(int cursor);
    virtual QNRESULT SetFocusedControl(const RCPtr<LControl>& control);
    virtual QNRESULT OnControlLostFocus(const RCPtr<LControl>& control);
    virtual QNRESULT SetCaptureControl(const RCPtr<LControl>& control);
    virtual QNRESULT ReleaseCaptureControl(const RCPtr<LControl>& control);
    virtual QNRESULT SetHoverControl(const RCPtr<LControl>& control);
    // Buttons held: 1 left, 2 middle, 4 right.
    virtual int GetMouseButtonState();
    // The pointer in client coordinates.
    virtual void GetCursorPos(PointT<int>& out);
    // The control under a client point and the point in its coordinates; null when none.
    virtual RCPtr<LControl> FindControlAtPoint(const PointT<int>& position, PointT<int>& inControl, bool updateHover);
    // The client area in screen coordinates; (0, 0, 1024, 768) until a native window tells.
    virtual RectT<int> GetClientRectOnScreen();
    virtual QNRESULT SetClientRect(const RectT<int>& screenRect);
    virtual QNRESULT MoveFocusToNextWindow(const RCPtr<LKeyParam>& key);
    virtual void SetTitle(const WString& title);

    const WString& GetTitle() const { return mTitle; }
    const RCPtr<LControl>& GetFocusedControl() const { return mFocusedControl; }
    const RCPtr<LControl>& GetCaptureControl() const { return mCaptureControl; }
    const RCPtr<LControl>& GetHoverControl() const { return mHoverControl; }
    // The window-wide hot keys; their notifications are posted to the application's center.
    const RCPtr<LGlobalHotKeyManager>& GetHotKeys() const { return mHotKeys; }

protected:
    LRootWindow();

    RectT<int> mClientRect{0, 0, 1024, 768};
    WString mTitle;
    int mCursor = 0;

private:
    RCPtr<LControl> mRootControl;
    RCPtr<LControl> mFocusedControl;
    RCPtr<LControl> mCaptureControl;
    RCPtr<LControl> mHoverControl;
    RCPtr<LGlobalHotKeyManager> mHotKeys;
};

}
