/*
 * Implements StringT, the reference-counted string in its wide and 8-bit forms, instantiated for
 * both at the end. An unlocked string holds a counted buffer of exactly length + 1 units, and
 * copies share it. Methods that change a shared buffer build a new one instead. Lock hands out a
 * writable buffer of a chosen size that is never shared. While it is locked, the length is found
 * by scanning for the terminator, until Unlock trims the buffer back. Conversions between the two
 * forms go through UTF-8. Formatting uses the C library, with wide formats rewritten first.
 */
#include "QNFramework/Utilities/Storage/StringT.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <ostream>
#include <string>
#include <string_view>

#include "QNFramework/Utilities/Storage/AsciiFold.h"
#include "QNFramework/Utilities/Storage/StringArray.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

namespace {

template <class T>
int BoundedLength(const T* text, int max)
{
    // A bound of zero or less reads no characters at all.
    if (max <= 0)
        return 0;
    // The scan stops at the terminator or at the bound, so a locked buffer with no terminator is
    // never read past its size.
    if constexpr (std::is_same_v<T, wchar_t>)
        return static_cast<int>(wcsnlen(text, static_cast<size_t>(max)));
    else
        return static_cast<int>(strnlen(text, static_cast<size_t>(max)));
}

// A negative maximum counts as "up to the terminator", as the conversions' -1 does.
template <class T>
int MeasureArgument(const T* text, int maxLength)
{
    // For example, "hello" with 3 gives 3, "hi" with 10 gives 2, and "hi" with -1 scans to the
    // terminator.
    return BoundedLength(text, maxLength < 0 || maxLength > 0x7FFFFFFE ? 0x7FFFFFFE : maxLength);
}

// Characters are compared through their unsigned form. This keeps the order the same whether char
// is signed or not.
template <class T>
using Unit = std::make_unsigned_t<T>;

template <class T>
bool InSet(T c, const T* set, int setLength)
{
    // The set is passed with an explicit length, so it may contain any unit. An empty set matches
    // nothing.
    return std::basic_string_view<T>(set, static_cast<size_t>(setLength)).find(c) != std::basic_string_view<T>::npos;
}

template <class T>
const T* DefaultTrimSet()
{
    if constexpr (std::is_same_v<T, wchar_t>)
        return L" \t\r\n";
    else
        return " \t\r\n";
}

// Only ASCII letters change case, whatever the locale: 8-bit text is UTF-8, whose multi-byte
// sequences must stay intact, and the callers match option names, port names and key names,
// where a locale's fold would turn a dotless i or a long s into an ASCII letter.
template <class T>
T Upper(T c)
{
    return c >= T('a') && c <= T('z') ? static_cast<T>(c - T('a') + T('A')) : c;
}
template <class T>
T Lower(T c)
{
    return FoldAscii(c);
}

// In the framework's wide formats "%s" and "%c" take wide arguments, "%S", "%C", "%hs" and
// "%hc" 8-bit ones; the C library reads "%s" as 8-bit, so the conversions are rewritten.
std::wstring TranslateWideFormat(const wchar_t* format)
{
    std::wstring out;
    const wchar_t* p = format;
    while (*p) {
        if (*p != L'%') {
            out += *p++;
            continue;
        }
        out += *p++;
        if (*p == L'%') {
            out += *p++;
            continue;
        }
        // Flags, width, precision and positional digits are copied unchanged.
        while (*p && std::wcschr(L"0123456789$-+ #'.*", *p))
            out += *p++;
        std::wstring size;
        // Length modifiers are collected apart from the output, because for s and c they are
        // replaced rather than copied.
        while (*p && std::wcschr(L"hlLqjztw", *p))
            size += *p++;
        // A format that ends in the middle of a conversion drops the modifiers it has collected.
        if (!*p)
            break;
        const wchar_t conversion = *p++;
        switch (conversion) {
        case L's':
        case L'c':
            // For example, "%s" becomes "%ls" and "%hs" becomes "%s"; every other size on s or c
            // becomes l.
            out += size == L"h" ? L"" : L"l";
            out += conversion;
            break;
        case L'S':
        case L'C':
            // For example, "%S" becomes "%s", while "%lS" and "%wS" become "%ls".
            out += size == L"l" || size == L"w" ? L"l" : L"";
            out += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(conversion)));
            break;
        default:
            // Other conversions keep their modifiers, so "%lld" passes through as it is.
            out += size;
            out += conversion;
        }
    }
    return out;
}

