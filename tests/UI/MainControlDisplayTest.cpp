// The main control's display over the shipped skin with a scripted engine: which children show
// and what they say, for every device state, file state, update-needed answer and status.
#include <set>
#include <sstream>

#include "MainControlFixture.h"

namespace MainControlTest {
namespace {

using namespace Texts;

// The short names the tables below use for the window's children.
const struct {
    // The token that ExpectShown reads from a space-separated list. Each token must be unique,
    // because a word is matched whole against this column.
    const char* code;
    // The control name handed to Shown, Text and Child. Shown counts a child missing from the skin
    // as hidden, so a mistyped name here reads as "never shown" rather than failing outright.
    const wchar_t* name;
} kChildren[] = {
    {"dev", L"labelDeviceInformation"},        {"file", L"labelFirmwareFileInformation"},
    {"fver", L"labelFileFirmwareVersion"},     {"ver", L"labelDeviceFirmwareVersion"},
    {"bar", L"progressBar"},                   {"upd", L"buttonUpdateFirmware"},
    {"proc", L"labelUpdateProcessInformation"}, {"cannot", L"labelDeviceCannotUpdateError"},
    {"restart", L"buttonReinitialize"},        {"scan", L"buttonScanForDevice"},
    {"ready", L"buttonManualDeviceReadyForUpdateButton"},
    {"rescan", L"buttonManualDeviceHasUpdatedRescanButton"},
    {"exit", L"buttonExit"},
};

// Adds the two helpers the tests here share: a check of every child's visibility at once, and one
// call that writes all the scripted engine's answers before UpdateControls or a notification reads
// them.
class DisplayTest : public MainControlFixture {
protected:
    // Every child but those left out is shown exactly when `shown` names it.
    void ExpectShown(const std::string& shown, const std::set<std::string>& untouched = {})
    {
        // Collects the words into a set, so order and repeated spaces do not matter: "dev  fver"
        // and "fver dev" expect the same children.
        std::set<std::string> codes;
        std::istringstream words(shown);
        for (std::string word; words >> word;)
            codes.insert(word);
        // Each child not skipped is checked both ways: named means it must be visible, unnamed
        // means hidden. An empty `shown` therefore expects every checked child hidden.
        for (const auto& child : kChildren) {
            // Skipped children are left to the caller, as with the exit button, which status 0
            // leaves as it was.
            if (untouched.count(child.code))
                continue;
            // The code is streamed into the failure so the report names the child that disagreed.
            EXPECT_EQ(Shown(child.name), codes.count(child.code) == 1) << child.code;
        }
    }
    // Only stores the answers the scripted engine returns; nothing is redrawn until the test calls
    // UpdateControls. Because every call writes the reason, a reason from an earlier case cannot
    // leak into the next.
    void Set(int status, int device, int file, bool needed, int reason = Engine::REASON_NONE_GIVEN)
    {
        scripted->status = status;
        scripted->device = device;
        scripted->file = file;
        scripted->needed = needed;
        scripted->reason = reason;
    }
};

// Drives each listed pair of device state and file state through UpdateControls with status idle.
// For each pair it checks the visible children and, where a row gives one, each label's text.
TEST_F(DisplayTest, StatusIdleShowsEachStateAsTheTableSays)
{
    // Any runs the row for both answers of IsUpdateNeeded; Yes and No run it only for that answer.
    enum Needed { No, Yes, Any };
    struct Row {
        // Raw numbers, cast to Engine::DeviceState and Engine::FirmwareFileState as they stand.
        int d, f;
        Needed needed;
        const char* shown;
        const wchar_t* device;   // nullptr: not checked; "previous": kept from before the pass
        const wchar_t* file;
        const wchar_t* process;
        const wchar_t* cannot;
    };
    // Written into the device label before every pass. A row that expects `previous` thus proves
    // the pass left that label untouched.
    const wchar_t* previous = L"previous";
    // A Yes or No row gives one pass and an Any row two. {4, 3, Yes, ...} runs only with needed
    // true, while {0, 3, Any, ...} runs with false and then true.
    const Row rows[] = {
        {0, 3, Any, "dev fver", L"", nullptr, nullptr, nullptr},
        {0, 0, Any, "file", nullptr, F0, nullptr, nullptr},
        {1, 1, Any, "file", nullptr, F1, nullptr, nullptr},
        {2, 2, Any, "file", nullptr, F1, nullptr, nullptr},
        {3, 0, Any, "file", nullptr, F0, nullptr, nullptr},
        {1, 3, Any, "dev fver scan", D1, nullptr, nullptr, nullptr},
        {2, 3, Any, "dev fver", D2, nullptr, nullptr, nullptr},
        {3, 3, Any, "dev fver scan", Blank2, nullptr, nullptr, nullptr},
        {4, 3, Yes, "fver cannot restart", previous, nullptr, nullptr, C4},
        {4, 3, No, "fver cannot restart", previous, nullptr, nullptr, CN},
        {4, 1, Yes, "cannot restart", previous, nullptr, nullptr, C4},
        {5, 3, Yes, "dev fver ver upd proc", Blank2, nullptr, PR, nullptr},
        {5, 3, No, "fver ver cannot", nullptr, nullptr, nullptr, CN},
        {5, 0, Any, "file", nullptr, F0, nullptr, nullptr},
        {5, 2, Any, "file", nullptr, F1, nullptr, nullptr},
        {6, 3, Yes, "dev fver proc ready", previous, nullptr, P6, nullptr},
        {6, 3, No, "fver proc cannot ready", nullptr, nullptr, P6, CN},
        {6, 1, Any, "dev proc ready", previous, nullptr, P6, nullptr},
        {7, 3, Yes, "dev fver upd proc", Blank2, nullptr, PR, nullptr},
        {7, 3, No, "fver cannot", nullptr, nullptr, nullptr, CN},
        // No image to send: the file label says so where the device label had only blanks.
        {7, 0, Any, "file", nullptr, F0, nullptr, nullptr},
        {7, 1, Any, "file", nullptr, F1, nullptr, nullptr},
        {8, 3, Yes, "dev fver bar proc", previous, nullptr, PR, nullptr},
        {8, 3, No, "fver bar proc cannot", nullptr, nullptr, PR, CN},
        {8, 2, Any, "dev bar proc", previous, nullptr, PR, nullptr},
    };
    StartScripted();
    for (const Row& row : rows) {
        for (const bool needed : {false, true}) {
            // Skips the answer the row does not cover, so the expectations of a Yes row are never
            // checked against needed false.
            if ((row.needed == Yes && !needed) || (row.needed == No && needed))
                continue;
            // Names state, file state and answer in any failure, since one row may run twice.
            SCOPED_TRACE(testing::Message() << "d=" << row.d << " f=" << row.f << " needed=" << needed);
            // Only device state 4 gets a reason, the device-access one, which gives C4 when the
            // update is needed. Row {4, 3, No} still expects CN, so a needed false outranks the
            // reason.
            Set(0, row.d, row.f, needed, row.d == 4 ? Engine::REASON_DEVICE_ACCESS_FAILURE : 0);
            Child(L"labelDeviceInformation")->ChangeText(previous);
            // Status 0 never touches EXIT, whatever it showed before.
            Child(L"buttonExit")->SetVisible(row.d % 2 == 0);
            main->UpdateControls(Engine::UPDATE_STATUS_IDLE, Engine::DeviceState(row.d), Engine::FirmwareFileState(row.f));
            ExpectShown(row.shown, {"exit"});
            // Compares against the visibility set just before the pass. Even states start shown
            // and odd states hidden, so both starting values must survive status 0.
            EXPECT_EQ(Shown(L"buttonExit"), row.d % 2 == 0);
            // A null column skips that label. The others compare the whole text against the
            // shipped tables' strings.
            if (row.device) {
                EXPECT_EQ(Text(L"labelDeviceInformation"), row.device);
            }
            if (row.file) {
                EXPECT_EQ(Text(L"labelFirmwareFileInformation"), row.file);
            }
            if (row.process) {
                EXPECT_EQ(Text(L"labelUpdateProcessInformation"), row.process);
            }
            if (row.cannot) {
                EXPECT_EQ(Text(L"labelDeviceCannotUpdateError"), row.cannot);
            }
        }
    }
}

// The version labels show the engine's texts only when its call returns exactly S_OK; any other
// result keeps or hides them.
TEST_F(DisplayTest, VersionLabelsTakeTheEngineTextOnlyWhenItAnswersZero)
{
    scripted->fileVersion = L"1.0.9";
    scripted->deviceVersion = L"%d 1.0.8";
    StartScripted();
    // A fixed prefix followed by the engine's text, for the file version as for the device
    // version.
    EXPECT_EQ(Text(L"labelFileFirmwareVersion"), WString(L"Update Firmware Version: 1.0.9"));
    // The version is put in by hand: a "%d" in it stays as it is.
    EXPECT_EQ(Text(L"labelDeviceFirmwareVersion"), WString(L"Device Firmware Version: %d 1.0.8"));
    EXPECT_TRUE(Shown(L"labelDeviceFirmwareVersion"));

    // A success other than 0 leaves the text; the label still shows for a known, non-empty text.
    scripted->deviceVersion = L"2.0.0";
    // S_FALSE is a success code but not zero, so the label keeps the 1.0.8 text from the first
    // pass instead of taking 2.0.0.
    scripted->deviceVersionResult = S_FALSE;
    main->UpdateControls(Engine::UPDATE_STATUS_IDLE, Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE, Engine::FILE_STATE_VERSION_KNOWN);
    EXPECT_EQ(Text(L"labelDeviceFirmwareVersion"), WString(L"Device Firmware Version: %d 1.0.8"));
    EXPECT_TRUE(Shown(L"labelDeviceFirmwareVersion"));
    // A failure, or an empty text, hides it.
    for (const auto& [result, text] : {std::pair{E_FAIL, L"N/A"}, std::pair{S_OK, L""}}) {
        scripted->deviceVersionResult = result;
        // With E_FAIL the label hides even though the engine hands back a non-empty text.
        scripted->deviceVersion = text;
        main->UpdateControls(Engine::UPDATE_STATUS_IDLE, Engine::DEVICE_STATE_NOT_IN_UPDATE_MODE, Engine::FILE_STATE_VERSION_KNOWN);
        EXPECT_FALSE(Shown(L"labelDeviceFirmwareVersion"));
    }
}

TEST_F(DisplayTest, TheInstructionPassKeepsTheLiveDeviceVersionShown)
{
    // The update button's first pass shows state 6 while the engine is still in 5.
    StartScripted();
    // In the table's row for state 6 the device version label is hidden; here it stays shown. The
    // one difference is the scripted engine's own device state, left at its default while the
    // argument says 6.
    main->UpdateControls(Engine::UpdateStatus(0), Engine::DeviceState(6), Engine::FirmwareFileState(3));
    EXPECT_TRUE(Shown(L"labelDeviceFirmwareVersion"));
    EXPECT_TRUE(Shown(L"buttonManualDeviceReadyForUpdateButton"));
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), P6);
}

