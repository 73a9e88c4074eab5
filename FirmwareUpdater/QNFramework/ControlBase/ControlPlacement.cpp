// Placement: where a control's layout rules put it, the size limits, applying a rectangle and
// spreading it to children and later siblings, clipping, scrolling and coordinate mapping.
#include "QNFramework/ControlBase/Control.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Utilities/Geometry/Rounding.h"

namespace QN {

namespace {

// Widths or heights at or below this count as empty, so a maximum rule whose reference has no area
// is ignored.
constexpr double kEmptyExtent = 2.220446049250313e-16;
// Size differences smaller than this do not count as a size change in SetRect, so children are not
// re-placed for rounding noise.
constexpr double kSizeChange = 2.220446049250313e-15;
// Bound for text-area extents and the wrap width passed to measuring, so far-off rule values stay
// in range before rounding to int.
constexpr double kTextAreaLimit = 8388608.0;

// Whole pixels of a layout product: halves away from zero, kept a double.
double Round(double value)
{
    return std::round(value);
}

// Axis 0 reads x and any other value reads y; the same convention runs through every per-axis loop
// below.
double Axis(const PointT<double>& point, int axis)
{
    return axis == 0 ? point.x : point.y;
}

// Writable form, so position and size can be updated in place one axis at a time.
double& Axis(PointT<double>& point, int axis)
{
    return axis == 0 ? point.x : point.y;
}

// One reference frame along one axis.
struct Frame {
    double origin = 0;
    double size = 0;
};

// Resolves the frame a rule measures against. Kind 0 is the parent, 1 the client area and anything
// else a control named by the rule. Without a parent, the caller's reference rectangle, size and
// point stand in for those three frames.
struct Frames {
    const LControl* parent;
    RectT<double> referenceRect;
    PointT<double> referenceSize;
    PointT<double> referencePoint;

