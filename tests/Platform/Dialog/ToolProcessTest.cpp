// The one way the program starts a desktop helper: argv only, output read bounded, nothing of
// ours inherited, and the caller's windows kept alive while it waits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Platform/Dialog/ToolProcess.h"
#include "Platform/Dialog/ToolStart.h"
#include "Platform/Process/Process.h"
#include "support/FakeDesktopTool.h"
#include "support/TempFolder.h"

namespace {

using Platform::Dialog::RunTool;
using Platform::Dialog::ToolRun;

TEST(ToolProcess, ReportsOutputAndExitStatusAndDropsErrorOutput)
{
    const auto result = RunTool({"sh", "-c", "printf 'a b\\n'; echo noise >&2; exit 3"});
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "a b\n");
}

TEST(ToolProcess, AnArgumentIsNeverParsedByAShell)
{
    QNTest::TempFolder folder;
    const std::string marker = folder.File("made");
    const auto result = RunTool({"printf", "%s", "x; touch " + marker + " \"$(id)\""});
    EXPECT_EQ(result.output, "x; touch " + marker + " \"$(id)\"");
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

TEST(ToolProcess, AProgramNotOnThePathIsNotStarted)
{
    const auto result = RunTool({"qn-no-such-helper-program"});
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.exitCode, -1);
}

// Found but not runnable (no interpreter line, not a binary): counted as missing, so the other
// tool is asked.
TEST(ToolProcess, AProgramThatCannotBeExecutedCountsAsMissing)
{
    QNTest::TempFolder folder;
    const std::string path = folder.Write("helper", std::string("\x7f\x01 not a program\n"));
    chmod(path.c_str(), 0755);
    const auto result = RunTool({path});
    EXPECT_TRUE(result.Missing()) << result.exitCode;
}

// What the path names first is not always what runs: a stale zenity left without its execute
// bit, or a folder of that name, earlier on PATH is passed over for the working one after it.
TEST(ToolProcess, TheLookupPassesOverWhatCannotBeRunForALaterProgram)
{
    struct Case {
        const char* name;
        bool folder;
    };
    const Case cases[] = {{"a file that is not executable", false}, {"a folder", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNTest::TempFolder folder;
        mkdir(folder.File("stale").c_str(), 0700);
        mkdir(folder.File("bin").c_str(), 0700);
        if (c.folder)
            mkdir(folder.File("stale/zenity").c_str(), 0755);
        else
            chmod(folder.Write("stale/zenity", "#!/bin/sh\necho stale\n").c_str(), 0644);
        chmod(folder.Write("bin/zenity", "#!/bin/sh\necho working\n").c_str(), 0755);
        QNTest::EnvironmentVariable path("PATH", (folder.File("stale") + ":" + folder.File("bin")).c_str());
        const auto result = RunTool({"zenity"});
        EXPECT_TRUE(result.Ran());
        EXPECT_EQ(result.output, "working\n");
    }
}

// A helper that writes without end must neither hang us nor fill our memory.
TEST(ToolProcess, OutputBeyondTheLimitEndsTheToolAndIsNotReported)
{
    struct Case {
        const char* script;
        std::size_t limit;
        bool tooLong;
    };
    const Case cases[] = {
        {"printf 12345678", 8, false},
        {"printf 123456789", 8, true},
        {"exec yes /a/long/path/name", 1 << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto result = RunTool({"sh", "-c", c.script}, {.outputLimit = c.limit});
        EXPECT_EQ(result.outputTooLong, c.tooLong);
        EXPECT_EQ(result.exitCode, c.tooLong ? -1 : 0);
        EXPECT_EQ(result.output.empty(), c.tooLong);
    }
}

TEST(ToolProcess, InheritsNoDescriptorBeyondTheStandardThree)
{
    const int leaked = dup2(open("/dev/null", O_RDONLY), 200);
    ASSERT_EQ(leaked, 200);
    const auto result = RunTool({"ls", "/proc/self/fd"});
    close(leaked);
    std::istringstream lines(result.output);
    std::vector<std::string> fds;
    for (std::string line; std::getline(lines, line);)
        fds.push_back(line);
    // ls's own listing of the folder takes the next free number.
    EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2", "3"}));
}

// The callback runs while the tool is up, however busily it writes: here the tool waits for what
// only the callback does.
TEST(ToolProcess, CallsTheWaitingCallbackUntilTheToolEnds)
{
    QNTest::TempFolder folder;
    const std::string flag = folder.File("flag");
    int calls = 0;
    const ToolRun run{.whileWaiting = [&] {
                          if (++calls == 3)
                              folder.Write("flag", "");
                      },
                      .pollMs = 5};
    const auto result = RunTool({"sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done; echo done", flag}, run);
    EXPECT_EQ(result.output, "done\n");
    EXPECT_GE(calls, 3);

    // Output that never pauses long enough for a poll to time out.
    const ToolRun trickle{.whileWaiting = [&] { folder.Write("trickle", ""); }, .pollMs = 500};
    const auto chatty = RunTool({"sh", "-c",
                                 "i=0; while [ ! -e \"$0\" ]; do "
                                 "i=$((i+1)); [ $i -gt 2000 ] && exit 9; printf .; sleep 0.01; done; exit 5",
                                 folder.File("trickle")},
                                trickle);
    EXPECT_EQ(chatty.exitCode, 5) << "the windows were not kept up while the tool wrote";
}

// A callback that throws (a paint that failed) must not leave the tool running behind us.
TEST(ToolProcess, AFailingCallbackEndsTheTool)
{
    QNTest::TempFolder folder;
    const std::string pidFile = folder.File("pid");
    int pid = 0;
    const ToolRun run{.whileWaiting = [&] {
                          std::ifstream in(pidFile);
                          if (in >> pid)
                              throw std::runtime_error("paint failed");
                      },
                      .pollMs = 5};
    EXPECT_THROW(RunTool({"sh", "-c", "echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0\" && exec sleep 600", pidFile}, run),
                 std::runtime_error);
    ASSERT_GT(pid, 0);
    EXPECT_NE(kill(pid, 0), 0) << "still running, or not reaped";
}


// The tool's exit ends the wait, not the end of its output, both ways round: a helper that leaves
// a process behind holding its output, and one that closes its output but runs on (the windows
// must keep repainting meanwhile).
TEST(ToolProcess, TheToolsExitEndsTheWaitWhateverHoldsItsOutput)
{
    QNTest::TempFolder folder;
    const std::string pidFile = folder.File("pid");
    int leftBehind = 0;
    bool endedByUs = false;
    // Ends the one left behind after 20 s, so that a wait that hangs on it fails instead; a
    // tool slow to start on a busy machine still has all that time to exit.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const ToolRun run{.whileWaiting = [&] {
                          std::ifstream in(pidFile);
                          if (in >> leftBehind && !endedByUs && std::chrono::steady_clock::now() > giveUp)
                              endedByUs = kill(leftBehind, SIGKILL) == 0;
                      },
                      .pollMs = 5};
    const auto result =
        RunTool({"sh", "-c", "sleep 600 & echo $! > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"; echo /chosen/file", pidFile},
                run);
    std::ifstream(pidFile) >> leftBehind;
    ASSERT_GT(leftBehind, 0);
    EXPECT_FALSE(endedByUs) << "the wait lasted until the process left behind had gone";
    kill(leftBehind, SIGKILL);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "/chosen/file\n");

    const std::string flag = folder.File("flag");
    const ToolRun repaint{.whileWaiting = [&] { folder.Write("flag", ""); }, .pollMs = 5};
    const auto quiet = RunTool({"sh", "-c",
                                "printf early; exec >&-; start=$(date +%s); while [ ! -e \"$0\" ]; do "
                                "[ $(($(date +%s) - start)) -gt 20 ] && exit 9; sleep 0.01; done; exit 4",
                                flag},
                               repaint);
    EXPECT_EQ(quiet.exitCode, 4) << "the windows were not kept up while the tool ran on";
    EXPECT_EQ(quiet.output, "early");
}


