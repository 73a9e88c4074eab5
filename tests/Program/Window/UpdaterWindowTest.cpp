// The updater as a person uses it, under the X server that tools/test starts: the program runs
// against the simulated keyboard, the test clicks its buttons where the skin puts them, plays the
// user's hands through the keyboard's control FIFO, and reads the window through the program's
// test state snapshot (which controls show, with which texts). Every key state is kept as a
// screenshot under <build>/artifacts/window/; a few are compared with the goldens beside this
// file (QN_UPDATE_GOLDEN=1 rewrites them), those of the GL renderer named "gl-".
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Program/ProgramRunner.h"
#include "Program/Window/WindowDriver.h"
#include "support/ProcessEnded.h"

namespace {

using QNTest::HasEnded;

using namespace ProgramTest;
using namespace std::chrono_literals;

// A display takes this long at most, a transfer and a probe of a silent keyboard included, under
// the sanitizers.
constexpr std::chrono::milliseconds kDisplayWait = 30s;
// A click that changed nothing by then is taken as missed (a probe blocks the window up to 2 s).
constexpr std::chrono::milliseconds kClickAgainAfter = 5s;
// How long an asked exit may take before it is asked again.
constexpr std::chrono::milliseconds kAskAgainAfter = 3s;
// 24 blocks of 512 bytes; the keyboard holds its answers while the test looks at the transfer.
constexpr std::size_t kImageBytes = 24 * 512;
// Screenshots may differ from their goldens by this much, for text drawn by another font build.
constexpr int kChannelTolerance = 40;
constexpr double kDifferingFraction = 0.005;

// Button centres in the window, from the skin's placements (App_Skins.xml).
struct Spot {
    const char* button;
    int x, y;
};
constexpr Spot kButtons[] = {
    {"buttonExit", 72, 279},
    {"buttonManualDeviceHasUpdatedRescanButton", 224, 279},
    {"buttonReinitialize", 328, 279},
    {"buttonUpdateFirmware", 301, 279},
    {"buttonScanForDevice", 301, 279},
    {"buttonManualDeviceReadyForUpdateButton", 328, 279},
};

// Where the skin puts text (App_Skins.xml): the labels' boxes and the buttons' captions (a button
// without the sprite edges around its caption). The GL window is compared with the 2D window's
// goldens outside these, for its text comes from FreeType, not from the 2D renderer's fonts.
struct Box {
    int x, y, width, height;
};
constexpr Box kTextBoxes[] = {
    {64, 10, 316, 22},  {64, 31, 316, 16},                     // title, subtitle
    {24, 64, 352, 18},  {24, 82, 352, 18},                     // the versions
    {24, 106, 352, 48}, {24, 160, 352, 48}, {24, 210, 352, 18}, // messages, the progress texts
    {32, 269, 80, 20},  {184, 269, 80, 20}, {288, 269, 80, 20}, {234, 269, 134, 20}, // captions
};

// The controls the updater shows and hides; a display lists those that show, all others are hidden.
const char* const kDisplayControls[] = {
    "labelFileFirmwareVersion",      "labelDeviceFirmwareVersion",
    "labelDeviceInformation",        "labelFirmwareFileInformation",
    "labelUpdateProcessInformation", "labelDeviceCannotUpdateError",
    "progressBar",                   "buttonExit",
    "buttonManualDeviceHasUpdatedRescanButton", "buttonReinitialize",
    "buttonUpdateFirmware",          "buttonScanForDevice",
    "buttonManualDeviceReadyForUpdateButton",
};

struct Shown {
    std::string control;
    std::optional<std::string> text; // checked exactly when given
};

struct DisplayState {
    DisplayState(std::string state, std::vector<Shown> parts) : name(std::move(state)), shown(std::move(parts)) {}

