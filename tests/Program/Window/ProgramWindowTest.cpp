// The built updater with its window, under the X server that tools/test starts: it opens the
// skin's window, takes a click and keys, ends with 0 on the window's close request, and keeps
// the window's place for the next run.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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
    Outcome second, quietSecond, missingImage;
    std::string titled, windowId;
    const Outcome first = RunWithWindow([&](const std::string& window) {
        skin = GeometryOf(window);
        windowId = window;
        // The first instance has its window: a later one hands its command line over and ends.
        second = RunSecond({});
        for (const char* quiet : {"-RETURN_UPDATE_MODE_STATUS", "-SILENT", "-silent_if_update_not_needed"}) {
            SCOPED_TRACE(quiet);
            quietSecond = RunSecond({quiet, "-ABSOLUTE_FIRMWARE_FILE_PATH=" + image});
            // It did nothing itself: 0 said "no update needed" or "the image arrived whole".
            EXPECT_EQ(quietSecond.exitCode, 75) << quietSecond.errors;
            EXPECT_NE(quietSecond.errors.find("nothing was done by this run"), std::string::npos)
                << quietSecond.errors;
        }
        // The running window keeps its image: the path was dropped without a word.
        missingImage = RunSecond({"-ABSOLUTE_FIRMWARE_FILE_PATH=/no/such/image.bin"});
        // Its name is a title X clients can read.
        titled = Xdo("search --sync --name Tolvar");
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
    EXPECT_EQ(missingImage.exitCode, 0) << missingImage.errors;
    EXPECT_NE(missingImage.errors.find("the firmware image /no/such/image.bin was not taken up"), std::string::npos)
        << missingImage.errors;
    EXPECT_NE(titled.find(windowId), std::string::npos) << "xdotool search --name Tolvar: \"" << titled << "\"";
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

// A FIFO in the profile's place held the start for ever: no window, no word. A huge profile took
// seconds to read and was written back whole at exit. Anything but a regular file within the
// limit counts as no profile: the window opens at the skin's place, one line says why, and what
// stands there is left as it is.
TEST_F(ProgramWindowTest, AProfileThatIsNoSmallRegularFileIsLeftAsItIs)
{
    namespace fs = std::filesystem;
    // A saved placement away from the skin's, for the large profile to hold.
    Geometry skin;
    RunWithWindow([&](const std::string& window) {
        skin = GeometryOf(window);
        Xdo("windowmove --sync " + window + " 100 80");
        RequestClose(window);
    });
    const std::string profile = ProfilePath();
    ASSERT_FALSE(profile.empty()) << "no placement written";
    const std::string large = ReadFile(profile) + "#" + std::string(64 * 1024, 'x') + "\n";
    const struct {
        const char* what;
        std::function<void()> make;
        const char* says;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(profile.c_str(), 0600), 0); }, "is not a regular file"},
        {"a file past 64 KiB", [&] { std::ofstream(profile) << large; }, "is larger than 64 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(profile);
        c.make();
        const fs::file_type type = fs::symlink_status(profile).type();
        Geometry placed;
        const Outcome outcome = RunWithWindow([&](const std::string& window) {
            placed = GeometryOf(window);
            RequestClose(window);
        });
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
        EXPECT_EQ(placed, skin);
        // Once, though the start reads it and the exit would write it.
        const std::string line = "tolvar-updater: the profile " + profile + " " + c.says +
                                 "; the saved window placement is not used and the file is left as it is\n";
        EXPECT_NE(outcome.errors.find(line), std::string::npos) << outcome.errors;
        EXPECT_EQ(outcome.errors.find("the profile"), outcome.errors.rfind("the profile")) << outcome.errors;
        EXPECT_EQ(fs::symlink_status(profile).type(), type);
        if (type == fs::file_type::regular) {
            EXPECT_TRUE(ReadFile(profile) == large) << "the file was written over";
        }
    }
}

// Pixels of the region that differ from its most common colour: drawn text.
long InkIn(const Image& image, int x0, int y0, int width, int height)
{
    std::map<long, long> counts;
    const auto colour = [&](int x, int y) {
        const unsigned char* p = &image.rgb[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 3];
        return (long(p[0]) << 16) | (long(p[1]) << 8) | long(p[2]);
    };
    for (int y = y0; y < y0 + height && y < image.height; ++y)
        for (int x = x0; x < x0 + width && x < image.width; ++x)
            ++counts[colour(x, y)];
    long total = 0, most = 0;
    for (const auto& [rgb, count] : counts) {
        total += count;
        most = std::max(most, count);
    }
    return total - most;
}

