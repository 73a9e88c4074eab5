#include "Platform/Dialog/FileChooser.h"

#include "Platform/Dialog/MessageBox.h"
#include "Platform/Dialog/ToolProcess.h"

namespace Platform::Dialog {
namespace {

// The tools separate patterns by blanks. "*.*" asks for a dot in the name, which is not what a
// filter for "all files" means here.
std::string ToolPatterns(const std::string& patterns)
{
    std::string out;
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string::npos)
            end = patterns.size();
        std::string pattern = patterns.substr(start, end - start);
        // "*.bin; *.*" is as good a list as "*.bin;*.*".
        pattern.erase(0, pattern.find_first_not_of(' '));
        pattern.erase(pattern.find_last_not_of(' ') + 1);
        if (pattern == "*.*")
            pattern = "*";
        if (!pattern.empty())
            out += (out.empty() ? "" : " ") + pattern;
        start = end + 1;
    }
    return out;
}

std::string WithTrailingSlash(const std::string& folder)
{
    return folder.back() == '/' ? folder : folder + "/";
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The tools answer with full paths. Anything else is not a choice to act on: a NUL would cut the
// name short when the file is opened, and a relative name would be looked up in whatever folder
// the program happens to run in.
bool IsFullPath(const std::string& path)
{
    return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos;
}

}

std::vector<std::string> ZenityArguments(const FileChooserRequest& request)
{
    std::vector<std::string> argv{"zenity", "--file-selection", "--title=" + request.title};
    if (!request.initialFolder.empty())
        argv.push_back("--filename=" + WithTrailingSlash(request.initialFolder));
    if (request.multiple) {
        argv.push_back("--multiple");
        argv.push_back("--separator=\n");
    }
    for (const FileFilter& filter : request.filters) {
        const std::string patterns = ToolPatterns(filter.patterns);
        if (!patterns.empty())
            argv.push_back("--file-filter=" + (filter.description.empty() ? patterns : filter.description) + " | " +
                           patterns);
    }
    return argv;
}

std::vector<std::string> KdialogArguments(const FileChooserRequest& request)
{
    // A start folder that begins with ':' would name one of the tool's remembered places.
    std::string folder = request.initialFolder.empty() ? "." : request.initialFolder;
    if (folder.front() == ':')
        folder = "./" + folder;
    std::string filters;
    for (const FileFilter& filter : request.filters) {
        const std::string patterns = ToolPatterns(filter.patterns);
        if (patterns.empty())
            continue;
        if (!filters.empty())
            filters += "\n";
        filters += patterns + "|" + (filter.description.empty() ? patterns : filter.description);
    }
    std::vector<std::string> argv{"kdialog", "--getopenfilename", folder, filters, "--title", request.title};
    if (request.multiple) {
        argv.push_back("--multiple");
        argv.push_back("--separate-output");
    }
    return argv;
}

FileChooserAnswer ChooseFilesToOpen(const FileChooserRequest& request)
{
    FileChooserAnswer answer;
    if (IsNonInteractive())
        return answer;
    const ToolRun run{.whileWaiting = request.whileWaiting};
    ToolResult result = RunTool(ZenityArguments(request), run);
    // A cancelled or killed zenity is the user's answer; a missing one is not.
    if (result.Missing())
        result = RunTool(KdialogArguments(request), run);
    if (!result.started || result.exitCode != 0)
        return answer;
    std::string& output = result.output;
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    if (request.multiple)
        answer.paths = SplitLines(output);
    else if (!output.empty())
        answer.paths.push_back(output);
    for (const std::string& path : answer.paths)
        if (!IsFullPath(path))
            return {};
    answer.chosen = !answer.paths.empty();
    return answer;
}

}
