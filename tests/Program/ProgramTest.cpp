// The built updater, run as a user or a script runs it, against the simulated keyboard.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <signal.h>
#include <string>
#include <thread>

#include "Platform/Instance/SingleInstance.h"
#include "Program/ProgramRunner.h"
#include "support/LoopbackReceiver.h"

namespace {

using namespace ProgramTest;

std::string MakeImage(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + 5) & 0xFF);
    return bytes;
}

class ProgramTestBase : public ::testing::Test {
protected:
    ProgramTestBase() { image = runner.Folder().Write("image.bin", MakeImage(5000)); }

    std::string ImageOption() const { return "-ABSOLUTE_FIRMWARE_FILE_PATH=" + image; }
    std::string RecordPath() const { return runner.Folder().File("record.bin"); }

    ProgramRunner runner;
    std::string image;
};

using StatusTest = ProgramTestBase;
using SilentTest = ProgramTestBase;
using OptionTest = ProgramTestBase;
using ShellTest = ProgramTestBase;

TEST_F(StatusTest, CodeForEachKeyboardModeAndVersion)
{
    struct Case {
        const char* keyboard;
        bool withImage;
        int code;
        // The reason a keyboard that is there cannot be reached is said once, as with ALSA.
        std::string says = {};
    };
    const Case cases[] = {
        {"mode=absent", true, 1},
        {"mode=update", false, 2},
        {"mode=update", true, 3},
        {"version=1.0.9", true, 4},
        {"version=1.0.8", true, 5},
        {"ports=numbered;version=1.0.8", true, 5},
        {"identity=silent", true, 1},
        {"access=busy", true, 1,
         "tolvar-updater: the keyboard \"Tolvar\" is held by another program (the simulated keyboard's "
         "access=busy); close that program, then look for the keyboard again\n"},
        {"access=denied", true, 1,
         "tolvar-updater: the system's MIDI may not be used by this user (the simulated keyboard's "
         "access=denied), so no keyboard can be reached\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyboard);
        runner.SetKeyboard(c.keyboard);
        const Outcome outcome = runner.Run(
            {"-RETURN_UPDATE_MODE_STATUS", c.withImage ? ImageOption() : "-ABSOLUTE_FIRMWARE_FILE_PATH=/no/such.bin"});
        EXPECT_EQ(outcome.exitCode, c.code) << outcome.errors;
        if (!c.says.empty()) {
            EXPECT_EQ(outcome.errors, c.says);
        }
    }
}

TEST_F(StatusTest, OptionsAreReadWithoutRegardToCase)
{
    runner.SetKeyboard("version=1.0.8");
    EXPECT_EQ(runner.Run({"-return_update_mode_status", "-absolute_firmware_file_path=" + image}).exitCode, 5);
    EXPECT_EQ(runner.Run({"-Return_Update_Mode_Status", ImageOption()}).exitCode, 5);
    // "-ALWAYS_UPDATE" does not change the status.
    runner.SetKeyboard("version=1.0.9");
    EXPECT_EQ(runner.Run({"-ALWAYS_UPDATE", "-RETURN_UPDATE_MODE_STATUS", ImageOption()}).exitCode, 4);
}

TEST_F(SilentTest, TheKeyboardReceivesExactlyTheImage)
{
    runner.SetKeyboard("mode=update;record=" + RecordPath());
    const Outcome outcome = runner.Run({"-SILENT", ImageOption()});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(ReadFile(RecordPath()), MakeImage(5000));
}

// The README's own recipe, as a newcomer pastes it: the demo image reaches the simulated keyboard
// whole. Only the program's path and the record file are this build's.
TEST_F(SilentTest, TheReadmeRecipeUpdatesTheSimulatedKeyboardWithTheDemoImage)
{
    std::ifstream readme(std::string(QN_SOURCE_DIR) + "/README.md");
    std::string recipe;
    for (std::string line; std::getline(readme, line);)
        if (line.find("cmp /tmp/tolvar-received.bin demo/tolvar-demo-image.bin") != std::string::npos)
            recipe = line;
    ASSERT_FALSE(recipe.empty()) << "the README no longer holds the recipe";
    // Searches on after each replacement: the new text may hold the old one (a build folder
    // whose path ends in "build").
    const auto replace = [&recipe](const std::string& from, const std::string& to) {
        for (std::size_t at = recipe.find(from); at != std::string::npos; at = recipe.find(from, at + to.size()))
            recipe.replace(at, from.size(), to);
    };
    replace("build/bin/tolvar-updater", QN_PROGRAM_PATH);
    replace("/tmp/tolvar-received.bin", RecordPath());
    const std::string output = runner.Folder().File("recipe.out");
    const std::string command = "cd '" + std::string(QN_SOURCE_DIR) + "' && (" + recipe + ") >'" + output + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(output);
    EXPECT_NE(ReadFile(output).find("update complete: the keyboard received the image whole"), std::string::npos)
        << ReadFile(output);
}

TEST_F(SilentTest, APathWithABlankArrivesWhole)
{
    std::filesystem::create_directories(runner.Folder().File("my images"));
    const std::string spaced = runner.Folder().Write("my images/fw 1.bin", MakeImage(700));
    runner.SetKeyboard("mode=update;record=" + RecordPath());
    // As the shell hands it over, and with the quotes a user may put in themselves.
    const std::string forms[] = {"-ABSOLUTE_FIRMWARE_FILE_PATH=" + spaced,
                                 "-ABSOLUTE_FIRMWARE_FILE_PATH=\"" + spaced + "\""};
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        std::filesystem::remove(RecordPath());
        const Outcome outcome = runner.Run({"-SILENT", form});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
        EXPECT_EQ(ReadFile(RecordPath()), MakeImage(700));
    }
}

