#pragma once
// The program's own icon image, read from the source tree as the built-in resources hold it. The
// source folder comes from the build: a path made from __FILE__ is relative where the compiler
// was given relative paths.
#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadProgramIcon()
{
    std::ifstream png(QN_SOURCE_DIR "/FirmwareUpdater/Resources/Pellox1.png", std::ios::binary);
    return {std::istreambuf_iterator<char>(png), std::istreambuf_iterator<char>()};
}