    std::string name;
    std::vector<Shown> shown;
    // More that must hold, with what it means for messages.
    std::function<bool(const StateSnapshot&)> also;
    std::string alsoMeans;
};

const std::string kFileVersion = "Update Firmware Version: 1.0.9";
const std::string kTwoBlanks = "  ";
const std::string kReady = "Click the \"UPDATE FIRMWARE\" button to start the update process.";
const std::string kTurnOnInUpdateMode = "Turn the device off. Hold the highest G,A,B keys on the device and turn "
                                        "the device on then press the \"NEXT\" button.";
const std::string kInProgress = "Firmware update in progress. Do not disconnect Tolvar.";
const std::string kTurnOffAndOn = "Turn your Tolvar off and then turn your Tolvar on.";
const std::string kSucceeded =
    "Your Tolvar has been successfully updated. You may now close this application.";
const std::string kAborted = "Update aborted.";
const std::string kUpToDate = "The Tolvar device is up to date. An update is not needed.";
const std::string kNoKeyboard =
    "Tolvar device not found.\nPlug in Tolvar and click the \"SCAN FOR DEVICE\" button.";
const std::string kImageMissing = "The firmware update file is missing or invalid.";
// A refused close, as a box prints where boxes are printed (the tests run with QN_NONINTERACTIVE).
const std::string kExitRefusedBox = "Update in Progress: A firmware update is in progress. Please wait until it has "
                                    "finished before closing this application.\n";
const std::string kNoReason = "The device can not be updated because of an unknown error.   Press the \"RESTART\" "
                              "button to attempt restart the update process.";
const std::string kDeviceAccess = "The update has failed because the device can not be accessed. Unplug and replug "
                                  "in the device and press \"RESTART\"";

std::string DeviceVersion(const std::string& version)
{
    return "Device Firmware Version: " + version;
}

DisplayState Ready(const std::string& version)
{
    return {"ready",
            {{"labelDeviceInformation", kTwoBlanks},
             {"labelFileFirmwareVersion", kFileVersion},
             {"labelDeviceFirmwareVersion", DeviceVersion(version)},
             {"labelUpdateProcessInformation", kReady},
             {"buttonUpdateFirmware", {}},
             {"buttonExit", {}}}};
}

// A keyboard in update mode has no version to show.
DisplayState ReadyInUpdateMode()
{
    return {"ready-in-update-mode",
            {{"labelDeviceInformation", kTwoBlanks},
             {"labelFileFirmwareVersion", kFileVersion},
             {"labelUpdateProcessInformation", kReady},
             {"buttonUpdateFirmware", {}},
             {"buttonExit", {}}}};
}

DisplayState TurnOnInUpdateMode()
{
    return {"turn-on-in-update-mode",
            {{"labelDeviceInformation", kTwoBlanks},
             {"labelFileFirmwareVersion", kFileVersion},
             {"labelUpdateProcessInformation", kTurnOnInUpdateMode},
             {"buttonManualDeviceReadyForUpdateButton", {}},
             {"buttonExit", {}}}};
}

// NEXT found no keyboard in update mode: the instruction stays, and the window says so.
DisplayState NotYetInUpdateMode()
{
    DisplayState state = TurnOnInUpdateMode();
    state.name = "not-yet-in-update-mode";
    state.shown.push_back({"labelDeviceCannotUpdateError", std::string("Tolvar device not found in update mode.")});
    return state;
}

// No EXIT while the keyboard is written.
DisplayState Sending()
{
    return {"sending",
            {{"labelFileFirmwareVersion", kFileVersion},
             {"labelUpdateProcessInformation", kInProgress},
             {"progressBar", {}}}};
}

// Some blocks in: the bar has moved.
DisplayState SendingUnderWay()
{
    DisplayState state = Sending();
    state.name = "sending-under-way";
    state.also = [](const StateSnapshot& snapshot) {
        const auto percent = snapshot.find("percentCompleteLabel");
        return percent != snapshot.end() && percent->second.shown && std::atoi(percent->second.text.c_str()) > 0;
    };
    state.alsoMeans = "a percentage above 0";
    return state;
}

// More blocks in, later: the bar estimates the time left.
DisplayState SendingWithEstimate()
{
    DisplayState state = Sending();
    state.name = "sending-with-estimate";
    state.also = [](const StateSnapshot& snapshot) {
        const auto percent = snapshot.find("percentCompleteLabel");
        const auto left = snapshot.find("timeRemainingLabel");
        return percent != snapshot.end() && left != snapshot.end() && percent->second.shown &&
               std::atoi(percent->second.text.c_str()) > 0 && left->second.shown &&
               left->second.text.find("Remaining") != std::string::npos;
    };
    state.alsoMeans = "a percentage above 0 and the time remaining shown";
    return state;
}

DisplayState TurnOffAndOn()
{
    return {"turn-off-and-on",
            {{"labelFileFirmwareVersion", kFileVersion},
             {"labelUpdateProcessInformation", kTurnOffAndOn},
             {"buttonManualDeviceHasUpdatedRescanButton", {}},
             {"buttonExit", {}}}};
}

DisplayState Succeeded()
{
    return {"success",
            {{"labelFileFirmwareVersion", kFileVersion},
             {"labelDeviceFirmwareVersion", DeviceVersion("1.0.9")},
             {"labelUpdateProcessInformation", kSucceeded},
             {"buttonExit", {}}}};
}

DisplayState UpToDate()
{
    return {"up-to-date",
            {{"labelFileFirmwareVersion", kFileVersion},
             {"labelDeviceFirmwareVersion", DeviceVersion("1.0.9")},
             {"labelDeviceCannotUpdateError", kUpToDate},
             {"buttonExit", {}}}};
}

const std::string kNotResponding = "Your Tolvar is not responding after an update. The success of the update is "
                                   "unknown. Unplug and replug in the device and press \"RESTART\"";

// NEXT after a transfer found no keyboard back in normal mode: RESTART, and NEXT for another look.
DisplayState NotResponding()
{
    return {"not-responding",
            {{"labelFileFirmwareVersion", kFileVersion},
             {"labelUpdateProcessInformation", kNotResponding},
             {"buttonManualDeviceHasUpdatedRescanButton", {}},
             {"buttonReinitialize", {}},
             {"buttonExit", {}}}};
}

DisplayState NoKeyboard()
{
    return {"no-keyboard",
            {{"labelDeviceInformation", kNoKeyboard},
             {"labelFileFirmwareVersion", kFileVersion},
             {"buttonScanForDevice", {}},
             {"buttonExit", {}}}};
}

DisplayState ImageMissing()
{
    return {"image-missing", {{"labelFirmwareFileInformation", kImageMissing}, {"buttonExit", {}}}};
}

DisplayState Aborted()
{
    return {"aborted",
            {{"labelFileFirmwareVersion", kFileVersion},
             {"labelUpdateProcessInformation", kAborted},
             {"buttonReinitialize", {}},
             {"buttonExit", {}}}};
}

// The file label shows its blank text with the reason.
DisplayState Failed(const std::string& name, const std::string& reason)
{
    return {name,
            {{"labelFileFirmwareVersion", kFileVersion},
             {"labelFirmwareFileInformation", "   "},
             {"labelDeviceCannotUpdateError", reason},
             {"buttonReinitialize", {}},
             {"buttonExit", {}}}};
}

// Empty when the snapshot shows the display; else what differs.
std::string Mismatch(const DisplayState& display, const StateSnapshot& snapshot)
{
    if (snapshot.empty())
        return "no snapshot written yet";
    std::ostringstream out;
    for (const char* control : kDisplayControls) {
        const auto found = snapshot.find(control);
        if (found == snapshot.end()) {
            out << control << " missing; ";
            continue;
        }
        const Shown* expected = nullptr;
        for (const Shown& each : display.shown)
            if (each.control == control)
                expected = &each;
        if (found->second.shown != (expected != nullptr))
            out << control << (expected ? " hidden; " : " shown; ");
        else if (expected && expected->text && found->second.text != *expected->text)
            out << control << " reads \"" << found->second.text << "\", not \"" << *expected->text << "\"; ";
    }
    if (out.tellp() == 0 && display.also && !display.also(snapshot))
        out << "not yet " << display.alsoMeans;
    return out.str();
}

// One run of the program: its window, its snapshot and its keyboard's control FIFO.
class Session {
public:
    Session(std::string caseName, int pid, std::string window, std::string statePath, std::string controlPath)
        : mCase(std::move(caseName)), mPid(pid), mWindow(std::move(window)), mStatePath(std::move(statePath)),
          mControlPath(std::move(controlPath))
    {
    }

    // Waits until the window shows `display`, then keeps a screenshot of it.
    bool WaitFor(const DisplayState& display)
    {
        std::string mismatch;
        StateSnapshot snapshot;
        if (Reached(display, kDisplayWait, mismatch, snapshot))
            return true;
        Fail(display, mismatch, snapshot);
        return false;
    }

    // A click right after the user's hands: the keyboard takes a moment to show its new ports,
    // and a click before it does changes nothing, so the user clicks again, as a person would.
    bool ClickUntil(const std::string& button, const DisplayState& display)
    {
        std::string mismatch;
        StateSnapshot snapshot;
        const auto end = std::chrono::steady_clock::now() + kDisplayWait;
        while (std::chrono::steady_clock::now() < end && !HasEnded(mPid)) {
            Click(button);
            if (Reached(display, kClickAgainAfter, mismatch, snapshot))
                return true;
        }
        Fail(display, mismatch, snapshot);
        return false;
    }

