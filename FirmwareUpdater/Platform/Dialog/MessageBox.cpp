#include "Platform/Dialog/MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "Platform/Dialog/ToolProcess.h"

namespace Platform::Dialog {
namespace {

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool ShowWithTool(const std::string& text, const std::string& caption, MessageKind kind,
                  const std::function<void()>& whileWaiting)
{
    const ToolRun run{.whileWaiting = whileWaiting};
    const char* zenityKind = kind == MessageKind::Error ? "--error" : kind == MessageKind::Warning ? "--warning" : "--info";
    if (RunTool({"zenity", zenityKind, "--title=" + caption, "--text=" + text, "--no-markup"}, run).Ran())
        return true;
    const char* kdialogKind = kind == MessageKind::Error ? "--error" : kind == MessageKind::Warning ? "--sorry" : "--msgbox";
    return RunTool({"kdialog", "--title", caption, kdialogKind, text}, run).Ran();
}

}

bool IsNonInteractive()
{
    const char* flag = std::getenv("QN_NONINTERACTIVE");
    return (flag && std::strcmp(flag, "1") == 0) || !HasDisplay();
}

int ShowMessageBox(const std::string& text, const std::string& caption, MessageKind kind,
                   const std::function<void()>& whileWaiting)
{
    if (!IsNonInteractive() && ShowWithTool(text, caption, kind, whileWaiting))
        return 1;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return 1;
}

namespace {

// Thrown from the tool's wait when the box is to come down: the tool is then ended.
struct BoxTakenDown {};

}

NoticeBox::~NoticeBox()
{
    mEnding.store(true);
    if (mThread.joinable())
        mThread.join();
}

bool NoticeBox::Show(const std::string& text, const std::string& caption, MessageKind kind)
{
    if (mUp.load())
        return false;
    if (mThread.joinable())
        mThread.join();
    if (IsNonInteractive()) {
        ShowMessageBox(text, caption, kind);
        return true;
    }
    mUp.store(true);
    try {
        mThread = std::thread([this, text, caption, kind] {
            try {
                ShowMessageBox(text, caption, kind, [this] {
                    if (mEnding.load())
                        throw BoxTakenDown{};
                });
            } catch (const BoxTakenDown&) {
            }
            mUp.store(false);
        });
    } catch (const std::system_error&) {
        // No thread to spare: said on stderr, as where no box can be shown.
        mUp.store(false);
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
    }
    return true;
}

}
