#include "Platform/Folders/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "Platform/Files/FileSystem.h"

namespace Platform::Folders {
namespace {

std::string AbsoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// The absolute value of `name`, else $HOME followed by `underHome`, else empty.
std::string XdgHome(const char* name, const char* underHome)
{
    std::string folder = AbsoluteFromEnvironment(name);
    if (!folder.empty())
        return folder;
    const std::string home = AbsoluteFromEnvironment("HOME");
    return home.empty() ? std::string() : home + underHome;
}

// lstat, not stat: a link to someone else's folder must not pass for ours.
bool IsPrivateFolder(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

}

std::string GetProgramFolder()
{
    const std::string program = Files::GetProgramPath();
    const std::size_t slash = program.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : program.substr(0, slash);
}

std::string GetSharedConfigFolder()
{
    const char* value = std::getenv("XDG_CONFIG_DIRS");
    const std::string list = value && *value ? value : "/etc/xdg";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t colon = std::min(list.find(':', start), list.size());
        const std::string entry = list.substr(start, colon - start);
        if (!entry.empty() && entry[0] == '/')
            return entry;
        start = colon + 1;
    }
    return "/etc/xdg";
}

std::string GetUserConfigFolder()
{
    return XdgHome("XDG_CONFIG_HOME", "/.config");
}

std::string GetStateFolder()
{
    return XdgHome("XDG_STATE_HOME", "/.local/state");
}

std::string GetRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is ignored, as for every XDG folder: two instances started in different
    // folders would each find a lock of their own.
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
        return runtime;
    // Unset, relative, or open to others: a lock there would not be ours alone.
    const std::string fallback = "/tmp/quendra-" + std::to_string(getuid());
    mkdir(fallback.c_str(), 0700);
    return IsPrivateFolder(fallback) ? fallback : std::string();
}

std::string GetDocumentsFolder()
{
    const std::string documents = AbsoluteFromEnvironment("XDG_DOCUMENTS_DIR");
    return documents.empty() ? AbsoluteFromEnvironment("HOME") : documents;
}

}
