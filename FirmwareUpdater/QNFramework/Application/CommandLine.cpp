#include "QNFramework/Application/CommandLine.h"

#include <cstdlib>
#include <cstring>

#include <mutex>
#include <string>

#include "QNFramework/Utilities/Storage/CommandLineArguments.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {
namespace {

std::mutex gLock;

WString& Stored()
{
    static WString* text = new WString;
    return *text;
}

// Just after the first "=" of an argument that begins with "-" when it comes before any blank,
// else npos: where the grammar takes a double quote for the opening of a quoted value.
std::size_t ValueStart(const std::string& argument)
{
    if (argument.empty() || argument[0] != '-')
        return std::string::npos;
    const std::size_t equals = argument.find('=');
    const std::size_t blank = argument.find_first_of(" \t");
    return equals < blank ? equals + 1 : std::string::npos;
}

// A value the user quoted already: one pair of quotes around all of it and none inside.
bool IsQuotedValue(const std::string& argument, std::size_t valueAt)
{
    return valueAt != std::string::npos && argument.size() >= valueAt + 2 && argument[valueAt] == '"' &&
           argument.find('"', valueAt + 1) == argument.size() - 1;
}

// How the argument stands on the joined line so that the grammar reads it back as given; false
// when no way of writing it would.
bool Carry(const std::string& argument, std::string& carried)
{
    if (argument.empty()) {
        carried = "\"\"";
        return true;
    }
    const bool blank = argument.find_first_of(" \t") != std::string::npos;
    const std::size_t valueAt = ValueStart(argument);
    if (argument.find('"') == std::string::npos) {
        if (!blank)
            carried = argument;
        else if (valueAt != std::string::npos)
            carried = argument.substr(0, valueAt) + "\"" + argument.substr(valueAt) + "\"";
        else
            carried = "\"" + argument + "\"";
        return true;
    }
    if (IsQuotedValue(argument, valueAt)) {
        carried = argument;
        return true;
    }
    // Elsewhere a double quote is a plain character, but only while no blank needs quoting.
    const bool quoteIsPlain = argument[0] != '"' && (valueAt == std::string::npos || argument[valueAt] != '"');
    if (blank || !quoteIsPlain)
        return false;
    carried = argument;
    return true;
}

// The program's path only labels the line: quotes are dropped from it so that it can never
// open a quoted stretch that would swallow the options after it.
std::string CarryProgramPath(std::string path)
{
    std::erase(path, '"');
    if (path.empty() || path.find_first_of(" \t") != std::string::npos)
        return "\"" + path + "\"";
    return path;
}

}

bool JoinCommandLine(int argc, const char* const* argv, WString& joined, std::string& reason)
{
    joined.Empty();
    reason.clear();
    std::string line = CarryProgramPath(argc > 0 && argv[0] ? argv[0] : "");
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
        std::string carried;
        if (!IsUtf8(argument)) {
            reason = "argument " + std::to_string(i) + " is not UTF-8 text";
            return false;
        }
        if (!Carry(argument, carried)) {
            reason = "argument " + std::to_string(i) +
                     " holds a double quote that the options would read as a quoting one; "
                     "give the value without blanks or without double quotes";
            return false;
        }
        line += ' ';
        line += carried;
    }
    // A byte that is not UTF-8 (only the program's path may hold one) becomes U+FFFD: stopping
    // there would lose every later option.
    joined = FromUtf8(line, Utf8Errors::Replace);
    // Every argument must stand on its own on the line, or some option would be read wrongly.
    const std::size_t count = SplitCommandLine(joined.GetBuffer(), std::size_t(joined.GetLength())).size();
    if (count != std::size_t(argc > 0 ? argc : 1)) {
        joined.Empty();
        reason = "the arguments cannot be carried on one command line as given";
        return false;
    }
    return true;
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

int GetUserDefaultLanguageId()
{
    static const struct {
        const char* prefix;
        int id;
    } kLanguages[] = {
        {"de", 0x0407}, {"fr", 0x040C}, {"es", 0x0C0A}, {"it", 0x0410}, {"ja", 0x0411}, {"ko", 0x0412},
        {"nl", 0x0413}, {"pt_BR", 0x0416}, {"pt", 0x0816}, {"ru", 0x0419}, {"sv", 0x041D},
        {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh", 0x0804}, {"en_GB", 0x0809}, {"en", 0x0409},
    };
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        for (const auto& language : kLanguages)
            if (std::strncmp(value, language.prefix, std::strlen(language.prefix)) == 0)
                return language.id;
        break;
    }
    return 0x0409;
}

}
