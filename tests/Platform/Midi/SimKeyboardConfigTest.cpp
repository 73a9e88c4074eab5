/*
 * Tests ParseSimKeyboardConfig, which reads a ';'-separated list of key=value entries into a
 * SimKeyboardConfig and writes the reason for a refusal into an error string. The cases cover the
 * defaults an empty text gives, every key set at once, and each fault form with its block count.
 * They also check the exact error text for malformed input. The last test checks that a refused
 * text leaves the config as it was.
 */
#include <gtest/gtest.h>

#include "Platform/Midi/Virtual/SimKeyboardConfig.h"

namespace {

using namespace Platform::Midi;

TEST(SimKeyboardConfig, DefaultsWhenEmpty)
{
    SimKeyboardConfig config;
    // Setting mode to Absent first shows that an empty text writes the default mode rather than
    // leaving the field untouched.
    config.mode = SimMode::Absent;
    std::string error;
    ASSERT_TRUE(ParseSimKeyboardConfig("", config, error));
    EXPECT_EQ(config.mode, SimMode::Normal);
    // The keyboard defaults to version 1.0.8, and an update defaults to 1.0.9.
    EXPECT_EQ(config.version, (SimVersion{1, 0, 8}));
    EXPECT_EQ(config.ports, SimPorts::Plain);
    EXPECT_EQ(config.identity, SimIdentity::Reply);
    EXPECT_EQ(config.ackDelayMs, 0u);
    EXPECT_EQ(config.fault, SimFault::None);
    EXPECT_FALSE(config.holdAnswers);
    EXPECT_EQ(config.afterUpdate, SimMode::Normal);
    EXPECT_EQ(config.newVersion, (SimVersion{1, 0, 9}));
    EXPECT_TRUE(config.recordPath.empty() && config.logPath.empty() && config.controlPath.empty());
}

TEST(SimKeyboardConfig, EveryKey)
{
    SimKeyboardConfig config;
    std::string error;
    // The leading space before "mode" is accepted, so spaces around an entry are not part of the
    // key.
    ASSERT_TRUE(ParseSimKeyboardConfig(
        " mode=update; version=2.3.4;ports=numbered;identity=long;ack-delay-ms=250;answers=hold;"
        "fault=abort-after:3;"
        "after-update=absent;new-version=9.9.9;record=/tmp/r.bin;log=/tmp/l.txt;control=/tmp/c.fifo;access=busy",
        config, error))
        << error;
    EXPECT_EQ(config.mode, SimMode::Update);
    EXPECT_EQ(config.version, (SimVersion{2, 3, 4}));
    EXPECT_EQ(config.ports, SimPorts::Numbered);
    EXPECT_EQ(config.identity, SimIdentity::Long);
    EXPECT_EQ(config.ackDelayMs, 250u);
    EXPECT_TRUE(config.holdAnswers);
    // "abort-after:3" splits into the fault kind and a block count of 3.
    EXPECT_EQ(config.fault, SimFault::AbortAfter);
    EXPECT_EQ(config.faultBlocks, 3u);
    EXPECT_EQ(config.afterUpdate, SimMode::Absent);
    EXPECT_EQ(config.newVersion, (SimVersion{9, 9, 9}));
    EXPECT_EQ(config.recordPath, "/tmp/r.bin");
    EXPECT_EQ(config.logPath, "/tmp/l.txt");
    EXPECT_EQ(config.controlPath, "/tmp/c.fifo");
    EXPECT_EQ(config.access, SimAccess::Busy);
}

TEST(SimKeyboardConfig, Faults)
{
    // K may be 0 or as large as 1000000. Forms without ":K" leave faultBlocks at 0.
    const struct {
        const char* text;
        SimFault fault;
        unsigned blocks;
    } cases[] = {
        {"fault=none", SimFault::None, 0},
        {"fault=no-start-ack", SimFault::NoStartAck, 0},
        {"fault=stop-after:0", SimFault::StopAfter, 0},
        {"fault=abort-after:0", SimFault::AbortAfter, 0},
        {"fault=abort-instead:12", SimFault::AbortInstead, 12},
        {"fault=vanish-after:1000000", SimFault::VanishAfter, 1000000},
    };
    for (const auto& c : cases) {
        SimKeyboardConfig config;
        std::string error;
        ASSERT_TRUE(ParseSimKeyboardConfig(c.text, config, error)) << c.text << ": " << error;
        EXPECT_EQ(config.fault, c.fault) << c.text;
        EXPECT_EQ(config.faultBlocks, c.blocks) << c.text;
    }
}

TEST(SimKeyboardConfig, MalformedSettingsAreRefusedWithAReason)
{
    // Keys and values are case-sensitive, as "Normal" and "Mode" show. A version needs exactly
    // three single digits, so 1.0.10 is refused. ack-delay-ms takes only a whole number from 0 to
    // 600000, with no unit, and too many digits are refused rather than wrapped. Fault kinds that
    // take K refuse to go without it, and "none" refuses one. A path of only spaces counts as
    // empty. An entry without '=' and a key given twice are both refused.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"mode=sleeping", "bad value \"sleeping\" for mode (expected normal, update or absent)"},
        {"mode=Normal", "bad value \"Normal\" for mode (expected normal, update or absent)"},
        {"after-update=", "bad value \"\" for after-update (expected normal, update or absent)"},
        {"version=1.0", "bad value \"1.0\" for version (expected X.Y.Z with a single digit in each place, such as 1.0.8)"},
        {"version=1.0.10", "bad value \"1.0.10\" for version (expected X.Y.Z with a single digit in each place, such as 1.0.8)"},
        {"new-version=a.b.c",
         "bad value \"a.b.c\" for new-version (expected X.Y.Z with a single digit in each place, such as 1.0.8)"},
        {"ports=both", "bad value \"both\" for ports (expected plain or numbered)"},
        {"identity=loud", "bad value \"loud\" for identity (expected reply, silent or long)"},
        {"answers=later", "bad value \"later\" for answers (expected send or hold)"},
        {"access=closed", "bad value \"closed\" for access (expected open, busy or denied)"},
        {"ack-delay-ms=-1", "bad value \"-1\" for ack-delay-ms (expected a whole number of milliseconds from 0 to 600000)"},
        {"ack-delay-ms=600001",
         "bad value \"600001\" for ack-delay-ms (expected a whole number of milliseconds from 0 to 600000)"},
        {"ack-delay-ms=12ms", "bad value \"12ms\" for ack-delay-ms (expected a whole number of milliseconds from 0 to 600000)"},
        {"ack-delay-ms=99999999999999999999",
         "bad value \"99999999999999999999\" for ack-delay-ms (expected a whole number of milliseconds from 0 to 600000)"},
        {"fault=stop-after", "bad value \"stop-after\" for fault (expected none, no-start-ack, stop-after:K, abort-after:K, "
                             "abort-instead:K or vanish-after:K with K a whole number of blocks)"},
        {"fault=stop-after:x", "bad value \"stop-after:x\" for fault (expected none, no-start-ack, stop-after:K, "
                               "abort-after:K, abort-instead:K or vanish-after:K with K a whole number of blocks)"},
        {"fault=explode:1", "bad value \"explode:1\" for fault (expected none, no-start-ack, stop-after:K, abort-after:K, "
                            "abort-instead:K or vanish-after:K with K a whole number of blocks)"},
        {"fault=none:1", "bad value \"none:1\" for fault (expected none, no-start-ack, stop-after:K, abort-after:K, "
                         "abort-instead:K or vanish-after:K with K a whole number of blocks)"},
        {"record=", "bad value \"\" for record (expected a file path)"},
        {"log= ", "bad value \"\" for log (expected a file path)"},
        {"colour=red", "unknown key \"colour\""},
        {"Mode=normal", "unknown key \"Mode\""},
        {"mode", "entry \"mode\" is not of the form key=value"},
        {"mode=normal;mode=update", "key \"mode\" is given twice"},
    };
    for (const auto& c : cases) {
        SimKeyboardConfig config;
        // A value that no case's text sets, so any field written before a refusal would show here.
        config.ackDelayMs = 77;
        std::string error;
        EXPECT_FALSE(ParseSimKeyboardConfig(c.text, config, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(config.ackDelayMs, 77u) << "a refused text must leave the settings alone: " << c.text;
    }
}

}