    Frame Get(int kind, const WString& name, int axis) const
    {
        // Top-level case: the client frame starts at 0, and every named frame collapses to the
        // reference point with size 0.
        if (!parent) {
            switch (kind) {
            case 0:
                return {axis == 0 ? referenceRect.x : referenceRect.y,
                        axis == 0 ? referenceRect.width : referenceRect.height};
            case 1:
                return {0, Axis(referenceSize, axis)};
            default:
                return {Axis(referencePoint, axis), 0};
            }
        }
        RectT<double> client;
        parent->GetClientRect(client);
        const RectT<double>& whole = parent->GetRect();
        switch (kind) {
        case 0:
            // The parent frame spans the parent's whole rectangle. Its origin is moved back by the
            // client offset, so results land in client coordinates.
            return {axis == 0 ? -client.x : -client.y, axis == 0 ? whole.width : whole.height};
        case 1:
            return {0, axis == 0 ? client.width : client.height};
        default: {
            RCPtr<LControl> sibling = parent->FindChildControl(name);
            // An unknown name yields origin 0 and size 0 rather than an error.
            if (!sibling)
                return {};
            const RectT<double>& rect = sibling->GetRect();
            Frame frame{axis == 0 ? rect.x : rect.y, axis == 0 ? rect.width : rect.height};
            const auto& layout = sibling->GetLayout();
            // A docked sibling's rectangle carries the parent's scroll offset (see the docked step
            // in ComputeControlPlacement), so it is taken out to measure in the same frame as
            // undocked rules.
            if (layout && (axis == 0 ? layout->xIsDocked : layout->yIsDocked))
                frame.origin -= Axis(parent->GetScrollOffset(), axis);
            return frame;
        }
        }
    }
};

// Parent maps to 0, Client to 1, and every other kind to the named-control frame.
int PositionFrameKind(PositionKind kind)
{
    return kind == PositionKind::Parent ? 0 : kind == PositionKind::Client ? 1 : 2;
}

int SizeFrameKind(SizeKind kind)
{
    return kind == SizeKind::Parent ? 0 : kind == SizeKind::Client ? 1 : 2;
}

int SaturatedInt(double value)
{
    return RoundToInt(value);
}

}

// Per axis, the position rule picks the anchor point. The size rule picks an end coordinate, and
// the size is whatever makes the control reach it with the anchor kept. Only the rel products are
// rounded. Returns E_INVALIDARG without a layout; otherwise S_OK.
QNRESULT ComputeControlPlacement(const RCPtr<LLayoutDescriptor>& layout, const LControl* parent,
                                 const RectT<double>& referenceRect, const PointT<double>& referenceSize,
                                 const PointT<double>& referencePoint, RectT<double>& out)
{
    if (!layout)
        return E_INVALIDARG;
    const Frames frames{parent, referenceRect, referenceSize, referencePoint};
    const PointT<double> scroll = parent ? parent->GetScrollOffset() : PointT<double>();
    double position[2];
    double size[2];
    for (int axis = 0; axis < 2; ++axis) {
        const LPlacementRule& place = axis == 0 ? layout->xPosition : layout->yPosition;
        const LSizeRule& sizeRule = axis == 0 ? layout->xSize : layout->ySize;
        // Position is the anchor point. For example, rel 0.5 of a 300 frame with abs 10 and origin
        // 0 gives 160.
        const Frame at = frames.Get(PositionFrameKind(place.toControl), place.reference, axis);
        double p = Round(place.rel * at.size) + place.abs + at.origin;
        double s = 0;
        // A Self size is the absolute value, with negatives treated as 0.
        if (sizeRule.toControl == SizeKind::Self) {
            s = sizeRule.abs < 0 ? 0 : sizeRule.abs;
        } else {
            const Frame to = frames.Get(SizeFrameKind(sizeRule.toControl), sizeRule.reference, axis);
            const double end = Round(sizeRule.rel * to.size) + to.origin + sizeRule.abs;
            const double d = end - p;
            const double a = place.anchor;
            // Example: anchor point 100, end 160, anchor 0.25 gives s = 60 / 0.75 = 80, so the
            // control runs 80..160. An end before the anchor point uses the near edge instead.
            // Anchors that cannot reach the end leave s at 0.
            if (d > 0 && a >= 0 && a < 1)
                s = d / (1 - a);
            else if (d < 0 && a > 0 && a <= 1)
                s = -d / a;
        }
        // Turns the anchor point into the leading edge.
        p -= place.anchor * s;
        // Docked axes add the scroll offset, which cancels the scroll subtracted when mapping
        // children, so they stay put while the parent scrolls.
        if (axis == 0 ? layout->xIsDocked : layout->yIsDocked)
            p += Axis(scroll, axis);
        position[axis] = p;
        size[axis] = s;
    }
    out = {position[0], position[1], size[0], size[1]};
    return S_OK;
}

// ---- size limits ----

namespace {

// The rectangle of a child in the frame of the control being placed at `position`.
RectT<double> ChildInCallerFrame(const LControl& control, const LControl& child, const PointT<double>& position)
{
    RectT<double> client;
    control.GetClientRect(client);
    const PointT<double>& scroll = control.GetScrollOffset();
    RectT<double> rect = child.GetRect();
    rect.x += -scroll.x + client.x + position.x;
    rect.y += -scroll.y + client.y + position.y;
    if (const auto& layout = child.GetLayout()) {
        if (layout->xIsDocked)
            rect.x -= scroll.x;
        if (layout->yIsDocked)
            rect.y -= scroll.y;
    }
    return rect;
}

// The union of the children's rectangles, placed with its anchor point at the new position.
// For a minimum only the first child and the clipping ones count; for a maximum all do.
bool ChildrenExtent(const LControl& control, const PointT<double>& position, const float anchor[2],
                    bool forMaximum, RectT<double>& out)
{
    const auto children = control.GetChildren().Snapshot();
    if (children.empty())
        return false;
    // A first child docked on both axes gives no extent for maximum rules.
    if (forMaximum) {
        const auto& first = children.front()->GetLayout();
        if (first && first->xIsDocked && first->yIsDocked)
            return false;
    }
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (!forMaximum && i > 0 && !children[i]->ClipsToParent())
            continue;
        const RectT<double> rect = ChildInCallerFrame(control, *children[i], position);
        if (!any) {
            left = rect.x, top = rect.y, right = rect.x + rect.width, bottom = rect.y + rect.height;
            any = true;
        } else {
            left = std::min(left, rect.x), top = std::min(top, rect.y);
            right = std::max(right, rect.x + rect.width), bottom = std::max(bottom, rect.y + rect.height);
        }
    }
    // The union is placed with its anchor point at `position`. For example, a width of 200 with
    // anchor 0.5 at x 100 starts at 0.
    const double width = right - left, height = bottom - top;
    out = {position.x - anchor[0] * width, position.y - anchor[1] * height, width, height};
    return true;
}

// A child whose name matches wins over the reserved name "Children", which means the union of the
// children. Returns false when the control has no children at all.
bool NamedReference(const LControl& control, const WString& name, const PointT<double>& position,
                    const float anchor[2], bool forMaximum, RectT<double>& out)
{
    if (control.GetChildren().GetCount() == 0)
        return false;
    if (RCPtr<LControl> child = control.FindChildControl(name)) {
        out = ChildInCallerFrame(control, *child, position);
        return true;
    }
    return name == L"Children" && ChildrenExtent(control, position, anchor, forMaximum, out);
}

// The non-client border of the current look along an axis.
double LookBorder(const LControl& control, int axis)
{
    // Without a look there is no border. Otherwise the border is the control's size minus the
    // look's client size.
    RCPtr<LLook> look = control.GetLook(-1);
    if (!look)
        return 0;
    const RectT<int>& client = look->GetClientRect();
    return axis == 0 ? control.GetRect().width - client.width : control.GetRect().height - client.height;
}

}

