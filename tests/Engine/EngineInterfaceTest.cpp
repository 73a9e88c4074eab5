// The state keeper without MIDI: a scripted engine stands in for the device operations.
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <new>
#include <vector>

#include "Engine/EngineTestSupport.h"
#include "QNFramework/ObjectBase/Holder.h"
#include "QNFramework/Utilities/Storage/QNFile.h"
#include "support/TempFolder.h"

namespace {

using namespace EngineTest;

// Tests the engine's state keeping, its image checks and its update runs without any keyboard
// attached. ScriptedEngine overrides only the device hooks of LUpdateEngineInterface and answers
// them from its `found` list, so the base class's own scanning, selection, file and run logic is
// what gets tested. The fixture sets definitions before each scan and drains the posts, so each
// check sees only the notifications that follow. Update runs go through the real worker, and
// promises hold `perform` at chosen points so the states in the middle of a run can be observed.
struct Found {
    Found(bool inUpdateMode = false, Engine::CannotUpdateReason why = Engine::REASON_NONE_GIVEN,
          Engine::FirmwareVersion found = {})
        : updateMode(inUpdateMode), reason(why), version(std::move(found))
    {
    }
    bool updateMode;
    Engine::CannotUpdateReason reason;
    Engine::FirmwareVersion version;
};

// Answers every device hook from `found`, `findResult` and `perform`, so a test can script a scan
// or a run by filling these public members before calling the base class's public methods.
class ScriptedEngine : public LUpdateEngineInterface {
public:
    // Tests reassign `engine` to a fresh instance whenever they need the initial state again,
    // because a run or a scan leaves its state behind.
    static RCPtr<ScriptedEngine> Create() { return RCPtr<ScriptedEngine>(new ScriptedEngine); }

    QNRESULT GetFoundDevices(IArray<DeviceDefinition>& definitions) override
    {
        // Only the count is set; the entries are left as the array makes them, since these tests
        // never read a definition's contents.
        definitions.SetCount(static_cast<int>(found.size()));
        return S_OK;
    }
    // No test path reaches these three device operations, so any call that did would show up as
    // E_NOTIMPL instead of a silent success.
    QNRESULT RefreshSelectedDevice() override { return E_NOTIMPL; }
    QNRESULT RequestUpdateMode() override { return E_NOTIMPL; }
    QNRESULT AbortUpdate() override { return E_NOTIMPL; }

    using LUpdateEngineInterface::SetDeviceState;
    // Writes the base class's status directly, as the device code would during a run, so `perform`
    // can make the status final before it returns.
    void SetUpdateStatus(UpdateStatus status) { mUpdateStatus.store(status); }