// Formats into `buffer` of `size` units and always leaves it terminated. On overflow the C
// library keeps what fitted (the wide form does not terminate it itself).
void FormatInto(wchar_t* buffer, int size, const wchar_t* format, va_list args)
{
    const std::wstring translated = TranslateWideFormat(format);
    // On overflow vswprintf returns a negative value, which is ignored. The forced terminator
    // below then ends whatever was written. The size must be at least one unit.
    std::vswprintf(buffer, static_cast<size_t>(size), translated.c_str(), args);
    buffer[size - 1] = 0;
}

void FormatInto(char* buffer, int size, const char* format, va_list args)
{
    // The same last-unit terminator is written as in the wide form.
    std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    buffer[size - 1] = 0;
}

// Parsing is in base 10 and stops at the first character that is not part of a number. "12abc"
// gives 12, and text with no digits gives 0.
long long ParseInteger(const wchar_t* text) { return std::wcstoll(text, nullptr, 10); }
long long ParseInteger(const char* text) { return std::strtoll(text, nullptr, 10); }
double ParseDouble(const wchar_t* text) { return std::wcstod(text, nullptr); }
double ParseDouble(const char* text) { return std::strtod(text, nullptr); }

// Most target units one source unit can need: a code point is at most 4 UTF-8 bytes.
template <class T>
constexpr int kUnitsPerSourceUnit = std::is_same_v<T, char> ? 4 : 1;

// Names the method in the exception that Lock throws.
template <class T>
constexpr const char* kLockWhere = std::is_same_v<T, wchar_t> ? "QN::StringT<wchar_t,char>::Lock"
                                                              : "QN::StringT<char,wchar_t>::Lock";

[[noreturn]] void ThrowOutOfMemory() { throw Exception<std::bad_alloc>(); }

}

// ---- buffers ----

template <class T, class U>
RCPtr<LIBuffer> StringT<T, U>::NewBuffer(int chars)
{
    // A size of zero or less, or one whose byte count would pass INT_MAX, is treated as running
    // out of memory.
    if (chars <= 0 || chars > INT_MAX / static_cast<int>(sizeof(T)))
        ThrowOutOfMemory();
    const int bytes = chars * static_cast<int>(sizeof(T));
    RCPtr<LIBuffer> buffer = LStringBuffer::Create(bytes, 0, true);
    // A buffer of any other size than the one requested counts as a failed allocation.
    if (buffer->GetSize() != bytes)
        ThrowOutOfMemory();
    return buffer;
}

// Made once and never freed, so strings destroyed late at exit may still release it.
template <class T, class U>
LIBuffer* StringT<T, U>::SharedEmptyBuffer()
{
    // A function-local static is initialised once, even when several threads reach it. The extra
    // AddRef keeps its count above zero after every holder has released it.
    static LIBuffer* const empty = [] {
        RCPtr<LIBuffer> buffer = NewBuffer(1);
        buffer->AddRef();
        return buffer.Get();
    }();
    return empty;
}

template <class T, class U>
StringT<T, U> StringT<T, U>::FromChars(const T* chars, int count)
{
    StringT text;
    // A count of zero or less leaves the string on the shared empty buffer.
    if (count <= 0)
        return text;
    // One unit beyond the characters is kept for the terminator.
    text.mBuffer = NewBuffer(count + 1);
    std::char_traits<T>::copy(text.Data(), chars, static_cast<size_t>(count));
    return text;
}

// The core of every assignment. A locked buffer keeps its size: a longer text is cut.
template <class T, class U>
void StringT<T, U>::SetChars(const T* chars, int count)
{
    if (count <= 0) {
        Empty();
        return;
    }
    if (IsLocked()) {
        // The room excludes the terminator's unit. A locked buffer of 8 units given 20 characters
        // keeps 7. The move allows chars to overlap this string's own buffer.
        const int room = BufferChars() - 1;
        if (count > room)
            count = room;
        std::char_traits<T>::move(Data(), chars, static_cast<size_t>(count));
        Data()[count] = 0;
        return;
    }
    // FromChars copies before the assignment, so chars may point into the buffer being replaced.
    mBuffer = FromChars(chars, count).mBuffer;
}

// Assignment of a whole string: shares it when this string is not locked.
template <class T, class U>
void StringT<T, U>::TakeText(const StringT& text)
{
    // A locked buffer is never shared. A locked source is copied, and a locked target keeps its
    // own buffer, into which the text is written.
    if (!IsLocked() && !text.IsLocked())
        mBuffer = text.mBuffer;
    else
        SetChars(text.GetBuffer(), text.GetLength());
}