// Grows each axis up to its minimum while keeping the anchor point. Each changed axis sets
// S_FALSE. An axis that cannot be satisfied sets E_FAIL and skips its change check, so the
// returned value is the last one set. Returns E_FAIL without a layout.
QNRESULT LControl::ApplyMinimumSizeRules(PointT<double>& position, PointT<double>& size)
{
    if (!mLayout)
        return E_FAIL;
    const float anchor[2] = {mLayout->xPosition.anchor, mLayout->yPosition.anchor};
    QNRESULT result = S_OK;
    for (int axis = 0; axis < 2; ++axis) {
        const LSizeLimitRule& rule = axis == 0 ? mLayout->xMinSize : mLayout->yMinSize;
        const double a = anchor[axis];
        double& p = Axis(position, axis);
        double& s = Axis(size, axis);
        // Snapshot used at the end to tell whether this axis moved.
        const double oldP = p, oldS = s;
        if (rule.toControl == SizeLimitKind::Self) {
            double m = rule.abs;
            const TextOverflow overflow = axis == 0 ? mLayout->textOverflowXType : mLayout->textOverflowYType;
            RCPtr<LLook> look = GetLook(-1);
            const RCPtr<LFontText> label = look ? look->GetLabelText() : RCPtr<LFontText>();
            // With Expand overflow, the minimum also covers the label. The look's text rectangle
            // is a rel/abs pair on each edge, scaled by the current size.
            if (overflow == TextOverflow::Expand && label && look->GetDescriptor()) {
                const LookTextProperties& text = look->GetDescriptor()->text;
                // On the y pass size.x already holds the x result, so the x minimum affects the
                // wrap width used for the height.
                const double width = size.x, height = size.y;
                if (axis == 0) {
                    const double area = std::clamp((text.rightRel * width + text.rightAbs) -
                                                       (text.leftRel * width + text.leftAbs),
                                                   -kTextAreaLimit, kTextAreaLimit);
                    // Measured unwrapped, so the need is the single-line width.
                    label->SetWrap(false);
                    double need = std::ceil(label->MeasureWidth() - area);
                    // A text area that does not widen with the control cannot be widened by it.
                    const double widening = double(text.rightRel) - double(text.leftRel);
                    if (need > 0 && widening > 0) {
                        // Example: label 130, area 100 and widening 0.5 give need 30, then 60, so
                        // the minimum becomes at least width + 60.
                        need = std::ceil(need / widening);
                        m = std::max(m, double(SaturatedInt(need)) + width);
                    }
                    // A positive Self maximum below the text's need caps the minimum and turns
                    // wrapping on, so the label fits that width instead.
                    if (mLayout->xMaxSize.abs > 0 && mLayout->xMaxSize.toControl == SizeLimitKind::Self &&
                        mLayout->xMaxSize.abs < m) {
                        m = mLayout->xMaxSize.abs;
                        label->SetWrap(true);
                    }
                } else {
                    const double area = std::clamp((text.bottomRel * height + text.bottomAbs) -
                                                       (text.topRel * height + text.topAbs),
                                                   -kTextAreaLimit, kTextAreaLimit);
                    // The label's height is measured when wrapped at the control's current width.
                    const int measureWidth = SaturatedInt(std::clamp(width, -kTextAreaLimit, kTextAreaLimit));
                    double need = std::ceil(label->MeasureHeight(measureWidth) - area);
                    const double widening = double(text.bottomRel) - double(text.topRel);
                    if (need > 0 && widening > 0) {
                        need = std::ceil(need / widening);
                        m = std::max(m, double(SaturatedInt(need)) + height);
                    }
                }
            }
            // Example: anchor 0.5, size 40 and minimum 60 move p back by 10, so the anchor point
            // stays fixed.
            if (s < m) {
                p -= Round(a * (m - s));
                s = m;
            }
        } else {
            RectT<double> reference;
            // Minimums measure against the first child plus clipping children only (see
            // ChildrenExtent).
            if (NamedReference(*this, rule.reference, position, anchor, false, reference)) {
                const double refSize = axis == 0 ? reference.width : reference.height;
                const double refOrigin = axis == 0 ? reference.x : reference.y;
                // A reference with no extent on this axis leaves the axis untouched.
                if (refSize > 0) {
                    const double end = rule.rel * refSize + refOrigin + rule.abs;
                    bool failed = false;
                    // The far edge falls short of the end. Example: p 0, s 50, end 80, anchor 0.5
                    // gives p = -30 and s = 110, and the anchor point stays at 25. Anchor 1 cannot
                    // move the far edge, so it fails.
                    if (p <= end && p + s < end) {
                        if (a >= 0 && a < 1) {
                            p -= Round(a * (end - (p + s)) / (1 - a));
                            s = Round(end) - p;
                        } else {
                            failed = true;
                        }
                    } else if (p > end) {
                        if (a > 0 && a <= 1) {
                            const double d = p - end;
                            p -= d;
                            s += Round(d / a);
                        } else {
                            failed = true;
                        }
                    }
                    if (failed) {
                        result = E_FAIL;
                        continue;
                    }
                    // The border is added whenever a Children reference has extent, even when
                    // neither edge moved, so the outer size encloses the children.
                    if (rule.reference == L"Children")
                        s += LookBorder(*this, axis);
                }
            }
        }
        if (p != oldP || s != oldS)
            result = S_FALSE;
    }
    return result;
}

