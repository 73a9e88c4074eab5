#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "Platform/Folders/Folders.h"
#include "Platform/Midi/Alsa/PortLock.h"
#include "Platform/Midi/MidiTestSupport.h"
#include "support/TempFolder.h"

namespace {

using namespace Platform::Midi;

// A child process that holds the port until the holder ends.
class LockHolder : public MidiTest::ChildHolder {
public:
    explicit LockHolder(const std::string& port)
        : ChildHolder([port]() -> std::shared_ptr<void> {
              auto lock = std::make_shared<PortLock>();
              return lock->Acquire(PortDirection::Output, port) && lock->IsHeld() ? lock : nullptr;
          })
    {
    }
};

// The sequencer lets two programs share a keyboard; the lock is what keeps a second updater
// from sending into another one's transfer.
TEST(PortLock, APortHeldByAnotherProcessIsBusyUntilItCloses)
{
    LockHolder other("Tolvar");
    ASSERT_TRUE(other.Held());

    PortLock lock;
    EXPECT_FALSE(lock.Acquire(PortDirection::Output, "Tolvar"));
    EXPECT_FALSE(lock.IsHeld());
    // Another port, and the other direction of the same port, stay free.
    PortLock otherPort, input;
    EXPECT_TRUE(otherPort.Acquire(PortDirection::Output, "MIDIOUT2 (Tolvar)"));
    EXPECT_TRUE(input.Acquire(PortDirection::Input, "Tolvar"));

    other.End();
    EXPECT_TRUE(lock.Acquire(PortDirection::Output, "Tolvar"));
    EXPECT_TRUE(lock.IsHeld());
}

TEST(PortLock, IsExclusiveWithinOneProcessAndFreedByReleaseOrMove)
{
    PortLock first;
    ASSERT_TRUE(first.Acquire(PortDirection::Input, "Tolvar"));
    PortLock second;
    EXPECT_FALSE(second.Acquire(PortDirection::Input, "Tolvar"));

    PortLock moved(std::move(first));
    EXPECT_FALSE(first.IsHeld());
    EXPECT_FALSE(second.Acquire(PortDirection::Input, "Tolvar"));
    moved.Release();
    EXPECT_TRUE(second.Acquire(PortDirection::Input, "Tolvar"));
}

TEST(PortLock, AnyPortNameMakesOneFileInTheFolder)
{
    const struct {
        std::string name;
        std::string file;
    } cases[] = {
        {"Tolvar", "/run/midi-out-Tolvar.lock"},
        {"MIDIOUT2 (Tolvar)", "/run/midi-out-MIDIOUT2%20%28Tolvar%29.lock"},
        {"../x/y", "/run/midi-out-..%2Fx%2Fy.lock"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortLock::PathFor("/run", PortDirection::Output, c.name), c.file) << c.name;

    const std::string longA(300, 'a'), longB = std::string(299, 'a') + "b";
    const std::string pathA = PortLock::PathFor("/run", PortDirection::Output, longA);
    EXPECT_LT(pathA.size() - 5, 255u);
    EXPECT_NE(pathA, PortLock::PathFor("/run", PortDirection::Output, longB));
    PortLock lock;
    EXPECT_TRUE(lock.Acquire(PortDirection::Output, longA));
    EXPECT_TRUE(lock.IsHeld());
}

// The folders of one test, put back as they were when it ends.
class Folders {
public:
    explicit Folders(std::vector<std::string> folders) : mBefore(PortLock::FoldersInUse())
    {
        PortLock::UseFolders(std::move(folders));
    }
    ~Folders() { PortLock::UseFolders(mBefore); }

private:
    std::vector<std::string> mBefore;
};

std::string MakeFolder(const std::string& path, mode_t mode)
{
    ::mkdir(path.c_str(), mode);
    ::chmod(path.c_str(), mode);
    return path;
}

// A run with sudo and the user's own run must exclude each other: their locks meet in the folder
// every user shares, and each user's private folder stands in only where that one cannot be used.
TEST(PortLock, TwoUsersMeetInTheSharedFolder)
{
    QNTest::TempFolder root;
    const std::string shared = MakeFolder(root.File("shared"), 01777);
    const std::string userA = MakeFolder(root.File("a"), 0700), userB = MakeFolder(root.File("b"), 0700);
    MidiTest::ChildHolder other([&]() -> std::shared_ptr<void> {
        PortLock::UseFolders({shared, userA});
        // A private umask must not make the file unreadable to the other user, who would then
        // take the keyboard for busy with no holder to name.
        ::umask(077);
        auto lock = std::make_shared<PortLock>();
        return lock->Acquire(PortDirection::Output, "card1-port0") ? lock : nullptr;
    });
    ASSERT_TRUE(other.Held());

    Folders folders({shared, userB});
    PortLock lock;
    int holder = 0;
    EXPECT_FALSE(lock.Acquire(PortDirection::Output, "card1-port0", &holder));
    EXPECT_EQ(holder, other.Pid());
    struct stat info {};
    ASSERT_EQ(::stat(PortLock::PathFor(shared, PortDirection::Output, "card1-port0").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "other users must be able to open it";

    // No shared folder (missing, or not writable): each user's own folder.
    for (const std::string& unusable : {root.File("missing"), MakeFolder(root.File("readonly"), 0555)}) {
        if (unusable.ends_with("readonly") && ::geteuid() == 0)
            continue; // root may write anywhere
        Folders fallback({unusable, userB});
        EXPECT_TRUE(lock.Acquire(PortDirection::Output, "card1-port0")) << unusable;
        EXPECT_EQ(::access(PortLock::PathFor(userB, PortDirection::Output, "card1-port0").c_str(), F_OK), 0);
        lock.Release();
    }
}

// In a sticky folder the lock file may be another user's: it is used as it stands (never opened
// to be made, which the kernel may refuse even to root), and anything but a plain file there
// counts as held and is left alone.
TEST(PortLock, ALockFileThatIsNotOwnIsUsedAsItStandsAndNeverFollowed)
{
    QNTest::TempFolder root;
    const std::string shared = MakeFolder(root.File("shared"), 01777);
    Folders folders({shared, MakeFolder(root.File("own"), 0700)});
    const std::string path = PortLock::PathFor(shared, PortDirection::Input, "card1-port0");
    {
        std::ofstream(path) << "1\n";
    }
    // Another user's file (as root), or one this user may only read.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    ::chmod(path.c_str(), ::geteuid() == 0 ? 0644 : 0444);
    PortLock lock;
    EXPECT_TRUE(lock.Acquire(PortDirection::Input, "card1-port0"));
    EXPECT_TRUE(lock.IsHeld());
    // The holder may not have been able to write its pid over the other user's: the kernel's lock
    // table names it all the same.
    if (::geteuid() == 0) {
        std::ofstream(path) << "1\n";
    }
    MidiTest::ChildHolder refused([&]() -> std::shared_ptr<void> {
        PortLock again;
        int holder = 0;
        const bool acquired = again.Acquire(PortDirection::Input, "card1-port0", &holder);
        return !acquired && holder == ::getppid() ? std::make_shared<int>(1) : nullptr;
    });
    EXPECT_TRUE(refused.Held()) << "a second process is refused and told the holder's pid";
    lock.Release();

    // A link planted where the lock file goes.
    const std::string target = root.File("target");
    {
        std::ofstream(target) << "kept";
    }
    const std::string linkPath = PortLock::PathFor(shared, PortDirection::Output, "card1-port0");
    ASSERT_EQ(::symlink(target.c_str(), linkPath.c_str()), 0);
    EXPECT_FALSE(lock.Acquire(PortDirection::Output, "card1-port0"));
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

}
