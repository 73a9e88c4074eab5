#pragma once
// Framework text as UTF-8, for expectations and failure messages: the program's own
// conversion, so a test compares what the program would write.
#include <string>

#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QNTest {

inline std::string Narrow(const QN::WString& text)
{
    return QN::ToUtf8(text);
}

}
