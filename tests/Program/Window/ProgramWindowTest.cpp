// The built updater with its window, under the X server that tools/test starts: it opens the
// skin's window, takes a click and keys, ends with 0 on the window's close request, and keeps
// the window's place for the next run.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Program/ProgramRunner.h"
#include "Program/Window/WindowDriver.h"

namespace {

using namespace ProgramTest;

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
    bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g)
{
    return out << g.x << "," << g.y << " " << g.width << "x" << g.height;
}

Geometry GeometryOf(const std::string& window)
{
    Geometry g;
    std::istringstream lines(Xdo("getwindowgeometry --shell " + window));
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (name == "X")
            g.x = value;
        else if (name == "Y")
            g.y = value;
        else if (name == "WIDTH")
            g.width = value;
        else if (name == "HEIGHT")
            g.height = value;
    }
    return g;
}

class ProgramWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X server";
        runner.SetVariable("DISPLAY", display);
        runner.SetKeyboard("version=1.0.8");
        image = runner.Folder().Write("image.bin", std::string(3000, '\x5A'));
    }

    // Runs the program; `act` gets its window once it shows. Without one the run is ended.
    Outcome RunWithWindow(const std::function<void(const std::string& window)>& act)
    {
        runner.SetOnStarted([&](int pid) {
            // A second instance started from inside `act` is only run.
            if (nested)
                return;
            std::istringstream found(Xdo("search --sync --onlyvisible --pid " + std::to_string(pid)));
            std::string window;
            found >> window;
            if (window.empty()) {
                ADD_FAILURE() << "no window";
                kill(pid, SIGKILL);
                return;
            }
            act(window);
        });
        return runner.Run({"-ABSOLUTE_FIRMWARE_FILE_PATH=" + image});
    }

    std::string ProfilePath() const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(runner.Folder().Path()))
            if (entry.path().filename() == "Profile.ini")
                return entry.path().string();
        return {};
    }

    // Runs a second instance while the first shows its window.
    Outcome RunSecond(const std::vector<std::string>& arguments)
    {
        nested = true;
        const Outcome outcome = runner.Run(arguments);
        nested = false;
        return outcome;
    }

    ProgramRunner runner;
    std::string image;
    bool nested = false;
};

TEST_F(ProgramWindowTest, OpensTakesInputClosesAndKeepsItsPlace)
{
    Geometry skin, moved;
    Outcome second;
    const Outcome first = RunWithWindow([&](const std::string& window) {
        skin = GeometryOf(window);
        // The first instance has its window: a later one hands its command line over and ends.
        second = RunSecond({"-RETURN_UPDATE_MODE_STATUS"});
        // Nothing focuses a window under a bare X server: pointer input would be dropped.
        Xdo("windowfocus --sync " + window);
        // On the subtitle, away from every button: EXIT would end the run.
        Xdo("mousemove --window " + window + " 200 40 click 1");
        Xdo("type --window " + window + " ab");
        Xdo("key --window " + window + " Tab");
        Xdo("windowmove --sync " + window + " 100 80");
        moved = GeometryOf(window);
        RequestClose(window);
    });
    EXPECT_EQ(first.exitCode, 0) << first.errors;
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_NE(second.errors.find("command line handed over"), std::string::npos) << second.errors;
    EXPECT_EQ(skin, (Geometry{240, 160, 400, 311})) << "the skin's rectangle";
    EXPECT_EQ(moved, (Geometry{100, 80, 400, 311}));
    const std::string profile = ProfilePath();
    ASSERT_FALSE(profile.empty()) << "no placement written";
    EXPECT_NE(profile.find("/state/"), std::string::npos) << profile;
    EXPECT_NE(ReadFile(profile).find("WP="), std::string::npos);

    Geometry restored;
    const Outcome again = RunWithWindow([&](const std::string& window) {
        restored = GeometryOf(window);
        RequestClose(window);
    });
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_EQ(restored, moved) << "the second run opens where the first was left";

    // A record someone cut short is ignored: the skin's place again.
    const std::string section = ReadFile(profile).substr(0, ReadFile(profile).find('\n'));
    runner.Folder().Write(std::filesystem::relative(profile, runner.Folder().Path()).string(),
                          section + "\nWP=2C000000000000000100\n");
    Geometry fallback;
    const Outcome third = RunWithWindow([&](const std::string& window) {
        fallback = GeometryOf(window);
        RequestClose(window);
    });
    EXPECT_EQ(third.exitCode, 0) << third.errors;
    EXPECT_EQ(fallback, skin);
}

// The test hook the black-box tests read: every named control with its path, whether it shows
// through all its ancestors, and its text; nothing at all without the variable.
TEST_F(ProgramWindowTest, StateSnapshotListsNamedControlsOnlyWhenAsked)
{
    const std::string state = runner.Folder().File("state.txt");
    runner.SetVariable("QN_TEST_STATE_FILE", state);
    std::string written;
    const Outcome outcome = RunWithWindow([&](const std::string& window) {
        // Written by a temporary file and a rename: a change in the folder says when to look.
        WaitInFolder(runner.Folder().Path(), [&] { return ReadFile(state).find("buttonExit") != std::string::npos; });
        written = ReadFile(state);
        RequestClose(window);
    });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_NE(written.find("mainControl/buttonExit\t1\tEXIT\n"), std::string::npos) << written;
    // Hidden through its parent, though its own flag is set.
    EXPECT_NE(written.find("mainControl/progressBar/percentSymbolLabel\t0\t%\n"), std::string::npos) << written;
    EXPECT_FALSE(std::filesystem::exists(state + ".tmp"));

    runner.SetVariable("QN_TEST_STATE_FILE", "");
    std::filesystem::remove(state);
    const Outcome unset = RunWithWindow([&](const std::string& window) { RequestClose(window); });
    EXPECT_EQ(unset.exitCode, 0) << unset.errors;
    EXPECT_FALSE(std::filesystem::exists(state));
}

}
