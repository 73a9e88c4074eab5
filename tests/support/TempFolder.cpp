/*
 * Creates a uniquely named folder under TMPDIR, or /tmp when that is unset or empty, and deletes
 * the whole tree on destruction; MakePrivateHome builds the HOME and XDG folders under a given
 * root.
 */
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace QNTest {

TempFolder::TempFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qntest-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the created folder's path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(mPath, ec);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const
{
    std::string path = File(name);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}

}

namespace QNTest {

std::vector<std::pair<std::string, std::string>> MakePrivateHome(const std::string& root)
{
    static const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_STATE_HOME", "home/.local/state"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_RUNTIME_DIR", "run"},
        {"XDG_CONFIG_DIRS", "etc/xdg"},
        {"XDG_DATA_DIRS", "usr/share"},
    };
    std::vector<std::pair<std::string, std::string>> made;
    for (const auto& [name, sub] : folders) {
        std::string path = root + "/" + sub;
        std::filesystem::create_directories(path);
        // owner_all alone sets mode 0700, replacing whatever mode create_directories gave under
        // the umask.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        made.emplace_back(name, path);
    }
    return made;
}

}