// Like TakeText, but a locked buffer grows to hold the text (Insert and Append lose nothing).
template <class T, class U>
void StringT<T, U>::ReplaceText(const StringT& text)
{
    // Growing to length + 1 units first means the SetChars inside TakeText cuts nothing.
    if (IsLocked())
        GrowLockedBuffer(text.GetLength() + 1);
    TakeText(text);
}

template <class T, class U>
void StringT<T, U>::GrowLockedBuffer(int chars)
{
    // A locked buffer only ever grows here.
    if (chars <= BufferChars())
        return;
    if (chars > INT_MAX / static_cast<int>(sizeof(T)))
        ThrowOutOfMemory();
    const int old = mBuffer->GetSize();
    const int bytes = chars * static_cast<int>(sizeof(T));
    if (mBuffer->SetSize(bytes) != bytes)
        ThrowOutOfMemory();
    mBuffer->Fill(0, old, -1);
}

// ---- construction and assignment ----

template <class T, class U>
StringT<T, U>::StringT() : mBuffer(SharedEmptyBuffer())
{
}

// Starting from the shared empty buffer gives TakeText a valid buffer to replace.
template <class T, class U>
StringT<T, U>::StringT(const StringT& other) : mBuffer(SharedEmptyBuffer())
{
    TakeText(other);
}

template <class T, class U>
StringT<T, U>::StringT(StringT&& other) noexcept : mBuffer(std::move(other.mBuffer))
{
    // The moved-from string is left as a valid empty string, not with a null buffer.
    other.mBuffer = SharedEmptyBuffer();
}

template <class T, class U>
StringT<T, U>::StringT(const T* text) : StringT()
{
    Assign(text, kWholeText);
}

template <class T, class U>
StringT<T, U>::StringT(const T* text, int maxLength) : StringT()
{
    Assign(text, maxLength);
}

template <class T, class U>
StringT<T, U>::StringT(T c) : StringT()
{
    // A zero character gives an empty string, not one that holds a terminator.
    SetChars(&c, c ? 1 : 0);
}

template <class T, class U>
StringT<T, U>::StringT(const U* text) : StringT()
{
    // -1 means up to the terminator. The conversion's status is dropped, so a malformed text
    // leaves its converted prefix.
    ConvertFrom(text, -1, *this);
}

template <class T, class U>
StringT<T, U>::StringT(const U* text, int length) : StringT()
{
    ConvertFrom(text, length, *this);
}

template <class T, class U>
StringT<T, U>::StringT(const Other& other) : StringT()
{
    ConvertFrom(other.GetBuffer(), other.GetLength(), *this);
}

template <class T, class U>
StringT<T, U>::~StringT() = default;

template <class T, class U>
StringT<T, U>& StringT<T, U>::operator=(const StringT& other)
{
    // Self-assignment, or assignment from a string already sharing this buffer, changes nothing.
    if (mBuffer.Get() != other.mBuffer.Get())
        TakeText(other);
    return *this;
}

template <class T, class U>
StringT<T, U>& StringT<T, U>::operator=(StringT&& other) noexcept
{
    if (this == &other || mBuffer.Get() == other.mBuffer.Get())
        return *this;
    if (IsLocked() || other.IsLocked()) {
        SetChars(other.GetBuffer(), other.GetLength());  // a locked buffer is never handed over
        return *this;
    }
    mBuffer = std::move(other.mBuffer);
    other.mBuffer = SharedEmptyBuffer();
    return *this;
}

template <class T, class U>
StringT<T, U>& StringT<T, U>::Assign(const T* text, int maxLength)
{
    // A null text or a maximum of zero gives an empty string. A negative maximum takes the whole
    // text.
    if (!text || maxLength == 0)
        return Empty();
    SetChars(text, MeasureArgument(text, maxLength));
    return *this;
}

template <class T, class U>
StringT<T, U>& StringT<T, U>::Assign(const U* text, int maxLength)
{
    if (!text || maxLength == 0)
        return Empty();
    StringT converted;
    ConvertFrom(text, MeasureArgument(text, maxLength), converted);
    // The converted text goes through TakeText, so a locked target keeps its size and cuts the
    // text to fit.
    TakeText(converted);
    return *this;
}

template <class T, class U>
StringT<T, U>& StringT<T, U>::Empty()
{
    // A locked string is emptied in place, keeping both its buffer size and its lock.
    if (IsLocked())
        Data()[0] = 0;
    else
        mBuffer = SharedEmptyBuffer();
    return *this;
}