TEST_F(DisplayTest, CannotUpdateTextFollowsTheReason)
{
    struct Case {
        int reason;
        bool needed;
        const wchar_t* text;
    };
    // With needed true each reason from 0 to 4 has its own text. With needed false, reasons 0 and
    // 4 give CN but reason 1 keeps C1, so the up-to-date text does not replace every reason.
    const Case cases[] = {
        {0, true, C0}, {1, true, C1}, {2, true, C2}, {3, true, C3}, {4, true, C4},
        {1, false, C1}, {0, false, CN}, {4, false, CN},
    };
    StartScripted();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reason " << c.reason << " needed " << c.needed);
        Set(0, 4, 3, c.needed, c.reason);
        main->UpdateControls(Engine::UpdateStatus(0), Engine::DeviceState(4), Engine::FirmwareFileState(3));
        EXPECT_EQ(Text(L"labelDeviceCannotUpdateError"), c.text);
    }
    // An unknown reason leaves the text as it was.
    Set(0, 4, 3, true, 4);
    main->UpdateControls(Engine::UpdateStatus(0), Engine::DeviceState(4), Engine::FirmwareFileState(3));
    // Reason 4 has just set C4. Reason 9 lies outside the known ones, so the label must still read
    // C4 after this pass.
    Set(0, 4, 3, true, 9);
    main->UpdateControls(Engine::UpdateStatus(0), Engine::DeviceState(4), Engine::FirmwareFileState(3));
    EXPECT_EQ(Text(L"labelDeviceCannotUpdateError"), C4);
}

