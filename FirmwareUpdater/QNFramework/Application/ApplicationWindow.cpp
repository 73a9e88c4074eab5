// LApplicationBase's window side: the main window, its placement, the host that native windows
// ask, cursors, and the tear-down of the window system.
#include "QNFramework/Application/ApplicationBase.h"

#include <iostream>
#include <stdexcept>

#include "Platform/Process/Process.h"
#include "Platform/Profile/PlacementRecord.h"
#include "Platform/Window/Window.h"
#include "QNFramework/Application/Cursors.h"
#include "QNFramework/Application/DebugOutput.h"
#include "QNFramework/Application/MainWindowLayout.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ControlBase/WindowEventPump.h"
#include "QNFramework/ControlBase/WindowHost.h"
#include "QNFramework/Notification/Notification.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Renderer/OpenGL/GLRenderer.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/LayoutDescriptor.h"
#include "QNFramework/Utilities/Graphics/Bitmap.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {
namespace {

constexpr const char* kSource = "Application/ApplicationBaseWin";
// No icon resource exists: the small keyboard picture of the built-in images stands in.
constexpr const wchar_t* kIconImage = L"::Pellox1.png";

RectT<int> ToRect(const Platform::Window::Rect& r)
{
    return {r.x, r.y, r.width, r.height};
}

std::string ProfileSection()
{
    return ToUtf8(WString(GetWindowClassName()));
}

// Drop cursors would need images of their own; they show the arrow.
bool ToSystemCursor(int cursor, Platform::Window::SystemCursor& out)
{
    using Platform::Window::SystemCursor;
    switch (cursor) {
    case kCursorArrow:
    case kCursorUpArrow:
    case kCursorHelp:
        out = SystemCursor::Arrow;
        return true;
    case kCursorIBeam: out = SystemCursor::IBeam; return true;
    case kCursorWait: out = SystemCursor::Wait; return true;
    case kCursorCross: out = SystemCursor::Cross; return true;
    case kCursorAppStarting: out = SystemCursor::WaitArrow; return true;
    case kCursorSizeNWSE: out = SystemCursor::SizeNWSE; return true;
    case kCursorSizeNESW: out = SystemCursor::SizeNESW; return true;
    case kCursorSizeWE: out = SystemCursor::SizeWE; return true;
    case kCursorSizeNS: out = SystemCursor::SizeNS; return true;
    case kCursorSizeAll: out = SystemCursor::SizeAll; return true;
    case kCursorNoDrop: out = SystemCursor::No; return true;
    case kCursorHand: out = SystemCursor::Hand; return true;
    default:
        return false;
    }
}

// An X error the window goes on from is worth a line where someone looks for one; a lost display
// ends the run with the notice a signal would give (what the last transfer left the keyboard in).
Platform::Window::SystemHooks WindowSystemHooks()
{
    return {
        .errorLine = [](const std::string& line) { GetDebugOutput().Deliver(line); },
        .displayLost =
            [] {
                Platform::Process::EndWithNotice("tolvar-updater: the connection to the display was lost\n",
                                                 Platform::Window::kDisplayLostExitCode);
            },
    };
}

} // namespace

// What the native windows ask of the application.
class LApplicationBase::WindowHost final : public IWindowHost {
public:
    explicit WindowHost(LApplicationBase& app) : mApp(app) {}

    void AddRootWindow(const RCPtr<LRootWindow>& rootWindow) override { mApp.AddRootWindow(RootWindowRef(rootWindow)); }
    void RemoveRootWindow(const RCPtr<LRootWindow>& rootWindow) override
    {
        mApp.RemoveRootWindow(RootWindowRef(rootWindow));
    }
    void OnCommandLineFromOtherInstance(const WString& commandLine) override
    {
        mApp.OnCommandLineFromOtherInstance(commandLine);
    }
    void SaveWindowPlacement(const Platform::Profile::PlacementRecord& record) override
    {
        // Not after a run that an exception ended: its window state is no one's choice.
        if (mApp.HasRunLoopFailed())
            return;
        // A refused profile has been named once already.
        if (Platform::Profile::SavePlacement(ProfileSection(), record) == Platform::Profile::SaveResult::Failed)
            std::cerr << "tolvar-updater: the window placement could not be saved" << std::endl;
    }
    int GetSystemCursor(int cursor) override
    {
        Platform::Window::SystemCursor kind;
        if (!mApp.mWindowSystem || !ToSystemCursor(cursor, kind))
            return 0;
        return mApp.mWindowSystem->GetSystemCursor(kind);
    }
    void PostExitRequest() override
    {
        QN::GetDefaultNotificationCenter()->PostNotification(LNotification::Create(kNidAppExitReq));
    }

private:
    LApplicationBase& mApp;
};

