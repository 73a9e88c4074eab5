#pragma once
// Attribute values of the skin and string-table documents: exact-case keywords, the "0x" integer
// form, decimal numbers. Each reader says whether the attribute is there and leaves `out` alone
// when it is not.
#include "QNFramework/System/XmlReader.h"

namespace QN {

bool GetAttribute(const XmlAttributes& attributes, const wchar_t* name, WString& out);
// true exactly for "True".
bool GetBoolAttribute(const XmlAttributes& attributes, const wchar_t* name, bool& out);
// The leading decimal number of the text, 0 when there is none; beyond the float range clamped.
bool GetFloatAttribute(const XmlAttributes& attributes, const wchar_t* name, float& out);
// "0x" and up to four hexadecimal digits, else the leading decimal integer.
bool GetIntAttribute(const XmlAttributes& attributes, const wchar_t* name, int& out);
// The leading decimal integer only.
bool GetDecimalAttribute(const XmlAttributes& attributes, const wchar_t* name, int& out);

}
