// The open-file dialog over a fake zenity: what a choice, a cancel and a failure leave behind,
// the folder that the next Show opens in, and the command line the chooser gets.
#include <gtest/gtest.h>

#include <algorithm>

#include "QNFramework/ControlBase/FileDialog.h"
#include "QNFramework/Utilities/Storage/Utf8.h"
#include "RootWindowTestSupport.h"
#include "support/FakeDesktopTool.h"

namespace ControlBaseTest {
namespace {

const WString kFilter = L"Firmware Files (*.bin)|*.bin|All files (*.*)|*.*";
const WString kTitle = L"Open Firmware File";

// Copies the dialog's selected-file list into standard strings, so gtest can compare it with a
// vector literal and print both sides when they differ.
std::vector<std::wstring> Entries(const LFileDialog& dialog)
{
    std::vector<std::wstring> out;
    const WStringArray& files = dialog.GetSelectedFiles();
    for (int i = 0; i < files.GetCount(); ++i)
        out.emplace_back(files.GetAt(i)->GetBuffer());
    return out;
}

// The `rfind(..., 0) == 0` call is a prefix test. It returns the first argument that starts with
// "--filename=", or an empty string when none does, so a missing argument fails the comparison
// instead of crashing.
std::string FilenameArgument(const std::vector<std::string>& argv)
{
    for (const std::string& argument : argv)
        if (argument.rfind("--filename=", 0) == 0)
            return argument;
    return "";
}

// Each test gets a fake desktop that offers a zenity tool. `Answer` sets what the tool prints, and
// `Calls` returns the argv of each run in order.
class FileDialogTest : public ::testing::Test {
protected:
    FileDialogTest() { desktop.AddTool("zenity"); }

    // Only `multiple` varies between tests; the filter, the default extension "bin" and the title
    // stay fixed, so the argv expected in the tests below stays the same.
    QNRESULT Show(LFileDialog& dialog, bool multiple) { return dialog.Show(kFilter, L"bin", kTitle, multiple); }