// A desktop whose fonts hold no DejaVu Sans (the skin's face): both renderers open the window
// and draw its texts in the system's font, the match for sans-serif.
TEST_F(ProgramWindowTest, WithoutTheSkinsFaceBothRenderersDrawTheirTextsInTheSystemFont)
{
    const std::string fonts = runner.Folder().Path() + "/fonts";
    std::filesystem::create_directories(fonts);
    for (const char* face : {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"})
        std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/dejavu/") + face, fonts + "/" + face);
    runner.SetVariable("FONTCONFIG_FILE", runner.Folder().Write("fonts.conf", R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>)" + fonts + R"(</dir>
  <cachedir>)" + runner.Folder().Path() + R"(/fontcache</cachedir>
</fontconfig>
)"));
    for (const char* renderer : {"gdi", "opengl"}) {
        SCOPED_TRACE(renderer);
        const bool gl = std::string(renderer) == "opengl";
        runner.SetVariable("QN_RENDERER", gl ? "opengl" : "");
        // Mesa's software rasteriser keeps two blocks past exit (tests/lsan.supp names them);
        // in this run their module is gone by then and the suppression cannot name them.
        if (gl)
            runner.SetVariable("ASAN_OPTIONS", "detect_leaks=0");
        Image shot;
        const Outcome outcome = RunWithWindow([&](const std::string& window) {
            const std::string path = runner.Folder().Path() + "/" + renderer + ".png";
            // The first frame may reach the screen a moment after the window shows.
            for (int attempt = 0; attempt < 50; ++attempt) {
                if (CaptureWindow(window, path) && ReadImage(path, shot) && InkIn(shot, 64, 10, 316, 22) > 50)
                    break;
                usleep(100 * 1000);
            }
            RequestClose(window);
        });
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
        // The title's label: 64, 10, 316 x 22 in the skin.
        EXPECT_GT(InkIn(shot, 64, 10, 316, 22), 50) << "no text drawn";
    }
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

// An X server of the test's own, which the test may end: the display number it chose, or empty.
class OwnXServer {
public:
    // `options` go to Xvfb after the usual ones ("-extension GLX": a display without GL).
    explicit OwnXServer(std::vector<std::string> options = {})
    {
        std::vector<std::string> words{"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        int ready[2];
        if (pipe(ready) != 0)
            return;
        mPid = fork();
        if (mPid == 0) {
            dup2(ready[1], 3);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        char c = 0;
        pollfd wait{ready[0], POLLIN, 0};
        while (poll(&wait, 1, 15000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (!number.empty())
            mDisplay = ":" + number;
    }
    ~OwnXServer() { End(); }
    const std::string& Display() const { return mDisplay; }
    void End()
    {
        if (mPid <= 0)
            return;
        kill(mPid, SIGTERM);
        waitpid(mPid, nullptr, 0);
        mPid = -1;
    }

private:
    pid_t mPid = -1;
    std::string mDisplay;
};

// The X server going away (it ended, or the connection broke) ended the program with Xlib's own
// line and 1, "no keyboard found", in the middle of a transfer. It now says what a signal says
// there, and ends with the code of a run loop that could not go on.
TEST_F(ProgramWindowTest, ALostDisplayDuringATransferSaysTheKeyboardWasLeftInUpdateMode)
{
    OwnXServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "no Xvfb of the test's own";
    const std::string record = runner.Folder().File("record.bin");
    runner.SetKeyboard("mode=update;ack-delay-ms=2000;record=" + record);
    bool sending = false;
    runner.SetOnStarted([&](int pid) {
        for (int i = 0; i < 3000 && !sending; ++i) {
            sending = !ReadFile(record).empty();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The window shows on that server: the display is lost under it.
        const std::string command = "DISPLAY=" + server.Display() +
                                    " timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) +
                                    " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << "no window on " << server.Display();
        server.End();
    });
    const Outcome outcome = runner.Run({"-START_UPDATE_AUTOMATICALLY", "-ABSOLUTE_FIRMWARE_FILE_PATH=" + image},
                                       {{"DISPLAY", server.Display()}});
    ASSERT_TRUE(sending) << "the transfer never started: " << outcome.errors;
    EXPECT_EQ(outcome.exitCode, 70) << outcome.errors;
    EXPECT_NE(outcome.errors.find("the keyboard was left in update mode; run the update again"), std::string::npos)
        << outcome.errors;
    EXPECT_NE(outcome.errors.find("the connection to the display was lost"), std::string::npos) << outcome.errors;
}

// An error that ends the window's run loop ends the program with the start-up failure code and
// the error's line: the window is gone without anything done. The loop's failure was dropped on
// its way to the exit code, which then said 0. Stopped in the middle of a transfer, the program
// also says that the keyboard was left in update mode, as a signal or a lost display makes it say.
TEST_F(ProgramWindowTest, AnErrorThatEndsTheRunLoopEndsTheProgramWith70)
{
    const std::string record = runner.Folder().File("record.bin");
    const std::string trigger = runner.Folder().File("fault");
    struct Case {
        std::string keyboard;
        std::vector<std::string> options;
        bool transfer;
    };
    const Case cases[] = {
        {"version=1.0.9", {}, false},
        {"mode=update;ack-delay-ms=2000;record=" + record, {"-START_UPDATE_AUTOMATICALLY"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyboard);
        std::filesystem::remove(trigger);
        runner.SetKeyboard(c.keyboard);
        runner.SetOnStarted([&](int) {
            // The first block is on its way once the keyboard recorded it.
            for (int i = 0; i < 3000 && c.transfer && ReadFile(record).empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            runner.Folder().Write("fault", "");
        });
        std::vector<std::string> arguments = c.options;
        arguments.push_back("-ABSOLUTE_FIRMWARE_FILE_PATH=" + image);
        const Outcome outcome = runner.Run(arguments, {{"QN_TEST_RUN_LOOP_FAULT", trigger}});
        EXPECT_EQ(outcome.exitCode, 70) << outcome.errors;
        EXPECT_NE(outcome.errors.find("QN_TEST_RUN_LOOP_FAULT: the run loop ends here"), std::string::npos)
            << outcome.errors;
        EXPECT_EQ(outcome.errors.find("the keyboard was left in update mode") != std::string::npos, c.transfer)
            << outcome.errors;
    }
}

// A display without GL refused the OpenGL renderer's window before any renderer was made, and
// the start-up box said only "problems during startup". The renderer's own box for a context that
// cannot be made says it now, and stderr names the failure and the variable that asked for GL.
TEST_F(ProgramWindowTest, TheGLRendererOnADisplayWithoutGLShowsTheGLErrorBox)
{
    OwnXServer server({"-extension", "GLX"});
    if (server.Display().empty())
        GTEST_SKIP() << "no Xvfb of the test's own";
    runner.SetVariable("QN_RENDERER", "opengl");
    const Outcome outcome = runner.Run({"-ABSOLUTE_FIRMWARE_FILE_PATH=" + image}, {{"DISPLAY", server.Display()}});
    EXPECT_EQ(outcome.exitCode, 70) << outcome.errors;
    EXPECT_NE(outcome.errors.find("OpenGL Error: wglCreateContext failed.Updating your video card driver, with the "
                                  "latest driver from the manufacturer of your video card, may solve this issue.\n"),
              std::string::npos)
        << outcome.errors;
    EXPECT_NE(outcome.errors.find("QN_RENDERER=opengl"), std::string::npos) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("problems during startup"), std::string::npos) << outcome.errors;

    // The line is written before the box is up, not once the user has answered it: a signal
    // while the box waits (the stand-in box sends it) lost the line.
    std::filesystem::create_directories(runner.Folder().File("bin"));
    const std::string tool =
        runner.Folder().Write("bin/zenity", "#!/bin/sh\nkill -TERM \"$PPID\"\nexec sleep 60\n");
    chmod(tool.c_str(), 0755);
    const char* path = std::getenv("PATH");
    runner.SetVariable("PATH", runner.Folder().File("bin") + ":" + (path ? path : "/usr/bin:/bin"));
    runner.SetVariable("QN_NONINTERACTIVE", "");
    const Outcome signalled = runner.Run({"-ABSOLUTE_FIRMWARE_FILE_PATH=" + image}, {{"DISPLAY", server.Display()}});
    EXPECT_EQ(signalled.signal, SIGTERM) << signalled.errors;
    EXPECT_EQ(signalled.errors.find("OpenGL Error"), std::string::npos) << "the box was printed, not shown";
    EXPECT_NE(signalled.errors.find("the display offers no OpenGL window"), std::string::npos) << signalled.errors;
}

}
