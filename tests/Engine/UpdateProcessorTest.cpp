// LUpdateProcessor: the option grammar, and what each quiet option does against the simulated
// keyboard (status codes, the silent transfer and its exit code, the image path).
#include <gtest/gtest.h>

#include <string>

#include "Engine/ProcessorFixture.h"
#include "Platform/Process/Process.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace {

using QN::RCPtr;
using QN::WString;
using Engine = LUpdateEngineInterface;
using EngineTest::ProcessorTest;

TEST(CommandLineOptionTest, GrammarOfFlagsAndValues)
{
    struct Case {
        const wchar_t* commandLine;
        const wchar_t* option;
        bool found;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"app -SILENT", L"-SILENT", true, L""},
        {L"app -silent", L"-SILENT", true, L""},                        // case ignored
        {L"app -Silent -x", L"-SILENT", true, L""},
        {L"app -SILENTX", L"-SILENT", false, L""},                      // not followed by a blank
        {L"app -SILENT\t-x", L"-SILENT", true, L""},
        {L"app -SILENT_IF_UPDATE_NOT_NEEDED -SILENT", L"-SILENT", false, L""}, // first occurrence only
        {L"app -SILENT_IF_UPDATE_NOT_NEEDED", L"-SILENT_IF_UPDATE_NOT_NEEDED", true, L""},
        {L"app", L"-SILENT", false, L""},
        {L"app -SILENT", L"S", false, L""},                             // not an option
        {L"app -SILENT", L"-", false, L""},
        {L"app -FIRMWARE_IMAGE_NAME=fw.bin -SILENT", L"-FIRMWARE_IMAGE_NAME=", true, L"fw.bin"},
        {L"app -firmware_image_name=Fw.BIN", L"-FIRMWARE_IMAGE_NAME=", true, L"Fw.BIN"}, // value keeps its case
        {L"app -FIRMWARE_IMAGE_NAME= -SILENT", L"-FIRMWARE_IMAGE_NAME=", false, L""},   // blank: no value
        {L"app -ABSOLUTE_FIRMWARE_FILE_PATH=", L"-ABSOLUTE_FIRMWARE_FILE_PATH=", true, L""},
        {L"app -ABSOLUTE_FIRMWARE_FILE_PATH=\"/a b/c.bin\" -SILENT", L"-ABSOLUTE_FIRMWARE_FILE_PATH=", true,
         L"/a b/c.bin"},
        {L"app -ABSOLUTE_FIRMWARE_FILE_PATH=\"/a b/c.bin", L"-ABSOLUTE_FIRMWARE_FILE_PATH=", true,
         L"\"/a b/c.bin"},                                              // no closing quote: as given
        {L"app -ABSOLUTE_FIRMWARE_FILE_PATH=\"\"", L"-ABSOLUTE_FIRMWARE_FILE_PATH=", true, L""},
        {L"app -X=1 -X=2", L"-X=", true, L"1"},
        // An option counts only where an argument begins: never inside a value or the program's
        // path ("fw-silent" ran a silent update; a program under "x-silent/" missed a real -SILENT).
        {L"app -ABSOLUTE_FIRMWARE_FILE_PATH=/tmp/files/fw-silent", L"-SILENT", false, L""},
        {L"/opt/x-silent/app -SILENT", L"-SILENT", true, L""},
        {L"/opt/x-silent -x/app -SILENT", L"-SILENT", true, L""},
        {L"\"/opt/x -SILENT/app\" -x", L"-SILENT", false, L""},
        {L"app -X=\"a -SILENT b\"", L"-SILENT", false, L""},
        {L"app -X=\"a -SILENT b\" -SILENT", L"-SILENT", true, L""},
        {L"app -X=a-Y=b", L"-Y=", false, L""},
        {L"app -X=a\"b -SILENT", L"-SILENT", true, L""},        // a quote inside a value is plain
        {L"app -X=a\"b -SILENT", L"-X=", true, L"a\"b"},
        {L"-SILENT", L"-SILENT", true, L""},                      // a forwarded line may begin with it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WString(c.commandLine));
        WString value = L"stale";
        EXPECT_EQ(LUpdateProcessor::GetCommandLineOption(c.commandLine, c.option, value), c.found);
        EXPECT_EQ(value, c.value);
    }
}


