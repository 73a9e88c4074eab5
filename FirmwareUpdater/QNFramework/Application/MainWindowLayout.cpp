/*
 * Turns the skin's size limits into a window style and its absolute values into a first rectangle,
 * and places the main window on the desktop from a created or saved rectangle. While edges are
 * summed, coordinates are held in 64 bits, and ToCoordinate clamps them back to plus or minus
 * kPlacementCoordinateLimit. PlaceMainWindow's order matters: the saved record first, then a cut
 * to the desktop's size, then the caller's fitToLimits, and last a MoveAxis on each axis so the
 * fitted size is what gets moved.
 */
#include "QNFramework/Application/MainWindowLayout.h"

#include <algorithm>
#include <cmath>

#include "QNFramework/ControlBase/WindowOSServices.h"
#include "QNFramework/System/LayoutDescriptor.h"

namespace QN {
namespace {

using Platform::Profile::kPlacementCoordinateLimit;

// Compares the kind, absolute and relative parts. HasFixedSize applies it once per axis.
bool SameLimit(const LSizeLimitRule& minimum, const LSizeLimitRule& maximum)
{
    return minimum.toControl == maximum.toControl && minimum.abs == maximum.abs && minimum.rel == maximum.rel;
}

// Sums of saved coordinates and work-area origins are made in 64 bits and brought back here.
int ToCoordinate(std::int64_t value)
{
    return int(std::clamp<std::int64_t>(value, -kPlacementCoordinateLimit, kPlacementCoordinateLimit));
}

// Cuts toward zero, then clamps into [lowest, limit]. For example, 12.9 gives 12 and -3.7 gives
// -3, and a width of 0.5 cuts to 0 and is raised to the lowest, 1.
std::optional<int> FromSkin(double value, int lowest)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double cut = std::trunc(value);
    return int(std::clamp(cut, double(lowest), double(kPlacementCoordinateLimit)));
}

// Keeps start and pulls end in so the length is at most span. For example, start 100, end 3000 and
// span 1920 give end 2020.
void CutAxis(std::int64_t start, std::int64_t& end, std::int64_t span)
{
    if (end - start > span)
        end = start + span;
}

// [start, end) onto [origin, origin + span): pushed in from the far edge when it fits, else
// pinned to the near edge with its size kept.
void MoveAxis(std::int64_t& start, std::int64_t& end, std::int64_t origin, std::int64_t span)
{
    // For example, with origin 0 and span 1920, [1800, 2300) has size 500, which fits, so it
    // becomes [1420, 1920). [-50, 2500) is first shifted to [0, 2550), and because 2550 exceeds
    // the span it stays there, top-left kept.
    const std::int64_t size = end - start;
    if (start < origin) {
        start = origin;
        end = origin + size;
    }
    if (end > origin + span) {
        if (size <= span) {
            start = origin + span - size;
            end = origin + span;
        } else {
            start = origin;
            end = origin + size;
        }
    }
}

}

bool HasMinimumSize(const LLayoutDescriptor& layout)
{
    return layout.xMinSize.abs != 0 || layout.xMinSize.rel != 0 || layout.yMinSize.abs != 0 || layout.yMinSize.rel != 0;
}

bool HasFixedSize(const LLayoutDescriptor& layout)
{
    return SameLimit(layout.xMinSize, layout.xMaxSize) && SameLimit(layout.yMinSize, layout.yMaxSize);
}

std::uint32_t GetMainWindowStyle(const LLayoutDescriptor& layout)
{
    const bool allNamed = layout.xMinSize.toControl != SizeLimitKind::Self &&
                          layout.yMinSize.toControl != SizeLimitKind::Self &&
                          layout.xMaxSize.toControl != SizeLimitKind::Self &&
                          layout.yMaxSize.toControl != SizeLimitKind::Self;
    // A window of one size comes either from a non-zero minimum equal to its maximum, or from
    // every limit naming a control rather than Self.
    if ((HasMinimumSize(layout) && HasFixedSize(layout)) || allNamed)
        return kStyleFixedWindow;
    // Only the absolute parts and the kinds of the maxima are checked here.
    const bool noMaximum = layout.xMaxSize.abs == 0 && layout.yMaxSize.abs == 0 &&
                           layout.xMaxSize.toControl == SizeLimitKind::Self &&
                           layout.yMaxSize.toControl == SizeLimitKind::Self;
    return noMaximum ? kStyleOverlappedWindow : kStyleBoundedWindow;
}

std::optional<RectT<int>> GetMainWindowRect(const LLayoutDescriptor& layout)
{
    const auto x = FromSkin(layout.xPosition.abs, -kPlacementCoordinateLimit);
    const auto y = FromSkin(layout.yPosition.abs, -kPlacementCoordinateLimit);
    const auto width = FromSkin(layout.xSize.abs, 1);
    const auto height = FromSkin(layout.ySize.abs, 1);
    // One non-finite value drops the whole rectangle.
    if (!x || !y || !width || !height)
        return std::nullopt;
    return RectT<int>{*x, *y, *width, *height};
}

RectT<int> MoveIntoArea(const RectT<int>& frame, const RectT<int>& area)
{
    std::int64_t left = frame.x, top = frame.y;
    // A negative size is treated as 0 for the move, but the frame's own size is what is returned.
    std::int64_t right = left + std::max(frame.width, 0), bottom = top + std::max(frame.height, 0);
    // A span of at least 1 keeps an empty area from making every frame count as too large.
    MoveAxis(left, right, area.x, std::max(area.width, 1));
    MoveAxis(top, bottom, area.y, std::max(area.height, 1));
    return {ToCoordinate(left), ToCoordinate(top), frame.width, frame.height};
}

MainWindowPlacement PlaceMainWindow(const RectT<int>& created, const std::optional<Platform::Profile::PlacementRecord>& saved,
                                    const RectT<int>& desktop, const RectT<int>& workArea,
                                    const std::function<void(RectT<int>&)>& fitToLimits)
{
    std::int64_t left = created.x, top = created.y;
    std::int64_t right = left + created.width, bottom = top + created.height;
    MainWindowPlacement placement;
    if (saved) {
        // The saved frame is shifted by the work area's origin into screen coordinates.
        const Platform::Profile::ScreenFrame frame = Platform::Profile::GetScreenFrame(*saved, workArea.x, workArea.y);
        left = frame.left;
        top = frame.top;
        right = frame.right;
        bottom = frame.bottom;
        placement.maximized = ShowCommand(saved->showCmd) == ShowCommand::Maximized;
    }
    // Both spans are at least 1, so CutAxis and MoveAxis always get a positive span.
    const std::int64_t spanX = std::max(desktop.width, 1), spanY = std::max(desktop.height, 1);
    CutAxis(left, right, spanX);
    CutAxis(top, bottom, spanY);
    RectT<int> rect{ToCoordinate(left), ToCoordinate(top), ToCoordinate(right - left), ToCoordinate(bottom - top)};
    if (fitToLimits)
        fitToLimits(rect);
    left = rect.x;
    top = rect.y;
    // fitToLimits may have left a zero or negative size, so at least 1 is used when moving.
    right = left + std::max(rect.width, 1);
    bottom = top + std::max(rect.height, 1);
    MoveAxis(left, right, desktop.x, spanX);
    MoveAxis(top, bottom, desktop.y, spanY);
    placement.rect = {ToCoordinate(left), ToCoordinate(top), ToCoordinate(right - left), ToCoordinate(bottom - top)};
    return placement;
}

}
