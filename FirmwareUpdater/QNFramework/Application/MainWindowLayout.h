#pragma once
// The rules that shape the main window before any native window exists: its style from the
// skin's size limits, its first rectangle from the skin, and where a saved placement puts it
// (moved onto the display, fitted to the limits). The desktop and the work area come in as
// arguments, so the window system is asked once, by the caller.
#include <cstdint>
#include <functional>
#include <optional>

#include "Platform/Profile/PlacementRecord.h"
#include "QNFramework/Utilities/Geometry/RectT.h"

namespace QN {

class LLayoutDescriptor;

// Window styles (caption, system menu, minimize box, maximize box, sizing border).
inline constexpr std::uint32_t kStyleSizingBorder = 0x00040000;
inline constexpr std::uint32_t kStyleMaximizeBox = 0x00010000;
// No sizing border, no maximize box: a window of one size.
inline constexpr std::uint32_t kStyleFixedWindow = 0x00CA0000;
inline constexpr std::uint32_t kStyleOverlappedWindow = 0x00CF0000;
// Sizable up to a maximum, so no maximize box.
inline constexpr std::uint32_t kStyleBoundedWindow = 0x00CE0000;

// The skin gives no room to resize: per axis the minimum equals the maximum (kind, absolute and
// relative parts alike). A minimum of all zeros counts as none.
bool HasMinimumSize(const LLayoutDescriptor& layout);
bool HasFixedSize(const LLayoutDescriptor& layout);
std::uint32_t GetMainWindowStyle(const LLayoutDescriptor& layout);

// The skin's absolute position and size, each cut to a whole pixel toward zero and kept within
// the coordinates a window can have (sizes at least 1). Nothing when a value is not a number or
// infinite: such a skin describes no window.
std::optional<RectT<int>> GetMainWindowRect(const LLayoutDescriptor& layout);

// A window's frame moved, not resized, so that it lies inside `area` (a new root window inside
// the work area). One larger than the area keeps its top-left corner there, so that its caption
// can still be reached.
RectT<int> MoveIntoArea(const RectT<int>& frame, const RectT<int>& area);

struct MainWindowPlacement {
    RectT<int> rect;  // screen coordinates, as the native window is placed
    bool maximized = false;
};

// Where the main window goes. A saved record (already checked) replaces the created rectangle,
// from workspace into screen coordinates; its show command only ever maximises (a minimised
// window is restored, anything else is shown normally). The rectangle is then cut to the
// desktop's size, fitted by `fitToLimits` (the root window's minimum and maximum; may be empty),
// and moved so that it lies on the desktop, its top-left corner first when it cannot fit whole.
MainWindowPlacement PlaceMainWindow(const RectT<int>& created, const std::optional<Platform::Profile::PlacementRecord>& saved,
                                    const RectT<int>& desktop, const RectT<int>& workArea,
                                    const std::function<void(RectT<int>&)>& fitToLimits);

}
