// Message boxes through the desktop's helpers: zenity, else kdialog, else stderr.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Platform/Dialog/MessageBox.h"
#include "support/FakeDesktopTool.h"

namespace {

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

// The box that does not hold its caller: one at a time, taken down on request (its tool ended,
// not followed by the other tool's box), and shown again by the next request.
TEST(NoticeBox, IsTakenDownAndShownAgain)
{
    QNTest::FakeDesktop desktop;
    desktop.AddTool("zenity", "echo $$ > \"$D/pid-$n\"; while :; do sleep 0.02; done");
    desktop.AddTool("kdialog");
    Platform::Dialog::NoticeBox box;
    const auto pidOfCall = [&](std::size_t call) {
        const std::string file = desktop.Folder().File("pid-" + std::to_string(call));
        int pid = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(std::ifstream(file) >> pid) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pid;
    };
    for (std::size_t shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown);
        EXPECT_TRUE(box.Show("text", "caption", MessageKind::Warning));
        EXPECT_FALSE(box.Show("text", "caption", MessageKind::Warning)) << "a second box over the first";
        const int pid = pidOfCall(shown);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(box.IsUp());
        box.TakeDown();
        EXPECT_FALSE(box.IsUp());
        // Ours, and reaped: no such process any more.
        EXPECT_NE(kill(pid, 0), 0) << "the tool is still running";
    }
    const auto calls = desktop.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][0], "zenity");
    EXPECT_EQ(calls[1][0], "zenity");
}

}
