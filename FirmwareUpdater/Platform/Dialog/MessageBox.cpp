#include "Platform/Dialog/MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "Platform/Dialog/ToolProcess.h"

namespace Platform::Dialog {
namespace {

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// A box the tool showed counts however it ended: one that was killed (taken down, or ended
// with the program) is no reason to show the other tool's.
bool ShowWithTool(const std::string& text, const std::string& caption, MessageKind kind,
                  const std::function<void()>& whileWaiting, OwnerWindow owner)
{
    const ToolRun run{.whileWaiting = whileWaiting};
    const char* zenityKind = kind == MessageKind::Error ? "--error" : kind == MessageKind::Warning ? "--warning" : "--info";
    std::vector<std::string> zenity{"zenity", zenityKind, "--title=" + caption, "--text=" + text, "--no-markup"};
    if (owner != 0) {
        zenity.push_back("--attach=" + std::to_string(owner));
        zenity.push_back("--modal");
    }
    if (!RunTool(zenity, run).Missing())
        return true;
    // kdialog has no modal hint of its own; a box attached to its owner is one already.
    const char* kdialogKind = kind == MessageKind::Error ? "--error" : kind == MessageKind::Warning ? "--sorry" : "--msgbox";
    std::vector<std::string> kdialog{"kdialog"};
    if (owner != 0) {
        kdialog.push_back("--attach");
        kdialog.push_back(std::to_string(owner));
    }
    kdialog.insert(kdialog.end(), {"--title", caption, kdialogKind, text});
    return !RunTool(kdialog, run).Missing();
}

}

bool IsNonInteractive()
{
    const char* flag = std::getenv("QN_NONINTERACTIVE");
    return (flag && std::strcmp(flag, "1") == 0) || !HasDisplay();
}

namespace {

void PrintBox(const std::string& text, const std::string& caption)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

}

int ShowMessageBox(const std::string& text, const std::string& caption, MessageKind kind,
                   const std::function<void()>& whileWaiting, OwnerWindow owner)
{
    if (!IsNonInteractive() && ShowWithTool(text, caption, kind, whileWaiting, owner))
        return 1;
    PrintBox(text, caption);
    return 1;
}

namespace {

// Thrown from the tool's wait when the box is to come down: the tool is then ended.
struct BoxTakenDown {};

}

NoticeBox::~NoticeBox()
{
    TakeDown();
}

void NoticeBox::TakeDown()
{
    mEnding.store(true);
    if (mThread.joinable())
        mThread.join();
    mEnding.store(false);
    mPrinted.store(false);
}

bool NoticeBox::Show(const std::string& text, const std::string& caption, MessageKind kind, OwnerWindow owner)
{
    if (IsUp())
        return false;
    if (mThread.joinable())
        mThread.join();
    if (IsNonInteractive()) {
        mPrinted.store(true);
        PrintBox(text, caption);
        return true;
    }
    mUp.store(true);
    try {
        mThread = std::thread([this, text, caption, kind, owner] {
            try {
                const auto whileWaiting = [this] {
                    if (mEnding.load())
                        throw BoxTakenDown{};
                };
                if (!ShowWithTool(text, caption, kind, whileWaiting, owner)) {
                    // Printed before the box stops being up, so that no request in between
                    // prints it again.
                    mPrinted.store(true);
                    PrintBox(text, caption);
                }
            } catch (const BoxTakenDown&) {
            }
            mUp.store(false);
        });
    } catch (const std::system_error&) {
        // No thread to spare: said on stderr, as where no box can be shown.
        mPrinted.store(true);
        mUp.store(false);
        PrintBox(text, caption);
    }
    return true;
}

}
