// The chooser's command lines: each argument one argv element, so no quote characters may appear
// (nothing would remove them, and a pattern `*.bin"` matches no file).
#include <gtest/gtest.h>

#include "Platform/Dialog/FileChooser.h"
#include "support/FakeDesktopTool.h"

namespace {

using Platform::Dialog::FileChooserRequest;
using Args = std::vector<std::string>;

const std::vector<Platform::Dialog::FileFilter> kFirmwareFilters = {
    {"Firmware Files (*.bin)", "*.bin"},
    {"All files (*.*)", "*.*"},
};

TEST(FileChooser, CommandLines)
{
    struct Case {
        FileChooserRequest request;
        Args zenity;
        Args kdialog;
    };
    const Case cases[] = {
        {{.title = "Open", .initialFolder = "/home/u/fw", .filters = kFirmwareFilters},
         {"zenity", "--file-selection", "--title=Open", "--filename=/home/u/fw/",
          "--file-filter=Firmware Files (*.bin) | *.bin", "--file-filter=All files (*.*) | *"},
         {"kdialog", "--getopenfilename", "/home/u/fw", "*.bin|Firmware Files (*.bin)\n*|All files (*.*)", "--title",
          "Open"}},
        // Several patterns (blanks beside the ";" ignored), a folder given with its slash, a pair without
        // patterns skipped.
        {{.title = "Pick two",
          .initialFolder = "/",
          .filters = {{"Images", "*.bin; *.hex"}, {"Anything", "*.* "}, {"Nothing", ""}},
          .multiple = true},
         {"zenity", "--file-selection", "--title=Pick two", "--filename=/", "--multiple", "--separator=\n",
          "--file-filter=Images | *.bin *.hex", "--file-filter=Anything | *"},
         {"kdialog", "--getopenfilename", "/", "*.bin *.hex|Images\n*|Anything", "--title", "Pick two", "--multiple",
          "--separate-output"}},
        // No folder: zenity chooses its own; kdialog needs one before the filter.
        {{.title = "T"}, {"zenity", "--file-selection", "--title=T"}, {"kdialog", "--getopenfilename", ".", "", "--title", "T"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.title);
        EXPECT_EQ(Platform::Dialog::ZenityArguments(c.request), c.zenity);
        EXPECT_EQ(Platform::Dialog::KdialogArguments(c.request), c.kdialog);
    }
}

TEST(FileChooser, FallsBackToKdialogOnlyWhenZenityIsMissing)
{
    const FileChooserRequest request{.title = "Open", .initialFolder = "/tmp"};
    {
        QNTest::FakeDesktop desktop;
        desktop.AddTool("kdialog");
        desktop.Answer("/tmp/a.bin\n");
        const auto answer = Platform::Dialog::ChooseFilesToOpen(request);
        EXPECT_TRUE(answer.chosen);
        EXPECT_EQ(answer.paths, Args{"/tmp/a.bin"});
        ASSERT_EQ(desktop.Calls().size(), 1u);
        EXPECT_EQ(desktop.Calls()[0][0], "kdialog");
    }
    {
        // A zenity that is there but cancelled is the user's answer, not a reason to ask again.
        QNTest::FakeDesktop desktop;
        desktop.AddTool("zenity");
        desktop.AddTool("kdialog");
        desktop.Answer("", 1);
        EXPECT_FALSE(Platform::Dialog::ChooseFilesToOpen(request).chosen);
        EXPECT_EQ(desktop.Calls().size(), 1u);
    }
    {
        // A zenity wrapper whose shell cannot find the real one is as good as missing.
        QNTest::FakeDesktop desktop;
        desktop.AddTool("zenity", "exit 127");
        desktop.AddTool("kdialog");
        desktop.Answer("/tmp/a.bin\n");
        const auto answer = Platform::Dialog::ChooseFilesToOpen(request);
        EXPECT_TRUE(answer.chosen);
        ASSERT_EQ(desktop.Calls().size(), 2u);
        EXPECT_EQ(desktop.Calls()[1][0], "kdialog");
    }
}

TEST(FileChooser, WithoutADisplayOrWhenNonInteractiveNothingIsStarted)
{
    struct Case {
        const char* display;
        const char* quiet;
    };
    const Case cases[] = {{nullptr, nullptr}, {"", nullptr}, {":0", "1"}};
    for (const Case& c : cases) {
        QNTest::FakeDesktop desktop;
        desktop.AddTool("zenity");
        desktop.Answer("/tmp/a.bin\n");
        QNTest::EnvironmentVariable display("DISPLAY", c.display);
        QNTest::EnvironmentVariable quiet("QN_NONINTERACTIVE", c.quiet);
        EXPECT_FALSE(Platform::Dialog::ChooseFilesToOpen({.title = "Open"}).chosen);
        EXPECT_TRUE(desktop.Calls().empty());
    }
}

// Exit 0 with nothing chosen is no choice; only the one newline the tool adds is removed. An
// answer that is not a list of full paths (a name with a NUL in it would open another file) is
// no choice either.
TEST(FileChooser, ReadsTheAnswer)
{
    struct Case {
        bool multiple;
        std::string output;
        int status;
        bool chosen;
        Args paths;
    };
    const Case cases[] = {
        {false, "/d/a b.bin\n", 0, true, {"/d/a b.bin"}},
        {false, "/d/ends in newline\n\n", 0, true, {"/d/ends in newline\n"}},
        {false, "/d/a.bin\n", 5, false, {}},
        {false, "\n", 0, false, {}},
        {true, "/d/a.bin\n/d/b.bin\n", 0, true, {"/d/a.bin", "/d/b.bin"}},
        {true, "\n", 0, false, {}},
        {false, "relative/a.bin\n", 0, false, {}},
        {false, std::string("/d/a.bin\0/etc/passwd\n", 21), 0, false, {}},
        {true, "/d/a.bin\nGtk-WARNING: no theme\n", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        QNTest::FakeDesktop desktop;
        desktop.AddTool("zenity");
        desktop.Answer(c.output, c.status);
        const auto answer = Platform::Dialog::ChooseFilesToOpen({.title = "Open", .multiple = c.multiple});
        EXPECT_EQ(answer.chosen, c.chosen);
        EXPECT_EQ(answer.paths, c.paths);
    }
}

}
