/*
 * Each test gets a private virtual MIDI backend installed as the process backend, a zeroed exit
 * code and a 3000-byte patterned image in a temp folder. Plug builds a simulated keyboard that
 * records the blocks it receives to record.bin, and Recorded reads that file back. Run makes a
 * fresh processor whose engines use short waits and initialises it from a command line. ExitCode
 * reads the process-wide exit code, which both the constructor and the destructor reset so that no
 * test sees another test's code.
 */
#pragma once
// The update processor against the simulated keyboard on a private virtual backend: a keyboard
// plugged with QN_SIM_KEYBOARD-style settings, and a processor run on a command line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Engine/UpdateEngine.h"
#include "Engine/UpdateProcessor.h"
#include "Platform/Midi/MidiBackendFactory.h"
#include "Platform/Midi/Virtual/SimKeyboard.h"
#include "Platform/Midi/Virtual/VirtualMidiBackend.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/Runtime/FrameworkGlobals.h"
#include "support/TempFolder.h"

namespace EngineTest {

using QN::RCPtr;
using QN::WString;

class ProcessorTest : public ::testing::Test {
protected:
    ProcessorTest()
    {
        Platform::Midi::SetProcessMidiBackend(backend);
        QN::GetFrameworkGlobals().mExitCode.store(0);
        image = folder.Write("image.bin", MakeImage(3000));
    }
    ~ProcessorTest() override
    {
        // The processor and its engines are released before the keyboard they talk to, and the
        // backend is detached last.
        processor = nullptr;
        keyboard.reset();
        Platform::Midi::SetProcessMidiBackend(nullptr);
        QN::GetDefaultNotificationCenter()->DiscardPostedNotifications();
        QN::GetFrameworkGlobals().mExitCode.store(0);
    }

    static std::string MakeImage(std::size_t size)
    {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + 3) & 0xFF);
        return bytes;
    }

    void Plug(const std::string& settings)
    {
        Platform::Midi::SimKeyboardConfig config;
        std::string error;
        // The record setting is appended after the caller's settings, so every keyboard writes to
        // the same file that Recorded reads.
        ASSERT_TRUE(Platform::Midi::ParseSimKeyboardConfig(settings + ";record=" + folder.File("record.bin"), config,
                                                           error))
            << error;
        keyboard = Platform::Midi::SimKeyboard::Create(backend, config, error);
        ASSERT_TRUE(keyboard) << error;
    }

    // A processor whose engines wait only briefly for a keyboard that does not answer.
    QNRESULT Run(const std::wstring& options, std::uint32_t silentWaitMs = LUpdateProcessor::kSilentWaitMs)
    {
        processor = RCPtr<LUpdateProcessor>(new LUpdateProcessor);
        // Every engine the processor creates waits 100 ms for an identity answer and 300 ms for an
        // acknowledge.
        processor->SetEngineFactory([] {
            RCPtr<LUpdateEngineInterface> made = CreateUpdateEngine();
            RCPtr<LUpdateEngine>::DynamicCast(made)->SetWaitTimes(100, 300);
            return made;
        });
        processor->SetSilentWaitMs(silentWaitMs);
        // A program name is put in front of the options, as a real command line would have.
        return processor->Initialize((L"tolvar-updater " + options).c_str());
    }

    std::wstring ImageOption() const
    {
        // The path is quoted so that blanks in the temp folder stay inside one option value.
        return L"-ABSOLUTE_FIRMWARE_FILE_PATH=\"" + std::wstring(WString(image.c_str()).GetBuffer()) + L"\"";
    }

    std::string Recorded() const
    {
        std::ifstream in(folder.File("record.bin"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static int ExitCode() { return QN::GetFrameworkGlobals().mExitCode.load(); }

    QNTest::TempFolder folder;
    std::string image;
    std::shared_ptr<Platform::Midi::VirtualMidiBackend> backend = std::make_shared<Platform::Midi::VirtualMidiBackend>();
    std::unique_ptr<Platform::Midi::SimKeyboard> keyboard;
    RCPtr<LUpdateProcessor> processor;
};

}
