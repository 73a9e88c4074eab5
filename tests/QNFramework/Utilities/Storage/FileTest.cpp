/*
 * Tests File end to end: opening from folder and name parts with flags, refusing non-regular files
 * before opening them, reading and writing at offsets, the texts that failing calls throw,
 * descriptors shared by copies, and the static path, folder and search helpers. The fixture gives
 * each test its own temporary folder holding a 12-byte file. Test cases compare results against
 * std::filesystem and raw system calls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QNFramework/Utilities/Storage/Array.h"
#include "QNFramework/Utilities/Storage/QNFile.h"
#include "support/ErrorOf.h"
#include "support/TempFolder.h"
#include "support/Text.h"

namespace QN {
namespace {

using QNTest::ErrorOf;
using QNTest::Narrow;

namespace fs = std::filesystem;

// Converts UTF-8 test text through WString's char-pointer constructor.
WString W(const std::string& utf8)
{
    return WString(utf8.c_str());
}

// Reads the whole file in binary mode so embedded zero bytes survive. A missing file gives an
// empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Members initialize in declaration order, so mTemp exists before mFolder and mTwelve are built
// from it. mTwelve holds the full path of the file it writes.
class FileTest : public ::testing::Test {
protected:
    QNTest::TempFolder mTemp;
    WString mFolder = W(mTemp.Path());
    std::string mTwelve = mTemp.Write("twelve.bin", "0123456789AB");
};

TEST_F(FileTest, OpenResults)
{
    // Joins the folder and the name with a backslash, to show that Open also treats "\" as a
    // separator.
    const std::string backslashed = mTemp.Path() + "\\twelve.bin";
    struct Case {
        WString folder;
        WString name;
        int flags;
        QNRESULT result;
    } cases[] = {
        {mFolder, W("twelve.bin"), File::kRead, S_OK},
        {W(mTwelve), WString(), File::kRead, S_OK},            // the folder is the whole path
        {W(backslashed), WString(), File::kReadWrite, S_OK},   // "\" separates too
        {mFolder, WString(), File::kRead, E_FAIL},              // a folder is not a file
        {mFolder, W("missing"), File::kRead, E_FAIL},
        {mFolder, W("twelve.bin"), File::kCreate | File::kExclusive, E_FAIL},
        {mFolder, W("made.bin"), File::kCreate | File::kExclusive, S_OK},
        {mFolder, W("made2.bin"), File::kCreate | File::kReadWrite, S_OK},
    };
    // A fresh File per case keeps a successful open from carrying over into the next case.
    for (const auto& c : cases) {
        File file;
        EXPECT_EQ(file.Open(c.folder, c.name, c.flags), c.result) << Narrow(c.folder) << " | " << Narrow(c.name);
        EXPECT_EQ(file.IsOpen(), c.result == S_OK);
    }
    EXPECT_TRUE(fs::is_regular_file(mTemp.File("made.bin")));
}

TEST_F(FileTest, OpenRefusesAPipeWithoutWaitingForItsOtherEnd)
{
    // A pipe given as an image path would block the open until some writer came; it is no
    // file and is refused at once, for reading and for writing alike.
    const std::string pipe = mTemp.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The refusal must not depend on the access mode.
    for (int flags : {File::kRead, File::kReadWrite}) {
        File file;
        EXPECT_EQ(file.Open(W(pipe), WString(), flags), E_FAIL) << flags;
        EXPECT_FALSE(file.IsOpen());
    }
}

// Refused before it is opened at all: opening a device can act on it (a watchdog starts its
// count, a serial line raises its control lines). A pipe shows it, as the system reports every
// open of it to a watch.
TEST_F(FileTest, OpenDoesNotTouchWhatItRefuses)
{
    const std::string pipe = mTemp.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The watch reports IN_OPEN for any open of the pipe. It is non-blocking, so the final read
    // fails at once when no event came instead of waiting.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, pipe.c_str(), IN_OPEN), 0);
    for (int flags : {File::kRead, File::kReadWrite, File::kReadWrite | File::kCreate}) {
        File file;
        EXPECT_EQ(file.Open(W(pipe), WString(), flags), E_FAIL) << flags;
    }
    // A failed read means no event was queued, so the pipe was never opened. The buffer is aligned
    // to hold inotify_event records.
    alignas(inotify_event) char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the pipe was opened";
    ::close(watch);
}

TEST_F(FileTest, OpenKeepsTheFirstFileAndNeedsAPath)
{
    File file(mFolder, W("twelve.bin"), File::kRead);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(Narrow(file.GetPath()), mTwelve);
    // A second Open on an open File returns S_FALSE, keeps the first path and creates nothing.
    EXPECT_EQ(file.Open(mFolder, W("other"), File::kCreate | File::kReadWrite), S_FALSE);
    EXPECT_EQ(Narrow(file.GetPath()), mTwelve);
    EXPECT_FALSE(fs::exists(mTemp.File("other")));

    // An empty folder and an empty name throw instead of returning an error code.
    File unnamed;
    EXPECT_EQ(ErrorOf([&] { unnamed.Open(WString(), WString(), File::kRead); }),
              "Runtime Error : invalid pathname : QN::File::Open : Utilities\\Storage\\QNFile : Line 303");
}

TEST_F(FileTest, ReadAtOffsets)
{
    File file(mFolder, W("twelve.bin"), File::kRead);
    char buffer[16] = {};
    // Reading 10 bytes at offset 5 of a 12-byte file returns only the 7 that exist.
    EXPECT_EQ(file.Read(buffer, 10, 0), 10);
    EXPECT_EQ(file.Read(buffer, 10, 5), 7);
    EXPECT_EQ(std::string(buffer, 7), "56789AB");
    EXPECT_EQ(file.Read(buffer, 10, -1), 0); // at the end
    // This leaves the position at 1 + 3 = 4, so the next read from the current position gets "45".
    EXPECT_EQ(file.Read(buffer, 3, 1), 3);
    EXPECT_EQ(file.Read(buffer, 2, -1), 2); // from the current position
    EXPECT_EQ(std::string(buffer, 2), "45");
    // A negative count reads nothing and is not an error.
    EXPECT_EQ(file.Read(buffer, -4, 0), 0);
    EXPECT_EQ(file.GetLength(), 12);
    // The origin works as in lseek: 2 seeks from the end, giving 12, and 1 seeks from the current
    // position, giving 12 - 3 = 9. An unknown origin returns -1.
    EXPECT_EQ(file.Seek(0, 2), 12);
    EXPECT_EQ(file.Seek(-3, 1), 9);
    EXPECT_EQ(file.Seek(0, 7), -1);
}

TEST_F(FileTest, WriteNeedsReadWriteAndWritesAtOffsets)
{
    File readOnly(mFolder, W("twelve.bin"), File::kRead);
    EXPECT_EQ(ErrorOf([&] { readOnly.Write("xx", 2, 0); }),
              "Runtime Error : file is read only : QN::File::Write : Utilities\\Storage\\QNFile : Line 583");
    EXPECT_EQ(Slurp(mTwelve), "0123456789AB");

    File file(mFolder, W("twelve.bin"), File::kReadWrite);
    // Writing at 10 replaces "AB" and leaves the position at 12. "z" then goes at 12, and "!" at
    // 15 leaves bytes 13 and 14 as zeros, so the length becomes 16.
    EXPECT_EQ(file.Write("xy", 2, 10), 2);
    EXPECT_EQ(file.Write("z", 1, -1), 1);
    EXPECT_EQ(file.Write("!", 1, 15), 1); // beyond the end: the gap reads as zeros
    EXPECT_EQ(file.GetLength(), 16);
    EXPECT_EQ(Slurp(mTwelve), std::string("0123456789xyz\0\0!", 16));
}

TEST_F(FileTest, FailingCallsThrowTheirTexts)
{
    File file(mFolder, W("twelve.bin"), File::kReadWrite);
    File unopened;
    // The open fails because "missing" is absent and kCreate is not given, so this File holds no
    // descriptor.
    File failedReadWrite(mFolder, W("missing"), File::kReadWrite);
    char buffer[4];
    struct Case {
        std::function<void()> action;
        const char* text;
    } cases[] = {
        {[&] { file.Read(buffer, 1, -7); }, "Runtime Error : lseek : QN::File::Read : Utilities\\Storage\\QNFile : Line 457"},
        {[&] { file.Write(buffer, 1, -7); }, "Runtime Error : lseek : QN::File::Write : Utilities\\Storage\\QNFile : Line 592"},
        // an unopened File fails like the system call on a bad descriptor, never crashes
        {[&] { unopened.Read(buffer, 1, -1); }, "Runtime Error : read : QN::File::Read : Utilities\\Storage\\QNFile : Line 484"},
        {[&] { unopened.Read(buffer, 1, 0); }, "Runtime Error : lseek : QN::File::Read : Utilities\\Storage\\QNFile : Line 457"},
        {[&] { failedReadWrite.Write(buffer, 1, -1); }, "Runtime Error : write : QN::File::Write : Utilities\\Storage\\QNFile : Line 628"},
        {[&] { unopened.GetLength(); }, "Runtime Error : fstat : QN::File::GetLength : Utilities\\Storage\\QNFile : Line 122"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.action), c.text);
    // Seek on an unopened File returns -1 instead of throwing.
    EXPECT_EQ(unopened.Seek(0, 0), -1);
}

TEST_F(FileTest, CopiesShareTheDescriptorAndTheLastOneCloses)
{
    const std::string path = mTemp.Write("temp.bin", "abc");
    // kDeleteOnClose removes the file when the descriptor is finally closed.
    const int flags = File::kReadWrite | File::kDeleteOnClose;
    {
        File first(mFolder, W("temp.bin"), flags);
        File copy(first);
        EXPECT_EQ(first.Close(), S_OK); // shared: nothing happens
        EXPECT_TRUE(first.IsOpen());
        EXPECT_TRUE(fs::exists(path));
        char c = 0;
        // The copy still reads through the shared descriptor after first's Close.
        EXPECT_EQ(copy.Read(&c, 1, 2), 1);
        EXPECT_EQ(c, 'c');
    }
    EXPECT_FALSE(fs::exists(path)); // the last copy closed and deleted it

    // Assigning over an open File closes it first.
    mTemp.Write("temp.bin", "abc");
    File file(mFolder, W("temp.bin"), flags);
    // The assigned-over File was the only holder, so closing it also deletes the file.
    file = File();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(FileTest, CopiesDroppedOnTwoThreadsAtOnceStillClose)
{
    // Each copy's Close sees the other still holding the descriptor; whichever lets go last
    // must still close it (and delete a delete-on-close file), or the descriptor leaks.
    const std::string path = mTemp.File("shared.bin");
    // Many rounds make a race between the two releases likely to show. Each round writes the file
    // again because the round before deleted it.
    for (int round = 0; round < 300; ++round) {
        mTemp.Write("shared.bin", "x");
        auto* first = new File(mFolder, W("shared.bin"), File::kReadWrite | File::kDeleteOnClose);
        auto* second = new File(*first);
        ASSERT_TRUE(second->IsOpen());
        std::atomic<bool> go{false};
        // Both threads spin on go so that the two deletes start as close together as possible.
        std::thread a([&] { while (!go) {} delete first; });
        std::thread b([&] { while (!go) {} delete second; });
        go = true;
        a.join();
        b.join();
        ASSERT_FALSE(fs::exists(path)) << "round " << round;
    }
}

// Folder paths may end in either separator or use backslashes. An empty path is neither a file nor
// a folder.
TEST_F(FileTest, ExistenceTests)
{
    fs::create_directory(mTemp.File("sub"));
    const std::string root = mTemp.Path();
    struct Case {
        std::string path;
        bool file;
        bool folder;
    } cases[] = {
        {mTwelve, true, false},
        {root + "\\twelve.bin", true, false},
        {root, false, true},
        {root + "/", false, true},
        {root + "\\", false, true},
        {root + "\\sub\\", false, true},
        {"/", false, true},
        {"\\", false, true},
        {root + "/missing", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(File::FileExists(W(c.path)), c.file) << c.path;
        EXPECT_EQ(File::FolderExists(W(c.path)), c.folder) << c.path;
    }
}

TEST_F(FileTest, CreateFolderAndPath)
{
    const std::string root = mTemp.Path();
    // An existing folder gives S_FALSE, and a file in the way gives E_FAIL, at the path itself or
    // as a parent. Nested folders are made across mixed separators.
    EXPECT_EQ(File::CreateFolder(W(root)), S_FALSE);
    EXPECT_EQ(File::CreateFolder(W(mTwelve)), E_FAIL);
    EXPECT_EQ(File::CreateFolder(W(root + "/a\\b/c")), S_OK);
    EXPECT_TRUE(fs::is_directory(root + "/a/b/c"));
    EXPECT_EQ(File::CreateFolder(W(mTwelve + "/inside")), E_FAIL);
    EXPECT_EQ(File::CreateFolder(WString()), E_FAIL);

    // CreatePath makes the folders leading to the last part but not the last part. A bare name or
    // a name directly under the root needs no folder and succeeds.
    EXPECT_TRUE(File::CreatePath(W(root + "/x/y/file.txt"), true));
    EXPECT_TRUE(fs::is_directory(root + "/x/y"));
    EXPECT_FALSE(fs::exists(root + "/x/y/file.txt"));
    EXPECT_FALSE(File::CreatePath(W(mTwelve + "/z/file.txt"), true));
    EXPECT_TRUE(File::CreatePath(W("file.txt"), true));
    EXPECT_TRUE(File::CreatePath(W("/file.txt"), true));
}

TEST_F(FileTest, FindFiles)
{
    // The names mix case, include brackets and a leading dot. There is also a folder that matches
    // "*.ttf".
    for (const char* name : {"a.ttf", "B.TTF", "c.txt", "[x].txt", ".hidden.ttf"})
        mTemp.Write(name, "");
    fs::create_directory(mTemp.File("folder.ttf"));
    const std::string root = mTemp.Path();

    struct Case {
        std::string pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"*.ttf", {".hidden.ttf", "B.TTF", "a.ttf"}}, // case ignored, folders left out, name order
        {"?.txt", {"c.txt"}},
        {"[x].txt", {"[x].txt"}},                      // brackets are plain characters
        {"*.*", {".hidden.ttf", "B.TTF", "[x].txt", "a.ttf", "c.txt", "twelve.bin"}},
        {"*.png", {}},
    };
    // Each search starts with a stale entry that must be cleared. Results are full paths in byte
    // order, which puts '.' and capitals before '[' and lowercase letters.
    for (const auto& c : cases) {
        Array<WString> out;
        out.AddItem(W("stale"));
        const int count = File::FindFiles(W(root), W(c.pattern), out);
        std::vector<std::string> got;
        for (int i = 0; i < out.GetCount(); ++i)
            got.push_back(Narrow(*out.GetAt(i)));
        std::vector<std::string> want;
        for (const auto& name : c.names)
            want.push_back(root + "/" + name);
        EXPECT_EQ(count, int(want.size())) << c.pattern;
        EXPECT_EQ(got, want) << c.pattern;
    }

    Array<WString> out;
    out.AddItem(W("stale"));
    // A missing folder returns E_NOTIMPL and still empties out.
    EXPECT_EQ(File::FindFiles(W(root + "/missing"), W("*"), out), E_NOTIMPL);
    EXPECT_EQ(out.GetCount(), 0);
}

TEST(FilePaths, Parts)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"/a/b/c.txt", "/a/b", "c.txt"},
        {"C:\\dir\\f.bin", "C:\\dir", "f.bin"},
        {"a\\b/c", "a\\b", "c"},
        {"a/b\\c", "a/b", "c"},
        {"/a/b/", "/a/b", "/a/b/"},      // a trailing separator: the name is the whole path
        {"dir\\", "dir", "dir\\"},
        {"plain", "plain", "plain"},
        {"/x", "", "x"},
        {"", "", ""},
    };
    // The folder part is everything before the last separator of either kind, or the whole path
    // when there is none. The name part follows that separator, so "/x" gives an empty folder and
    // "x".
    for (const auto& c : cases) {
        EXPECT_EQ(Narrow(File::GetFolderPart(W(c.path))), c.folder) << c.path;
        EXPECT_EQ(Narrow(File::GetFileNamePart(W(c.path))), c.name) << c.path;
    }
}

TEST(FilePaths, MakeValidFileName)
{
    EXPECT_EQ(Narrow(File::MakeValidFileName(W("Tolvar: v1.0 <beta>"))), "Tolvar_ v1.0 _beta_");
    // Each of these 15 characters becomes '_'.
    EXPECT_EQ(Narrow(File::MakeValidFileName(W("\\/:*?\"<>|&;,^()"))), "_______________");
    // Letters, digits, '-', '_', '.', spaces and non-ASCII characters are kept.
    EXPECT_EQ(Narrow(File::MakeValidFileName(W("keep-this_one.txt é"))), "keep-this_one.txt é");
}

TEST_F(FileTest, LongPathResolvesLinks)
{
    fs::create_directory(mTemp.File("real"));
    mTemp.Write("real/f.txt", "x");
    fs::create_directory_symlink(mTemp.File("real"), mTemp.File("link"));
    const std::string canonical = fs::canonical(mTemp.File("real/f.txt")).string();
    // GetLongPath resolves the directory link to the canonical path, with either separator. A path
    // that does not exist comes back unchanged.
    EXPECT_EQ(Narrow(File::GetLongPath(W(mTemp.File("link/f.txt")))), canonical);
    EXPECT_EQ(Narrow(File::GetLongPath(W(mTemp.Path() + "\\link\\f.txt"))), canonical);
    EXPECT_EQ(Narrow(File::GetLongPath(W("/no/such/path"))), "/no/such/path");
}

}
}
