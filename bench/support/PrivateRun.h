#pragma once
// The variables a benchmark runs the program under: HOME and the XDG folders made inside `root`
// (so no run writes real settings), the simulated keyboard, message boxes printed rather than
// shown, and, for a sanitizer build, the tests' leak suppressions (its window loads fonts, and
// system libraries leak by themselves).
#include <spawn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

inline std::vector<std::pair<std::string, std::string>> PrivateRunVariables(const std::filesystem::path& root)
{
    std::vector<std::pair<std::string, std::string>> out;
    const std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                           {"XDG_CONFIG_HOME", "home/.config"},
                                                           {"XDG_STATE_HOME", "home/.local/state"},
                                                           {"XDG_RUNTIME_DIR", "run"},
                                                           {"XDG_CONFIG_DIRS", "etc"}};
    for (const auto& [name, sub] : folders) {
        std::filesystem::create_directories(root / sub);
        std::filesystem::permissions(root / sub, std::filesystem::perms::owner_all);
        out.emplace_back(name, (root / sub).string());
    }
    if (!std::getenv("LSAN_OPTIONS")) {
        const std::filesystem::path suppressions = std::filesystem::path(QN_SOURCE_DIR) / "tests/lsan.supp";
        out.emplace_back("LSAN_OPTIONS",
                         "suppressions=" + suppressions.lexically_normal().string() + ":print_suppressions=0");
    }
    out.emplace_back("QN_NONINTERACTIVE", "1");
    out.emplace_back("QN_MIDI_BACKEND", "virtual");
    out.emplace_back("QN_SIM_KEYBOARD", "version=1.0.8");
    return out;
}

// Starts `program` with the image named by -ABSOLUTE_FIRMWARE_FILE_PATH (and `options` before it)
// under `environment`; 0 when it could not be started.
inline pid_t StartProgram(const std::string& program, const std::string& image, std::vector<std::string> environment,
                          std::vector<std::string> options = {})
{
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string programText = program;
    options.push_back("-ABSOLUTE_FIRMWARE_FILE_PATH=" + image);
    std::vector<char*> argv{programText.data()};
    for (std::string& option : options)
        argv.push_back(option.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    return posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0 ? child : 0;
}
