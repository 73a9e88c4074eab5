/*
 * Converts between UTF-8 bytes and wchar_t code points one code point at a time. The UTF-8
 * direction sizes each sequence with TrailingBytes, checks it with IsLegalSequence and assembles
 * it with Decode. The other direction checks the value, sizes it with EncodedLength and writes it
 * with Encode. Both loops stop at the first problem and store the pointers back as they stand, so
 * the caller learns how far conversion got and can resume from there.
 */
#include "QNFramework/Utilities/Storage/ConvertUTF.h"

#include <cstdint>

namespace QN {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;
constexpr std::uint32_t kMaxLegal = 0x10FFFF;

// Continuation bytes announced by a lead byte. 0xF8 and above announce 4 or 5 (forms that
// are never legal) so that such a sequence is measured, then refused as a whole.
int TrailingBytes(unsigned char lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    return lead < 0xFC ? 4 : 5;
}

bool IsLegalSequence(const unsigned char* s, int length)
{
    if (length > 4)
        return false;
    for (int i = 1; i < length; ++i) {
        if (s[i] < 0x80 || s[i] > 0xBF)
            return false;
    }
    const unsigned char lead = s[0];
    // Leads 0x80–0xBF are stray continuation bytes; 0xC0 and 0xC1 start only overlong forms (C1 BF
    // would decode to 0x7F); leads above 0xF4 start values over U+10FFFF.
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4)
        return false;
    if (length < 2)
        return true;
    switch (lead) {
    case 0xE0: return s[1] >= 0xA0;  // overlong
    case 0xED: return s[1] <= 0x9F;  // surrogates
    case 0xF0: return s[1] >= 0x90;  // overlong
    case 0xF4: return s[1] <= 0x8F;  // above U+10FFFF
    default: return true;
    }
}

std::uint32_t Decode(const unsigned char* s, int length)
{
    static constexpr unsigned char kLeadMask[] = {0x7F, 0x1F, 0x0F, 0x07};
    // The masks keep 7, 5, 4 or 3 lead bits and each continuation adds 6: E2 82 AC gives 0x2, then
    // 0x82, then 0x20AC.
    std::uint32_t ch = s[0] & kLeadMask[length - 1];
    for (int i = 1; i < length; ++i)
        ch = (ch << 6) | (s[i] & 0x3F);
    return ch;
}

bool IsIllegalCodePoint(std::uint32_t ch)
{
    return (ch >= 0xD800 && ch <= 0xDFFF) || ch > kMaxLegal;
}

int EncodedLength(std::uint32_t ch)
{
    if (ch < 0x80)
        return 1;
    if (ch < 0x800)
        return 2;
    return ch < 0x10000 ? 3 : 4;
}

void Encode(std::uint32_t ch, int length, unsigned char* out)
{
    static constexpr unsigned char kLeadBits[] = {0x00, 0xC0, 0xE0, 0xF0};
    for (int i = length - 1; i > 0; --i) {
        out[i] = static_cast<unsigned char>(0x80 | (ch & 0x3F));
        ch >>= 6;
    }
    // Continuation bytes fill from the end, 6 bits each, and the leftover high bits join the lead
    // marker: 0x20AC in 3 bytes gives AC, then 82, then E0|2 = E2.
    out[0] = static_cast<unsigned char>(kLeadBits[length - 1] | ch);
}

}

bool IsLegalUTF8Sequence(const char* source, const char* sourceEnd)
{
    if (source >= sourceEnd)
        return false;
    const auto* s = reinterpret_cast<const unsigned char*>(source);
    const int length = TrailingBytes(s[0]) + 1;
    if (length > sourceEnd - source)
        return false;
    return IsLegalSequence(s, length);
}

ConversionResult ConvertUTF8toUTF32(const char** sourceStart, const char* sourceEnd, wchar_t** targetStart,
                                    wchar_t* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const char* source = *sourceStart;
    wchar_t* target = *targetStart;
    while (source < sourceEnd) {
        const auto* s = reinterpret_cast<const unsigned char*>(source);
        const int length = TrailingBytes(s[0]) + 1;
        // Truncation is tested before legality, so a sequence cut off by the end of the source
        // reports sourceExhausted even if its first bytes are malformed, and the source pointer
        // stays on its lead byte.
        if (length > sourceEnd - source) {
            result = sourceExhausted;
            break;
        }
        if (!IsLegalSequence(s, length)) {
            result = sourceIllegal;
            break;
        }
        // Room is checked only once the sequence is known to be good, so targetExhausted means a
        // valid code point is waiting for space.
        if (target >= targetEnd) {
            result = targetExhausted;
            break;
        }
        std::uint32_t ch = Decode(s, length);
        if (IsIllegalCodePoint(ch)) {
            if (flags == strictConversion) {
                result = sourceIllegal;
                break;
            }
            ch = kReplacement;
        }
        *target++ = static_cast<wchar_t>(ch);
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF32toUTF8(const wchar_t** sourceStart, const wchar_t* sourceEnd, char** targetStart,
                                    char* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const wchar_t* source = *sourceStart;
    char* target = *targetStart;
    while (source < sourceEnd) {
        std::uint32_t ch = static_cast<std::uint32_t>(*source);
        if (IsIllegalCodePoint(ch)) {
            if (flags == strictConversion) {
                result = sourceIllegal;
                break;
            }
            ch = kReplacement;
        }
        const int length = EncodedLength(ch);
        // The whole sequence must fit before any byte is written, so no partial sequence lands in
        // the target; a U+FFFD replacement needs 3 bytes.
        if (length > targetEnd - target) {
            result = targetExhausted;
            break;
        }
        Encode(ch, length, reinterpret_cast<unsigned char*>(target));
        target += length;
        ++source;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

}
