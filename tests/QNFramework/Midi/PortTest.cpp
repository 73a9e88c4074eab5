/*
 * Checks how an LMidiComm link finds and opens MIDI capture and render ports by device name. The
 * tests run it against a virtual backend, a backend stub that only fails, and the real ALSA
 * backend. A wanted name matches the first device, in the backend's order, whose name contains it
 * in any letter case. Held ports are shared and count against the link, and they close when their
 * last handle goes. Backend open and access failures each map to their own result codes, and port
 * names are appended in system order from the process-wide backend. LinkFixture supplies the
 * backend, link, log and the OpenCapture/OpenRender helpers.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Midi/Alsa/AlsaMidiBackend.h"
#include "Platform/Midi/MidiBackendFactory.h"
#include "QNFramework/Midi/LinkTestSupport.h"
#include "QNFramework/Utilities/Storage/StringArray.h"

namespace {

using namespace LinkTest;

using PortTest = LinkFixture;

// Tries the capture cast first and then the render cast. A null handle or any other object gives
// an empty string, so comparing with L"" means nothing was opened.
std::wstring DeviceNameOf(const Handle& handle)
{
    if (const auto capture = RCPtr<LMidiCapturePort>::DynamicCast(handle))
        return capture->GetDeviceName().GetBuffer();
    if (const auto render = RCPtr<LMidiRenderPort>::DynamicCast(handle))
        return render->GetDeviceName().GetBuffer();
    return L"";
}

TEST(PortLookup, FirstDeviceWhoseNameContainsTheWantedOneInAnyCase)
{
    struct Case {
        std::vector<std::string> devices;
        const wchar_t* wanted;
        const wchar_t* opened; // null: none
    };
    // Example: with devices "Tolvar" and "MIDIIN2 (Tolvar)", "tolvar" matches both and the first
    // added wins. "Tolvar 2" is not contained in "Tolvar", so that case opens nothing.
    const Case cases[] = {
        {{"Other", "MIDIIN2 (Tolvar)"}, L"tolvar", L"MIDIIN2 (Tolvar)"},
        {{"Tolvar", "MIDIIN2 (Tolvar)"}, L"tolvar", L"Tolvar"},
        {{"Tolvar", "MIDIIN2 (Tolvar)"}, L"midiin2", L"MIDIIN2 (Tolvar)"},
        {{"Tolvar"}, L"TOLVAR", L"Tolvar"},
        {{"Other"}, L"tolvar", nullptr},
        {{}, L"tolvar", nullptr},
        {{"Tolvar"}, L"Tolvar 2", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.wanted)));
        // Each case gets a fresh backend and link, so ports from an earlier case cannot satisfy a
        // later lookup.
        auto backend = std::make_shared<VirtualMidiBackend>();
        for (const std::string& name : c.devices) {
            backend->AddInputPort(name);
            // Every name is both an input and an output, with a sink that drops the bytes, so
            // capture and render lookups search the same list.
            backend->AddOutputPort(name, [](std::span<const std::uint8_t>) {});
        }
        const RCPtr<LMidiComm> link = LMidiComm::Create(backend);
        Handle capture, render;
        const QNRESULT expected = c.opened ? S_OK : E_FAIL;
        EXPECT_EQ(link->OpenCapturePort(c.wanted, capture), expected);
        EXPECT_EQ(link->OpenRenderPort(c.wanted, render), expected);
        EXPECT_EQ(DeviceNameOf(capture), c.opened ? c.opened : L"");
        EXPECT_EQ(DeviceNameOf(render), c.opened ? c.opened : L"");
    }
}

// Capture matches "MIDIIN2 (Tolvar)" and render matches "MIDIOUT2 (Tolvar)". Any other wanted name
// found in the held device's name returns the same handle, and the two kinds stay separate
// objects.
TEST_F(PortTest, AskingAgainWhileHeldGivesTheSamePort)
{
    FakeDevice device(*backend, "MIDIIN2 (Tolvar)", "MIDIOUT2 (Tolvar)");
    const Handle capture = OpenCapture(L"tolvar");
    const Handle render = OpenRender(L"tolvar");
    // Held ports are found by their device's name.
    EXPECT_EQ(OpenCapture(L"TOLVAR"), capture);
    EXPECT_EQ(OpenCapture(L"MIDIIN2"), capture);
    EXPECT_EQ(OpenRender(L"Tolvar"), render);
    EXPECT_EQ(OpenRender(L"midiout2"), render);
    EXPECT_NE(capture, render);
}

TEST_F(PortTest, ReleasingTheLastHolderClosesThePortAndANewRequestOpensItAgain)
{
    FakeDevice device(*backend, "Tolvar", "Tolvar");
    // Baseline before any port exists. Two capture opens share one port and the render adds a
    // second, hence +2.
    const int linkRefs = link->GetRefCount();
    Handle first = OpenCapture(L"tolvar");
    Handle second = OpenCapture(L"tolvar");
    Handle render = OpenRender(L"tolvar");
    EXPECT_EQ(link->GetRefCount(), linkRefs + 2) << "each port holds its link";

    second = nullptr;
    EXPECT_EQ(link->GetRefCount(), linkRefs + 2) << "still held";
    first = nullptr;
    render = nullptr;
    EXPECT_EQ(link->GetRefCount(), linkRefs) << "both ports destroyed";

    // Nothing is open: this message goes nowhere.
    ASSERT_EQ(device.Play({0x90, 0x01, 0x7F}), MidiResult::Ok);
    // The note played while nothing is open must be dealt with before the port reopens, or it
    // could reach the new port and add a second log entry.
    ASSERT_TRUE(backend->Flush());
    const Handle again = OpenCapture(L"tolvar");
    ASSERT_EQ(device.Play({0x90, 0x02, 0x7F}), MidiResult::Ok);
    ASSERT_TRUE(log->WaitFor(1));
    EXPECT_EQ(log->Messages(), (std::vector<Bytes>{{0x90, 0x02, 0x7F}}));
}

// A backend whose keyboard cannot be had, for the reasons a user can act on.
class UnreachableBackend final : public Platform::Midi::MidiBackend {
public:
    // Both input and output opens return `open`, CheckAccess returns `access`, and one name list
    // serves both directions.
    UnreachableBackend(std::vector<std::string> names, MidiResult open, MidiResult access)
        : mNames(std::move(names)), mOpen(open), mAccess(access)
    {
    }
    std::vector<std::string> InputNames() override { return mNames; }
    std::vector<std::string> OutputNames() override { return mNames; }
    MidiResult OpenInput(std::size_t, Platform::Midi::MidiInputListener&, std::unique_ptr<Platform::Midi::MidiInput>&) override
    {
        return mOpen;
    }
    MidiResult OpenOutput(std::size_t, std::unique_ptr<Platform::Midi::MidiOutput>&) override { return mOpen; }
    bool Settle(std::chrono::milliseconds) override { return true; }
    MidiResult CheckAccess() override { return mAccess; }

private:
    std::vector<std::string> mNames;
    MidiResult mOpen, mAccess;
};

// "In use" and "not allowed" reach the caller as their own answers, not as "not found".
TEST(PortLookup, AKeyboardThatCannotBeHadSaysWhy)
{
    struct Case {
        std::vector<std::string> devices;
        MidiResult open, access;
        QNRESULT expected;
    };
    // With a device present, Busy and NotPermitted opens map to their own codes and Failed maps to
    // E_FAIL. With no devices at all, a NotPermitted access check still gives
    // QN_E_MIDI_NOT_PERMITTED, and only an Ok check gives E_FAIL.
    const Case cases[] = {
        {{"Tolvar"}, MidiResult::Busy, MidiResult::Ok, QN_E_MIDI_PORT_BUSY},
        {{"Tolvar"}, MidiResult::NotPermitted, MidiResult::Ok, QN_E_MIDI_NOT_PERMITTED},
        {{}, MidiResult::Ok, MidiResult::NotPermitted, QN_E_MIDI_NOT_PERMITTED},
        {{}, MidiResult::Ok, MidiResult::Ok, E_FAIL},
        {{"Tolvar"}, MidiResult::Failed, MidiResult::Ok, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.devices) + " " + Platform::Midi::ToString(c.open));
        const RCPtr<LMidiComm> link =
            LMidiComm::Create(std::make_shared<UnreachableBackend>(c.devices, c.open, c.access));
        Handle capture, render;
        EXPECT_EQ(link->OpenCapturePort(L"tolvar", capture), c.expected);
        EXPECT_EQ(link->OpenRenderPort(L"tolvar", render), c.expected);
        EXPECT_FALSE(capture);
        EXPECT_FALSE(render);
    }
}

// Without a sequencer the program must report "no keyboard", never crash.
TEST(PortLookup, AlsaWithoutASequencerOpensNothing)
{
    // The test depends on the sequencer node being absent, so a machine that has it cannot run the
    // test.
    if (std::filesystem::exists("/dev/snd/seq"))
        GTEST_SKIP() << "this machine has a sequencer";
    const RCPtr<LMidiComm> link = LMidiComm::Create(std::make_shared<Platform::Midi::AlsaMidiBackend>());
    Handle capture, render;
    EXPECT_EQ(link->OpenCapturePort(L"tolvar", capture), E_FAIL);
    EXPECT_EQ(link->OpenRenderPort(L"", render), E_FAIL);
    EXPECT_FALSE(capture);
    EXPECT_FALSE(render);
}

// The backend is installed process-wide. Names are appended after the existing "kept" entry, in
// the order each direction was registered, and the output "Out A" never appears among the inputs.
TEST(PortNames, AppendTheBackendsNamesInSystemOrder)
{
    auto backend = std::make_shared<VirtualMidiBackend>();
    backend->AddInputPort("Tolvar");
    backend->AddOutputPort("Out A", [](std::span<const std::uint8_t>) {});
    backend->AddInputPort("MIDIIN2 (Tolvar)");
    Platform::Midi::SetProcessMidiBackend(backend);

    StringArrayT<wchar_t, char> inputs;
    inputs.AddItem(L"kept");
    EXPECT_EQ(LMidiCommInterface::GetCapturePortNames(inputs), S_OK);
    ASSERT_EQ(inputs.GetCount(), 3);
    EXPECT_TRUE(inputs[0] == L"kept");
    EXPECT_TRUE(inputs[1] == L"Tolvar");
    EXPECT_TRUE(inputs[2] == L"MIDIIN2 (Tolvar)");

    StringArrayT<wchar_t, char> outputs;
    EXPECT_EQ(LMidiComm::GetRenderPortNames(outputs), S_OK);
    ASSERT_EQ(outputs.GetCount(), 1);
    EXPECT_TRUE(outputs[0] == L"Out A");

    // A link made the ordinary way uses the same backend.
    const RCPtr<LMidiCommInterface> link = LMidiCommInterface::Create();
    Handle port;
    EXPECT_EQ(link->OpenCapturePort(L"midiin2", port), S_OK);
    // The port is released before the process backend is cleared, so later tests start without
    // this backend.
    port = nullptr;
    Platform::Midi::SetProcessMidiBackend(nullptr);
}

}