TEST_F(ProcessorTest, StatusCodeForEachKeyboardModeAndVersion)
{
    struct Case {
        const char* keyboard;
        bool withImage;
        int code;
    };
    const Case cases[] = {
        {"mode=absent", true, 1},
        {"mode=update", false, 2},
        {"mode=update", true, 3},
        {"version=1.0.9", true, 4},
        {"version=1.0.8", true, 5},
        {"version=2.0.0", true, 4},
        {"ports=numbered;version=1.0.8", true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyboard);
        Plug(c.keyboard);
        QN::GetFrameworkGlobals().mExitCode.store(0);
        const std::wstring imageOption = c.withImage ? ImageOption() : L"-ABSOLUTE_FIRMWARE_FILE_PATH=/no/such.bin";
        // "-ALWAYS_UPDATE" does not change the status.
        EXPECT_EQ(Run(L"-return_update_mode_status -ALWAYS_UPDATE " + imageOption), QN_E_QUIT_QUIETLY);
        EXPECT_EQ(ExitCode(), c.code);
        processor = nullptr;
        keyboard.reset();
    }
}

// Two keyboards answer, so none is chosen and the status names no mode: the exit code stays 0.
// Selecting the first of them reported its mode as if it were the only one. The program defines
// one keyboard by its port names, so an engine with two definitions stands in: one keyboard
// answers on "Tolvar", a second on its numbered pair.
TEST_F(ProcessorTest, MoreThanOneKeyboardAnsweringLeavesTheExitCodeAtZero)
{
    Plug("version=1.0.8");
    Platform::Midi::SimKeyboardConfig config;
    std::string error;
    ASSERT_TRUE(Platform::Midi::ParseSimKeyboardConfig("ports=numbered;version=1.0.8", config, error)) << error;
    const std::unique_ptr<Platform::Midi::SimKeyboard> second = Platform::Midi::SimKeyboard::Create(backend, config, error);
    ASSERT_TRUE(second) << error;
    processor = RCPtr<LUpdateProcessor>(new LUpdateProcessor);
    processor->SetEngineFactory([] {
        RCPtr<LUpdateEngineInterface> made = CreateUpdateEngine();
        RCPtr<LUpdateEngine>::DynamicCast(made)->SetWaitTimes(LUpdateEngine::kIdentityWaitMs, 300);
        QN::Array<Engine::DeviceDefinition> definitions;
        const struct {
            const wchar_t* in;
            const wchar_t* out;
        } pairs[] = {{L"Tolvar", L"Tolvar"}, {L"MIDIIN2 (Tolvar)", L"MIDIOUT2 (Tolvar)"}};
        for (const auto& pair : pairs) {
            Engine::DeviceDefinition definition;
            definition.normalInPortName = pair.in;
            definition.normalOutPortName = pair.out;
            definition.updateInPortName = definition.updateOutPortName = LUpdateProcessor::GetUpdateModePortName();
            definitions.AddItem(definition);
        }
        made->SetDeviceDefinitions(definitions);
        return made;
    });
    EXPECT_EQ(processor->Initialize((L"tolvar-updater -RETURN_UPDATE_MODE_STATUS " + ImageOption()).c_str()),
              QN_E_QUIT_QUIETLY);
    EXPECT_EQ(processor->GetEngine()->GetFoundDeviceCount(), 2);
    EXPECT_EQ(processor->GetEngine()->GetDeviceState(), Engine::DEVICE_STATE_DEVICES_AVAILABLE);
    EXPECT_EQ(ExitCode(), 0);
}

