#pragma once
// The desktop's open-file chooser: zenity, else kdialog. It is modal for the user but not for us:
// while it is up, `whileWaiting` runs every few milliseconds so the program's windows can repaint.
#include <functional>
#include <string>
#include <vector>

namespace Platform::Dialog {

struct FileFilter {
    std::string description;
    std::string patterns; // separated by ';', e.g. "*.bin;*.hex"
};

struct FileChooserRequest {
    std::string title{};
    std::string initialFolder{}; // empty: the tool's own choice
    std::vector<FileFilter> filters{};
    bool multiple = false;
    std::function<void()> whileWaiting{};
};

struct FileChooserAnswer {
    // false: cancelled, failed, no tool, no display, or QN_NONINTERACTIVE=1.
    bool chosen = false;
    // Full paths, in the order the tool lists them; exactly one unless `multiple`.
    std::vector<std::string> paths;
};

FileChooserAnswer ChooseFilesToOpen(const FileChooserRequest& request);

// The argument vectors, program name first.
std::vector<std::string> ZenityArguments(const FileChooserRequest& request);
std::vector<std::string> KdialogArguments(const FileChooserRequest& request);

}
