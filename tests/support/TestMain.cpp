// Test entry: nothing a test does may touch the real home folder or /etc, so HOME and
// every XDG folder point into one temporary folder for the whole run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/TempFolder.h"

int main(int argc, char** argv)
{
    QNTest::TempFolder home;
    for (const auto& [name, path] : QNTest::MakePrivateHome(home.Path()))
        setenv(name.c_str(), path.c_str(), 1);
    setenv("QN_NONINTERACTIVE", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