    // Index i answers the hooks for found device i: whether it is in update mode, why it cannot
    // update, and its firmware version.
    std::vector<Found> found;
    // Returned by each search; ScanForDevices passes it back unchanged, and a failure leaves
    // DEVICE_STATE_NO_DEVICE_FOUND even when `found` has entries.
    QNRESULT findResult = S_OK;
    // Counts the searches, so a test can tell whether ScanForDevices actually searched or refused
    // early.
    int finds = 0;
    // Called by PerformUpdate on the worker thread; a test replaces it to choose the run's result,
    // throw, or block on a promise.
    std::function<QNRESULT()> perform = [] { return S_OK; };

protected:
    QNRESULT FindConnectedDevices() override
    {
        ++finds;
        return findResult;
    }
    std::int32_t GetFoundDeviceCount() override { return static_cast<std::int32_t>(found.size()); }
    // An index out of range reads as not in update mode, rather than indexing past the end of
    // `found`.
    bool IsFoundDeviceInUpdateMode(std::int32_t index) override { return Valid(index) && found[index].updateMode; }
    QNRESULT GetFoundDeviceCannotUpdateReason(std::int32_t index, CannotUpdateReason& reason) override
    {
        // The reason is written even for a bad index, so a caller never keeps a stale value from
        // an earlier call.
        reason = Valid(index) ? found[index].reason : REASON_NONE_GIVEN;
        return Valid(index) ? S_OK : E_FAIL;
    }
    QNRESULT GetFoundDeviceVersion(std::int32_t index, FirmwareVersion& version) override
    {
        // On a bad index the caller's version is left untouched and only the result reports the
        // failure.
        if (!Valid(index))
            return E_FAIL;
        version = found[index].version;
        return S_OK;
    }
    QNRESULT PerformUpdate() override { return perform(); }

private:
    // Checks both ends, so -1, the value used for "no selection", is rejected along with indexes
    // past the end.
    bool Valid(std::int32_t index) const { return index >= 0 && index < static_cast<std::int32_t>(found.size()); }
};

// Builds a version with its fourth field set to 0; the text defaults to empty and is not derived
// from the numbers, which is why tests pass it explicitly.
Engine::FirmwareVersion Version(std::uint32_t major, std::uint32_t minor, std::uint32_t build, const wchar_t* text = L"")
{
    return {major, minor, build, 0, text};
}

class EngineInterfaceTest : public PostingFixture {
protected:
    // Definitions given and scanned with `devices`; the posts so far are drained.
    void Scan(std::vector<Found> devices)
    {
        // One definition is enough; setting it moves the engine out of its initial state, and this
        // posts a change of its own.
        Array<Engine::DeviceDefinition> definitions(1);
        ASSERT_EQ(engine->SetDeviceDefinitions(definitions), S_OK);
        // `found` is assigned after the definitions, so the scan that follows reads the new list.
        engine->found = std::move(devices);
        engine->ScanForDevices();
        // Drops every post made so far, including the definition change, so assertions see only
        // what the test does next.
        posts->Drain();
    }
    // An existing image and one keyboard in update mode: ready to start.
    void MakeReady()
    {
        // The name "fw.bin" carries no version, yet the file is still accepted with the default
        // version, which makes the state VERSION_KNOWN.
        ASSERT_EQ(engine->SetFirmwareFile(WString(folder.Write("fw.bin", "abc").c_str())), S_OK);
        // A single device in update mode is selected at index 0 by itself, which puts the engine
        // in the state StartUpdate requires.
        Scan({{true}});
        ASSERT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);
    }

    QNTest::TempFolder folder;
    // Each fixture instance starts with its own engine, so no test sees another test's state.
    RCPtr<ScriptedEngine> engine = ScriptedEngine::Create();
};

