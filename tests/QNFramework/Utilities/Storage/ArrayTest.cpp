/*
 * One typed test suite runs the same contract over four storage families: Array, ArrayBuffer,
 * ArrayBufferM keeping 4 items inline, and SimpleFixedArray with room for 16. Tests for a single
 * family then pin down where the families differ: what InsertItem returns, out-of-range
 * exceptions, items moving between inline storage and the heap, and a fixed capacity. Fill resets
 * the count to 0 before adding, and Items copies through range-for, so both helpers depend only on
 * the shared interface.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "QNFramework/Utilities/Storage/Array.h"
#include "QNFramework/Utilities/Storage/ArrayBuffer.h"
#include "QNFramework/Utilities/Storage/ArrayBufferM.h"
#include "QNFramework/Utilities/Storage/SimpleFixedArray.h"

namespace QN {
namespace {

// Copies the items through range-for, so the begin and end that IArray provides are tested as
// well.
template <class A>
std::vector<int> Items(const A& array)
{
    std::vector<int> out;
    for (const auto& item : array)
        out.push_back(static_cast<int>(item));
    return out;
}

template <class A>
void Fill(A& array, std::initializer_list<int> values)
{
    array.SetCount(0);
    for (int v : values)
        array.AddItem(v);
}

// The iterators must satisfy the C++20 bidirectional_iterator concept, so standard algorithms
// accept them.
static_assert(std::bidirectional_iterator<IArray<int>::Iterator>);
static_assert(std::bidirectional_iterator<IArray<int>::ConstIterator>);

// The contract every storage family keeps, run over each of them.
template <class A>
class EveryArray : public ::testing::Test {};

using Families = ::testing::Types<Array<int>, ArrayBuffer<int>, ArrayBufferM<int, 4>, SimpleFixedArray<int, 16>>;
TYPED_TEST_SUITE(EveryArray, Families);

TYPED_TEST(EveryArray, EmptyArrayHasNullEndsAndIteratesNothing)
{
    TypeParam a;
    EXPECT_EQ(a.GetBeginPointer(), nullptr);
    EXPECT_EQ(a.GetEndPointer(), nullptr);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_TRUE(a.Begin() == a.End());
    EXPECT_TRUE(Items(a).empty());
    // Advancing a null position on an empty array stays null.
    EXPECT_EQ(a.AdvanceIterator(nullptr, 3), nullptr);
}

TYPED_TEST(EveryArray, AdvanceIteratorClampsToTheItems)
{
    TypeParam a;
    Fill(a, {10, 20, 30});
    const int* first = a.GetBeginPointer();
    const int* last = a.GetEndPointer();
    struct Case {
        int from, step;
        const int* expected;
    };
    const Case cases[] = {
        {0, 1, first + 1}, {0, 3, last},   {0, 100, last}, {2, -1, first + 1},
        {2, -100, first},  {3, 1, last},   {1, 0, first + 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.AdvanceIterator(first + c.from, c.step), c.expected) << c.from << " by " << c.step;
    // A stale position from outside the items is clamped, never followed.
    int elsewhere = 0;
    // A pointer outside the items is moved to one end, never dereferenced.
    const int* moved = a.AdvanceIterator(&elsewhere, 0);
    EXPECT_TRUE(moved == first || moved == last);
}

TYPED_TEST(EveryArray, IteratorsWalkAndWrite)
{
    TypeParam a;
    Fill(a, {1, 2, 3});
    for (int& item : a)
        item *= 10;
    EXPECT_EQ(Items(a), (std::vector<int>{10, 20, 30}));
    auto it = a.Begin();
    // Advance(5) from the start of 3 items stops at End, and stepping back once reaches 30.
    it.Advance(5);
    EXPECT_TRUE(it == a.End());
    --it;
    EXPECT_EQ(*it, 30);
}

TYPED_TEST(EveryArray, InsertItemAppendsAtTheCountAndRefusesBeyondIt)
{
    TypeParam a;
    Fill(a, {1, 2});
    // Inserting at the count appends; an index above the count, or a negative one, returns
    // E_INVALIDARG.
    EXPECT_GE(a.InsertItem(2, 3), 0);
    EXPECT_GE(a.InsertItem(0, 0), 0);
    EXPECT_EQ(a.InsertItem(a.GetCount() + 1, 9), E_INVALIDARG);
    EXPECT_EQ(a.InsertItem(-1, 9), E_INVALIDARG);
    EXPECT_EQ(Items(a), (std::vector<int>{0, 1, 2, 3}));
}

TYPED_TEST(EveryArray, InsertItemOfItsOwnItemSurvivesTheMove)
{
    TypeParam a;
    Fill(a, {1, 2, 3, 4});  // the fifth item moves an ArrayBufferM to the heap
    // a[3] refers into the storage itself; with ArrayBufferM the fifth item moves the storage to
    // the heap, so the value must survive that move.
    a.InsertItem(0, a[3]);
    a.InsertItem(0, a[4]);
    EXPECT_EQ(Items(a), (std::vector<int>{4, 4, 1, 2, 3, 4}));
}

TYPED_TEST(EveryArray, InsertAndRemoveRanges)
{
    TypeParam a;
    Fill(a, {1, 2, 3});
    // Returns the new count, 5, and the two new items are zeroed.
    EXPECT_EQ(a.InsertItems(1, 2), 5);
    EXPECT_EQ(Items(a), (std::vector<int>{1, 0, 0, 2, 3}));
    EXPECT_EQ(a.InsertItems(6, 1), E_INVALIDARG);
    EXPECT_EQ(a.InsertItems(5, 0), 5);
    EXPECT_EQ(a.RemoveItems(1, 2), 3);
    EXPECT_EQ(a.RemoveItems(1, 3), E_INVALIDARG);
    EXPECT_EQ(a.RemoveItems(-1, 1), E_INVALIDARG);
    EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 3}));
}

TYPED_TEST(EveryArray, RemoveItemMovesItOutAndClosesTheGap)
{
    TypeParam a;
    Fill(a, {1, 2, 3});
    int out = 0;
    // Returns the remaining count, 2, and moves the removed item to out. A later index 2 is past
    // the new count.
    EXPECT_EQ(a.RemoveItem(1, &out), 2);
    EXPECT_EQ(out, 2);
    EXPECT_EQ(a.RemoveItem(2, &out), E_INVALIDARG);
    EXPECT_EQ(a.RemoveLastItem(&out), 1);
    EXPECT_EQ(out, 3);
    // A null out pointer is allowed and simply drops the item.
    EXPECT_EQ(a.RemoveItem(0, nullptr), 0);
    EXPECT_EQ(a.RemoveLastItem(&out), E_INVALIDARG);
}

TYPED_TEST(EveryArray, AppendAndCopyIncludingItself)
{
    TypeParam a;
    TypeParam b;
    Fill(a, {1, 2, 3});
    // Appending or copying an array into itself must read the source before it grows or clears.
    EXPECT_EQ(a.AppendItems(a), 6);
    EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(a.CopyFrom(a), 6);
    EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    Fill(b, {7});
    EXPECT_EQ(a.CopyFrom(b), 1);
    EXPECT_EQ(Items(a), (std::vector<int>{7}));
    EXPECT_EQ(b.AppendItems(TypeParam()), 1);
}

TYPED_TEST(EveryArray, SwapAndRemoveAll)
{
    TypeParam a;
    Fill(a, {1, 2, 3});
    EXPECT_EQ(a.SwapItems(0, 2), S_OK);
    EXPECT_EQ(a.SwapItems(1, 1), S_OK);
    EXPECT_EQ(a.SwapItems(0, 3), E_INVALIDARG);
    EXPECT_EQ(a.SwapItems(-1, 0), E_INVALIDARG);
    EXPECT_EQ(Items(a), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(a.RemoveAll(), S_OK);
    EXPECT_EQ(a.GetCount(), 0);
    // RemoveAll releases the storage, so GetData is null again.
    EXPECT_EQ(a.GetData(), nullptr);
}

TYPED_TEST(EveryArray, SetCountZeroesNewItems)
{
    TypeParam a;
    Fill(a, {5, 6, 7});
    // Shrinking and then growing zeroes the regrown items instead of bringing back 6 and 7.
    a.SetCount(1);
    a.SetCount(3);
    EXPECT_EQ(Items(a), (std::vector<int>{5, 0, 0}));
    EXPECT_EQ(a.SetCount(-1), E_INVALIDARG);
    EXPECT_EQ(a.GetCount(), 3);
}

TEST(Array, ItemAccessOutsideTheItemsThrows)
{
    Array<int> a{1, 2};
    for (int index : {-1, 2, 100}) {
        try {
            a.GetAt(index);
            ADD_FAILURE() << index;
        } catch (const std::out_of_range& e) {
            // Array throws std::out_of_range with this exact text for any index outside 0 to count
            // - 1.
            EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
        }
    }
    EXPECT_EQ(*a.GetAt(1), 2);
}

TEST(Array, InsertItemReturnsTheIndexAndRemoveItemsChecksTheIndex)
{
    Array<int> a{1, 2};
    // Array's InsertItem returns the index; ArrayBuffer's returns the count.
    EXPECT_EQ(a.InsertItem(1, 9), 1);
    // Array checks the index even for an empty removal, while ArrayBuffer accepts it.
    EXPECT_EQ(a.RemoveItems(3, 0), E_INVALIDARG);  // index not below the count
    EXPECT_EQ(a.RemoveItems(2, 1), 2);
}

TEST(Array, ItemsWithConstructorsAppendToThemselves)
{
    Array<std::string> a{"alpha", "beta"};
    a.AppendItems(a);
    a.InsertItem(0, a[3]);
    const std::vector<std::string> expected{"beta", "alpha", "beta", "alpha", "beta"};
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.end()), expected);
}

TEST(Array, BoolItemsHaveAddresses)
{
    // Unlike std::vector<bool>, Array<bool> stores real bools, so GetData yields a bool pointer.
    Array<bool> a(3);
    a[1] = true;
    bool* data = a.GetData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<bool>(data, data + 3), (std::vector<bool>{false, true, false}));
}

TEST(ArrayBuffer, InsertItemReturnsTheCountAndEmptyRemovalIsAlwaysAccepted)
{
    ArrayBuffer<double, 1, 0, 1, 8> a;
    // ArrayBuffer returns the new count from InsertItem.
    EXPECT_EQ(a.InsertItem(0, 1.5), 1);
    EXPECT_EQ(a.InsertItem(1, 2.5), 2);
    EXPECT_EQ(a.RemoveItems(7, 0), 2);
    EXPECT_EQ(a.ResizeBuffer(5), 5);
}

TEST(ArrayBufferM, KeepsUpToKItemsInsideAndMovesThemAcrossTheHeap)
{
    using Bytes = ArrayBufferM<signed char, 4, 1, 0, 1, 8, GetSystemAllocator>;
    Bytes a;
    // True when the data pointer lies within the object's own bytes, meaning the items are stored
    // inline.
    auto inside = [&a] {
        const auto* at = reinterpret_cast<const char*>(a.GetData());
        const auto* self = reinterpret_cast<const char*>(&a);
        return at >= self && at < self + sizeof(a);
    };
    for (signed char c : {1, 2, 3, 4})
        a.AddItem(c);
    EXPECT_TRUE(inside());
    // A fifth item exceeds the 4 inline slots and moves everything to the heap; dropping back to 4
    // moves the items inside again.
    a.AddItem(5);
    EXPECT_FALSE(inside());
    EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 3, 4, 5}));
    a.RemoveItem(0, nullptr);
    EXPECT_TRUE(inside());
    EXPECT_EQ(Items(a), (std::vector<int>{2, 3, 4, 5}));
    a.SetCount(9);
    EXPECT_FALSE(inside());
    EXPECT_EQ(Items(a), (std::vector<int>{2, 3, 4, 5, 0, 0, 0, 0, 0}));

    // The copy keeps its own 9 items after the original shrinks back inline.
    Bytes copy = a;
    a.SetCount(2);
    EXPECT_TRUE(inside());
    EXPECT_EQ(Items(a), (std::vector<int>{2, 3}));
    EXPECT_EQ(copy.GetCount(), 9);
}

TEST(SimpleFixedArray, NeverHoldsMoreThanItsRoom)
{
    SimpleFixedArray<signed char, 6> a;
    EXPECT_EQ(a.GetMaxCount(), 6);
    // SetCount above the room of 6 stops at 6 and returns that.
    EXPECT_EQ(a.SetCount(10), 6);
    a.SetCount(4);
    // An insert that would overflow returns E_FAIL and leaves the count as it was.
    EXPECT_EQ(a.InsertItems(0, 3), E_FAIL);
    EXPECT_EQ(a.GetCount(), 4);

    SimpleFixedArray<signed char, 6> three(3);
    EXPECT_EQ(a.AppendItems(three), E_FAIL);  // 7 items would not fit: nothing is lost or added
    EXPECT_EQ(a.GetCount(), 4);
    // Array's maximum count is INT_MAX.
    EXPECT_EQ(Array<int>().GetMaxCount(), 0x7FFFFFFF);
}

}
}
