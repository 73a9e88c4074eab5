/*
 * Checks that a simulated keyboard on the virtual backend answers an identity request sent through
 * the link, and that ports held across an unplug fail while it is gone and work again once it is
 * power-cycled. Each test builds the keyboard from a settings string with Keyboard(), opens ports
 * by name, sends with Send() and reads the reply from the shared capture log.
 */
#include <gtest/gtest.h>

#include "Platform/Midi/Virtual/SimKeyboard.h"
#include "QNFramework/Midi/LinkTestSupport.h"

namespace {

using namespace LinkTest;
using Platform::Midi::SimKeyboard;
using Platform::Midi::SimKeyboardConfig;

// Six bytes long, so a send that goes through returns 6.
const Bytes kIdentityRequest = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

class KeyboardTest : public LinkFixture {
protected:
    std::unique_ptr<SimKeyboard> Keyboard(const char* settings)
    {
        SimKeyboardConfig config;
        std::string error;
        // Failures only mark the test failed; the caller still gets whatever Create returned.
        EXPECT_TRUE(Platform::Midi::ParseSimKeyboardConfig(settings, config, error)) << error;
        auto keyboard = SimKeyboard::Create(backend, config, error);
        EXPECT_TRUE(keyboard) << error;
        return keyboard;
    }

    static bool IsIdentityReply(const Bytes& bytes, const char* version)
    {
        // Bytes 11 to 13 must hold characters 0, 2 and 4 of the version: for "1.0.8" they are '1',
        // '0' and '8', skipping the dots.
        return bytes.size() == 15 && bytes[0] == 0xF0 && bytes[1] == 0x7E && bytes[3] == 0x06 && bytes[4] == 0x02 &&
               bytes[11] == version[0] && bytes[12] == version[2] && bytes[13] == version[4] && bytes[14] == 0xF7;
    }
};

TEST_F(KeyboardTest, IdentityRequestIsAnsweredThroughTheLink)
{
    struct Case {
        const char* settings;
        const wchar_t* in;
        const wchar_t* out;
        const wchar_t* port;
        const char* version;
    };
    const Case cases[] = {
        {"version=1.0.8", L"tolvar", L"tolvar", L"Tolvar", "1.0.8"},
        {"ports=numbered;version=2.3.4", L"MIDIIN2 (tolvar)", L"midiout2", L"MIDIIN2 (Tolvar)", "2.3.4"},
    };
    std::size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        const auto keyboard = Keyboard(c.settings);
        const Handle capture = OpenCapture(c.in);
        const Handle render = OpenRender(c.out);
        EXPECT_EQ(Send(render, kIdentityRequest), 6);
        // The log keeps every row's reply, so each row waits for one more.
        ASSERT_TRUE(log->WaitFor(++seen));
        const Captured reply = log->All().back();
        EXPECT_TRUE(IsIdentityReply(reply.bytes, c.version));
        EXPECT_EQ(reply.port, c.port);
        // The reply is SysEx, which arrives without a time stamp.
        EXPECT_EQ(reply.timestamp, 0u);
    }
}

TEST_F(KeyboardTest, KeyboardThatVanishesWhilePortsAreOpenFailsSendsAndComesBackOnTheSamePorts)
{
    const auto keyboard = Keyboard("");
    const Handle capture = OpenCapture(L"tolvar");
    const Handle render = OpenRender(L"tolvar");
    keyboard->Unplug();

    EXPECT_EQ(Send(render, kIdentityRequest), E_FAIL);
    EXPECT_EQ(Send(render, {0x90, 0x40, 0x7F}), E_FAIL);
    Handle again;
    // Reopening fails while the device is gone and leaves the handle empty.
    EXPECT_EQ(link->OpenRenderPort(L"tolvar", again), E_FAIL);
    EXPECT_FALSE(again);
    EXPECT_EQ(link->OpenCapturePort(L"tolvar", again), E_FAIL);
    EXPECT_FALSE(again);
    EXPECT_EQ(Send(render, kIdentityRequest), E_FAIL);

    // Switched on again: the ports still held are opened afresh on the new device.
    keyboard->PowerCycle(Platform::Midi::SimMode::Normal);
    // The handles still held come back, not new ones.
    EXPECT_EQ(OpenCapture(L"tolvar"), capture);
    EXPECT_EQ(OpenRender(L"tolvar"), render);
    EXPECT_EQ(Send(render, kIdentityRequest), 6);
    ASSERT_TRUE(log->WaitFor(1));
    EXPECT_TRUE(IsIdentityReply(log->Messages().front(), "1.0.8"));
}

}
