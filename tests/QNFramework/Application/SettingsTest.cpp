// The settings library through the proxy: values written through to disk at once (the file's
// mode, owner and links kept), long texts whole, UTF-8 both ways, arrays, and soft failure
// without the library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Files/FileSystem.h"
#include "Platform/Settings/SharedLibrary.h"
#include "QNFramework/Application/IniFileManager.h"
#include "support/TempFolder.h"
#include "support/Text.h"

namespace {

using QN::WString;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name below a folder, relative to it and sorted: a write must leave nothing of its own behind.
std::vector<std::string> Entries(const std::string& root)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        names.push_back(entry.path().lexically_relative(root).string());
    std::sort(names.begin(), names.end());
    return names;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(proxy.Load(L""), S_OK); }

    int Open(const std::string& name = "UserSettings.ini") { return OpenPath(folder.File(name)); }

    int OpenPath(const std::string& path)
    {
        int handle = 0;
        EXPECT_EQ(proxy.OpenIniFile(WString(path.c_str()), L"1_0_0", L"Tolvar", &handle), S_OK);
        EXPECT_GT(handle, 0);
        return handle;
    }

    QNTest::TempFolder folder;
    CIniFileManagerProxy proxy;
};

TEST_F(SettingsTest, LoadTwiceKeepsTheLibraryAndUnloadReturnsToSoftFailure)
{
    EXPECT_EQ(proxy.Load(L""), S_FALSE);
    EXPECT_EQ(proxy.Unload(), S_OK);
    EXPECT_EQ(proxy.Unload(), S_FALSE);
    int value = 0;
    EXPECT_EQ(proxy.GetIniValueInt(1, L"CurrentSkinIndex", 3, &value), E_FAIL);
    EXPECT_EQ(value, 3);
}

TEST_F(SettingsTest, WithoutTheLibraryEveryOperationFailsSoftly)
{
    CIniFileManagerProxy missing;
    EXPECT_EQ(missing.Load(L"/nonexistent/folder/"), E_FAIL);
    int handle = 7;
    EXPECT_EQ(missing.OpenIniFile(L"/tmp/x.ini", L"", L"", &handle), E_FAIL);
    EXPECT_EQ(handle, 0);
    int value = 0;
    EXPECT_EQ(missing.GetIniValueInt(1, L"k", 3, &value), E_FAIL);
    EXPECT_EQ(value, 3);
    WString text = L"old";
    EXPECT_EQ(missing.GetIniValueStr(1, L"k", L"fallback", text), E_FAIL);
    EXPECT_EQ(text, L"fallback");
    EXPECT_EQ(missing.GetKeyNameAt(1, L"", 0, text), E_FAIL);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_FALSE(missing.DoesNodeExist(1, L"Settings"));
    EXPECT_EQ(missing.SetIniValueInt(1, L"k", 1), E_FAIL);
    EXPECT_EQ(missing.Unload(), S_FALSE);
}

TEST_F(SettingsTest, ALoadedFolderWithOrWithoutTrailingSlashFindsTheSameLibrary)
{
    // The test program sits beside the library, as the updater does.
    CIniFileManagerProxy bySlash, byBare;
    const std::string self = Platform::Files::GetProgramPath();
    const std::string dir = self.substr(0, self.rfind('/'));
    EXPECT_EQ(bySlash.Load(WString((dir + "/").c_str())), S_OK);
    EXPECT_EQ(byBare.Load(WString(dir.c_str())), S_OK);
}

TEST_F(SettingsTest, ValuesAreOnDiskAsSoonAsTheyAreSet)
{
    const int handle = Open();
    int value = 0;
    EXPECT_EQ(proxy.GetIniValueInt(handle, L"CurrentSkinIndex", 5, &value), S_FALSE);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(proxy.SetIniValueInt(handle, L"CurrentSkinIndex", 2), S_OK);
    EXPECT_NE(ReadFile(folder.File("UserSettings.ini")).find("CurrentSkinIndex=2"), std::string::npos);

    // Another opening of the file sees it without any explicit write or close.
    const int second = Open();
    EXPECT_EQ(proxy.GetIniValueInt(second, L"CurrentSkinIndex", 0, &value), S_OK);
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(proxy.DoesNodeExist(second, L"Settings"));
    EXPECT_FALSE(proxy.DoesNodeExist(second, L"Nowhere"));
    EXPECT_EQ(proxy.CloseIniFile(second, 0), S_OK);
    EXPECT_EQ(proxy.WriteIniFile(second), -3);
}