template <class T, class U>
int StringT<T, U>::GetLength() const
{
    // An unlocked length comes from the buffer size. A locked one is found by scanning for the
    // first zero. A locked buffer of 16 units holding "abc" gives 3, and one with no zero gives
    // 16.
    if (!IsLocked())
        return BufferChars() - 1;
    return BoundedLength(GetBuffer(), BufferChars());
}

// ---- locking ----

template <class T, class U>
T* StringT<T, U>::Lock(int nChars)
{
    // Returns null when the string is already locked, when nChars is negative, or when its byte
    // count would pass INT_MAX.
    if (IsLocked() || nChars < 0 || nChars > INT_MAX / static_cast<int>(sizeof(T)))
        return nullptr;
    // A size of zero means the current text plus its terminator.
    if (nChars == 0)
        nChars = GetLength() + 1;
    const int bytes = nChars * static_cast<int>(sizeof(T));
    // A buffer that others hold is copied first, so writes through the returned pointer never
    // reach them.
    if (mBuffer->GetRefCount() > 1) {
        RCPtr<LIBuffer> copy = mBuffer->CopyRange(bytes, 0);
        if (!copy || copy->GetSize() != bytes)
            Throw<std::runtime_error>("", kLockWhere<T>, "utilities\\Storage/StringT", 760);
        mBuffer = std::move(copy);
    }
    const int old = mBuffer->GetSize();
    if (mBuffer->SetSize(bytes) != bytes)
        Throw<std::runtime_error>("", kLockWhere<T>, "utilities\\Storage/StringT", 760);
    if (bytes > old)
        mBuffer->Fill(0, old, -1);
    mBuffer->SetUnshareable(true);
    // The last unit is forced to zero, so the text always ends inside the buffer. Locking "hello"
    // with 3 leaves "he".
    Data()[nChars - 1] = 0;
    return Data();
}

template <class T, class U>
QNRESULT StringT<T, U>::Unlock()
{
    if (!IsLocked())
        return S_FALSE;
    const int length = GetLength();
    // An empty result releases the locked buffer and goes back to the shared empty one.
    if (length == 0) {
        mBuffer->SetUnshareable(false);
        mBuffer = SharedEmptyBuffer();
        return S_OK;
    }
    // A writer that filled the whole buffer left no terminator: make room for one.
    const int bytes = (length + 1) * static_cast<int>(sizeof(T));
    // Restores the unlocked rule that the size is exactly length + 1 units. A 256-unit locked
    // buffer holding "abc" becomes 4 units.
    if (mBuffer->SetSize(bytes) != bytes)
        ThrowOutOfMemory();
    Data()[length] = 0;
    mBuffer->SetUnshareable(false);
    return S_OK;
}

// ---- building ----

template <class T, class U>
StringT<T, U>& StringT<T, U>::Append(const StringT& other)
{
    const int added = other.GetLength();
    if (added == 0)
        return *this;
    const int length = GetLength();
    // The sum is taken in long long so that it cannot overflow int before the test.
    if (static_cast<long long>(length) + added + 1 > INT_MAX / static_cast<int>(sizeof(T)))
        ThrowOutOfMemory();
    const int total = length + added + 1;
    if (IsLocked()) {
        // Appending a locked string to itself goes through a copy, because growing the buffer may
        // move the characters being read.
        if (&other == this)
            return Append(StringT(other));
        GrowLockedBuffer(total);
        std::char_traits<T>::copy(Data() + length, other.GetBuffer(), static_cast<size_t>(added));
        Data()[length + added] = 0;
        return *this;
    }
    // A shared buffer is left to its other holders, and this string gets a new joined one.
    if (mBuffer->GetRefCount() > 1) {
        StringT joined;
        joined.mBuffer = NewBuffer(total);
        std::char_traits<T>::copy(joined.Data(), GetBuffer(), static_cast<size_t>(length));
        std::char_traits<T>::copy(joined.Data() + length, other.GetBuffer(), static_cast<size_t>(added));
        mBuffer = std::move(joined.mBuffer);
        return *this;
    }
    // Only holder: grow in place; when appending to itself the source moves with the block.
    const int bytes = total * static_cast<int>(sizeof(T));
    if (mBuffer->SetSize(bytes) != bytes)
        ThrowOutOfMemory();
    const T* source = &other == this ? Data() : other.GetBuffer();
    std::char_traits<T>::copy(Data() + length, source, static_cast<size_t>(added));
    Data()[length + added] = 0;
    return *this;
}