TEST_F(EngineInterfaceTest, ScanSelectsOneDeviceAndPostsOnlyTheChangeFromAvailable)
{
    struct Case {
        const char* what;
        std::vector<Found> found;
        QNRESULT findResult;
        Engine::DeviceState state;
        int selected;
        std::vector<Change> changes;
    };
    // One device is selected by itself, and its state comes from its reason first and its mode
    // second: a device in update mode that has a reason is CANNOT_UPDATE. Two devices leave no
    // selection (-1). A failed search selects nothing. Each pair is a new and an old state number.
    const Case cases[] = {
        {"none", {}, S_OK, Engine::DEVICE_STATE_NO_DEVICE_FOUND, -1, {}},
        {"one in normal mode", {{false}}, S_OK, Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE, 0, {{5, 3}}},
        {"one in update mode", {{true}}, S_OK, Engine::DEVICE_STATE_IN_UPDATE_MODE, 0, {{7, 3}}},
        {"one that cannot be updated", {{true, Engine::REASON_DEVICE_ACCESS_FAILURE}}, S_OK,
         Engine::DEVICE_STATE_CANNOT_UPDATE, 0, {{4, 3}}},
        {"two", {{false}, {true}}, S_OK, Engine::DEVICE_STATE_DEVICES_AVAILABLE, -1, {{3, 1}}},
        {"a failed search", {{false}}, E_FAIL, Engine::DEVICE_STATE_NO_DEVICE_FOUND, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh engine for each case, so every case starts from the same state and posts the
        // same definition change.
        engine = ScriptedEngine::Create();
        Array<Engine::DeviceDefinition> definitions(1);
        ASSERT_EQ(engine->SetDeviceDefinitions(definitions), S_OK);
        // Setting definitions posts exactly one device state change, checked here so it is not
        // counted with the scan's posts.
        EXPECT_EQ(posts->DrainChanges(), (std::vector<Change>{{1, 0}}));
        engine->found = c.found;
        engine->findResult = c.findResult;
        EXPECT_EQ(engine->ScanForDevices(), c.findResult);
        EXPECT_EQ(engine->GetDeviceState(), c.state);
        EXPECT_EQ(engine->GetSelectedDeviceIndex(), c.selected);
        EXPECT_EQ(posts->DrainChanges(), c.changes);
    }
}

TEST_F(EngineInterfaceTest, StatesThatRefuseScanningSelectingAndNewDefinitions)
{
    Scan({{false}, {true}});
    Array<Engine::DeviceDefinition> definitions(1);
    // The three busy states: in each one, selecting and setting definitions are refused, and the
    // state and the empty selection are left alone.
    for (Engine::DeviceState state : {Engine::DEVICE_STATE_ENTERING_UPDATE_MODE, Engine::DEVICE_STATE_UPDATING,
                                      Engine::DEVICE_STATE_SCANNING}) {
        SCOPED_TRACE(state);
        engine->SetDeviceState(state);
        // Drains the post made by forcing the state, so the check at the end covers only the
        // refused calls.
        posts->Drain();
        const int finds = engine->finds;
        EXPECT_EQ(engine->SelectDevice(1), E_FAIL);
        EXPECT_EQ(engine->SetDeviceDefinitions(definitions), E_FAIL);
        // Entering update mode only renews the list; the others refuse.
        EXPECT_EQ(engine->ScanForDevices(), state == Engine::DEVICE_STATE_ENTERING_UPDATE_MODE ? S_OK : E_FAIL);
        // The bool adds 0 or 1: only DEVICE_STATE_ENTERING_UPDATE_MODE searches again, and even
        // then it keeps the state.
        EXPECT_EQ(engine->finds, finds + (state == Engine::DEVICE_STATE_ENTERING_UPDATE_MODE));
        EXPECT_EQ(engine->GetDeviceState(), state);
        EXPECT_EQ(engine->GetSelectedDeviceIndex(), -1);
        // Neither the refusals nor the renewed list post anything.
        EXPECT_TRUE(posts->Drain().empty());
    }
    engine->SetDeviceState(Engine::DEVICE_STATE_NO_DEVICE_FOUND);
    // With no device found there is nothing to select, so even index 0 fails.
    EXPECT_EQ(engine->SelectDevice(0), E_FAIL);
}

TEST_F(EngineInterfaceTest, SelectDeviceByIndex)
{
    // The third device is not in update mode but has a reason, so selecting it gives
    // CANNOT_UPDATE.
    Scan({{false}, {true}, {false, Engine::REASON_FILE_ACCESS_FAILURE}});
    struct Case {
        std::int32_t index;
        QNRESULT result;
        Engine::DeviceState state;
        int selected;
    };
    // An index past either end returns E_INVALIDARG and also clears the earlier selection, leaving
    // DEVICES_AVAILABLE with -1 rather than the device chosen before.
    const Case cases[] = {
        {1, S_OK, Engine::DEVICE_STATE_IN_UPDATE_MODE, 1},
        {0, S_OK, Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE, 0},
        {2, S_OK, Engine::DEVICE_STATE_CANNOT_UPDATE, 2},
        {3, E_INVALIDARG, Engine::DEVICE_STATE_DEVICES_AVAILABLE, -1},
        {-1, E_INVALIDARG, Engine::DEVICE_STATE_DEVICES_AVAILABLE, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(engine->SelectDevice(c.index), c.result);
        EXPECT_EQ(engine->GetDeviceState(), c.state);
        EXPECT_EQ(engine->GetSelectedDeviceIndex(), c.selected);
    }
    ASSERT_EQ(engine->SelectDevice(2), S_OK);
    Engine::CannotUpdateReason reason = Engine::REASON_NONE_GIVEN;
    EXPECT_EQ(engine->GetCannotUpdateReason(reason), S_OK);
    EXPECT_EQ(reason, Engine::REASON_FILE_ACCESS_FAILURE);
    ASSERT_EQ(engine->SelectDevice(0), S_OK);
    // A device without a reason gives E_FAIL, and the reason is overwritten with REASON_NONE_GIVEN
    // instead of keeping REASON_FILE_ACCESS_FAILURE from the call before.
    EXPECT_EQ(engine->GetCannotUpdateReason(reason), E_FAIL);
    EXPECT_EQ(reason, Engine::REASON_NONE_GIVEN);
}

TEST_F(EngineInterfaceTest, DeviceVersionTextAndWhetherAnUpdateIsNeeded)
{
    // The name has no version, so the file version is the default 1.0.9, which each device version
    // below is compared against.
    const auto file = folder.Write("any name.img", "x");
    ASSERT_EQ(engine->SetFirmwareFile(WString(file.c_str())), S_OK);
    struct Case {
        Engine::FirmwareVersion device;
        bool needed;
    };
    // Versions are compared field by field, major first: 0.9.9 and 1.0.8 are below 1.0.9 and need
    // an update, while 1.1.0 and 2.0.0 do not. The text is the device's own string, as "Unknown"
    // for 0.0.0 shows.
    const Case cases[] = {
        {Version(0, 0, 0, L"Unknown"), true}, {Version(1, 0, 8, L"1.0.8"), true},  {Version(1, 0, 9, L"1.0.9"), false},
        {Version(1, 1, 0, L"1.1.0"), false},  {Version(0, 9, 9, L"0.9.9"), true},  {Version(2, 0, 0, L"2.0.0"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.text);
        Scan({{false, Engine::REASON_NONE_GIVEN, c.device}});
        EXPECT_EQ(engine->IsUpdateNeeded(), c.needed);
        WString text;
        EXPECT_EQ(engine->GetDeviceFirmwareVersionText(text), S_OK);
        EXPECT_EQ(text, c.device.text);
    }
    // No selection, or a file whose version is not known: never needed.
    Scan({{false}, {false}});
    EXPECT_FALSE(engine->IsUpdateNeeded());
    WString text;
    EXPECT_EQ(engine->GetDeviceFirmwareVersionText(text), E_FAIL);
    EXPECT_EQ(text, L"N/A");
    Scan({{false}});
    // A device is selected here, but the file becomes invalid, and that alone stops an update from
    // being needed.
    EXPECT_EQ(engine->SetFirmwareFile(WString(folder.File("missing.bin").c_str())), E_FAIL);
    EXPECT_FALSE(engine->IsUpdateNeeded());
}

// An image no keyboard can take counts as invalid when it is chosen, as a missing one does: the
// window offered it, let the user put the keyboard into update mode, and only then failed.
TEST_F(EngineInterfaceTest, AnImageNoKeyboardCanTakeIsInvalidWhenChosen)
{
    const std::string huge = folder.Write("huge.bin", "");
    // The limit is inclusive: an image of exactly kMaxImageBytes is accepted and one more byte is
    // TooLarge.
    std::filesystem::resize_file(huge, Engine::kMaxImageBytes + 1);
    const std::string largest = folder.Write("largest.bin", "");
    std::filesystem::resize_file(largest, Engine::kMaxImageBytes);
    const struct {
        std::string path;
        Engine::ImageProblem problem;
    } cases[] = {
        {folder.Write("one.bin", "x"), Engine::ImageProblem::None},
        {largest, Engine::ImageProblem::None},
        {folder.Write("empty.bin", ""), Engine::ImageProblem::Empty},
        {huge, Engine::ImageProblem::TooLarge},
        {folder.File("nope.bin"), Engine::ImageProblem::Missing},
        {folder.Path(), Engine::ImageProblem::Missing}, // a folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const WString path(c.path.c_str());
        EXPECT_EQ(Engine::JudgeFirmwareImage(path), c.problem);
        const bool usable = c.problem == Engine::ImageProblem::None;
        EXPECT_EQ(engine->SetFirmwareFile(path), usable ? S_OK : E_FAIL);
        EXPECT_EQ(engine->GetFirmwareFileState(), usable ? Engine::FILE_STATE_VERSION_KNOWN : Engine::FILE_STATE_INVALID);
        // Giving a version explicitly does not get round the image check; the state stays INVALID
        // for an unusable file.
        EXPECT_EQ(engine->SetFirmwareFileAndVersion(path, {1, 2, 3, 0, L"1.2.3"}), usable ? S_OK : E_FAIL);
        EXPECT_EQ(engine->GetFirmwareFileState(), usable ? Engine::FILE_STATE_VERSION_KNOWN : Engine::FILE_STATE_INVALID);
    }
}

// An image in a folder that may not be entered was reported as not found, which sends the user
// looking for a file that is there. As root every folder may be entered, so the judgement is made
// with this thread's file-system identity set to another user.
TEST_F(EngineInterfaceTest, AnImageInAFolderThatCannotBeEnteredIsUnreadableNotMissing)
{
    namespace fs = std::filesystem;
    // Group and others may enter the temporary folder, so only "locked", with no permissions at
    // all, stands in the way of the other identity.
    fs::permissions(folder.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(folder.File("locked"));
    const std::string inLocked = folder.Write("locked/fw.bin", "abc");
    // Permissions are removed only after the file is written inside, so the folder holds a real
    // image that cannot be reached.
    fs::permissions(folder.File("locked"), fs::perms::none);
    const struct {
        std::string path;
        Engine::ImageProblem problem;
    } cases[] = {
        {inLocked, Engine::ImageProblem::Unreadable},
        {folder.File("locked/nope.bin"), Engine::ImageProblem::Unreadable}, // nobody can tell it is missing
        {folder.File("nope.bin"), Engine::ImageProblem::Missing},
        {folder.File("nope/fw.bin"), Engine::ImageProblem::Missing},
    };
    // Without root the test already runs as a user that "locked" keeps out, so the identity is
    // changed only when running as root.
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const WString path(c.path.c_str());
        if (root)
            ::setfsuid(65534);
        const Engine::ImageProblem judged = Engine::JudgeFirmwareImage(path);
        // The identity goes back to 0 right after the judgement, so everything else this thread
        // does with files runs with its usual rights.
        if (root)
            ::setfsuid(0);
        EXPECT_EQ(judged, c.problem);
    }
    // Gives the owner access to "locked" again; until now the folder had no permissions at all.
    fs::permissions(folder.File("locked"), fs::perms::owner_all);
}

TEST_F(EngineInterfaceTest, FirmwareFileStatesAndVersion)
{
    const WString existing(folder.Write("whatever.dat", "x").c_str());
    const WString missing(folder.File("nope.bin").c_str());
    WString text;
    Engine::FirmwareVersion version;
    // With no file set, both the path and the version text fail, and the text is filled with
    // "N/A".
    EXPECT_EQ(engine->GetFirmwareFilePath(text), E_FAIL);
    EXPECT_EQ(engine->GetFirmwareVersionText(text), E_FAIL);
    EXPECT_EQ(text, L"N/A");

    EXPECT_EQ(engine->SetFirmwareFile(existing), S_OK);
    EXPECT_EQ(engine->GetFirmwareFileState(), Engine::FILE_STATE_VERSION_KNOWN);
    EXPECT_EQ(engine->GetFirmwareVersionText(text), S_OK);
    EXPECT_EQ(text, L"1.0.9");
    EXPECT_EQ(engine->GetFirmwareVersion(version), S_OK);
    // 1*100 + 0*10 + 9 = 109, the default version given to a name without one.
    EXPECT_EQ(version.major * 100 + version.minor * 10 + version.build, 109u);

    EXPECT_EQ(engine->SetFirmwareFile(existing), S_OK);
    // The failed path is still recorded, as the check of GetFirmwareFilePath below shows, and only
    // the state marks it unusable.
    EXPECT_EQ(engine->SetFirmwareFile(missing), E_FAIL);
    EXPECT_EQ(engine->GetFirmwareFileState(), Engine::FILE_STATE_INVALID);
    EXPECT_EQ(engine->GetFirmwareVersionText(text), E_FAIL);
    EXPECT_EQ(text, L"N/A");
    // The version stays; only the state says it is not to be used.
    EXPECT_EQ(engine->GetFirmwareVersion(version), E_FAIL);
    EXPECT_EQ(version.text, L"1.0.9");
    EXPECT_EQ(engine->GetFirmwareFilePath(text), S_OK);
    EXPECT_EQ(text, missing);

    EXPECT_EQ(engine->SetFirmwareFileAndVersion(existing, Version(3, 2, 1, L"3.2.1")), S_OK);
    EXPECT_EQ(engine->GetFirmwareVersionText(text), S_OK);
    EXPECT_EQ(text, L"3.2.1");
    // An empty path fails even with a version given.
    EXPECT_EQ(engine->SetFirmwareFileAndVersion(WString(), Version(3, 2, 1)), E_FAIL);
    // Five file settings produce four changes, because setting the same existing file a second
    // time posts nothing. Each pair is a new and an old state number.
    EXPECT_EQ(posts->DrainChanges(kNidFirmwareFileStateChange), (std::vector<Change>{{3, 0}, {1, 3}, {3, 1}, {1, 3}}));
}

TEST_F(EngineInterfaceTest, VersionFromTheFileName)
{
    struct Case {
        const char* name;
        bool parsed;
        const wchar_t* text;
    };
    // After V or v comes a number, an underscore and exactly two digits, which become minor and
    // build; "V12_34" therefore gives 12.3.4. Dotted forms, a single digit after the underscore,
    // or nothing after V all fail and leave the default 1.0.9.
    const Case cases[] = {
        {"FW_V1_23.bin", true, L"1.2.3"},
        {"FW_V12_34.bin", true, L"12.3.4"},
        {"FW_v2_41.bin", true, L"2.4.1"},
        {"FW_V2.4.1.bin", false, L"1.0.9"},
        {"VR31_NUC120RD2BN_APP_V1.0.9_171027.bin", false, L"1.0.9"},
        {"FW_V1_2.bin", false, L"1.0.9"},
        {"FW_V", false, L"1.0.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(engine->SetFirmwareFile(WString(folder.Write(c.name, "x").c_str())), S_OK);
        EXPECT_EQ(engine->ParseFirmwareVersionFromFileName(), c.parsed);
        WString text;
        // Its result is ignored; only the text that remains is checked.
        engine->GetFirmwareVersionText(text);
        EXPECT_EQ(text, c.text);
    }
    // Only the file name counts, not its folder.
    ASSERT_EQ(File::CreateFolder(WString(folder.File("X_V1_23").c_str())), S_OK);
    ASSERT_EQ(engine->SetFirmwareFile(WString(folder.Write("X_V1_23/fw.bin", "x").c_str())), S_OK);
    EXPECT_FALSE(engine->ParseFirmwareVersionFromFileName());
}

TEST_F(EngineInterfaceTest, StartUpdateRunsTheTaskAndPostsOneCompletion)
{
    // S_FALSE counts as success through QN_SUCCEEDED, while E_ABORT is a failure like E_FAIL.
    for (const QNRESULT result : {S_OK, S_FALSE, E_FAIL, E_ABORT}) {
        SCOPED_TRACE(result);
        MakeReady();
        engine->perform = [result] { return result; };
        // Returns at once with the state UPDATING; `perform` runs on the worker thread.
        ASSERT_EQ(engine->StartUpdate(), S_OK);
        EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_UPDATING);
        EXPECT_EQ(engine->WaitForUpdateCompletion(10000), S_OK);
        const std::vector<Posted> posted = posts->Drain();
        // A returned failure posts no further device state change: only the change into updating
        // and the single completion are posted.
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].name, kNidDeviceStateChange);
        EXPECT_EQ(Change({posted[0].newState, posted[0].oldState}), Change({8, 7}));
        EXPECT_EQ(posted[1].name, kNidFirmwareUpdateCompleted);
        EXPECT_EQ(posted[1].success, QN_SUCCEEDED(result));
        // A fresh engine for the next result, since this run has left the state and status behind.
        engine = ScriptedEngine::Create();
    }
}

TEST_F(EngineInterfaceTest, RunEndedByAnExceptionFailsWithOneCompletion)
{
    MakeReady();
    // The exception is caught by the run rather than escaping the worker, which is why the
    // completion below is still posted.
    engine->perform = []() -> QNRESULT { throw std::bad_alloc(); };
    ASSERT_EQ(engine->StartUpdate(), S_OK);
    ASSERT_EQ(engine->WaitForUpdateCompletion(10000), S_OK);
    EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_FAILED);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_CANNOT_UPDATE);
    const std::vector<Posted> posted = posts->Drain();
    // Unlike a returned failure, a thrown one also posts a move to CANNOT_UPDATE, between the
    // start and the completion.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(Change({posted[1].newState, posted[1].oldState}), Change({4, 8}));
    EXPECT_EQ(posted[2].name, kNidFirmwareUpdateCompleted);
    EXPECT_FALSE(posted[2].success);
}

