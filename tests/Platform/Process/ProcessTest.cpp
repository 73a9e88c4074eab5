// The process's own end: a helper it keeps for a box goes with it, however it ends, and so does
// whatever that helper started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "Platform/Process/Process.h"
#include "support/ProcessEnded.h"
#include "support/TempFolder.h"

extern char** environ;

namespace {

using QNTest::HasEnded;

TEST(ProcessEnd, AKeptHelperEndsWithTheProcessHoweverItEnds)
{
    struct Case {
        const char* name;
        std::function<void()> end;
        std::function<bool(int)> expected;
        // Forgotten before the end, as once it has been reaped: its pid may be another's by then.
        bool forgotten = false;
    };
    const Case cases[] = {
        {"signal",
         [] {
             Platform::Process::InstallTerminationNotice();
             raise(SIGTERM);
         },
         ::testing::KilledBySignal(SIGTERM)},
        {"lost display", [] { Platform::Process::EndWithNotice(nullptr, 70); }, ::testing::ExitedWithCode(70)},
        {"exit", [] { std::exit(0); }, ::testing::ExitedWithCode(0)},
        {"forgotten", [] { Platform::Process::EndWithNotice(nullptr, 0); }, ::testing::ExitedWithCode(0), true},
    };
    QNTest::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pidFile = folder.File(std::string(c.name) + ".pid");
        // What the helper started in its turn: a box's tool may be a wrapper around the real one.
        const std::string startedFile = folder.File(std::string(c.name) + ".started");
        const auto endWithAHelper = [&] {
            char program[] = "sh";
            char option[] = "-c";
            char script[] = "sleep 60 & echo $! > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"; wait";
            char* argv[] = {program, option, script, const_cast<char*>(startedFile.c_str()), nullptr};
            // Holding none of the death test's pipes, whose end the test waits for; leading a
            // group of its own, as a box's tool does.
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
            posix_spawnattr_t attributes;
            posix_spawnattr_init(&attributes);
            posix_spawnattr_setpgroup(&attributes, 0);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            pid_t helper = 0;
            if (posix_spawnp(&helper, "sh", &actions, &attributes, argv, environ) != 0)
                std::_Exit(99);
            Platform::Process::EndWithProcess(helper);
            if (c.forgotten)
                Platform::Process::ForgetChild(helper);
            std::ofstream(pidFile) << helper << std::endl;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            int started = 0;
            while (!(std::ifstream(startedFile) >> started) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            c.end();
            std::_Exit(98);
        };
        EXPECT_EXIT(endWithAHelper(), c.expected, "");
        int helper = 0;
        std::ifstream(pidFile) >> helper;
        ASSERT_GT(helper, 0);
        int started = 0;
        std::ifstream(startedFile) >> started;
        ASSERT_GT(started, 0) << "the helper started nothing";
        for (const int pid : {helper, started}) {
            SCOPED_TRACE(pid == helper ? "the helper" : "what it started");
            if (c.forgotten) {
                EXPECT_FALSE(HasEnded(pid)) << "a forgotten helper was killed";
            } else {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!HasEnded(pid) && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                EXPECT_TRUE(HasEnded(pid)) << "outlived the process";
            }
        }
        if (!HasEnded(helper) || !HasEnded(started))
            kill(-helper, SIGKILL);
    }
}

}

namespace {

// The transfer clears its notice as it ends, after the window may have set what that end left
// behind: clearing it outright lost the window's words, and a lost display then said nothing.
TEST(TerminationNotice, IsClearedOnlyByWhoeverSetIt)
{
    static const char kTransfer[] = "transfer\n";
    static const char kWindow[] = "window\n";
    const struct {
        const char* set;
        const char* cleared;
        std::string said;
    } cases[] = {
        {kTransfer, kTransfer, ""},
        {kWindow, kTransfer, "window\n"},
    };
    for (const auto& c : cases) {
        Platform::Process::SetTerminationNotice(c.set);
        Platform::Process::ClearTerminationNotice(c.cleared);
        testing::internal::CaptureStderr();
        Platform::Process::WriteTerminationNotice();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.set;
    }
}

}

namespace {

// The transfer's end hands its notice over to what the end left, in one step: a notice that
// someone else set or cleared meanwhile is neither replaced nor brought back.
TEST(TerminationNotice, IsHandedOverOnlyByWhoeverHoldsIt)
{
    static const char kTransfer[] = "transfer\n";
    static const char kEnd[] = "end\n";
    static const char kWindow[] = "window\n";
    const struct {
        const char* set;
        const char* held; // now: after the handover from kTransfer to kEnd
    } cases[] = {
        {kTransfer, kEnd},
        {kWindow, kWindow},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        Platform::Process::SetTerminationNotice(c.set);
        Platform::Process::ReplaceTerminationNotice(kTransfer, kEnd);
        EXPECT_EQ(Platform::Process::GetTerminationNotice(), c.held) << (c.set ? c.set : "none");
    }
    Platform::Process::SetTerminationNotice(nullptr);
}

}