TEST_F(SilentTest, ExitCodeTellsWhetherTheUpdateHappened)
{
    const std::string emptyImage = runner.Folder().Write("empty.bin", "");
    struct Case {
        const char* keyboard;
        std::vector<std::string> options;
        int code;
        std::vector<std::string> says;  // one of these on stderr; nothing when empty
    };
    const Case cases[] = {
        {"version=1.0.9", {"-SILENT"}, 0, {}},  // nothing to do
        {"version=1.0.9", {"-ALWAYS_UPDATE", "-SILENT"}, 6, {"not in update mode"}},  // only asked for update mode
        {"version=1.0.8", {"-SILENT"}, 6, {"not in update mode"}},                    // likewise
        {"mode=update;fault=abort-after:1", {"-SILENT"}, 6, {"the keyboard aborted the update"}},
        {"mode=update", {"-SILENT", "-ABSOLUTE_FIRMWARE_FILE_PATH=" + emptyImage}, 6,
         {"firmware image is empty: " + emptyImage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyboard);
        runner.SetKeyboard(std::string(c.keyboard) + ";log=" + runner.Folder().File("keyboard.log"));
        // An option counts at its first occurrence: a case's own image comes first.
        std::vector<std::string> arguments = c.options;
        arguments.push_back(ImageOption());
        const Outcome outcome = runner.Run(arguments);
        EXPECT_EQ(outcome.exitCode, c.code) << outcome.errors;
        EXPECT_EQ(outcome.errors.find("main window"), std::string::npos) << "no window for -SILENT";
        if (c.says.empty())
            EXPECT_EQ(outcome.errors, "");
        else
            EXPECT_TRUE(std::any_of(c.says.begin(), c.says.end(),
                                    [&](const std::string& text) { return outcome.errors.find(text) != std::string::npos; }))
                << outcome.errors;
    }
    // The empty image never reached the keyboard: not even the start pair went out.
    EXPECT_EQ(ReadFile(runner.Folder().File("keyboard.log")), "");
}

// Each way a transfer can go wrong has its own line, so whoever ran it unattended knows what to
// do next. The first two cases wait out the 10 s acknowledge wait once; an abort ends at once.
TEST_F(SilentTest, FailureLinesTellTheCasesApart)
{
    struct Case {
        const char* fault;
        const char* says;
    };
    const Case cases[] = {
        {"no-start-ack", "the keyboard did not acknowledge the start of the update"},
        {"stop-after:1", "the keyboard stopped answering"},
        {"abort-instead:1", "the keyboard aborted the update"}, // an abort, not silence
        // The image's ten blocks all acknowledged, then refused while the ports are still open.
        {"abort-after:10", "the keyboard aborted the update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        runner.SetKeyboard(std::string("mode=update;fault=") + c.fault);
        const Outcome outcome = runner.Run({"-SILENT", ImageOption()});
        EXPECT_EQ(outcome.exitCode, 6);
        EXPECT_NE(outcome.errors.find(c.says), std::string::npos) << outcome.errors;
    }
}

// After the last acknowledge the ports are held for 250 ms because the keyboard has not confirmed
// the image yet: a keyboard that aborts 100 ms into that hold, or goes away inside it, ends the run
// as not done (a cut there ended it 0 with nothing said), and the line says which. The cut comes
// right behind the acknowledge: what the keyboard sent before it went arrives first.
TEST_F(SilentTest, WhatHappensInTheHoldAfterTheLastAcknowledgeCounts)
{
    struct Case {
        const char* fault;
        const char* hands; // after the last acknowledge; none: the held abort, 100 ms after it
        const char* says;
    };
    const Case cases[] = {
        {"abort-after:10", nullptr, "the keyboard aborted the update"},
        {"none", "unplug", "the keyboard went away before it could confirm the image; switch it on and run the update again"},
        {"none", "power-cycle normal", "the keyboard went away before it could confirm the image"},
    };
    const std::string control = runner.Folder().File("control");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + ", " + (c.hands ? c.hands : "abort"));
        std::filesystem::remove(RecordPath());
        runner.SetKeyboard(std::string("mode=update;answers=hold;fault=") + c.fault + ";control=" + control +
                           ";record=" + RecordPath());
        std::string error;
        runner.SetOnStarted([&](int) {
            // The image's ten blocks: the start pair's answer and nine blocks' go, the last one's is held.
            if (!TellKeyboard(control, "release-answers 10", error))
                return;
            WaitInFolder(runner.Folder().Path(), [&] { return ReadFile(RecordPath()).size() == 5000; });
            if (c.hands) {
                // Both lines in one write: the keyboard acts on them back to back.
                TellKeyboard(control, std::string("release-answers\n") + c.hands, error);
                return;
            }
            TellKeyboard(control, "release-answers 1", error);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            TellKeyboard(control, "release-answers", error);
        });
        const Outcome outcome = runner.Run({"-SILENT", ImageOption()});
        EXPECT_EQ(error, "");
        EXPECT_EQ(outcome.exitCode, 6) << outcome.errors;
        EXPECT_NE(outcome.errors.find(c.says), std::string::npos) << outcome.errors;
        EXPECT_EQ(ReadFile(RecordPath()), MakeImage(5000)) << "every block was in";
    }
}