// No line of a quiet run says that the keyboard now awaits its power-cycle: a signal before the
// program is gone still does.
TEST_F(ProcessorTest, SilentUpdateSendsTheWholeImageAndEndsWithZero)
{
    Plug("mode=update");
    Platform::Process::SetTerminationNotice(nullptr);
    EXPECT_EQ(Run(L"-SILENT " + ImageOption()), QN_E_QUIT_QUIETLY);
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(processor->GetEngine()->GetUpdateStatus(false), Engine::UPDATE_STATUS_COMPLETED);
    EXPECT_EQ(Recorded(), MakeImage(3000));
    EXPECT_STREQ(Platform::Process::GetTerminationNotice(), Engine::kAwaitsPowerCycleNotice);
    Platform::Process::SetTerminationNotice(nullptr);
}

TEST_F(ProcessorTest, SilentUpdateThatDoesNotCompleteEndsWithSix)
{
    struct Case {
        const char* keyboard;
        std::uint32_t waitMs;
        Engine::UpdateStatus status;
    };
    const Case cases[] = {
        {"mode=update;fault=abort-instead:2", LUpdateProcessor::kSilentWaitMs, Engine::UPDATE_STATUS_ABORTED},
        {"mode=update;fault=abort-after:1", LUpdateProcessor::kSilentWaitMs, Engine::UPDATE_STATUS_ABORTED},
        {"mode=update;fault=stop-after:1", LUpdateProcessor::kSilentWaitMs, Engine::UPDATE_STATUS_FAILED},
        // Not done in time: the transfer is stopped and its worker gone before the answer.
        {"mode=update;ack-delay-ms=250", 50, Engine::UPDATE_STATUS_ABORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyboard);
        Plug(c.keyboard);
        QN::GetFrameworkGlobals().mExitCode.store(0);
        EXPECT_EQ(Run(L"-SILENT " + ImageOption(), c.waitMs), QN_E_QUIT_QUIETLY);
        EXPECT_EQ(ExitCode(), LUpdateProcessor::kSilentUpdateFailedExitCode);
        EXPECT_EQ(processor->GetEngine()->GetUpdateStatus(false), c.status);
        EXPECT_NE(processor->GetEngine()->GetDeviceState(), Engine::DEVICE_STATE_UPDATING);
        EXPECT_TRUE(processor->CanExit());
        // Its line said what the end left: a signal now says nothing more.
        EXPECT_STREQ(Platform::Process::GetTerminationNotice(), nullptr);
        processor = nullptr;
        keyboard.reset();
    }
}

TEST_F(ProcessorTest, SilentWithNothingToDoEndsQuietlyWithZero)
{
    Plug("version=1.0.9");
    EXPECT_EQ(Run(L"-SILENT " + ImageOption()), QN_E_QUIT_QUIETLY);
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(Recorded(), "");
}

TEST_F(ProcessorTest, AKeyboardInNormalModeIsOnlyAskedForUpdateMode)
{
    // "-ALWAYS_UPDATE" makes current firmware count as old; no transfer starts, so "-SILENT"
    // cannot report success.
    Plug("version=1.0.9");
    EXPECT_EQ(Run(L"-ALWAYS_UPDATE -SILENT " + ImageOption()), QN_E_QUIT_QUIETLY);
    EXPECT_EQ(processor->GetEngine()->GetDeviceState(), Engine::DEVICE_STATE_ENTERING_UPDATE_MODE);
    EXPECT_EQ(ExitCode(), LUpdateProcessor::kSilentUpdateFailedExitCode);
    EXPECT_TRUE(processor->GetAlwaysUpdate());
}

