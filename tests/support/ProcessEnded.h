#pragma once
// Whether a process the test watches has gone: it may be a zombie that waits for whoever reaps
// orphans, which counts as gone, since it runs nothing and shows nothing.
#include <fstream>
#include <string>

namespace QNTest {

inline bool HasEnded(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text))
        return true;
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

}