// A program stopped (Ctrl+Z, a suspended laptop) until after an acknowledge wait would have
// ended finds the keyboard's answer due when it runs again: the stop is not the keyboard's
// silence, and the image goes on to arrive whole. A stop longer than the whole wait was cut off
// as a time-out, and so, until lately, was one that ended less than 1 s past the wait's end.
TEST_F(SilentTest, AStopOfTheProgramPastTheAcknowledgeWaitIsNoFailure)
{
    const std::string log = runner.Folder().File("keyboard.log");
    const struct {
        const char* name;
        std::size_t imageSize;
        const char* keyboard;
        std::function<bool()> begun; // the moment the stop is timed from
        int afterMs;                 // from then until the stop
        int stopMs;
    } cases[] = {
        {"longer than the wait, amid the blocks", 24576, "ack-delay-ms=50",
         [&] { return ReadFile(RecordPath()).size() >= 15 * 512; }, 0, 11000},
        // The start pair's answer is due 8 s after it and the wait ends after 10 s: the stop
        // holds back the answer and ends 0.5 s past the wait's end. One block: each waits 8 s.
        {"ending just past the wait's end", 512, "ack-delay-ms=8000", [&] { return !ReadFile(log).empty(); }, 7500,
         3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log);
        std::filesystem::remove(RecordPath());
        const std::string firmware = runner.Folder().Write("firmware.bin", MakeImage(c.imageSize));
        runner.SetKeyboard(std::string("mode=update;") + c.keyboard + ";log=" + log + ";record=" + RecordPath());
        runner.SetOnStarted([&](int pid) {
            // A run that never gets there is stopped after a minute all the same, and fails below.
            WaitInFolder(runner.Folder().Path(), c.begun);
            std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
            kill(pid, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(c.stopMs));
            kill(pid, SIGCONT);
        });
        const Outcome outcome = runner.Run({"-SILENT", "-ABSOLUTE_FIRMWARE_FILE_PATH=" + firmware});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
        EXPECT_EQ(ReadFile(RecordPath()), MakeImage(c.imageSize));
    }
}

// A program stopped across a wait's end, however little past it, hears what the keyboard said
// during the stop: the refusal of the image in the hold after the last acknowledge (exit 6), or
// the acknowledge of the one block near the end of its 10 s wait (exit 0). The keyboard's user
// acts through the control FIFO while the program, and the simulated keyboard in it, stand
// still, as a real keyboard's answer waits in the system's queue. Resumed 20 to 90 ms past the
// wait's end, too little to count as a stop, the run ended as if nothing had come.
TEST_F(SilentTest, WhatTheKeyboardSaidDuringAStopAcrossAWaitsEndIsHeard)
{
    using std::chrono::milliseconds;
    const std::string control = runner.Folder().File("control");
    const struct {
        const char* name;
        std::size_t imageSize;
        const char* keyboard;
        const char* first;      // let go once the run has started
        const char* beforeStop; // once the image is in; the wait runs from here
        int waitMs;             // the wait whose end the stop spans
        int stopAtMs;           // into that wait
        int pastMs;             // the program runs again this long after the wait's end
        int code;
    } cases[] = {
        {"a refusal in the hold, 20 ms past", 5000, "fault=abort-after:10", "release-answers 10", "release-answers 1",
         250, 200, 20, 6},
        {"a refusal in the hold, 90 ms past", 5000, "fault=abort-after:10", "release-answers 10", "release-answers 1",
         250, 200, 90, 6},
        {"an acknowledge, 20 ms past", 512, "", "release-answers 1", nullptr, 10000, 9700, 20, 0},
        {"an acknowledge, 90 ms past", 512, "", "release-answers 1", nullptr, 10000, 9700, 90, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(RecordPath());
        const std::string firmware = runner.Folder().Write("firmware.bin", MakeImage(c.imageSize));
        runner.SetKeyboard(std::string("mode=update;answers=hold;") + c.keyboard + ";control=" + control +
                           ";record=" + RecordPath());
        std::string error;
        runner.SetOnStarted([&](int pid) {
            if (!TellKeyboard(control, c.first, error))
                return;
            WaitInFolder(runner.Folder().Path(), [&] { return ReadFile(RecordPath()).size() == c.imageSize; });
            if (c.beforeStop && !TellKeyboard(control, c.beforeStop, error))
                return;
            const auto begun = std::chrono::steady_clock::now();
            std::this_thread::sleep_until(begun + milliseconds(c.stopAtMs));
            kill(pid, SIGSTOP);
            std::this_thread::sleep_until(begun + milliseconds(c.stopAtMs + 10));
            TellKeyboard(control, "release-answers", error);
            std::this_thread::sleep_until(begun + milliseconds(c.waitMs + c.pastMs));
            kill(pid, SIGCONT);
        });
        const Outcome outcome = runner.Run({"-SILENT", "-ABSOLUTE_FIRMWARE_FILE_PATH=" + firmware});
        EXPECT_EQ(error, "");
        EXPECT_EQ(outcome.exitCode, c.code) << outcome.errors;
        EXPECT_EQ(ReadFile(RecordPath()), MakeImage(c.imageSize)) << "every block was in";
    }
}

// An image larger than any keyboard's flash is refused before any MIDI, with its own reason;
// it was read whole into memory and sent for ten minutes.
TEST_F(SilentTest, AnImagePastSixteenMebibytesIsRefusedBeforeAnything)
{
    const std::string huge = runner.Folder().Write("huge.bin", "");
    std::filesystem::resize_file(huge, 16 * 1024 * 1024 + 1);
    runner.SetKeyboard("mode=update;log=" + runner.Folder().File("keyboard.log"));
    const Outcome outcome = runner.Run({"-SILENT", "-ABSOLUTE_FIRMWARE_FILE_PATH=" + huge});
    EXPECT_EQ(outcome.exitCode, 6);
    EXPECT_NE(outcome.errors.find("larger than 16 MiB"), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find(huge), std::string::npos) << outcome.errors;
    EXPECT_EQ(ReadFile(runner.Folder().File("keyboard.log")), "");
}

TEST_F(SilentTest, ASignalDuringTheTransferSaysTheKeyboardWasLeftInUpdateMode)
{
    const std::string log = runner.Folder().File("keyboard.log");
    runner.SetKeyboard("mode=update;ack-delay-ms=600000;log=" + log);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(log);
        runner.SetOnStarted([&](int pid) {
            // The start pair has gone out once the keyboard logged it (a run that never gets there
            // is signalled after a minute all the same, and fails below).
            WaitInFolder(runner.Folder().Path(), [&] { return !ReadFile(log).empty(); });
            kill(pid, signal);
        });
        const Outcome outcome = runner.Run({"-SILENT", ImageOption()});
        EXPECT_EQ(outcome.signal, signal) << outcome.errors;
        EXPECT_NE(outcome.errors.find("the keyboard was left in update mode; run the update again"), std::string::npos)
            << outcome.errors;
    }
}

