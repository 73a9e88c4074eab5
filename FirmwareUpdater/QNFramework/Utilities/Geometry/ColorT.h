#pragma once
// ColorT<float>: red, green, blue and alpha from 0 to 1, packed to and from 0xAARRGGBB
// and parsed from the skins' "0x..." colour texts.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "QNFramework/Utilities/Geometry/Rounding.h"

namespace QN {

template <class T>
struct ColorT {
    static_assert(std::is_floating_point_v<T>);

    T red{};
    T green{};
    T blue{};
    T alpha{};

    constexpr ColorT() = default;
    constexpr ColorT(T r, T g, T b, T a) : red(r), green(g), blue(b), alpha(a) {}

    static ColorT FromARGB(std::uint32_t value)
    {
        ColorT color;
        color.SetARGB(value);
        return color;
    }

    void SetARGB(std::uint32_t value)
    {
        alpha = FromByte(value >> 24);
        SetRGB(value);
    }

    // Channels outside 0..1 (and NaN) saturate to the nearest byte.
    std::uint32_t GetARGB() const
    {
        return ToByte(alpha) << 24 | ToByte(red) << 16 | ToByte(green) << 8 | ToByte(blue);
    }

    // After an optional "0x", the hexadecimal digits up to the first other character give the
    // value, and the length of the text decides what it sets: 2 alpha, 6 red, green and blue,
    // 8 all four. Any other length, and a null text, change nothing.
    void SetFromString(const char* text)
    {
        if (!text)
            return;
        if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
            text += 2;
        const std::size_t length = std::strlen(text);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < length && i < 8 && HexDigit(text[i]) >= 0; ++i)
            value = value << 4 | std::uint32_t(HexDigit(text[i]));
        switch (length) {
        case 2: alpha = FromByte(value); break;
        case 6: SetRGB(value); break;
        case 8: SetARGB(value); break;
        default: break;
        }
    }

    friend constexpr bool operator==(const ColorT&, const ColorT&) = default;

private:
    void SetRGB(std::uint32_t value)
    {
        red = FromByte(value >> 16);
        green = FromByte(value >> 8);
        blue = FromByte(value);
    }

    static T FromByte(std::uint32_t value) { return T(float(value & 0xFF) * 0.003921569f); }

    static std::uint32_t ToByte(T channel)
    {
        const int v = RoundToInt(double(channel) * 255.0);
        return std::uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }

    static int HexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
};

}