// The mirror of ApplyMinimumSizeRules, with the same S_OK/S_FALSE result. It measures against all
// children and does no rounding on the named path.
QNRESULT LControl::ApplyMaximumSizeRules(PointT<double>& position, PointT<double>& size)
{
    if (!mLayout)
        return E_FAIL;
    const float anchor[2] = {mLayout->xPosition.anchor, mLayout->yPosition.anchor};
    QNRESULT result = S_OK;
    for (int axis = 0; axis < 2; ++axis) {
        const LSizeLimitRule& rule = axis == 0 ? mLayout->xMaxSize : mLayout->yMaxSize;
        const double a = anchor[axis];
        double& p = Axis(position, axis);
        double& s = Axis(size, axis);
        const double oldP = p, oldS = s;
        if (rule.toControl == SizeLimitKind::Self) {
            // An absolute maximum of 0 means no limit. Shrinking adds a·(s − max) to p to keep the
            // anchor point.
            if (rule.abs != 0 && s > rule.abs) {
                p += Round(a * (s - rule.abs));
                s = rule.abs;
            }
        } else {
            RectT<double> reference;
            if (NamedReference(*this, rule.reference, position, anchor, true, reference) &&
                reference.width > kEmptyExtent && reference.height > kEmptyExtent) {
                const double refSize = axis == 0 ? reference.width : reference.height;
                const double refOrigin = axis == 0 ? reference.x : reference.y;
                const double end = rule.rel * refSize + refOrigin + rule.abs;
                // Only a control that straddles the end is cut.
                if (p < end && p + s > end) {
                    // End at E; keep the anchor point where it lies before E, else the start.
                    const double anchorPoint = p + a * s;
                    // Example: p 0, s 100, end 60, anchor 0.5 gives an anchor point of 50, then s
                    // = 20 and p = 40, so the control spans 40..60.
                    if (a < 1 && anchorPoint <= end) {
                        s = (end - anchorPoint) / (1 - a);
                        p = end - s;
                    } else {
                        s = end - p;
                    }
                }
                // As with minimums, a Children reference adds the look border unconditionally.
                if (rule.reference == L"Children")
                    s += LookBorder(*this, axis);
            }
        }
        if (p != oldP || s != oldS)
            result = S_FALSE;
    }
    return result;
}

