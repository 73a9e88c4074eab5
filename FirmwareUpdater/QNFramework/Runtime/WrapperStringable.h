#pragma once
// LWrapperStringable: a counted object around one value whose text form is that value's
// `toString`; the clipboard's text objects are wrapped strings.
#include "QNFramework/ObjectBase/TaggableObject.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

template <class T, StringT<wchar_t, char> (*toString)(const T&), class Base = LTaggableObject>
class LWrapperStringable : public Base {
public:
    static RCPtr<LWrapperStringable> Create(const T& value) { return RCPtr<LWrapperStringable>(new LWrapperStringable(value)); }

    StringT<wchar_t, char> ToString() const override { return toString(mValue); }
    const T& GetValue() const { return mValue; }

private:
    explicit LWrapperStringable(const T& value) : mValue(value) {}

    T mValue;
};

inline StringT<wchar_t, char> StringToString(const StringT<wchar_t, char>& text)
{
    return text;
}

// A text as the clipboard carries it.
using LWrappedString = LWrapperStringable<StringT<wchar_t, char>, StringToString, LTaggableObject>;

}
