// The single-instance lock: the first holder takes forwarded command lines, later ones cannot
// take the lock, and messages past the cap or without a listener are refused.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <linux/securebits.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Instance/SingleInstance.h"

namespace {

using Platform::Instance::InstanceLock;
using Forwarded = InstanceLock::ForwardResult;

constexpr const char* kName = "TestInstancePrevent";

class Inbox {
public:
    InstanceLock::Handler Handler()
    {
        return [this](const std::string& text) {
            std::lock_guard lock(mMutex);
            mPromises.at(mTaken++).set_value(text);
            return mWindowOpen;
        };
    }
    std::future<std::string> Expect()
    {
        std::lock_guard lock(mMutex);
        mPromises.emplace_back();
        return mPromises.back().get_future();
    }

    void SetWindowOpen(bool open)
    {
        std::lock_guard lock(mMutex);
        mWindowOpen = open;
    }

private:
    std::mutex mMutex;
    bool mWindowOpen = true;
    std::vector<std::promise<std::string>> mPromises{};
    std::size_t mTaken = 0;
};

TEST(SingleInstanceTest, TheFirstHolderTakesTheCommandLinesOfLaterOnes)
{
    Inbox inbox;
    InstanceLock first;
    ASSERT_TRUE(first.Acquire(kName));
    ASSERT_TRUE(first.Listen(inbox.Handler()));
    InstanceLock second;
    EXPECT_FALSE(second.Acquire(kName));

    auto text = inbox.Expect();
    EXPECT_EQ(Forwarded::HandedOver, InstanceLock::Forward(kName, "tolvar-updater -SILENT \"-X=a b\""));
    EXPECT_EQ(text.get(), "tolvar-updater -SILENT \"-X=a b\"");

    auto empty = inbox.Expect();
    EXPECT_EQ(Forwarded::HandedOver, InstanceLock::Forward(kName, ""));
    EXPECT_EQ(empty.get(), "");
}

// A first instance without its window (a quiet mode) says so: the later one must run on its own
// instead of ending as if its work were done.
TEST(SingleInstanceTest, AFirstInstanceWithoutItsWindowDoesNotTakeTheCommandLine)
{
    Inbox inbox;
    inbox.SetWindowOpen(false);
    InstanceLock first;
    ASSERT_TRUE(first.Acquire(kName));
    ASSERT_TRUE(first.Listen(inbox.Handler()));
    auto text = inbox.Expect();
    EXPECT_EQ(Forwarded::NotTaken, InstanceLock::Forward(kName, "tolvar-updater -RETURN_UPDATE_MODE_STATUS"));
    EXPECT_EQ(text.get(), "tolvar-updater -RETURN_UPDATE_MODE_STATUS");

    inbox.SetWindowOpen(true);
    auto later = inbox.Expect();
    EXPECT_EQ(Forwarded::HandedOver, InstanceLock::Forward(kName, "again"));
    EXPECT_EQ(later.get(), "again");
}

TEST(SingleInstanceTest, OversizedMessagesAreRefusedAndTheListenerCarriesOn)
{
    Inbox inbox;
    InstanceLock first;
    ASSERT_TRUE(first.Acquire(kName));
    ASSERT_TRUE(first.Listen(inbox.Handler()));

    EXPECT_EQ(Forwarded::Failed, InstanceLock::Forward(kName, std::string(Platform::Instance::kMaxMessageBytes + 1, 'x')));

    // A peer that announces more than the cap is dropped without being read.
    const int raw = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, first.GetSocketPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::uint32_t huge = 0x7FFFFFFF;
    ASSERT_EQ(send(raw, &huge, sizeof huge, 0), ssize_t(sizeof huge));
    char reply = 0;
    EXPECT_EQ(recv(raw, &reply, 1, 0), 0) << "closed without an answer";
    close(raw);

    auto text = inbox.Expect();
    const std::string largest(Platform::Instance::kMaxMessageBytes, 'y');
    EXPECT_EQ(Forwarded::HandedOver, InstanceLock::Forward(kName, largest));
    EXPECT_EQ(text.get(), largest);
}

// A peer that connects and then stalls is let go when the listener closes, not waited out.
TEST(SingleInstanceTest, ClosingDoesNotWaitForAStalledPeer)
{
    Inbox inbox;
    auto first = std::make_unique<InstanceLock>();
    ASSERT_TRUE(first->Acquire(kName));
    ASSERT_TRUE(first->Listen(inbox.Handler()));
    const int raw = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, first->GetSocketPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(send(raw, "\x05\0", 2, 0), 2);  // half a length, then nothing
    // Nothing signals that the listener has taken those bytes; its reading them empties our
    // send queue.
    int unread = 2;
    while (ioctl(raw, SIOCOUTQ, &unread) == 0 && unread > 0)
        std::this_thread::yield();
    ASSERT_EQ(unread, 0);

    const auto start = std::chrono::steady_clock::now();
    first.reset();
    const auto closing = std::chrono::steady_clock::now() - start;
    close(raw);
    EXPECT_LT(closing, std::chrono::milliseconds(Platform::Instance::kGiveUpMs));
}

// Later instances started together may find the listener's queue full: each waits for its turn
// within its give-up time instead of running as a first instance beside the one that exists.
TEST(SingleInstanceTest, AFullQueueIsWaitedOutNotTakenForNobodyListening)
{
    Inbox inbox;
    InstanceLock first;
    ASSERT_TRUE(first.Acquire(kName));
    ASSERT_TRUE(first.Listen(inbox.Handler()));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, first.GetSocketPath().c_str(), sizeof address.sun_path - 1);
    // A peer that sends half a length: once its bytes are read the listener waits on it, and
    // peers that send nothing fill its queue.
    std::vector<int> idle{socket(AF_UNIX, SOCK_STREAM, 0)};
    ASSERT_EQ(connect(idle[0], reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(send(idle[0], "\x05\0", 2, 0), 2);
    int unread = 2;
    while (ioctl(idle[0], SIOCOUTQ, &unread) == 0 && unread > 0)
        std::this_thread::yield();
    ASSERT_EQ(unread, 0);
    bool full = false;
    while (!full && idle.size() < 64) {
        const int raw = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(raw, 0);
        if (connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            idle.push_back(raw);
            continue;
        }
        full = errno == EAGAIN;
        close(raw);
        ASSERT_TRUE(full) << std::strerror(errno);
    }
    ASSERT_TRUE(full);

    auto text = inbox.Expect();
    auto later = std::async(std::launch::async, [] { return InstanceLock::Forward(kName, "later", 60000); });
    // A moment in which the later instance finds the queue full; then the idle peers leave.
    later.wait_for(std::chrono::milliseconds(100));
    for (const int raw : idle)
        close(raw);
    ASSERT_EQ(later.get(), Forwarded::HandedOver);
    EXPECT_EQ(text.get(), "later");
}

// Only the user's own processes may hand over a command line. As root the test can connect as
// another user: it keeps its right to reach the private folder while its uid changes.
TEST(SingleInstanceTest, AnotherUsersMessageIsDropped)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    Inbox inbox;
    InstanceLock first;
    ASSERT_TRUE(first.Acquire(kName));
    ASSERT_TRUE(first.Listen(inbox.Handler()));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 1: could not become the other user; 2: could not connect; 3: the listener answered.
        if (prctl(PR_SET_SECUREBITS, SECBIT_NO_SETUID_FIXUP) != 0 || seteuid(65534) != 0)
            _exit(1);
        const int raw = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, first.GetSocketPath().c_str(), sizeof address.sun_path - 1);
        if (connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            _exit(2);
        const char message[] = "\x07\0\0\0foreign";
        [[maybe_unused]] const ssize_t sent = send(raw, message, sizeof message - 1, MSG_NOSIGNAL);
        // Closed unanswered: the end of the stream, or a reset when our bytes were left unread.
        char reply = 0;
        _exit(recv(raw, &reply, 1, 0) == 1 ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's connection was not closed unanswered";

    // The listener goes on; what it takes next is the user's own message, not the other one.
    auto text = inbox.Expect();
    EXPECT_EQ(Forwarded::HandedOver, InstanceLock::Forward(kName, "own"));
    EXPECT_EQ(text.get(), "own");
}

// A first instance that takes the connection but never answers does not hold the later one:
// without the give-up time this test would never end.
TEST(SingleInstanceTest, TheSenderGivesUpOnAFirstInstanceThatNeverAnswers)
{
    InstanceLock first;
    ASSERT_TRUE(first.Acquire(kName));
    const int silent = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, first.GetSocketPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 4), 0);

    EXPECT_EQ(Forwarded::Failed, InstanceLock::Forward(kName, "tolvar-updater -SILENT", 200));
    close(silent);
    unlink(first.GetSocketPath().c_str());
}

TEST(SingleInstanceTest, NobodyListeningMeansNothingForwarded)
{
    EXPECT_EQ(Forwarded::Failed, InstanceLock::Forward("NobodyHerePrevent", "x"));
}

TEST(SingleInstanceTest, TheLockIsFreeAgainWhenItsHolderEnds)
{
    {
        InstanceLock first;
        ASSERT_TRUE(first.Acquire(kName));
        ASSERT_TRUE(first.Listen(nullptr));
    }
    Inbox inbox;
    InstanceLock next;
    ASSERT_TRUE(next.Acquire(kName));
    ASSERT_TRUE(next.Listen(inbox.Handler()));
    auto text = inbox.Expect();
    EXPECT_EQ(Forwarded::HandedOver, InstanceLock::Forward(kName, "again"));
    EXPECT_EQ(text.get(), "again");
}

}
