#include "Platform/Dialog/MessageBox.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace Platform::Dialog {
namespace {

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// The tool's exit status, or -1 when it could not be started.
int RunTool(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ShowWithTool(const std::string& text, const std::string& caption, MessageKind kind)
{
    const char* zenityKind = kind == MessageKind::Error ? "--error" : kind == MessageKind::Warning ? "--warning" : "--info";
    // 127: the spawned name was not found on the path.
    const int zenity = RunTool({"zenity", zenityKind, "--title=" + caption, "--text=" + text, "--no-markup"});
    if (zenity >= 0 && zenity != 127)
        return true;
    const char* kdialogKind = kind == MessageKind::Error ? "--error" : kind == MessageKind::Warning ? "--sorry" : "--msgbox";
    const int kdialog = RunTool({"kdialog", "--title", caption, kdialogKind, text});
    return kdialog >= 0 && kdialog != 127;
}

}

bool IsNonInteractive()
{
    const char* flag = std::getenv("QN_NONINTERACTIVE");
    return (flag && std::strcmp(flag, "1") == 0) || !HasDisplay();
}

int ShowMessageBox(const std::string& text, const std::string& caption, MessageKind kind)
{
    if (!IsNonInteractive() && ShowWithTool(text, caption, kind))
        return 1;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return 1;
}

}
