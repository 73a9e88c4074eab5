/*
 * Tests RCPtrArray's reference counting across add, remove, insert, copy, append and swap, along
 * with null slots, range errors and the array's state while released items are being destroyed. It
 * also covers the ConstRCPtrArray view, LRCPtrArray shared by holders, and Pair and LPair.
 * LArrayTestItem can count its destruction through an optional int. It can also run a callback
 * from its destructor to look at the array that held it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QNFramework/Utilities/Storage/Buffer.h"
#include "QNFramework/Utilities/Storage/LRCPtrArray.h"
#include "QNFramework/Utilities/Storage/Pair.h"
#include "QNFramework/Utilities/Storage/RCPtrArray.h"
#include "support/ErrorOf.h"

namespace QN {

// A counted item that reports its deletion.
class LArrayTestItem : public virtual LRefCountedObject {
public:
    // deaths may be null. When it is given, the destructor increments it.
    explicit LArrayTestItem(int v, int* deaths = nullptr) : value(v), mDeaths(deaths) {}
    ~LArrayTestItem() override
    {
        // The callback runs inside the destructor, so it sees whatever still refers to the item at
        // that moment.
        if (onDelete)
            onDelete();
        if (mDeaths)
            ++*mDeaths;
    }

    int value;
    std::function<void()> onDelete;

private:
    int* mDeaths;
};

namespace {

using QNTest::ErrorOf;

using Items = RCPtrArray<LArrayTestItem, 1, 0>;
using ConstItems = ConstRCPtrArray<LArrayTestItem, 1, 0>;
using Ptr = RCPtr<LArrayTestItem>;

// The new item's only reference is the returned Ptr.
Ptr Make(int value, int* deaths = nullptr) { return Ptr(new LArrayTestItem(value, deaths)); }

// Null slots show as -1.
std::vector<int> Values(const Items& items)
{
    std::vector<int> out;
    for (const Ptr& item : items)
        out.push_back(item ? item->value : -1);
    return out;
}

TEST(RCPtrArray, RemoveItemOutsideTheItemsThrowsOutOfRange)
{
    Items items;
    items.AddItem(Make(1));
    Ptr out;
    const std::string writable =
        "Out of Range : QN::RCPtrArray<class QN::LArrayTestItem,1,0>::RemoveItem : utilities\\Storage/RCPtrArray : Line 175";
    const std::string readOnly = "Out of Range : QN::ConstRCPtrArray<class QN::LArrayTestItem,16,16>::RemoveItem : "
                                 "utilities\\Storage/ConstRCPtrArray : Line 216";
    // Both an index past the last item and a negative index throw, and the array stays unchanged.
    EXPECT_EQ(ErrorOf([&] { items.RemoveItem(1, &out); }), writable);
    EXPECT_EQ(ErrorOf([&] { items.RemoveItem(-1, &out); }), writable);
    ConstRCPtrArray<LArrayTestItem, 16, 16> constItems;
    ConstRCPtr<LArrayTestItem> constOut;
    EXPECT_EQ(ErrorOf([&] { constItems.RemoveItem(0, &constOut); }), readOnly);
    EXPECT_EQ(items.GetCount(), 1);
}

TEST(RCPtrArray, RemoveItemMovesTheReferenceIntoOut)
{
    int deaths = 0;
    Items items;
    items.AddItem(Make(1));
    items.AddItem(Make(2));
    items.AddItem(Make(3));
    // A count of 1 shows that the array is the item's only holder.
    EXPECT_EQ(items[1]->GetRefCount(), 1);
    Ptr out = Make(99, &deaths);
    // RemoveItem returns the new count, 2. It moves the reference into out without adding one and
    // releases out's previous object.
    EXPECT_EQ(items.RemoveItem(1, &out), 2);
    EXPECT_EQ(deaths, 1);  // out's old object went
    EXPECT_EQ(out->value, 2);
    EXPECT_EQ(out->GetRefCount(), 1);
    EXPECT_EQ(Values(items), (std::vector<int>{1, 3}));
}

TEST(RCPtrArray, SetCountReleasesAndAddsNullItems)
{
    int deaths = 0;
    Items items;
    Ptr kept = Make(1, &deaths);
    items.AddItem(kept);
    items.AddItem(Make(2, &deaths));
    EXPECT_EQ(kept->GetRefCount(), 2);
    // Growing appends null slots. Shrinking to 0 releases every item, deleting the one only the
    // array held, and frees the storage.
    EXPECT_EQ(items.SetCount(4), 4);
    EXPECT_EQ(Values(items), (std::vector<int>{1, 2, -1, -1}));
    EXPECT_EQ(items.SetCount(0), 0);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_EQ(items.GetData(), nullptr);
}

TEST(RCPtrArray, ManyItemsKeepTheirWholePointers)
{
    int deaths = 0;
    {
        Items items;
        for (int i = 0; i < 200; ++i)
            items.AddItem(Make(i, &deaths));
        // Three null slots at 100 shift items 100 to 199 up to 103 to 202, which is what the
        // expected-value formula mirrors.
        items.InsertItems(100, 3);
        ASSERT_EQ(items.GetCount(), 203);
        for (int i = 0; i < 203; ++i) {
            const int expected = i < 100 ? i : (i < 103 ? -1 : i - 3);
            ASSERT_EQ(items[i] ? items[i]->value : -1, expected) << i;
        }
    }
    // Leaving the scope releases all 200 items.
    EXPECT_EQ(deaths, 200);
}

TEST(RCPtrArray, InsertItemReturnsTheIndexAndInsertItemsOpensNullSlots)
{
    Items items;
    EXPECT_EQ(items.InsertItem(0, Make(1)), 0);
    EXPECT_EQ(items.InsertItem(1, Make(3)), 1);
    EXPECT_EQ(items.InsertItem(1, Make(2)), 1);
    // Index 4 is past the count of 3, so it fails. InsertItems at the count appends and returns
    // the new count, 5.
    EXPECT_EQ(items.InsertItem(4, Make(9)), E_INVALIDARG);
    EXPECT_EQ(items.InsertItems(3, 2), 5);
    EXPECT_EQ(items.InsertItems(6, 1), E_INVALIDARG);
    EXPECT_EQ(Values(items), (std::vector<int>{1, 2, 3, -1, -1}));
}

TEST(RCPtrArray, RemoveItemsPastTheEndRemovesWhatItCanThenThrows)
{
    int deaths = 0;
    Items items;
    for (int i = 0; i < 4; ++i)
        items.AddItem(Make(i, &deaths));
    // RemoveItems returns the count left: 4 - 2 = 2.
    EXPECT_EQ(items.RemoveItems(1, 2), 2);
    EXPECT_EQ(deaths, 2);
    // With two items left, the item at 1 is removed before the throw, leaving only 0. Removing
    // zero items at any index does not throw.
    EXPECT_THROW(items.RemoveItems(1, 5), std::out_of_range);
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(Values(items), (std::vector<int>{0}));
    EXPECT_EQ(items.RemoveItems(5, 0), 1);
}

TEST(RCPtrArray, RemoveLastItemOfAnEmptyArrayFailsWithNullOut)
{
    int deaths = 0;
    Items items;
    Ptr out = Make(1, &deaths);
    // On an empty array out is cleared, which releases its object.
    EXPECT_EQ(items.RemoveLastItem(&out), E_FAIL);
    EXPECT_TRUE(out.IsNull());
    EXPECT_EQ(deaths, 1);
    items.AddItem(Make(7));
    EXPECT_EQ(items.RemoveLastItem(&out), 0);
    EXPECT_EQ(out->value, 7);
    EXPECT_EQ(out->GetRefCount(), 1);
}

TEST(RCPtrArray, AppendAndCopyCountReferences)
{
    Items items;
    Ptr one = Make(1);
    items.AddItem(one);
    items.AddItem(Make(2));
    // Appending the array to itself doubles it to 4, so item 1 is held three times. CopyFrom with
    // itself changes nothing.
    EXPECT_EQ(items.AppendItems(items), 4);
    EXPECT_EQ(Values(items), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(one->GetRefCount(), 3);
    EXPECT_EQ(items.CopyFrom(items), 4);
    EXPECT_EQ(one->GetRefCount(), 3);

    // The copy adds a reference per slot, 3 + 2 = 5. Emptying it restores 3, and swapping slots
    // moves references without counting.
    Items copy = items;
    EXPECT_EQ(one->GetRefCount(), 5);
    copy.CopyFrom(Items());
    EXPECT_EQ(one->GetRefCount(), 3);
    EXPECT_EQ(items.SwapItems(0, 1), S_OK);
    EXPECT_EQ(Values(items), (std::vector<int>{2, 1, 1, 2}));
    EXPECT_EQ(one->GetRefCount(), 3);
}

TEST(RCPtrArray, ReleasedItemsSeeAConsistentArray)
{
    // A deleted item reaches back into the array that held it, as a child leaving its parent
    // does; it must never find itself or a freed slot there.
    Items items;
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        Ptr item = Make(i);
        // Each item checks, as it dies, that every remaining slot is non-null and alive. It then
        // records the count it sees.
        item->onDelete = [&items, &seen] {
            for (const Ptr& other : items)
                EXPECT_TRUE(other && other->value >= 0);
            seen.push_back(items.GetCount());
        };
        items.AddItem(item);
    }
    items.RemoveItem(1, nullptr);
    items.RemoveItems(0, 2);
    items.SetCount(0);
    // The counts 3, 1, 1 and 0 show that each item is released only after the array has already
    // dropped it.
    EXPECT_EQ(seen, (std::vector<int>{3, 1, 1, 0}));
}

TEST(RCPtrArray, StoringAnUnshareableObjectStoresACopy)
{
    // The array stores a copy of an unshareable object, so locked keeps its single reference.
    RCPtr<LIBuffer> locked = LStringBuffer::Create(4);
    locked->SetUnshareable(true);
    RCPtrArray<LIBuffer, 1, 0> buffers;
    buffers.AddItem(locked);
    ASSERT_EQ(buffers.GetCount(), 1);
    EXPECT_NE(buffers[0].Get(), locked.Get());
    EXPECT_EQ(locked->GetRefCount(), 1);
}

TEST(RCPtrArray, TheReadOnlyViewSharesTheItems)
{
    Items items;
    items.AddItem(Make(5));
    // The read-only view is the same object that GetConstArray returns.
    const ConstItems& view = items;
    ASSERT_EQ(view.GetCount(), 1);
    EXPECT_EQ(view[0].Get(), items[0].Get());
    EXPECT_EQ(&items.GetConstArray(), &view);
}

TEST(LRCPtrArray, OneListSharedByItsHolders)
{
    int deaths = 0;
    // Create returns the list with a count of 1. Its item dies only when the last holder drops the
    // list.
    RCPtr<LRCPtrArray<LArrayTestItem, 1, 0>> list = LRCPtrArray<LArrayTestItem, 1, 0>::Create();
    EXPECT_EQ(list->GetRefCount(), 1);
    list->AddItem(Make(1, &deaths));
    RCPtr<LRCPtrArray<LArrayTestItem, 1, 0>> other = list;
    EXPECT_EQ(other->GetCount(), 1);
    list = nullptr;
    EXPECT_EQ(deaths, 0);
    other = nullptr;
    EXPECT_EQ(deaths, 1);
}

using Text = StringT<wchar_t, char>;
// LPair takes its text from this function, which returns the key unchanged.
Text SameText(const Text& key) { return key; }

TEST(Pair, CopiesTakeReferencesOnCountedValues)
{
    Ptr item = Make(1);
    // item, pair and copy each hold a reference, making 3.
    Pair<Text, Ptr> pair{L"one", item};
    Pair<Text, Ptr> copy = pair;
    EXPECT_EQ(item->GetRefCount(), 3);
    EXPECT_TRUE(copy.key == L"one");
}

TEST(LPair, ItsTextIsItsKeys)
{
    auto entry = LPair<Text, int, SameText>::Create(L"alpha", 3);
    EXPECT_TRUE(entry->ToString() == L"alpha");
    EXPECT_EQ(entry->value, 3);
    EXPECT_EQ(entry->GetRefCount(), 1);
}

}
}
