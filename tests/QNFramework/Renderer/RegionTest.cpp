/*
 * Exercises LRegion, a region held as a singly linked list of rectangle nodes, and
 * LRegionNodePool, the shared pool those nodes come from. The helpers flatten a region into its
 * list order, build one by adding rectangles one at a time, and sum the areas of its pieces. The
 * region tests compare exact list order because AddRect and the set operations decide where pieces
 * land in the list. The pool tests drain the pool and then check that the in-use and free counts
 * return to their starting values.
 */
#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

#include "QNFramework/Renderer/Region.h"
#include "QNFramework/Utilities/Storage/Array.h"

using namespace QN;

namespace {

using Edges = std::vector<RegionEdges>;

// Follows next from the head, so the result keeps the list order that the expected vectors spell
// out.
Edges ListOf(const LRegion& region)
{
    Edges out;
    for (const LRegion::RectNode* n = region.GetHead(); n; n = n->next)
        out.push_back({n->left, n->top, n->right, n->bottom});
    return out;
}

LRegion Make(const Edges& rects)
{
    LRegion region;
    for (const RegionEdges& r : rects)
        region.AddRect(r);
    return region;
}

// Uses long long so that wide rectangles cannot overflow int. The sum equals the covered area only
// while pieces do not overlap, which is what lets the Optimize test compare before and after.
long long Area(const LRegion& region)
{
    long long area = 0;
    for (const RegionEdges& r : ListOf(region))
        area += (long long)(r.right - r.left) * (r.bottom - r.top);
    return area;
}

}