TEST_F(EngineInterfaceTest, StartUpdateNeedsAFileAndADeviceInUpdateMode)
{
    Scan({{true}});
    // The device is ready, but with no firmware file the start is refused.
    EXPECT_EQ(engine->StartUpdate(), E_FAIL);
    ASSERT_EQ(engine->SetFirmwareFile(WString(folder.Write("fw.bin", "x").c_str())), S_OK);
    for (Engine::DeviceState state : {Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE, Engine::DEVICE_STATE_CANNOT_UPDATE,
                                      Engine::DEVICE_STATE_UPDATING}) {
        engine->SetDeviceState(state);
        // Each refused start leaves the forced state as it was.
        EXPECT_EQ(engine->StartUpdate(), E_FAIL) << state;
        EXPECT_EQ(engine->GetDeviceState(), state);
    }
    EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_IDLE);
    // No run: nothing to wait for.
    EXPECT_EQ(engine->WaitForUpdateCompletion(0), S_OK);
}

TEST_F(EngineInterfaceTest, RefusedTriggerRestoresTheStates)
{
    MakeReady();
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    // Puts the state back to update mode while the worker is still busy, so that the second
    // StartUpdate passes the state check and must be refused because a run is in progress. The
    // shared future is copied into the lambda so the worker waits on its own copy.
    engine->perform = [&, released] {
        // Back in update mode while the worker is still busy.
        engine->SetDeviceState(Engine::DEVICE_STATE_IN_UPDATE_MODE);
        entered.set_value();
        released.wait();
        return S_OK;
    };
    ASSERT_EQ(engine->StartUpdate(), S_OK);
    entered.get_future().wait();
    posts->Drain();

    EXPECT_EQ(engine->StartUpdate(), E_FAIL);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);
    EXPECT_EQ(engine->GetUpdateStatus(false), Engine::UPDATE_STATUS_IN_PROGRESS);
    // The refused start moved the state to updating and then back, so the states are as they were,
    // and the run's status is left as IN_PROGRESS.
    EXPECT_EQ(posts->DrainChanges(), (std::vector<Change>{{8, 7}, {7, 8}}));
    // The blocked run is still going, so a zero-timeout wait fails.
    EXPECT_EQ(engine->WaitForUpdateCompletion(0), E_FAIL);

    release.set_value();
    EXPECT_EQ(engine->WaitForUpdateCompletion(10000), S_OK);
    EXPECT_EQ(Count(posts->Drain(), kNidFirmwareUpdateCompleted), 1);
}

