#pragma once
// OSWindow: the native window that hosts one control tree. It turns the window layer's events
// into calls on its root window, answers the window services the controls ask for, owns the
// window's renderer and render context, and drives each paint.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Window/Window.h"
#include "QNFramework/ControlBase/OSWindowList.h"
#include "QNFramework/ControlBase/WindowOSServices.h"
#include "QNFramework/Renderer/OpenGL/GLRenderContextInfo.h"
#include "QNFramework/Renderer/PresentTarget.h"

namespace QN {

class LRenderer;
class LRenderContextInfo;
class LRootWindow;

class OSWindow : public IWindowOSServices, public IPresentTarget, public IGLPresentTarget {
public:
    // A hidden window, or null when the system refuses one. The window list owns it and deletes
    // it after it is closed, after its modal loop ends, and after EndModal outside a loop.
    static OSWindow* Create(Platform::Window::WindowSystem& system, const Platform::Window::WindowSpec& spec,
                            OSWindow* owner = nullptr);
    // Hands a window made by a derived class to the window list; answers it for the caller's use.
    template <class Window>
    static Window* Adopt(std::unique_ptr<Window> window)
    {
        Window* raw = window.get();
        OSWindowList::Get().Adopt(std::move(window));
        return raw;
    }
    // The window with that id, while its native window exists.
    static OSWindow* FromId(std::uint32_t id);
    // The window whose root window is the application's main one; null when none.
    static OSWindow* FindMainWindow();
    // Calls `visit` for each window with a native window; a visit may delete its window.
    static void ForEach(const std::function<void(OSWindow&)>& visit);
    // Paints every window with a pending paint; a paint is never activity.
    static void PaintPendingWindows();
    // At tear-down: every remaining window destroyed (no placement saved) and deleted.
    static void DestroyAll();

    virtual ~OSWindow();
    OSWindow(const OSWindow&) = delete;
    OSWindow& operator=(const OSWindow&) = delete;

    // The renderer of that type over this window, then AttachRenderer. An unknown type throws.
    QNRESULT CreateRenderer(int rendererType);
    virtual QNRESULT AttachRenderer(const RCPtr<LRenderer>& renderer);
    void SetVisible(bool visible);

    // One event of this window; false when it does not count as activity (an expose, a move to
    // the same position). The window may be deleted when this returns.
    bool HandleEvent(const Platform::Window::Event& event);
    // The close request: the main window asks the application to exit, others close as dialogs.
    void RequestClose();
    // Another client destroyed the window on the display: no one sees it, or a box over it.
    bool IsGone() const { return mGone; }
    // The id other programs on the display know the window by, for a message box that belongs
    // to it; 0 where there is none, and once the window is gone (a box must not wait on it).
    std::uint64_t GetSystemId() const { return mNative && !mGone ? mNative->GetSystemId() : 0; }
    // The same for the window that hosts `root`; 0 without one.
    static std::uint64_t SystemIdOf(const LRootWindow* root);
    // One idle pass of the application (or of this window alone without a host); true while
    // more is queued.
    bool IdleKick(bool firstPass);
    // Paints what is due now.
    void Paint();
    bool IsPaintPending() const { return mPaintPending; }
    // `windowRect`: the proposed frame rectangle on screen. When the root control's limits
    // correct the client size, the right and bottom edges move (the left and top stay).
    // true when it changed. `edge` is which edge is dragged; every edge is handled alike.
    bool OnSizing(int edge, RectT<int>& windowRect);
    // A later instance's command line: raises this window, and hands the text to the
    // application while the window takes input.
    void OnCommandLine(const WString& commandLine);
    // Destroys the native window (saving the main window's placement) and lets the window list
    // delete the object; in the window's modal loop it ends the loop instead, which lets it go on
    // return. The delete waits until the outermost call of this window has returned.
    void Close();

    // A disabled window drops pointer and key input (an owner during its dialog's modal loop).
    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    const RCPtr<LRootWindow>& GetRootWindow() const { return mRootWindow; }
    Platform::Window::NativeWindow* GetNativeWindow() const { return mNative.get(); }
    Platform::Window::WindowSystem& GetSystem() const { return mSystem; }
    const RCPtr<LRenderContextInfo>& GetRenderContext() const { return mRenderContext; }

