#pragma once
// LRegion: an area made of integer rectangles that never overlap (invalidation, clipping,
// presentation). Its list nodes come from one process-wide pool guarded by a lock.
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Storage/IArray.h"

namespace QN {

class LRegion {
public:
    // Right and bottom are exclusive.
    struct RectNode {
        int left;
        int top;
        int right;
        int bottom;
        RectNode* next;
    };

    LRegion() = default;
    LRegion(const LRegion& other) { CopyInOrder(other); }
    LRegion& operator=(const LRegion& other);
    ~LRegion() { Clear(); }

    // Removes the rectangle's area first, then pushes it at the head; empty ones are ignored.
    void AddRect(const RegionEdges& rect);
    void AddRect(int left, int top, int right, int bottom) { AddRect(RegionEdges{left, top, right, bottom}); }
    // A layout rectangle (x, y, width, height) rounded to whole pixels.
    void AddRectF(const RectT<double>& rect) { AddRect(ToRegionEdges(rect)); }
    void Clear();

    // false with (0, 0, 0, 0) when empty.
    bool GetBounds(RegionEdges& out) const;
    // Empties `out`, then every rectangle in list order as (x, y, width, height).
    void GetRects(IArray<RectT<int>>& out) const;
    int GetCount() const;
    bool IsEmpty() const { return mHead == nullptr; }
    const RectNode* GetHead() const { return mHead; }

    void IntersectWith(const LRegion& other);
    void Offset(int dx, int dy);
    // Rewrites the area as bands of merged rectangles, top to bottom, left to right.
    void Optimize();
    // Pushes copies at the head without removing overlaps.
    void AppendCopy(const LRegion& other);

    // The overlapping pieces go to `removed` (pushed at its head) when given, else back to the pool.
    // An empty or inverted rectangle takes nothing away.
    void SubtractRect(const RegionEdges& rect, RectNode** removed = nullptr);
    void SplitByRegion(const LRegion& other, RectNode** removed = nullptr);

    // Touching edges do not overlap; an empty or inverted rectangle meets nothing.
    bool IntersectsRect(const RegionEdges& rect) const;
    bool IntersectsRectF(const RectT<double>& rect, const PointT<double>& offset) const;

    // Returns every node of a detached list to the pool.
    static void FreeList(RectNode* head);

private:
    void Push(const RegionEdges& rect);
    void CopyInOrder(const LRegion& other);

    RectNode* mHead = nullptr;
};

// The process-wide node pool: 512 nodes with a ring of free slot indices; the heap serves
// when it is exhausted. Every call takes the pool's lock.
class LRegionNodePool {
public:
    static constexpr int kCapacity = 512;

    static LRegionNodePool& Instance();

    LRegion::RectNode* Allocate();
    void Free(LRegion::RectNode* node);

    // Read under the lock; for tests and diagnostics.
    int GetFreeCount() const;
    int GetInUseCount() const;
    int GetHighWaterMark() const;
    bool IsPoolNode(const LRegion::RectNode* node) const;

private:
    LRegionNodePool() = default;
    struct Impl;
    Impl* mImpl = nullptr;
};

}
