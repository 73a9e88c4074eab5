/*
 * Builds the framework's exception texts and throws failed results as
 * Exception<FailedResultException>.
 */
#include "QNFramework/ObjectBase/Exception.h"

#include <cstdio>

namespace QN {

std::string ResultToString(QNRESULT code)
{
    char text[32];
    // Upper-case hex without padding: a code of 0x1F gives "QNRESULT = 1F".
    std::snprintf(text, sizeof text, "QNRESULT = %X", static_cast<unsigned>(code));
    return text;
}

std::string FormatExceptionText(std::string_view kind, std::string_view message, std::string_view where,
                                std::string_view source, int line)
{
    std::string text(kind);
    if (!message.empty())
        text.append(" : ").append(message);
    text.append(" : ").append(where);
    text.append(" : ").append(source);
    text.append(" : Line ").append(std::to_string(line));
    return text;
}

void ThrowFailedResult(QNRESULT code, std::string_view where, std::string_view source, int line)
{
    Throw<FailedResultException>(ResultToString(code), where, source, line);
}

}