TEST_F(OptionTest, SilentIfUpdateNotNeededEndsQuietlyOnlyWhenNothingIsToDo)
{
    runner.SetKeyboard("version=1.0.9");
    const Outcome quiet = runner.Run({"-SILENT_IF_UPDATE_NOT_NEEDED", ImageOption()});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.errors;
    EXPECT_EQ(quiet.errors, "");
    // An update is needed: the window would open, and there is no display for it.
    for (const char* keyboard : {"version=1.0.8"}) {
        runner.SetKeyboard(keyboard);
        const Outcome window = runner.Run({"-SILENT_IF_UPDATE_NOT_NEEDED", ImageOption()});
        EXPECT_EQ(window.exitCode, 70);
        EXPECT_NE(window.errors.find("would show the window, and no display can be opened"), std::string::npos)
            << window.errors;
    }
    // "-ALWAYS_UPDATE" makes current firmware count as needing the update.
    runner.SetKeyboard("version=1.0.9");
    EXPECT_EQ(runner.Run({"-ALWAYS_UPDATE", "-SILENT_IF_UPDATE_NOT_NEEDED", ImageOption()}).exitCode, 70);
}

TEST_F(OptionTest, FirmwareImageNameIsLookedForBesideTheProgram)
{
    // A copy of the program in a folder of its own, with its settings library and an image.
    const std::string folder = runner.Folder().File("program");
    std::filesystem::create_directories(folder);
    const std::filesystem::path built(QN_PROGRAM_PATH);
    std::filesystem::copy_file(built, folder + "/tolvar-updater");
    std::filesystem::copy_file(built.parent_path() / "libIniFileManager.so", folder + "/libIniFileManager.so");
    runner.Folder().Write("program/fw.bin", MakeImage(100));
    runner.SetProgram(folder + "/tolvar-updater");
    runner.SetKeyboard("version=1.0.8");
    struct Case {
        std::vector<std::string> options;
        int code; // 5: the image was found (1.0.9 beats 1.0.8), 4: it was not
    };
    const Case cases[] = {
        {{"-FIRMWARE_IMAGE_NAME=fw.bin"}, 5},
        {{"-FIRMWARE_IMAGE_NAME=other.bin"}, 4},
        {{}, 4}, // the default image is not there
        {{"-ABSOLUTE_FIRMWARE_FILE_PATH=/no/such.bin", "-FIRMWARE_IMAGE_NAME=fw.bin"}, 4},
        {{"-FIRMWARE_IMAGE_NAME=", "-x"}, 4},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.push_back("-RETURN_UPDATE_MODE_STATUS");
        const Outcome outcome = runner.Run(arguments);
        EXPECT_EQ(outcome.exitCode, c.code) << outcome.errors;
    }
    // The copy found its settings library beside it.
    EXPECT_NE(ReadFile(runner.ConfigHome() + "/Quendra/Tolvar/UserSettings.ini").find("CurrentSkinIndex=0"),
              std::string::npos);

    // A folder named in bytes that are not UTF-8 names no image, and the run says so: cut at the
    // first such byte, its name would be another folder, whose fw.bin would have been sent.
    const std::string notUtf8 = folder + "\xE9x";
    std::filesystem::create_directories(notUtf8);
    std::filesystem::copy_file(built, notUtf8 + "/tolvar-updater");
    std::filesystem::copy_file(built.parent_path() / "libIniFileManager.so", notUtf8 + "/libIniFileManager.so");
    runner.SetProgram(notUtf8 + "/tolvar-updater");
    const Outcome cut = runner.Run({"-FIRMWARE_IMAGE_NAME=fw.bin", "-RETURN_UPDATE_MODE_STATUS"});
    EXPECT_EQ(cut.exitCode, 4) << cut.errors;
    EXPECT_NE(cut.errors.find("tolvar-updater: firmware image not found: the program's folder is unknown or not named "
                              "in UTF-8, so no image beside it can be named\n"),
              std::string::npos)
        << cut.errors;
}

// The right file or none: an argument the options could not read as given never sends
// another image ('a"b c.bin' was read as "a", and "a" was sent).
TEST_F(OptionTest, AnArgumentThatCannotBeReadAsGivenIsRefusedBeforeAnyMidi)
{
    runner.Folder().Write("a", MakeImage(300));
    runner.Folder().Write("a\"b c.bin", MakeImage(400));
    runner.SetKeyboard("mode=update;log=" + runner.Folder().File("keyboard.log") + ";record=" + RecordPath());
    const Outcome outcome = runner.Run({"-SILENT", "-ABSOLUTE_FIRMWARE_FILE_PATH=" + runner.Folder().File("a\"b c.bin")});
    EXPECT_EQ(outcome.exitCode, 70);
    EXPECT_NE(outcome.errors.find("argument 2"), std::string::npos) << outcome.errors;
    EXPECT_FALSE(std::filesystem::exists(runner.Folder().File("keyboard.log")));
    EXPECT_FALSE(std::filesystem::exists(RecordPath()));
}

