#pragma once
// PLACEHOLDER until the real string class lands: only what the object base needs to link.
#include <string>

namespace QN {

template <class T, class U>
class StringT {
public:
    StringT() = default;
    StringT(const char* utf8) : mText(utf8, utf8 + std::char_traits<char>::length(utf8)) {}
    const T* GetBuffer() const { return mText.c_str(); }
    int GetLength() const { return static_cast<int>(mText.size()); }

private:
    std::basic_string<T> mText;
};

}
