#pragma once
// StringT<T,U>: the framework's text, a handle to a shared counted character buffer with
// copy-on-write; U names the other width that the conversions produce. Wide text is UTF-32,
// 8-bit text UTF-8. A string can lock its buffer to write into it directly.
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <type_traits>

#include "QNFramework/Utilities/Storage/Buffer.h"

namespace QN {

template <class T> class IArray;
template <class T, class U> class StringArrayT;

template <class T, class U>
class StringT {
    static_assert(std::is_same_v<T, wchar_t> || std::is_same_v<T, char>);

public:
    using Char = T;
    using Other = StringT<U, T>;

    // A length argument that means "up to the terminator".
    static constexpr int kWholeText = 0x7FFFFFFE;
    // Size of the formatting buffer, terminator included: longer output is cut.
    static constexpr int kFormatLimit = 16384;

    StringT();
    StringT(const StringT& other);
    StringT(StringT&& other) noexcept;
    StringT(const T* text);
    StringT(const T* text, int maxLength);
    explicit StringT(T c);
    // Text of the other width, converted (UTF-8 <-> UTF-32); length -1 means up to the
    // terminator. Implicit only for the wide string, so "literal" builds a wide text.
    explicit(!std::is_same_v<T, wchar_t>) StringT(const U* text);
    StringT(const U* text, int length);
    explicit StringT(const Other& other);
    ~StringT();

    StringT& operator=(const StringT& other);
    StringT& operator=(StringT&& other) noexcept;

    // A locked string copies into its locked buffer (cut to fit) and stays locked.
    StringT& Assign(const T* text, int maxLength = kWholeText);
    StringT& Assign(const U* text, int maxLength = kWholeText);
    StringT& Empty();

    int GetLength() const;
    bool IsEmpty() const { return GetBuffer()[0] == 0; }
    const T* GetBuffer() const { return static_cast<const T*>(mBuffer->GetData()); }
    bool IsLocked() const { return !mBuffer->IsShareable(); }

    // A writable buffer of nChars characters (0: length + 1) holding the text cut to
    // nChars - 1; null when locked already. Unlock measures the text and shares again.
    T* Lock(int nChars = 0);
    QNRESULT Unlock();

    // Append and Insert grow a locked buffer to fit (the pointer that Lock gave may move).
    StringT& Append(const StringT& other);
    StringT& operator+=(const StringT& other) { return Append(other); }
    StringT operator+(const StringT& other) const;
    // E_INVALIDARG for a position beyond the text; count -1 or kWholeText: all of chars.
    QNRESULT Insert(int position, const StringT& text);
    QNRESULT Insert(int position, const T* chars, int count);
    QNRESULT AppendChar(T c);
    // false, changing nothing, when the range leaves the text.
    bool RemoveRange(int start, int count);

    // A negative start counts from the end; a negative count, or one past the end, takes
    // the rest; a window that ends before the text is empty.
    StringT Mid(int start, int count) const;
    StringT Left(int count) const;
    StringT Right(int count) const;
    StringT MidToEnd(int position) const;
    // Default set " \t\r\n". TrimLeft of a text made only of the set returns it unchanged;
    // TrimRight empties it.
    StringT TrimLeft(const StringT& set) const;
    StringT TrimLeft() const;
    StringT TrimRight(const StringT& set) const;
    StringT TrimRight() const;
    StringT Trim() const;
    StringT ToUpper() const;
    StringT ToLower() const;
    // Pieces between any of the separator characters; no separator in the text gives one
    // item, the whole text. A separator at the very end adds no empty piece.
    StringArrayT<T, U> Split(const StringT& separators) const;
    int Split(const StringT& separators, IArray<StringT>& out) const;

    // Exact, case-sensitive; -1 when absent. The result counts from the start of the text.
    int Find(const StringT& sub, int start = 0) const;
    int Find(T c, int start = 0) const;
    int ReverseFind(T c) const;
    bool operator==(const StringT& other) const;
    bool operator==(const T* text) const;
    bool operator==(const U* text) const;
    bool operator!=(const StringT& other) const { return !(*this == other); }
    bool operator!=(const T* text) const { return !(*this == text); }
    bool operator!=(const U* text) const { return !(*this == text); }
    // Code units compared unsigned; a prefix sorts first.
    bool operator<(const StringT& other) const;
    void ReplaceChars(const T* set, T replacement);
    size_t Hash() const;

    // printf-style, cut to kFormatLimit - 1 characters. In a wide format "%s" and "%c" take
    // wide arguments; "%S", "%C", "%hs" and "%hc" take 8-bit ones.
    static StringT Format(const T* format, ...);
    static StringT FormatV(const T* format, va_list args);
    StringT& AssignFormat(const T* format, ...);
    // "%lf" for negative decimals, else "%.<decimals>lf".
    static StringT FormatDouble(double value, int decimals);
    // "%d", with a point before the last `decimals` digits when decimals > 0 (5, 2: ".05").
    static StringT FormatFixedPoint(int value, int decimals);
    int ToInt() const;
    double ToDouble() const;

    // The text in the other width; malformed parts end the text (see ConvertFrom).
    Other Convert() const;
    // Converts `length` units of `text` (-1: up to the terminator) into `out` by the rules of
    // Utf8.h (Utf8Errors::Stop). E_FAIL when the input is malformed, keeping the text
    // converted up to the fault.
    static QNRESULT ConvertFrom(const U* text, int length, StringT& out);

private:
    static RCPtr<LIBuffer> NewBuffer(int chars);
    static LIBuffer* SharedEmptyBuffer();
    static StringT FromChars(const T* chars, int count);

    T* Data() const { return static_cast<T*>(mBuffer->GetData()); }
    int BufferChars() const { return mBuffer->GetSize() / static_cast<int>(sizeof(T)); }
    void SetChars(const T* chars, int count);
    void TakeText(const StringT& text);
    void ReplaceText(const StringT& text);
    void GrowLockedBuffer(int chars);

    RCPtr<LIBuffer> mBuffer;
};

template <class T, class U>
StringT<T, U> operator+(const T* left, const StringT<T, U>& right)
{
    return StringT<T, U>(left) + right;
}

// UTF-8 text of the string (for test output and logs).
template <class T, class U>
std::ostream& operator<<(std::ostream& out, const StringT<T, U>& text);

using WString = StringT<wchar_t, char>;
using AString = StringT<char, wchar_t>;

extern template class StringT<wchar_t, char>;
extern template class StringT<char, wchar_t>;

}

template <class T, class U>
struct std::hash<QN::StringT<T, U>> {
    size_t operator()(const QN::StringT<T, U>& text) const noexcept { return text.Hash(); }
};
