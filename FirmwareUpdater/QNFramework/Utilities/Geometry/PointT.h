#pragma once
// PointT<T>: a point in int, float or double coordinates. Controls lay out in doubles and
// draw in whole pixels; the conversions here decide where a point lands.
#include <type_traits>

#include "QNFramework/Utilities/Geometry/Rounding.h"

namespace QN {

template <class T>
struct PointT {
    static_assert(std::is_arithmetic_v<T>);

    T x{};
    T y{};

    constexpr PointT() = default;
    constexpr PointT(T px, T py) : x(px), y(py) {}

    // Each coordinate rounded to whole pixels (halves away from zero, saturated).
    PointT<int> ToIntPoint() const { return {RoundToInt(double(x)), RoundToInt(double(y))}; }
    // Each coordinate clamped to +-2^23, where floats still hold whole pixels, then narrowed.
    PointT<float> ToFloatPoint() const
    {
        constexpr double limit = 8388608.0;
        auto clamp = [](double v) { return float(v < -limit ? -limit : v > limit ? limit : v); };
        return {clamp(double(x)), clamp(double(y))};
    }
    PointT<double> ToDoublePoint() const
    {
        return {ClampToDoubleCoordinate(double(x)), ClampToDoubleCoordinate(double(y))};
    }
    // Whole numbers, still doubles; halves away from zero.
    PointT Round() const
        requires std::is_floating_point_v<T>
    {
        return {std::round(x), std::round(y)};
    }

    // Axis 0 is x, any other axis y.
    T& operator[](int axis) { return axis == 0 ? x : y; }
    const T& operator[](int axis) const { return axis == 0 ? x : y; }

    friend constexpr bool operator==(const PointT&, const PointT&) = default;
};

// An integer point moved by a double offset: the offset is rounded to pixels first.
inline PointT<int> operator+(const PointT<int>& a, const PointT<double>& b)
{
    const PointT<int> offset = b.ToIntPoint();
    return {SaturatingAdd(a.x, offset.x), SaturatingAdd(a.y, offset.y)};
}

template <class T>
    requires std::is_floating_point_v<T>
PointT<T> operator+(const PointT<T>& a, const PointT<T>& b)
{
    return {a.x + b.x, a.y + b.y};
}

template <class T>
    requires std::is_floating_point_v<T>
PointT<T> operator-(const PointT<T>& a, const PointT<T>& b)
{
    return {a.x - b.x, a.y - b.y};
}

}
