// Test entry: nothing a test does may touch the real home folder or /etc, so HOME and
// every XDG folder point into one temporary folder for the whole run.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "support/TempFolder.h"

int main(int argc, char** argv)
{
    // As the program does: 8-bit text is UTF-8 wherever the C library converts it.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    QNTest::TempFolder home;
    for (const auto& [name, path] : QNTest::MakePrivateHome(home.Path()))
        setenv(name.c_str(), path.c_str(), 1);
    setenv("QN_NONINTERACTIVE", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
