// Drawing, invalidation and the look operations of LControl.
#include "QNFramework/ControlBase/Control.h"

#include <algorithm>
#include <cmath>

#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Renderer/AutoClip.h"
#include "QNFramework/Renderer/RenderContextInfo.h"
#include "QNFramework/Renderer/Renderer.h"

namespace QN {

namespace {

// Double machine epsilon; a width or height at or below it counts as empty.
constexpr double kEmpty = 2.220446049250313e-16;

bool HasArea(const RectT<double>& r)
{
    return r.width > kEmpty && r.height > kEmpty;
}

// Larger left and top, smaller right and bottom; the size may come out negative.
RectT<double> Meet(const RectT<double>& a, const RectT<double>& b)
{
    // Example: (0, 0, 100, 100) and (80, 90, 50, 50) give (80, 90, 20, 10); rectangles that do not
    // meet give a zero or negative size.
    const double left = std::max(a.x, b.x);
    const double top = std::max(a.y, b.y);
    return {left, top, std::min(a.x + a.width, b.x + b.width) - left, std::min(a.y + a.height, b.y + b.height) - top};
}

bool Overlaps(const RectT<double>& a, const RectT<double>& b)
{
    // Strict tests: rectangles that only touch at an edge do not overlap.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

const RenderState& CurrentState(const LRenderer& renderer)
{
    // Outside a render pass a default-constructed state is returned.
    static const RenderState outsideAPass;
    const LRenderContextInfo* context = renderer.GetCurrentContext();
    return context ? context->state : outsideAPass;
}

void MultiplyFactor(LRenderer& renderer, float by)
{
    // Not restored here. Draw calls this after opening its NestedClip, so the factor lasts while
    // that clip's state is pushed.
    if (LRenderContextInfo* context = renderer.GetCurrentContext())
        context->state.factor *= by;
}

// A look's opacity for one scope. Only the factor changes, so it is restored by hand: a full
// state push and pop would reset the target's clip twice per look and control.
class OpacityScope {
public:
    OpacityScope(LRenderer& renderer, float opacity) : mContext(renderer.GetCurrentContext())
    {
        if (mContext) {
            mSaved = mContext->state.factor;
            // Nested scopes multiply: a 0.5 control factor with a look opacity of 0.5 draws at
            // 0.25.
            mContext->state.factor *= opacity;
        }
    }
    ~OpacityScope()
    {
        if (mContext)
            mContext->state.factor = mSaved;
    }
    OpacityScope(const OpacityScope&) = delete;
    OpacityScope& operator=(const OpacityScope&) = delete;

private:
    LRenderContextInfo* mContext;
    float mSaved = 1.0f;
};

// A nested clip for one scope, pushed as CAutoClip pushes it but holding no reference of its
// own: the draw's caller holds the renderer throughout, and a tree opens several per control.
class NestedClip {
public:
    NestedClip(LRenderer& renderer, const RectT<double>& area, const RectT<double>& clip) : mRenderer(renderer)
    {
        mRenderer.PushClip(area, clip, nullptr, true);
    }
    // Pops the state the constructor pushed; C++ scope order closes nested clips in reverse.
    ~NestedClip() { mRenderer.PopState(); }
    NestedClip(const NestedClip&) = delete;
    NestedClip& operator=(const NestedClip&) = delete;

private:
    LRenderer& mRenderer;
};

// A child may be listed once per shown look of every clipping ancestor; it is drawn once.
void AppendOnce(RCPtrArray<LControl, 1, 0>& list, LControl* control)
{
    // Linear search, so building the list costs time quadratic in its length.
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i)->Get() == control)
            return;
    list.AddItem(RCPtr<LControl>(control));
}

int DockedAxes(const LControl& control)
{
    const auto& layout = control.GetLayout();
    // 0, 1 or 2: the number of axes on which the layout is docked; no layout counts as 0.
    return layout ? int(layout->xIsDocked) + int(layout->yIsDocked) : 0;
}

}

bool LControl::IsShown() const
{
    return IsVisible() && mRect.width > 0 && mRect.height > 0;
}

// ---- drawing ----

