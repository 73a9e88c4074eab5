#include "QNFramework/ControlBase/OSWindow.h"

#include <algorithm>
#include <utility>

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/EventParams.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ControlBase/WindowEventPump.h"
#include "QNFramework/ControlBase/WindowHost.h"
#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/System/KeyCode.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

using Platform::Window::Event;
using Platform::Window::EventType;
using Platform::Window::WindowChange;

namespace {

// One current cursor for the whole process, as the system keeps it.
int gCurrentCursor = 0;

constexpr std::uint32_t kCtrlAlt = KeyModifier::kCtrl | KeyModifier::kAlt;

PointT<int> ToPoint(Platform::Window::Point p)
{
    return {p.x, p.y};
}

// Pointer events carry Ctrl 1, Shift 8 and Alt 64 only.
int PointerModifiers(std::uint32_t modifiers)
{
    return int(modifiers & (KeyModifier::kCtrl | KeyModifier::kShift | KeyModifier::kAlt));
}

} // namespace

// Counts the calls of this window in progress, so that a request to delete it that comes from
// inside one (a root window closing its dialog) waits until the outermost call returns; the
// window list then deletes it.
class OSWindow::DispatchScope {
public:
    explicit DispatchScope(OSWindow& window) : mWindow(&window) { ++window.mDispatchDepth; }
    ~DispatchScope()
    {
        if (mWindow)
            --mWindow->mDispatchDepth;
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

    // Ends the call; the window is deleted when it asked for that and no outer call runs.
    void Finish()
    {
        OSWindow* window = std::exchange(mWindow, nullptr);
        if (--window->mDispatchDepth == 0 && window->mDeletePending)
            OSWindowList::Get().Release(*window);
    }

private:
    OSWindow* mWindow;
};

OSWindow* OSWindow::Create(Platform::Window::WindowSystem& system, const Platform::Window::WindowSpec& spec,
                           OSWindow* owner)
{
    std::unique_ptr<Platform::Window::NativeWindow> native = system.CreateWindow(spec);
    if (!native)
        return nullptr;
    return Adopt(std::unique_ptr<OSWindow>(new OSWindow(system, std::move(native), owner)));
}

OSWindow::OSWindow(Platform::Window::WindowSystem& system, std::unique_ptr<Platform::Window::NativeWindow> native,
                   OSWindow* owner)
    : mSystem(system), mNative(std::move(native)), mId(mNative ? mNative->Id() : 0), mOwnerId(owner ? owner->mId : 0)
{
    if (!mNative)
        return;
    mNormalRect = mNative->GetClientRect();
    if (owner && owner->mNative)
        mNative->SetModalFor(owner->mNative.get());
}

OSWindow::~OSWindow()
{
    Destroy(true);
    if (mRootWindow) {
        // The root window may outlive this object: it must not call it any more.
        mRootWindow->DetachOSServices();
        if (IWindowHost* host = GetWindowHost())
            host->RemoveRootWindow(mRootWindow);
    }
    // A context held elsewhere must not present into a window that is gone.
    if (mRenderContext)
        mRenderContext->target = nullptr;
    mRenderContext = nullptr;
    mRenderer = nullptr;
    mRootWindow = nullptr;
}

OSWindow* OSWindow::FromId(std::uint32_t id)
{
    return OSWindowList::Get().FromId(id);
}

std::uint64_t OSWindow::SystemIdOf(const LRootWindow* root)
{
    const auto* window = root ? dynamic_cast<const OSWindow*>(root->GetOSServices()) : nullptr;
    return window ? window->GetSystemId() : 0;
}

OSWindow* OSWindow::FindMainWindow()
{
    for (std::uint32_t id : OSWindowList::Get().GetLiveIds())
        if (OSWindow* window = FromId(id); window->IsMainWindow())
            return window;
    return nullptr;
}

void OSWindow::ForEach(const std::function<void(OSWindow&)>& visit)
{
    for (std::uint32_t id : OSWindowList::Get().GetLiveIds())
        if (OSWindow* window = FromId(id))
            visit(*window);
}

void OSWindow::PaintPendingWindows()
{
    ForEach([](OSWindow& window) {
        if (window.mPaintPending)
            window.Paint();
    });
}

void OSWindow::DestroyAll()
{
    OSWindowList::Get().DestroyAll();
}

QNRESULT OSWindow::CreateRenderer(int rendererType)
{
    RectT<int> client;
    GetClientRect(client);
    RCPtr<LRenderer> renderer;
    LRenderer::Create(renderer, rendererType, client, this);
    return AttachRenderer(renderer);
}

QNRESULT OSWindow::AttachRenderer(const RCPtr<LRenderer>& renderer)
{
    mRenderer = renderer;
    RectT<int> client;
    GetClientRect(client);
    mRenderContext = nullptr;
    if (mRenderer)
        mRenderer->InitRenderContextInfo(client, this, false, mRenderContext);
    mRootWindow = MakeRootWindow(renderer);
    if (mRootWindow)
        if (IWindowHost* host = GetWindowHost())
            host->AddRootWindow(mRootWindow);
    return S_OK;
}

RCPtr<LRootWindow> OSWindow::MakeRootWindow(const RCPtr<LRenderer>& renderer)
{
    return LRootWindow::Create(renderer, this);
}

void OSWindow::SetVisible(bool visible)
{
    Show(visible ? ShowCommand::Show : ShowCommand::Hide);
}

bool OSWindow::IsMainWindow() const
{
    return GetWindowHost() && mRootWindow && GetControlServices().GetMainRootWindow().Get() == mRootWindow.Get();
}

RectT<int> OSWindow::GetWorkArea() const
{
    const Platform::Window::Rect work = mSystem.GetWorkArea();
    return {work.x, work.y, work.width, work.height};
}

// ---- events ----

bool OSWindow::HandleEvent(const Event& event)
{
    if (!mNative)
        return true;
    DispatchScope scope(*this);
    bool activity = true;
    switch (event.type) {
    case EventType::CloseRequest:
        if (event.windowGone)
            mGone = true;
        RequestClose();
        break;
    case EventType::Key:
        OnKey(event);
        break;
    case EventType::Character:
        OnCharacter(event);
        break;
    case EventType::MouseButton:
        OnButton(event);
        break;
    case EventType::MouseMove:
        activity = OnMove(ToPoint(event.position), PointerModifiers(event.modifiers));
        break;
    case EventType::Wheel:
        OnWheel(event);
        break;
    case EventType::Window:
        activity = OnWindowChange(event);
        break;
    case EventType::DisplayChanged:
        if (mRootWindow) {
            RectT<int> client;
            GetClientRect(client);
            mRootWindow->Invalidate({0, 0, client.width, client.height});
        }
        break;
    default:
        break;
    }
    scope.Finish();
    return activity;
}

void OSWindow::RequestClose()
{
    if (!mRootWindow)
        return;
    if (IsMainWindow()) {
        GetWindowHost()->PostExitRequest();
        return;
    }
    RCPtr<LRootWindow> root = mRootWindow;
    root->CloseDialog();
}

bool OSWindow::IdleKick(bool firstPass)
{
    if (GetWindowHost())
        return GetControlServices().ProcessIdle(firstPass);
    RCPtr<LRootWindow> root = mRootWindow;
    return root && root->ProcessPostedNotifications(firstPass);
}

void OSWindow::OnKey(const Event& event)
{
    if (!mRootWindow || !mEnabled)
        return;
    const std::uint32_t modifiers = event.modifiers;
    KeyCode key;
    if (event.virtualKey != 0) {
        // A release always counts as a repeat, as the system reports it.
        key = KeyCode::FromVirtualKey(event.virtualKey, event.down, event.down ? std::uint8_t(event.repeat) : 1,
                                      modifiers);
    } else if (event.system) {
        // A system key without a virtual key still shows which modifiers are held.
        key.code = 0;
        if (modifiers & KeyModifier::kCtrl)
            key.code |= KeyCode::kCtrl;
        if (modifiers & KeyModifier::kShift)
            key.code |= KeyCode::kShift;
        if (modifiers & KeyModifier::kAlt)
            key.code |= KeyCode::kAlt;
        if (modifiers & KeyModifier::kWin)
            key.code |= KeyCode::kWin;
        key.sides = KeyCode::ComputeSideBits(modifiers);
    } else if ((modifiers & kCtrlAlt) == kCtrlAlt) {
        key = KeyCode::FromCharacter(0, modifiers);
    } else {
        return;
    }
    RCPtr<LRootWindow> root = mRootWindow;
    root->OnKey(LKeyParam::Create(key, 0));
}

void OSWindow::OnCharacter(const Event& event)
{
    if (!mRootWindow || !mEnabled)
        return;
    if (event.modifiers & KeyModifier::kWin)
        return;
    RCPtr<LRootWindow> root = mRootWindow;
    root->OnKey(LKeyParam::Create(KeyCode::FromCharacter(event.character, event.modifiers), 0));
}

void OSWindow::TakeCapture()
{
    // X's implicit grab keeps the pointer's events coming while a button is held: the capture
    // is bookkeeping here, and grabbing for real would block every other window.
    mMouseCaptured = true;
}

void OSWindow::ReleaseCapture()
{
    if (!mMouseCaptured)
        return;
    mCapturePressCount = 0;
    mMouseCaptured = false;
    if (RCPtr<LRootWindow> root = mRootWindow)
        root->OnCaptureLost();
}

bool OSWindow::IsInsideClient(const PointT<int>& p) const
{
    if (!mNative)
        return false;
    const Platform::Window::Rect client = mNative->GetClientRect();
    return p.x >= 0 && p.y >= 0 && p.x < client.width && p.y < client.height;
}

void OSWindow::OnButton(const Event& event)
{
    if (!mEnabled)
        return;
    const PointT<int> p = ToPoint(event.position);
    const int modifiers = PointerModifiers(event.modifiers);
    const int button = event.button;
    mPointerPosition = p;
    RCPtr<LRootWindow> root = mRootWindow;
    if (event.down) {
        if (root && !root->GetFocusedControl())
            SetFocus();
        mMouseButtons |= button;
        if (!root)
            return;
        if (mCapturePressCount++ == 0 && !mMouseCaptured)
            TakeCapture();
        root->OnMouseButton(event.doubleClick ? MouseAction::DoubleClick : MouseAction::Press, button, modifiers, p, 0);
        return;
    }
    mMouseButtons &= ~button;
    if (!root)
        return;
    if (!IsInsideClient(p) && mMouseButtons == 0 && mCapturePressCount != 0) {
        // Released outside with nothing held any more: the capture ends after the release.
        mCapturePressCount = 0;
        root->OnMouseButton(MouseAction::Release, button, modifiers, p, 0);
        ReleaseCapture();
        return;
    }
    root->OnMouseButton(MouseAction::Release, button, modifiers, p, 0);
}

bool OSWindow::OnMove(const PointT<int>& p, int modifiers)
{
    const bool same = p.x == mLastMovePosition.x && p.y == mLastMovePosition.y;
    mLastMovePosition = p;
    if (!mEnabled)
        return !same;
    if (mMouseCaptured) {
        if (mMouseButtons == 0 && !IsInsideClient(p))
            ReleaseCapture();
    } else if (mHasFocus && IsInsideClient(p)) {
        // Held so that leaving the client area is seen.
        TakeCapture();
    }
    mPointerPosition = p;
    if (RCPtr<LRootWindow> root = mRootWindow)
        root->OnMouseMove(p, modifiers, 0);
    return !same;
}

void OSWindow::OnWheel(const Event& event)
{
    if (!mEnabled)
        return;
    const PointT<int> p = ToPoint(event.position);
    const int modifiers = PointerModifiers(event.modifiers);
    if (event.wheelY != 0)
        OnWheelAxis(0, event.wheelY, p, modifiers);
    if (event.wheelX != 0)
        OnWheelAxis(1, event.wheelX, p, modifiers);
}

void OSWindow::OnWheelAxis(int axis, int delta, const PointT<int>& p, int modifiers)
{
    int& sum = mWheelAccumulators[axis];
    // Saturating: a flood of huge deltas never overflows the sum.
    const long long total = std::clamp<long long>((long long)sum + delta, -(1LL << 30), 1LL << 30);
    sum = int(total);
    WheelDirection direction;
    if (sum >= 120) {
        sum %= 120;
        direction = axis == 0 ? WheelDirection::AwayFromUser : WheelDirection::Right;
    } else if (sum <= -120) {
        sum = -(-sum % 120);
        direction = axis == 0 ? WheelDirection::TowardsUser : WheelDirection::Left;
    } else {
        return;
    }
    // One event however many steps the delta held.
    mPointerPosition = p;
    if (RCPtr<LRootWindow> root = mRootWindow)
        root->OnMouseWheel(p, modifiers, direction);
}

bool OSWindow::OnWindowChange(const Event& event)
{
    switch (event.change) {
    case WindowChange::Exposed:
        InvalidateAll();
        return false;
    case WindowChange::Shown:
        if (mFocusRequested)
            SetFocus();
        break;
    case WindowChange::SizeChanged:
        OnSize(event.data.x, event.data.y);
        break;
    case WindowChange::Maximized:
    case WindowChange::Restored: {
        const Platform::Window::Rect client = mNative->GetClientRect();
        OnSize(client.width, client.height);
        break;
    }
    case WindowChange::Minimized:
        if (mRenderContext)
            mRenderContext->viewport = {0, 0, 0, 0};
        break;
    case WindowChange::Moved:
        OnMoved();
        break;
    case WindowChange::Leave:
        // Without a button held the pointer is gone from this window, so hover must end.
        if (mMouseButtons == 0) {
            const Platform::Window::Point global = mSystem.GetGlobalPointer();
            PointT<int> p;
            ScreenToClient(p, {global.x, global.y});
            if (IsInsideClient(p))
                p = {-1, -1};
            OnMove(p, 0);
        }
        break;
    case WindowChange::FocusGained:
        OnFocusGained();
        break;
    case WindowChange::FocusLost:
        OnFocusLost();
        break;
    default:
        break;
    }
    return true;
}

void OSWindow::OnSize(int width, int height)
{
    if (!mNative || mNative->IsMinimized())
        return;
    RCPtr<LRootWindow> root = mRootWindow;
    PointT<int> size{width, height};
    // No sizing message comes before the change: the size is corrected after the fact.
    if (root && root->ConstrainClientSize(size))
        mNative->SetSize(size.x, size.y);
    if (root) {
        root->OnResize(size);
        root->SetFullRepaintPending();
    }
    if (mRenderContext)
        mRenderContext->viewport = {0, 0, size.x, size.y};
    RememberNormalRect();
    UpdateSizeLimits();
    InvalidateAll();
}

void OSWindow::OnMoved()
{
    RememberNormalRect();
    RCPtr<LRootWindow> root = mRootWindow;
    if (!root || !mNative)
        return;
    if (mLeftWorkArea) {
        root->SetFullRepaintPending();
        mLeftWorkArea = false;
    }
    const Platform::Window::Rect client = mNative->GetClientRect();
    const Platform::Window::Rect borders = mNative->GetBorders();
    const RectT<int> work = GetWorkArea();
    const int left = client.x - borders.x, top = client.y - borders.y;
    const int right = client.x + client.width + borders.width, bottom = client.y + client.height + borders.height;
    if (left < work.x || top < work.y || right > work.x + work.width || bottom > work.y + work.height)
        mLeftWorkArea = true;
}

void OSWindow::OnFocusGained()
{
    if (mIgnoreFocusGained) {
        // The focus was taken and handled already; this is the system's late echo of it.
        mIgnoreFocusGained = false;
        return;
    }
    mHasFocus = true;
    NoteActivation();
    if (RCPtr<LRootWindow> root = mRootWindow)
        root->OnSetFocus();
}

void OSWindow::OnFocusLost()
{
    mIgnoreFocusGained = false;
    mHasFocus = false;
    ReleaseCapture();
    if (RCPtr<LRootWindow> root = mRootWindow)
        root->OnKillFocus();
}

void OSWindow::RememberNormalRect()
{
    if (mNative && !mNative->IsMaximized() && !mNative->IsMinimized())
        mNormalRect = mNative->GetClientRect();
}

void OSWindow::UpdateSizeLimits()
{
    RCPtr<LRootWindow> root = mRootWindow;
    if (!root || !mNative)
        return;
    PointT<int> smallest{1, 1};
    root->ConstrainClientSize(smallest);
    const RectT<int> work = GetWorkArea();
    PointT<int> largest{std::max(work.width, 1), std::max(work.height, 1)};
    root->ConstrainClientSize(largest);
    mNative->SetSizeLimits(smallest.x, smallest.y, std::max(largest.x, smallest.x), std::max(largest.y, smallest.y));
}

bool OSWindow::OnSizing(int, RectT<int>& windowRect)
{
    if (!mRootWindow || !mNative)
        return false;
    const Platform::Window::Rect borders = mNative->GetBorders();
    const int frameWidth = borders.x + borders.width;
    const int frameHeight = borders.y + borders.height;
    PointT<int> size{windowRect.width - frameWidth, windowRect.height - frameHeight};
    if (!mRootWindow->ConstrainClientSize(size))
        return false;
    windowRect.width = size.x + frameWidth;
    windowRect.height = size.y + frameHeight;
    return true;
}

OSWindow* OSWindow::GetLastActivePopup()
{
    OSWindow* last = this;
    ForEach([&](OSWindow& window) {
        if (&window != this && window.IsOwnedBy(mId) && window.mNative->IsVisible() &&
            window.mLastActivation > last->mLastActivation)
            last = &window;
    });
    return last;
}

bool OSWindow::IsOwnedBy(std::uint32_t ownerId) const
{
    // Bounded: ids are never reused while a window lives, but a chain is never trusted to end.
    const OSWindow* window = this;
    for (int depth = 0; depth < 64 && window && window->mOwnerId != 0; ++depth) {
        if (window->mOwnerId == ownerId)
            return true;
        window = FromId(window->mOwnerId);
    }
    return false;
}

void OSWindow::NoteActivation()
{
    static std::uint64_t activations = 0;
    mLastActivation = ++activations;
}

void OSWindow::OnCommandLine(const WString& commandLine)
{
    if (mNative) {
        if (mNative->IsMinimized())
            mNative->Restore();
        // The window manager may refuse to raise a window the user is not working in. A dialog
        // the user last worked in comes up over it, or it would hide behind its owner.
        if (!mNative->RaiseAndFocus())
            mNative->Flash();
        if (OSWindow* popup = GetLastActivePopup(); popup != this)
            popup->mNative->RaiseAndFocus();
    }
    if (!mEnabled)
        return;
    if (IWindowHost* host = GetWindowHost())
        host->OnCommandLineFromOtherInstance(commandLine);
}

// ---- painting ----

QNRESULT OSWindow::InvalidateAll()
{
    RectT<int> client;
    GetClientRect(client);
    mUpdateRect = client;
    mPaintPending = true;
    return S_OK;
}

QNRESULT OSWindow::InvalidateRect(const RectT<int>& rect)
{
    RectT<int> client;
    GetClientRect(client);
    const int left = std::max(rect.x, 0), top = std::max(rect.y, 0);
    const int right = std::min(rect.x + rect.width, client.width), bottom = std::min(rect.y + rect.height, client.height);
    if (right <= left || bottom <= top)
        return S_OK;
    if (mUpdateRect.width <= 0 || mUpdateRect.height <= 0) {
        mUpdateRect = {left, top, right - left, bottom - top};
    } else {
        const int l = std::min(mUpdateRect.x, left), t = std::min(mUpdateRect.y, top);
        const int r = std::max(mUpdateRect.x + mUpdateRect.width, right);
        const int b = std::max(mUpdateRect.y + mUpdateRect.height, bottom);
        mUpdateRect = {l, t, r - l, b - t};
    }
    mPaintPending = true;
    return S_OK;
}

void OSWindow::Paint()
{
    if (mGone) {
        // Nothing shows any more: what is due is dropped, not drawn into a window that is gone.
        mPaintPending = false;
        mUpdateRect = {};
        return;
    }
    if (!mRootWindow || !mRenderer || !mRenderContext || !mNative || mNative->IsMinimized())
        return; // the paint stays due
    DispatchScope scope(*this);
    const RectT<int> update = mUpdateRect;
    mUpdateRect = {};
    mPaintPending = false;

    RCPtr<LRootWindow> root = mRootWindow;
    LRegion dirty;
    root->TakeDirtyRegion(dirty);
    LRenderContextInfo& context = *mRenderContext;
    context.dirtyRegion = dirty;
    if (update.width > 0 && update.height > 0)
        context.dirtyRegion.AddRect(update.x, update.y, update.x + update.width, update.y + update.height);
    if (!context.dirtyRegion.IsEmpty()) {
        mPresented.clear();
        // Refused only for a window that another client destroyed; its close request follows.
        if (mRenderer->RenderStart(mRenderContext) < 0) {
            scope.Finish();
            return;
        }
        // Areas the system asks for again come from the back buffer without redrawing the
        // controls, unless the whole window is due.
        const LRegion::RectNode* only = context.dirtyRegion.GetCount() == 1 ? context.dirtyRegion.GetHead() : nullptr;
        const RectT<int>& view = context.viewport;
        const bool whole = only && only->left == view.x && only->top == view.y &&
                           only->right == view.x + view.width && only->bottom == view.y + view.height;
        root->Paint(whole ? LRegion(context.dirtyRegion) : dirty);
        mRenderer->RenderFinish(mRenderContext);
        // One present per paint.
        if (mNative)
            mNative->PresentSurface(mPresented);
        mPresented.clear();
    }
    scope.Finish();
}

IGLPresentTarget::ContextResult OSWindow::CreateGLContext(std::string& error)
{
    if (mGLContext)
        return ContextResult::Made;
    if (!mNative)
        return ContextResult::NotAGLWindow;
    Platform::Window::GlContextResult made = mNative->CreateGlContext();
    if (made.status == Platform::Window::GlStatus::NoGl)
        return ContextResult::NotAGLWindow;
    if (made.status != Platform::Window::GlStatus::Ready || !made.context) {
        error = made.error;
        return ContextResult::Refused;
    }
    mGLContext = std::move(made.context);
    return ContextResult::Made;
}

bool OSWindow::MakeGLCurrent(std::string& error)
{
    if (mGLContext && mGLContext->MakeCurrent())
        return true;
    error = mGLContext ? "the system refused the context" : "the window has no GL context";
    return false;
}

bool OSWindow::IsGLWindowGone()
{
    return mGone || (mNative && mNative->IsGone());
}

void OSWindow::ReleaseGLCurrent()
{
    if (mGLContext)
        mGLContext->ReleaseCurrent();
}

void OSWindow::SwapGL()
{
    if (mGLContext)
        mGLContext->Swap();
}

bool OSWindow::SetGLSwapInterval(int interval)
{
    return mGLContext && mGLContext->SetSwapInterval(interval);
}

void* OSWindow::GetGLProcAddress(const char* name)
{
    return mGLContext ? reinterpret_cast<void*>(mGLContext->GetProcAddress(name)) : nullptr;
}

void OSWindow::PresentRect(const Platform::Cairo::Canvas& backBuffer, const RectT<int>& rect)
{
    if (!mNative)
        return;
    // Cut to the back buffer (never past its 4096 limit) and to the window.
    const Platform::Window::Rect client = mNative->GetClientRect();
    const int width = std::min({backBuffer.GetWidth(), 4096, client.width});
    const int height = std::min({backBuffer.GetHeight(), 4096, client.height});
    const int left = std::max(rect.x, 0), top = std::max(rect.y, 0);
    const int right = std::min(rect.x + rect.width, width), bottom = std::min(rect.y + rect.height, height);
    if (right <= left || bottom <= top)
        return;
    int stride = 0;
    const std::uint32_t* pixels = backBuffer.GetPremultipliedPixels(stride);
    const Platform::Window::Rect cut{left, top, right - left, bottom - top};
    mNative->WriteSurface(pixels + std::size_t(top) * std::size_t(stride) + std::size_t(left), stride, cut);
    mPresented.push_back(cut);
}

void OSWindow::StartTextInput(const RectT<int>& caret)
{
    if (mNative)
        mNative->StartTextInput({caret.x, caret.y, caret.width, caret.height});
}

void OSWindow::SetTextInputCaret(const RectT<int>& caret)
{
    if (mNative)
        mNative->SetTextInputCaret({caret.x, caret.y, caret.width, caret.height});
}

void OSWindow::StopTextInput()
{
    if (mNative)
        mNative->StopTextInput();
}

QNRESULT OSWindow::UpdateNow()
{
    if (!mNative)
        return E_FAIL;
    InvalidateAll();
    Paint();
    return S_OK;
}

// ---- services ----

QNRESULT OSWindow::SetTitle(const WString& text)
{
    if (!mNative)
        return E_FAIL;
    mNative->SetTitle(ToUtf8(text));
    return S_OK;
}

void OSWindow::GetClientRect(RectT<int>& out)
{
    if (!mNative)
        return;
    const Platform::Window::Rect client = mNative->GetClientRect();
    if (client.width < 0 || client.height < 0)
        return;
    out = {0, 0, client.width, client.height};
}

void OSWindow::ScreenToClient(PointT<int>& out, const PointT<int>& screen)
{
    const Platform::Window::Rect client = mNative ? mNative->GetClientRect() : Platform::Window::Rect{};
    out = {screen.x - client.x, screen.y - client.y};
}

void OSWindow::ClientToScreen(PointT<int>& out, const PointT<int>& clientPoint)
{
    const Platform::Window::Rect client = mNative ? mNative->GetClientRect() : Platform::Window::Rect{};
    out = {clientPoint.x + client.x, clientPoint.y + client.y};
}

QNRESULT OSWindow::SetClientRect(const RectT<int>& screenRect)
{
    if (!mNative)
        return S_OK;
    // SDL places and sizes the client area itself: no frame arithmetic.
    mNative->SetPosition({screenRect.x, screenRect.y});
    mNative->SetSize(screenRect.width, screenRect.height);
    RememberNormalRect();
    return S_OK;
}

bool OSWindow::Show(ShowCommand showCommand)
{
    if (!mNative)
        return false;
    const bool wasVisible = mNative->IsVisible();
    switch (showCommand) {
    case ShowCommand::Hide:
        mNative->Hide();
        return wasVisible;
    case ShowCommand::Minimized:
    case ShowCommand::Minimize:
        mNative->Show();
        mNative->Minimize();
        return wasVisible;
    case ShowCommand::Maximized:
        mNative->Show();
        mNative->Maximize();
        break;
    case ShowCommand::Normal:
    case ShowCommand::Restore:
        mNative->Show();
        if (mNative->IsMinimized() || mNative->IsMaximized())
            mNative->Restore();
        break;
    default:
        mNative->Show();
        break;
    }
    UpdateSizeLimits();
    // A focus asked for before the window could take it.
    if (mFocusRequested)
        SetFocus();
    return wasVisible;
}

QNRESULT OSWindow::BringToTop()
{
    if (!mNative)
        return E_FAIL;
    mNative->RaiseAndFocus();
    return S_OK;
}

QNRESULT OSWindow::SetTopMost(bool topMost)
{
    if (!mNative)
        return E_FAIL;
    mNative->SetAlwaysOnTop(topMost);
    return S_OK;
}

QNRESULT OSWindow::SetFocus()
{
    if (!mNative)
        return E_FAIL;
    if (!mNative->IsVisible()) {
        // The system refuses the focus to a window not shown yet: asked again by Show.
        mFocusRequested = true;
        return S_OK;
    }
    mFocusRequested = false;
    mNative->RaiseAndFocus();
    if (mHasFocus)
        return S_OK;
    // Handled now, not when the system's focus event comes: until then a click on the window
    // would fail the "active" test, and the late event would move the focus back to the root.
    mHasFocus = true;
    NoteActivation();
    mIgnoreFocusGained = true;
    if (RCPtr<LRootWindow> root = mRootWindow)
        root->OnSetFocus();
    return S_OK;
}

int OSWindow::SetCursor(int cursor)
{
    const int previous = gCurrentCursor;
    if (cursor != gCurrentCursor) {
        // The application knows which shape a cursor number names; without it, the arrow.
        IWindowHost* host = GetWindowHost();
        mSystem.SetCursor(host ? host->GetSystemCursor(cursor) : 0);
        gCurrentCursor = cursor;
    }
    return previous;
}

void OSWindow::GetCursorPos(PointT<int>& out)
{
    if (!mMouseCaptured && mNative) {
        const Platform::Window::Point global = mSystem.GetGlobalPointer();
        ScreenToClient(mPointerPosition, {global.x, global.y});
    }
    out = mPointerPosition;
}

// ---- closing and the modal loop ----

void OSWindow::SavePlacement()
{
    IWindowHost* host = GetWindowHost();
    if (!host || !mNative)
        return;
    const Platform::Window::Rect borders = mNative->GetBorders();
    const RectT<int> work = GetWorkArea();
    const Platform::Profile::ScreenFrame frame{
        std::int64_t(mNormalRect.x) - borders.x, std::int64_t(mNormalRect.y) - borders.y,
        std::int64_t(mNormalRect.x) + mNormalRect.width + borders.width,
        std::int64_t(mNormalRect.y) + mNormalRect.height + borders.height};
    const ShowCommand show = mNative->IsMinimized()   ? ShowCommand::Minimized
                             : mNative->IsMaximized() ? ShowCommand::Maximized
                                                      : ShowCommand::Normal;
    const auto record = Platform::Profile::MakePlacementRecord(frame, work.x, work.y, std::uint32_t(show));
    host->SaveWindowPlacement(record);
}

void OSWindow::Destroy(bool savePlacement)
{
    if (!mNative)
        return;
    if (savePlacement && mOwnerId == 0 && IsMainWindow())
        SavePlacement();
    OSWindowList::Get().Forget(mId);
    ReleaseCapture();
    if (mGLContextUser)
        std::exchange(mGLContextUser, nullptr)();
    mGLContext.reset();
    mNative.reset();
}

void OSWindow::ReleaseToOwner()
{
    OSWindowList::Get().Release(*this);
}

void OSWindow::Close()
{
    Destroy(true);
    if (mModalLoops > 0) {
        // Closed from inside its own modal loop: the loop must end, or it would go on waiting
        // for a window that is gone. It deletes the object once it has returned.
        mContinueModal = false;
        mInModalLoop = false;
    }
    ReleaseToOwner();
}

QNRESULT OSWindow::EndModal(int result)
{
    if (mModalLoops > 0) {
        // The loop closes the window when it returns. Asked again while the loop winds down,
        // the first result stands.
        if (mContinueModal)
            mModalResult = result;
        mContinueModal = false;
        mInModalLoop = false;
        return S_OK;
    }
    Close();
    return S_OK;
}

int OSWindow::RunModalLoop()
{
    OSWindow* owner = FromId(mOwnerId);
    const bool ownerDisabled = owner && owner->IsEnabled();
    if (ownerDisabled)
        owner->SetEnabled(false);
    mEnabled = true;
    mInModalLoop = true;
    // A window already closed (in the handler that runs this loop) has nothing to wait for.
    mContinueModal = mNative != nullptr;
    mModalResult = 0;
    bool showPending = mNative && !mNative->IsVisible();

    LWindowEventPump::Outcome outcome;
    {
        // Held so that nothing inside the loop deletes this object under it.
        DispatchScope scope(*this);
        ++mModalLoops;
        struct LoopCount {
            int& loops;
            ~LoopCount() { --loops; }
        } loopCount{mModalLoops};
        LWindowEventPump pump(mSystem);
        outcome = pump.Run(
            [&](int count) {
                if (showPending) {
                    showPending = false;
                    Show(ShowCommand::Normal);
                    UpdateNow();
                }
                return IdleKick(count == 0);
            },
            [&] { return !mContinueModal; });
    }
    mInModalLoop = false;
    mContinueModal = false;
    // The owner is looked up again: the loop may have closed it.
    owner = FromId(mOwnerId);
    if (ownerDisabled && owner)
        owner->SetEnabled(true);
    if (outcome == LWindowEventPump::Outcome::Quit) {
        // The program is quitting: the run loop must see the quit too. The window stays for
        // the tear-down, which destroys every remaining one, unless it was closed meanwhile.
        mSystem.PostQuit();
        if (mDeletePending)
            ReleaseToOwner();
        return -1;
    }
    if (owner && mHasFocus)
        owner->SetFocus();
    Destroy(true);
    // Taken before the object goes.
    const int result = mModalResult;
    // An outer call of this window (the handler that ran this loop) may still be on the stack:
    // the object then goes when that call returns.
    ReleaseToOwner();
    return result;
}

}