    // IWindowOSServices
    QNRESULT SetTitle(const WString& text) override;
    QNRESULT InvalidateAll() override;
    QNRESULT InvalidateRect(const RectT<int>& rect) override;
    void GetClientRect(RectT<int>& out) override;
    void ScreenToClient(PointT<int>& out, const PointT<int>& screen) override;
    void ClientToScreen(PointT<int>& out, const PointT<int>& client) override;
    QNRESULT SetClientRect(const RectT<int>& screenRect) override;
    bool Show(ShowCommand showCommand) override;
    QNRESULT UpdateNow() override;
    QNRESULT BringToTop() override;
    QNRESULT SetTopMost(bool topMost) override;
    QNRESULT EndModal(int result) override;
    int RunModalLoop() override;
    bool IsModal() override { return mInModalLoop; }
    bool IsActive() override { return mHasFocus; }
    bool HasFocus() override { return mHasFocus; }
    QNRESULT SetFocus() override;
    int SetCursor(int cursor) override;
    void GetCursorPos(PointT<int>& out) override;
    int GetMouseButtons() override { return mMouseButtons; }
    void StartTextInput(const RectT<int>& caret) override;
    void SetTextInputCaret(const RectT<int>& caret) override;
    void StopTextInput() override;

    // IPresentTarget, handed to the renderer with the window's render context: one dirty
    // rectangle of the back buffer onto the window surface.
    void PresentRect(const Platform::Cairo::Canvas& backBuffer, const RectT<int>& rect) override;
    IGLPresentTarget* GetGLPart() override { return this; }

    // IGLPresentTarget: the native window's GL context, made for the GL renderer.
    ContextResult CreateGLContext(std::string& error) override;
    bool MakeGLCurrent(std::string& error) override;
    bool IsGLWindowGone() override;
    void ReleaseGLCurrent() override;
    void SwapGL() override;
    bool SetGLSwapInterval(int interval) override;
    void* GetGLProcAddress(const char* name) override;
    void SetGLContextUser(std::function<void()> release) override { mGLContextUser = std::move(release); }

protected:
    OSWindow(Platform::Window::WindowSystem& system, std::unique_ptr<Platform::Window::NativeWindow> native,
             OSWindow* owner);
    // Tests give the window a root window of their own.
    virtual RCPtr<LRootWindow> MakeRootWindow(const RCPtr<LRenderer>& renderer);

private:
    friend class OSWindowList;
    class DispatchScope;

    void Destroy(bool savePlacement);
    void ReleaseToOwner();
    void SavePlacement();
    bool IsMainWindow() const;
    // The visible window owned by this one (directly or through others) that had the focus
    // last, or this window when none has had it since.
    OSWindow* GetLastActivePopup();
    bool IsOwnedBy(std::uint32_t ownerId) const;
    void NoteActivation();
    RectT<int> GetWorkArea() const;
    void OnKey(const Platform::Window::Event& event);
    void OnCharacter(const Platform::Window::Event& event);
    void OnButton(const Platform::Window::Event& event);
    bool OnMove(const PointT<int>& position, int modifiers);
    void OnWheel(const Platform::Window::Event& event);
    void OnWheelAxis(int axis, int delta, const PointT<int>& position, int modifiers);
    bool OnWindowChange(const Platform::Window::Event& event);
    void OnSize(int width, int height);
    void OnMoved();
    void OnFocusGained();
    void OnFocusLost();
    void TakeCapture();
    // What the system's capture-changed message does, at once.
    void ReleaseCapture();
    void UpdateSizeLimits();
    void RememberNormalRect();
    bool IsInsideClient(const PointT<int>& p) const;

    Platform::Window::WindowSystem& mSystem;
    std::unique_ptr<Platform::Window::NativeWindow> mNative;
    // Destroyed before the native window, after its user freed what it made in it.
    std::unique_ptr<Platform::Window::GlContext> mGLContext;
    std::function<void()> mGLContextUser;
    std::uint32_t mId;
    std::uint32_t mOwnerId;

    RCPtr<LRootWindow> mRootWindow;
    RCPtr<LRenderer> mRenderer;
    RCPtr<LRenderContextInfo> mRenderContext;
    PointT<int> mPointerPosition;
    PointT<int> mLastMovePosition{-1000000, -1000000};
    int mMouseButtons = 0;
    int mCapturePressCount = 0;
    int mWheelAccumulators[2] = {0, 0};
    bool mMouseCaptured = false;
    bool mInModalLoop = false;
    bool mLeftWorkArea = false;

    bool mContinueModal = false;
    int mModalResult = 0;
    // Modal loops of this window still running: while one runs, closing the window or ending
    // the loop stops the loop, and the loop's end deletes the object.
    int mModalLoops = 0;
    bool mEnabled = true;
    bool mHasFocus = false;
    // When this window last took the focus, in the order of all windows' activations.
    std::uint64_t mLastActivation = 0;
    bool mIgnoreFocusGained = false;
    bool mFocusRequested = false;
    RectT<int> mUpdateRect;
    bool mPaintPending = false;
    std::vector<Platform::Window::Rect> mPresented;
    Platform::Window::Rect mNormalRect;
    int mDispatchDepth = 0;
    bool mDeletePending = false;
    bool mGone = false;
};

}