template <class T, class U>
StringT<T, U> StringT<T, U>::operator+(const StringT& other) const
{
    // The copy shares this buffer, and Append then builds a new one because the buffer is shared.
    StringT joined(*this);
    joined.Append(other);
    return joined;
}

template <class T, class U>
QNRESULT StringT<T, U>::Insert(int position, const StringT& text)
{
    const StringT copy(text);  // text may be this string
    return Insert(position, copy.GetBuffer(), copy.GetLength());
}

template <class T, class U>
QNRESULT StringT<T, U>::Insert(int position, const T* chars, int count)
{
    const int length = GetLength();
    // The unsigned cast rejects negative positions and positions past the end in one test.
    // Position == length appends.
    if (static_cast<unsigned>(position) > static_cast<unsigned>(length))
        return E_INVALIDARG;
    if (!chars)
        return E_INVALIDARG;
    // A negative count reads up to the terminator. A count larger than the text also stops at the
    // terminator.
    const int added = MeasureArgument(chars, count);
    if (added == 0)
        return S_OK;
    if (static_cast<long long>(length) + added + 1 > INT_MAX / static_cast<int>(sizeof(T)))
        ThrowOutOfMemory();
    StringT joined;
    joined.mBuffer = NewBuffer(length + added + 1);
    T* out = joined.Data();
    std::char_traits<T>::copy(out, GetBuffer(), static_cast<size_t>(position));
    std::char_traits<T>::copy(out + position, chars, static_cast<size_t>(added));
    std::char_traits<T>::copy(out + position + added, GetBuffer() + position,
                              static_cast<size_t>(length - position));
    ReplaceText(joined);
    return S_OK;
}

template <class T, class U>
QNRESULT StringT<T, U>::AppendChar(T c)
{
    // Appending a zero character adds nothing, because MeasureArgument measures it as length 0.
    return Insert(GetLength(), &c, 1);
}

template <class T, class U>
bool StringT<T, U>::RemoveRange(int start, int count)
{
    const int length = GetLength();
    // start must lie inside the text. On an empty string, or with start == length, the call fails
    // even when count is 0.
    if (start < 0 || count < 0 || start >= length || static_cast<long long>(start) + count > length)
        return false;
    if (count == 0)
        return true;
    // The result is shorter than the text, so TakeText on a locked string never cuts it.
    StringT rest = Left(start);
    rest.Append(FromChars(GetBuffer() + start + count, length - start - count));
    TakeText(rest);
    return true;
}

// ---- extracting ----

template <class T, class U>
StringT<T, U> StringT<T, U>::Mid(int start, int count) const
{
    const int length = GetLength();
    if (start < 0) {
        // A negative start counts from the end. On "abcdef", Mid(-2, 5) gives "ef". Mid(-8, 3)
        // becomes start 0 and count 1, giving "a". Mid(-8, 1) drives count to -1, which means the
        // rest: "abcdef".
        start += length;
        if (start < 0) {
            // The part before the text is cut off the count. Callers rely on the old rule
            // that a count driven below zero this way means "the rest", like any negative count.
            if (count > 0)
                count += start;
            start = 0;
        }
    }
    if (start >= length || count == 0)
        return StringT();
    if (count < 0 || count > length - start)
        count = length - start;
    // The whole text is returned as a copy of this string, sharing its buffer unless it is locked.
    if (start == 0 && count == length)
        return *this;
    return FromChars(GetBuffer() + start, count);
}

template <class T, class U>
StringT<T, U> StringT<T, U>::Left(int count) const
{
    return Mid(0, count);
}

template <class T, class U>
StringT<T, U> StringT<T, U>::Right(int count) const
{
    // Negating INT_MIN would overflow. Right(2) on "abcdef" is Mid(-2, 2) and gives "ef".
    // Right(-1) is Mid(1, -1) and gives "bcdef". Right(10) gives the whole text.
    if (count == INT_MIN)
        return StringT();
    return Mid(-count, count);
}

template <class T, class U>
StringT<T, U> StringT<T, U>::MidToEnd(int position) const
{
    // Mid(position, length - position) without its overflow: a negative position counts
    // from the end and the count always reaches the end.
    const int length = GetLength();
    // On a length of 6, position -2 becomes 4 and position -10 becomes 0. A position past the end
    // gives an empty result from Mid.
    if (position < 0)
        position = position < -length ? 0 : position + length;
    return Mid(position, length - position);
}

