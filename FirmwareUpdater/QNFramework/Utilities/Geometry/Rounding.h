#pragma once
// The whole-pixel rules shared by points, rectangles and colours: halves round away from zero,
// and a value that cannot be an int (out of range, not a number) saturates instead of wrapping.
#include <climits>
#include <cmath>
#include <cstdint>

namespace QN {

// Doubles beyond this carry no fraction; integer coordinates turned into doubles are kept inside.
inline constexpr double kDoubleCoordinateLimit = 4503599627370496.0; // 2^52

// Below the int range and NaN give INT_MIN, above it INT_MAX.
inline int RoundToInt(double value)
{
    if (!(value >= -2147483648.0))
        return INT_MIN;
    if (value > 2147483647.0)
        return INT_MAX;
    // std::round, not "add 0.5 and truncate": the latter turns 0.49999999999999994 into 1.
    return static_cast<int>(std::round(value));
}

inline double ClampToDoubleCoordinate(double value)
{
    if (value < -kDoubleCoordinateLimit)
        return -kDoubleCoordinateLimit;
    if (value > kDoubleCoordinateLimit)
        return kDoubleCoordinateLimit;
    return value;
}

// Floor that forgives a relative error of 2^-52: a value just below a whole number counts as it.
inline double FloorWithTolerance(double value)
{
    constexpr double epsilon = 2.220446049250313e-16;
    // Beyond 2^52 every double is whole already (and would not fit the 64-bit truncation).
    if (!(std::fabs(value) < kDoubleCoordinateLimit))
        return value;
    if (value >= 0)
        return static_cast<double>(static_cast<std::int64_t>(value + value * epsilon));
    return static_cast<double>(static_cast<std::int64_t>(value - (1.0 + value * epsilon)));
}

// Truncation toward zero into the int range (NaN gives 0).
inline int TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= -2147483648.0)
        return INT_MIN;
    if (value >= 2147483647.0)
        return INT_MAX;
    return static_cast<int>(value);
}

inline int SaturatingAdd(int a, int b)
{
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum < INT_MIN)
        return INT_MIN;
    if (sum > INT_MAX)
        return INT_MAX;
    return static_cast<int>(sum);
}

inline int SaturatingSubtract(int a, int b)
{
    const std::int64_t difference = static_cast<std::int64_t>(a) - b;
    if (difference < INT_MIN)
        return INT_MIN;
    if (difference > INT_MAX)
        return INT_MAX;
    return static_cast<int>(difference);
}

}
