/*
 * Implements the window system without a display. OffscreenWindowSystem holds the scripted event
 * queue, the clipboard, the cursor ids and a clock that moves only when told. Each OffscreenWindow
 * enters itself in the system's id map for its lifetime and keeps a pixel buffer the size of its
 * client area. Tests set the public fields to steer the answers and read them back to check what
 * the code under test did. Only the event queue is guarded by the lock.
 */
#include "Platform/Window/Offscreen.h"

#include <algorithm>

namespace Platform::Window {

std::unique_ptr<NativeWindow> OffscreenWindowSystem::CreateWindow(const WindowSpec& spec)
{
    if (refuseWindows)
        return nullptr;
    // Ids start at 1 and only grow, so a destroyed window's id is never handed out again and Find
    // for it stays null.
    return std::make_unique<OffscreenWindow>(*this, mNextId++, spec);
}

CursorId OffscreenWindowSystem::GetSystemCursor(SystemCursor kind)
{
    auto found = mSystemCursors.find(kind);
    if (found != mSystemCursors.end())
        return found->second;
    // One id per kind, made on the first request and repeated after it. Colour cursors draw from
    // the same counter, so the two kinds never share an id.
    return mSystemCursors[kind] = mNextCursor++;
}

KeyState OffscreenWindowSystem::GetKeyState(int virtualKey)
{
    // Fields not named here start false, so toggled stays false for every key but the three locks.
    KeyState state{.down = heldKeys.count(virtualKey) != 0};
    switch (virtualKey) {
    case kVirtualKeyCapsLock: state.toggled = capsLock; break;
    case kVirtualKeyNumLock: state.toggled = numLock; break;
    case kVirtualKeyScrollLock: state.toggled = scrollLock; break;
    default: break;
    }
    return state;
}

bool OffscreenWindowSystem::WarpPointer(Point screen)
{
    if (refuseWarp)
        return false;
    pointer = screen;
    return true;
}

CursorId OffscreenWindowSystem::CreateColorCursor(const std::uint32_t* pixels, int width, int height, int, int)
{
    // 0 stands for a cursor that could not be made; the hotspot is not kept.
    if (!pixels || width <= 0 || height <= 0)
        return 0;
    return mNextCursor++;
}

bool OffscreenWindowSystem::SetClipboardText(const std::string& utf8)
{
    if (refuseClipboard)
        return false;
    mClipboard = utf8;
    // A write by this program counts at once, while a change from elsewhere counts only when its
    // event is taken.
    ++mClipboardSequence;
    return true;
}

void OffscreenWindowSystem::ChangeClipboardElsewhere(const std::optional<std::string>& utf8)
{
    mClipboard = utf8.value_or(std::string());
    Push(Event{.type = EventType::ClipboardChanged});
}

bool OffscreenWindowSystem::WaitEvent(Event& out, int timeoutMs)
{
    std::lock_guard lock(mLock);
    // Counted on every call, whether or not an event is waiting.
    ++waits;
    if (mEvents.empty()) {
        if (timeoutMs < 0)
            ++endlessWaits;
        else
            nowMs += std::uint32_t(timeoutMs);
        return false;
    }
    out = mEvents.front();
    mEvents.pop_front();
    // As with a real display, the change is known once its event is taken.
    if (out.type == EventType::ClipboardChanged)
        ++mClipboardSequence;
    return true;
}

void OffscreenWindowSystem::Wake()
{
    Push(Event{.type = EventType::Wake});
}

void OffscreenWindowSystem::PostQuit()
{
    Push(Event{.type = EventType::Quit});
}

void OffscreenWindowSystem::Push(const Event& event)
{
    std::lock_guard lock(mLock);
    mEvents.push_back(event);
}

std::size_t OffscreenWindowSystem::Pending()
{
    std::lock_guard lock(mLock);
    return mEvents.size();
}

OffscreenWindow* OffscreenWindowSystem::Find(std::uint32_t id)
{
    auto found = mWindows.find(id);
    return found == mWindows.end() ? nullptr : found->second;
}

OffscreenWindow::OffscreenWindow(OffscreenWindowSystem& system, std::uint32_t id, const WindowSpec& spec)
    : client(spec.client), borders(system.frameBorders), title(spec.titleUtf8), style(spec.style), mSystem(system),
      mId(id)
{
    mSystem.mWindows[mId] = this;
    // Gives the new window a cleared surface; a spec size of 0 or less becomes 1.
    SetSize(client.width, client.height);
}

OffscreenWindow::~OffscreenWindow()
{
    // The system must outlive every window, since this reaches back into it through a reference.
    mSystem.mWindows.erase(mId);
}

void OffscreenWindow::SetPosition(Point position)
{
    client.x = position.x;
    client.y = position.y;
}

void OffscreenWindow::SetSize(int width, int height)
{
    // The surface always has at least one pixel, and every resize clears it to 0.
    client.width = std::max(width, 1);
    client.height = std::max(height, 1);
    mSurfaceWidth = client.width;
    mSurfaceHeight = client.height;
    mSurface.assign(std::size_t(mSurfaceWidth) * std::size_t(mSurfaceHeight), 0);
}

void OffscreenWindow::SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    limits = {minWidth, minHeight, maxWidth, maxHeight};
}

bool OffscreenWindow::RaiseAndFocus()
{
    ++focusRequests;
    // Counts each request, even a refused one; it succeeds only for a visible window that is not
    // set to refuse.
    return !refuseFocus && visible;
}

void OffscreenWindow::WriteSurface(const std::uint32_t* pixels, int stride, const Rect& target)
{
    // Clips the target to the surface: a target at x -5 with width 10 fills columns 0 to 4 from
    // source columns 5 to 9.
    const int x0 = std::max(target.x, 0);
    const int y0 = std::max(target.y, 0);
    const int x1 = std::min(target.x + target.width, mSurfaceWidth);
    const int y1 = std::min(target.y + target.height, mSurfaceHeight);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            mSurface[std::size_t(y) * std::size_t(mSurfaceWidth) + std::size_t(x)] =
                pixels[std::size_t(y - target.y) * std::size_t(stride) + std::size_t(x - target.x)];
}

void OffscreenWindow::PresentSurface(const std::vector<Rect>& rects)
{
    // Nothing is drawn; each call's rectangles are only recorded.
    presents.push_back(rects);
}

void OffscreenWindow::StartTextInput(const Rect& caret)
{
    textInput = true;
    textInputCaret = caret;
}

std::uint32_t OffscreenWindow::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= mSurfaceWidth || y >= mSurfaceHeight)
        return 0;
    return mSurface[std::size_t(y) * std::size_t(mSurfaceWidth) + std::size_t(x)];
}

}