QNRESULT LControl::Draw(const RCPtr<LRenderer>& renderer, const LRegion& dirty, RCPtrArray<LControl, 1, 0>& unclipped,
                        bool unclippedPass)
{
    // The unclipped pass must be given only non-clipping controls, and the normal pass only
    // clipping ones; any other pairing is E_INVALIDARG.
    if (!renderer || unclippedPass == ClipsToParent())
        return E_INVALIDARG;
    if (!IsShown())
        return S_OK;
    RCPtr<LControl> self(this);
    RectT<double> r = mRect;
    // The normal pass narrows to the ancestors' clip; the unclipped pass uses the whole rectangle.
    if (!unclippedPass)
        r = Meet(r, CurrentState(*renderer).clipRect);
    if (!HasArea(r)) {
        // Nothing of this control shows, but non-clipping descendants may still show outside it,
        // so they are listed for the window's unclipped pass.
        if (mUnclippedDescendants > 0)
            CollectUnclippedDescendants(unclipped, true, false, true);
        return S_OK;
    }
    // The area is snapped to whole units, and the clip stays the narrowed rectangle.
    const NestedClip scope(*renderer, mRect.ToIntRect().ToDoubleRect(), r);
    MultiplyFactor(*renderer, mOpacity);
    const RectT<double> own(0, 0, mRect.width, mRect.height);
    // The dirty region is tested against the control's own rectangle at the current origin.
    if (!dirty.IntersectsRectF(own, CurrentState(*renderer).origin)) {
        if (mUnclippedDescendants > 0)
            CollectUnclippedDescendants(unclipped, true, false, true);
        return S_OK;
    }
    // Opacities left over from a description with more looks show nothing.
    const int shownLooks = std::min(int(mLookOpacity.size()), mLooks.GetCount());
    // Parts and labels only draw: nothing they do can take a look away, so none is held.
    for (int i = 0; i < shownLooks; ++i) {
        LLook* look = mLooks.GetAt(i)->Get();
        if (!look || !(mLookOpacity[std::size_t(i)] > 0))
            continue;
        OpacityScope opacity(*renderer, mLookOpacity[std::size_t(i)]);
        look->DrawClientPart(*renderer, dirty);
    }
    for (int i = 0; i < shownLooks; ++i) {
        LLook* look = mLooks.GetAt(i)->Get();
        if (!look || !(mLookOpacity[std::size_t(i)] > 0))
            continue;
        OpacityScope opacity(*renderer, mLookOpacity[std::size_t(i)]);
        look->DrawNonClientParts(*renderer, dirty);
    }
    DrawPerDirtyRect(renderer, dirty, false);
    for (int i = 0; i < shownLooks; ++i) {
        if (!(mLookOpacity[std::size_t(i)] > 0))
            continue;
        OpacityScope opacity(*renderer, mLookOpacity[std::size_t(i)]);
        if (LLook* look = mLooks.GetAt(i)->Get()) {
            const PointT<double> offset = mLabelFollowsScroll ? mScrollOffset : PointT<double>();
            look->DrawLabelText(*renderer, dirty, offset.x, offset.y);
        }
        // Children are drawn under each shown look, with that look's opacity and client clip.
        if (mChildren.GetCount() > 0)
            DrawChildren(renderer, dirty, i, unclipped);
    }
    DrawPerDirtyRect(renderer, dirty, true);
    // Non-clipping children are listed for the window's separate pass rather than drawn here.
    for (int i = 0; i < mChildren.GetCount(); ++i) {
        LControl* child = mChildren.GetAt(i, ChildOrder::Drawing).Get();
        if (child->IsShown() && !child->ClipsToParent())
            AppendOnce(unclipped, child);
    }
    return S_OK;
}

void LControl::DrawPerDirtyRect(const RCPtr<LRenderer>& renderer, const LRegion& dirty, bool over)
{
    const RenderState& state = CurrentState(*renderer);
    const PointT<double> origin = state.origin;
    const RectT<double> own(0, 0, mRect.width, mRect.height);
    // Each dirty rectangle is moved into local coordinates by subtracting the origin, so PreDraw
    // or PostDraw runs once per visible piece under that piece's clip.
    for (const LRegion::RectNode* node = dirty.GetHead(); node; node = node->next) {
        const RectT<double> piece(node->left - origin.x, node->top - origin.y, double(node->right - node->left),
                                  double(node->bottom - node->top));
        const RectT<double> clip = Meet(piece, CurrentState(*renderer).clipRect);
        if (!HasArea(clip))
            continue;
        const NestedClip narrowed(*renderer, own, clip);
        if (over)
            PostDraw(renderer);
        else
            PreDraw(renderer);
    }
}