TEST_F(SettingsTest, TextsComeBackWholeAndInTheirOwnCharacters)
{
    const int handle = Open();
    const struct {
        const wchar_t* key;
        std::wstring value;
    } cases[] = {
        {L"Short", L"abc"},
        {L"Empty", L""},
        {L"NotAscii", L"Gr\u00fc\u00dfe \u6771\u4eac \U0001F3B9"},
        {L"Exactly1023", std::wstring(1023, L'x')},
        {L"Long", std::wstring(2000, L'y') + L"end"},
        {L"Group/Nested", L"in a group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WString(c.key));
        ASSERT_EQ(proxy.SetIniValueStr(handle, c.key, c.value.c_str()), S_OK);
        WString read;
        EXPECT_EQ(proxy.GetIniValueStr(handle, c.key, L"default", read), S_OK);
        EXPECT_EQ(read, c.value.c_str());
    }
    WString read;
    EXPECT_EQ(proxy.GetIniValueStr(handle, L"Missing", L"default", read), S_FALSE);
    EXPECT_EQ(read, L"default");
}

TEST_F(SettingsTest, KeysOfANodeAreCountedAndNamed)
{
    const int handle = Open();
    proxy.SetIniValueInt(handle, L"Window/X", 1);
    proxy.SetIniValueInt(handle, L"Window/Y", 2);
    int count = -1;
    EXPECT_EQ(proxy.GetKeyCount(handle, L"Window", &count), S_OK);
    EXPECT_EQ(count, 2);
    WString name;
    EXPECT_EQ(proxy.GetKeyNameAt(handle, L"Window", 1, name), S_OK);
    EXPECT_EQ(name, L"Y");
    EXPECT_LT(proxy.GetKeyNameAt(handle, L"Window", 2, name), 0);
    EXPECT_TRUE(name.IsEmpty());
}

TEST_F(SettingsTest, ArraysGrowShrinkAndCloseGaps)
{
    const int handle = Open();
    ASSERT_EQ(proxy.SetArrayCount(handle, L"Recent", 3), S_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(proxy.SetArrayItemAt(handle, L"Recent", i, WString::Format(L"item%d", i)), S_OK);
    EXPECT_LT(proxy.SetArrayItemAt(handle, L"Recent", 3, L"past the end"), 0);
    ASSERT_EQ(proxy.RemoveArrayItemAt(handle, L"Recent", 0), S_OK);
    int count = 0;
    EXPECT_EQ(proxy.GetArrayCount(handle, L"Recent", &count), S_OK);
    EXPECT_EQ(count, 2);
    WString item;
    EXPECT_EQ(proxy.GetArrayItemAt(handle, L"Recent", 0, item), S_OK);
    EXPECT_EQ(item, L"item1");
    EXPECT_EQ(proxy.GetArrayItemAt(handle, L"Recent", 1, item), S_OK);
    EXPECT_EQ(item, L"item2");
    ASSERT_EQ(proxy.SetArrayCount(handle, L"Recent", 1), S_OK);
    EXPECT_LT(proxy.GetArrayItemAt(handle, L"Recent", 1, item), 0);
    EXPECT_LT(proxy.SetArrayCount(handle, L"Recent", -1), 0);
}

TEST_F(SettingsTest, AFileThatCannotBeParsedIsNeitherOpenedNorOverwritten)
{
    const std::string garbage = "this is [not a key file\n\x01\x02";
    const std::string path = folder.Write("Broken.ini", garbage);
    int handle = 9;
    EXPECT_LT(proxy.OpenIniFile(WString(path.c_str()), L"1_0_0", L"Tolvar", &handle), 0);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(ReadFile(path), garbage);
}

// A name the key file cannot hold is refused, never reported as written and then lost.
TEST_F(SettingsTest, ANameThatCannotSurviveTheFileIsRefusedOrComesBack)
{
    const int handle = Open();
    const wchar_t* keys[] = {L" lead", L"trail ", L"#hash", L"tab\t", L"ctl\x01/x", L"/empty group", L"plain"};
    for (const wchar_t* key : keys) {
        SCOPED_TRACE(QNTest::Narrow(key));
        const QNRESULT set = proxy.SetIniValueInt(handle, key, 7);
        const int reopened = Open();
        int value = 0;
        const QNRESULT read = proxy.GetIniValueInt(reopened, key, 0, &value);
        EXPECT_TRUE(set < 0 || (read == S_OK && value == 7)) << "set " << set << " read " << read;
        proxy.CloseIniFile(reopened, 0);
    }
}

// A count read from the file is not a promise that the items exist: shrinking or removing from a
// huge array touches only the items that are there.
TEST_F(SettingsTest, AHugeStoredArrayCountShrinksAtOnce)
{
    folder.Write("UserSettings.ini", "[Array:Big]\nCount=2000000000\n0=first\n1=second\n5=sixth\n");
    const int handle = Open();
    ASSERT_EQ(proxy.RemoveArrayItemAt(handle, L"Big", 0), S_OK);
    WString item;
    EXPECT_EQ(proxy.GetArrayItemAt(handle, L"Big", 0, item), S_OK);
    EXPECT_EQ(item, L"second");
    EXPECT_EQ(proxy.GetArrayItemAt(handle, L"Big", 4, item), S_OK);
    EXPECT_EQ(item, L"sixth");
    EXPECT_EQ(proxy.GetArrayItemAt(handle, L"Big", 5, item), S_OK);
    EXPECT_EQ(item, L"");
    int count = 0;
    EXPECT_EQ(proxy.GetArrayCount(handle, L"Big", &count), S_OK);
    EXPECT_EQ(count, 1999999999);
    ASSERT_EQ(proxy.SetArrayCount(handle, L"Big", 1), S_OK);
    EXPECT_EQ(ReadFile(folder.File("UserSettings.ini")).find("4=sixth"), std::string::npos);
    EXPECT_EQ(proxy.GetArrayItemAt(handle, L"Big", 0, item), S_OK);
    EXPECT_EQ(item, L"second");
}

// The exports called as another program would: arguments a proxy never sends.
TEST_F(SettingsTest, TheExportsRefuseTextsThatAreNotUtf8AndNullArguments)
{
    Platform::Settings::SharedLibrary library;
    ASSERT_TRUE(library.Open(QN::kIniFileManagerLibraryName));
    using OpenFile = int (*)(const char*, const char*, const char*, int*);
    using SetStr = int (*)(int, const char*, const char*);
    using GetStr = int (*)(int, const char*, const char*, char*, int, int*);
    using SetInt = int (*)(int, const char*, int);
    const auto open = reinterpret_cast<OpenFile>(library.Find("OpenIniFile"));
    const auto setStr = reinterpret_cast<SetStr>(library.Find("SetIniValueStr"));
    const auto getStr = reinterpret_cast<GetStr>(library.Find("GetIniValueStr"));
    const auto setInt = reinterpret_cast<SetInt>(library.Find("SetIniValueInt"));
    ASSERT_TRUE(open && setStr && getStr && setInt);

    int handle = 0;
    ASSERT_EQ(open(folder.File("Raw.ini").c_str(), nullptr, nullptr, &handle), 0);
    EXPECT_EQ(open(nullptr, nullptr, nullptr, &handle), -1);
    EXPECT_EQ(handle, 0);
    ASSERT_EQ(open(folder.File("Raw.ini").c_str(), nullptr, nullptr, &handle), 0);
    EXPECT_EQ(setStr(handle, "k", nullptr), -1);
    EXPECT_EQ(setInt(handle, nullptr, 1), -1);
    // A text that is stored must read back; one that cannot is refused.
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"Bad", "caf\xE9"}, {"\xFFkey", "v"}, {"Good", "caf\xC3\xA9"}};
    for (const auto& c : cases) {
        const int set = setStr(handle, c.key, c.value);
        char buffer[64] = {};
        int needed = 0;
        const int got = getStr(handle, c.key, "", buffer, int(sizeof buffer), &needed);
        EXPECT_TRUE(set < 0 || (got == 0 && std::string(buffer) == c.value)) << c.key << ": set " << set << " got " << got;
    }
    EXPECT_EQ(getStr(handle, "Good", nullptr, nullptr, 0, nullptr), -2);
}