    // Where the skin puts it, whether it shows or not; the pointer then leaves the window so that
    // no button is drawn hovered in a screenshot.
    void Click(const std::string& button)
    {
        for (const Spot& spot : kButtons) {
            if (button != spot.button)
                continue;
            Xdo("mousemove --window " + mWindow + " " + std::to_string(spot.x) + " " + std::to_string(spot.y) +
                " click 1");
            Xdo("mousemove 1279 1023");
            return;
        }
        ADD_FAILURE() << "no place known for " << button;
    }

    // The user's hands on the keyboard: "power-cycle normal", "power-cycle update", "unplug".
    void Hands(const std::string& line)
    {
        std::string error;
        EXPECT_TRUE(TellKeyboard(mControlPath, line, error)) << error;
    }

    // The test's word to a keyboard started with "answers=hold": `count` answers go (held ones
    // first), or with no count all of them and every later one; then the window is to show `display`.
    bool ReleaseAnswersUntil(const DisplayState& display, std::optional<int> count = std::nullopt)
    {
        Hands(count ? "release-answers " + std::to_string(*count) : "release-answers");
        return WaitFor(display);
    }

    // A key pressed with the keyboard's focus where it is.
    void Key(const std::string& key) { Xdo("key --window " + mWindow + " " + key); }
    const std::string& Window() const { return mWindow; }
    int Pid() const { return mPid; }
    void RequestClose() { ProgramTest::RequestClose(mWindow); }
    bool Ended() const { return HasEnded(mPid); }

    // EXIT, clicked again until the program has ended, as ClickUntil clicks: a probe of the
    // keyboard can hold the window for a while, and a click meanwhile is not taken. The test fails
    // and ends the program when it does not end.
    void Exit() { EndBy([this] { Click("buttonExit"); }); }
    // The same with the close box.
    void Close() { EndBy([this] { RequestClose(); }); }

