/*
 * Keeps result codes in a signed 32-bit integer, so every failure constant, cast from an unsigned
 * literal with its top bit set, reads as negative. QN_SUCCEEDED and QN_FAILED then need only a
 * sign test, and IsQuietExitCode picks the quiet exits out from other failures.
 */
#pragma once
// Result codes: 0 success, 1 nothing to do, negative failure (Windows-style 32-bit values).
#include <cstdint>
#include <string>

using QNRESULT = std::int32_t;

inline constexpr QNRESULT S_OK = 0;
inline constexpr QNRESULT S_FALSE = 1;
inline constexpr QNRESULT E_FAIL = static_cast<QNRESULT>(0x80004005u);
inline constexpr QNRESULT E_INVALIDARG = static_cast<QNRESULT>(0x80070057u);
inline constexpr QNRESULT E_NOTIMPL = static_cast<QNRESULT>(0x80004001u);
inline constexpr QNRESULT E_ABORT = static_cast<QNRESULT>(0x80004004u);
inline constexpr QNRESULT E_OUTOFMEMORY = static_cast<QNRESULT>(0x8007000Eu);

// The application's quiet-exit codes: start-up ends without showing a window.
inline constexpr QNRESULT QN_E_QUIT_QUIETLY_0 = static_cast<QNRESULT>(0x8000A000u);
inline constexpr QNRESULT QN_E_QUIT_QUIETLY_1 = static_cast<QNRESULT>(0x8000A001u);
inline constexpr QNRESULT QN_E_QUIT_QUIETLY_2 = static_cast<QNRESULT>(0x8000A002u);
inline constexpr QNRESULT QN_E_QUIT_QUIETLY_3 = static_cast<QNRESULT>(0x8000A003u);
inline constexpr QNRESULT QN_E_QUIT_QUIETLY_10 = static_cast<QNRESULT>(0x8000A010u);
inline constexpr QNRESULT QN_E_QUIT_QUIETLY = static_cast<QNRESULT>(0x8000A020u);

// S_FALSE counts as success too (QN_SUCCEEDED(1) is true), so a caller that must tell "nothing to
// do" apart has to compare with S_OK.
inline constexpr bool QN_SUCCEEDED(QNRESULT r) { return r >= 0; }
inline constexpr bool QN_FAILED(QNRESULT r) { return r < 0; }

// Each quiet-exit code is also negative and so also passes QN_FAILED; only this exact-match test
// tells a quiet exit from a real failure.
inline constexpr bool IsQuietExitCode(QNRESULT r)
{
    return r == QN_E_QUIT_QUIETLY_0 || r == QN_E_QUIT_QUIETLY_1 || r == QN_E_QUIT_QUIETLY_2 ||
           r == QN_E_QUIT_QUIETLY_3 || r == QN_E_QUIT_QUIETLY_10 || r == QN_E_QUIT_QUIETLY;
}

namespace QN {

// "QNRESULT = " followed by the code in upper-case hexadecimal ("%X").
std::string ResultToString(QNRESULT code);

}
