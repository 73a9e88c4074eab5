// Message boxes through the desktop's helpers: zenity, else kdialog, else stderr.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "Platform/Dialog/MessageBox.h"
#include "support/ProcessEnded.h"
#include "support/FakeDesktopTool.h"

extern char** environ;

namespace {

using QNTest::HasEnded;

using Platform::Dialog::MessageKind;

TEST(MessageBox, AsksZenityThenKdialogAndLetsTheWindowsPaintMeanwhile)
{
    struct Case {
        const char* zenityBody;  // nullptr: no zenity on the path
        std::vector<std::string> tools;
    };
    const Case cases[] = {
        {"sleep 0.3", {"zenity"}},
        // Missing, or a wrapper whose shell cannot find it: kdialog is asked.
        {nullptr, {"kdialog"}},
        {"exit 127", {"zenity", "kdialog"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zenityBody ? c.zenityBody : "no zenity");
        QNTest::FakeDesktop desktop;
        if (c.zenityBody)
            desktop.AddTool("zenity", c.zenityBody);
        desktop.AddTool("kdialog", "sleep 0.3");
        QNTest::EnvironmentVariable display("DISPLAY", ":0");
        QNTest::EnvironmentVariable quiet("QN_NONINTERACTIVE", nullptr);
        int waits = 0;
        EXPECT_EQ(Platform::Dialog::ShowMessageBox("text", "caption", MessageKind::Error, [&] { ++waits; }), 1);
        std::vector<std::string> called;
        for (const auto& argv : desktop.Calls())
            called.push_back(argv[0]);
        EXPECT_EQ(called, c.tools);
        EXPECT_GT(waits, 0);
    }
}

}

namespace {

std::vector<std::string> Strings(std::initializer_list<const char*> items)
{
    return {items.begin(), items.end()};
}

// A box that speaks for a window is transient for it and modal for the window manager; one
// without an owner is asked for as before.
TEST(MessageBox, AnOwnedBoxIsAttachedToItsWindow)
{
    struct Case {
        const char* tool;
        Platform::Dialog::OwnerWindow owner;
        std::vector<std::string> argv;
    };
    const Case cases[] = {
        {"zenity", 0x2a00007, Strings({"zenity", "--info", "--title=caption", "--text=text", "--no-markup",
                                       "--attach=44040199", "--modal"})},
        {"zenity", 0, Strings({"zenity", "--info", "--title=caption", "--text=text", "--no-markup"})},
        {"kdialog", 0x2a00007, Strings({"kdialog", "--attach", "44040199", "--title", "caption", "--msgbox", "text"})},
        {"kdialog", 0, Strings({"kdialog", "--title", "caption", "--msgbox", "text"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tool << " " << c.owner);
        QNTest::FakeDesktop desktop;
        desktop.AddTool(c.tool);
        Platform::Dialog::ShowMessageBox("text", "caption", MessageKind::Information, {}, c.owner);
        const auto calls = desktop.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], c.argv);
    }
}

// The box that does not hold its caller: one at a time, taken down on request or killed (as the
// program's end kills it before the program has gone), and shown again by the next request. A box
// that came down is not followed by the other tool's: the stand-in kdialog records its start.
TEST(NoticeBox, IsTakenDownAndShownAgain)
{
    QNTest::FakeDesktop desktop;
    desktop.AddTool("zenity", "echo $$ > \"$D/pid-$n\"; while :; do sleep 0.02; done");
    desktop.AddTool("kdialog");
    Platform::Dialog::NoticeBox box;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto pidOfCall = [&](std::size_t call) {
        const std::string file = desktop.Folder().File("pid-" + std::to_string(call));
        int pid = 0;
        while (!(std::ifstream(file) >> pid) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pid;
    };
    const bool killedRounds[] = {false, true, false};
    for (std::size_t shown = 0; shown < std::size(killedRounds); ++shown) {
        const bool killed = killedRounds[shown];
        SCOPED_TRACE(testing::Message() << shown << (killed ? " killed" : " taken down"));
        EXPECT_TRUE(box.Show("text", "caption", MessageKind::Warning));
        EXPECT_FALSE(box.Show("text", "caption", MessageKind::Warning)) << "a second box over the first";
        const int pid = pidOfCall(shown);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(box.IsUp());
        if (killed) {
            kill(pid, SIGKILL);
            // Up until its thread is done with it, another tool's box included.
            while (box.IsUp() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            box.TakeDown();
        }
        EXPECT_FALSE(box.IsUp());
        // Ours, and reaped: no such process any more.
        EXPECT_NE(kill(pid, 0), 0) << "the tool is still running";
        const auto calls = desktop.Calls();
        ASSERT_EQ(calls.size(), shown + 1);
        EXPECT_EQ(calls.back()[0], "zenity") << "another tool's box followed";
    }
}

// This process's threads, ended ones that are not yet joined not counted.
std::size_t ThreadCount()
{
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return std::size_t(std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks)));
}

// Where no box can be shown, the box is printed, and it is one box however often it is asked
// for: no user dismisses a printed box, so it counts as up until it is taken down, and a box shown
// anew after that is printed again.
TEST(NoticeBox, APrintedBoxIsPrintedOncePerBoxNotPerRequest)
{
    struct Case {
        const char* name;
        const char* quiet;  // QN_NONINTERACTIVE
    };
    const Case cases[] = {{"neither zenity nor kdialog", nullptr}, {"boxes printed", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNTest::FakeDesktop desktop;
        QNTest::EnvironmentVariable quiet("QN_NONINTERACTIVE", c.quiet);
        Platform::Dialog::NoticeBox box;
        const auto show = [&](int requests) {
            testing::internal::CaptureStderr();
            for (int request = 0; request < requests; ++request) {
                const std::size_t threads = ThreadCount();
                box.Show("text", "caption", MessageKind::Warning);
                // The box's thread, if one was started, is done with it before the next request
                // comes (and before stderr is read).
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (ThreadCount() > threads && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return testing::internal::GetCapturedStderr();
        };
        EXPECT_EQ(show(3), "caption: text\n");
        EXPECT_TRUE(box.IsUp());
        box.TakeDown();
        EXPECT_FALSE(box.IsUp());
        EXPECT_EQ(show(2), "caption: text\n") << "a box shown anew was not printed";
        EXPECT_TRUE(desktop.Calls().empty());
    }
}

// The "Update in Progress" box goes with the program however it ends: a signal it handles (which
// also says the keyboard was left in update mode), one it cannot handle, a crash, or exit. Nor
// does kdialog show the box again once zenity's has been killed. A zenity that is a wrapper,
// running the real box as its child rather than in its place, leaves nothing behind either on
// any end the program handles, nor when the box is taken down (as the transfer's end does) while
// the program runs on. One that starts the real box in the background and exits takes its box
// with it, so a second request for the box, once the first is no longer up, opens none beside it.
// After SIGKILL or a crash the system ends the direct child only.
TEST(NoticeBox, GoesWithTheProgramHoweverItEnds)
{
    enum class End { Signal, Exit, TakenDownThenExit };
    // The zenity on the path: the box itself, a wrapper that waits for the box it starts, or one
    // that starts the box in the background and exits once it is up.
    enum class Tool { Box, Wrapper, Backgrounds };
    struct Case {
        const char* name;
        End end;
        int signalNumber;
        bool notice;
        Tool tool = Tool::Box;
    };
    const Case cases[] = {
        {"SIGKILL", End::Signal, SIGKILL, false},
        {"SIGQUIT", End::Signal, SIGQUIT, true},
        {"SIGUSR1", End::Signal, SIGUSR1, true},
        {"SIGUSR2", End::Signal, SIGUSR2, true},
        {"SIGALRM", End::Signal, SIGALRM, true},
        {"SIGTERM", End::Signal, SIGTERM, true},
        {"SIGABRT", End::Signal, SIGABRT, false},
        {"exit", End::Exit, 0, false},
        {"wrapped, SIGTERM", End::Signal, SIGTERM, true, Tool::Wrapper},
        {"wrapped, SIGUSR2", End::Signal, SIGUSR2, true, Tool::Wrapper},
        {"wrapped, exit", End::Exit, 0, false, Tool::Wrapper},
        {"wrapped, taken down", End::TakenDownThenExit, 0, false, Tool::Wrapper},
        {"backgrounded, SIGTERM", End::Signal, SIGTERM, true, Tool::Backgrounds},
        {"backgrounded, exit", End::Exit, 0, false, Tool::Backgrounds},
    };
    const std::string notice = "stopped during the update: the keyboard was left in update mode";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNTest::FakeDesktop desktop;
        // The real box a wrapper starts, with its pid in "inner-" and the call's number.
        const std::string innerBox = "sh -c 'echo $$ > \"$0/inner.tmp\" && mv \"$0/inner.tmp\" \"$0/inner-$1\" && "
                                     "exec sleep 600' \"$D\" \"$n\"";
        // The wrapper's shell cannot hand its place to the box: a command follows it.
        desktop.AddTool("zenity", c.tool == Tool::Box ? "echo $$ > \"$D/pid-$n\"; exec sleep 600"
                                  : c.tool == Tool::Wrapper
                                      ? "echo $$ > \"$D/pid-$n\"\n" + innerBox + "\nexit $?"
                                      : "echo $$ > \"$D/pid-$n\"\n" + innerBox +
                                            " &\nwhile [ ! -e \"$D/inner-$n\" ]; do sleep 0.01; done\nexit 0");
        desktop.AddTool("kdialog");
        const std::string errors = desktop.Folder().File("stderr");
        int input[2];
        ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char program[] = QN_NOTICE_BOX_HOST;
        char* argv[] = {program, nullptr};
        pid_t host = 0;
        const int spawned = posix_spawn(&host, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        ASSERT_EQ(spawned, 0);

        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const auto pidIn = [&](const char* name) {
            int pid = 0;
            while (!(std::ifstream(desktop.Folder().File(name)) >> pid) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return pid;
        };
        // Ended, within a generous bound: a process killed with the program is reaped by whoever
        // inherits it, on a busy machine maybe only after a while.
        const auto endsSoon = [](int pid, std::chrono::milliseconds bound) {
            const auto gone = std::chrono::steady_clock::now() + bound;
            while (!HasEnded(pid) && std::chrono::steady_clock::now() < gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return HasEnded(pid);
        };
        const int box = pidIn("pid-0");
        EXPECT_GT(box, 0) << "no box came up";
        // The real box, which the wrapper started.
        const int inner = c.tool != Tool::Box ? pidIn("inner-0") : 0;
        if (c.tool != Tool::Box) {
            EXPECT_GT(inner, 0) << "the wrapper started no box";
        }
        // The box asked for again once the first is no longer up: only after the first has gone.
        int secondInner = 0;
        if (c.tool == Tool::Backgrounds && inner > 0) {
            ASSERT_EQ(write(input[1], "s", 1), 1);
            secondInner = pidIn("inner-1");
            EXPECT_GT(secondInner, 0) << "the box was not shown again";
            EXPECT_TRUE(endsSoon(inner, std::chrono::seconds(10))) << "a second box came up beside the first";
        }
        if (c.end == End::TakenDownThenExit && box > 0 && inner > 0) {
            ASSERT_EQ(write(input[1], "d", 1), 1);
            EXPECT_TRUE(endsSoon(box, std::chrono::seconds(10))) << "the wrapper outlived the take-down";
            EXPECT_TRUE(endsSoon(inner, std::chrono::seconds(10))) << "the wrapper's box outlived the take-down";
            EXPECT_FALSE(HasEnded(host)) << "the program ended with the box";
        }
        if (c.end == End::Signal)
            kill(host, c.signalNumber);
        close(input[1]);
        int status = 0;
        while (waitpid(host, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitpid(host, &status, WNOHANG) == 0) {
            ADD_FAILURE() << "the program did not end";
            kill(host, SIGKILL);
            waitpid(host, &status, 0);
        }
        if (c.end == End::Signal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signalNumber) << "status " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
        std::ifstream errorText(errors);
        const std::string written{std::istreambuf_iterator<char>(errorText), std::istreambuf_iterator<char>()};
        EXPECT_EQ(written.find(notice) != std::string::npos, c.notice) << written;

        if (box > 0) {
            EXPECT_TRUE(endsSoon(box, std::chrono::seconds(1))) << "the box outlived the program by a second";
            if (!HasEnded(box))
                kill(box, SIGKILL);
        }
        for (const int innerPid : {inner, secondInner}) {
            if (innerPid <= 0)
                continue;
            EXPECT_TRUE(endsSoon(innerPid, std::chrono::seconds(10))) << "the wrapper's box outlived the program";
            if (!HasEnded(innerPid))
                kill(innerPid, SIGKILL);
        }
        // A kdialog started in the program's last moments has recorded its call by now: on exit,
        // the program ends only once the box's thread is done.
        for (const auto& call : desktop.Calls())
            EXPECT_EQ(call[0], "zenity") << "another tool's box followed";
    }
}

}