template <class T, class U>
StringT<T, U> StringT<T, U>::TrimLeft(const StringT& set) const
{
    const int length = GetLength();
    const T* text = GetBuffer();
    int first = 0;
    while (first < length && InSet(text[first], set.GetBuffer(), set.GetLength()))
        ++first;
    // With no leading blanks the same buffer is returned, without a copy.
    if (first == 0 || first == length)
        return *this;
    return FromChars(text + first, length - first);
}

template <class T, class U>
StringT<T, U> StringT<T, U>::TrimLeft() const
{
    // The default set is built once, on first use.
    static const StringT blanks(DefaultTrimSet<T>());
    return TrimLeft(blanks);
}

template <class T, class U>
StringT<T, U> StringT<T, U>::TrimRight(const StringT& set) const
{
    const int length = GetLength();
    int end = length;
    while (end > 0 && InSet(GetBuffer()[end - 1], set.GetBuffer(), set.GetLength()))
        --end;
    // Nothing trimmed returns this buffer. A text made only of blanks gives end 0 and an empty
    // result.
    if (end == length)
        return *this;
    return FromChars(GetBuffer(), end);
}

template <class T, class U>
StringT<T, U> StringT<T, U>::TrimRight() const
{
    static const StringT blanks(DefaultTrimSet<T>());
    return TrimRight(blanks);
}

template <class T, class U>
StringT<T, U> StringT<T, U>::Trim() const
{
    return TrimLeft().TrimRight();
}

template <class T, class U>
StringT<T, U> StringT<T, U>::ToUpper() const
{
    StringT result = FromChars(GetBuffer(), GetLength());
    // The loop stops at the copy's terminator. Upper changes only a to z.
    for (T* p = result.Data(); *p; ++p)
        *p = Upper(*p);
    return result;
}

template <class T, class U>
StringT<T, U> StringT<T, U>::ToLower() const
{
    StringT result = FromChars(GetBuffer(), GetLength());
    for (T* p = result.Data(); *p; ++p)
        *p = Lower(*p);
    return result;
}

template <class T, class U>
StringArrayT<T, U> StringT<T, U>::Split(const StringT& separators) const
{
    StringArrayT<T, U> pieces;
    Split(separators, pieces);
    return pieces;
}

template <class T, class U>
int StringT<T, U>::Split(const StringT& separators, IArray<StringT>& out) const
{
    // out may hold this string or the separators, and is emptied first.
    const StringT text(*this);
    const StringT set(separators);
    const T* chars = text.GetBuffer();
    const int length = text.GetLength();
    // out is emptied only after text and set have been copied, because it may hold either of them.
    out.SetCount(0);
    int start = 0;
    for (int i = 0; i < length; ++i) {
        if (!InSet(chars[i], set.GetBuffer(), set.GetLength()))
            continue;
        // Adjacent separators yield empty pieces, so "a,,b" split on "," gives "a", "", "b". A
        // leading separator gives an empty first piece.
        out.AddItem(FromChars(chars + start, i - start));
        start = i + 1;
    }
    // Text with no separator, including empty text, yields itself as the single piece. A trailing
    // separator adds no final empty piece, so "a,b," gives "a", "b".
    if (start == 0)
        out.AddItem(text);
    else if (start < length)
        out.AddItem(FromChars(chars + start, length - start));
    return out.GetCount();
}

// ---- searching and comparing ----

template <class T, class U>
int StringT<T, U>::Find(const StringT& sub, int start) const
{
    const std::basic_string_view<T> text(GetBuffer(), static_cast<size_t>(GetLength()));
    if (start < 0)
        start = 0;
    // A start past the end gives -1. A start equal to the length still searches, so an empty sub
    // is found there.
    if (static_cast<size_t>(start) > text.size())
        return -1;
    const size_t at = text.find(std::basic_string_view<T>(sub.GetBuffer(), static_cast<size_t>(sub.GetLength())),
                                static_cast<size_t>(start));
    return at == std::basic_string_view<T>::npos ? -1 : static_cast<int>(at);
}

template <class T, class U>
int StringT<T, U>::Find(T c, int start) const
{
    // The zero character is never found, so the terminator is never reported as a match.
    if (c == 0)
        return -1;
    const std::basic_string_view<T> text(GetBuffer(), static_cast<size_t>(GetLength()));
    const size_t at = text.find(c, static_cast<size_t>(start < 0 ? 0 : start));
    return at == std::basic_string_view<T>::npos ? -1 : static_cast<int>(at);
}

