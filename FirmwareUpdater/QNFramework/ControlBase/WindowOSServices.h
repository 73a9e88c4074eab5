#pragma once
// IWindowOSServices: what a root window and its controls ask of the native window that hosts
// them (title, repaint, client rectangle, coordinates, showing, focus, cursor, modal loop, text
// input).
// The native window implements it; tests implement it with fakes.
#include "QNFramework/ObjectBase/Result.h"
#include "QNFramework/Utilities/Geometry/PointT.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

// Show commands, with the values the skins and the saved placement store; readers of those
// cast at their edge.
enum class ShowCommand : int {
    Hide = 0,
    Normal = 1,
    Minimized = 2,
    Maximized = 3,
    NoActivate = 4,
    Show = 5,
    Minimize = 6,
    Restore = 9,
};

class IWindowOSServices {
public:
    virtual ~IWindowOSServices() = default;

    // E_FAIL without a window.
    virtual QNRESULT SetTitle(const WString& text) = 0;
    virtual QNRESULT InvalidateAll() = 0;
    // (x, y, width, height) in client coordinates.
    virtual QNRESULT InvalidateRect(const RectT<int>& rect) = 0;
    // (left, top, width, height); `out` is left alone when the window has no valid client area.
    virtual void GetClientRect(RectT<int>& out) = 0;
    virtual void ScreenToClient(PointT<int>& out, const PointT<int>& screen) = 0;
    virtual void ClientToScreen(PointT<int>& out, const PointT<int>& client) = 0;
    // Moves and sizes the window so that its client area becomes `screenRect`.
    virtual QNRESULT SetClientRect(const RectT<int>& screenRect) = 0;
    // Whether the window was visible before.
    virtual bool Show(ShowCommand showCommand) = 0;
    // Paints what is due at once.
    virtual QNRESULT UpdateNow() = 0;
    virtual QNRESULT BringToTop() = 0;
    virtual QNRESULT SetTopMost(bool topMost) = 0;
    virtual QNRESULT EndModal(int result) = 0;
    virtual int RunModalLoop() = 0;
    virtual bool IsModal() = 0;
    virtual bool IsActive() = 0;
    virtual bool HasFocus() = 0;
    virtual QNRESULT SetFocus() = 0;
    // One cursor for the whole process; the previous one is returned.
    virtual int SetCursor(int cursor) = 0;
    // Client coordinates.
    virtual void GetCursorPos(PointT<int>& out) = 0;
    // 1 left, 2 middle, 4 right.
    virtual int GetMouseButtons() = 0;
    // The focused edit target takes text: an input method composes for it and puts its window
    // at `caret` (client coordinates). Characters arrive whether it runs or not.
    virtual void StartTextInput(const RectT<int>& caret) = 0;
    virtual void SetTextInputCaret(const RectT<int>& caret) = 0;
    virtual void StopTextInput() = 0;
};

}