// A keyboard that is plugged in but cannot be reached must not read as "not found" alone: the
// not-found display gets one line that says why and what to do, and only while nothing is found.
TEST_F(DisplayTest, NoKeyboardFoundSaysWhyWhenTheScanKnows)
{
    // Each case pairs a scan problem with a device state; the cannot label's line appears only for
    // a problem while the device state is 1.
    const struct {
        Engine::ScanProblem problem;
        int device;
        const char* shown;
        const wchar_t* cannot; // nullptr: not checked
    } cases[] = {
        {Engine::ScanProblem::KeyboardBusy, 1, "dev fver scan cannot exit",
         L"Another program is using the Tolvar. Close that program, then click \"SCAN FOR DEVICE\"."},
        {Engine::ScanProblem::NotPermitted, 1, "dev fver scan cannot exit",
         L"This user may not use MIDI devices. Join the \"audio\" group, log in again, then click \"SCAN FOR DEVICE\"."},
        {Engine::ScanProblem::None, 1, "dev fver scan exit", nullptr},
        {Engine::ScanProblem::KeyboardBusy, 2, "dev fver exit", nullptr},
    };
    StartScripted();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "problem " << int(c.problem) << " device " << c.device);
        Set(0, c.device, 3, true);
        // Set does not touch the scan problem, so each case sets its own and none carries over.
        scripted->SetScanProblem(c.problem);
        main->UpdateControls(Engine::UpdateStatus(0), Engine::DeviceState(c.device), Engine::FirmwareFileState(3));
        // Exit and restart are judged nowhere in this test; every other child must match the case
        // exactly.
        ExpectShown(c.shown, {"exit", "restart"});
        if (c.device == 1) {
            EXPECT_EQ(Text(L"labelDeviceInformation"), D1);
        }
        if (c.cannot) {
            EXPECT_EQ(Text(L"labelDeviceCannotUpdateError"), c.cannot);
        }
    }
}