// An option counts only where an argument begins.
TEST_F(OptionTest, OptionsAreNotFoundInsidePathsOrValues)
{
    // A path ending in "-silent" ran a full silent update without -SILENT.
    const std::string named = runner.Folder().Write("fw-silent", MakeImage(300));
    runner.SetKeyboard("mode=update;record=" + RecordPath());
    const Outcome plain = runner.Run({"-ABSOLUTE_FIRMWARE_FILE_PATH=" + named});
    EXPECT_EQ(plain.exitCode, 70) << "wants the window: " << plain.errors;
    EXPECT_EQ(ReadFile(RecordPath()), "");

    // A program installed under "x-silent/" ignored a real -SILENT.
    const std::string folder = runner.Folder().File("x-silent");
    std::filesystem::create_directories(folder);
    const std::filesystem::path built(QN_PROGRAM_PATH);
    std::filesystem::copy_file(built, folder + "/tolvar-updater");
    std::filesystem::copy_file(built.parent_path() / "libIniFileManager.so", folder + "/libIniFileManager.so");
    runner.SetProgram(folder + "/tolvar-updater");
    const Outcome silent = runner.Run({"-SILENT", ImageOption()});
    EXPECT_EQ(silent.exitCode, 0) << silent.errors;
    EXPECT_EQ(ReadFile(RecordPath()), MakeImage(5000));
}

// An empty path was passed over in silence: the run then failed on the window alone.
TEST_F(StatusTest, AMissingImageIsNamedInEveryQuietMode)
{
    const std::string missing = runner.Folder().File("no such.bin");
    runner.SetKeyboard("version=1.0.8");
    const struct {
        std::string option;
        std::string says;
    } images[] = {
        {"-ABSOLUTE_FIRMWARE_FILE_PATH=" + missing, "firmware image not found: " + missing},
        {"-ABSOLUTE_FIRMWARE_FILE_PATH=", "firmware image not found: -ABSOLUTE_FIRMWARE_FILE_PATH= names no file"},
    };
    const struct {
        const char* option;
        int code;
    } cases[] = {
        // The status itself stays what it was: normal mode, no update known to be needed.
        {"-RETURN_UPDATE_MODE_STATUS", 4},
        // Nothing to send: the window would show the missing image, and there is no display.
        {"-SILENT_IF_UPDATE_NOT_NEEDED", 70},
        {"-SILENT", 70},
    };
    for (const auto& given : images)
        for (const auto& c : cases) {
            SCOPED_TRACE(given.option + " " + c.option);
            const Outcome outcome = runner.Run({c.option, given.option});
            EXPECT_NE(outcome.errors.find("tolvar-updater: " + given.says + "\n"), std::string::npos) << outcome.errors;
            EXPECT_EQ(outcome.exitCode, c.code);
        }
}

