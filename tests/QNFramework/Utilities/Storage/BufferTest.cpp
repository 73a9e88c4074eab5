/*
 * Tests BufferT's growth and shrink rules, that SetSize keeps content while Allocate resets, the
 * range checks of Fill and Fill16, and LBufferT's CopyRange and Unshare. As the expectations show,
 * Buffer4 rounds capacity up to multiples of 4 with no extra slack. Buffer1 rounds to single bytes
 * and keeps up to 128 spare bytes before it shrinks.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "QNFramework/Utilities/Storage/Buffer.h"

namespace QN {
namespace {

using Buffer4 = BufferT<4, 0, 8, char*, GetSystemAllocator>;
using Buffer1 = BufferT<1, 128, 8, char*, GetSystemAllocator>;

TEST(BufferT, GrowsToTheRoundedSizeAndShrinksOnlyPastTheSlack)
{
    Buffer4 b;
    // SetSize(10) on Buffer4 reserves 12 bytes, the next multiple of 4.
    EXPECT_EQ(b.SetSize(10), 10);
    EXPECT_EQ(b.GetCapacity(), 12);
    void* block = b.GetData();
    b.SetSize(12);
    EXPECT_EQ(b.GetCapacity(), 12);
    EXPECT_EQ(b.GetData(), block);
    b.SetSize(8);
    EXPECT_EQ(b.GetCapacity(), 8);  // 4 spare bytes are more than 3

    // With 128 bytes of slack, going from 200 to 100 leaves 100 spare bytes, so the block stays.
    // Going to 50 leaves 150 spare bytes, so the block is cut to 50.
    Buffer1 s(200);
    s.SetSize(100);
    EXPECT_EQ(s.GetCapacity(), 200);
    s.SetSize(50);
    EXPECT_EQ(s.GetCapacity(), 50);
}

TEST(BufferT, SetSizeKeepsContentAllocateDoesNot)
{
    Buffer1 b(4);
    std::memcpy(b.Data(), "abcd", 4);
    b.SetSize(300);
    EXPECT_EQ(std::memcmp(b.Data(), "abcd", 4), 0);
    b.SetSize(2);
    EXPECT_EQ(std::memcmp(b.Data(), "ab", 2), 0);
    // Allocate(0) drops the block instead of keeping it, which leaves a null data pointer and zero
    // capacity. A negative size then gives 0.
    EXPECT_EQ(b.Allocate(0), 0);
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetCapacity(), 0);
    EXPECT_EQ(b.SetSize(-1), 0);
}

TEST(BufferT, FillChecksItsRange)
{
    struct Case {
        int offset, count;
        QNRESULT result;
        const char* after;
    } cases[] = {
        {4, -1, S_OK, "abcd\0\0\0\0"},
        {6, 4, E_INVALIDARG, "abcdefgh"},
        {8, -1, S_OK, "abcdefgh"},
        {9, -1, E_INVALIDARG, "abcdefgh"},
        {-1, 1, E_INVALIDARG, "abcdefgh"},
        {2, 2, S_OK, "ab\0\0efgh"},
    };
    // Each case starts from a fresh 8-byte "abcdefgh". A count of -1 fills up to the end, and an
    // offset equal to the size is an empty fill that succeeds. A range past the end or a negative
    // offset fails and leaves the content untouched.
    for (const auto& c : cases) {
        Buffer1 b(8);
        std::memcpy(b.Data(), "abcdefgh", 8);
        EXPECT_EQ(b.Fill(0, c.offset, c.count), c.result) << c.offset << "," << c.count;
        EXPECT_EQ(std::memcmp(b.Data(), c.after, 8), 0) << c.offset << "," << c.count;
    }
    Buffer1 b(7);
    std::memset(b.Data(), 0, 7);
    EXPECT_EQ(b.Fill16(0x4241, 1, -1), S_OK);  // (7 - 1) / 2 = 3 units
    EXPECT_EQ(std::memcmp(b.Data(), "\0ABABAB", 7), 0);
    // Offset 2 plus 3 units of 2 bytes would end at byte 8, past the 7-byte buffer.
    EXPECT_EQ(b.Fill16(0x4241, 2, 3), E_INVALIDARG);
}

TEST(LBufferT, CopyRangeAndCreateCopy)
{
    RCPtr<LIBuffer> b = LStringBuffer::Create(3);
    std::memcpy(b->GetData(), "xyz", 3);
    // The first argument acts as the size and the second as the offset. Size 4 from offset 2
    // copies "z" and pads with zeros, and an offset past the end still gives a buffer of the asked
    // size.
    RCPtr<LIBuffer> range = b->CopyRange(4, 2);
    ASSERT_EQ(range->GetSize(), 4);
    EXPECT_EQ(std::memcmp(range->GetData(), "z\0\0\0", 4), 0);
    EXPECT_EQ(b->CopyRange(2, 5)->GetSize(), 2);

    RCPtr<LIBuffer> other = b;
    // Both b and other hold the object, so Unshare gives other its own copy and b's count drops
    // back to 1.
    other.Unshare();
    ASSERT_NE(other.Get(), b.Get());
    EXPECT_EQ(other->GetSize(), 3);
    EXPECT_EQ(std::memcmp(other->GetData(), "xyz", 3), 0);
    EXPECT_EQ(b->GetRefCount(), 1);
}

}
}
