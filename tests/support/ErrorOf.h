#pragma once
// The text of the exception a call throws, or "" when it throws none: lets a table of cases
// compare the framework's exception texts.
#include <exception>
#include <string>

namespace QNTest {

std::string ErrorOf(auto&& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}
