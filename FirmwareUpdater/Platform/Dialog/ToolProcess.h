#pragma once
// Runs one of the desktop's helper programs (zenity, kdialog) and waits for it: started from the
// path with an argv, never through a shell, so no text it is given is ever parsed as a command.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Platform::Dialog {

struct ToolRun {
    // Output beyond this ends the tool: a helper that never stops writing must not hang us.
    std::size_t outputLimit = std::size_t(1) << 20;
    // Called about every `pollMs` while the tool runs, so the caller's windows can repaint.
    std::function<void()> whileWaiting{};
    int pollMs = 40;
};

struct ToolResult {
    // false: nothing ran (the program is not on the path, or it could not be started).
    bool started = false;
    // Its exit status; -1 when a signal ended it or it was ended for writing too much.
    int exitCode = -1;
    bool outputTooLong = false;
    // What it wrote to its standard output (its error output is dropped).
    std::string output;

    // Not there: not on the path, or a wrapper script whose shell could not find it (status 127).
    bool Missing() const { return !started || exitCode == 127; }
    // The tool itself ran and ended on its own.
    bool Ran() const { return !Missing() && exitCode >= 0; }
};

// `argv[0]` is looked up on the path (a file there that is not executable, or a folder, is passed
// over). The tool gets /dev/null for input and error output and inherits no descriptor of ours
// beyond those three. It runs in a process group of its own, and the whole group goes when the
// tool is ended (too much output, a callback that throws, as a box taken down does) and when
// this process ends by a signal it handles, EndWithNotice or exit: a wrapper's real tool goes
// too. Whatever is left of the group when the tool ends goes then, so a wrapper that starts the
// real tool in the background and returns leaves no box behind. After SIGKILL or a crash only the
// tool itself goes, by its parent-death signal. Call it only on a thread that lives until it
// returns (see StartTool).
ToolResult RunTool(const std::vector<std::string>& argv, const ToolRun& run = {});

}
