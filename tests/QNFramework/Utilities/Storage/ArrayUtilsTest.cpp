/*
 * Tests ArrayUtils::Sort, which sorts a range of an IArray in place, and SortIndecies, which
 * writes a sorted order of indices without moving the items. Both are checked against the exact
 * out-of-range texts they throw. Sorting an RCPtrArray must leave every object's reference count
 * as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "QNFramework/Utilities/Storage/Array.h"
#include "QNFramework/Utilities/Storage/ArrayUtils.h"
#include "QNFramework/Utilities/Storage/RCPtrArray.h"
#include "support/ErrorOf.h"

namespace QN {
namespace {

using QNTest::ErrorOf;

const auto kAscending = [](int a, int b) { return a < b; };

std::vector<int> Values(const IArray<int>& items) { return std::vector<int>(items.begin(), items.end()); }

TEST(ArrayUtils, SortSortsTheRangeOnly)
{
    struct Case {
        int start, count;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0, 6, {1, 2, 3, 4, 5, 6}},
        {1, 3, {5, 2, 3, 6, 4, 1}},
        {4, 2, {5, 6, 2, 3, 1, 4}},
        {0, 1, {5, 6, 2, 3, 4, 1}},
        {0, 0, {5, 6, 2, 3, 4, 1}},
        {9, 1, {5, 6, 2, 3, 4, 1}},  // fewer than two items: no check at all
        {-4, -1, {5, 6, 2, 3, 4, 1}},
    };
    for (const Case& c : cases) {
        Array<int> items{5, 6, 2, 3, 4, 1};
        ArrayUtils::Sort(items, c.start, c.count, kAscending);
        EXPECT_EQ(Values(items), c.expected) << c.start << "+" << c.count;
    }
}

TEST(ArrayUtils, SortRangesBeyondTheArrayThrow)
{
    const std::string text = "Out of Range : QN::ArrayUtils::Sort : utilities\\Storage/ArrayUtils : Line 254";
    Array<int> items{3, 2, 1};
    // Each range ends past the 3 items or starts below 0; the throw happens before any item moves.
    for (auto [start, count] : {std::pair{2, 2}, std::pair{0, 4}, std::pair{-1, 2}})
        EXPECT_EQ(ErrorOf([&] { ArrayUtils::Sort(items, start, count, kAscending); }), text);
    EXPECT_EQ(Values(items), (std::vector<int>{3, 2, 1}));
}

TEST(ArrayUtils, SortIndeciesGivesAnOrderWithoutMovingItems)
{
    Array<int> items{40, 10, 30, 20, 50};
    // The initial seven 9s show that order is replaced by exactly count indices.
    Array<unsigned int> order{9, 9, 9, 9, 9, 9, 9};
    auto byItem = [&items](unsigned i, unsigned j) { return items[static_cast<int>(i)] < items[static_cast<int>(j)]; };
    struct Case {
        int start, count;
        std::vector<unsigned> expected;
    };
    const Case cases[] = {
        {0, 5, {1, 3, 2, 0, 4}},
        {1, 3, {1, 3, 2}},
        {4, 1, {4}},
        {2, 0, {}},
        {5, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArrayUtils::SortIndecies(order, items, c.start, c.count, byItem), S_OK);
        EXPECT_EQ(std::vector<unsigned>(order.begin(), order.end()), c.expected) << c.start << "+" << c.count;
    }
    EXPECT_EQ(Values(items), (std::vector<int>{40, 10, 30, 20, 50}));
}

TEST(ArrayUtils, SortIndeciesRangesBeyondTheItemsThrow)
{
    const std::string text =
        "Out of Range : QN::ArrayUtils::SortIndecies : utilities\\Storage/ArrayUtils : Line 266";
    Array<int> items{1, 2};
    Array<unsigned int> order{7};
    auto any = [](unsigned, unsigned) { return false; };
    // Unlike Sort, every range is checked, including a single item past the end and a negative
    // count; order is left untouched.
    for (auto [start, count] : {std::pair{3, 1}, std::pair{2, 1}, std::pair{0, 3}, std::pair{-1, 1}, std::pair{0, -1}})
        EXPECT_EQ(ErrorOf([&] { ArrayUtils::SortIndecies(order, items, start, count, any); }), text);
    EXPECT_EQ(order.GetCount(), 1);
}

class LSortItem : public virtual LRefCountedObject {
public:
    explicit LSortItem(int v) : value(v) {}
    int value;
};

TEST(ArrayUtils, SortingCountedPointersKeepsTheirCounts)
{
    RCPtrArray<LSortItem, 1, 0> items;
    std::vector<RCPtr<LSortItem>> held;
    for (int v : {3, 1, 4, 1, 5, 9, 2, 6}) {
        held.emplace_back(new LSortItem(v));
        items.AddItem(held.back());
    }
    ArrayUtils::Sort(items, 0, items.GetCount(),
                     [](const RCPtr<LSortItem>& a, const RCPtr<LSortItem>& b) { return a->value < b->value; });
    std::vector<int> sorted;
    for (const auto& item : items)
        sorted.push_back(item->value);
    EXPECT_EQ(sorted, (std::vector<int>{1, 1, 2, 3, 4, 5, 6, 9}));
    // Each object is held once by held and once by items, so a count of 2 shows the sort neither
    // leaked nor dropped a reference.
    for (const auto& item : held)
        EXPECT_EQ(item->GetRefCount(), 2);
}

}
}