// The tool's group is there as soon as the start returns, before the tool has run a step of its
// own: a take-down at that moment ends it rather than missing it and waiting for the user. The
// tool is held just before it would set its group itself.
TEST(ToolProcess, TheToolsGroupIsThereBeforeTheToolHasRun)
{
    int hold[2];
    ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
    const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(output, 0);
    const pid_t tool = Platform::Dialog::StartTool("/bin/sh", {"sh", "-c", "exit 0"}, output, hold[0]);
    close(output);
    close(hold[0]);
    ASSERT_GT(tool, 0);
    EXPECT_EQ(getpgid(tool), tool) << "the tool is not in a group of its own yet";
    EXPECT_EQ(kill(-tool, SIGKILL), 0) << "a take-down finds no group";
    // Let go: killed, it never reads this; missed, it runs to its end. A byte, not the end of
    // the pipe: the tool holds a copy of our end until it execs.
    EXPECT_EQ(write(hold[1], "g", 1), 1);
    close(hold[1]);
    int status = 0;
    ASSERT_EQ(waitpid(tool, &status, 0), tool);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

// This program ignores broken pipes and a thread may have signals blocked; neither may reach the
// tool, which must die of a closed output like any program and be stoppable.
TEST(ToolProcess, TheToolStartsWithItsOwnSignalSettings)
{
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    sigset_t blocked;
    sigset_t previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    const auto result = RunTool({"grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status"});
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGPIPE, &previous, nullptr);

    std::istringstream lines(result.output);
    std::map<std::string, unsigned long long> masks;
    for (std::string name, mask; lines >> name >> mask;)
        masks[name] = std::stoull(mask, nullptr, 16);
    ASSERT_EQ(masks.size(), 2u) << result.output;
    EXPECT_EQ(masks["SigBlk:"], 0u);
    EXPECT_EQ(masks["SigIgn:"] & (1ull << (SIGPIPE - 1)), 0u);
}

// A box must not stay on screen after the program has gone: a running tool is killed when the
// process ends, and one that has ended is forgotten (the process keeps only a few, and a pid that
// was reaped may be another process's by the time it ends).
TEST(ToolProcess, ARunningToolEndsWithTheProcessAndAnEndedOneIsForgotten)
{
    for (int run = 0; run < 20; ++run)
        ASSERT_TRUE(RunTool({"true"}).Ran());
    QNTest::TempFolder folder;
    const std::string pidFile = folder.File("tool.pid");
    const auto endWithATool = [&] {
        std::thread([&] { RunTool({"sh", "-c", "echo $$ > \"$0\"; exec sleep 60", pidFile}); }).detach();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int written = 0;
        while (!(std::ifstream(pidFile) >> written) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Platform::Process::EndWithNotice(nullptr, 0);
    };
    EXPECT_EXIT(endWithATool(), ::testing::ExitedWithCode(0), "");
    int tool = 0;
    std::ifstream(pidFile) >> tool;
    ASSERT_GT(tool, 0);
    const auto gone = [tool] {
        std::ifstream in("/proc/" + std::to_string(tool) + "/stat");
        std::string text;
        if (!std::getline(in, text))
            return true;
        const std::size_t close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gone() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone()) << "the tool outlived the process";
    if (!gone())
        kill(tool, SIGKILL);
}

}
