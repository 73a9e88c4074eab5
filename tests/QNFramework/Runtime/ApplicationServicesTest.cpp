/*
 * Tests the application services layer: the default services' 32-bit clock and folders, and the
 * expansion of exception id text. It also covers replacing the services for the whole process, the
 * start values of the framework globals, and CountedSlot. CountedSlot must create one shared
 * object under concurrent calls and empty itself before releasing that object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "Platform/Clock/Clock.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/Runtime/FrameworkGlobals.h"
#include "support/Text.h"

namespace QN {
namespace {

using QNTest::Narrow;

TEST(ApplicationServices, ClockWrapsAt32Bits)
{
    Platform::ManualClock clock(0xFFFFFFF0u);
    DefaultApplicationServices services(clock);
    EXPECT_EQ(services.GetMilliseconds(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 = 0x1_00000010, which wraps to 0x10 in 32 bits.
    clock.Advance(0x20);
    EXPECT_EQ(services.GetMilliseconds(), 0x10u);

    // The system clock never runs backwards (compared the wrapping way).
    const std::uint32_t a = Platform::GetSystemClock().GetMilliseconds();
    const std::uint32_t b = Platform::GetSystemClock().GetMilliseconds();
    // Unsigned subtraction wraps, so a step backwards would give nearly 2^32 and fail this check.
    EXPECT_LT(b - a, 60000u);
}

TEST(ApplicationServices, ProgramFolder)
{
    DefaultApplicationServices services;
    // Reading /proc/self/exe ties this test to Linux.
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(Narrow(services.GetFolder(FolderId::Program)), program.parent_path().string());
    EXPECT_TRUE(services.GetFolder(FolderId::Resources).IsEmpty());
}

TEST(ApplicationServices, ExceptionIdTextIsNeverAFormat)
{
    // Only the first %d takes the code, and %% becomes %. Every other sequence is copied as it is,
    // and an empty table gives the built-in English text.
    struct Case {
        const char* table;
        int code;
        const char* text;
    } cases[] = {
        {"", 902, "The application encountered problems during startup and will now close.  (Error code = 902)"},
        {"Fehler %d beim Start", -5, "Fehler -5 beim Start"},
        {"%s %n %d %x", 7, "%s %n 7 %x"}, // only the expected %d is filled
        {"%d and %d", 1, "1 and %d"},
        {"100%% sure: %d", 3, "100% sure: 3"},
        {"no code", 3, "no code"},
        {"trailing %", 3, "trailing %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(ExpandExceptionIdText(WString(c.table), c.code)), c.text) << c.table;
}

// Answers fixed values so the test can tell it apart from the defaults.
class FakeServices : public IApplicationServices {
public:
    std::uint32_t GetMilliseconds() override { return 42; }
    double GetTime() override { return 0.042; }
    void Sleep(std::uint32_t) override {}
    WString GetFolder(FolderId) override { return WString("/opt/fake"); }
    WString FormatExceptionIdText(int code) override { return ExpandExceptionIdText(WString("E%d"), code); }
};

TEST(ApplicationServices, TheApplicationReplacesTheDefaults)
{
    FakeServices fake;
    SetApplicationServices(&fake);
    EXPECT_EQ(&GetApplicationServices(), &fake);
    EXPECT_EQ(Narrow(FormatExceptionIdText(900)), "E900");
    // Restored before fake goes out of scope, so no later code reaches a destroyed object through
    // the global.
    SetApplicationServices(nullptr);
    EXPECT_NE(&GetApplicationServices(), &fake);
    EXPECT_EQ(Narrow(FormatExceptionIdText(900)),
              "The application encountered problems during startup and will now close.  (Error code = 900)");
}

TEST(FrameworkGlobals, StartState)
{
    FrameworkGlobals& globals = GetFrameworkGlobals();
    // Repeated calls give the same object.
    EXPECT_EQ(&globals, &GetFrameworkGlobals());
    EXPECT_EQ(globals.mExitCode, 0);
    EXPECT_EQ(globals.mApplication, nullptr);
    EXPECT_EQ(globals.mInstance, nullptr);
}

class Manager : public virtual LRefCountedObject {
public:
    explicit Manager(const CountedSlot<Manager>& slot) : mSlot(slot) {}
    // Records whether the slot still held a value while this destructor ran.
    ~Manager() override { sawItselfPublished = mSlot.IsSet(); }

    // Starts as true, so only a destructor that saw the slot empty turns it false.
    static inline bool sawItselfPublished = true;

private:
    const CountedSlot<Manager>& mSlot;
};

TEST(CountedSlot, MadeOnceAndEmptiedBeforeRelease)
{
    CountedSlot<Manager> slot;
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    // Sized up front so that each thread writes its own element with no reallocation.
    std::vector<Manager*> seen(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            seen[i] = slot.GetOrCreate([&] {
                              ++made;
                              return RCPtr<Manager>(new Manager(slot));
                          })
                          .Get();
        });
    }
    for (auto& t : threads)
        t.join();
    // Eight threads raced, yet the creation function ran once and every thread got the object the
    // slot now holds.
    EXPECT_EQ(made, 1);
    for (Manager* m : seen)
        EXPECT_EQ(m, slot.Get().Get());

    // Reset must empty the slot before the last reference goes, and the destructor records whether
    // it did.
    slot.Reset();
    EXPECT_FALSE(Manager::sawItselfPublished);
    EXPECT_TRUE(slot.Get().IsNull());
}

}
}
