#include <gtest/gtest.h>

#include "Platform/Folders/Folders.h"
#include "Platform/Midi/Alsa/PortLock.h"
#include "Platform/Midi/MidiTestSupport.h"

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

}