TEST_F(EngineInterfaceTest, UpdateStatusIsResetOnlyWhenFinal)
{
    MakeReady();
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    engine->perform = [&, released] {
        entered.set_value();
        released.wait();
        return E_FAIL;
    };
    ASSERT_EQ(engine->StartUpdate(), S_OK);
    entered.get_future().wait();
    // Reading with reset while the run is in progress leaves the status as it is, as the second
    // read shows.
    EXPECT_EQ(engine->GetUpdateStatus(true), Engine::UPDATE_STATUS_IN_PROGRESS);
    EXPECT_EQ(engine->GetUpdateStatus(true), Engine::UPDATE_STATUS_IN_PROGRESS);
    release.set_value();
    ASSERT_EQ(engine->WaitForUpdateCompletion(10000), S_OK);

    // A final value is read once with reset.
    for (Engine::UpdateStatus final : {Engine::UPDATE_STATUS_FAILED, Engine::UPDATE_STATUS_ABORTED,
                                       Engine::UPDATE_STATUS_COMPLETED}) {
        SCOPED_TRACE(final);
        engine = ScriptedEngine::Create();
        MakeReady();
        // The status stored by `perform` survives its S_OK return; ABORTED and FAILED are not
        // replaced by a success status.
        engine->perform = [&, final] {
            engine->SetUpdateStatus(final);
            return S_OK;
        };
        ASSERT_EQ(engine->StartUpdate(), S_OK);
        ASSERT_EQ(engine->WaitForUpdateCompletion(10000), S_OK);
        EXPECT_EQ(engine->GetUpdateStatus(false), final);
        EXPECT_EQ(engine->GetUpdateStatus(false), final);
        EXPECT_EQ(engine->GetUpdateStatus(true), final);
        // Reset takes effect only on a final value: it is returned once, and the next read gives
        // IDLE.
        EXPECT_EQ(engine->GetUpdateStatus(true), Engine::UPDATE_STATUS_IDLE);
    }
}

