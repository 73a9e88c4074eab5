/*
 * Keeps an area as a singly linked list of rectangles that do not overlap, with every node taken
 * from and returned to LRegionNodePool. Adding a rectangle first subtracts it from each node it
 * overlaps, so the list stays disjoint. SubtractRect cuts each overlapping node into at most four
 * outer pieces, pushes them at the head and detaches the covered middle. It either frees that
 * middle or collects it, and IntersectWith keeps exactly those collected middles. Optimize
 * rebuilds the list as merged horizontal bands, and Clear, which the destructor also calls,
 * returns every node.
 */
#include "QNFramework/Renderer/Region.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace QN {

namespace {

using RectNode = LRegion::RectNode;

// An empty or inverted `b` overlaps nothing, whatever its edges straddle.
bool Overlaps(const RectNode& a, const RegionEdges& b)
{
    // The comparisons are strict, so rectangles that only share an edge, such as a.right 10 and
    // b.left 10, do not overlap.
    return b.left < b.right && b.top < b.bottom && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

// Callers that build the list in order pass nullptr here and link the tail themselves.
RectNode* NewNode(const RegionEdges& r, RectNode* next)
{
    RectNode* node = LRegionNodePool::Instance().Allocate();
    *node = RectNode{r.left, r.top, r.right, r.bottom, next};
    return node;
}

}

// The self check matters because Clear would otherwise free the very list that CopyInOrder is
// about to read.
LRegion& LRegion::operator=(const LRegion& other)
{
    if (this != &other) {
        Clear();
        CopyInOrder(other);
    }
    return *this;
}

// Appending through a tail pointer keeps the source order, which Push would reverse. The callers
// shown here run it only on an empty list: from the copy constructor, or after Clear.
void LRegion::CopyInOrder(const LRegion& other)
{
    RectNode** tail = &mHead;
    for (const RectNode* n = other.mHead; n; n = n->next) {
        *tail = NewNode({n->left, n->top, n->right, n->bottom}, nullptr);
        tail = &(*tail)->next;
    }
}

void LRegion::FreeList(RectNode* head)
{
    while (head) {
        // The link is read before Free, because the node belongs to the pool again once Free
        // returns.
        RectNode* next = head->next;
        LRegionNodePool::Instance().Free(head);
        head = next;
    }
}

void LRegion::Clear()
{
    FreeList(mHead);
    // Resetting mHead keeps the destructor and later calls from walking nodes that were freed.
    mHead = nullptr;
}

void LRegion::Push(const RegionEdges& rect)
{
    mHead = NewNode(rect, mHead);
}

void LRegion::AddRect(const RegionEdges& rect)
{
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    // Subtracting first keeps the list disjoint. Adding (0,0,10,10) to a region holding
    // (5,0,15,10) trims that node to (10,0,15,10) and frees its covered part (5,0,10,10), then
    // pushes the new rectangle.
    SubtractRect(rect);
    Push(rect);
}

bool LRegion::GetBounds(RegionEdges& out) const
{
    out = RegionEdges{};
    if (!mHead)
        return false;
    // Starting from the extremes lets the first node set all four edges.
    out = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const RectNode* n = mHead; n; n = n->next) {
        out.left = std::min(out.left, n->left);
        out.top = std::min(out.top, n->top);
        out.right = std::max(out.right, n->right);
        out.bottom = std::max(out.bottom, n->bottom);
    }
    return true;
}

void LRegion::GetRects(IArray<RectT<int>>& out) const
{
    // Edges far apart give a size past the int range: it stops at INT_MAX.
    auto span = [](int from, int to) { return int(std::min<long long>((long long)to - from, INT_MAX)); };
    // The array is emptied first, so it ends up holding only this region's rectangles.
    out.SetCount(0);
    for (const RectNode* n = mHead; n; n = n->next)
        out.AddItem(RectT<int>(n->left, n->top, span(n->left, n->right), span(n->top, n->bottom)));
}

int LRegion::GetCount() const
{
    int count = 0;
    for (const RectNode* n = mHead; n; n = n->next)
        ++count;
    return count;
}

void LRegion::SubtractRect(const RegionEdges& r, RectNode** removed)
{
    // link points at the pointer that holds the current node, so an overlapping node can be
    // spliced out in place.
    RectNode** link = &mHead;
    while (RectNode* q = *link) {
        if (!Overlaps(*q, r)) {
            link = &q->next;
            continue;
        }
        // Pieces go to the head; while q was the head, the first piece becomes its predecessor.
        auto cut = [&](const RegionEdges& piece) {
            Push(piece);
            if (link == &mHead)
                link = &mHead->next;
        };
        // The top and bottom pieces take q's full width, and the side pieces take only the band
        // left between them, so no two pieces overlap. For q (0,0,10,10) and r (2,2,5,5) the
        // pieces are (0,0,10,2), (0,5,10,10), (0,2,2,5) and (5,2,10,5), and q shrinks to
        // (2,2,5,5).
        if (q->top < r.top) {
            cut({q->left, q->top, q->right, r.top});
            q->top = r.top;
        }
        if (r.bottom < q->bottom) {
            cut({q->left, r.bottom, q->right, q->bottom});
            q->bottom = r.bottom;
        }
        if (q->left < r.left) {
            cut({q->left, q->top, r.left, q->bottom});
            q->left = r.left;
        }
        if (r.right < q->right) {
            cut({r.right, q->top, q->right, q->bottom});
            q->right = r.right;
        }
        *link = q->next;
        if (removed) {
            q->next = *removed;
            *removed = q;
        } else {
            LRegionNodePool::Instance().Free(q);
        }
    }
}