// A quiet run that goes on to the window says first what it found, then that no display can be
// opened. "The main window needs a display ...; the quiet options ... work without it" told a
// script nothing of a keyboard that is not plugged in, and read as a broken start.
TEST_F(StatusTest, AQuietRunThatNeedsTheWindowSaysWhyFirst)
{
    const std::string noKeyboard = "no Tolvar was found (none is connected, or it did not answer)";
    const struct {
        const char* option;
        std::map<std::string, std::string> environment;
        std::string image;
        std::string cause;
    } cases[] = {
        {"-SILENT", {{"QN_SIM_KEYBOARD", "mode=absent"}}, ImageOption(), noKeyboard},
        {"-SILENT", {{"QN_SIM_KEYBOARD", "identity=silent"}}, ImageOption(), noKeyboard},
        // Without a sequencer the system's MIDI lists no ports at all.
        {"-SILENT", {{"QN_MIDI_BACKEND", "alsa"}}, ImageOption(), noKeyboard},
        {"-SILENT_IF_UPDATE_NOT_NEEDED", {{"QN_SIM_KEYBOARD", "mode=absent"}}, ImageOption(), noKeyboard},
        {"-SILENT_IF_UPDATE_NOT_NEEDED", {{"QN_SIM_KEYBOARD", "version=1.0.8"}}, ImageOption(),
         "the Tolvar needs an update"},
        {"-SILENT", {{"QN_SIM_KEYBOARD", "mode=update"}}, "-ABSOLUTE_FIRMWARE_FILE_PATH=/no/such.bin",
         "there is no usable firmware image to send"},
        // Its ports listed but held by another program; no ports at all for a user without access.
        {"-SILENT", {{"QN_SIM_KEYBOARD", "access=busy"}}, ImageOption(), "the Tolvar is in use by another program"},
        {"-SILENT_IF_UPDATE_NOT_NEEDED", {{"QN_SIM_KEYBOARD", "access=denied"}}, ImageOption(),
         "the Tolvar cannot be reached by this user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.environment.begin()->second);
        if (c.environment.begin()->second == "alsa" && std::filesystem::exists("/dev/snd/seq"))
            continue; // a real keyboard may be plugged in here
        const Outcome outcome = runner.Run({c.option, c.image}, c.environment);
        EXPECT_EQ(outcome.exitCode, 70);
        const std::string line = "tolvar-updater: " + c.cause + ", so " + c.option +
                                 " would show the window, and no display can be opened (no display is named)\n";
        EXPECT_TRUE(outcome.errors.ends_with(line)) << outcome.errors;
        EXPECT_EQ(outcome.errors.find("work without it"), std::string::npos) << outcome.errors;
    }
}

// With stderr closed, error text went into whatever file took descriptor 2 (the keyboard's log,
// the single-instance lock file); with stderr a pipe nobody reads, SIGPIPE ended the run with 141.
TEST_F(ShellTest, ClosedOrBrokenStandardStreamsChangeNothing)
{
    const std::string log = runner.Folder().File("keyboard.log");
    runner.SetKeyboard("version=1.0.8;log=" + log);
    runner.SetErrorStream(ErrorStream::Closed);
    EXPECT_EQ(runner.Run({"-SILENT", ImageOption()}).exitCode, 6);
    EXPECT_EQ(ReadFile(log).find("tolvar-updater"), std::string::npos) << ReadFile(log);
    EXPECT_EQ(ReadFile(runner.RuntimeFolder() + "/Quendra_DEVICE_FAMILY_NAME_String_FirmwareUpdaterPrevent.lock"), "");

    runner.SetErrorStream(ErrorStream::BrokenPipe);
    const Outcome broken = runner.Run({"-SILENT", ImageOption()});
    EXPECT_EQ(broken.signal, 0);
    EXPECT_EQ(broken.exitCode, 6);
}

TEST_F(ShellTest, AGuardThatCannotBeSetUpIsReportedAndTheRunGoesOn)
{
    // A folder where the lock file should be: no lock can be held.
    std::filesystem::create_directories(runner.RuntimeFolder() + "/Quendra_DEVICE_FAMILY_NAME_String_FirmwareUpdaterPrevent.lock");
    runner.SetKeyboard("mode=absent");
    const Outcome outcome = runner.Run({"-RETURN_UPDATE_MODE_STATUS"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.errors.find("single-instance guard cannot be set up"), std::string::npos) << outcome.errors;
}

TEST_F(ShellTest, ASecondInstanceHandsOverItsCommandLineAndEndsAtOnce)
{
    // This test holds the lock and the socket, as a running updater does.
    const std::string previous = getenv("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", runner.RuntimeFolder().c_str(), 1);
    Platform::Instance::InstanceLock first;
    const std::string name = "Quendra_DEVICE_FAMILY_NAME_String_FirmwareUpdaterPrevent";
    const bool acquired = first.Acquire(name);
    std::promise<std::string> forwarded;
    // As a running updater with its window open.
    const bool listening = first.Listen([&](const std::string& text) {
        forwarded.set_value(text);
        return true;
    });
    setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    ASSERT_TRUE(acquired && listening);

    runner.SetKeyboard("mode=absent"); // a first instance would end with 1
    const Outcome outcome = runner.Run({"-RETURN_UPDATE_MODE_STATUS", "-X=a b"});
    // A quiet option asked for a status this run never read: it claims nothing.
    EXPECT_EQ(outcome.exitCode, 75) << outcome.errors;
    EXPECT_NE(outcome.errors.find("another instance is running; command line handed over"), std::string::npos)
        << outcome.errors;
    const std::string text = forwarded.get_future().get();
    EXPECT_NE(text.find(" -RETURN_UPDATE_MODE_STATUS -X=\"a b\""), std::string::npos) << text;
}

// A lock held by an instance that answers nobody: ending here would report work never done.
TEST_F(ShellTest, ASecondInstanceRunsOnItsOwnWhenTheHandOverFails)
{
    const std::string previous = getenv("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", runner.RuntimeFolder().c_str(), 1);
    Platform::Instance::InstanceLock first;
    const bool acquired = first.Acquire("Quendra_DEVICE_FAMILY_NAME_String_FirmwareUpdaterPrevent");
    setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    ASSERT_TRUE(acquired);
    runner.SetKeyboard("mode=absent");
    const Outcome outcome = runner.Run({"-RETURN_UPDATE_MODE_STATUS"});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
    EXPECT_NE(outcome.errors.find("could not be handed over to it; going on as the first"), std::string::npos)
        << outcome.errors;
}

// An installer asks for the status while another updater runs a silent transfer. The running one
// has no window, so the probe runs as the first would: it answered 0 without probing before.
TEST_F(ShellTest, AStatusProbeDuringASilentTransferStillProbes)
{
    // The first one updates a keyboard that holds its answers until the probe is done.
    const std::string small = runner.Folder().Write("small.bin", MakeImage(100));
    const std::string control = runner.Folder().File("control");
    runner.SetKeyboard("mode=update;answers=hold;control=" + control + ";record=" + RecordPath());
    auto first = std::async(std::launch::async,
                            [&] { return runner.Run({"-SILENT", "-ABSOLUTE_FIRMWARE_FILE_PATH=" + small}); });
    ASSERT_TRUE(WaitForFile(runner.RuntimeFolder(), "Quendra_DEVICE_FAMILY_NAME_String_FirmwareUpdaterPrevent.sock"));
    // Each process has its own simulated keyboard: this one is at 1.0.8, older than the image.
    const Outcome second =
        runner.Run({"-RETURN_UPDATE_MODE_STATUS", ImageOption()}, {{"QN_SIM_KEYBOARD", "version=1.0.8"}});
    EXPECT_EQ(second.exitCode, 5) << second.errors;
    EXPECT_NE(second.errors.find("another instance is running without its window"), std::string::npos)
        << second.errors;
    std::string error;
    EXPECT_TRUE(TellKeyboard(control, "release-answers", error)) << error;
    const Outcome outcome = first.get();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(ReadFile(RecordPath()), MakeImage(100));
}

TEST_F(ShellTest, SettingsAreWrittenUnderTheUsersConfigFolderWithTheSkinIndexClamped)
{
    const std::string folder = runner.ConfigHome() + "/Quendra/Tolvar";
    runner.SetKeyboard("mode=absent");
    for (const char* stored : {"", "7", "-3", "0"}) {
        SCOPED_TRACE(stored);
        if (*stored) {
            std::filesystem::create_directories(folder);
            runner.Folder().Write("home/.config/Quendra/Tolvar/UserSettings.ini",
                                  std::string("[Settings]\nCurrentSkinIndex=") + stored + "\n");
        }
        EXPECT_EQ(runner.Run({"-RETURN_UPDATE_MODE_STATUS"}).exitCode, 1);
        const std::string written = ReadFile(folder + "/UserSettings.ini");
        EXPECT_NE(written.find("CurrentSkinIndex=0"), std::string::npos) << written;
    }
    // Nothing outside the temporary folders was touched by the runs.
    EXPECT_TRUE(std::filesystem::exists(runner.Folder().File("run/" + std::string(
        "Quendra_DEVICE_FAMILY_NAME_String_FirmwareUpdaterPrevent.lock"))));
}

// Settings that cannot be used never stop a status probe, and what is there is left as it was.
TEST_F(ShellTest, UnusableSettingsLeaveTheRunAndTheFilesAlone)
{
    const std::string folder = runner.ConfigHome() + "/Quendra/Tolvar";
    std::filesystem::create_directories(folder);
    const std::string corrupt = "[Settings\nCurrentSkinIndex=2\n\xFF";
    runner.Folder().Write("home/.config/Quendra/Tolvar/UserSettings.ini", corrupt);
    runner.SetKeyboard("mode=absent");
    EXPECT_EQ(runner.Run({"-RETURN_UPDATE_MODE_STATUS"}).exitCode, 1);
    EXPECT_EQ(ReadFile(folder + "/UserSettings.ini"), corrupt);

    // A settings folder that is a file, and one past any settings file's size.
    const std::string file = runner.Folder().Write("not-a-folder", "x");
    EXPECT_EQ(runner.Run({"-RETURN_UPDATE_MODE_STATUS"}, {{"XDG_CONFIG_HOME", file}}).exitCode, 1);
    EXPECT_EQ(ReadFile(file), "x");
    std::filesystem::resize_file(folder + "/UserSettings.ini", std::uintmax_t(1) << 30);
    EXPECT_EQ(runner.Run({"-RETURN_UPDATE_MODE_STATUS"}).exitCode, 1);
    EXPECT_EQ(std::filesystem::file_size(folder + "/UserSettings.ini"), std::uintmax_t(1) << 30);
}

using QNTest::LoopbackReceiver;

TEST_F(ShellTest, DebugOutputOverUdpOpensWithThreeDatagrams)
{
    LoopbackReceiver receiver;
    runner.SetKeyboard("mode=absent");
    const std::string option = "-debug_console:" + std::to_string(receiver.Port()) + ":127.0.0.1";
    EXPECT_EQ(runner.Run({option, "-RETURN_UPDATE_MODE_STATUS"}).exitCode, 1);
    EXPECT_EQ(receiver.Next(), "*** APPLICATION Launched on ");
    EXPECT_EQ(receiver.Next(), "127.0.0.1");
    EXPECT_EQ(receiver.Next(), "***\n");
}

TEST_F(ShellTest, AMalformedKeyboardSettingEndsTheProgramBeforeAnything)
{
    runner.SetKeyboard("version=1.0;log=" + runner.Folder().File("log.txt"));
    const Outcome outcome = runner.Run({"-RETURN_UPDATE_MODE_STATUS"});
    EXPECT_EQ(outcome.exitCode, 70);  // never one of the status codes
    EXPECT_NE(outcome.errors.find("QN_SIM_KEYBOARD"), std::string::npos) << outcome.errors;
    EXPECT_FALSE(std::filesystem::exists(runner.Folder().File("log.txt")));
}

TEST_F(ShellTest, ARunThatNeedsTheWindowSaysSoAndFails)
{
    runner.SetKeyboard("version=1.0.8");
    const Outcome outcome = runner.Run({ImageOption()});
    EXPECT_EQ(outcome.exitCode, 70);
    EXPECT_NE(outcome.errors.find("the main window needs a display"), std::string::npos) << outcome.errors;
    // Its one line only: no internal failure text after it.
    EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1) << outcome.errors;

    // An automatic start would show its progress in the window: no transfer begins without it.
    runner.SetKeyboard("mode=update;record=" + RecordPath());
    const Outcome automatic = runner.Run({"-START_UPDATE_AUTOMATICALLY", ImageOption()});
    EXPECT_EQ(automatic.exitCode, 70);
    EXPECT_EQ(ReadFile(RecordPath()), "");
}

// The skin and the string tables are looked for before the window is: a program whose resources
// cannot be found says so and ends with the start-up failure code, whether or not a display would
// open. The quiet modes read neither, and their status stays what the keyboard makes it.
TEST_F(ShellTest, AMissingResourceIsAStartUpFailure)
{
    runner.SetProgram(QN_PROGRAM_WITHOUT_RESOURCES_PATH);
    runner.SetKeyboard("version=1.0.8");
    const Outcome outcome = runner.Run({ImageOption()});
    EXPECT_EQ(outcome.exitCode, 70) << outcome.errors;
    EXPECT_NE(outcome.errors.find("QNRESULT = 80004005 : QN::MFCFrameworkApp<class LApplication>::InitApplication"),
              std::string::npos)
        << outcome.errors;
    EXPECT_EQ(outcome.errors.find("the main window needs a display"), std::string::npos) << outcome.errors;

    EXPECT_EQ(runner.Run({"-RETURN_UPDATE_MODE_STATUS", ImageOption()}).exitCode, 5);
}

// The display is opened only to make the main window: with one named that cannot be opened, the
// quiet modes never notice it, and only a run that wants the window fails on it.
TEST_F(ShellTest, TheQuietModesNeverOpenTheDisplay)
{
    runner.SetVariable("DISPLAY", ":4711");
    runner.SetKeyboard("version=1.0.9");
    const Outcome status = runner.Run({"-RETURN_UPDATE_MODE_STATUS", ImageOption()});
    EXPECT_EQ(status.exitCode, 4) << status.errors;
    EXPECT_EQ(status.errors, "");
    const Outcome quiet = runner.Run({"-SILENT_IF_UPDATE_NOT_NEEDED", ImageOption()});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.errors;
    EXPECT_EQ(quiet.errors, "");
    runner.SetKeyboard("mode=update");
    const Outcome silent = runner.Run({"-SILENT", ImageOption()});
    EXPECT_EQ(silent.exitCode, 0) << silent.errors;
    EXPECT_EQ(silent.errors, "");

    runner.SetKeyboard("version=1.0.8");
    const Outcome window = runner.Run({ImageOption()});
    EXPECT_EQ(window.exitCode, 70);
    EXPECT_NE(window.errors.find("the main window needs a display and none can be opened"), std::string::npos)
        << window.errors;
    // The display by its name, not the drivers SDL tried.
    EXPECT_NE(window.errors.find("cannot open the display :4711"), std::string::npos) << window.errors;
}

// tools/run printed how to play the simulated keyboard's hands and only then failed on a display
// that does not answer. It now says so first, then what to do instead, and nothing of the hands.
TEST_F(ShellTest, ToolsRunChecksTheDisplayBeforeItsInstructions)
{
    runner.SetProgram(std::string(QN_SOURCE_DIR) + "/tools/run");
    const std::string deadSocket = runner.Folder().File("no-compositor/wayland-0");
    // A socket left behind by a compositor that has gone: there, but nobody takes a connection.
    sockaddr_un stale{};
    stale.sun_family = AF_UNIX;
    const std::string stalePath = runner.RuntimeFolder() + "/wayland-stale";
    ASSERT_LT(stalePath.size(), sizeof stale.sun_path);
    stalePath.copy(stale.sun_path, stalePath.size());
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&stale), sizeof stale), 0);
    close(listener);
    const struct {
        std::string display;
        std::string wayland;
        std::string says;
    } cases[] = {
        {":4711", "", "tools/run: cannot open the display :4711\n"},
        {"", "", "tools/run: no display is named (DISPLAY or WAYLAND_DISPLAY): the window needs one\n"},
        // A Wayland display alone: no socket of that name in the runtime folder, or at that path.
        {"", "wayland-4711", "tools/run: cannot open the display wayland-4711\n"},
        {"", deadSocket, "tools/run: cannot open the display " + deadSocket + "\n"},
        {"", "wayland-stale", "tools/run: cannot open the display wayland-stale\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("DISPLAY=" + c.display + " WAYLAND_DISPLAY=" + c.wayland);
        const Outcome outcome = runner.Run({}, {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland}});
        EXPECT_EQ(outcome.exitCode, 70);
        EXPECT_TRUE(outcome.errors.starts_with(c.says)) << outcome.errors;
        EXPECT_NE(outcome.errors.find("start an X server"), std::string::npos) << outcome.errors;
        EXPECT_NE(outcome.errors.find(" -SILENT -ABSOLUTE_FIRMWARE_FILE_PATH=demo/tolvar-demo-image.bin\n"),
                  std::string::npos)
            << outcome.errors;
        EXPECT_EQ(outcome.errors.find("power-cycle"), std::string::npos) << outcome.errors;
    }
}