TEST_F(EngineInterfaceTest, WaitCoversTheTaskUntilItsCompletionIsPosted)
{
    MakeReady();
    std::promise<void> finalSet, release;
    auto released = release.get_future().share();
    engine->perform = [&, released] {
        engine->SetUpdateStatus(Engine::UPDATE_STATUS_COMPLETED);
        finalSet.set_value();
        released.wait();
        return S_OK;
    };
    ASSERT_EQ(engine->StartUpdate(), S_OK);
    finalSet.get_future().wait();
    // The status is final, but the completion is not posted yet.
    EXPECT_EQ(engine->WaitForUpdateCompletion(0), E_FAIL);
    release.set_value();
    ASSERT_EQ(engine->WaitForUpdateCompletion(10000), S_OK);
    EXPECT_EQ(Count(posts->Drain(), kNidFirmwareUpdateCompleted), 1);
    // Once the completion is posted, a later wait succeeds again without blocking.
    EXPECT_EQ(engine->WaitForUpdateCompletion(0), S_OK);
}

TEST_F(EngineInterfaceTest, TaskDataOtherThanThePerformTaskPostsNothing)
{
    MakeReady();
    int performed = 0;
    engine->perform = [&] { return ++performed, S_OK; };
    // A null task, a holder of the wrong type and a task value other than TASK_PERFORM_UPDATE are
    // all refused without calling `perform` or posting.
    EXPECT_EQ(engine->DoThreadWorkerTask(nullptr), E_FAIL);
    EXPECT_EQ(engine->DoThreadWorkerTask(LHolder<int>::Create(1)), E_FAIL);
    EXPECT_EQ(engine->DoThreadWorkerTask(LHolder<Engine::ThreadWorkerTask>::Create(Engine::ThreadWorkerTask(2))), E_FAIL);
    EXPECT_EQ(performed, 0);
    EXPECT_TRUE(posts->Drain().empty());
    // Called directly on the test thread, with no StartUpdate, the perform task still runs once
    // and posts one completion.
    EXPECT_EQ(engine->DoThreadWorkerTask(LHolder<Engine::ThreadWorkerTask>::Create(Engine::TASK_PERFORM_UPDATE)), S_OK);
    EXPECT_EQ(performed, 1);
    EXPECT_EQ(Count(posts->Drain(), kNidFirmwareUpdateCompleted), 1);
}

