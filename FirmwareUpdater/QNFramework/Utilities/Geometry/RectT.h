#pragma once
// RectT<T>: origin at the top left plus a size, in int, float or double coordinates,
// with the rounding that turns a layout rectangle into whole pixels.
#include <type_traits>

#include "QNFramework/Utilities/Geometry/PointT.h"

namespace QN {

template <class T>
struct RectT {
    static_assert(std::is_arithmetic_v<T>);

    T x{};
    T y{};
    T width{};
    T height{};

    constexpr RectT() = default;
    constexpr RectT(T px, T py, T w, T h) : x(px), y(py), width(w), height(h) {}

    // Each value rounded separately (halves away from zero, saturated to the int range).
    RectT<int> ToIntRect() const
    {
        return {RoundToInt(double(x)), RoundToInt(double(y)), RoundToInt(double(width)),
                RoundToInt(double(height))};
    }
    // Each value exactly, kept within +-2^52.
    RectT<double> ToDoubleRect() const
    {
        return {ClampToDoubleCoordinate(double(x)), ClampToDoubleCoordinate(double(y)),
                ClampToDoubleCoordinate(double(width)), ClampToDoubleCoordinate(double(height))};
    }

    // Makes the size non-negative, then floors every edge (forgiving a relative 2^-52), so the
    // rectangle covers exactly the pixels its edges start in.
    void AlignToPixels()
        requires std::is_floating_point_v<T>
    {
        if (width < 0) {
            x += width;
            width = -width;
        }
        if (height < 0) {
            y += height;
            height = -height;
        }
        const double left = FloorWithTolerance(x);
        const double top = FloorWithTolerance(y);
        const double right = FloorWithTolerance(double(x) + width);
        const double bottom = FloorWithTolerance(double(y) + height);
        x = T(left);
        y = T(top);
        width = T(right - left);
        height = T(bottom - top);
    }

    friend constexpr bool operator==(const RectT&, const RectT&) = default;
};

// A double rectangle as the edges the rectangle region adds: left and top are x + 0.5 and
// y + 0.5 truncated, right and bottom add the size + 0.5 truncated (saturated to int).
struct RegionEdges {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend constexpr bool operator==(const RegionEdges&, const RegionEdges&) = default;
};

inline RegionEdges ToRegionEdges(const RectT<double>& rect)
{
    RegionEdges edges;
    edges.left = TruncateToInt(rect.x + 0.5);
    edges.top = TruncateToInt(rect.y + 0.5);
    edges.right = SaturatingAdd(edges.left, TruncateToInt(rect.width + 0.5));
    edges.bottom = SaturatingAdd(edges.top, TruncateToInt(rect.height + 0.5));
    return edges;
}

}