void LControl::DrawChildren(const RCPtr<LRenderer>& renderer, const LRegion& dirty, int lookIndex,
                            RCPtrArray<LControl, 1, 0>& unclipped)
{
    const int count = mChildren.GetCount();
    if (count == 0)
        return;
    RCPtr<LControl> self(this);
    int position = 0;
    // Phases 1 and 2: clipping children docked on no axis, then on one, under the client clip.
    for (int docked = 0; docked <= 1 && position < count; ++docked) {
        const int first = position;
        while (position < count) {
            LControl* child = mChildren.GetAt(position, ChildOrder::Drawing).Get();
            if (!child->ClipsToParent() || DockedAxes(*child) != docked)
                break;
            ++position;
        }
        if (first == position)
            continue;
        const ClipSpec spec = GetChildClipSpec(true, lookIndex);
        // A client clip that is empty or outside the current clip skips drawing, but non-clipping
        // descendants are still collected.
        const bool visible = HasArea(spec.clip) && Overlaps(spec.clip, CurrentState(*renderer).clipRect);
        if (visible) {
            CAutoClip scope(renderer, spec);
            // The count is checked again because drawing a child could change the list.
            for (int i = first; i < position && i < mChildren.GetCount(); ++i)
                RCPtr<LControl>(mChildren.GetAt(i, ChildOrder::Drawing))
                    ->Draw(renderer, dirty, unclipped, false);
        } else {
            for (int i = first; i < position && i < mChildren.GetCount(); ++i) {
                RCPtr<LControl> child = mChildren.GetAt(i, ChildOrder::Drawing);
                if (child->mUnclippedDescendants > 0)
                    child->CollectUnclippedDescendants(unclipped, true, false, true);
            }
        }
    }
    // Phase 3: children docked on both axes keep their place against scrolling.
    const int first = position;
    while (position < count) {
        LControl* child = mChildren.GetAt(position, ChildOrder::Drawing).Get();
        if (!child->ClipsToParent() || DockedAxes(*child) != 2)
            break;
        ++position;
    }
    if (first == position)
        return;
    // A translation-only spec with no clip rectangle of its own.
    CAutoClip scope(renderer, GetChildClipSpec(false, lookIndex));
    for (int i = first; i < position && i < mChildren.GetCount(); ++i)
        RCPtr<LControl>(mChildren.GetAt(i, ChildOrder::Drawing))->Draw(renderer, dirty, unclipped, false);
}

ClipSpec LControl::GetChildClipSpec(bool clip, int lookIndex) const
{
    RCPtr<LLook> look = GetLook(lookIndex);
    RectT<double> k(0, 0, mRect.width, mRect.height);
    if (look) {
        const RectT<int>& client = look->GetClientRect();
        // Without a look the whole control is used; either way the rectangle is snapped to whole
        // units below.
        k = RectT<double>(client.x, client.y, client.width, client.height).ToDoubleRect();
    }
    k = k.ToIntRect().ToDoubleRect();
    const PointT<double>& s = mScrollOffset;
    if (!clip)
        return ClipSpec::Translate({k.x - s.x, k.y - s.y});
    const RectT<double> lookClip =
        look ? RectT<double>(look->GetClientRect().x, look->GetClientRect().y, look->GetClientRect().width,
                             look->GetClientRect().height)
             : k;
    // The area starts at the client origin minus the scroll and grows by the scroll, so its far
    // edges stay at the client's. Example: client (5, 5, 100, 50) with scroll (0, 20) gives (5,
    // -15, 100, 70), ending at 55. The clip is the look's client rectangle without snapping.
    return ClipSpec({k.x - s.x, k.y - s.y, k.width + s.x, k.height + s.y}, lookClip, nullptr);
}