template <class T, class U>
int StringT<T, U>::ReverseFind(T c) const
{
    const std::basic_string_view<T> text(GetBuffer(), static_cast<size_t>(GetLength()));
    const size_t at = c == 0 ? std::basic_string_view<T>::npos : text.rfind(c);
    return at == std::basic_string_view<T>::npos ? -1 : static_cast<int>(at);
}

template <class T, class U>
bool StringT<T, U>::operator==(const StringT& other) const
{
    // Two strings on the same buffer are equal without comparing their characters.
    if (mBuffer.Get() == other.mBuffer.Get())
        return true;
    const int length = GetLength();
    return length == other.GetLength() &&
           std::char_traits<T>::compare(GetBuffer(), other.GetBuffer(), static_cast<size_t>(length)) == 0;
}

template <class T, class U>
bool StringT<T, U>::operator==(const T* text) const
{
    // A null argument equals only an empty string.
    if (!text)
        return IsEmpty();
    const int length = GetLength();
    const T* mine = GetBuffer();
    for (int i = 0; i < length; ++i) {
        if (text[i] != mine[i])
            return false;  // also stops at the argument's terminator
    }
    // The argument must end exactly where this text ends, so "ab" does not equal "abc".
    return text[length] == 0;
}

// A malformed text equals nothing: its converted prefix must not pass for the whole of it.
template <class T, class U>
bool StringT<T, U>::operator==(const U* text) const
{
    StringT converted;
    return ConvertFrom(text, -1, converted) == S_OK && *this == converted;
}

template <class T, class U>
bool StringT<T, U>::operator<(const StringT& other) const
{
    if (mBuffer.Get() == other.mBuffer.Get())
        return false;
    const int length = GetLength();
    const int otherLength = other.GetLength();
    const T* a = GetBuffer();
    const T* b = other.GetBuffer();
    for (int i = 0; i < length && i < otherLength; ++i) {
        // Units are compared unsigned, so bytes of 128 and above sort after ASCII.
        if (a[i] != b[i])
            return static_cast<Unit<T>>(a[i]) < static_cast<Unit<T>>(b[i]);
    }
    // When one text is a prefix of the other, the shorter sorts first: "ab" < "abc".
    return length < otherLength;
}

template <class T, class U>
void StringT<T, U>::ReplaceChars(const T* set, T replacement)
{
    // A null or empty set, or a zero replacement, changes nothing.
    if (!set || !*set || replacement == 0)
        return;
    const int length = GetLength();
    const int setLength = MeasureArgument(set, kWholeText);
    int i = 0;
    // The first match is found before any copy is made, so a text with no match leaves a shared
    // buffer untouched.
    while (i < length && !InSet(GetBuffer()[i], set, setLength))
        ++i;
    if (i == length)
        return;
    // A locked buffer is written in place, since it belongs to this string alone.
    if (!IsLocked() && mBuffer->GetRefCount() > 1)
        mBuffer = FromChars(GetBuffer(), length).mBuffer;  // never write a shared buffer
    for (T* p = Data() + i; p < Data() + length; ++p) {
        if (InSet(*p, set, setLength))
            *p = replacement;
    }
}

template <class T, class U>
size_t StringT<T, U>::Hash() const
{
    // The hash covers exactly the compared units, so equal texts hash alike.
    return std::hash<std::basic_string_view<T>>{}(
        std::basic_string_view<T>(GetBuffer(), static_cast<size_t>(GetLength())));
}

// ---- numbers and formatting ----

template <class T, class U>
StringT<T, U> StringT<T, U>::FormatV(const T* format, va_list args)
{
    // A null or empty format gives an empty string and reads no arguments.
    if (!format || !*format)
        return StringT();
    StringT text;
    // Output is limited to kFormatLimit units. A longer result is cut to kFormatLimit - 1
    // characters.
    T* buffer = text.Lock(kFormatLimit);
    va_list copy;
    // The arguments are copied so the caller's va_list is not used up here.
    va_copy(copy, args);
    FormatInto(buffer, kFormatLimit, format, copy);
    va_end(copy);
    // Unlock shrinks the buffer to the formatted length.
    text.Unlock();
    return text;
}

template <class T, class U>
StringT<T, U> StringT<T, U>::Format(const T* format, ...)
{
    va_list args;
    va_start(args, format);
    StringT text = FormatV(format, args);
    va_end(args);
    return text;
}

template <class T, class U>
StringT<T, U>& StringT<T, U>::AssignFormat(const T* format, ...)
{
    va_list args;
    va_start(args, format);
    const StringT text = FormatV(format, args);
    va_end(args);
    TakeText(text);
    return *this;
}