TEST_F(ProcessorTest, OptionsThatLeaveTheWindowToShow)
{
    struct Case {
        const char* keyboard;
        const wchar_t* options;
        QNRESULT result;
    };
    const Case cases[] = {
        {"version=1.0.9", L"-SILENT_IF_UPDATE_NOT_NEEDED", QN_E_QUIT_QUIETLY},
        {"version=1.0.8", L"-SILENT_IF_UPDATE_NOT_NEEDED", S_OK},
        {"version=1.0.9", L"-ALWAYS_UPDATE -SILENT_IF_UPDATE_NOT_NEEDED", S_OK},
        {"version=1.0.9", L"-SILENT_IF_UPDATE_NOT_NEEDED -SILENT", QN_E_QUIT_QUIETLY},
        {"version=1.0.9", L"", S_OK},
        {"mode=absent", L"-SILENT", S_OK}, // nothing found: the window says so
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Plug(c.keyboard);
        EXPECT_EQ(Run(std::wstring(c.options) + L" " + ImageOption()), c.result);
        EXPECT_EQ(ExitCode(), 0);
        processor = nullptr;
        keyboard.reset();
    }
}

TEST_F(ProcessorTest, TheImageComesFromThePathOrTheProgramFolder)
{
    Plug("mode=absent");
    const std::wstring folderText = QN::GetApplicationServices().GetFolder(QN::FolderId::Program).GetBuffer();
    struct Case {
        std::wstring options;
        std::wstring path;
        Engine::FirmwareFileState state;
    };
    const Case cases[] = {
        {ImageOption(), WString(image.c_str()).GetBuffer(), Engine::FILE_STATE_VERSION_KNOWN},
        {L"-FIRMWARE_IMAGE_NAME=fw.bin", folderText + L"/fw.bin", Engine::FILE_STATE_INVALID},
        {L"-FIRMWARE_IMAGE_NAME= -x", folderText + L"/" + LUpdateProcessor::kDefaultImageName, Engine::FILE_STATE_INVALID},
        {ImageOption() + L" -FIRMWARE_IMAGE_NAME=fw.bin", WString(image.c_str()).GetBuffer(),
         Engine::FILE_STATE_VERSION_KNOWN},
        {L"-ABSOLUTE_FIRMWARE_FILE_PATH=", L"", Engine::FILE_STATE_NO_FILE_DEFINED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WString(c.options.c_str()));
        EXPECT_EQ(Run(c.options), S_OK);
        WString path;
        processor->GetEngine()->GetFirmwareFilePath(path);
        EXPECT_EQ(path, c.path.c_str());
        EXPECT_EQ(processor->GetEngine()->GetFirmwareFileState(), c.state);
    }
}

// Without a program folder (one the system names in bytes that are not UTF-8 counts as unknown)
// an image name is not looked for in the root folder.
TEST_F(ProcessorTest, NoProgramFolderNamesNoImage)
{
    struct NoFolder : QN::DefaultApplicationServices {
        WString GetFolder(QN::FolderId) override { return WString(); }
    } services;
    QN::SetApplicationServices(&services);
    Plug("mode=absent");
    for (const std::wstring options : {L"-x", L"-FIRMWARE_IMAGE_NAME=fw.bin"}) {
        SCOPED_TRACE(WString(options.c_str()));
        EXPECT_EQ(Run(options), S_OK);
        WString path;
        processor->GetEngine()->GetFirmwareFilePath(path);
        EXPECT_TRUE(path.IsEmpty()) << QN::ToUtf8(path);
        EXPECT_EQ(processor->GetEngine()->GetFirmwareFileState(), Engine::FILE_STATE_NO_FILE_DEFINED);
    }
    processor = nullptr;
    QN::SetApplicationServices(nullptr);
}

