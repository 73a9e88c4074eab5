/*
 * Turns a type's demangled name into the framework's printed form in one pass. After each '<' or
 * ',' it skips blanks, and it prefixes "class " to an argument that starts with a letter or
 * underscore unless IsBuiltinStart finds a built-in word there. It also puts a blank between two
 * adjacent '>'.
 */
#include "QNFramework/ObjectBase/TypeName.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace QN {

namespace {

// A word matches only as a whole token. "int" matches "int" or "int*" but not "interval" or
// "int_x", and a following ':' means a qualified name, which is not a built-in.
bool IsBuiltinStart(std::string_view rest)
{
    static constexpr std::string_view builtins[] = {
        "unsigned", "signed", "int", "char", "wchar_t", "char8_t", "char16_t", "char32_t", "bool", "float",
        "double", "long", "short", "void", "const", "volatile", "decltype", "std::nullptr_t"};
    for (std::string_view word : builtins) {
        if (rest.substr(0, word.size()) != word)
            continue;
        if (rest.size() == word.size())
            return true;
        char next = rest[word.size()];
        if (!std::isalnum(static_cast<unsigned char>(next)) && next != '_' && next != ':')
            return true;
    }
    return false;
}

// Falls back to the raw mangled text when demangling fails; the unique_ptr frees the buffer that
// __cxa_demangle allocates.
std::string Demangle(const char* mangled)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(mangled);
}

}

std::string ClassNameOf(const std::type_info& type)
{
    const std::string plain = Demangle(type.name());
    std::string out;
    out.reserve(plain.size() + 16);
    bool argumentStart = false;
    for (size_t i = 0; i < plain.size(); ++i) {
        char c = plain[i];
        if (argumentStart) {
            if (c == ' ')
                continue;
            std::string_view rest(plain.data() + i, plain.size() - i);
            if ((std::isalpha(static_cast<unsigned char>(c)) || c == '_') && !IsBuiltinStart(rest))
                out += "class ";
            argumentStart = false;
        }
        // Example: "A<B<C>>" becomes "A<class B<class C> >". The second '>' follows a '>' already
        // in the output, so a blank goes in first.
        if (c == '>' && !out.empty() && out.back() == '>')
            out += ' ';
        out += c;
        if (c == '<' || c == ',')
            argumentStart = true;
    }
    return out;
}

}