int LControl::CollectUnclippedDescendants(RCPtrArray<LControl, 1, 0>& list, bool skipHidden, bool addSelf,
                                          bool forDrawing)
{
    const int before = list.GetCount();
    const bool hidden = !IsShown();
    // A non-clipping control listed for drawing is appended once, and its subtree is left for its
    // own draw. Listed otherwise, it may appear twice and its children are still walked.
    if (!ClipsToParent()) {
        if (skipHidden && hidden)
            return 0;
        if (addSelf) {
            // A listed control lists its own non-clipping descendants when the window draws it.
            if (forDrawing) {
                AppendOnce(list, this);
                return list.GetCount() - before;
            }
            list.AddItem(RCPtr<LControl>(this));
        }
    } else if (hidden && skipHidden) {
        return 0;
    }
    for (int i = 0; i < mChildren.GetCount(); ++i)
        RCPtr<LControl>(mChildren.GetAt(i, ChildOrder::Drawing))
            ->CollectUnclippedDescendants(list, skipHidden, true, forDrawing);
    // Returns how many entries this call added.
    return list.GetCount() - before;
}

// ---- invalidation ----

QNRESULT LControl::Invalidate(const RectT<double>& rect, bool clip)
{
    PointT<double> position;
    GetPositionInRootWindow(position);
    // The local rectangle goes along too, so each clipping ancestor can narrow it in its own
    // coordinates.
    return InvalidateFromChild({position.x + rect.x, position.y + rect.y, rect.width, rect.height}, clip, rect);
}

QNRESULT LControl::InvalidateFromChild(const RectT<double>& inRoot, bool clip, RectT<double> local)
{
    // A hidden control at any level ends the request with S_FALSE and nothing is invalidated.
    if (!IsShown())
        return S_FALSE;
    if (clip && ClipsToParent()) {
        RectT<double> parentArea;
        GetParentArea(parentArea);
        local = Meet(local, parentArea);
        if (!HasArea(local))
            return S_FALSE;
    } else if (!ClipsToParent()) {
        // Above a non-clipping control no ancestor narrows the area, because that control draws
        // outside them.
        clip = false;
    }
    if (mParent) {
        PointT<double> offset;
        GetOffsetInParentClient(offset);
        local.x += offset.x;
        local.y += offset.y;
        return RCPtr<LControl>(mParent.Get())->InvalidateFromChild(inRoot, clip, local);
    }
    // Without a parent or root window nothing is invalidated, and the result is still S_OK.
    if (!mRootWindow)
        return S_OK;
    // The top control's own coordinates are moved into the window's before they narrow the
    // request; both agree only for a top control placed at the window's corner.
    local.x += mRect.x;
    local.y += mRect.y;
    // Example: a request (10, 10, 50, 50) narrowed to (0, 0, 30, 30) invalidates (10, 10, 20, 20).
    const RectT<double> rect = clip ? Meet(inRoot, local) : inRoot;
    RCPtr<LRootWindow>(mRootWindow.Get())->Invalidate(rect.ToIntRect());
    return S_OK;
}

// ---- looks ----

RCPtr<LLook> LControl::GetLook(int index) const
{
    // An index out of range falls back to the current look, then to the first non-null look, then
    // to null.
    if (index >= 0 && index < mLooks.GetCount())
        return *mLooks.GetAt(index);
    const int current = GetCurrentLookIndex();
    if (current >= 0)
        return *mLooks.GetAt(current);
    for (int i = 0; i < mLooks.GetCount(); ++i)
        if (*mLooks.GetAt(i))
            return *mLooks.GetAt(i);
    return nullptr;
}

int LControl::GetCurrentLookIndex() const
{
    // The first non-null look with a positive opacity; -1 when there is none.
    for (int i = 0; i < mLooks.GetCount(); ++i)
        if (*mLooks.GetAt(i) && GetLookOpacity(i) > 0)
            return i;
    return -1;
}

float LControl::GetLookOpacity(int index) const
{
    // An index out of range reads as opacity 0.
    return index >= 0 && std::size_t(index) < mLookOpacity.size() ? mLookOpacity[std::size_t(index)] : 0.0f;
}