TEST_F(SettingsTest, APathThatIsNotARegularFileIsRefusedWithoutWaiting)
{
    const std::string fifo = folder.File("Pipe.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, folder.Path()}) {
        int handle = 9;
        EXPECT_LT(proxy.OpenIniFile(WString(path.c_str()), L"1_0_0", L"Tolvar", &handle), 0) << path;
        EXPECT_EQ(handle, 0);
    }
}

// A settings file holds a few keys: a file of gigabytes is refused at once and left as it is,
// where reading it took the program a minute and gigabytes of memory at every start.
TEST_F(SettingsTest, AFileFarLargerThanSettingsIsRefusedAndLeftAlone)
{
    const std::string path = folder.File("UserSettings.ini");
    {
        std::ofstream(path) << "[Settings]\nCurrentSkinIndex=1\n";
    }
    std::filesystem::resize_file(path, std::uintmax_t(3) << 30); // sparse
    int handle = 9;
    EXPECT_LT(proxy.OpenIniFile(WString(path.c_str()), L"1_0_0", L"Tolvar", &handle), 0);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(std::filesystem::file_size(path), std::uintmax_t(3) << 30);

    // A file of ordinary size next to it opens.
    std::filesystem::resize_file(path, 64 * 1024);
    EXPECT_EQ(proxy.OpenIniFile(WString(path.c_str()), L"1_0_0", L"Tolvar", &handle), 0);
    EXPECT_GT(handle, 0);

    // Nor is a file written that could not be opened again.
    std::filesystem::remove(path);
    ASSERT_EQ(proxy.OpenIniFile(WString(path.c_str()), L"1_0_0", L"Tolvar", &handle), 0);
    EXPECT_EQ(proxy.SetIniValueInt(handle, L"CurrentSkinIndex", 1), 0);
    EXPECT_LT(proxy.SetIniValueStr(handle, L"Big", WString(std::string(5 << 20, 'x').c_str())), 0);
    EXPECT_LT(std::filesystem::file_size(path), 1024u);
    EXPECT_NE(ReadFile(path).find("CurrentSkinIndex=1"), std::string::npos);
}