TEST_F(DisplayTest, StatusesOneToFourShowTheFixedSets)
{
    StartScripted();
    // Seeded so the next pass proves that status 1 overwrites the process text with PI.
    Child(L"labelUpdateProcessInformation")->ChangeText(L"previous");
    Set(1, 8, 3, true);
    main->UpdateControls(Engine::UpdateStatus(1), Engine::DeviceState(8), Engine::FirmwareFileState(3));
    // Status 1 fixes this set whatever the device state; state 8 under status idle would also show
    // the device label.
    ExpectShown("fver proc bar");
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PI);

    // A failure keeps the process text and speaks through the cannot-update label.
    Set(2, 7, 3, true, Engine::REASON_NONE_GIVEN);
    main->UpdateControls(Engine::UpdateStatus(2), Engine::DeviceState(7), Engine::FirmwareFileState(3));
    // Status 2 shows the file label, filled with three spaces, and reports C0 for the none-given
    // reason. The process text stays PI from the previous pass.
    ExpectShown("file fver cannot exit restart");
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PI);
    EXPECT_EQ(Text(L"labelFirmwareFileInformation"), Blank3);
    EXPECT_EQ(Text(L"labelDeviceCannotUpdateError"), C0);

    Set(3, 7, 3, true);
    main->UpdateControls(Engine::UpdateStatus(3), Engine::DeviceState(7), Engine::FirmwareFileState(3));
    ExpectShown("fver proc exit restart");
    // Status 3 swaps in PA and shows exit and restart, while the bar from status 1 is hidden
    // again.
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PA);

    // A status past the known ones changes texts only.
    Child(L"buttonExit")->SetVisible(false);
    // Exit is hidden first, so the expected set, which leaves it out, proves that status 9 did not
    // show it. The device label still takes the two-space text.
    Set(9, 5, 3, true);
    main->UpdateControls(Engine::UpdateStatus(9), Engine::DeviceState(5), Engine::FirmwareFileState(3));
    ExpectShown("fver proc restart");
    EXPECT_EQ(Text(L"labelDeviceInformation"), Blank2);
}

