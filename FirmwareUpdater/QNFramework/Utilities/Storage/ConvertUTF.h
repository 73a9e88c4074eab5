#pragma once
// UTF-8 <-> UTF-32 conversion in the published reference form: source and target ranges
// whose start pointers are advanced to the first unit not converted, and a result code.
#include <cstddef>

namespace QN {

enum ConversionResult {
    conversionOK = 0,
    sourceExhausted = 1,  // a sequence runs past the end of the source
    targetExhausted = 2,  // no room for the next code point
    sourceIllegal = 3,    // a malformed sequence or, in strict mode, an illegal code point
};

// Strict stops at a surrogate or a value above 0x10FFFF; lenient writes U+FFFD for it and
// goes on. Malformed UTF-8 stops the conversion in both modes.
enum ConversionFlags { strictConversion = 0, lenientConversion = 1 };

ConversionResult ConvertUTF8toUTF32(const char** sourceStart, const char* sourceEnd, wchar_t** targetStart,
                                    wchar_t* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF32toUTF8(const wchar_t** sourceStart, const wchar_t* sourceEnd, char** targetStart,
                                    char* targetEnd, ConversionFlags flags);

// true when the sequence that starts at `source` is complete before `sourceEnd` and legal:
// no overlong form, no surrogate, nothing above U+10FFFF.
bool IsLegalUTF8Sequence(const char* source, const char* sourceEnd);

}