    // After EXIT: the program ends on its own, or the test fails and ends it.
    void WaitForEnd()
    {
        const auto end = std::chrono::steady_clock::now() + kDisplayWait;
        while (!HasEnded(mPid) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        if (!HasEnded(mPid)) {
            ADD_FAILURE() << mCase << ": the program did not end";
            kill(mPid, SIGKILL);
        }
    }

    // The window as X has it; the path. `settled`: once two captures agree, as the snapshot is
    // written just before its frame is put on screen. A moving display (the transfer) is taken at
    // once instead, while it still shows.
    std::string Capture(const std::string& state, bool settled = false)
    {
        const std::filesystem::path folder = QN_ARTIFACTS_DIR "/window";
        std::filesystem::create_directories(folder);
        const std::string path = (folder / (mCase + "-" + state + ".png")).string();
        Image last, now;
        for (int i = 0; i < 20; ++i) {
            if (!CaptureWindow(mWindow, path) || !settled || !ReadImage(path, now) || now.rgb == last.rgb)
                break;
            last = std::move(now);
            std::this_thread::sleep_for(50ms);
        }
        std::cout << "[ screenshot ] " << path << std::endl;
        return path;
    }

    // Compares the screenshot of the state just reached with its golden. A frame drawn in software
    // on a busy machine can reach the screen well after the state did (two captures of a window
    // not yet drawn agree too), so a capture that differs is taken again for a while.
    void MatchGolden(const std::string& state)
    {
        std::string artifact = Capture(state, true);
        const std::filesystem::path golden = std::filesystem::path(QN_GOLDEN_DIR) / (state + ".png");
        const char* update = std::getenv("QN_UPDATE_GOLDEN");
        if (update && std::string(update) == "1") {
            std::filesystem::copy_file(artifact, golden, std::filesystem::copy_options::overwrite_existing);
            std::cout << "[ golden     ] rewrote " << golden.string() << std::endl;
            return;
        }
        Image expected, actual;
        ASSERT_TRUE(ReadImage(golden.string(), expected))
            << "no golden " << golden.string() << " (run once with QN_UPDATE_GOLDEN=1 and look at it)";
        ASSERT_TRUE(ReadImage(artifact, actual)) << artifact;
        Image marked;
        ImageDifference difference = CompareImages(expected, actual, kChannelTolerance, &marked);
        for (const auto until = std::chrono::steady_clock::now() + 10s;
             difference.fraction > kDifferingFraction && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(100ms);
            artifact = Capture(state, true);
            ASSERT_TRUE(ReadImage(artifact, actual)) << artifact;
            difference = CompareImages(expected, actual, kChannelTolerance, &marked);
        }
        ASSERT_TRUE(difference.sameSize) << artifact << " is " << actual.width << "x" << actual.height << ", "
                                         << golden.string() << " " << expected.width << "x" << expected.height;
        if (difference.fraction <= kDifferingFraction)
            return;
        const std::string diffPath = artifact.substr(0, artifact.size() - 4) + "-diff.png";
        WriteImage(diffPath, marked);
        ADD_FAILURE() << mCase << ": " << state << " differs from its golden in " << difference.differing
                      << " pixels (" << difference.fraction * 100 << " %); see " << artifact << " and " << diffPath;
    }

    // Compares the screenshot of the state just reached (kept as "gl-" + state) with the 2D
    // window's golden of that state, text masked: what the GL renderer draws of the skin (images,
    // fills, strokes, the sprites of the buttons) must look as the 2D renderer draws it.
    void MatchFlatGoldenWithoutText(const std::string& state)
    {
        const std::filesystem::path golden = std::filesystem::path(QN_GOLDEN_DIR) / (state + ".png");
        Image expected, actual;
        ASSERT_TRUE(ReadImage(golden.string(), expected)) << "no golden " << golden.string();
        MaskText(expected);
        Image marked;
        ImageDifference difference;
        std::string artifact;
        for (const auto until = std::chrono::steady_clock::now() + 10s;;) {
            artifact = Capture("gl-" + state, true);
            ASSERT_TRUE(ReadImage(artifact, actual)) << artifact;
            MaskText(actual);
            difference = CompareImages(expected, actual, kChannelTolerance, &marked);
            if (difference.differing <= kMaskedDifferingPixels || std::chrono::steady_clock::now() >= until)
                break;
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(difference.sameSize) << artifact << " is " << actual.width << "x" << actual.height << ", "
                                         << golden.string() << " " << expected.width << "x" << expected.height;
        std::cout << "[ compared   ] " << state << " on GL with the 2D golden, text masked: " << difference.differing
                  << " pixels differ" << std::endl;
        if (difference.differing <= kMaskedDifferingPixels)
            return;
        const std::string diffPath = artifact.substr(0, artifact.size() - 4) + "-diff.png";
        WriteImage(diffPath, marked);
        ADD_FAILURE() << mCase << ": " << state << " on GL differs from the 2D golden, text masked, in "
                      << difference.differing << " pixels; see " << artifact << " and " << diffPath;
    }

private:
    void EndBy(const std::function<void()>& ask)
    {
        const auto end = std::chrono::steady_clock::now() + kDisplayWait;
        while (!HasEnded(mPid) && std::chrono::steady_clock::now() < end) {
            ask();
            const auto again = std::chrono::steady_clock::now() + kAskAgainAfter;
            while (!HasEnded(mPid) && std::chrono::steady_clock::now() < again)
                std::this_thread::sleep_for(20ms);
        }
        WaitForEnd();
    }

    // Outside the window's text no pixel may differ by more than the tolerance but a few at the
    // edges of stretched images, which the two renderers filter each in their own way.
    static constexpr long kMaskedDifferingPixels = 40;

    static void MaskText(Image& image)
    {
        for (const Box& box : kTextBoxes)
            for (int y = box.y; y < std::min(box.y + box.height, image.height); ++y)
                for (int x = box.x; x < std::min(box.x + box.width, image.width); ++x)
                    for (int c = 0; c < 3; ++c)
                        image.rgb[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 3 + std::size_t(c)] =
                            c == 1 ? 0 : 255;
    }

    bool Reached(const DisplayState& display, std::chrono::milliseconds wait, std::string& mismatch,
                 StateSnapshot& snapshot)
    {
        // The snapshot is written by a temporary file and a rename: a change in its folder says
        // when to look again.
        bool shown = false;
        WaitInFolder(
            std::filesystem::path(mStatePath).parent_path().string(),
            [&] {
                snapshot = ReadStateSnapshot(mStatePath);
                mismatch = Mismatch(display, snapshot);
                shown = mismatch.empty();
                return shown || HasEnded(mPid);
            },
            wait);
        if (shown)
            Capture(display.name);
        return shown;
    }

    void Fail(const DisplayState& display, const std::string& mismatch, const StateSnapshot& snapshot)
    {
        ADD_FAILURE() << mCase << ": the window never showed \"" << display.name << "\": " << mismatch
                      << "\nlast snapshot:\n"
                      << DescribeSnapshot(snapshot) << (HasEnded(mPid) ? "(the program has ended)\n" : "")
                      << "screenshot: " << Capture(display.name + "-not-reached");
    }

    std::string mCase;
    int mPid;
    std::string mWindow;
    std::string mStatePath;
    std::string mControlPath;
};

std::string MakeImage()
{
    std::string bytes(kImageBytes, '\0');
    unsigned state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 16);
    }
    return bytes;
}

class UpdaterWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X server";
        runner.SetVariable("DISPLAY", display);
        image = runner.Folder().Write("image.bin", MakeImage());
    }

    // Runs the program with `keyboard` (QN_SIM_KEYBOARD, the control FIFO added) and `arguments`
    // (the test's image unless they name one); `act` gets the session once the window shows.
    Outcome Run(const std::string& caseName, const std::string& keyboard, std::vector<std::string> arguments,
                const std::function<void(Session&)>& act, const std::map<std::string, std::string>& variables = {})
    {
        const std::string statePath = runner.Folder().File(caseName + "-state.txt");
        const std::string controlPath = runner.Folder().File(caseName + "-control");
        runner.SetKeyboard(keyboard + ";control=" + controlPath);
        runner.SetVariable("QN_TEST_STATE_FILE", statePath);
        if (arguments.empty())
            arguments.push_back("-ABSOLUTE_FIRMWARE_FILE_PATH=" + image);
        runner.SetOnStarted([&](int pid) {
            std::istringstream found(Xdo("search --sync --onlyvisible --pid " + std::to_string(pid)));
            std::string window;
            found >> window;
            if (window.empty()) {
                ADD_FAILURE() << caseName << ": no window";
                kill(pid, SIGKILL);
                return;
            }
            // Nothing focuses a window under a bare X server: pointer input would be dropped.
            Xdo("windowfocus --sync " + window);
            Session session(caseName, pid, window, statePath, controlPath);
            act(session);
            // A failed step leaves the program waiting for what will not come.
            if (HasFailure() && !session.Ended())
                kill(pid, SIGKILL);
        });
        return runner.Run(arguments, variables);
    }

    std::string Record(const std::string& caseName) const { return runner.Folder().File(caseName + "-record.bin"); }

    // What the keyboard recorded is the test's image, byte for byte.
    void ExpectImageReceived(const std::string& record) const
    {
        const std::string received = ReadFile(record);
        EXPECT_TRUE(received == ReadFile(image))
            << "the keyboard received " << received.size() << " bytes, not the " << kImageBytes << " of the image";
    }

    ProgramRunner runner;
    std::string image;
};