// ---- placing ----

QNRESULT LControl::UpdatePlacement()
{
    if (!mLayout)
        return E_FAIL;
    // Holds a reference so the control outlives the callbacks SetRect may trigger.
    RCPtr<LControl> self(this);
    RectT<double> rect;
    if (mParent) {
        // Its result is not checked; a missing layout was already rejected above.
        ComputeControlPlacement(mLayout, mParent.Get(), {}, {}, {}, rect);
    } else {
        const QNRESULT top = UpdatePlacementAtTop(rect);
        if (QN_FAILED(top))
            return top;
    }
    PointT<double> position(rect.x, rect.y), size(rect.width, rect.height);
    // Minimum first and maximum last, so a maximum wins where the two conflict.
    ApplyMinimumSizeRules(position, size);
    ApplyMaximumSizeRules(position, size);
    RectT<double> aligned(position.x, position.y, size.x, size.y);
    aligned.AlignToPixels();
    // Returns SetRect's result: S_OK only when the rectangle changed. The sibling chain in SetRect
    // relies on this.
    return SetRect({aligned.x, aligned.y}, {aligned.width, aligned.height});
}

QNRESULT LControl::UpdatePlacementAtTop(RectT<double>& rect)
{
    // A created control without a root window fails. One not yet created falls back to the main
    // root window.
    if (mCreated && !mRootWindow)
        return E_FAIL;
    RCPtr<LRootWindow> window(mRootWindow.Get());
    IControlServices& services = GetControlServices();
    if (!window)
        window = services.GetMainRootWindow();
    if (!window)
        return E_FAIL;
    const RectT<int> client = window->GetClientRectOnScreen();
    const RectT<int> work = services.GetWorkArea();
    const PointT<int> cursor = services.GetCursorPos();
    // The parent frame has the work area's size and starts at the screen origin in root-client
    // coordinates. The client frame is the window's client size, and named frames collapse to the
    // cursor in root-client coordinates.
    return ComputeControlPlacement(mLayout, nullptr, RectT<double>(-client.x, -client.y, work.width, work.height),
                                   PointT<double>(client.width, client.height),
                                   PointT<double>(cursor.x - client.x, cursor.y - client.y), rect);
}

QNRESULT LControl::SetRect(const PointT<double>& position, const PointT<double>& size)
{
    // An exactly equal rectangle returns S_FALSE with no invalidation or notification.
    if (position.x == mRect.x && position.y == mRect.y && size.x == mRect.width && size.y == mRect.height)
        return S_FALSE;
    RCPtr<LControl> self(this);
    BeginRectChange();
    const bool sizeChanged =
        std::fabs(size.x - mRect.width) >= kSizeChange || std::fabs(size.y - mRect.height) >= kSizeChange;
    // The old area is invalidated before the rectangle changes and the new one after, so both get
    // repainted.
    Invalidate({0, 0, mRect.width, mRect.height}, ClipsToParent());
    if (mUnclippedDescendants > 0)
        InvalidateUnclipped();
    mRect = {position.x, position.y, size.x, size.y};
    for (int i = 0; i < mLooks.GetCount(); ++i)
        if (RCPtr<LLook> look = *mLooks.GetAt(i))
            look->SetSize(RoundToInt(size.x), RoundToInt(size.y));
    // Children are re-placed first, then the control itself, because its limits may read their
    // rectangles. The flag makes nested SetRect calls skip this block and stops
    // NotifyChildRectChanged from re-placing this control for each child.
    if (sizeChanged && !mReplacingChildren) {
        mReplacingChildren = true;
        for (const RCPtr<LControl>& child : mChildren.Snapshot())
            child->UpdatePlacement();
        UpdatePlacement();
        mReplacingChildren = false;
    }
    if (RCPtr<LControl> parent = RCPtr<LControl>(mParent.Get())) {
        // A later sibling may be placed by this one's name; its own change carries the chain on.
        const auto siblings = parent->mChildren.Snapshot();
        auto me = std::find(siblings.begin(), siblings.end(), self);
        if (me != siblings.end())
            for (auto later = me + 1; later != siblings.end(); ++later)
                if ((*later)->UpdatePlacement() == S_OK)
                    break;
        parent->NotifyChildRectChanged(this);
    } else if (RCPtr<LRootWindow> window = RCPtr<LRootWindow>(mRootWindow.Get())) {
        const RectT<int> client = window->GetClientRectOnScreen();
        // A top-level control moves its window: the rectangle is shifted into screen coordinates.
        window->SetClientRect(
            RectT<double>(mRect.x + client.x, mRect.y + client.y, mRect.width, mRect.height).ToIntRect());
    }
    // A control shrunk to nothing while it or a descendant holds focus hands focus to its parent.
    if ((mRect.width <= 0 || mRect.height <= 0) && (mHasFocus || mContainsFocus) && mParent)
        mParent->SetFocus(true);
    Invalidate({0, 0, mRect.width, mRect.height}, ClipsToParent());
    if (mUnclippedDescendants > 0)
        InvalidateUnclipped();
    EndRectChange();
    return S_OK;
}