using QuietRunTest = ProgramTestBase;

// A quiet run never opens a window, so it must not pay for one: the display module, SDL2 with
// the display and audio-server libraries that come with it, Xlib, and the drawing and font
// libraries (Cairo, Pango, fontconfig, FreeType, GL) stay unloaded even with a display named.
// The dynamic loader lists every file it loads (LD_DEBUG=files).
TEST_F(QuietRunTest, LoadsNothingOfTheWindow)
{
    const struct {
        const char* option;
        const char* keyboard;
    } cases[] = {
        {"-RETURN_UPDATE_MODE_STATUS", "mode=absent"},
        {"-RETURN_UPDATE_MODE_STATUS", "version=1.0.8"},
        {"-SILENT_IF_UPDATE_NOT_NEEDED", "version=1.0.9"},
        {"-SILENT", "mode=update"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.keyboard);
        runner.SetKeyboard(c.keyboard);
        const Outcome outcome = runner.Run({c.option, ImageOption()}, {{"LD_DEBUG", "files"}, {"DISPLAY", ":99"}});
        ASSERT_GE(outcome.exitCode, 0) << outcome.errors;
        ASSERT_NE(outcome.errors.find("file=libstdc++"), std::string::npos) << "the loader listed nothing";
        for (const char* library :
             {"file=libQNDisplay", "file=libSDL2", "file=libpulse", "file=libwayland-client", "file=libX11",
              "file=libcairo", "file=libpango", "file=libfontconfig", "file=libfreetype", "file=libGL"})
            EXPECT_EQ(outcome.errors.find(library), std::string::npos) << library << " was loaded";
    }
}

}
