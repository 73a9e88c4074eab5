/*
 * Checks how CreateMidiBackend turns a backend name and a simulated-keyboard setting into a
 * backend or an exact error text, and how the process-wide backend is installed from the
 * environment. The first two tests pass both settings straight to the factory. The last sets
 * QN_MIDI_BACKEND and QN_SIM_KEYBOARD through a helper that puts them back afterwards. It calls
 * SetProcessMidiBackend(nullptr) before each InstallProcessMidiBackend so every attempt starts
 * with no backend.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "Platform/Midi/MidiBackendFactory.h"
#include "Platform/Midi/MidiTestSupport.h"
#include "support/TempFolder.h"

namespace {

using namespace MidiTest;

TEST(MidiBackendFactory, PicksTheBackendBySetting)
{
    // Null for both settings gives the ALSA backend, as does "alsa" with an empty simulator text;
    // the error text is printed only if the assertion fails.
    const MidiBackendChoice alsa = CreateMidiBackend(nullptr, nullptr);
    ASSERT_TRUE(alsa.backend) << alsa.error;
    EXPECT_TRUE(CreateMidiBackend("alsa", "").backend);

    // "ports=numbered" makes the simulated keyboard list two inputs, the plain name first and then
    // the numbered one.
    const MidiBackendChoice simulated = CreateMidiBackend("virtual", "ports=numbered");
    ASSERT_TRUE(simulated.backend) << simulated.error;
    EXPECT_EQ(simulated.backend->InputNames(), (std::vector<std::string>{"Tolvar", "MIDIIN2 (Tolvar)"}));
    PortPair ports(*simulated.backend, "MIDIIN2 (Tolvar)", "MIDIOUT2 (Tolvar)");
    // One SysEx goes out through the numbered pair, and the collector must reassemble a single
    // reply of 15 bytes.
    EXPECT_EQ(ports.Send({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}), MidiResult::Ok);
    ASSERT_TRUE(ports.collector.WaitFor(1));
    EXPECT_EQ(ports.collector.Messages().front().size(), 15u);
}

TEST(MidiBackendFactory, MalformedSettingsGiveNoBackend)
{
    QNTest::TempFolder folder;
    // The backend name is matched case-sensitively, so "Virtual" is refused. A null backend with a
    // bad simulator text still fails on that text. An unwritable log path is reported with the
    // system's error text.
    const struct {
        const char* backend;
        std::string sim;
        std::string error;
    } cases[] = {
        {"pipewire", "", "QN_MIDI_BACKEND: unknown backend \"pipewire\" (expected alsa or virtual)"},
        {"Virtual", "", "QN_MIDI_BACKEND: unknown backend \"Virtual\" (expected alsa or virtual)"},
        {"virtual", "mode=sleeping", "QN_SIM_KEYBOARD: bad value \"sleeping\" for mode (expected normal, update or absent)"},
        {nullptr, "fault=often", "QN_SIM_KEYBOARD: bad value \"often\" for fault (expected none, no-start-ack, "
                                 "stop-after:K, abort-after:K, abort-instead:K or vanish-after:K with K a whole number of blocks)"},
        {"virtual", "log=" + folder.File("no/such/folder"),
         "QN_SIM_KEYBOARD: cannot write " + folder.File("no/such/folder") + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        const MidiBackendChoice choice = CreateMidiBackend(c.backend, c.sim.c_str());
        EXPECT_FALSE(choice.backend) << c.sim;
        EXPECT_EQ(choice.error, c.error);
    }
}

// Environment variables set for one test and put back afterwards.
class Environment {
public:
    // The old value is copied into a string before setenv, which may invalidate the pointer getenv
    // returned.
    void Set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        mSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value, 1);
    }
    // Variables that were absent are unset rather than emptied, and the process backend is cleared
    // so later tests do not get one built from these settings.
    ~Environment()
    {
        for (const auto& [name, value] : mSaved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        SetProcessMidiBackend(nullptr);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

TEST(MidiBackendFactory, ProcessBackendReportsAMalformedSettingOnce)
{
    Environment environment;
    environment.Set("QN_MIDI_BACKEND", "virtual");
    environment.Set("QN_SIM_KEYBOARD", "version=1.0");
    // Drops any backend left by an earlier test so the install reads the settings just set.
    SetProcessMidiBackend(nullptr);
    // Capturing stderr shows the parse error is written exactly once, ending in a newline.
    testing::internal::CaptureStderr();
    EXPECT_EQ(InstallProcessMidiBackend(), MidiResult::Failed);
    EXPECT_FALSE(ProcessMidiBackend());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "QN_SIM_KEYBOARD: bad value \"1.0\" for version "
              "(expected X.Y.Z with a single digit in each place, such as 1.0.8)\n");

    environment.Set("QN_SIM_KEYBOARD", "mode=update");
    // Cleared again so the second install parses the new setting instead of keeping the failed
    // state.
    SetProcessMidiBackend(nullptr);
    EXPECT_EQ(InstallProcessMidiBackend(), MidiResult::Ok);
    const auto backend = ProcessMidiBackend();
    ASSERT_TRUE(backend);
    // "mode=update" makes the simulator list a single input named "Updater", and later calls
    // return the same shared backend.
    EXPECT_EQ(backend->InputNames(), (std::vector<std::string>{"Updater"}));
    EXPECT_EQ(ProcessMidiBackend(), backend);
}

}