TEST_F(DisplayTest, CompletionShowsTheOutcomeByDeviceStateAndRunningFlag)
{
    StartScripted();
    // A transfer started here sets the running flag.
    scripted->device = Engine::DEVICE_STATE_IN_UPDATE_MODE;
    // Goes through the button's own click notification, so StartUpdate is reached by way of the
    // control's handler; starts counts that one call.
    Click(L"buttonUpdateFirmware");
    ASSERT_TRUE(main->IsUpdateRunning());
    EXPECT_EQ(scripted->starts, 1);

    Set(4, 8, 3, true);
    main->UpdateControls(Engine::UpdateStatus(4), Engine::DeviceState(8), Engine::FirmwareFileState(3));
    // Status 4 in state 8 while the running flag is set shows rescan but not restart, and asks for
    // the power cycle with PT.
    ExpectShown("fver proc exit rescan");
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PT);

    // Still in 5 and still needing the update with the flag held: no RESTART yet.
    Set(4, 5, 3, true);
    main->UpdateControls(Engine::UpdateStatus(4), Engine::DeviceState(5), Engine::FirmwareFileState(3));
    ExpectShown("fver ver proc exit");
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PF);

    // A failed completion clears the flag and refreshes.
    Set(4, 8, 3, true);
    // The completion carries false. The control clears its running flag and redraws from the
    // engine's status 4 and state 8; compared with the pass above, restart now shows and the text
    // becomes PU.
    main->Receive(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter()),
                  LNotification::Create(kNidFirmwareUpdateCompleted, RCPtr<LRefCountedObject>(
                                                                          new LFirmwareUpdateCompletedNotificationData(false))));
    EXPECT_FALSE(main->IsUpdateRunning());
    ExpectShown("fver proc exit restart rescan");
    EXPECT_EQ(Text(L"labelUpdateProcessInformation"), PU);

    struct Case {
        bool engineNeeded;
        bool alwaysUpdate;
        const char* shown;
        const wchar_t* text;
    };
    // The outcome in 5 asks the engine alone: "-ALWAYS_UPDATE" must not turn a success into
    // a failure.
    for (const Case c : {Case{false, false, "fver ver proc exit", PS}, Case{false, true, "fver ver proc exit", PS},
                         Case{true, false, "fver ver proc exit restart", PF}}) {
        SCOPED_TRACE(testing::Message() << c.engineNeeded << c.alwaysUpdate);
        // Set on the processor before every pass. The flag was already cleared above, so with
        // needed true the third case shows restart with PF, unlike the pass under the held flag.
        app->GetUpdateProcessor()->SetAlwaysUpdate(c.alwaysUpdate);
        Set(4, 5, 3, c.engineNeeded);
        main->UpdateControls(Engine::UpdateStatus(4), Engine::DeviceState(5), Engine::FirmwareFileState(3));
        ExpectShown(c.shown);
        EXPECT_EQ(Text(L"labelUpdateProcessInformation"), c.text);
    }
}