template <class T, class U>
StringT<T, U> StringT<T, U>::FormatDouble(double value, int decimals)
{
    // The format literals are 8-bit and are converted for a wide string. A negative count uses
    // printf's default of six decimals.
    if (decimals < 0)
        return Format(StringT("%lf").GetBuffer(), value);
    // For example, 3 decimals build the format "%.3lf".
    const StringT format = Format(StringT("%%.%dlf").GetBuffer(), decimals);
    return Format(format.GetBuffer(), value);
}

template <class T, class U>
StringT<T, U> StringT<T, U>::FormatFixedPoint(int value, int decimals)
{
    // For example, 12345 with 2 decimals gives "123.45", and 123 with 3 gives ".123".
    if (decimals <= 0)
        return Format(StringT("%d").GetBuffer(), value);
    // The sign stays in front of the point: -5 with 2 decimals gives "-.05".
    if (decimals > kFormatLimit - 3)
        decimals = kFormatLimit - 3;
    // The magnitude is taken in long long so that INT_MIN's magnitude fits.
    const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    StringT digits = Format(StringT("%lld").GetBuffer(), magnitude);
    const int length = digits.GetLength();
    if (length < decimals) {
        StringT padded;
        // Locking one unit more than the zeros lets Lock's forced terminator fall after them. For
        // example, 5 with 3 decimals pads to "005", giving ".005".
        T* zeros = padded.Lock(decimals - length + 1);
        for (int i = 0; i < decimals - length; ++i)
            zeros[i] = T('0');
        padded.Unlock();
        digits = padded + digits;
    }
    digits.Insert(digits.GetLength() - decimals, StringT(T('.')));
    return value < 0 ? StringT(T('-')) + digits : digits;
}

template <class T, class U>
int StringT<T, U>::ToInt() const
{
    const StringT text(*this);  // a locked buffer may have lost its terminator
    // The parsed value is clamped to the int range, so "99999999999" gives INT_MAX.
    const long long value = ParseInteger(text.GetBuffer());
    if (value > INT_MAX)
        return INT_MAX;
    return value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

template <class T, class U>
double StringT<T, U>::ToDouble() const
{
    const StringT text(*this);
    return ParseDouble(text.GetBuffer());
}

// ---- conversions ----

template <class T, class U>
typename StringT<T, U>::Other StringT<T, U>::Convert() const
{
    Other converted;
    // The conversion's status is dropped here.
    Other::ConvertFrom(GetBuffer(), GetLength(), converted);
    return converted;
}

template <class T, class U>
QNRESULT StringT<T, U>::ConvertFrom(const U* text, int length, StringT& out)
{
    // A null text, a length of zero or empty text gives an empty string and S_OK.
    if (!text || length == 0 || !*text) {
        out.Empty();
        return S_OK;
    }
    const int units = MeasureArgument(text, length);
    // The overflow test assumes the worst expansion. For an 8-bit target, each wide unit may need
    // 4 bytes.
    if (static_cast<long long>(units) * kUnitsPerSourceUnit<T> + 1 > INT_MAX / static_cast<int>(sizeof(T)))
        ThrowOutOfMemory();
    if constexpr (std::is_same_v<T, wchar_t>) {
        const std::string_view utf8(text, static_cast<size_t>(units));
        // Conversion stops at the first malformed sequence and keeps the prefix. The IsUtf8 test
        // below is what reports the failure.
        out.TakeText(FromUtf8(utf8, Utf8Errors::Stop));
        return IsUtf8(utf8) ? S_OK : E_FAIL;
    } else {
        const std::string utf8 = ToUtf8(std::wstring_view(text, static_cast<size_t>(units)));
        // SetChars cuts the text when out is locked.
        out.SetChars(utf8.data(), static_cast<int>(utf8.size()));
        return S_OK;
    }
}

template <class T, class U>
std::ostream& operator<<(std::ostream& out, const StringT<T, U>& text)
{
    // 8-bit text is written as it is, and wide text is first encoded to UTF-8.
    if constexpr (std::is_same_v<T, char>)
        return out << text.GetBuffer();
    else
        return out << ToUtf8(text);
}

// The templates are defined in this file, so only these two character pairs can be used.
template class StringT<wchar_t, char>;
template class StringT<char, wchar_t>;
template std::ostream& operator<<(std::ostream&, const StringT<wchar_t, char>&);
template std::ostream& operator<<(std::ostream&, const StringT<char, wchar_t>&);

}
