// LApplicationBase's windows beside the main one (independent and modal root windows) and what
// it tells of the pointer, the keyboard and the system's font.
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

#include "Platform/FreeType/FreeType.h"
#include "Platform/Window/Window.h"
#include "QNFramework/Application/ApplicationBase.h"
#include "QNFramework/Application/DebugOutput.h"
#include "QNFramework/Application/MainWindowLayout.h"
#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/KeyCode.h"
#include "QNFramework/System/LayoutDescriptor.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {
namespace {

constexpr const char* kSource = "Application/ApplicationBaseWin";
// Far beyond any screen, well inside an int once a frame is added.
constexpr double kCoordinateLimit = 1 << 24;

OSWindow* WindowOf(const RCPtr<LRootWindow>& root)
{
    return root ? dynamic_cast<OSWindow*>(root->GetOSServices()) : nullptr;
}

// A coordinate of a control's rectangle as a whole pixel, cut toward zero; nothing when it is no
// number.
std::optional<int> ToPixel(double value, double lowest)
{
    if (!std::isfinite(value))
        return std::nullopt;
    return int(std::clamp(std::trunc(value), lowest, kCoordinateLimit));
}

} // namespace

int LApplicationBase::OpenRootWindow(const RCPtr<LControl>& control, bool, bool, bool)
{
    // The system menu and the two boxes are the window manager's: the window layer sets them
    // for no window.
    return CreateRootWindow(control, true);
}

RCPtr<LControl>& LApplicationBase::CreateControl(RCPtr<LControl>& out, const WString& name)
{
    return CreateControlFromSkin(GetControlFactory(), out, name, nullptr);
}

int LApplicationBase::RunModalRootWindow(const RCPtr<LControl>& control, bool)
{
    const int index = CreateRootWindow(control, false);
    if (index < 0)
        return E_FAIL;
    OSWindow* window = WindowOf(RCPtr<LRootWindow>::DynamicCast(GetRootWindow(index)));
    if (!window)
        return E_FAIL;
    return window->RunModalLoop();
}

// The window is made hidden; a modal loop shows it. Every failure after the descriptor leaves
// no window and no entry in the root-window list.
int LApplicationBase::CreateRootWindow(const RCPtr<LControl>& control, bool independent)
{
    const int index = GetRootWindowCount();
    bool sizingBorder = false;
    if (independent) {
        RCPtr<LControlDescriptor> descriptor;
        if (control)
            descriptor = control->GetDescriptor();
        else if (const RCPtr<LControlFactory>& factory = GetControlFactory())
            descriptor = factory->FindControlDescriptor(WString());
        if (!descriptor)
            ThrowNullPointer<std::runtime_error>("Control descriptor is null",
                                                 "QN::LApplicationBase<class LApplication>::CreateRootWindow", kSource, 943);
        const LLayoutDescriptor layout = descriptor->GetLayout() ? *descriptor->GetLayout() : LLayoutDescriptor();
        sizingBorder = (GetMainWindowStyle(layout) & kStyleSizingBorder) != 0;
    }
    // Without a control there is no caption, no rectangle and nothing to install.
    if (!control || !mWindowSystem)
        return E_FAIL;

    // The control's rectangle is in the client coordinates of the window in front (or the
    // first), which owns a modal window; its renderer's type is the new window's.
    RCPtr<LRootWindow> reference = GetTopmostVisibleRootWindow();
    if (!reference)
        reference = RCPtr<LRootWindow>::DynamicCast(GetRootWindow(0));
    OSWindow* referenceWindow = WindowOf(reference);
    const RectT<double>& rect = control->GetRect();
    const auto x = ToPixel(rect.x, -kCoordinateLimit), y = ToPixel(rect.y, -kCoordinateLimit);
    const auto width = ToPixel(rect.width, 1), height = ToPixel(rect.height, 1);
    if (!x || !y || !width || !height)
        return E_FAIL;
    PointT<int> origin{*x, *y};
    if (referenceWindow)
        referenceWindow->ClientToScreen(origin, PointT<int>{*x, *y});
    const int rendererType = reference && reference->GetRenderer() ? reference->GetRenderer()->GetRendererType()
                                                                   : GetRendererType();

    unsigned style = 0;
    if (sizingBorder)
        style |= Platform::Window::kResizable;
    if (rendererType == kRendererOpenGL)
        style |= Platform::Window::kOpenGL;
    OSWindow* window = OSWindow::Create(*mWindowSystem,
                                        {.titleUtf8 = ToUtf8(control->GetText()),
                                         .client = {origin.x, origin.y, *width, *height},
                                         .style = style},
                                        independent ? nullptr : referenceWindow);
    if (!window)
        return E_FAIL;

    // The frame around the control's rectangle, moved (not resized) into the work area.
    const Platform::Window::Rect borders = window->GetNativeWindow()->GetBorders();
    const RectT<int> frame{origin.x - borders.x, origin.y - borders.y, *width + borders.x + borders.width,
                           *height + borders.y + borders.height};
    const RectT<int> placed = MoveIntoArea(frame, GetWorkArea());
    if (placed.x != frame.x || placed.y != frame.y)
        window->SetClientRect({placed.x + borders.x, placed.y + borders.y, *width, *height});

    SetApplicationIcon(*window);
    try {
        window->CreateRenderer(rendererType);
    } catch (const std::exception& e) {
        GetDebugOutput().Deliver(std::string("a window's renderer could not be made: ") + e.what() + "\n");
        window->Close();
        return E_FAIL;
    }
    const RCPtr<LRootWindow> root = window->GetRootWindow();
    if (!root || GetRootWindowCount() != index + 1) {
        window->Close();
        return E_FAIL;
    }
    root->SetRootControl(control);
    root->GetClientRectOnScreen();
    root->UpdateLayoutToScreen();
    return index;
}

int LApplicationBase::ShowCursor(bool show)
{
    const int before = mCursorShowCount;
    mCursorShowCount += show ? 1 : -1;
    // The window layer is told only when the pointer's visibility changes.
    if (mWindowSystem && (before >= 0) != (mCursorShowCount >= 0))
        mWindowSystem->SetCursorVisible(mCursorShowCount >= 0);
    return mCursorShowCount;
}

QNRESULT LApplicationBase::SetCursorPosition(int x, int y)
{
    return mWindowSystem && mWindowSystem->WarpPointer({x, y}) ? S_OK : E_FAIL;
}

QNRESULT LApplicationBase::GetSystemFont(WString& name, float& size, int& style)
{
    name = WString();
    size = 0;
    style = 0;
    Platform::FreeType::SystemFont font;
    if (!Platform::FreeType::GetSystemFont(font))
        return E_FAIL;
    name = FromUtf8(font.familyUtf8, Utf8Errors::Replace);
    size = font.points;
    style = font.style;
    return S_OK;
}

QNRESULT LApplicationBase::GetKeyState(int virtualKey, bool& down, bool& toggled)
{
    const Platform::Window::KeyState state =
        mWindowSystem ? mWindowSystem->GetKeyState(virtualKey) : Platform::Window::KeyState{};
    down = state.down;
    toggled = state.toggled;
    return S_OK;
}

int LApplicationBase::GetKeyModifiers()
{
    int modifiers = 0;
    for (const auto& [key, bit] : {std::pair{VirtualKey::Control, KeyModifier::kCtrl},
                                   {VirtualKey::Shift, KeyModifier::kShift},
                                   {VirtualKey::Alt, KeyModifier::kAlt}}) {
        bool down = false, toggled = false;
        GetKeyState(int(key), down, toggled);
        if (down)
            modifiers |= int(bit);
    }
    return modifiers;
}

}
