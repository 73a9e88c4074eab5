// Test entry: nothing a test does may touch the real home folder or /etc, so HOME and
// every XDG folder point into one temporary folder for the whole run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TempFolder.h"

int main(int argc, char** argv)
{
    QNTest::TempFolder home;
    const std::string root = home.Path();
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_STATE_HOME", "home/.local/state"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_RUNTIME_DIR", "run"},
        {"XDG_CONFIG_DIRS", "etc/xdg"},
        {"XDG_DATA_DIRS", "usr/share"},
    };
    for (const auto& [name, sub] : folders) {
        std::string path = root + "/" + sub;
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        setenv(name, path.c_str(), 1);
    }
    setenv("QN_NONINTERACTIVE", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
