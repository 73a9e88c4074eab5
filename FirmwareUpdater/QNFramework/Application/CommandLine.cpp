#include "QNFramework/Application/CommandLine.h"

#include <mutex>
#include <string>

#include "QNFramework/Utilities/Storage/ConvertUTF.h"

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

// A byte that is not UTF-8 (a file name from another locale) becomes U+FFFD: converting it
// strictly would end the whole command line there and lose every later option.
WString Wide(const std::string& text)
{
    // UTF-32 never takes more units than the UTF-8 had bytes.
    std::wstring wide(text.size(), L'\0');
    const char* source = text.data();
    const char* const sourceEnd = source + text.size();
    wchar_t* target = wide.data();
    while (source < sourceEnd &&
           ConvertUTF8toUTF32(&source, sourceEnd, &target, wide.data() + wide.size(), lenientConversion) != conversionOK) {
        *target++ = 0xFFFD;
        ++source;
    }
    return WString(wide.data(), int(target - wide.data()));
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
    return Wide(joined);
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
