// Event parameters and their pools: blocks are reused once released, kept while held, foreign
// memory goes to the heap, and a record's members go with it.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/System/MenuDescriptor.h"
#include "QNFramework/Utilities/Storage/Allocator.h"

namespace ControlBaseTest {
namespace {

using namespace QN;

TEST(EventParams, PoolReusesReleasedBlocksAndKeepsHeldOnes)
{
    const int start = GetPointWithModifiersPoolStats().blocks;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(LPointWithModifiersParam::Create({i, i}, kModifierShift, 0));
    // At most one new block: the pool may have had free ones from earlier tests.
    EXPECT_LE(GetPointWithModifiersPoolStats().blocks, start + 1);

    const int before = GetPointWithModifiersPoolStats().blocks;
    const int freeBefore = GetPointWithModifiersPoolStats().free;
    std::vector<RCPtr<LPointWithModifiersParam>> held;
    for (int i = 0; i < 1000; ++i)
        held.push_back(LPointWithModifiersParam::Create({i, -i}, 0, 1));
    EXPECT_EQ(GetPointWithModifiersPoolStats().blocks, before + 1000 - freeBefore);
    EXPECT_EQ(held[999]->x, 999);
    EXPECT_EQ(held[999]->y, -999);
    held.clear();
    // The blocks stay for later events.
    EXPECT_EQ(GetPointWithModifiersPoolStats().blocks, before + 1000 - freeBefore);
    EXPECT_EQ(GetPointWithModifiersPoolStats().free, GetPointWithModifiersPoolStats().blocks);
}

TEST(EventParams, MemoryThatIsNotThePoolsGoesToTheHeap)
{
    // Memory of the exact size from the heap the pool itself falls back on: not the pool's.
    void* foreign = GetSystemAllocator().Alloc(sizeof(LPointWithModifiersParam));
    const auto before = GetPointWithModifiersPoolStats();
    LPointWithModifiersParam::operator delete(foreign);  // freed, not kept; LSan and ASan check
    EXPECT_EQ(GetPointWithModifiersPoolStats().free, before.free);
    EXPECT_EQ(GetPointWithModifiersPoolStats().blocks, before.blocks);
}

TEST(EventParams, RecordsCarryWhatTheyWereMadeWith)
{
    RCPtr<LMouseWheelParam> wheel = LMouseWheelParam::Create({3, 4}, kModifierCtrl, WheelDirection::AwayFromUser);
    EXPECT_EQ(wheel->pointerIndex, 0);
    EXPECT_EQ(wheel->direction, WheelDirection::AwayFromUser);
    RCPtr<LMouseButtonParam> press =
        LMouseButtonParam::Create(kMouseButtonRight, {1, 2}, kModifierAlt, true, kMouseButtonRight | kMouseButtonLeft, 3);
    EXPECT_EQ(press->button, kMouseButtonRight);
    EXPECT_TRUE(press->doubleClick);
    EXPECT_EQ(press->buttonState, 5);
    EXPECT_EQ(press->pointerIndex, 3);
    RCPtr<LSiblingKeyParam> sibling(new LSiblingKeyParam(KeyCode(), nullptr));
    EXPECT_EQ(sibling->result, -1);
    RCPtr<LKeyParam> key = LKeyParam::Create(KeyCode(), 7);
    EXPECT_EQ(key->value, 7);
    EXPECT_EQ(key->controls.GetCount(), 0);
}

// Several conditions asked at once read as "any of them": a popup that loses one of its two focus
// bits while keeping the other has not lost the focus, and one that swaps them has not either.
TEST(EventParams, ConditionChangesReadGainedLostChangedAndHolds)
{
    constexpr int kFocus = CONDITION_HAS_FOCUS | CONDITION_CONTAINS_FOCUS;
    struct Case {
        const char* trace;
        int previous;
        int current;
        int asked;
        bool gained, lost, changed, holds;
    };
    const Case cases[] = {
        {"bit comes", 0, CONDITION_HOVER, CONDITION_HOVER, true, false, true, true},
        {"bit goes", CONDITION_HOVER, 0, CONDITION_HOVER, false, true, true, false},
        {"bit stays", CONDITION_HOVER, CONDITION_HOVER, CONDITION_HOVER, false, false, false, true},
        {"bit stays away", 0, 0, CONDITION_HOVER, false, false, false, false},
        {"another bit changes", CONDITION_CAPTURE, CONDITION_ENABLED, CONDITION_HOVER, false, false, false, false},
        {"first of a set comes", 0, CONDITION_CONTAINS_FOCUS, kFocus, true, false, true, true},
        {"last of a set goes", CONDITION_HAS_FOCUS, 0, kFocus, false, true, true, false},
        {"one of a set stays", kFocus, CONDITION_CONTAINS_FOCUS, kFocus, false, false, true, true},
        {"a set swaps its bits", CONDITION_HAS_FOCUS, CONDITION_CONTAINS_FOCUS, kFocus, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        const RCPtr<LConditionsParam> param = LConditionsParam::Create(c.previous, c.current, {});
        ASSERT_TRUE(param);
        EXPECT_EQ(param->Gained(c.asked), c.gained);
        EXPECT_EQ(param->Lost(c.asked), c.lost);
        EXPECT_EQ(param->Changed(c.asked), c.changed);
        EXPECT_EQ(param->Holds(c.asked), c.holds);
    }
}

TEST(EventParams, ReleasingAnActivationReleasesItsItem)
{
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::Create();
    menu->InsertNewItem(0, L"Open", L"NID_OPEN", true, false);
    RCPtr<LMenuItemDescriptor> item = menu->GetItem(0);
    ASSERT_TRUE(item);
    const int held = item->GetRefCount();
    RCPtr<LMenuActivationParam> activation = LMenuActivationParam::Create(item, 0);
    EXPECT_EQ(item->GetRefCount(), held + 1);
    const int freeBefore = GetMenuActivationPoolStats().free;
    activation = nullptr;
    EXPECT_EQ(item->GetRefCount(), held);
    EXPECT_EQ(GetMenuActivationPoolStats().free, freeBefore + 1);
}

}
}
