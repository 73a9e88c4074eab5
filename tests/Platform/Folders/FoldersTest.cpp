// The program folder and the XDG folders, for every shape the environment can take: unset,
// empty, relative (ignored) and absolute values, and runtime folders others may or may not enter.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Folders/Folders.h"
#include "support/TempFolder.h"

namespace {

using namespace Platform::Folders;

// Sets (or, for nullptr, removes) environment variables for one scope.
class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> settings)
    {
        for (const auto& [name, value] : settings) {
            const char* old = std::getenv(name);
            mSaved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
            if (it->second)
                setenv(it->first, it->second->c_str(), 1);
            else
                unsetenv(it->first);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> mSaved;
};

TEST(Folders, ProgramFolderHoldsTheRunningProgram)
{
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(GetProgramFolder(), program.parent_path().string());
}

// The user's config and state folders follow the same rule: the variable when absolute, else a
// folder under an absolute $HOME, else nothing.
TEST(Folders, UserFoldersFollowTheirVariableElseHome)
{
    const struct {
        const char* value; // nullptr: unset
        const char* home;
        const char* expected; // after "$HOME" is replaced by the home value
    } cases[] = {
        {nullptr, "/h", "$HOME"},
        {"", "/h", "$HOME"},
        {"relative/folder", "/h", "$HOME"},
        {"/abs/folder", "/h", "/abs/folder"},
        {"/abs/folder", nullptr, "/abs/folder"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
        {"relative/folder", "relative/home", ""},
    };
    const struct {
        const char* variable;
        std::string (*get)();
        const char* underHome;
    } folders[] = {
        {"XDG_CONFIG_HOME", GetUserConfigFolder, "/h/.config"},
        {"XDG_STATE_HOME", GetStateFolder, "/h/.local/state"},
    };
    for (const auto& folder : folders) {
        for (const auto& c : cases) {
            const ScopedEnv env{{folder.variable, c.value}, {"HOME", c.home}};
            const std::string expected = std::string(c.expected) == "$HOME" ? folder.underHome : c.expected;
            EXPECT_EQ(folder.get(), expected) << folder.variable << "=" << (c.value ? c.value : "(unset)")
                                              << " HOME=" << (c.home ? c.home : "(unset)");
        }
    }
}

TEST(Folders, SharedConfigIsTheFirstAbsoluteEntry)
{
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {nullptr, "/etc/xdg"},
        {"", "/etc/xdg"},
        {"relative/xdg", "/etc/xdg"},
        {"relative/xdg:also/relative", "/etc/xdg"},
        {":::", "/etc/xdg"},
        {"/opt/xdg", "/opt/xdg"},
        {"/opt/xdg:/etc/xdg", "/opt/xdg"},
        {"relative/xdg:/opt/xdg:/etc/xdg", "/opt/xdg"},
        {"::/opt/xdg", "/opt/xdg"},
    };
    for (const auto& c : cases) {
        const ScopedEnv env{{"XDG_CONFIG_DIRS", c.value}};
        EXPECT_EQ(GetSharedConfigFolder(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(Folders, DocumentsAreTheirVariableElseHome)
{
    const struct {
        const char* value;
        const char* home;
        const char* expected;
    } cases[] = {
        {nullptr, "/h", "/h"},
        {"", "/h", "/h"},
        {"Documents", "/h", "/h"},
        {"/h/Dokumente", "/h", "/h/Dokumente"},
        {"/h/Dokumente", nullptr, "/h/Dokumente"},
        {nullptr, nullptr, ""},
        {nullptr, "relative/home", ""},
    };
    for (const auto& c : cases) {
        const ScopedEnv env{{"XDG_DOCUMENTS_DIR", c.value}, {"HOME", c.home}};
        EXPECT_EQ(GetDocumentsFolder(), c.expected) << (c.value ? c.value : "(unset)") << " HOME="
                                                    << (c.home ? c.home : "(unset)");
    }
}

// Where the runtime folder is not ours alone, the program falls back to /tmp/quendra-UID. The
// test leaves that folder as it found it.
class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override { mHadFallback = std::filesystem::exists(mFallback); }
    void TearDown() override
    {
        if (!mHadFallback)
            rmdir(mFallback.c_str());
    }

    static bool IsPrivate(const std::string& path)
    {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
               (info.st_mode & 0777) == 0700;
    }

    const std::string mFallback = "/tmp/quendra-" + std::to_string(getuid());
    bool mHadFallback = false;
    QNTest::TempFolder mFolder;
};

TEST_F(RuntimeFolderTest, APrivateFolderIsUsedAndAnyOtherFallsBack)
{
    const std::string closed = mFolder.File("closed");
    const std::string open = mFolder.File("open");
    const std::string forOthers = mFolder.File("for-others");
    const std::string link = mFolder.File("link");
    const std::string file = mFolder.Write("file", "");
    ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(chmod(open.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(forOthers.c_str(), 0700), 0);
    ASSERT_EQ(chmod(forOthers.c_str(), 0702), 0);
    ASSERT_EQ(symlink(closed.c_str(), link.c_str()), 0);

    const struct {
        const char* what;
        std::optional<std::string> value;
        bool usesValue;
    } cases[] = {
        {"private", closed, true},
        {"unset", std::nullopt, false},
        {"empty", "", false},
        {"readable by others", open, false},
        {"writable by others", forOthers, false},
        {"a link to a private folder", link, false},
        {"a file", file, false},
        {"missing", mFolder.File("missing"), false},
        // Relative to wherever the program was started: two instances would not meet.
        {"relative", std::filesystem::relative(closed).string(), false},
    };
    for (const auto& c : cases) {
        const ScopedEnv env{{"XDG_RUNTIME_DIR", c.value ? c.value->c_str() : nullptr}};
        const std::string folder = GetRuntimeFolder();
        if (c.usesValue) {
            EXPECT_EQ(folder, *c.value) << c.what;
        } else {
            EXPECT_EQ(folder, mFallback) << c.what;
            EXPECT_TRUE(IsPrivate(mFallback)) << c.what;
        }
    }

    // Another user's folder, closed to everyone else, is that user's: the instance lock and the
    // port locks there would not be ours. Only root can hand a folder to another user.
    if (getuid() == 0) {
        const std::string others = mFolder.File("others");
        ASSERT_EQ(mkdir(others.c_str(), 0700), 0);
        ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
        const ScopedEnv env{{"XDG_RUNTIME_DIR", others.c_str()}};
        EXPECT_EQ(GetRuntimeFolder(), mFallback);
    }
}

}