TEST_F(DisplayTest, TheAllowDowngradeMenuTogglesTheDisplayAndItsCheckMark)
{
    // Needed false from the start, so the window opens on the up-to-date display with the cannot
    // label.
    scripted->needed = false;
    StartScripted();
    ExpectShown("fver ver cannot exit");
    LMenuItemInfo info;
    info.enabled = true;
    // Returns 0 and writes only the check mark; the enabled value set before the call passes
    // through.
    EXPECT_EQ(main->UpdateMenuItem(nullptr, 0, L"NID_MENU_OPTIONS_ALLOW_DOWNGRADE", info), 0);
    EXPECT_FALSE(info.checked);

    // Posted through the root window's queue and settled, as the menu bar sends it. The display
    // then follows the update path as though an update were needed.
    Choose(L"NID_MENU_OPTIONS_ALLOW_DOWNGRADE");
    ExpectShown("dev fver ver upd proc exit");
    EXPECT_EQ(main->UpdateMenuItem(nullptr, 0, L"NID_MENU_OPTIONS_ALLOW_DOWNGRADE", info), 0);
    EXPECT_TRUE(info.checked);
    EXPECT_TRUE(info.enabled) << "the enabled state is the menu's own";

    Choose(L"NID_MENU_OPTIONS_ALLOW_DOWNGRADE");
    // A second choice turns the option off again, so the display and CN text come back exactly as
    // at start.
    ExpectShown("fver ver cannot exit");
    EXPECT_EQ(Text(L"labelDeviceCannotUpdateError"), CN);

    // Items it does not know: 0 and nothing changed.
    LMenuItemInfo other;
    other.checked = true;
    // An item the control does not know returns 0 and leaves the info as given: checked stays
    // true, and enabled keeps the default it was created with.
    EXPECT_EQ(main->UpdateMenuItem(nullptr, 0, L"NID_MENU_FILE_SELECT", other), 0);
    EXPECT_TRUE(other.checked);
    EXPECT_FALSE(other.enabled);
}

// ---- skins of its own ----

// A skin with the main control and these children (Class, Name pairs).
std::string SkinWith(const std::vector<std::pair<const char*, const char*>>& children)
{
    // The main control is fixed at 400 by 300, so every child of 300 by 18 fits inside it.
    std::string skin = R"(<Quendra_Skin_Definitions><Skins><Skin Name="Only">
      <SubControl Class="FirmwareUpdater.MainControl" Name="mainControl" XPositionAbs="40" YPositionAbs="30"
                  XSizeAbs="400" YSizeAbs="300" XMinSizeAbs="400" YMinSizeAbs="300" XMaxSizeAbs="400" YMaxSizeAbs="300">)";
    // Incremented before use, so the first child sits at 20, the second at 40, and the tenth of
    // RequiredChildren at 200.
    int y = 0;
    for (const auto& [cls, name] : children)
        skin += std::string(R"(<SubControl Class=")") + cls + R"(" Name=")" + name + R"(" XPositionAbs="0" YPositionAbs=")" +
                std::to_string(y += 20) + R"(" XSizeAbs="300" YSizeAbs="18"/>)";
    // Closes the main control's SubControl, then the skin and the document opened above.
    skin += "</SubControl></Skin></Skins></Quendra_Skin_Definitions>";
    return skin;
}

// The ten children every small skin here starts from. Scan, ready and rescan are absent, and the
// test below shows that the missing scan button is tolerated.
std::vector<std::pair<const char*, const char*>> RequiredChildren()
{
    return {{"Framework.Button", "buttonExit"},
            {"Framework.Button", "buttonUpdateFirmware"},
            {"Framework.Button", "buttonReinitialize"},
            {"Framework.Label", "labelDeviceInformation"},
            {"Framework.Label", "labelFirmwareFileInformation"},
            {"Framework.Label", "labelUpdateProcessInformation"},
            {"Framework.Label", "labelFileFirmwareVersion"},
            {"Framework.Label", "labelDeviceFirmwareVersion"},
            {"Framework.Label", "labelDeviceCannotUpdateError"},
            {"Framework.ProgressBar", "progressBar"}};
}

