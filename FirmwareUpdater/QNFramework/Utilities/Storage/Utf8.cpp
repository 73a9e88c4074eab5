/*
 * Bridges wide UTF-32 text and UTF-8 through ConvertUTF. Encoding sizes its output for the worst
 * case, then trims it to what was written. Decoding writes into a locked WString buffer and
 * unlocks it so the string measures itself. IsUtf8 decodes into throwaway scratch space only to
 * test whether the input is well formed.
 */
#include "QNFramework/Utilities/Storage/Utf8.h"

#include <climits>
#include <iterator>
#include <new>

#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Utilities/Storage/ConvertUTF.h"

namespace QN {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;
// A code point takes at most four bytes.
constexpr std::size_t kMaxBytesPerUnit = 4;

void Encode(std::wstring_view text, std::string& out)
{
    // Sized for the worst case so the conversion cannot run out of room; the resize after it keeps
    // only the bytes produced.
    out.resize(text.size() * kMaxBytesPerUnit);
    const wchar_t* source = text.data();
    char* target = out.data();
    ConvertUTF32toUTF8(&source, source + text.size(), &target, out.data() + out.size(), lenientConversion);
    out.resize(std::size_t(target - out.data()));
}

std::wstring_view View(const WString& text)
{
    return {text.GetBuffer(), std::size_t(text.GetLength())};
}

}

std::string ToUtf8(std::wstring_view text)
{
    std::string out;
    Encode(text, out);
    return out;
}

std::string ToUtf8(const WString& text)
{
    return ToUtf8(View(text));
}

void ToUtf8(const WString& text, std::string& out)
{
    Encode(View(text), out);
}

std::string ToUtf8(const wchar_t* text)
{
    return text ? ToUtf8(std::wstring_view(text)) : std::string();
}

WString FromUtf8(std::string_view text, Utf8Errors errors)
{
    if (text.empty())
        return WString();
    // UTF-32 never takes more units than the UTF-8 had bytes; the terminator needs one more.
    if (text.size() >= std::size_t(INT_MAX) / sizeof(wchar_t))
        throw Exception<std::bad_alloc>();
    WString converted;
    // One slot beyond bufferEnd stays free for the terminator written after the loop.
    wchar_t* const buffer = converted.Lock(int(text.size()) + 1);
    wchar_t* const bufferEnd = buffer + text.size();
    const char* source = text.data();
    const char* const sourceEnd = source + text.size();
    wchar_t* target = buffer;
    // In Stop mode the first fault ends the loop, keeping what was decoded so far. In Replace mode
    // each fault uses one byte and writes one unit, so the output never passes bufferEnd.
    while (ConvertUTF8toUTF32(&source, sourceEnd, &target, bufferEnd, lenientConversion) != conversionOK &&
           errors == Utf8Errors::Replace) {
        *target++ = kReplacement;
        ++source;
    }
    *target = 0;
    // Unlock measures up to the first zero, which is how an embedded zero byte ends the text.
    converted.Unlock();
    return converted;
}

bool IsUtf8(std::string_view text)
{
    wchar_t scratch[64];
    const char* source = text.data();
    const char* const sourceEnd = source + text.size();
    for (;;) {
        wchar_t* target = scratch;
        const ConversionResult result =
            ConvertUTF8toUTF32(&source, sourceEnd, &target, std::end(scratch), strictConversion);
        // targetExhausted only means the scratch space filled; the next pass resumes where source
        // stopped.
        if (result != targetExhausted)
            return result == conversionOK;
    }
}

}