void LRegion::SplitByRegion(const LRegion& other, RectNode** removed)
{
    // When removed is given, it collects the parts of this region that lie inside other.
    for (const RectNode* n = other.mHead; n; n = n->next)
        SubtractRect({n->left, n->top, n->right, n->bottom}, removed);
}

void LRegion::IntersectWith(const LRegion& other)
{
    RectNode* inside = nullptr;
    // The early return for self matters because the region is its own intersection, and splitting
    // it by itself would change the list it is walking.
    if (&other == this) {
        return;
    }
    SplitByRegion(other, &inside);
    Clear();
    // The collected pieces are exactly the area inside other; everything else has just been freed.
    mHead = inside;
}

void LRegion::Offset(int dx, int dy)
{
    // A zero offset skips the walk entirely.
    if (dx == 0 && dy == 0)
        return;
    for (RectNode* n = mHead; n; n = n->next) {
        n->left = SaturatingAdd(n->left, dx);
        n->right = SaturatingAdd(n->right, dx);
        n->top = SaturatingAdd(n->top, dy);
        n->bottom = SaturatingAdd(n->bottom, dy);
    }
}

void LRegion::AppendCopy(const LRegion& other)
{
    // Nothing is subtracted here, so the result may overlap. Push also puts the copies at the head
    // in reverse order.
    for (const RectNode* n = other.mHead; n; n = n->next)
        Push({n->left, n->top, n->right, n->bottom});
}

bool LRegion::IntersectsRect(const RegionEdges& rect) const
{
    for (const RectNode* n = mHead; n; n = n->next) {
        if (Overlaps(*n, rect))
            return true;
    }
    return false;
}

bool LRegion::IntersectsRectF(const RectT<double>& rect, const PointT<double>& offset) const
{
    constexpr double kEmpty = 2.220446049250313e-16;
    // The shifted rectangle is clamped at 0 and at the upper bound. Any side at or below kEmpty
    // counts as empty and meets nothing.
    const double left = std::max(rect.x + offset.x, 0.0);
    const double top = std::max(rect.y + offset.y, 0.0);
    const double right = std::min(rect.x + offset.x + rect.width, 2147483647.0);
    const double bottom = std::min(rect.y + offset.y + rect.height, 2147483647.0);
    if (!(right - left > kEmpty) || !(bottom - top > kEmpty))
        return false;
    return IntersectsRect({RoundToInt(left), RoundToInt(top), RoundToInt(right), RoundToInt(bottom)});
}

// Cuts the area into bands at every distinct top and bottom, merges touching pieces within a
// band, then lets each piece grow down through the bands below that carry the same span.
void LRegion::Optimize()
{
    // With zero or one node there is nothing to merge.
    if (!mHead || !mHead->next)
        return;
    std::vector<RegionEdges> rects;
    std::vector<int> edges;
    for (const RectNode* n = mHead; n; n = n->next) {
        rects.push_back({n->left, n->top, n->right, n->bottom});
        edges.push_back(n->top);
        edges.push_back(n->bottom);
    }
    // The unique sorted edges mark the band boundaries. Rectangles (0,0,10,5) and (0,5,10,10) give
    // the edges 0, 5 and 10, and so the bands [0,5) and [5,10).
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<RegionEdges> done;    // finished pieces
    std::vector<RegionEdges> open;    // pieces that reach the current band's top
    std::vector<std::pair<int, int>> spans;
    for (std::size_t b = 0; b + 1 < edges.size(); ++b) {
        const int top = edges[b];
        const int bottom = edges[b + 1];
        spans.clear();
        for (const RegionEdges& r : rects) {
            // Every top and bottom is itself an edge, so each rectangle either covers a band
            // completely or misses it.
            if (r.top <= top && r.bottom >= bottom)
                spans.emplace_back(r.left, r.right);
        }
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<int, int>> merged;
        for (const auto& s : spans) {
            // Spans merge only when they touch, where one's right equals the next one's left.
            if (!merged.empty() && merged.back().second == s.first)
                merged.back().second = s.second;
            else
                merged.push_back(s);
        }
        std::vector<RegionEdges> next;
        for (const auto& s : merged) {
            // A piece grows only when its left and right match and it ended at this band's top. In
            // the example, (0,0,10,5) grows to (0,0,10,10), so the two nodes become one.
            auto same = std::find_if(open.begin(), open.end(), [&](const RegionEdges& o) {
                return o.left == s.first && o.right == s.second && o.bottom == top;
            });
            if (same != open.end()) {
                RegionEdges grown = *same;
                grown.bottom = bottom;
                open.erase(same);
                next.push_back(grown);
            } else {
                next.push_back({s.first, top, s.second, bottom});
            }
        }
        // Open pieces that nothing continued are finished.
        done.insert(done.end(), open.begin(), open.end());
        open = std::move(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    // Sorting gives top-to-bottom, then left-to-right order, and rebuilding through a tail pointer
    // keeps that order in the list.
    std::stable_sort(done.begin(), done.end(), [](const RegionEdges& a, const RegionEdges& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });

    Clear();
    RectNode** tail = &mHead;
    for (const RegionEdges& r : done) {
        *tail = NewNode(r, nullptr);
        tail = &(*tail)->next;
    }
}

}
