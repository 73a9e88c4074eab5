#pragma once
// Where each argument of a one-text command line begins and ends, as the option grammar reads
// it. Options are looked for only where an argument begins, never inside a path or a value.
#include <cstddef>
#include <vector>

namespace QN {

struct ArgumentSpan {
    std::size_t begin = 0;
    std::size_t end = 0; // one past the last character: a blank or the end of the text
};

template <class Char>
constexpr bool IsCommandLineBlank(Char c)
{
    return c == Char(' ') || c == Char('\t');
}

// Just after the first "=" of an argument that begins with "-", or npos.
template <class Char>
std::size_t OptionValueStart(const Char* text, std::size_t begin, std::size_t length)
{
    if (text[begin] != Char('-'))
        return std::size_t(-1);
    for (std::size_t at = begin; at < length && !IsCommandLineBlank(text[at]); ++at)
        if (text[at] == Char('='))
            return at + 1;
    return std::size_t(-1);
}

// An argument runs to the next blank. A double quote is special in two places only: as the
// argument's first character, and right after the first "=" of an argument that begins with "-"
// (an option's value). There it opens a quoted stretch, blanks included, that runs through the
// next double quote (or to the end when none follows). Any other double quote is a character.
template <class Char>
std::vector<ArgumentSpan> SplitCommandLine(const Char* text, std::size_t length)
{
    std::vector<ArgumentSpan> arguments;
    std::size_t at = 0;
    while (at < length) {
        if (IsCommandLineBlank(text[at])) {
            ++at;
            continue;
        }
        const std::size_t begin = at;
        const std::size_t valueAt = OptionValueStart(text, begin, length);
        while (at < length && !IsCommandLineBlank(text[at])) {
            if (text[at] == Char('"') && (at == begin || at == valueAt)) {
                ++at;
                while (at < length && text[at] != Char('"'))
                    ++at;
            }
            if (at < length)
                ++at;
        }
        arguments.push_back({begin, at});
    }
    return arguments;
}

}