bool LApplicationBase::CanCreateMainWindow() const
{
    return mWindowSystem || Platform::Window::IsDisplayConfigured();
}

QNRESULT LApplicationBase::CreateMainWindow(int rendererType)
{
    if (!mWindowSystem) {
        std::string reason = "no display is named";
        if (Platform::Window::IsDisplayConfigured())
            mOwnWindowSystem = Platform::Window::OpenWindowSystem(WindowSystemHooks(), &reason);
        if (!mOwnWindowSystem) {
            // A quiet run that comes here found something it cannot settle alone: that comes
            // first, or a script reads a keyboard that is not plugged in as a broken start.
            if (const std::string cause = GetQuietWindowCause(); !cause.empty())
                std::cerr << "tolvar-updater: " << cause << ", and no display can be opened (" << reason << ")"
                          << std::endl;
            else
                std::cerr << "tolvar-updater: the main window needs a display and none can be opened (" << reason
                          << "); the quiet options -RETURN_UPDATE_MODE_STATUS, -SILENT_IF_UPDATE_NOT_NEEDED and "
                             "-SILENT work without it."
                          << std::endl;
            return E_NOTIMPL;
        }
        SetWindowSystem(mOwnWindowSystem.get());
    }
    if (!mWindowHost) {
        mWindowHost = std::make_unique<WindowHost>(*this);
        SetWindowHost(mWindowHost.get());
    }

    const RCPtr<LControlFactory>& factory = GetControlFactory();
    const RCPtr<LControlDescriptor> descriptor =
        factory ? factory->FindControlDescriptor(GetMainControlName()) : RCPtr<LControlDescriptor>();
    if (!descriptor)
        ThrowNullPointer<std::runtime_error>("Invalid Control Name",
                                             "QN::LApplicationBase<class LApplication>::CreateMainWindow", kSource, 1234);
    const LLayoutDescriptor layout = descriptor->GetLayout() ? *descriptor->GetLayout() : LLayoutDescriptor();
    const std::optional<RectT<int>> rect = GetMainWindowRect(layout);
    // A position or size that is not a number describes no window.
    if (!rect)
        return E_FAIL;
    unsigned style = 0;
    if (GetMainWindowStyle(layout) & kStyleSizingBorder)
        style |= Platform::Window::kResizable;
    if (rendererType == 0)
        style |= Platform::Window::kOpenGL;
    OSWindow* window = OSWindow::Create(*mWindowSystem, {.titleUtf8 = ToUtf8(GetCompanyName()),
                                                         .client = {rect->x, rect->y, rect->width, rect->height},
                                                         .style = style});
    if (!window) {
        if (rendererType != 0)
            return E_FAIL;
        // The GL visual is chosen with the window, so a display without GL refuses the window
        // itself: the renderer's own box for a context that cannot be made says so, and the
        // run ends as one without a window does. The line first: the box waits for the user,
        // and a signal meanwhile would lose what it names.
        std::cerr << "tolvar-updater: the display offers no OpenGL window ("
                  << mWindowSystem->GetCreateWindowError()
                  << "); QN_RENDERER=opengl asks for the OpenGL renderer, without it the window draws in 2D"
                  << std::endl;
        ShowGLErrorBox("GL_ERROR_MESSAGE_CREATE_CONTEXT", {});
        return E_NOTIMPL;
    }
    SetApplicationIcon(*window);
    QNRESULT result;
    try {
        result = window->CreateRenderer(rendererType);
    } catch (...) {
        window->Close();
        throw;
    }
    RestoreWindowPlacement(*window);
    return result;
}