// What the window shows once the start-up notifications are in: only the controls of that state
// (a button left over from another state would offer what cannot be done), and EXIT ends the run.
TEST_F(UpdaterWindowTest, StartDisplaysEndWithExit)
{
    struct Case {
        const char* name;
        const char* keyboard;
        std::vector<std::string> arguments; // empty: the test's image
        DisplayState display;
        bool golden;
    };
    // An image no keyboard can take is judged at start as a missing one is: offered, it let the
    // user put the keyboard into update mode and only then failed, leaving it there.
    const std::string empty = runner.Folder().Write("empty.bin", "");
    const std::string huge = runner.Folder().Write("huge.bin", "");
    std::filesystem::resize_file(huge, 16 * 1024 * 1024 + 1);
    const Case cases[] = {
        {"up-to-date", "version=1.0.9", {}, UpToDate(), true},
        {"image-missing", "version=1.0.8", {"-ABSOLUTE_FIRMWARE_FILE_PATH=/nonexistent/image.bin"}, ImageMissing(),
         false},
        {"image-empty", "version=1.0.8", {"-ABSOLUTE_FIRMWARE_FILE_PATH=" + empty}, ImageMissing(), false},
        {"image-too-large", "version=1.0.8", {"-ABSOLUTE_FIRMWARE_FILE_PATH=" + huge}, ImageMissing(), false},
        // What an interrupted run leaves behind: the window showed no text at all.
        {"update-mode-image-missing", "mode=update", {"-ABSOLUTE_FIRMWARE_FILE_PATH=/nonexistent/image.bin"},
         ImageMissing(), false},
        {"update-mode-image-empty", "mode=update", {"-ABSOLUTE_FIRMWARE_FILE_PATH=" + empty}, ImageMissing(), false},
        {"update-mode-image-too-large", "mode=update", {"-ABSOLUTE_FIRMWARE_FILE_PATH=" + huge}, ImageMissing(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Run(c.name, c.keyboard, c.arguments, [&](Session& session) {
            if (!session.WaitFor(c.display))
                return;
            if (c.golden)
                session.MatchGolden(c.display.name);
            session.Exit();
        });
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    }
}

// Nothing plugged in: the plea to plug in and scan; a scan after the keyboard is switched on finds it.
TEST_F(UpdaterWindowTest, AbsentKeyboardIsFoundByScanOncePluggedIn)
{
    const Outcome outcome = Run("absent", "mode=absent", {}, [&](Session& session) {
        if (!session.WaitFor(NoKeyboard()))
            return;
        session.MatchGolden("no-keyboard");
        session.Hands("power-cycle normal");
        if (!session.ClickUntil("buttonScanForDevice", Ready("1.0.8")))
            return;
        session.Close();
    });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
}

// The same window on the GL renderer (type 0): fixed-function GL draws the skin, and the text
// comes from FreeType through the glyph atlases. Its goldens are its own (its text is not the 2D
// renderer's) and are held to the same text tolerance: a glyph drawn off its place, from the
// wrong atlas rows or in the wrong colour differs by far more.
TEST_F(UpdaterWindowTest, TheGLRendererDrawsTheWindowLikeItsGoldens)
{
    runner.SetVariable("QN_RENDERER", "opengl");
    runner.SetVariable("LIBGL_ALWAYS_SOFTWARE", "1"); // the goldens are Mesa's software rasteriser's
    // Mesa's software rasteriser leaves 112 bytes in LLVM, which it has unloaded again by the time
    // the leak check runs, so no suppression can name it; the GL renderer's own leaks are checked
    // by its tests in-process.
    runner.SetVariable("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0:strict_string_checks=1");
    const Outcome outcome = Run("opengl", "mode=absent", {}, [&](Session& session) {
        if (!session.WaitFor(NoKeyboard()))
            return;
        session.MatchGolden("gl-no-keyboard");
        session.Hands("power-cycle normal");
        if (!session.ClickUntil("buttonScanForDevice", Ready("1.0.8")))
            return;
        session.MatchGolden("gl-ready");
        session.Exit();
    });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
}

// The GL window looks as the 2D window does, text aside, in every state that has a 2D golden:
// a stroke at half strength, an image drawn from the wrong part of its texture or a fill out of
// place shows here, while goldens the GL renderer made itself would have kept the fault.
TEST_F(UpdaterWindowTest, TheGLWindowLooksLikeThe2DWindowWithoutItsText)
{
    runner.SetVariable("QN_RENDERER", "opengl");
    runner.SetVariable("LIBGL_ALWAYS_SOFTWARE", "1");
    // As for the GL goldens above: Mesa's leak in LLVM cannot be suppressed by name.
    runner.SetVariable("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0:strict_string_checks=1");
    struct Case {
        const char* name;
        std::string keyboard;
        std::function<void(Session&)> act; // through the states; the test ends the program after
    };
    const Case cases[] = {
        {"gl-flow", "mode=absent",
         [](Session& session) {
             if (!session.WaitFor(NoKeyboard()))
                 return;
             session.MatchFlatGoldenWithoutText("no-keyboard");
             session.Hands("power-cycle normal");
             if (!session.ClickUntil("buttonScanForDevice", Ready("1.0.8")))
                 return;
             session.MatchFlatGoldenWithoutText("ready");
             session.Click("buttonUpdateFirmware");
             if (!session.WaitFor(TurnOnInUpdateMode()))
                 return;
             session.Hands("power-cycle update");
             if (!session.ClickUntil("buttonManualDeviceReadyForUpdateButton", TurnOffAndOn()))
                 return;
             session.Hands("power-cycle normal");
             if (!session.ClickUntil("buttonManualDeviceHasUpdatedRescanButton", Succeeded()))
                 return;
             session.MatchFlatGoldenWithoutText("success");
         }},
        {"gl-up-to-date", "version=1.0.9",
         [](Session& session) {
             if (session.WaitFor(UpToDate()))
                 session.MatchFlatGoldenWithoutText("up-to-date");
         }},
        {"gl-abort", "mode=update;fault=abort-after:3",
         [](Session& session) {
             if (!session.WaitFor(ReadyInUpdateMode()))
                 return;
             session.Click("buttonUpdateFirmware");
             if (session.WaitFor(Aborted()))
                 session.MatchFlatGoldenWithoutText("aborted");
         }},
        {"gl-stops-answering", "mode=update;fault=stop-after:3",
         [](Session& session) {
             if (!session.WaitFor(ReadyInUpdateMode()))
                 return;
             session.Click("buttonUpdateFirmware");
             if (session.WaitFor(Failed("device-access-failure", kDeviceAccess)))
                 session.MatchFlatGoldenWithoutText("device-access-failure");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Run(c.name, c.keyboard, {}, [&](Session& session) {
            c.act(session);
            if (HasFailure())
                return;
            session.Close();
        });
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    }
}

// A 1.0.8 keyboard in normal mode: the restart instruction, the transfer after the user restarts it
// in update mode, the power-cycle instruction, and the new version once it is back.
TEST_F(UpdaterWindowTest, FullFlowFromNormalModeToSuccess)
{
    const std::string record = Record("full-flow");
    const Outcome outcome =
        Run("full-flow", "version=1.0.8;answers=hold;record=" + record, {}, [&](Session& session) {
            if (!session.WaitFor(Ready("1.0.8")))
                return;
            session.MatchGolden("ready");
            session.Click("buttonUpdateFirmware");
            if (!session.WaitFor(TurnOnInUpdateMode()))
                return;
            session.Hands("power-cycle update");
            if (!session.ClickUntil("buttonManualDeviceReadyForUpdateButton", Sending()))
                return;
            if (!session.ReleaseAnswersUntil(TurnOffAndOn()))
                return;
            session.Hands("power-cycle normal");
            if (!session.ClickUntil("buttonManualDeviceHasUpdatedRescanButton", Succeeded()))
                return;
            session.MatchGolden("success");
            session.Exit();
        });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    ExpectImageReceived(record);
}

// Neither the close box nor EXIT's place ends the program while the keyboard is written; the
// transfer goes on to its end, and EXIT works again once the keyboard is back.
TEST_F(UpdaterWindowTest, UpdateModeAtStartSendsAtOnceAndExitWaitsForTheEnd)
{
    const std::string record = Record("update-mode");
    const Outcome outcome =
        Run("update-mode", "mode=update;answers=hold;record=" + record, {}, [&](Session& session) {
            if (!session.WaitFor(ReadyInUpdateMode()))
                return;
            session.Click("buttonUpdateFirmware");
            if (!session.WaitFor(Sending()))
                return;
            session.RequestClose();
            session.Click("buttonExit");
            // The start pair's acknowledge and the first block's: two blocks are out.
            if (!session.ReleaseAnswersUntil(SendingUnderWay(), 2))
                return;
            if (!session.ReleaseAnswersUntil(SendingWithEstimate(), 1))
                return;
            if (!session.ReleaseAnswersUntil(TurnOffAndOn()))
                return;
            session.Hands("power-cycle normal");
            if (!session.ClickUntil("buttonManualDeviceHasUpdatedRescanButton", Succeeded()))
                return;
            session.Exit();
        });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    // The close box's refusal says why, once (EXIT was hidden: its click is no request).
    const std::size_t box = outcome.errors.find(kExitRefusedBox);
    EXPECT_NE(box, std::string::npos) << outcome.errors;
    EXPECT_EQ(outcome.errors.find(kExitRefusedBox, box + 1), std::string::npos) << outcome.errors;
    ExpectImageReceived(record);
}

// The refused close's box belongs to the window: the desktop's zenity shows it transient for the
// window, and it goes within a second of the transfer's end (it stayed over the next instruction).
TEST_F(UpdaterWindowTest, TheRefusedClosesBoxBelongsToTheWindowAndGoesWithTheTransfer)
{
    if (std::system("command -v zenity >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no zenity";
    runner.SetVariable("QN_NONINTERACTIVE", "");
    // The desktop's tool draws its icons by the system's MIME database, which it finds there.
    runner.SetVariable("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    const Outcome outcome = Run("box-owner", "mode=update;answers=hold", {}, [&](Session& session) {
        if (!session.WaitFor(ReadyInUpdateMode()))
            return;
        session.Click("buttonUpdateFirmware");
        if (!session.WaitFor(Sending()))
            return;
        session.RequestClose();
        std::istringstream found(Xdo("search --sync --onlyvisible --name '^Update in Progress$'"));
        std::string box;
        found >> box;
        ASSERT_FALSE(box.empty()) << "no box for the refused close";
        EXPECT_EQ(TransientFor(box), session.Window());
        if (!session.ReleaseAnswersUntil(TurnOffAndOn()))
            return;
        const auto end = std::chrono::steady_clock::now() + 1s;
        while (Xdo("search --onlyvisible --name '^Update in Progress$'").find_first_not_of(" \n") !=
                   std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(Xdo("search --onlyvisible --name '^Update in Progress$'").find_first_not_of(" \n"),
                  std::string::npos)
            << "the box is still up a second after the transfer's end";
        session.Hands("power-cycle normal");
        if (!session.ClickUntil("buttonManualDeviceHasUpdatedRescanButton", Succeeded()))
            return;
        session.Exit();
    });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
}

// A signal ends the program as it always did, and the box it had up goes with it (it stayed on
// screen with the program gone). A stand-in zenity tells what it was asked and stays up.
TEST_F(UpdaterWindowTest, TheRefusedClosesBoxGoesWithTheProgramOnASignal)
{
    const std::string pidFile = runner.Folder().File("box.pid");
    const std::string argsFile = runner.Folder().File("box.args");
    std::filesystem::create_directories(runner.Folder().File("bin"));
    const std::string tool = runner.Folder().Write(
        "bin/zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argsFile + "'\necho $$ > '" + pidFile +
                          ".new'\nmv '" + pidFile + ".new' '" + pidFile + "'\nwhile :; do sleep 0.05; done\n");
    chmod(tool.c_str(), 0755);
    const char* path = std::getenv("PATH");
    runner.SetVariable("PATH", runner.Folder().File("bin") + ":" + (path ? path : "/usr/bin:/bin"));
    runner.SetVariable("QN_NONINTERACTIVE", "");
    int box = 0;
    const Outcome outcome = Run("box-signal", "mode=update;answers=hold", {}, [&](Session& session) {
        if (!session.WaitFor(ReadyInUpdateMode()))
            return;
        session.Click("buttonUpdateFirmware");
        if (!session.WaitFor(Sending()))
            return;
        session.RequestClose();
        ASSERT_TRUE(WaitForFile(runner.Folder().Path(), "box.pid")) << "no box for the refused close";
        box = std::atoi(ReadFile(pidFile).c_str());
        const std::string asked = ReadFile(argsFile);
        EXPECT_NE(asked.find("\n--attach=" + session.Window() + "\n--modal\n"), std::string::npos) << asked;
        kill(session.Pid(), SIGTERM);
        session.WaitForEnd();
    });
    EXPECT_EQ(outcome.signal, SIGTERM) << outcome.errors;
    ASSERT_GT(box, 0);
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (!HasEnded(box) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(HasEnded(box)) << "the box outlived the program by a second";
    if (!HasEnded(box))
        kill(box, SIGKILL);
}

// A stop of the program longer than the acknowledge wait (Ctrl+Z, a suspended laptop) is not the
// keyboard's silence: the image goes on to arrive whole, and the keyboard, switched off and on,
// runs the new firmware. The run was cut off as a time-out, and the keyboard took the image it
// never had whole for a written one.
TEST_F(UpdaterWindowTest, AStopOfTheProgramMidTransferStillEndsWhole)
{
    const std::string record = Record("stopped");
    const Outcome outcome = Run("stopped", "mode=update;ack-delay-ms=50;record=" + record, {}, [&](Session& session) {
        if (!session.WaitFor(ReadyInUpdateMode()))
            return;
        session.Click("buttonUpdateFirmware");
        ASSERT_TRUE(WaitInFolder(runner.Folder().Path(), [&] { return ReadFile(record).size() >= 7 * 512; }));
        kill(session.Pid(), SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(11000));
        kill(session.Pid(), SIGCONT);
        if (!session.WaitFor(TurnOffAndOn()))
            return;
        session.Hands("power-cycle normal");
        if (!session.ClickUntil("buttonManualDeviceHasUpdatedRescanButton", Succeeded()))
            return;
        session.Exit();
    });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    ExpectImageReceived(record);
}

// Each way a transfer can go wrong names its cause and offers RESTART beside EXIT.
TEST_F(UpdaterWindowTest, FailedTransfersShowTheirCauseWithRestart)
{
    // After every block is in, with the last acknowledge held: what the keyboard does next.
    enum class InTheHold { Nothing, AbortAfter100Ms, Unplug };
    struct Case {
        const char* name;
        const char* fault;
        DisplayState display;
        bool golden;
        InTheHold hold = InTheHold::Nothing;
    };
    const Case cases[] = {
        {"abort", "abort-after:3", Aborted(), true},
        // Every block acknowledged, then refused while the run still holds the ports.
        {"abort-after-the-last-block", "abort-after:24", Aborted(), false},
        // The same refusal 100 ms after the last acknowledge: the hold lasts its 250 ms.
        {"abort-late-in-the-hold", "abort-after:24", Aborted(), false, InTheHold::AbortAfter100Ms},
        // Unplugged after the last acknowledge, before the image could be confirmed.
        {"gone-in-the-hold", "none", Failed("device-access-failure", kDeviceAccess), false, InTheHold::Unplug},
        {"stops-answering", "stop-after:3", Failed("device-access-failure", kDeviceAccess), true},
        {"no-start-ack", "no-start-ack", Failed("unknown-failure", kNoReason), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string record = Record(c.name);
        const bool holding = c.hold != InTheHold::Nothing;
        const std::string keyboard = std::string("mode=update;fault=") + c.fault + ";record=" + record +
                                     (holding ? ";answers=hold" : "");
        const Outcome outcome = Run(c.name, keyboard, {}, [&](Session& session) {
            if (!session.WaitFor(ReadyInUpdateMode()))
                return;
            if (holding)
                session.Hands("release-answers 24"); // the start pair's and 23 blocks'
            session.Click("buttonUpdateFirmware");
            if (holding) {
                ASSERT_TRUE(WaitInFolder(runner.Folder().Path(), [&] { return ReadFile(record).size() == kImageBytes; }));
                if (c.hold == InTheHold::Unplug) {
                    session.Hands("release-answers");
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    session.Hands("unplug");
                } else {
                    session.Hands("release-answers 1");
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    session.Hands("release-answers");
                }
            }
            if (!session.WaitFor(c.display))
                return;
            if (c.golden)
                session.MatchGolden(c.display.name);
            session.Exit();
        });
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    }
}

// A click on UPDATE FIRMWARE hides it: the focus goes to NEXT, which carries on, never to EXIT,
// where the next Enter ended the program in the middle of the instructions.
TEST_F(UpdaterWindowTest, EnterCarriesOnWhereTheFocusedButtonWasHidden)
{
    const Outcome outcome = Run("enter", "version=1.0.8;ack-delay-ms=100", {}, [&](Session& session) {
        if (!session.WaitFor(Ready("1.0.8")))
            return;
        session.Click("buttonUpdateFirmware");
        if (!session.WaitFor(TurnOnInUpdateMode()))
            return;
        session.Hands("power-cycle update");
        // The keyboard takes a moment to show its update ports: a press before that probes again.
        const auto end = std::chrono::steady_clock::now() + kDisplayWait;
        while (!session.Ended() && std::chrono::steady_clock::now() < end) {
            session.Key("Return");
            const StateSnapshot snapshot = ReadStateSnapshot(runner.Folder().File("enter-state.txt"));
            if (Mismatch(Sending(), snapshot).empty() || Mismatch(TurnOffAndOn(), snapshot).empty())
                break;
            std::this_thread::sleep_for(1s);
        }
        EXPECT_FALSE(session.Ended()) << "Enter ended the program";
        if (!session.WaitFor(TurnOffAndOn()))
            return;
        session.Exit();
    });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
}

// The first NEXT with the keyboard still in normal mode, or unplugged, changed nothing on screen:
// it now says that no keyboard was found in update mode, and NEXT starts the transfer once it is.
TEST_F(UpdaterWindowTest, NextBeforeTheKeyboardIsInUpdateModeSaysSo)
{
    for (const char* hands : {"", "unplug"}) {
        SCOPED_TRACE(hands);
        const std::string name = std::string("next-too-early") + (*hands ? "-unplugged" : "");
        const Outcome outcome = Run(name, "version=1.0.8", {}, [&](Session& session) {
            if (!session.WaitFor(Ready("1.0.8")))
                return;
            session.Click("buttonUpdateFirmware");
            if (!session.WaitFor(TurnOnInUpdateMode()))
                return;
            if (*hands)
                session.Hands(hands);
            session.Click("buttonManualDeviceReadyForUpdateButton");
            if (!session.WaitFor(NotYetInUpdateMode()))
                return;
            session.Hands("power-cycle update");
            if (!session.ClickUntil("buttonManualDeviceReadyForUpdateButton", TurnOffAndOn()))
                return;
            session.Exit();
        });
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    }
}

// NEXT after a transfer with the keyboard not back in normal mode said nothing at all: it now
// says that the keyboard does not respond, offers RESTART, and NEXT still finds it once it is back.
TEST_F(UpdaterWindowTest, NextAfterTheTransferSaysWhenTheKeyboardDoesNotRespond)
{
    for (const char* hands : {"unplug", "power-cycle update"}) {
        SCOPED_TRACE(hands);
        const std::string name = std::string("not-back-") + (hands[0] == 'u' ? "unplugged" : "update-mode");
        const Outcome outcome = Run(name, "mode=update", {}, [&](Session& session) {
            if (!session.WaitFor(ReadyInUpdateMode()))
                return;
            session.Click("buttonUpdateFirmware");
            if (!session.WaitFor(TurnOffAndOn()))
                return;
            session.Hands(hands);
            if (!session.ClickUntil("buttonManualDeviceHasUpdatedRescanButton", NotResponding()))
                return;
            session.Hands("power-cycle normal");
            if (!session.ClickUntil("buttonManualDeviceHasUpdatedRescanButton", Succeeded()))
                return;
            session.Exit();
        });
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    }
}

// Any X client may destroy the window. That ended the program with Xlib's error line in the
// middle of the transfer; now it counts as a close, which waits for the transfer's end, and the
// end that no one saw is said on stderr: a keyboard that awaits its power-cycle, or one left in
// update mode by a transfer that failed. On the GL renderer the context refused for the gone
// window showed the GL error box, broke the run loop with a start-up error mid-transfer, and under
// a window manager the program then hung in SDL's destroy of the window (both renderers), which
// SDL took for shown again after it had been unmapped. A client that kills the window's client
// instead (XKillClient) takes the display from under the program, which ends with 70: it said only
// that the display was lost, never that the keyboard still waited for its power-cycle or was left
// in update mode; each of those lines is said once, by whichever end the program takes. Without a
// window manager, a window destroyed while another client's window had the focus was never
// noticed: no event told of it and no request failed, and the program ran on without a window.
TEST_F(UpdaterWindowTest, AWindowDestroyedByAnotherClientLetsTheTransferFinish)
{
    enum class Moment { Idle, MidTransfer, AwaitingPowerCycle, AfterSuccess, AfterFailure };
    struct Case {
        std::string name;
        bool gl;
        bool windowManager;
        Moment moment;
        const char* fault = "none";
        bool clientKilled = false;
        bool unfocused = false; // another client's window has the focus when it is destroyed
    };
    const std::string awaitsAsClosed = "the window was closed after the whole image was sent: ";
    const std::string awaits = "the keyboard still awaits its power-cycle; switch it off and on to start the new firmware";
    const std::string leftInUpdateMode = "stopped during the update: the keyboard was left in update mode";
    const std::string displayLost = "the connection to the display was lost";
    std::vector<Case> cases;
    for (const bool gl : {false, true})
        for (const bool windowManager : {false, true})
            for (const auto& [moment, name] : {std::pair{Moment::Idle, "idle"}, std::pair{Moment::MidTransfer, "mid-transfer"},
                                               std::pair{Moment::AfterSuccess, "after-success"}})
                cases.push_back({std::string("destroyed-") + (gl ? "gl-" : "2d-") + (windowManager ? "wm-" : "") + name,
                                 gl, windowManager, moment});
    cases.push_back({"destroyed-failing", false, false, Moment::MidTransfer, "stop-after:15"});
    cases.push_back({"killed-awaiting-power-cycle", false, false, Moment::AwaitingPowerCycle, "none", true});
    cases.push_back({"killed-after-success", false, false, Moment::AfterSuccess, "none", true});
    cases.push_back({"killed-failing", false, false, Moment::AfterFailure, "stop-after:15", true});
    for (const bool gl : {false, true}) {
        const std::string renderer = gl ? "gl-" : "2d-";
        cases.push_back({"destroyed-unfocused-" + renderer + "awaiting-power-cycle", gl, false,
                         Moment::AwaitingPowerCycle, "none", false, true});
        cases.push_back({"destroyed-unfocused-" + renderer + "aborted", gl, false, Moment::AfterFailure,
                         "abort-after:15", false, true});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<WindowManager> manager;
        if (c.windowManager) {
            manager.emplace(runner.Folder().File("home"));
            if (manager->GetState() == WindowManager::State::Unavailable) {
                std::cout << "[ skipped    ] " << c.name << ": " << manager->Problem() << std::endl;
                continue;
            }
            if (manager->GetState() == WindowManager::State::Failed) {
                ADD_FAILURE() << manager->Problem();
                continue;
            }
        }
        std::map<std::string, std::string> renderer{{"QN_RENDERER", ""}};
        if (c.gl)
            // As for the GL goldens: Mesa's leak in LLVM cannot be suppressed by name.
            renderer = {{"QN_RENDERER", "opengl"},
                        {"LIBGL_ALWAYS_SOFTWARE", "1"},
                        {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0:strict_string_checks=1"}};
        const bool failing = std::string(c.fault) != "none";
        // The keyboard's abort comes after so many acknowledges: slowed, so that the transfer shows.
        const bool aborted = std::string(c.fault).starts_with("abort");
        const bool wholeImage = c.moment == Moment::AwaitingPowerCycle || c.moment == Moment::AfterSuccess;
        const std::string record = Record(c.name);
        const std::string keyboard = std::string("mode=update;fault=") + c.fault + ";record=" + record +
                                     (c.moment == Moment::MidTransfer || aborted ? ";ack-delay-ms=100" : "");
        const Outcome outcome = Run(
            c.name, keyboard, {},
            [&](Session& session) {
                if (!session.WaitFor(ReadyInUpdateMode()))
                    return;
                if (c.moment != Moment::Idle) {
                    session.Click("buttonUpdateFirmware");
                    if (!session.WaitFor(Sending()))
                        return;
                }
                if (wholeImage && !session.WaitFor(TurnOffAndOn()))
                    return;
                if (c.moment == Moment::AfterSuccess) {
                    session.Hands("power-cycle normal");
                    if (!session.ClickUntil("buttonManualDeviceHasUpdatedRescanButton", Succeeded()))
                        return;
                }
                if (c.moment == Moment::AfterFailure &&
                    !session.WaitFor(aborted ? Aborted() : Failed("device-access-failure", kDeviceAccess)))
                    return;
                std::optional<FocusElsewhere> focus;
                if (c.unfocused) {
                    focus.emplace();
                    if (!focus->Holds()) {
                        ADD_FAILURE() << focus->Problem();
                        return;
                    }
                }
                if (c.clientKilled)
                    KillClient(session.Window());
                else
                    Xdo("windowclose " + session.Window());
                session.WaitForEnd();
            },
            renderer);
        EXPECT_EQ(outcome.exitCode, c.clientKilled ? 70 : 0) << outcome.errors;
        EXPECT_EQ(outcome.errors.find(displayLost) != std::string::npos, c.clientKilled) << outcome.errors;
        // The 2D lines and nothing else: no box over a window that is gone, no GL error box and
        // no start-up error for it.
        for (const std::string& unsaid : {std::string("BadWindow"), kExitRefusedBox, std::string("OpenGL Error"),
                                           std::string("Runtime Error"), std::string("problems during startup")})
            EXPECT_EQ(outcome.errors.find(unsaid), std::string::npos) << "said \"" << unsaid << "\":\n" << outcome.errors;
        const auto count = [&](const std::string& line) {
            int found = 0;
            for (auto at = outcome.errors.find(line); at != std::string::npos; at = outcome.errors.find(line, at + 1))
                ++found;
            return found;
        };
        const bool closedMidTransfer = c.moment == Moment::MidTransfer && !failing;
        EXPECT_EQ(count(awaits), closedMidTransfer || c.moment == Moment::AwaitingPowerCycle ? 1 : 0) << outcome.errors;
        // The window's own end says what no one saw; a lost display says the notice.
        const bool closedAwaiting = c.moment == Moment::AwaitingPowerCycle && !c.clientKilled;
        EXPECT_EQ(count(awaitsAsClosed + awaits), closedMidTransfer || closedAwaiting ? 1 : 0) << outcome.errors;
        EXPECT_EQ(count(leftInUpdateMode), failing ? 1 : 0) << outcome.errors;
        if (c.moment != Moment::Idle && !failing)
            ExpectImageReceived(record);
    }
}

}