void LControl::BeginRectChange()
{
    // The client rectangle as it was before the change, kept for use during it.
    GetClientRect(mClientRectBeforeChange);
    mRectChanging = true;
}

void LControl::EndRectChange()
{
    mRectChanging = false;
}

void LControl::NotifyChildRectChanged(LControl* child)
{
    // The parent's limits may depend on this child. During a size change the parent re-places
    // itself once after all its children, so it skips that here.
    if (!mReplacingChildren)
        UpdatePlacement();
    OnChildRectChanged(child);
}

QNRESULT LControl::SetPlacement(const LPlacementRule& xPosition, const LSizeRule& xSize,
                                const LPlacementRule& yPosition, const LSizeRule& ySize)
{
    if (!mLayout)
        return E_FAIL;
    // A change in docking is reported to the parent's child list through MarkChanged.
    const bool docked[2] = {mLayout->xIsDocked, mLayout->yIsDocked};
    mLayout->SetAxisPlacement(0, xPosition, xSize);
    mLayout->SetAxisPlacement(1, yPosition, ySize);
    if ((docked[0] != mLayout->xIsDocked || docked[1] != mLayout->yIsDocked) && mParent)
        mParent->mChildren.MarkChanged();
    UpdatePlacement();
    LPlacementRule position[2];
    LSizeRule size[2];
    mLayout->GetAxisPlacement(0, position[0], size[0]);
    mLayout->GetAxisPlacement(1, position[1], size[1]);
    // S_FALSE when the layout stored something other than what was asked.
    return position[0] == xPosition && size[0] == xSize && position[1] == yPosition && size[1] == ySize ? S_OK
                                                                                                    : S_FALSE;
}

QNRESULT LControl::SetAxisPlacement(int axis, const LPlacementRule& position, const LSizeRule& size)
{
    if (!mLayout)
        return E_FAIL;
    const bool docked[2] = {mLayout->xIsDocked, mLayout->yIsDocked};
    // Unlike SetPlacement, a failure to store the rule is returned before anything is re-placed.
    const QNRESULT stored = mLayout->SetAxisPlacement(axis, position, size);
    if (QN_FAILED(stored))
        return stored;
    if ((docked[0] != mLayout->xIsDocked || docked[1] != mLayout->yIsDocked) && mParent)
        mParent->mChildren.MarkChanged();
    UpdatePlacement();
    LPlacementRule nowPosition;
    LSizeRule nowSize;
    mLayout->GetAxisPlacement(axis, nowPosition, nowSize);
    return nowPosition == position && nowSize == size ? S_OK : S_FALSE;
}

QNRESULT LControl::SetAxisSizeLimits(int axis, const LSizeLimitRule& minimum, const LSizeLimitRule& maximum)
{
    if (!mLayout)
        return E_FAIL;
    // Stored limits take effect through a fresh placement; the read-back below tells whether they
    // were kept as given.
    const QNRESULT stored = mLayout->SetSizeLimits(axis, minimum, maximum);
    if (QN_FAILED(stored))
        return stored;
    UpdatePlacement();
    LSizeLimitRule nowMinimum, nowMaximum;
    mLayout->GetSizeLimits(axis, nowMinimum, nowMaximum);
    return nowMinimum == minimum && nowMaximum == maximum ? S_OK : S_FALSE;
}