TEST_F(EngineInterfaceTest, NothingIsPostedWhilePostingIsOff)
{
    engine->SetNotificationPostingEnabled(false);
    Scan({{true}});
    // Turning posting off stops only the notifications; the scan still changes the state.
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_IN_UPDATE_MODE);
    engine->SetDeviceState(Engine::DEVICE_STATE_CANNOT_UPDATE);
    EXPECT_TRUE(posts->Drain().empty());
    engine->SetNotificationPostingEnabled(true);
    engine->SetDeviceState(Engine::DEVICE_STATE_IN_UPDATE_MODE);
    // Turning posting back on does not replay missed changes; only the change made afterwards is
    // posted.
    EXPECT_EQ(posts->DrainChanges(), (std::vector<Change>{{7, 4}}));
}

TEST_F(EngineInterfaceTest, ConstantAnswers)
{
    // The values a new engine gives before any definitions, file or scan are set, including the
    // fixed results of the reserved calls.
    EXPECT_EQ(engine->GetUpdateModeEntryType(), 0);
    EXPECT_EQ(engine->ReservedDeviceOperation(7), S_OK);
    EXPECT_EQ(engine->ReservedUpdateQuery(), S_FALSE);
    EXPECT_EQ(engine->GetDeviceState(), Engine::DEVICE_STATE_NO_DEVICE_DEFINED);
    EXPECT_EQ(engine->GetFirmwareFileState(), Engine::FILE_STATE_NO_FILE_DEFINED);
    EXPECT_EQ(engine->GetSelectedDeviceIndex(), -1);
    EXPECT_TRUE(engine->IsNotificationPostingEnabled());
}

}
