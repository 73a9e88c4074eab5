#pragma once
// The engine against the simulated Tolvar on a private virtual backend: the keyboard is plugged
// with QN_SIM_KEYBOARD-style settings, the engine made with its one device definition.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "Engine/EngineTestSupport.h"
#include "Engine/UpdateEngine.h"
#include "Platform/Midi/MidiBackendFactory.h"
#include "Platform/Midi/Virtual/SimKeyboard.h"
#include "Platform/Midi/Virtual/VirtualMidiBackend.h"
#include "support/StallingClock.h"
#include "support/TempFolder.h"

namespace EngineTest {

using Platform::Midi::SimKeyboard;
using Platform::Midi::SimMode;
using Platform::Midi::VirtualMidiBackend;

inline Engine::DeviceDefinition TolvarDefinition(const wchar_t* normalIn = L"Tolvar", const wchar_t* normalOut = L"Tolvar")
{
    Engine::DeviceDefinition definition;
    definition.normalInPortName = normalIn;
    definition.normalOutPortName = normalOut;
    definition.updateInPortName = L"Updater";
    definition.updateOutPortName = L"Updater";
    return definition;
}

using QNTest::StallingClock;

class KeyboardFixture : public PostingFixture {
protected:
    KeyboardFixture() { Platform::Midi::SetProcessMidiBackend(backend); }
    ~KeyboardFixture() override
    {
        engine = nullptr;
        keyboard.reset();
        Platform::Midi::SetProcessMidiBackend(nullptr);
    }

    // The keyboard as the settings describe it; it records the blocks it takes.
    void Plug(const std::string& settings)
    {
        Platform::Midi::SimKeyboardConfig config;
        std::string error;
        ASSERT_TRUE(Platform::Midi::ParseSimKeyboardConfig(settings + ";record=" + RecordPath(), config, error)) << error;
        keyboard = SimKeyboard::Create(backend, config, error);
        ASSERT_TRUE(keyboard) << error;
    }

    // An initialised engine with short waits where a test expects silence.
    void MakeEngine(std::uint32_t identityWaitMs = LUpdateEngine::kIdentityWaitMs,
                    std::uint32_t ackWaitMs = LUpdateEngine::kAcknowledgeWaitMs,
                    const Engine::DeviceDefinition& definition = TolvarDefinition(), int definitions = 1)
    {
        engine = nextEngine ? std::exchange(nextEngine, nullptr) : RCPtr<LUpdateEngine>::DynamicCast(CreateUpdateEngine());
        ASSERT_TRUE(engine);
        ASSERT_EQ(engine->Initialize(L""), S_OK);
        engine->SetWaitTimes(identityWaitMs, ackWaitMs);
        Array<Engine::DeviceDefinition> list;
        for (int i = 0; i < definitions; ++i)
            list.AddItem(definition);
        ASSERT_EQ(engine->SetDeviceDefinitions(list), S_OK);
    }

    // Switches the keyboard off and on and asks it for its version with a fresh engine, as the
    // window does after a transfer: major * 100 + minor * 10 + build, or -1 when none answers.
    int VersionAfterPowerCycle()
    {
        keyboard->PowerCycle(SimMode::Normal);
        MakeEngine();
        Engine::FirmwareVersion version;
        if (engine->ScanForDevices() != S_OK || engine->GetFoundDeviceVersion(0, version) != S_OK)
            return -1;
        return version.major * 100 + version.minor * 10 + version.build;
    }

    std::string RecordPath() const { return folder.File("record.bin"); }
    std::string Recorded() const
    {
        std::ifstream in(RecordPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    QNTest::TempFolder folder;
    std::shared_ptr<VirtualMidiBackend> backend = std::make_shared<VirtualMidiBackend>();
    std::unique_ptr<SimKeyboard> keyboard;
    RCPtr<LUpdateEngine> engine;
    // Taken by the next MakeEngine in place of a new engine: a test's own subclass.
    RCPtr<LUpdateEngine> nextEngine;
};

}
