#pragma once
// How RunTool starts a tool, on its own for the tests that must stop the tool between the fork and
// its own setpgid, a moment no timing can reach for sure. Nothing else calls it: RunTool looks the
// program up, keeps the tool to be ended with the process, and waits for it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace Platform::Dialog {

// Forks and execs `program` with `argv`, its output on `output`, in a process group of its own
// that is there when this returns. The tool's pid, or -1 when it could not be started. With
// `hold` (tests only), the tool reads one byte from it, before it does anything of its own
// about its group; RunTool passes -1. A byte lets it go, not closing the pipe's other end: the
// tool holds a copy of every descriptor of ours until it execs.
pid_t StartTool(const std::string& program, const std::vector<std::string>& argv, int output, int hold = -1);

}