// Each axis is placed once with a zeroed Self size rule, so only the minimum rules, including text
// expansion, decide its size. The old rule is then restored. This runs full placement and
// notification chains, and leaves the control placed by its restored rules.
void LControl::GetPreferredSize(PointT<double>& out)
{
    out = {mRect.width, mRect.height};
    if (!mLayout)
        return;
    RCPtr<LControl> self(this);
    for (int axis = 0; axis < 2; ++axis) {
        LPlacementRule position;
        LSizeRule size;
        mLayout->GetAxisPlacement(axis, position, size);
        SetAxisPlacement(axis, position, LSizeRule{SizeKind::Self, WString(), 0, 0});
        Axis(out, axis) = axis == 0 ? mRect.width : mRect.height;
        SetAxisPlacement(axis, position, size);
    }
}

void LControl::GetMaximumSize(PointT<double>& out)
{
    out = {};
    if (!mLayout)
        return;
    // Only absolute maximums are reported; named-reference limits read as 0.
    out.x = mLayout->xMaxSize.toControl == SizeLimitKind::Self ? mLayout->xMaxSize.abs : 0;
    out.y = mLayout->yMaxSize.toControl == SizeLimitKind::Self ? mLayout->yMaxSize.abs : 0;
}

bool LControl::SetClipToParent(bool clip)
{
    // An unchanged setting, or no layout, just reports the current state.
    if (!mLayout || mLayout->clipToParent == clip)
        return ClipsToParent();
    RCPtr<LControl> self(this);
    // Turning clipping on repaints the area while it can still extend past the parent. Turning it
    // off repaints after the change, for the same reason.
    if (clip)
        Invalidate({0, 0, mRect.width, mRect.height}, false);
    mLayout->clipToParent = clip;
    if (mParent) {
        mParent->mChildren.MarkChanged();
        // Ancestors keep a count of unclipped descendants, which SetRect and SetScrollOffset check
        // before invalidating outside their bounds.
        AddUnclippedToAncestors(clip ? -1 : 1);
    }
    if (!clip)
        Invalidate({0, 0, mRect.width, mRect.height}, false);
    return clip;
}

// ---- scrolling ----

const PointT<double>& LControl::SetScrollOffset(const PointT<double>& offset)
{
    // Offsets are whole pixels. An offset that rounds to the current one changes nothing.
    const PointT<double> rounded(Round(offset.x), Round(offset.y));
    if (rounded.x == mScrollOffset.x && rounded.y == mScrollOffset.y)
        return mScrollOffset;
    RCPtr<LControl> self(this);
    RectT<double> oldView;
    // The old view is kept so only the newly exposed area needs an extra invalidation.
    GetViewRect(oldView);
    const PointT<double> old = mScrollOffset;
    InvalidateUnclipped();
    mScrollOffset = rounded;
    // Children hear of the change before repainting, so docked ones can move first.
    for (const RCPtr<LControl>& child : mChildren.Snapshot())
        child->OnParentScrollOffsetChanged(old, rounded);
    Invalidate({0, 0, mRect.width, mRect.height}, ClipsToParent());
    InvalidateExposedArea(oldView, rounded);
    SendFromSelf(kNidScrollOffsetChange, nullptr);
    if (RCPtr<LRootWindow> window = GetRootWindow()) {
        PointT<int> pointer;
        window->GetCursorPos(pointer);
        RectT<double> inRoot;
        GetRectInRootWindow(inRoot);
        // When the pointer lies inside this control in root-window coordinates, the window's hit
        // test is re-run at it. Its result is not used here.
        if (pointer.x >= inRoot.x && pointer.y >= inRoot.y && pointer.x < inRoot.x + inRoot.width &&
            pointer.y < inRoot.y + inRoot.height) {
            PointT<int> inControl;
            window->FindControlAtPoint(pointer, inControl, true);
        }
    }
    return mScrollOffset;
}

void LControl::OnParentScrollOffsetChanged(const PointT<double>&, const PointT<double>&)
{
    // Only docked axes depend on the parent's scroll offset (ComputeControlPlacement adds it), so
    // only those re-place.
    if (mLayout && (mLayout->xIsDocked || mLayout->yIsDocked))
        UpdatePlacement();
}

void LControl::GetMaxScrollOffset(RectT<double>& out)
{
    // This base imposes no limit beyond the coordinate range.
    out = {0, 0, kDoubleCoordinateLimit, kDoubleCoordinateLimit};
}