// The saved record (only a sane one) or the skin's rectangle, fitted to the desktop and to the
// root window's limits. The record keeps the frame; the window is placed by its client area.
void LApplicationBase::RestoreWindowPlacement(OSWindow& window)
{
    Platform::Window::NativeWindow& native = *window.GetNativeWindow();
    if (native.IsMinimized())
        native.Restore();
    const Platform::Window::Rect client = native.GetClientRect();
    const Platform::Window::Rect borders = native.GetBorders();
    const RectT<int> frame{client.x - borders.x, client.y - borders.y, client.width + borders.x + borders.width,
                           client.height + borders.y + borders.height};
    const MainWindowPlacement placement =
        PlaceMainWindow(frame, Platform::Profile::LoadPlacement(ProfileSection()),
                        ToRect(mWindowSystem->GetDesktopBounds()), ToRect(mWindowSystem->GetWorkArea()),
                        [&window](RectT<int>& rect) { window.OnSizing(8, rect); });
    window.SetClientRect({placement.rect.x + borders.x, placement.rect.y + borders.y,
                          std::max(placement.rect.width - borders.x - borders.width, 1),
                          std::max(placement.rect.height - borders.y - borders.height, 1)});
    mShowMaximized = placement.maximized;
}

RCPtr<LBitmap> LApplicationBase::GetApplicationIcon()
{
    return LBitmap::GetCachedBitmap(kIconImage);
}

// Every window of the program shows the one icon.
void LApplicationBase::SetApplicationIcon(OSWindow& window)
{
    const RCPtr<LBitmap> bitmap = GetApplicationIcon();
    const RCPtr<LBitmapData> data = bitmap ? bitmap->GetBitmapData() : nullptr;
    if (!data || data->GetWidth() <= 0 || data->GetHeight() <= 0 || !window.GetNativeWindow())
        return;
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(data->GetWidth()) * std::size_t(data->GetHeight()));
    for (int y = 0; y < data->GetHeight(); ++y) {
        const std::uint32_t* row = data->GetPixelAddress(0, y);
        pixels.insert(pixels.end(), row, row + data->GetWidth());
    }
    window.GetNativeWindow()->SetIcon(pixels.data(), data->GetWidth(), data->GetHeight());
}

void LApplicationBase::ShowMainWindow()
{
    OSWindow* main = OSWindow::FindMainWindow();
    if (!main)
        return;
    main->Show(mShowMaximized ? ShowCommand::Maximized : ShowCommand::Normal);
    main->UpdateNow();
}

bool LApplicationBase::ProcessIdle(bool firstPass)
{
    if (mTakeForwarded)
        for (const WString& line : mTakeForwarded())
            if (OSWindow* main = OSWindow::FindMainWindow())
                main->OnCommandLine(line);
    return LFrameworkApp::ProcessIdle(firstPass);
}

void LApplicationBase::PumpWhileBlocked()
{
    if (!mWindowSystem)
        return;
    using Platform::Window::EventType;
    Platform::Window::Event event;
    bool quit = false;
    while (mWindowSystem->WaitEvent(event, 0)) {
        switch (event.type) {
        case EventType::Window:
        case EventType::DisplayChanged:
            LWindowEventPump::Dispatch(event);
            break;
        case EventType::Quit:
            quit = true;
            break;
        default:
            // Keys, pointer and close requests belong to the program's windows, which are not
            // the user's to use now. A wake needs nothing: the next idle pass delivers what
            // was posted.
            break;
        }
    }
    // For the run loop, once the wait is over.
    if (quit)
        mWindowSystem->PostQuit();
    OSWindow::PaintPendingWindows();
}

QNRESULT LApplicationBase::Shutdown()
{
    TearDownWindows();
    return LFrameworkApp::Shutdown();
}

void LApplicationBase::TearDownWindows()
{
    // Only an application that made windows owns what is left of them.
    if (mWindowHost)
        OSWindow::DestroyAll();
    if (mWindowHost && GetWindowHost() == mWindowHost.get())
        SetWindowHost(nullptr);
    mWindowHost.reset();
    if (mWindowSystem)
        SetWindowSystem(nullptr);
    mOwnWindowSystem.reset();
}

RectT<int> LApplicationBase::GetWorkArea()
{
    return mWindowSystem ? ToRect(mWindowSystem->GetWorkArea()) : LFrameworkApp::GetWorkArea();
}

PointT<int> LApplicationBase::GetCursorPos()
{
    if (!mWindowSystem)
        return LFrameworkApp::GetCursorPos();
    const Platform::Window::Point p = mWindowSystem->GetGlobalPointer();
    return {p.x, p.y};
}

int LApplicationBase::GetMouseButtons()
{
    int buttons = 0;
    OSWindow::ForEach([&buttons](OSWindow& window) { buttons |= window.GetMouseButtons(); });
    return buttons;
}

}