    QNTest::FakeDesktop desktop;
};

// Trace of the folder argument: "/start" is passed as "/start/". Choosing "/fw/2024/tolvar
// 1.0.9.bin" makes the next call "/fw/2024/". Choosing "/top.bin" leaves the folder "/", which
// goes out as "/" with no doubled slash.
TEST_F(FileDialogTest, ASingleChoiceIsTheFullPathAndTheNextShowOpensInItsFolder)
{
    RCPtr<LFileDialog> dialog(new LFileDialog(L"/start"));
    desktop.Answer("/fw/2024/tolvar 1.0.9.bin\n");
    ASSERT_EQ(Show(*dialog, false), S_OK);
    EXPECT_EQ(dialog->GetFileName(), WString(L"/fw/2024/tolvar 1.0.9.bin"));
    // A single choice fills only the file name; the list of selected files stays empty.
    EXPECT_TRUE(Entries(*dialog).empty());

    desktop.Answer("/top.bin\n");
    ASSERT_EQ(Show(*dialog, false), S_OK);
    EXPECT_EQ(dialog->GetInitialFolder(), WString(L"/"));
    // This run only has to record its argv, so its result is not checked.
    desktop.Answer("", 1);
    Show(*dialog, false);

    const auto calls = desktop.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(FilenameArgument(calls[0]), "--filename=/start/");
    EXPECT_EQ(FilenameArgument(calls[1]), "--filename=/fw/2024/");
    EXPECT_EQ(FilenameArgument(calls[2]), "--filename=/");
}

// Each argument is one argv element: a quote would reach zenity as part of the text.
TEST_F(FileDialogTest, TheChooserGetsTheTitleAndFiltersWithoutQuotes)
{
    RCPtr<LFileDialog> dialog(new LFileDialog(L"/start"));
    desktop.Answer("/fw/a.bin\n");
    Show(*dialog, false);
    const auto calls = desktop.Calls();
    ASSERT_EQ(calls.size(), 1u);
    // The filter string "Firmware Files (*.bin)|*.bin" becomes one argument with " | " between the
    // description and the pattern, and the pattern "*.*" becomes "*".
    EXPECT_EQ(calls[0], (std::vector<std::string>{"zenity", "--file-selection", "--title=Open Firmware File",
                                                  "--filename=/start/", "--file-filter=Firmware Files (*.bin) | *.bin",
                                                  "--file-filter=All files (*.*) | *"}));
    for (const std::string& argument : calls[0])
        EXPECT_EQ(argument.find_first_of("\"'"), std::string::npos) << argument;
}

// A cancel (or a chooser that fails) empties the file name and changes nothing else.
TEST_F(FileDialogTest, ACancelOrFailureLeavesAnEmptyNameAndTheRestAsItWas)
{
    // In each case a successful choice of two files is made first, so that a later failure has
    // state it could wrongly clear.
    struct Case {
        const char* name;
        std::string body; // the fake zenity after recording its call
    };
    const Case cases[] = {
        {"cancelled", "exit 1"},
        {"killed", "kill -9 $$"},
        {"chose but printed nothing", "exit 0"},
        // Without end: the chooser is stopped at the limit, and nothing hangs.
        {"over a mebibyte", "exec yes /fw/a.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNTest::FakeDesktop choosing;
        choosing.AddTool("zenity");
        choosing.Answer("/fw/one.bin\n/fw/two.bin\n");
        RCPtr<LFileDialog> dialog(new LFileDialog(L"/start"));
        ASSERT_EQ(Show(*dialog, true), S_OK);

        // The second fake desktop's zenity is the one the next Show runs, and the test expects it
        // to fail.
        QNTest::FakeDesktop failing;
        failing.AddTool("zenity", c.body);
        EXPECT_EQ(Show(*dialog, true), E_FAIL);
        EXPECT_EQ(dialog->GetFileName(), WString());
        // The folder and the list still come from the earlier two-file choice; only the file name
        // is cleared.
        EXPECT_EQ(dialog->GetInitialFolder(), WString(L"/fw"));
        EXPECT_EQ(Entries(*dialog), (std::vector<std::wstring>{L"/fw/one.bin", L"/fw/two.bin"}));
    }
}

TEST_F(FileDialogTest, AMultipleChoiceOfOneFileIsItsFullPath)
{
    RCPtr<LFileDialog> dialog(new LFileDialog(L"/start"));
    desktop.Answer("/fw/only.bin\n");
    ASSERT_EQ(Show(*dialog, true), S_OK);
    EXPECT_EQ(dialog->GetFileName(), WString(L"/fw/only.bin"));
    EXPECT_EQ(Entries(*dialog), std::vector<std::wstring>{L"/fw/only.bin"});
    EXPECT_EQ(dialog->GetInitialFolder(), WString(L"/fw"));
    const auto calls = desktop.Calls();
    // Multiple selection asks zenity for a line-feed separator, which matches the
    // one-path-per-line replies the fake gives.
    EXPECT_NE(std::find(calls[0].begin(), calls[0].end(), "--separator=\n"), calls[0].end());
}

// Every chosen file is kept, however long the list; a new choice replaces the old list.
TEST_F(FileDialogTest, AMultipleChoiceOfSeveralFilesKeepsThemAllAndReplacesTheLastList)
{
    RCPtr<LFileDialog> dialog(new LFileDialog(L"/start"));
    std::string reply;
    std::vector<std::wstring> expected;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "/fw/images/firmware image number " + std::to_string(i) + ".bin";
        reply += name + "\n";
        expected.push_back(FromUtf8(name, Utf8Errors::Stop).GetBuffer());
    }
    // Two hundred long names make a reply of over 2600 bytes, so a reader that kept only part of
    // the output would drop names.
    ASSERT_GT(reply.size(), 2600u);
    desktop.Answer(reply);
    ASSERT_EQ(Show(*dialog, true), S_OK);
    // With several files, the file name is their folder, "/fw/images", not one of the files.
    EXPECT_EQ(dialog->GetFileName(), WString(L"/fw/images"));
    EXPECT_EQ(dialog->GetInitialFolder(), WString(L"/fw/images"));
    EXPECT_EQ(Entries(*dialog), expected);

    desktop.Answer("/other/x.bin\n/other/y.bin\n");
    ASSERT_EQ(Show(*dialog, true), S_OK);
    EXPECT_EQ(Entries(*dialog), (std::vector<std::wstring>{L"/other/x.bin", L"/other/y.bin"}));
    desktop.Answer("/single/z.bin\n");
    // A single choice after a multiple one empties the old list.
    ASSERT_EQ(Show(*dialog, false), S_OK);
    EXPECT_TRUE(Entries(*dialog).empty());
}

// The application's windows are pumped while the chooser is up; here the chooser waits until
// the pump has run, so a chooser that blocked without pumping would never return.
TEST_F(FileDialogTest, TheApplicationIsPumpedWhileTheChooserIsUp)
{
    // Installs itself as the control services for its lifetime and clears them again when
    // destroyed. Every member but the pump returns an empty value, since the dialog here only
    // needs the pump.
    class PumpServices final : public IControlServices {
    public:
        explicit PumpServices(const QNTest::TempFolder& folder) : mFolder(folder) { SetControlServices(this); }
        ~PumpServices() override { SetControlServices(nullptr); }
        RCPtr<LControlFactory> GetControlFactory() override { return nullptr; }
        RCPtr<LFont> GetDefaultFont() override { return nullptr; }
        int LoadCursor(const WString&) override { return 0; }
        RCPtr<LRootWindow> GetMainRootWindow() override { return nullptr; }
        RectT<int> GetWorkArea() override { return {}; }
        PointT<int> GetCursorPos() override { return {}; }
        RCPtr<LGlobalHotKeyManager> GetGlobalHotKeys() override { return nullptr; }
        RCPtr<LNotificationCenter> GetDefaultNotificationCenter() override { return QN::GetDefaultNotificationCenter(); }
        void PumpWhileBlocked() override
        {
            // On the second pump it creates the file that the fake zenity polls for. Requiring a
            // second pump shows the pump runs repeatedly while the chooser is up, not once before
            // it starts.
            if (++pumps == 2)
                mFolder.Write("pumped", "");
        }
        int pumps = 0;

    private:
        const QNTest::TempFolder& mFolder;
    };

    QNTest::FakeDesktop waiting;
    waiting.AddTool("zenity", "while [ ! -e \"$D/pumped\" ]; do sleep 0.01; done; echo /fw/a.bin");
    PumpServices services(waiting.Folder());
    RCPtr<LFileDialog> dialog(new LFileDialog(L"/start"));
    EXPECT_EQ(Show(*dialog, false), S_OK);
    // If the pump never ran twice, the chooser would loop forever and Show would not return.
    EXPECT_GE(services.pumps, 2);
}

}
}
