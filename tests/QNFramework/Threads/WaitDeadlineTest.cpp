#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "QNFramework/Threads/WaitClock.h"

namespace {

using namespace QN;
using std::chrono::milliseconds;

// Time passes only by the waits, each coming back `lateMs` later than it asked; the waits asked
// for are kept.
class LateClock final : public WaitClock {
public:
    explicit LateClock(std::uint32_t lateMs) : mLateMs(lateMs) {}
    std::chrono::steady_clock::time_point Now() const override { return mNow; }
    void Wait(TrafficLight&, std::uint32_t ms) const override
    {
        asked.push_back(ms);
        mNow += milliseconds(ms + mLateMs);
    }

    mutable std::vector<std::uint32_t> asked;

private:
    const std::uint32_t mLateMs;
    mutable std::chrono::steady_clock::time_point mNow{};
};

// A wait that comes back later than a busy machine's scheduling explains was a stop of the
// program: the other thread gets kAfterStallWaitMs more, however little of the stop fell past the
// end. Only a stop of more than 1 s counted, so one that ended just after the end was silence.
TEST(WaitDeadlineTest, ALookLaterThanTheMarginGivesTheOtherThreadMoreTime)
{
    const struct {
        std::uint32_t lateMs;
        std::vector<std::uint32_t> asked;
    } cases[] = {
        {0, {1000}},
        {WaitDeadline::kStallMarginMs, {1000}},
        {WaitDeadline::kStallMarginMs + 1, {1000, WaitDeadline::kAfterStallWaitMs}},
        {900, {1000, WaitDeadline::kAfterStallWaitMs}},
        {60000, {1000, WaitDeadline::kAfterStallWaitMs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lateMs);
        const auto clock = std::make_shared<LateClock>(c.lateMs);
        WaitDeadline deadline(clock, 1000);
        TrafficLight light;
        ASSERT_TRUE(deadline.WaitOn(light));
        EXPECT_EQ(deadline.WaitOn(light), c.asked.size() == 2);
        EXPECT_EQ(clock->asked, c.asked);
    }
}

}
