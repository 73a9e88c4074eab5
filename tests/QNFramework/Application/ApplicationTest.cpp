// The application's window-less services: folders, settings files and the stored skin index,
// the start-up error text, the root-window list, exit requests, the clock, the application's hot
// keys, and the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include "Engine/UpdateProcessor.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Files/FileSystem.h"
#include "Platform/Instance/SingleInstance.h"
#include "QNFramework/Application/CommandLine.h"
#include "QNFramework/Application/ControlClasses.h"
#include "QNFramework/Application/Cursors.h"
#include "QNFramework/Application/IniFileManager.h"
#include "QNFramework/Application/MFCFrameworkApp.h"
#include "QNFramework/Application/ProgramGlobals.h"
#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Notification/NID.h"
#include "QNFramework/Notification/Notification.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/Renderer/Gdi/GDIRenderer.h"
#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/Runtime/FrameworkGlobals.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/System/StringTable.h"
#include "QNFramework/Utilities/Graphics/Font.h"
#include "UI/Application.h"
#include "support/TempFolder.h"

namespace {

using QN::RCPtr;
using QN::FolderId;
using QN::WString;

// Returns the empty string both when the variable is unset and when it is set to nothing, so
// callers that must tell those apart, like ScopedEnv, ask getenv themselves.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Reads the whole file as bytes; a missing or unreadable file gives an empty string, which the
// find checks then treat as "text not present".
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // Whether the variable existed is taken from getenv before the old value is copied, since Env
    // alone would turn an unset variable into an empty one and the destructor would then set it to
    // "" instead of removing it.
    ScopedEnv(const char* name, const std::string& value) : mName(name), mHad(std::getenv(name) != nullptr), mOld(Env(name))
    {
        setenv(name, value.c_str(), 1);
    }
    // Puts back exactly what was there: the old value when the variable existed, otherwise it is
    // unset again, so later tests see the environment this scope found.
    ~ScopedEnv()
    {
        if (mHad)
            setenv(mName, mOld.c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; every caller here passes a
    // string literal or a pointer into a static case table.
    const char* mName;
    bool mHad;
    std::string mOld;
};

// Each test makes its own application; the user settings file is removed after every test so a
// stored skin index or probe value cannot leak into the next one.
class ApplicationTest : public ::testing::Test {
protected:
    // Both collaborators default to null, which the tests use to check the built-in answers; the
    // fixed command line is what TheApplicationIsTheRunningOneForItsLifetime reads back without
    // its wide prefix.
    RCPtr<LApplication> Make(const RCPtr<QN::LControlFactory>& factory = nullptr,
                             const RCPtr<QN::LStringTable>& strings = nullptr)
    {
        return RCPtr<LApplication>(new LApplication(factory, strings, L"tolvar-updater -x"));
    }

    std::string UserSettingsPath() const { return Env("XDG_CONFIG_HOME") + "/Quendra/Tolvar/UserSettings.ini"; }

    void TearDown() override { std::filesystem::remove(UserSettingsPath()); }
};

// The program folder is the executable's path cut at its last '/', the settings folders are built
// from the XDG variables and exist once asked for, and Documents follows HOME unless
// XDG_DOCUMENTS_DIR is set.
TEST_F(ApplicationTest, FoldersFollowTheXdgSettings)
{
    const RCPtr<LApplication> app = Make();
    const std::string program = Platform::Files::GetProgramPath();
    EXPECT_EQ(app->GetFolder(FolderId::Program), WString(program.substr(0, program.rfind('/')).c_str()));
    EXPECT_EQ(app->GetFolder(FolderId::Resources), L"::");
    const std::string shared = Env("XDG_CONFIG_DIRS") + "/Quendra/Tolvar";
    EXPECT_EQ(app->GetFolder(FolderId::SharedSettings), WString(shared.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(shared));
    const std::string user = Env("XDG_CONFIG_HOME") + "/Quendra/Tolvar";
    EXPECT_EQ(app->GetFolder(FolderId::UserSettings), WString(user.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(user));
    EXPECT_EQ(app->GetFolder(FolderId::Documents), WString(Env("HOME").c_str()));
    {
        ScopedEnv documents("XDG_DOCUMENTS_DIR", Env("HOME") + "/Documents");
        EXPECT_EQ(app->GetFolder(FolderId::Documents), WString((Env("HOME") + "/Documents").c_str()));
    }
    {
        // Relative entries do not count; the first absolute one does.
        QNTest::TempFolder other;
        // With "relative/xdg" first, the temporary folder is the first absolute entry and wins
        // over /etc/xdg, so the answer must end in the temporary folder's subpath.
        ScopedEnv dirs("XDG_CONFIG_DIRS", "relative/xdg:" + other.Path() + ":/etc/xdg");
        EXPECT_EQ(app->GetFolder(FolderId::SharedSettings), WString((other.Path() + "/Quendra/Tolvar").c_str()));
    }
    // An id outside the known folders must throw out_of_range carrying the text "Unknown Path
    // ID."; returning normally is reported as a failure by the line after the call.
    try {
        app->GetFolder(FolderId(5));
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown Path ID."), std::string::npos) << e.what();
    }
}

// A folder named in bytes that are not UTF-8 is unknown: cut at the first such byte it would name
// another folder, where the settings would then be made and written.
TEST_F(ApplicationTest, FoldersThatAreNotUtf8AreUnknown)
{
    const RCPtr<LApplication> app = Make();
    QNTest::TempFolder root;
    // The value is this path followed by one byte that is not valid UTF-8; if the byte were
    // dropped, the application would name and create this "home" folder, which the loop checks
    // never appears.
    const std::string cut = root.Path() + "/home";
    const struct {
        const char* variable;
        FolderId folder;
    } cases[] = {
        {"XDG_CONFIG_HOME", FolderId::UserSettings},
        {"XDG_CONFIG_DIRS", FolderId::SharedSettings},
        {"XDG_DOCUMENTS_DIR", FolderId::Documents},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        ScopedEnv variable(c.variable, cut + "\xE9ric");
        EXPECT_TRUE(app->GetFolder(c.folder).IsEmpty());
        EXPECT_FALSE(std::filesystem::exists(cut));
    }
    // The same bad value for the user settings folder must also keep GetSettingsFile(1) from
    // opening a file, answering 0 without creating the folder.
    ScopedEnv config("XDG_CONFIG_HOME", cut + "\xE9ric");
    EXPECT_EQ(app->GetSettingsFile(1), 0);
    EXPECT_FALSE(std::filesystem::exists(cut));
}

// Handle 1 is the user settings file and 0 the shared one; asking twice gives the same handle, an
// unknown index gives 0, and a written value lands in the file under XDG_CONFIG_HOME.
TEST_F(ApplicationTest, SettingsFilesOpenOnceUnderTheirFolders)
{
    const RCPtr<LApplication> app = Make();
    const int user = app->GetSettingsFile(1);
    EXPECT_GT(user, 0);
    EXPECT_EQ(app->GetSettingsFile(1), user);
    const int shared = app->GetSettingsFile(0);
    EXPECT_GT(shared, 0);
    EXPECT_NE(shared, user);
    EXPECT_EQ(app->GetSettingsFile(2), 0);
    app->GetIniFileManager().SetIniValueInt(user, L"Probe", 1);
    EXPECT_NE(ReadFile(UserSettingsPath()).find("Probe=1"), std::string::npos);
}

// Two skins, so the valid indices are 0 and 1; both define the mainControl that startup needs.
constexpr const char* kTwoSkins = R"(<Quendra_Skin_Definitions><Skins>
  <Skin Name="Light"><SubControl Class="K" Name="mainControl"/></Skin>
  <Skin Name="Dark"><SubControl Class="K" Name="mainControl"/></Skin>
</Skins></Quendra_Skin_Definitions>)";

TEST_F(ApplicationTest, TheStoredSkinIndexIsKeptWithinTheSkins)
{
    QNTest::TempFolder folder;
    const std::string skins = folder.Write("Skins.xml", kTwoSkins);
    struct Case {
        const char* stored; // as the user settings file holds it; null: no file
        bool withSkins;
        int applied;
    };
    // With two skins, "1" is kept, "5" is brought down to the last index 1, "-3" and "abc" fall
    // back to 0, and without loaded skins even "4" gives 0.
    const Case cases[] = {
        {nullptr, true, 0}, {"1", true, 1}, {"5", true, 1}, {"-3", true, 0}, {"abc", true, 0}, {"4", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no file");
        // Each case starts from no settings file, so a case without one is not read from the file
        // the previous case wrote.
        std::filesystem::remove(UserSettingsPath());
        if (c.stored) {
            std::filesystem::create_directories(Env("XDG_CONFIG_HOME") + "/Quendra/Tolvar");
            std::ofstream(UserSettingsPath()) << "[Settings]\nCurrentSkinIndex=" << c.stored << "\n";
        }
        const RCPtr<QN::LControlFactory> factory = QN::LControlFactory::Create(L"Tolvar");
        if (c.withSkins) {
            ASSERT_EQ(factory->LoadSkinDefinitions(WString(skins.c_str())), S_OK);
        }
        const RCPtr<LApplication> app = Make(factory);
        // Startup is where the stored index is read and applied; both the factory's current skin
        // and the application's stored value must agree afterwards.
        EXPECT_EQ(app->QN::LFrameworkApp::RunApplicationStartup(), S_OK);
        EXPECT_EQ(factory->GetCurrentSkinIndex(), c.applied);
        EXPECT_EQ(app->GetStoredSkinIndex(), c.applied);
    }
}

// Counts what it hears.
class CountingReceiver : public QN::LNotificationReceiver {
public:
    // Every notification delivered counts once, whatever its id, so the count shows how many times
    // the hot key's notification arrived.
    QNRESULT Receive(const RCPtr<QN::LNotificationDistributor>&, const RCPtr<QN::LNotification>&) override
    {
        ++heard;
        return S_OK;
    }
    // Unsubscribe answers E_FAIL; the test never needs it to succeed.
    QNRESULT Unsubscribe(const RCPtr<QN::LNotificationDistributor>&, QN::NID) override { return E_FAIL; }
    int heard = 0;
};

TEST_F(ApplicationTest, StartupBindsTheApplicationHotKeysWhoseNotificationsArePosted)
{
    QNTest::TempFolder folder;
    const std::string strings = folder.Write("StringTables.xml", R"(<?xml version="1.0"?>
<Quendra_StringTable_Definitions><StringTable ID="|Tolvar">
  <String ID="GHK.NID_TEST_APP_HOTKEY"><Locale LCID="0x0009">ctrl VKEY_F5</Locale></String>
</StringTable></Quendra_StringTable_Definitions>)");
    const RCPtr<QN::LControlFactory> factory = QN::LControlFactory::Create(L"Tolvar");
    // The string table binds the hot-key name to a key under the application's own table id, and
    // the framework's own strings are left out so only this binding is loaded.
    ASSERT_EQ(factory->LoadStringTables(WString(strings.c_str()), L"::NO_FRAMEWORK_STRINGS", 0x0409), S_OK);
    const RCPtr<LApplication> app = Make(factory);
    const RCPtr<QN::LGlobalHotKeyManager> hotKeys = app->GetGlobalHotKeys();
    ASSERT_TRUE(hotKeys);
    // The binding is not present before startup, which shows that RunApplicationStartup is what
    // reads the table and registers the key.
    EXPECT_FALSE(hotKeys->GetHotKeys().HasHotKey(L"NID_TEST_APP_HOTKEY"));
    ASSERT_EQ(app->QN::LFrameworkApp::RunApplicationStartup(), S_OK);
    EXPECT_EQ(hotKeys->GetHotKeys().GetHotKey(L"NID_TEST_APP_HOTKEY").code, 0x21740000u);

    // The bound key's notification reaches the "application" center at the next idle.
    const RCPtr<CountingReceiver> listener(new CountingReceiver);
    ASSERT_EQ(QN::GetDefaultNotificationCenter()->AddClient(listener, L"NID_TEST_APP_HOTKEY"), S_OK);
    // Pressing the key posts the notification but does not deliver it: the count stays 0 until
    // ProcessNotificationIdle runs, then becomes exactly 1.
    EXPECT_EQ(hotKeys->ProcessKey(QN::KeyCode::FromVirtualKey(116, true, 0, QN::KeyModifier::kCtrl)), S_OK);
    EXPECT_EQ(listener->heard, 0);
    QN::ProcessNotificationIdle(false);
    EXPECT_EQ(listener->heard, 1);
}

TEST_F(ApplicationTest, StartupErrorTextTakesOnlyTheCodeFromTheTable)
{
    struct Case {
        const wchar_t* tableText; // null: no table at all
        const wchar_t* expected;
    };
    // The table text is used only as a pattern for the code: the first %d gets 901, %s and %n stay
    // literal, a second %d is left as written, and %% becomes a single %; a table without the key
    // gives empty text.
    const Case cases[] = {
        {nullptr, L"The application encountered problems during startup and will now close.  (Error code = 901)"},
        {L"Error ID %d.", L"Error ID 901."},
        {L"%s %n %d %d 100%%", L"%s %n 901 %d 100%"},
        {L"", L""}, // the key is missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WString(c.tableText ? c.tableText : L"(none)"));
        RCPtr<QN::LStringTable> table;
        if (c.tableText) {
            table = QN::LStringTable::Create();
            if (*c.tableText)
                table->Set(L"EXCEPTION_ID", c.tableText);
        }
        // The application is created inside the loop so that each case's table is the one
        // FormatExceptionIdText consults while that application lives.
        const RCPtr<LApplication> app = Make(nullptr, table);
        EXPECT_EQ(QN::FormatExceptionIdText(901), c.expected);
    }
    // Without an application Foundation answers with the built-in text again.
    EXPECT_EQ(QN::FormatExceptionIdText(7),
              L"The application encountered problems during startup and will now close.  (Error code = 7)");
}

// Control services point at the application's factory while it lives and at nothing after it goes;
// changing skins re-applies descriptors and fonts to controls already in an open window.
TEST_F(ApplicationTest, ControlsReachTheApplicationAndItsSkinReachesOpenWindows)
{
    const RCPtr<QN::LControlFactory> factory = QN::LControlFactory::Create(L"Tolvar");
    ASSERT_EQ(factory->ParseXML(R"(<Quendra_Skin_Definitions><Skins>
      <Skin Name="Light" FontName="Test Face" FontSize="8"><SubControl Class="K" Name="mainControl"/></Skin>
      <Skin Name="Dark" FontSize="11"><SubControl Class="K" Name="mainControl"/></Skin>
    </Skins></Quendra_Skin_Definitions>)", 0), S_OK);
    factory->RegisterControlCreateFunction(L"K", &QN::CreateControlOfClass<QN::LControl>);
    {
        const RCPtr<LApplication> app = Make(factory);
        EXPECT_EQ(QN::GetControlServices().GetControlFactory(), factory);
        // Skin 0 sets the default font size 8, which the control made from the skin then inherits.
        ASSERT_EQ(app->SetSkin(0), S_OK);
        ASSERT_TRUE(app->GetDefaultFont());
        EXPECT_EQ(app->GetDefaultFont()->GetSize(), 8.0f);

        RCPtr<QN::LRootWindow> window = QN::LRootWindow::Create();
        app->AddRootWindow(window);
        EXPECT_EQ(QN::GetControlServices().GetMainRootWindow(), window);
        RCPtr<QN::LControl> main;
        QN::CreateControlFromSkin(factory, main, L"mainControl", window);
        ASSERT_TRUE(main);
        window->SetRootControl(main);
        EXPECT_EQ(main->GetFont()->GetSize(), 8.0f);

        // After switching to skin 1 the same control has the descriptor looked up again and size
        // 11, and because that skin gives no face it must not keep the earlier face.
        ASSERT_EQ(app->SetSkin(1), S_OK);
        EXPECT_EQ(main->GetDescriptor(), factory->FindControlDescriptor(L"mainControl"));
        EXPECT_EQ(main->GetFont()->GetSize(), 11.0f);
        // The new skin names no face: the fallback face, not the old skin's.
        EXPECT_TRUE(main->GetFont()->GetFaceName() == L"DejaVu Sans");
        // The control is closed and detached before the application is destroyed, so that no
        // window still holds a control when the factory is released.
        main->Close();
        window->SetRootControl(nullptr);
    }
    EXPECT_FALSE(QN::GetControlServices().GetControlFactory());
}

// The skins' class names are registered in the table's order with the failure lines they carry.
TEST_F(ApplicationTest, StartupRegistersEveryStockClassNameInOrder)
{
    // The stock table has 37 rows whose lines are 94, 97 and then 99 to 133: 2 + 35 = 37, so the
    // rows come in table order and none is skipped.
    const auto rows = QN::GetFrameworkControlClasses();
    ASSERT_EQ(rows.size(), 37u);
    std::vector<int> lines;
    std::set<std::wstring> names;
    for (const auto& row : rows) {
        lines.push_back(row.line);
        names.insert(row.className);
    }
    std::vector<int> expected{94, 97};
    for (int line = 99; line <= 133; ++line)
        expected.push_back(line);
    EXPECT_EQ(lines, expected);
    // A set of the names as large as the row list proves no class name is registered twice; the
    // four spellings below are checked exactly as written.
    EXPECT_EQ(names.size(), rows.size());
    for (const wchar_t* spelt : {L"Framework.listboxNoScroll", L"Framework.listbox2ColumnSortable",
                                 L"Framework.ComboSlider.DropDownPanel", L"Framework.OverlayButton"})
        EXPECT_EQ(names.count(spelt), 1u);

    const RCPtr<QN::LControlFactory> factory = QN::LControlFactory::Create(L"Tolvar");
    ASSERT_EQ(factory->ParseXML(R"(<Quendra_Skin_Definitions><Skins><Skin Name="Only">
      <SubControl Class="K" Name="mainControl">
        <SubControl Class="Framework.Button" Name="buttonExit"/>
        <SubControl Class="Framework.TreeView" Name="tree"/>
        <SubControl Class="K" Name="plain"/>
      </SubControl></Skin></Skins></Quendra_Skin_Definitions>)", 0), S_OK);
    factory->RegisterControlCreateFunction(L"K", &QN::CreateControlOfClass<QN::LControl>);
    const RCPtr<LApplication> app = Make(factory);
    // Startup registers the stock creators, so Framework classes become makeable alongside K,
    // which the test registered itself.
    ASSERT_EQ(app->QN::LFrameworkApp::RunApplicationStartup(), S_OK);
    QN::LControlCreateFunction function = nullptr;
    EXPECT_EQ(factory->GetControlCreateFunction(L"Framework.TreeViewItem", function), S_OK);
    RCPtr<QN::LControl> main;
    QN::CreateControlFromSkin(factory, main, L"mainControl", nullptr);
    ASSERT_TRUE(main);
    // Stock classes and registered classes alike are made.
    EXPECT_TRUE(main->FindChildControl(L"buttonExit"));
    EXPECT_TRUE(main->FindChildControl(L"tree"));
    EXPECT_TRUE(main->FindChildControl(L"plain"));
    main->Close();
}

// Adding a window already listed returns its first index and does not grow the list; removing
// returns the index it had, a second removal is negative, and the later window moves up to index
// 0.
TEST_F(ApplicationTest, RootWindowsAreListedOnceInOpeningOrder)
{
    const RCPtr<LApplication> app = Make();
    const QN::RootWindowRef first(new QN::LRefCountedObject);
    const QN::RootWindowRef second(new QN::LRefCountedObject);
    EXPECT_EQ(app->AddRootWindow(first), 0);
    EXPECT_EQ(app->AddRootWindow(second), 1);
    EXPECT_EQ(app->AddRootWindow(first), 0);
    EXPECT_EQ(app->GetRootWindowCount(), 2);
    EXPECT_EQ(app->RemoveRootWindow(first), 0);
    EXPECT_LT(app->RemoveRootWindow(first), 0);
    EXPECT_EQ(app->GetRootWindow(0).Get(), second.Get());
    EXPECT_FALSE(app->GetRootWindow(1));
}

// Only the exit-request notification sets the flag; an idle notification before it leaves it
// unset.
TEST_F(ApplicationTest, AnExitRequestIsTakenWhenNoUpdateRuns)
{
    const RCPtr<LApplication> app = Make();
    EXPECT_FALSE(app->IsExitRequested());
    app->Receive(nullptr, QN::LNotification::Create(L"NID_IDLE"));
    EXPECT_FALSE(app->IsExitRequested());
    app->Receive(nullptr, QN::LNotification::Create(L"NID_APP_EXIT_REQ"));
    EXPECT_TRUE(app->IsExitRequested());
}

TEST_F(ApplicationTest, TheApplicationIsTheRunningOneForItsLifetime)
{
    {
        // While this application lives it is the running one; time starts near zero, stays under a
        // minute and never goes back between two reads.
        const RCPtr<LApplication> app = Make();
        EXPECT_EQ(QN::GetRunningApplication(), app.Get());
        EXPECT_EQ(app->GetCommandLine(), "tolvar-updater -x");
        const double start = app->GetTime();
        EXPECT_GE(start, 0.0);
        EXPECT_LT(start, 60.0);
        EXPECT_GE(app->GetTime(), start);
        EXPECT_EQ(app->GetCompanyName(), L"Quendra");
        EXPECT_EQ(app->GetProductName(), L"Tolvar");
        EXPECT_EQ(app->GetMainControlName(), L"mainControl");
        // SetStatusText answers E_FAIL because there is no status bar in a window-less
        // application.
        EXPECT_EQ(app->SetStatusText(L"Loading Skin...", true), E_FAIL) << "no status bar";
        QN::LFrameworkApp::SystemTime time{};
        EXPECT_EQ(app->GetSystemTime(time), S_OK);
        EXPECT_GE(time.year, 2024);
        EXPECT_TRUE(time.month >= 1 && time.month <= 12 && time.day >= 1 && time.day <= 31);
        EXPECT_TRUE(time.dayOfWeek >= 0 && time.dayOfWeek <= 6 && time.hour < 24 && time.minute < 60);
        EXPECT_TRUE(time.second < 60 && time.milliseconds < 1000);
    }
    EXPECT_EQ(QN::GetRunningApplication(), nullptr);
}

// Fonts and text layout measure before any window exists, the same way a window would.
TEST_F(ApplicationTest, StartupInstallsAWindowlessMeasurementRenderer)
{
    // Any measurement renderer left by an earlier test is cleared first, so the check before
    // startup really sees none.
    QN::SetDefaultMeasurementRenderer(nullptr);
    {
        const RCPtr<LApplication> app = Make();
        EXPECT_FALSE(QN::GetMeasurementRenderer());
        ASSERT_EQ(app->QN::LApplicationBase::RunApplicationStartup(), S_OK);
        const RCPtr<QN::LRenderer> renderer = RCPtr<QN::LRenderer>::DynamicCast(QN::GetMeasurementRenderer());
        ASSERT_TRUE(renderer);
        EXPECT_EQ(renderer->GetRendererType(), QN::kRendererGdi);

        // The first window's renderer measures once there is one.
        RCPtr<QN::LRenderer> windowRenderer(new QN::LGDIRenderer);
        // A window with its own renderer takes over measuring while it is listed, and removing it
        // hands measuring back to the renderer startup installed.
        const RCPtr<QN::LRootWindow> window = QN::LRootWindow::Create(windowRenderer, nullptr);
        app->AddRootWindow(window);
        EXPECT_EQ(QN::GetMeasurementRenderer().Get(), static_cast<QN::LMeasurementRenderer*>(windowRenderer.Get()));
        app->RemoveRootWindow(window);
        EXPECT_EQ(QN::GetMeasurementRenderer().Get(), static_cast<QN::LMeasurementRenderer*>(renderer.Get()));
    }
    // Destroying the application removes its measurement renderer, leaving none behind for later
    // tests.
    EXPECT_FALSE(QN::GetMeasurementRenderer());
}

// Text that names no face is set in fontconfig's match for sans-serif: its family, size and the
// matched face's weight and slant read back as they are configured; with no font at all the
// answer is E_FAIL with nothing of an earlier answer left in the values.
TEST_F(ApplicationTest, TheSystemFontIsFontconfigsMatchForSansSerif)
{
    const RCPtr<LApplication> app = Make();
    QNTest::TempFolder folder;
    // Each configuration points fontconfig at one font folder and maps sans-serif to a family; the
    // last case lists no folder, so no font can be matched.
    const std::string dejavu = "<dir>/usr/share/fonts/truetype/dejavu</dir>";
    const std::string sans = R"(<alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>)";
    const auto set = [](const std::string& edits) { return "<match target=\"pattern\">" + edits + "</match>"; };
    const std::string bold = R"(<edit name="weight" mode="assign"><const>bold</const></edit>)";
    const std::string oblique = R"(<edit name="slant" mode="assign"><const>oblique</const></edit>)";
    const struct {
        const char* trace;
        std::string config;
        QNRESULT result;
        const wchar_t* name;
        float size;
        int style; // 1 bold, 2 italic
    } cases[] = {
        {"fontconfig's default size", dejavu + sans, S_OK, L"DejaVu Sans", 12, 0},
        {"a size of its own", dejavu + sans + set(R"(<edit name="size" mode="assign"><double>9.5</double></edit>)"),
         S_OK, L"DejaVu Sans", 9.5f, 0},
        {"bold", dejavu + sans + set(bold), S_OK, L"DejaVu Sans", 12, 1},
        {"oblique", dejavu + sans + set(oblique), S_OK, L"DejaVu Sans", 12, 2},
        {"bold oblique", dejavu + sans + set(bold + oblique), S_OK, L"DejaVu Sans", 12, 3},
        {"another family",
         dejavu + R"(<alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Serif</family></prefer></alias>)",
         S_OK, L"DejaVu Serif", 12, 0},
        {"no font at all", sans, E_FAIL, L"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace);
        // Each case writes its own configuration file and cache folder, so one case's font choice
        // cannot be answered from another case's cache.
        ScopedEnv config("FONTCONFIG_FILE", folder.Write("fonts.conf", R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><cachedir>)" + folder.Path() + "/cache</cachedir>" + c.config + "</fontconfig>\n"));
        // The outputs start with wrong values; style is 3 - expected, so every expected bit starts
        // flipped, for example expected bold 1 starts at 2, and an unchanged value fails the
        // check.
        WString name = L"an earlier answer";
        float size = 99;
        int style = 3 - c.style;
        EXPECT_EQ(app->GetSystemFont(name, size, style), c.result);
        EXPECT_EQ(name, WString(c.name));
        EXPECT_FLOAT_EQ(size, c.size);
        EXPECT_EQ(style, c.style);
        EXPECT_EQ(app->GetSystemFontFace(), WString(c.name));
    }
}

TEST_F(ApplicationTest, TimeKeepsGrowingAcrossTheWrapOfTheMillisecondClock)
{
    const RCPtr<LApplication> app = Make();
    // The manual clock starts 0x1000 ms before the 32-bit millisecond counter wraps, so the first
    // advance crosses the wrap.
    Platform::ManualClock clock(0xFFFFF000u);
    app->SetClock(clock);
    const double start = app->GetTime();
    // 0xFFFFF000 + 0x2000 wraps to 0x1000 in 32 bits, yet GetTime must grow by 8192 ms, that is
    // 8.192 s; another 1500 ms then makes 9.692 s.
    clock.Advance(0x2000); // 8.192 s, through the wrap
    EXPECT_EQ(app->GetMilliseconds(), 0x1000u);
    EXPECT_DOUBLE_EQ(app->GetTime() - start, 8.192);
    clock.Advance(1500);
    EXPECT_DOUBLE_EQ(app->GetTime() - start, 9.692);
}

// Later instances may hand over command lines faster than anyone takes them: only the latest
// few are kept.
TEST(ForwardedCommandLineTest, AFloodKeepsOnlyTheLatest)
{
    QN::MFCFrameworkApp<LApplication> app;
    app.SetMainWindowOpen(true);
    // Ten times the limit is sent, so a store that dropped nothing would hold ten times too many;
    // only kMaxForwarded remain, ending with the last one sent, and taking empties the store.
    const std::size_t sent = 10 * QN::MFCFrameworkApp<LApplication>::kMaxForwarded;
    for (std::size_t i = 0; i < sent; ++i)
        app.OnForwardedCommandLine("tolvar-updater -N=" + std::to_string(i));
    const std::vector<WString> kept = app.TakeForwardedCommandLines();
    ASSERT_EQ(kept.size(), QN::MFCFrameworkApp<LApplication>::kMaxForwarded);
    EXPECT_EQ(kept.back(), WString(("tolvar-updater -N=" + std::to_string(sent - 1)).c_str()));
    EXPECT_TRUE(app.TakeForwardedCommandLines().empty());
}

// Without its main window (a quiet mode, or before it is made, or after it went) the running
// instance takes nothing, so that the later one runs on its own.
TEST(ForwardedCommandLineTest, OnlyTakenWhileTheMainWindowIsOpen)
{
    // Lines are accepted only while the main window is open; a false answer tells the later
    // instance to run on its own, and closing the window drops what it still held.
    QN::MFCFrameworkApp<LApplication> app;
    EXPECT_FALSE(app.OnForwardedCommandLine("tolvar-updater -before"));
    app.SetMainWindowOpen(true);
    EXPECT_TRUE(app.OnForwardedCommandLine("tolvar-updater -during"));
    app.SetMainWindowOpen(false);
    EXPECT_FALSE(app.OnForwardedCommandLine("tolvar-updater -after"));
    EXPECT_TRUE(app.TakeForwardedCommandLines().empty()) << "what the window did not handle goes with it";
}

// Controls name cursors by the shared id objects; the program has its own drop cursors and no
// shape for some names, and anything unknown is the arrow.
TEST_F(ApplicationTest, CursorsByName)
{
    const RCPtr<LApplication> app = Make();
    const struct {
        const char* what;
        WString name;
        int cursor;
    } cases[] = {
        {"drop copy, the shared id", QN::UI_CURSOR_DROP_COPY, QN::kCursorDropCopy},
        {"drop move, a copy of the id", WString(QN::UI_CURSOR_DROP_MOVE), QN::kCursorDropMove},
        {"drop copy spelt out anew", WString(L"UI_CURSOR_DROP_COPY"), QN::kCursorArrow},
        {"magnifier", QN::UI_CURSOR_MAG_PLUS, QN::kCursorNone},
        {"split", QN::UI_CURSOR_SPLIT_V, QN::kCursorNone},
        {"split spelt out anew", WString(L"UI_CURSOR_SPLIT_V"), QN::kCursorArrow},
        {"hand", QN::UI_CURSOR_HAND, QN::kCursorHand},
        {"i-beam spelt out anew", WString(L"UI_CURSOR_IBEAM"), QN::kCursorIBeam},
        {"the default object", QN::UI_CURSOR_DEFAULT, QN::kCursorArrow},
        {"app starting", QN::UI_CURSOR_APP_STARTING, QN::kCursorAppStarting},
        {"other case", WString(L"ui_cursor_hand"), QN::kCursorArrow},
        {"unknown", WString(L"UI_CURSOR_NOTHING"), QN::kCursorArrow},
        {"empty", WString(), QN::kCursorArrow},
    };
    for (const auto& c : cases) {
        // Both the application and the control services must answer alike for every name, since
        // controls ask through the services.
        EXPECT_EQ(app->GetCursorByName(c.name), c.cursor) << c.what;
        EXPECT_EQ(QN::GetControlServices().LoadCursor(c.name), c.cursor) << c.what << " (as controls ask)";
    }
}

TEST(CommandLineTest, ArgumentsJoinSoThatTheOptionGrammarHolds)
{
    struct Case {
        std::vector<const char*> argv;
        const wchar_t* joined;
    };
    // Values with blanks are quoted, values already quoted are kept, an empty argument becomes "",
    // UTF-8 turns into wide text, and the program path loses quotes and shows a bad byte as
    // U+FFFD.
    const Case cases[] = {
        {{"app"}, L"app"},
        {{"app", "-SILENT", "-X=1"}, L"app -SILENT -X=1"},
        {{"app", "-ABSOLUTE_FIRMWARE_FILE_PATH=/a b/c.bin"}, L"app -ABSOLUTE_FIRMWARE_FILE_PATH=\"/a b/c.bin\""},
        {{"app", "-ABSOLUTE_FIRMWARE_FILE_PATH=\"/a b/c.bin\""}, L"app -ABSOLUTE_FIRMWARE_FILE_PATH=\"/a b/c.bin\""},
        {{"/my programs/app", "two words"}, L"\"/my programs/app\" \"two words\""},
        {{"app", ""}, L"app \"\""},
        {{"app", "gr\xC3\xBC\xC3\x9F" "e"}, L"app gr\u00fc\u00dfe"},
        // A double quote inside a path without blanks is a plain character there.
        {{"app", "-ABSOLUTE_FIRMWARE_FILE_PATH=/tmp/a\"b.bin", "-SILENT"},
         L"app -ABSOLUTE_FIRMWARE_FILE_PATH=/tmp/a\"b.bin -SILENT"},
        // The program's path is only a label: its quotes and bad bytes never swallow options.
        {{"/opt/a\"b c/app", "-SILENT"}, L"\"/opt/ab c/app\" -SILENT"},
        {{"/opt/\xFF/app", "-SILENT"}, L"/opt/\uFFFD/app -SILENT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WString(c.joined));
        WString joined;
        std::string reason;
        EXPECT_TRUE(QN::JoinCommandLine(int(c.argv.size()), c.argv.data(), joined, reason)) << reason;
        EXPECT_EQ(joined, c.joined);
    }
}

// An argument that the option reader would not read back as given is refused, never carried
// over changed: '/tmp/files/a"b c.bin' was read as /tmp/files/a and that image was sent.
TEST(CommandLineTest, ArgumentsThatCannotBeCarriedExactlyAreRefused)
{
    const std::vector<std::vector<const char*>> cases = {
        {"app", "-ABSOLUTE_FIRMWARE_FILE_PATH=/tmp/files/a\"b c.bin"},
        {"app", "-ABSOLUTE_FIRMWARE_FILE_PATH=\"/tmp/a.bin", "-SILENT"}, // an unclosed quote takes the rest
        {"app", "-ABSOLUTE_FIRMWARE_FILE_PATH=\"/tmp/a\"b.bin\""},
        {"app", "\"quoted\" word"},
        {"app", "\"-SILENT"},
        {"app", "-ABSOLUTE_FIRMWARE_FILE_PATH=/tmp/\xFF.bin"}, // not UTF-8: would name another file
    };
    for (const auto& argv : cases) {
        SCOPED_TRACE(argv[1]);
        // A refused join must clear the output, here starting as "stale", and name argument 1 in
        // the reason, since index 0 is the program path.
        WString joined = L"stale";
        std::string reason;
        EXPECT_FALSE(QN::JoinCommandLine(int(argv.size()), argv.data(), joined, reason));
        EXPECT_TRUE(joined.IsEmpty());
        EXPECT_NE(reason.find("argument 1"), std::string::npos) << reason;
    }
}

// Whatever is joined is read back argument by argument exactly as given.
TEST(CommandLineTest, JoinedValuesReadBackExactly)
{
    // Each value carries blanks, quotes, a look-alike option or an equals sign; read back through
    // the option reader it must equal the value given, and -SILENT inside a path must never be
    // seen as an option.
    const char* values[] = {"/tmp/a b.bin", "/tmp/a\"b.bin", "/tmp/x-silent/fw.bin", "/tmp/ -SILENT .bin", "=", "a=b c"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        const std::string argument = std::string("-ABSOLUTE_FIRMWARE_FILE_PATH=") + value;
        const char* argv[] = {"app", argument.c_str(), "-FIRMWARE_IMAGE_NAME=n"};
        WString joined;
        std::string reason;
        ASSERT_TRUE(QN::JoinCommandLine(3, argv, joined, reason)) << reason;
        WString read;
        EXPECT_TRUE(LUpdateProcessor::GetCommandLineOption(joined, L"-ABSOLUTE_FIRMWARE_FILE_PATH=", read));
        EXPECT_EQ(read, WString(value));
        EXPECT_FALSE(LUpdateProcessor::GetCommandLineOption(joined, L"-SILENT", read));
        EXPECT_TRUE(LUpdateProcessor::GetCommandLineOption(joined, L"-FIRMWARE_IMAGE_NAME=", read));
        EXPECT_EQ(read, L"n");
    }
}

}