// An engine that cannot start is the one failure that leaves Initialize, as a failed result
// (the process entry turns it into the start-up error and 70).
TEST_F(ProcessorTest, AnEngineThatCannotStartIsThrownAsAFailedResult)
{
    processor = RCPtr<LUpdateProcessor>(new LUpdateProcessor);
    processor->SetEngineFactory([] { return RCPtr<LUpdateEngineInterface>(); });
    try {
        processor->Initialize(L"app -RETURN_UPDATE_MODE_STATUS");
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Failed Result : QNRESULT = 80004005 : LUpdateProcessor::Initialize"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ExitCode(), 0);
}

TEST_F(ProcessorTest, ALaterInitializeKeepsTheFirstCommandLine)
{
    Plug("version=1.0.9");
    EXPECT_EQ(Run(ImageOption()), S_OK);
    const RCPtr<LUpdateEngineInterface> first = processor->GetEngine();
    EXPECT_EQ(processor->Initialize(L"app -RETURN_UPDATE_MODE_STATUS -ALWAYS_UPDATE"), S_OK);
    EXPECT_NE(processor->GetEngine().Get(), first.Get());
    EXPECT_FALSE(processor->GetAlwaysUpdate());
    EXPECT_EQ(processor->SetAlwaysUpdate(true), S_OK);
    EXPECT_EQ(processor->SetAlwaysUpdate(true), S_FALSE);
    EXPECT_EQ(processor->Reinitialize(), S_OK);
    EXPECT_TRUE(processor->GetAlwaysUpdate());
}


TEST_F(ProcessorTest, WithoutAWindowTheAutomaticStartIsNotMade)
{
    Plug("mode=update");
    processor = RCPtr<LUpdateProcessor>(new LUpdateProcessor);
    processor->SetAutomaticStartAllowed(false);
    EXPECT_EQ(processor->Initialize((L"app -START_UPDATE_AUTOMATICALLY " + ImageOption()).c_str()), S_OK);
    EXPECT_EQ(processor->GetEngine()->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);
    EXPECT_EQ(processor->GetEngine()->GetUpdateStatus(false), Engine::UPDATE_STATUS_IDLE);
}


// A re-run from the window is never quiet, whatever quiet option the command line holds: it
// starts where the keyboard allows and returns at once, with no exit code and no stderr line.
TEST_F(ProcessorTest, ARerunStartsWhereItCanAndNeverActsQuietly)
{
    struct Case {
        const wchar_t* options;
        const char* keyboardAtRerun;
        Engine::DeviceState state;
    };
    const Case cases[] = {
        {L"-SILENT", "mode=update;ack-delay-ms=40", Engine::DEVICE_STATE_UPDATING},
        // Without "-SILENT" itself nothing is started: the user does that from the window.
        {L"-SILENT_IF_UPDATE_NOT_NEEDED", "mode=update", Engine::DEVICE_STATE_IN_UPDATE_MODE},
        {L"-SILENT_IF_UPDATE_NOT_NEEDED", "version=1.0.8", Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE},
        {L"-SILENT", "version=1.0.8", Engine::DEVICE_STATE_ENTERING_UPDATE_MODE},
        {L"-SILENT", "version=1.0.9", Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE},
        {L"-SILENT", "mode=absent", Engine::DEVICE_STATE_NO_DEVICE_FOUND},
        {L"-RETURN_UPDATE_MODE_STATUS", "mode=update", Engine::DEVICE_STATE_IN_UPDATE_MODE},
        {L"", "mode=update", Engine::DEVICE_STATE_IN_UPDATE_MODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << WString(c.options) << " " << c.keyboardAtRerun);
        Plug("mode=absent");
        EXPECT_EQ(Run(std::wstring(c.options) + L" " + ImageOption()), c.options[0] == L'-' && c.options[1] == L'R'
                                                                          ? QN_E_QUIT_QUIETLY
                                                                          : S_OK);
        QN::GetFrameworkGlobals().mExitCode.store(0);
        keyboard.reset();
        Plug(c.keyboardAtRerun);
        testing::internal::CaptureStderr();
        EXPECT_EQ(processor->Reinitialize(), S_OK);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(processor->GetEngine()->GetDeviceState(), c.state);
        EXPECT_EQ(ExitCode(), 0);
        EXPECT_TRUE(processor->IsRerun());
        processor = nullptr;
        keyboard.reset();
    }
}

}