TEST_F(DisplayTest, AMissingOrMistypedRequiredChildIsNamedWithItsLine)
{
    struct Case {
        const char* name;
        const char* replacement; // the class it gets instead, or nullptr: left out
        int line;
    };
    // Each case drops one child or gives it another class. The expected message names that child
    // and ends with the number the control's error reports for it.
    const Case cases[] = {
        {"buttonExit", "Framework.Label", 66},
        {"buttonUpdateFirmware", nullptr, 70},
        {"buttonReinitialize", nullptr, 74},
        {"labelDeviceInformation", nullptr, 101},
        {"labelFileFirmwareVersion", nullptr, 110},
        {"labelDeviceFirmwareVersion", "Framework.Button", 113},
        {"labelDeviceCannotUpdateError", nullptr, 116},
        {"progressBar", "Framework.Label", 119},
    };
    // Starts once with the complete small skin so that the app and factory exist. Each case then
    // parses one more skin into the same factory.
    StartScripted(SkinWith(RequiredChildren()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<const char*, const char*>> children;
        for (const auto& child : RequiredChildren())
            if (std::string(child.second) != c.name)
                children.push_back(child);
            else if (c.replacement)
                children.push_back({c.replacement, child.second});
        const std::string skin = SkinWith(children);
        ASSERT_EQ(factory->ParseXML(skin.c_str(), skin.size()), S_OK);
        // Selects the last skin, the one this pass parsed, before looking up mainControl.
        factory->SetCurrentSkinIndex(factory->GetSkins().GetCount() - 1);
        RCPtr<LControl> made;
        try {
            CreateControl(factory, made, nullptr, factory->FindControlDescriptor(L"mainControl"));
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Runtime Error : Null Pointer : LMainControl couldn't find ") +
                                                 c.name + " : QN::LMainControl::Initialize : UI\\MainControl : Line " +
                                                 std::to_string(c.line));
        }
        // The throw must leave `made` empty, so no half-built control escapes.
        EXPECT_FALSE(made);
    }
}

TEST_F(DisplayTest, WithoutAScanButtonNoKeyboardFoundIsShownAndNothingThrows)
{
    // Set before start, so the control reads the not-found state when it first draws.
    scripted->device = Engine::DEVICE_STATE_NO_DEVICE_FOUND;
    StartScripted(SkinWith(RequiredChildren()));
    GetDefaultNotificationCenter()->PostNotification(LNotification::Create(
        kNidDeviceStateChange, RCPtr<LRefCountedObject>(new LDeviceStateChangeNotificationData(
                                   Engine::DEVICE_STATE_NO_DEVICE_FOUND, Engine::DEVICE_STATE_NO_DEVICE_DEFINED))));
    // The state change is only posted, so the idle passes deliver it. Without a scan button the
    // display must not throw or mark the run loop failed.
    EXPECT_NO_THROW(Settle());
    EXPECT_FALSE(app->HasRunLoopFailed());
    EXPECT_EQ(Text(L"labelDeviceInformation"), D1);
    EXPECT_TRUE(Shown(L"labelDeviceInformation"));
    // The not-found text still shows, with no scan button to offer.
    EXPECT_FALSE(Shown(L"buttonScanForDevice"));
}

}
}

namespace MainControlTest {
namespace {

TEST_F(DisplayTest, OutsideAWindowTheMenuCommandsCannotBeBound)
{
    StartScripted(SkinWith(RequiredChildren()));
    RCPtr<LControl> made;
    // Created straight from the factory, with no root window above it.
    CreateControl(factory, made, nullptr, factory->FindControlDescriptor(L"mainControl"));
    ASSERT_TRUE(made);
    try {
        // The menu commands are bound when a root window arrives; with none present, the call
        // throws the message below.
        made->ProcessRootWindowAquired();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Runtime Error : No Root Window! : QN::LMainControl::ProcessRootWindowAquired : UI\\MainControl : Line 969");
    }
    // Closed by hand, because no window owns the control that would otherwise close it.
    made->Close();
}

}
}
