/*
 * These attribute readers serve the document readers. Each getter returns false and leaves `out`
 * alone when the attribute is absent. Otherwise it stores a value and returns true, because the
 * conversions never fail and fall back to whatever they can read. Integers accept a 0x form, while
 * floats accept plain decimal only.
 */
#include "QNFramework/System/XmlValues.h"

#include <cfloat>
#include <charconv>
#include <cwctype>
#include <string>

namespace QN {

namespace {

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// Whether a decimal number that did not fit a double is below 1 in magnitude: the power of ten
// of its first significant digit is negative.
bool IsTiny(const std::string& number)
{
    const std::size_t e = number.find('e');
    const std::string mantissa = number.substr(0, e);
    long long exponent = 0;
    if (e != std::string::npos) {
        const std::string digits = number.substr(e + 1);
        const bool negative = !digits.empty() && digits[0] == '-';
        for (char c : digits) {
            // Accumulation stops once the exponent reaches a million, which keeps the long long
            // from overflowing while staying far beyond any double exponent.
            if (c >= '0' && c <= '9' && exponent < 1000000)
                exponent = exponent * 10 + (c - '0');
        }
        exponent = negative ? -exponent : exponent;
    }
    const std::size_t point = mantissa.find('.');
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string::npos)
        return true;
    const std::size_t end = point == std::string::npos ? mantissa.size() : point;
    // Example: in 0.000123e-400 the first nonzero digit lies four places after the point, giving
    // power -4, and -4 - 400 = -404 counts as tiny. For 12.5e400 the power is 1, and 1 + 400 is
    // not tiny.
    const long long power = first < end ? (long long)(end - first) - 1 : -(long long)(first - point);
    return power + exponent < 0;
}

int ReadInt(const WString& text)
{
    const wchar_t* at = text.GetBuffer();
    // Only a lowercase 0x prefix means hexadecimal, and at most four hex digits are read: 0x1F
    // gives 31, while 0x12345 gives 0x1234, that is 4660.
    if (at[0] != L'0' || at[1] != L'x')
        return text.ToInt();
    int value = 0;
    for (int i = 2; i < 6 && HexDigit(at[i]) >= 0; ++i)
        value = value << 4 | HexDigit(at[i]);
    return value;
}

// Decimal only: hexadecimal floats, "inf" and "nan" have no place in a layout. Values beyond
// the float range are clamped.
float ReadDecimalFloat(const WString& text)
{
    const wchar_t* at = text.GetBuffer();
    // Leading whitespace is skipped. The number ends at the first character that cannot continue
    // it, so 12.5px reads as 12.5.
    while (std::iswspace(wint_t(*at)))
        ++at;
    std::string number;
    if (*at == L'+' || *at == L'-')
        number += char(*at++);
    const std::size_t digitsStart = number.size();
    while (IsDigit(*at))
        number += char(*at++);
    if (*at == L'.') {
        number += char(*at++);
        while (IsDigit(*at))
            number += char(*at++);
    }
    const bool hasDigits = number.find_first_of("0123456789", digitsStart) != std::string::npos;
    if (!hasDigits)
        return 0;
    // An e is taken only when digits follow it, directly or after one sign, so 2e and 2e+ both
    // read as 2.
    if ((*at == L'e' || *at == L'E') && (IsDigit(at[1]) || ((at[1] == L'+' || at[1] == L'-') && IsDigit(at[2])))) {
        number += 'e';
        ++at;
        if (*at == L'+' || *at == L'-')
            number += char(*at++);
        while (IsDigit(*at))
            number += char(*at++);
    }
    const char* first = number.data();
    // from_chars does not accept a leading plus sign, so it is stepped over.
    if (*first == '+')
        ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range)
        return IsTiny(number) ? 0.0f : (number[0] == '-' ? -FLT_MAX : FLT_MAX);
    if (error != std::errc())
        return 0;
    // A double beyond the float range, such as 3.5e38, clamps to FLT_MAX instead of becoming
    // infinity when converted.
    if (value > double(FLT_MAX))
        return FLT_MAX;
    if (value < -double(FLT_MAX))
        return -FLT_MAX;
    return float(value);
}

}

bool GetAttribute(const XmlAttributes& attributes, const wchar_t* name, WString& out)
{
    const auto found = attributes.find(name);
    if (found == attributes.end())
        return false;
    out = found->second;
    return true;
}

bool GetBoolAttribute(const XmlAttributes& attributes, const wchar_t* name, bool& out)
{
    WString text;
    if (!GetAttribute(attributes, name, text))
        return false;
    // Only the exact text True gives true; true, 1 or anything else gives false, and the call
    // still returns true.
    out = text == L"True";
    return true;
}

bool GetFloatAttribute(const XmlAttributes& attributes, const wchar_t* name, float& out)
{
    WString text;
    if (!GetAttribute(attributes, name, text))
        return false;
    out = ReadDecimalFloat(text);
    return true;
}

bool GetIntAttribute(const XmlAttributes& attributes, const wchar_t* name, int& out)
{
    WString text;
    if (!GetAttribute(attributes, name, text))
        return false;
    out = ReadInt(text);
    return true;
}

bool GetDecimalAttribute(const XmlAttributes& attributes, const wchar_t* name, int& out)
{
    WString text;
    if (!GetAttribute(attributes, name, text))
        return false;
    out = text.ToInt();
    return true;
}

}
