#include "QNFramework/Application/CommandLine.h"

#include <mutex>
#include <string>

namespace QN {
namespace {

std::mutex gLock;

WString& Stored()
{
    static WString* text = new WString;
    return *text;
}

std::string Quote(const std::string& argument)
{
    if (argument.empty())
        return "\"\"";
    if (argument.find_first_of(" \t") == std::string::npos)
        return argument;
    const std::size_t equals = argument.find('=');
    if (argument[0] != '-' || equals == std::string::npos)
        return "\"" + argument + "\"";
    // A value that the user quoted already stays as it is.
    if (argument.compare(equals + 1, 1, "\"") == 0)
        return argument;
    return argument.substr(0, equals + 1) + "\"" + argument.substr(equals + 1) + "\"";
}

}

WString JoinCommandLine(int argc, const char* const* argv)
{
    std::string joined;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            joined += ' ';
        joined += Quote(argv[i] ? argv[i] : "");
    }
    return WString(joined.c_str());
}

void SetProcessCommandLine(const WString& commandLine)
{
    std::lock_guard lock(gLock);
    Stored() = commandLine;
}

WString GetProcessCommandLine()
{
    std::lock_guard lock(gLock);
    return Stored();
}

}