TEST(Region, AddRectSubtractsFirstAndPushesAtTheHead)
{
    struct Case {
        Edges added;
        Edges expected; // list order
    } cases[] = {
        {{{0, 0, 10, 10}, {5, 5, 15, 15}}, {{5, 5, 15, 15}, {0, 5, 5, 10}, {0, 0, 10, 5}}},
        {{{0, 0, 10, 10}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {{{0, 0, 10, 10}, {0, 0, 0, 10}}, {{0, 0, 10, 10}}},
        {{{0, 0, 10, 10}, {10, 0, 20, 10}}, {{10, 0, 20, 10}, {0, 0, 10, 10}}},
        // A hole in the middle: pieces top, bottom, left, right.
        {{{0, 0, 9, 9}, {3, 3, 6, 6}}, {{3, 3, 6, 6}, {6, 3, 9, 6}, {0, 3, 3, 6}, {0, 6, 9, 9}, {0, 0, 9, 3}}},
        {{{5, 5, 5, 9}, {1, 1, 0, 3}}, {}},
    };
    // In the first case the older rectangle loses the part the new one covers: its top band
    // {0,0,10,5} and its left piece {0,5,5,10} stay, and the new rectangle goes in front. The
    // empty and inverted rectangles in the last two cases add nothing.
    for (const Case& c : cases) {
        LRegion region = Make(c.added);
        EXPECT_EQ(ListOf(region), c.expected);
    }
}

TEST(Region, SubtractAndIntersect)
{
    LRegion a = Make({{0, 0, 10, 10}});
    // The pieces cut away are handed back through removed, and the caller frees them with
    // FreeList.
    LRegion::RectNode* removed = nullptr;
    a.SubtractRect({5, 0, 20, 10}, &removed);
    EXPECT_EQ(ListOf(a), (Edges{{0, 0, 5, 10}}));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->left, 5);
    EXPECT_EQ(removed->right, 10);
    LRegion::FreeList(removed);

    LRegion b = Make({{0, 0, 10, 10}, {20, 0, 30, 10}});
    b.IntersectWith(Make({{5, 5, 25, 8}}));
    // {5,5,25,8} clips the first rectangle to {5,5,10,8} and the second to {20,5,25,8}, each 5
    // wide by 3 tall.
    EXPECT_EQ(Area(b), 5 * 3 + 5 * 3);
    RegionEdges bounds;
    EXPECT_TRUE(b.GetBounds(bounds));
    EXPECT_EQ(bounds, (RegionEdges{5, 5, 25, 8}));

    LRegion c = Make({{0, 0, 10, 10}});
    // Only what the other region does not cover is kept: the top half and the bottom-left quarter
    // are gone, leaving {5,5,10,10}.
    c.SplitByRegion(Make({{0, 0, 10, 5}, {0, 5, 5, 10}}));
    EXPECT_EQ(ListOf(c), (Edges{{5, 5, 10, 10}}));

    // An empty or inverted rectangle takes nothing away. An inverted one used to cut the region
    // into pieces that overlapped: (0, 0)-(20, 10) less (10, 0)-(5, 10) became (0, 0)-(10, 10)
    // and (5, 0)-(20, 10).
    for (const RegionEdges& nothing : {RegionEdges{10, 0, 5, 10}, RegionEdges{0, 8, 20, 2}, RegionEdges{10, 0, 10, 10}}) {
        LRegion d = Make({{0, 0, 20, 10}});
        LRegion::RectNode* taken = nullptr;
        d.SubtractRect(nothing, &taken);
        EXPECT_EQ(ListOf(d), (Edges{{0, 0, 20, 10}})) << nothing.left << "," << nothing.top;
        EXPECT_EQ(taken, nullptr);
        LRegion::FreeList(taken);
    }
}

TEST(Region, BoundsRectsCountOffsetAndCopies)
{
    LRegion empty;
    RegionEdges bounds{1, 1, 1, 1};
    // An empty region reports false and resets bounds to its default value.
    EXPECT_FALSE(empty.GetBounds(bounds));
    EXPECT_EQ(bounds, RegionEdges{});

    LRegion region = Make({{0, 0, 10, 10}, {20, 20, 30, 25}});
    // The shift turns {0,0,10,10} into {2,-1,12,9} and {20,20,30,25} into {22,19,32,24}. GetRects
    // gives x, y, width and height in list order, so the rectangle added last comes first. The
    // count of 2 shows that the item placed in rects beforehand was replaced.
    region.Offset(2, -1);
    Array<RectT<int>> rects;
    rects.AddItem({9, 9, 9, 9});
    region.GetRects(rects);
    ASSERT_EQ(rects.GetCount(), 2);
    EXPECT_EQ(*rects.GetAt(0), RectT<int>(22, 19, 10, 5));
    EXPECT_EQ(*rects.GetAt(1), RectT<int>(2, -1, 10, 10));
    EXPECT_EQ(region.GetCount(), 2);

    LRegion copy(region);
    EXPECT_EQ(ListOf(copy), ListOf(region));
    LRegion appended;
    appended.AppendCopy(region);
    EXPECT_EQ(appended.GetCount(), 2);
}

// A rectangle wider or taller than an int can count comes back as wide as an int allows.
TEST(Region, RectsPastTheIntRangeSaturate)
{
    // The width INT_MAX - INT_MIN and the height 3000000000 both exceed int, so each comes back as
    // INT_MAX.
    const LRegion region = Make({{INT_MIN, -1500000000, INT_MAX, 1500000000}});
    Array<RectT<int>> rects;
    region.GetRects(rects);
    ASSERT_EQ(rects.GetCount(), 1);
    EXPECT_EQ(*rects.GetAt(0), RectT<int>(INT_MIN, -1500000000, INT_MAX, INT_MAX));
}

TEST(Region, IntersectsTouchingEdgesDoNotOverlap)
{
    const LRegion region = Make({{10, 10, 20, 20}});
    struct Case {
        RegionEdges rect;
        bool expected;
    } cases[] = {
        {{20, 10, 30, 20}, false}, // on the right edge
        {{0, 10, 10, 20}, false},  // on the left edge
        {{10, 0, 20, 10}, false},  // on the top edge
        {{10, 20, 20, 30}, false}, // on the bottom edge
        {{0, 0, 10, 10}, false},   // at a corner
        {{9, 10, 10, 20}, false},  // a sliver left of the left edge
        {{9, 9, 11, 11}, true},    // one pixel across the corner
        {{19, 19, 30, 30}, true},
        {{0, 0, 100, 100}, true},
        {{18, 0, 12, 30}, false}, // inverted: empty, though its edges straddle the region's
        {{0, 18, 30, 12}, false},
    };
    // Right and bottom are exclusive, so rectangles that only share an edge or a corner have no
    // pixel in common.
    for (const Case& c : cases)
        EXPECT_EQ(region.IntersectsRect(c.rect), c.expected)
            << c.rect.left << "," << c.rect.top << " to " << c.rect.right << "," << c.rect.bottom;

    struct CaseF {
        RectT<double> rect;
        PointT<double> offset;
        bool expected;
    } floats[] = {
        {{12, 12, 2, 2}, {0, 0}, true},
        {{12, 12, 2, 2}, {-100, 0}, false},  // moved fully left of 0
        {{12, 12, 1e-17, 2}, {0, 0}, false}, // empty width
        {{0, 0, 10.4, 10.4}, {0, 0}, false}, // rounds to a touching edge
        {{0, 0, 10.5, 10.5}, {0, 0}, true},
    };
    // In the touching case, 10.4 rounds to 10, which is the region's left edge. 10.5 rounds to 11,
    // which reaches one pixel into the region.
    for (const CaseF& c : floats)
        EXPECT_EQ(region.IntersectsRectF(c.rect, c.offset), c.expected) << c.rect.width;
}

TEST(Region, OptimizeMergesBandsWithoutChangingTheArea)
{
    struct Case {
        Edges added;
        Edges expected;
    } cases[] = {
        {{{0, 0, 5, 10}, {5, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {{{0, 0, 10, 5}, {0, 5, 10, 10}}, {{0, 0, 10, 10}}},
        {{{0, 0, 10, 10}, {5, 5, 15, 15}}, {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
        {{{0, 0, 2, 2}, {5, 0, 7, 2}}, {{0, 0, 2, 2}, {5, 0, 7, 2}}},
    };
    for (const Case& c : cases) {
        LRegion region = Make(c.added);
        const long long area = Area(region);
        // In the third case the overlapping pair is rebuilt as three horizontal bands: y 0 to 5, 5
        // to 10 and 10 to 15.
        region.Optimize();
        EXPECT_EQ(ListOf(region), c.expected);
        EXPECT_EQ(Area(region), area);
    }
}

TEST(RegionNodePool, The513thNodeComesFromTheHeapAndGoesBack)
{
    LRegionNodePool& pool = LRegionNodePool::Instance();
    // Building and clearing a region first makes sure the pool exists and has its nodes back
    // before inUse is taken as the baseline.
    LRegion warm = Make({{0, 0, 1, 1}});
    warm.Clear();
    const int inUse = pool.GetInUseCount();
    std::vector<LRegion::RectNode*> nodes;
    while (pool.GetFreeCount() > 0)
        nodes.push_back(pool.Allocate());
    for (LRegion::RectNode* n : nodes)
        EXPECT_TRUE(pool.IsPoolNode(n));
    // With the free ring empty, the node comes from the heap and starts zeroed, with no next.
    LRegion::RectNode* extra = pool.Allocate();
    EXPECT_FALSE(pool.IsPoolNode(extra));
    EXPECT_EQ(extra->left | extra->top | extra->right | extra->bottom, 0);
    EXPECT_EQ(extra->next, nullptr);
    // At this point the pool's kCapacity nodes and the extra heap node are all live together.
    EXPECT_GE(pool.GetHighWaterMark(), LRegionNodePool::kCapacity + 1);

    pool.Free(extra); // to the heap, not into the ring (ASan would report a bad free otherwise)
    EXPECT_EQ(pool.GetFreeCount(), 0);
    for (LRegion::RectNode* n : nodes)
        pool.Free(n);
    EXPECT_EQ(pool.GetFreeCount(), LRegionNodePool::kCapacity);
    EXPECT_EQ(pool.GetInUseCount(), inUse);
}

TEST(RegionNodePool, RegionsOnSeveralThreadsShareThePool)
{
    LRegionNodePool& pool = LRegionNodePool::Instance();
    LRegion warm = Make({{0, 0, 1, 1}});
    warm.Clear();
    const int inUse = pool.GetInUseCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int round = 0; round < 200; ++round) {
                LRegion region;
                for (int i = 0; i < 40; ++i) // up to 4 x 160 nodes: the heap takes the overflow
                    region.AddRect(i * 3, t, i * 3 + 2 + round % 3, t + 5);
                region.Optimize();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Once every thread has joined, every region has been destroyed, so all pool nodes must be
    // back in the ring.
    EXPECT_EQ(pool.GetInUseCount(), inUse);
    EXPECT_EQ(pool.GetFreeCount(), LRegionNodePool::kCapacity);
}