// The write replaces the file by a new one: what the user set on the old one must carry over,
// where a private 0600 file came back readable by everyone.
TEST_F(SettingsTest, AWriteKeepsTheFilesModeAndAFreshFileFollowsTheUmask)
{
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0444)}) {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        const std::string path = folder.Write("UserSettings.ini", "[Settings]\nA=1\n");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        const int handle = Open();
        ASSERT_EQ(proxy.SetIniValueInt(handle, L"A", 2), S_OK);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_NE(ReadFile(path).find("A=2"), std::string::npos);
        proxy.CloseIniFile(handle, 0);
    }

    const mode_t previous = umask(027);
    const int handle = Open("Fresh.ini");
    const QNRESULT set = proxy.SetIniValueInt(handle, L"A", 1);
    umask(previous);
    ASSERT_EQ(set, S_OK);
    struct stat info {};
    ASSERT_EQ(stat(folder.File("Fresh.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0640));
}

// A settings file kept for another user (written by root on their behalf) stays theirs, where
// the write handed it to whoever wrote last.
TEST_F(SettingsTest, AWriteKeepsTheFilesOwnerWherePermitted)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another owner";
    const std::string path = folder.Write("UserSettings.ini", "[Settings]\nA=1\n");
    ASSERT_EQ(chown(path.c_str(), 4242, 4343), 0);
    const int handle = Open();
    ASSERT_EQ(proxy.SetIniValueInt(handle, L"A", 2), S_OK);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, uid_t(4242));
    EXPECT_EQ(info.st_gid, gid_t(4343));
}