void LControl::GetClientBounds(RectT<double>& out)
{
    RectT<double> client;
    GetClientRect(client);
    // The client area's size, placed at 0,0.
    out = {0, 0, client.width, client.height};
}

void LControl::GetViewRect(RectT<double>& out)
{
    RectT<double> client;
    GetClientRect(client);
    // The visible part of the content, in content coordinates: it starts at the scroll offset.
    out = {mScrollOffset.x, mScrollOffset.y, client.width, client.height};
}

// ---- geometry ----

void LControl::GetChildrenBounds(RectT<double>& out) const
{
    // In 64 bits: the edges of far-off children must not overflow.
    std::int64_t left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const RCPtr<LControl>& child : mChildren.Snapshot()) {
        const auto& layout = child->GetLayout();
        // Docked children are skipped because they move with the scroll offset.
        if (layout && (layout->xIsDocked || layout->yIsDocked))
            continue;
        const RectT<int> rect = child->mRect.ToIntRect();
        left = std::min<std::int64_t>(left, rect.x);
        top = std::min<std::int64_t>(top, rect.y);
        right = std::max<std::int64_t>(right, std::int64_t(rect.x) + rect.width);
        bottom = std::max<std::int64_t>(bottom, std::int64_t(rect.y) + rect.height);
    }
    if (left == INT_MAX && right == INT_MIN) {
        // No counted child: the result a scroll view reads as "no limit".
        out = {2147483647.0, 2147483647.0, 1.0, 1.0};
        return;
    }
    out = {double(left), double(top), double(right - left), double(bottom - top)};
}

void LControl::GetClientRect(RectT<double>& out, int lookIndex) const
{
    RCPtr<LLook> look = GetLook(lookIndex);
    if (!look) {
        // Without a look the whole rectangle is the client area.
        out = {0, 0, mRect.width, mRect.height};
        return;
    }
    out = RectT<double>(look->GetClientRect().x, look->GetClientRect().y, look->GetClientRect().width,
                        look->GetClientRect().height)
              .ToDoubleRect();
}

void LControl::GetOffsetInParentClient(PointT<double>& out) const
{
    out = {mRect.x, mRect.y};
    if (!mParent)
        return;
    RectT<double> client;
    mParent->GetClientRect(client);
    // A rectangle in the parent's client frame is moved into the parent's outer frame: plus the
    // client offset, minus the scroll offset.
    out.x += client.x - mParent->mScrollOffset.x;
    out.y += client.y - mParent->mScrollOffset.y;
}

void LControl::GetPositionInRootWindow(PointT<double>& out) const
{
    // A top-level control's own position is its position in the root window.
    if (!mParent) {
        out = {mRect.x, mRect.y};
        return;
    }
    mParent->GetPositionInRootWindow(out);
    PointT<double> offset;
    GetOffsetInParentClient(offset);
    out.x += offset.x;
    out.y += offset.y;
}

void LControl::GetParentArea(RectT<double>& out)
{
    if (mParent) {
        PointT<double> offset;
        GetOffsetInParentClient(offset);
        // The parent's outer rectangle, seen from this control, so its origin is negative.
        out = {-offset.x, -offset.y, mParent->mRect.width, mParent->mRect.height};
    } else if (mRootWindow) {
        const RectT<int> client = mRootWindow->GetClientRectOnScreen();
        // With no parent, the root window's client size is used, seen from this control.
        out = {-mRect.x, -mRect.y, double(client.width), double(client.height)};
    } else {
        out = {0, 0, mRect.width, mRect.height};
    }
}

void LControl::GetRectInRootWindow(RectT<double>& out) const
{
    out = mRect;
    for (const LControl* up = mParent.Get(); up; up = up->mParent.Get()) {
        RectT<double> client;
        up->GetClientRect(client);
        // Every ancestor adds its client offset and its own position and subtracts its scroll
        // offset, up to and including the top control.
        out.x += client.x - up->mScrollOffset.x + up->mRect.x;
        out.y += client.y - up->mScrollOffset.y + up->mRect.y;
    }
}

void LControl::MapPointFromControl(const LControl& other, PointT<double>& point) const
{
    RectT<double> mine, theirs;
    GetRectInRootWindow(mine);
    other.GetRectInRootWindow(theirs);
    // Example: the other control at root x 50, this one at 20, and a point at 5 in the other give
    // 35 here.
    point.x += theirs.x - mine.x;
    point.y += theirs.y - mine.y;
}

}
