// Message boxes through the desktop's helpers: zenity, else kdialog, else stderr.
#include <gtest/gtest.h>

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