QNRESULT LControl::SetLookOpacity(int index, float opacity, bool exclusive)
{
    // A negative index comes from callers that compute one (a frame from a value with no frames).
    if (index < 0 || std::size_t(index) >= mLookOpacity.size())
        return E_INVALIDARG;
    bool changed = false;
    // An opacity outside 0..1 is ignored, yet exclusive still zeroes the others and the call
    // returns S_OK.
    if (opacity >= 0.0f && opacity <= 1.0f && mLookOpacity[std::size_t(index)] != opacity) {
        mLookOpacity[std::size_t(index)] = opacity;
        changed = true;
    }
    // Example: SetLook(2) on opacities [1, 0, 0] gives [0, 0, 1].
    if (exclusive)
        for (int i = int(mLookOpacity.size()) - 1; i >= 0; --i)
            if (i != index && mLookOpacity[std::size_t(i)] != 0.0f) {
                mLookOpacity[std::size_t(i)] = 0.0f;
                changed = true;
            }
    // Nothing is redrawn when no opacity changed.
    if (changed)
        Invalidate({0, 0, mRect.width, mRect.height}, ClipsToParent());
    return S_OK;
}

QNRESULT LControl::SetLook(int index)
{
    return SetLookOpacity(index, 1.0f, true);
}

QNRESULT LControl::SetLookRegion(int index, const LRegion& region)
{
    RCPtr<LLook> look = GetLook(index);
    if (!look)
        return E_INVALIDARG;
    // A copy first: the given region may be the look's own.
    const LRegion copy(region);
    look->GetRegion().Clear();
    look->GetRegion().AppendCopy(copy);
    Invalidate({0, 0, mRect.width, mRect.height}, ClipsToParent());
    return S_OK;
}

QNRESULT LControl::SetLookRegionExcluding(int index, int otherIndex)
{
    RCPtr<LLook> look = GetLook(index);
    RCPtr<LLook> other = GetLook(otherIndex);
    if (!look || !other)
        return E_INVALIDARG;
    // Copied before the first region is rewritten: both indices may name one look.
    const LRegion excluded(other->GetRegion());
    LRegion& region = look->GetRegion();
    region.Clear();
    // The size is rounded half up: a width of 10.5 gives 11.
    region.AddRect(0, 0, int(std::floor(mRect.width + 0.5)), int(std::floor(mRect.height + 0.5)));
    region.SplitByRegion(excluded);
    region.Optimize();
    Invalidate({0, 0, mRect.width, mRect.height}, ClipsToParent());
    return S_OK;
}

void LControl::ClearLookRegion(int index)
{
    if (RCPtr<LLook> look = GetLook(index))
        look->GetRegion().Clear();
}

void LControl::ClearLookRegions()
{
    // Null looks are skipped.
    for (int i = mLooks.GetCount() - 1; i >= 0; --i)
        if (RCPtr<LLook> look = *mLooks.GetAt(i))
            look->GetRegion().Clear();
}

QNRESULT LControl::SetLookImage(const RCPtr<LBitmap>& bitmap, ResizeType resizeType, int index, bool replacesClient)
{
    // A null bitmap passes a null part, which clears the look's image.
    return SetLookImage(bitmap ? LVisualPart::CreateFromBitmap(bitmap, resizeType) : RCPtr<LVisualPart>(), index,
                        replacesClient);
}

QNRESULT LControl::SetLookImage(const RCPtr<LVisualPart>& part, int index, bool replacesClient)
{
    RCPtr<LLook> look = GetLook(index);
    if (!look)
        return E_FAIL;
    // Clearing a look that has no image does nothing and returns S_FALSE.
    if (!part && !look->GetImagePart())
        return S_FALSE;
    // Clearing keeps the look's current replaces-client flag.
    look->SetImagePart(part, part ? replacesClient : look->ImageReplacesClient());
    // Only a change to the current look index is redrawn.
    if (index == GetCurrentLookIndex())
        Invalidate({0, 0, mRect.width, mRect.height}, ClipsToParent());
    return S_OK;
}

QNRESULT LControl::SetLookVisualPart(const RCPtr<LVisualPart>& part, int index)
{
    RCPtr<LLook> look = GetLook(index);
    if (!look)
        return E_FAIL;
    // Checked after the look, so a missing look returns E_FAIL even when the part is null.
    if (!part)
        return E_INVALIDARG;
    look->SetTextForegroundPart(part);
    return S_OK;
}

// ---- hit-test colours ----

std::uint32_t LControl::GetColorAt(const PointT<int>& point, int lookIndex) const
{
    RCPtr<LLook> look = GetLook(lookIndex);
    // With no look the point reads as kTransparentColor.
    return look ? look->GetColorAtPoint(point.x, point.y) : kTransparentColor;
}

}