// A settings file that is a link to one kept elsewhere is written in that place, and the link
// stays, where the write put a plain file in the link's place and left the target stale.
TEST_F(SettingsTest, AWriteThroughALinkUpdatesItsTargetAndKeepsTheLink)
{
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link name -> what it holds
        std::string target;
        bool targetExists;
    } cases[] = {
        {"relative", {{"UserSettings.ini", "real/Target.ini"}}, "real/Target.ini", true},
        {"absolute", {{"UserSettings.ini", "<folder>/real/Target.ini"}}, "real/Target.ini", true},
        {"chain", {{"UserSettings.ini", "Hop.ini"}, {"Hop.ini", "real/Target.ini"}}, "real/Target.ini", true},
        {"relative to the link's folder", {{"UserSettings.ini", "real/Hop.ini"}, {"real/Hop.ini", "Target.ini"}},
         "real/Target.ini", true},
        {"dangling", {{"UserSettings.ini", "real/New.ini"}}, "real/New.ini", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QNTest::TempFolder place;
        fs::create_directory(place.File("real"));
        if (c.targetExists)
            place.Write(c.target, "[Settings]\nA=1\n");
        // "<folder>" stands for the case's own folder, which is known only now.
        const auto held = [&](std::string value) {
            return value.rfind("<folder>", 0) == 0 ? value.replace(0, 8, place.Path()) : value;
        };
        for (const auto& [link, value] : c.links)
            fs::create_symlink(held(value), place.File(link));
        const int handle = OpenPath(place.File("UserSettings.ini"));
        ASSERT_EQ(proxy.SetIniValueInt(handle, L"A", 2), S_OK);

        EXPECT_NE(ReadFile(place.File(c.target)).find("A=2"), std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(place.File(c.target))));
        for (const auto& [link, value] : c.links) {
            ASSERT_TRUE(fs::is_symlink(fs::symlink_status(place.File(link)))) << link;
            EXPECT_EQ(fs::read_symlink(place.File(link)).string(), held(value)) << link;
        }
        std::vector<std::string> expected = {"real", c.target};
        for (const auto& link : c.links)
            expected.push_back(link.first);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Entries(place.Path()), expected);
        proxy.CloseIniFile(handle, 0);
    }
}

// A write that cannot be finished reports failure and leaves the folder as it found it: a link
// loop stays a loop rather than being replaced by a plain file, and no temporary file remains.
TEST_F(SettingsTest, AWriteThatCannotFinishFailsAndLeavesNothingBehind)
{
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        std::vector<std::string> spoilt; // what the folder holds once the file was spoilt
        fs::file_type kind;              // what the file's own name is then
        void (*spoil)(const QNTest::TempFolder&);
    } cases[] = {
        {"a link loop", {"Loop.ini", "UserSettings.ini"}, fs::file_type::symlink,
         [](const QNTest::TempFolder& place) {
             fs::create_symlink("Loop.ini", place.File("UserSettings.ini"));
             fs::create_symlink("UserSettings.ini", place.File("Loop.ini"));
         }},
        {"a folder in the file's place", {"UserSettings.ini"}, fs::file_type::directory,
         [](const QNTest::TempFolder& place) { fs::create_directory(place.File("UserSettings.ini")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QNTest::TempFolder place;
        const int handle = OpenPath(place.File("UserSettings.ini"));
        c.spoil(place);
        EXPECT_LT(proxy.SetIniValueInt(handle, L"A", 1), 0);
        EXPECT_EQ(Entries(place.Path()), c.spoilt);
        EXPECT_EQ(fs::symlink_status(place.File("UserSettings.ini")).type(), c.kind);
        proxy.CloseIniFile(handle, 0);
    }
}

TEST_F(SettingsTest, UnknownHandlesAndBadKeysAreRefused)
{
    const int handle = Open();
    EXPECT_EQ(proxy.SetIniValueInt(handle + 100, L"k", 1), -3);
    EXPECT_LT(proxy.SetIniValueInt(handle, L"", 1), 0);
    EXPECT_LT(proxy.SetIniValueStr(handle, L"bad[key]", L"v"), 0);
}

}

namespace {

TEST(SettingsProxyTest, TheNeededSizeOfALongTextIsCheckedBeforeItIsBelieved)
{
    const std::string self = Platform::Files::GetProgramPath();
    CIniFileManagerProxy proxy;
    ASSERT_EQ(proxy.Load(WString((self.substr(0, self.rfind('/')) + "/lying").c_str())), S_OK);
    struct Case {
        const wchar_t* key;
        QNRESULT result;
        std::wstring text;
    };
    const Case cases[] = {
        {L"grow", S_OK, std::wstring(4999, L'g')},          // whole, not cut at 1023
        {L"shrinking", E_FAIL, L"default"},                 // asks for less than it had
        {L"huge", E_FAIL, L"default"},                      // past all reason
        {L"endless", E_FAIL, L"default"},                   // never satisfied
        {L"unterminated", S_OK, std::wstring(1023, L'u')},  // no terminator: the buffer's end is one
        {L"other", -1, L"default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WString(c.key));
        WString text;
        EXPECT_EQ(proxy.GetIniValueStr(1, c.key, L"default", text), c.result);
        EXPECT_EQ(text, c.text.c_str());
    }
}

}
