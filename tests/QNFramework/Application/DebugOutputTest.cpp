// Debug output: the pieces a flush hands on, the "-DEBUG_CONSOLE" option, UTF-8 on stderr, and
// the opening datagrams on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QNFramework/Application/DebugOutput.h"
#include "support/LoopbackReceiver.h"

namespace {

using QN::DebugOutput;

// Keeps every piece the debugger sink is handed. The sink captures this, so a Captured must
// outlive any output using its sink.
struct Captured {
    std::vector<std::string> pieces;
    DebugOutput::DebuggerSink Sink()
    {
        return [this](const std::string& text) { pieces.push_back(text); };
    }
};

// A fresh output has no UDP target, with a port of -1 and an empty host. Flushing with no sink set
// simply drops the text.
TEST(DebugOutputTest, StartsWithTheDefaultTargetAndDropsTextWithoutASink)
{
    DebugOutput output;
    EXPECT_EQ(output.GetPort(), -1);
    EXPECT_TRUE(output.GetHost().empty());
    output.Narrow() << "dropped" << std::flush;
}

// One flush of 2500 characters is cut into pieces of at most 1023: 1023 + 1023 + 454 = 2500.
TEST(DebugOutputTest, LongBlocksLeaveInPiecesOf1023)
{
    DebugOutput output;
    Captured captured;
    output.SetDebuggerSink(captured.Sink());
    output.Narrow() << std::string(2500, 'a') << std::flush;
    ASSERT_EQ(captured.pieces.size(), 3u);
    EXPECT_EQ(captured.pieces[0].size(), 1023u);
    EXPECT_EQ(captured.pieces[1].size(), 1023u);
    EXPECT_EQ(captured.pieces[2].size(), 454u);
    output.Narrow() << std::flush;
    EXPECT_EQ(captured.pieces.size(), 3u) << "an empty flush hands on nothing";
}

// Each flush hands on its own piece, whether the text came through the wide or the narrow stream.
// Wide text arrives as its UTF-8 bytes.
TEST(DebugOutputTest, WideTextLeavesAsUtf8)
{
    DebugOutput output;
    Captured captured;
    output.SetDebuggerSink(captured.Sink());
    output.Wide() << L"Gr\u00fc\u00dfe \u6771\u4eac" << std::flush;
    output.Narrow() << "abc" << std::flush;
    ASSERT_EQ(captured.pieces.size(), 2u);
    EXPECT_EQ(captured.pieces[0], "Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1\xE4\xBA\xAC");
    EXPECT_EQ(captured.pieces[1], "abc");
}

// The text is never flushed here, so the single piece can only come from the output's destructor.
TEST(DebugOutputTest, PendingTextIsFlushedWhenTheOutputEnds)
{
    Captured captured;
    {
        DebugOutput output;
        output.SetDebuggerSink(captured.Sink());
        output.Narrow() << "last words";
    }
    ASSERT_EQ(captured.pieces.size(), 1u);
    EXPECT_EQ(captured.pieces[0], "last words");
}

TEST(DebugOutputTest, TheOptionChoosesTheTarget)
{
    struct Case {
        const char* commandLine; // upper-cased already
        bool console;
        int port;
        const char* host;
    };
    // When "-DEBUG_CONSOLE" stands alone it opens the console. With ":port" and an optional
    // ":host" it sets a UDP target instead and leaves the console closed. A port outside the valid
    // range, a negative port or a malformed value leaves everything at its default.
    const Case cases[] = {
        {"APP -SILENT", false, -1, ""},
        {"APP -DEBUG_CONSOLE", true, -1, ""},
        {"APP -DEBUG_CONSOLE -SILENT", true, -1, ""},
        {"APP -DEBUG_CONSOLE:5 -SILENT", false, -1, ""},      // one character: nothing at all
        {"APP -DEBUG_CONSOLE:", false, -1, ""},
        {"APP -DEBUG_CONSOLE:5000", false, 5000, ""},
        {"APP -DEBUG_CONSOLE:5000 -SILENT", false, 5000, ""},
        {"APP -DEBUG_CONSOLE:5000:LOCALHOST -SILENT", false, 5000, "LOCALHOST"},
        {"APP -DEBUG_CONSOLE:5000:127.0.0.1", false, 5000, "127.0.0.1"},
        {"APP -DEBUG_CONSOLE:99999", false, -1, ""},          // no such port
        {"APP -DEBUG_CONSOLE:4294972296", false, -1, ""},     // would wrap to 5000 as an int
        {"APP -DEBUG_CONSOLE:-5000", false, -1, ""},
        // Only where an argument begins: not inside a path or a value.
        {"/OPT/X-DEBUG_CONSOLE/APP -SILENT", false, -1, ""},
        {"APP -ABSOLUTE_FIRMWARE_FILE_PATH=\"/A -DEBUG_CONSOLE:5000\"", false, -1, ""},
        {"APP -X=1-DEBUG_CONSOLE -DEBUG_CONSOLE:5000", false, 5000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // A fresh output for each case, so no setting carries over from the previous line.
        DebugOutput output;
        output.ApplyCommandLine(c.commandLine);
        EXPECT_EQ(output.IsConsoleOpen(), c.console);
        EXPECT_EQ(output.GetPort(), c.port);
        EXPECT_EQ(output.GetHost(), c.host);
    }
}

// The console writes straight to stderr with no flush, so both pieces are captured before
// GetCapturedStderr. The wide text arrives as UTF-8.
TEST(DebugOutputTest, TheConsoleGetsUtf8OnStderrAtOnce)
{
    DebugOutput output;
    output.OpenConsole();
    testing::internal::CaptureStderr();
    output.Narrow() << "narrow ";
    output.Wide() << L"wide \u00e9";
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "narrow wide \xC3\xA9");
}

using QNTest::LoopbackReceiver;

TEST(DebugOutputTest, UdpOpensWithThreeDatagramsThenOnePerPiece)
{
    LoopbackReceiver receiver;
    DebugOutput output;
    output.SetUdpTarget("127.0.0.1", receiver.Port());
    // The opening consists of three datagrams: a banner, the host text and a closing line.
    output.Narrow() << std::flush; // the first flush ever opens, even when empty
    EXPECT_EQ(receiver.Next(), "*** APPLICATION Launched on ");
    EXPECT_EQ(receiver.Next(), "127.0.0.1");
    EXPECT_EQ(receiver.Next(), "***\n");
    output.Narrow() << "hello" << std::flush;
    output.Wide() << L"\u00e9" << std::flush;
    EXPECT_EQ(receiver.Next(), "hello");
    EXPECT_EQ(receiver.Next(), "\xC3\xA9");
    // An empty flush after the opening sends nothing, which the Idle check at the end confirms.
    output.Narrow() << std::flush;
    // 1500 characters leave as two datagrams, 1023 + 477.
    output.Narrow() << std::string(1500, 'x') << std::flush;
    EXPECT_EQ(receiver.Next().size(), 1023u);
    EXPECT_EQ(receiver.Next().size(), 477u);
    EXPECT_TRUE(receiver.Idle());
}

}
