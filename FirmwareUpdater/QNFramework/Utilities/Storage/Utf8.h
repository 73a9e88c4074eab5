#pragma once
// The one boundary between the framework's wide text (UTF-32) and UTF-8: every conversion
// between the two, StringT's own included, goes through ToUtf8 and FromUtf8.
#include <string>
#include <string_view>

#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

// What FromUtf8 does at a byte where no well-formed sequence starts: a stray continuation
// byte, a sequence cut short, an overlong form, an encoded surrogate, a value past U+10FFFF.
enum class Utf8Errors {
    // The text ends before it. StringT's conversions do this, and text that only a wrong
    // decoding could have made is never mistaken for the whole.
    Stop,
    // That one byte becomes U+FFFD and decoding goes on at the next, so nothing after it is
    // lost (a command line whose program path is not UTF-8 keeps its options).
    Replace,
};

// Never fails: a surrogate or a value past U+10FFFF becomes U+FFFD. The view is converted
// whole; a pointer up to its terminator, a null pointer giving "".
std::string ToUtf8(const WString& text);
std::string ToUtf8(std::wstring_view text);
std::string ToUtf8(const wchar_t* text);
// The same into `out`, reusing its storage (for callers that convert on every paint).
void ToUtf8(const WString& text, std::string& out);

// A zero byte ends the text in either mode: a WString cannot hold one.
WString FromUtf8(std::string_view text, Utf8Errors errors);

// True when all of `text` is well-formed UTF-8 (a zero byte is).
bool IsUtf8(std::string_view text);

}
