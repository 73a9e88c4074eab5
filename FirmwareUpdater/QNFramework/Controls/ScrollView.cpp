/*
 * A scrolling container: it keeps a client extent, the size of its content, and shows the skin's
 * "vBar" and "hBar" only when that extent overflows the room. From the view and the extent it sets
 * each bar's mapping, steps and thumb ratio. Bar and offset stay in step both ways. A bar's value
 * change becomes a scroll offset in OnScrollBarValueChange, and a new offset sets the bar values,
 * with their notifications muted, in InvalidateExposedArea. An auto-extent mode derives the extent
 * from the children's far edges. The flags mUpdatingBars, mSettingOffset and mChangingRect keep
 * child rect changes from re-running the bar update while such work is in progress.
 */
#include "QNFramework/Controls/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Utilities/Geometry/Rounding.h"

namespace QN {

namespace {

// Changes of the extent at or below this are rounding noise.
constexpr double kExtentTolerance = 2.220446049250313e-15;

// Raises a re-entry guard for a scope.
class GuardScope {
public:
    // The flag's previous value is put back on exit, so a nested scope leaves an outer one's flag
    // raised.
    explicit GuardScope(bool& flag) : mFlag(flag), mWas(flag) { flag = true; }
    ~GuardScope() { mFlag = mWas; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    bool& mFlag;
    bool mWas;
};

// Axis 0 selects x; any other axis selects y.
double& AxisOf(PointT<double>& point, int axis)
{
    return axis == 0 ? point.x : point.y;
}

double AxisOf(const PointT<double>& point, int axis)
{
    return axis == 0 ? point.x : point.y;
}

double SizeOf(const RectT<double>& rect, int axis)
{
    return axis == 0 ? rect.width : rect.height;
}

}

// A missing bar counts as hidden.
bool LScrollView::IsBarShown(const RCPtr<LScrollbar>& bar)
{
    return bar && bar->IsVisible(false);
}

QNRESULT LScrollView::ReadCreateParameters()
{
    const QNRESULT result = LControl::ReadCreateParameters();
    // Each flag is read trimmed and lower-cased; a missing flag counts as false.
    const bool x = ReadCreateParamFlag(*this, L"AUTO_CLIENT_EXTENT_X", FlagText::TrimmedAndLowerCased).value_or(false);
    const bool y = ReadCreateParamFlag(*this, L"AUTO_CLIENT_EXTENT_Y", FlagText::TrimmedAndLowerCased).value_or(false);
    // The skin's two flags make the mode's two bits.
    mAutoExtentMode = AutoExtent((x ? int(AutoExtent::X) : 0) | (y ? int(AutoExtent::Y) : 0));
    // Margins from an earlier SetAutoClientExtent are cleared.
    mAutoExtentMargin = {0, 0};
    UpdateAutoClientExtent();
    return result;
}

QNRESULT LScrollView::Initialize()
{
    // A failing base returns its own code; otherwise the result is that of InitScrollBars.
    const QNRESULT result = LControl::Initialize();
    if (QN_FAILED(result))
        return result;
    OpenLevelHandlers();
    BindParts();
    return InitScrollBars();
}

// Runs again after a skin change, so the pointers always follow the current children.
void LScrollView::BindParts()
{
    mCorner = FindChildControl(L"corner");
    // A part of another class counts as missing.
    mHorizontalBar = RCPtr<LScrollbar>::DynamicCast(FindChildControl(L"hBar"));
    mVerticalBar = RCPtr<LScrollbar>::DynamicCast(FindChildControl(L"vBar"));
}

QNRESULT LScrollView::InitScrollBars()
{
    RCPtr<LControl> self(this);
    mBarThickness = {0, 0};
    // The corner's skin size gives both thicknesses. Any axis still at 0 then falls back to the
    // bar's own live size.
    if (const RCPtr<LControl> corner = mCorner) {
        // The skin's size: the live one is 0 on an axis whose bar is hidden.
        const RCPtr<LControlDescriptor>& described = corner->GetDescriptor();
        const RCPtr<LLayoutDescriptor> layout = described && described->GetLayout() ? described->GetLayout()
                                                                                   : corner->GetLayout();
        if (layout)
            mBarThickness = {layout->xSize.abs, layout->ySize.abs};
    }
    const RCPtr<LScrollbar> bars[2] = {mHorizontalBar, mVerticalBar};
    for (int axis = 0; axis < 2; ++axis) {
        const RCPtr<LScrollbar>& bar = bars[axis];
        if (!bar)
            continue;
        // Subscribed only before creation. Bars bound later are not, which InvalidateExposedArea
        // allows for.
        if (!IsCreated() && LevelHandlers())
            LevelHandlers()->AddHandler(&LScrollView::OnScrollBarValueChange, bar, kNidValueChange);
        // The horizontal bar gives the height, the vertical one the width.
        double& thickness = axis == 0 ? mBarThickness.y : mBarThickness.x;
        if (thickness == 0)
            thickness = axis == 0 ? bar->GetRect().height : bar->GetRect().width;
    }
    UpdateScrollBars();
    return S_OK;
}

QNRESULT LScrollView::SetClientExtent(double width, double height)
{
    // A change within the tolerance on both axes is ignored and answered with S_FALSE.
    if (std::fabs(width - mClientExtent.x) <= kExtentTolerance && std::fabs(height - mClientExtent.y) <= kExtentTolerance)
        return S_FALSE;
    RCPtr<LControl> self(this);
    mClientExtent = {width, height};
    // Called from inside UpdateScrollBars, this returns at once because of the guard, yet the new
    // extent is stored and announced.
    RefreshScrollBars();
    SendFromSelf(kNidClientExtentChange, nullptr);
    return S_OK;
}

QNRESULT LScrollView::SetAutoClientExtent(AutoExtent mode, int marginX, int marginY)
{
    // In Off mode the margins are stored, but no extent is derived.
    mAutoExtentMode = mode;
    mAutoExtentMargin = {marginX, marginY};
    UpdateAutoClientExtent();
    return S_OK;
}

// Any axis other than 0 or 1 is ignored; the ranges are recomputed at once.
void LScrollView::SetWholeStepScrolling(int axis, bool on, int step)
{
    if (axis != 0 && axis != 1)
        return;
    mWholeStep[axis] = on;
    mStepSize[axis] = step;
    UpdateScrollBarRanges();
}

void LScrollView::RefreshScrollBars()
{
    UpdateScrollBars();
}

// The corner's live size is 0 on an axis whose bar ShowScrollBar has hidden. Without a corner,
// each bar's own size is used.
PointT<double> LScrollView::GetScrollBarSizes() const
{
    if (mCorner)
        return {mCorner->GetRect().width, mCorner->GetRect().height};
    return {mVerticalBar ? mVerticalBar->GetRect().width : 0.0, mHorizontalBar ? mHorizontalBar->GetRect().height : 0.0};
}

// The largest far edge of the children, on integer rects, skipping any axis on which a child is
// docked.
PointT<double> LScrollView::GetChildrenExtent() const
{
    PointT<double> extent;
    const std::vector<RCPtr<LControl>> children = GetChildren().Snapshot();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const RCPtr<LLayoutDescriptor>& layout = (*it)->GetLayout();
        const RectT<int> rect = (*it)->GetRect().ToIntRect();
        if (!layout || !layout->xIsDocked)
            extent.x = std::max(extent.x, double(rect.x) + rect.width);
        if (!layout || !layout->yIsDocked)
            extent.y = std::max(extent.y, double(rect.y) + rect.height);
    }
    return extent;
}

// Only the axes in the mode are replaced; the other axis keeps its extent. With children reaching
// 300×120, a margin of 10,0 and mode X, the extent becomes 310 by the old height.
QNRESULT LScrollView::UpdateAutoClientExtent()
{
    if (mAutoExtentMode == AutoExtent::Off)
        return S_FALSE;
    const PointT<double> children = GetChildrenExtent();
    const double width = ClampToDoubleCoordinate(children.x + mAutoExtentMargin.x);
    const double height = ClampToDoubleCoordinate(children.y + mAutoExtentMargin.y);
    switch (mAutoExtentMode) {
    case AutoExtent::X:
        return SetClientExtent(width, mClientExtent.y);
    case AutoExtent::Y:
        return SetClientExtent(mClientExtent.x, height);
    case AutoExtent::Both:
        return SetClientExtent(width, height);
    default:
        return S_OK;
    }
}

// The look's client rect, clamped to the coordinate range. Without a look, it is the whole rect at
// 0,0.
void LScrollView::GetRoom(RectT<double>& out) const
{
    if (GetLook(-1)) {
        GetClientRect(out, -1);
        out = {ClampToDoubleCoordinate(out.x), ClampToDoubleCoordinate(out.y), ClampToDoubleCoordinate(out.width),
               ClampToDoubleCoordinate(out.height)};
    } else {
        out = {0, 0, GetRect().width, GetRect().height};
    }
}

// The room less the size of each shown bar, never below zero.
void LScrollView::GetClientBounds(RectT<double>& out)
{
    GetRoom(out);
    const PointT<double> sizes = GetScrollBarSizes();
    if (IsBarShown(mVerticalBar))
        out.width -= sizes.x;
    if (IsBarShown(mHorizontalBar))
        out.height -= sizes.y;
    out.width = std::max(out.width, 0.0);
    out.height = std::max(out.height, 0.0);
}

void LScrollView::UpdateScrollBars()
{
    if (mUpdatingBars)
        return;
    GuardScope guard(mUpdatingBars);
    RCPtr<LControl> self(this);
    const bool verticalBefore = IsBarShown(mVerticalBar);
    const bool horizontalBefore = IsBarShown(mHorizontalBar);
    RectT<double> boundsBefore;
    GetClientBounds(boundsBefore);
    // The area the content would have with no bar at all.
    RectT<double> room;
    GetRoom(room);
    UpdateAutoClientExtent();
    // The stored thicknesses, never a bar's live size: a hidden bar measures 0 across.
    bool needV = mVerticalBar && mClientExtent.y > room.height;
    const bool needH = mHorizontalBar && mClientExtent.x > room.width - (needV ? mBarThickness.x : 0);
    if (needH && !needV)
        needV = mVerticalBar && mClientExtent.y > room.height - mBarThickness.y;
    // Visibility is set before the ranges, because the ranges are computed from the bounds left
    // after the bars.
    ShowScrollBar(1, needV);
    ShowScrollBar(0, needH);
    UpdateScrollBarRanges();
    if (IsBarShown(mVerticalBar) != verticalBefore)
        OnScrollBarVisibilityChanged(1);
    if (IsBarShown(mHorizontalBar) != horizontalBefore)
        OnScrollBarVisibilityChanged(0);
    RectT<double> boundsAfter;
    GetClientBounds(boundsAfter);
    // Listeners hear of a client rect change only when the bounds really moved.
    if (boundsAfter.x != boundsBefore.x || boundsAfter.y != boundsBefore.y || boundsAfter.width != boundsBefore.width ||
        boundsAfter.height != boundsBefore.height)
        OnClientRectChanged();
    // Run again because the shown bars may have changed the children's layout.
    UpdateAutoClientExtent();
}

void LScrollView::ShowScrollBar(int axis, bool show)
{
    const RCPtr<LScrollbar> bar = axis == 1 ? mVerticalBar : mHorizontalBar;
    if (!bar || IsBarShown(bar) == show)
        return;
    // In the skin both bars are sized to the corner, so one change moves both.
    const RCPtr<LControl> target = mCorner ? mCorner : RCPtr<LControl>(bar);
    const RCPtr<LLayoutDescriptor> layout = target->GetLayout();
    if (!layout)
        return;
    // The size across the bar: a vertical bar's width, a horizontal bar's height.
    const int across = axis == 1 ? 0 : 1;
    const double thickness = axis == 1 ? mBarThickness.x : mBarThickness.y;
    LPlacementRule position;
    LSizeRule size;
    layout->GetAxisPlacement(across, position, size);
    size = {SizeKind::Self, WString(), 0, show ? std::trunc(thickness) : 0.0};
    target->SetAxisPlacement(across, position, size);
}

void LScrollView::UpdateScrollBarRanges()
{
    RCPtr<LControl> self(this);
    RectT<double> bounds;
    GetClientBounds(bounds);
    const RCPtr<LScrollbar> bars[2] = {mHorizontalBar, mVerticalBar};
    for (int axis = 0; axis < 2; ++axis) {
        const RCPtr<LScrollbar>& bar = bars[axis];
        // A bar without a parent is skipped.
        if (!bar || !bar->GetParent())
            continue;
        const double view = SizeOf(bounds, axis);
        const double extent = AxisOf(mClientExtent, axis);
        if (IsWholeStep(axis)) {
            const double step = mStepSize[axis];
            // With an extent of 1000 and a step of 20, there are 50 rows, and a view of 200 shows
            // 10 of them. The line step is then 1/40, the page step 0.25 and the thumb ratio 0.2,
            // with the bar mapping 0..40 rows. The offset is not touched here.
            const double rows = std::trunc(extent / step);
            const double visible = std::trunc(view / step);
            const double line = visible < rows ? 1.0 / (rows - visible) : 1.0;
            bar->SetLineStep(line);
            bar->SetPageStep(std::min(1.0, visible * line));
            bar->SetThumbRatio(visible < rows ? visible / rows : 1.0);
            bar->EndRectChange();
            bar->SetValueMapping(0.0, visible < rows ? rows - visible : 0.0, 0);
            continue;
        }
        float ratio = 1.0f;
        float page = 1.0f;
        // With an extent of 1000 and a view of 200, the thumb ratio is 0.2 and the page step
        // 200/800 = 0.25, making the line step 0.025. The range is 800.
        if (view < extent) {
            ratio = float(view / extent);
            page = float(std::clamp(view / (extent - view), 0.0, 1.0));
        }
        const double range = std::max(0.0, extent - view);
        bar->SetValueMapping(0.0, range, 0);
        bar->SetThumbRatio(ratio);
        bar->SetPageStep(page);
        bar->SetLineStep(page / 10.0);
        // Run after the ratio change so the thumb takes its new length.
        bar->EndRectChange();
        // The offset follows the bar's current position within the new range; a value of 0.5 gives
        // 400.
        const double offset = std::max(0.0, std::round(range * bar->GetValue()));
        if (offset != AxisOf(GetScrollOffset(), axis)) {
            PointT<double> moved = GetScrollOffset();
            AxisOf(moved, axis) = offset;
            SetScrollOffset(moved);
        }
    }
}

QNRESULT LScrollView::OnScrollBarValueChange(const RCPtr<LNotificationDistributor>& source,
                                             const RCPtr<LNotification>& notification)
{
    const RCPtr<LValueParam> param = DataOf<LValueParam>(notification);
    if (!param)
        return kHandled;
    const LNotificationDistributor* from = source.Get();
    // The axis is found by comparing the source with the two bars; any other source is ignored.
    const int axis = from && from == static_cast<LNotificationDistributor*>(mHorizontalBar.Get())  ? 0
                     : from && from == static_cast<LNotificationDistributor*>(mVerticalBar.Get()) ? 1
                                                                                                   : -1;
    if (axis < 0)
        return kHandled;
    RCPtr<LControl> self(this);
    PointT<double> offset = GetScrollOffset();
    // In whole steps, 7.6 mapped rows at a step of 20 give 140. Otherwise the offset is the mapped
    // value, rounded.
    AxisOf(offset, axis) = IsWholeStep(axis) ? std::trunc(param->mappedValue) * mStepSize[axis]
                                             : std::round(param->mappedValue);
    SetScrollOffset(offset);
    return kHandled;
}

const PointT<double>& LScrollView::SetScrollOffset(const PointT<double>& offset)
{
    // While the offset is set, moving children do not re-run the bar update from
    // OnChildRectChanged.
    GuardScope guard(mSettingOffset);
    return LControl::SetScrollOffset(offset);
}

void LScrollView::InvalidateExposedArea(const RectT<double>& oldView, const PointT<double>& offset)
{
    RCPtr<LControl> self(this);
    RectT<double> bounds;
    GetClientBounds(bounds);
    const RCPtr<LScrollbar> bars[2] = {mHorizontalBar, mVerticalBar};
    for (int axis = 0; axis < 2; ++axis) {
        const RCPtr<LScrollbar>& bar = bars[axis];
        if (!bar)
            continue;
        // The highest offset on this axis. An offset of 400 with an extent of 1000 and a view of
        // 200 sets the bar to 0.5.
        const double highest = std::max(0.0, AxisOf(mClientExtent, axis) - SizeOf(bounds, axis));
        // A bar that is not subscribed (bound after creation, or already silenced further up)
        // cannot echo, and a disabler for it would throw.
        std::optional<CAutoNotificationDisabler<LScrollView>> quiet;
        // The bar's value-change notification is muted so the new value does not come back as an
        // offset change.
        if (CanDisableNotification(LevelHandlers(), bar, kNidValueChange))
            quiet.emplace(LevelHandlers(), bar, kNidValueChange);
        bar->SetValue(highest > 0 ? AxisOf(offset, axis) / highest : 0.0);
    }
    LControl::InvalidateExposedArea(oldView, offset);
}

void LScrollView::GetMaxScrollOffset(RectT<double>& out)
{
    RectT<double> bounds;
    GetClientBounds(bounds);
    const double unbounded = kDoubleCoordinateLimit;
    // An extent of 0 or less leaves that axis unlimited. The width and height fields carry the
    // highest offsets.
    out = {0, 0, mClientExtent.x > 0 ? std::max(0.0, mClientExtent.x - bounds.width) : unbounded,
           mClientExtent.y > 0 ? std::max(0.0, mClientExtent.y - bounds.height) : unbounded};
}

void LScrollView::GetViewRect(RectT<double>& out)
{
    RectT<double> client;
    GetClientRect(client, -1);
    // Without children the bounds are (INT_MAX, INT_MAX, 1, 1): their far edges need doubles.
    RectT<double> children;
    GetChildrenBounds(children);
    const PointT<double>& scroll = GetScrollOffset();
    // The origin is the offset, never below 0. The size is the client size, cut at the children's
    // far edge and at least 1.
    out = {std::max(scroll.x, 0.0), std::max(scroll.y, 0.0),
           std::max(1.0, std::min(client.width, children.x + children.width)),
           std::max(1.0, std::min(client.height, children.y + children.height))};
}

void LScrollView::GetMaximumSize(PointT<double>& out)
{
    // Without a layout, both limits stay zero.
    out = {};
    const RCPtr<LLayoutDescriptor>& layout = GetLayout();
    if (!layout)
        return;
    const PointT<double> children = GetChildrenExtent();
    // A Self limit gives its absolute size; any other kind gives the children's extent.
    out.x = layout->xMaxSize.toControl == SizeLimitKind::Self ? layout->xMaxSize.abs : children.x;
    out.y = layout->yMaxSize.toControl == SizeLimitKind::Self ? layout->yMaxSize.abs : children.y;
}

void LScrollView::OnChildRectChanged(LControl* child)
{
    // Nothing is recomputed while any guard is up. A child docked on both axes triggers the full
    // bar update; any other child only refreshes the auto extent.
    if (!mUpdatingBars && !mSettingOffset && !mChangingRect && child) {
        RCPtr<LControl> self(this);
        const RCPtr<LLayoutDescriptor>& layout = child->GetLayout();
        if (layout && layout->xIsDocked && layout->yIsDocked)
            UpdateScrollBars();
        else
            UpdateAutoClientExtent();
    }
    LControl::OnChildRectChanged(child);
}

void LScrollView::OnChildRemoved(LControl* child, int index)
{
    // Only while the view is in a root window.
    if (GetRootWindow())
        UpdateAutoClientExtent();
    LControl::OnChildRemoved(child, index);
}

void LScrollView::BeginRectChange()
{
    LControl::BeginRectChange();
    // Raised after the base's step and cleared after the base's EndRectChange, so child rect
    // changes in between are ignored.
    mChangingRect = true;
}

void LScrollView::EndRectChange()
{
    RCPtr<LControl> self(this);
    LControl::EndRectChange();
    mChangingRect = false;
    // The extent is refreshed first so the bar decision sees the children's final layout.
    UpdateAutoClientExtent();
    UpdateScrollBars();
}

QNRESULT LScrollView::ApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    // Before creation, only the base applies the descriptor.
    if (!IsCreated())
        return LControl::ApplyControlDescriptor(descriptor);
    RCPtr<LControl> self(this);
    const AutoExtent mode = mAutoExtentMode;
    // Auto extent is suspended while the base rebuilds the children, then restored.
    mAutoExtentMode = AutoExtent::Off;
    const QNRESULT result = LControl::ApplyControlDescriptor(descriptor);
    // A skin change may have brought new parts under the old names.
    BindParts();
    InitScrollBars();
    mAutoExtentMode = mode;
    UpdateAutoClientExtent();
    UpdateScrollBars();
    EndRectChange();
    return result;
}

QNRESULT LScrollView::OnVerticalWheel(const RCPtr<LMouseWheelParam>& param)
{
    if (!param)
        return S_FALSE;
    const bool horizontalShown = IsBarShown(mHorizontalBar);
    const bool verticalShown = IsBarShown(mVerticalBar);
    RCPtr<LScrollbar> bar;
    // With both bars shown, Alt scrolls the horizontal bar. Otherwise the one shown bar is used;
    // with none shown the answer is S_FALSE.
    if (horizontalShown && verticalShown)
        bar = (param->modifiers & kModifierAlt) ? mHorizontalBar : mVerticalBar;
    else
        bar = verticalShown ? mVerticalBar : horizontalShown ? mHorizontalBar : RCPtr<LScrollbar>();
    if (!bar)
        return S_FALSE;
    RCPtr<LControl> self(this);
    // Shift pages; otherwise the wheel moves one line step.
    const double step = (param->modifiers & kModifierShift) ? bar->GetPageStep() : bar->GetLineStep();
    // Turning towards the user raises the value.
    bar->SetValue(param->direction == WheelDirection::TowardsUser ? bar->GetValue() + step : bar->GetValue() - step);
    return S_OK;
}

QNRESULT LScrollView::OnHorizontalWheel(const RCPtr<LMouseWheelParam>& param)
{
    if (!param)
        return S_FALSE;
    // The horizontal bar is preferred, with the vertical bar used when only it is shown.
    const RCPtr<LScrollbar> bar = IsBarShown(mHorizontalBar) ? mHorizontalBar
                                  : IsBarShown(mVerticalBar) ? mVerticalBar
                                                             : RCPtr<LScrollbar>();
    if (!bar)
        return S_FALSE;
    RCPtr<LControl> self(this);
    const double step = (param->modifiers & kModifierShift) ? bar->GetPageStep() : bar->GetLineStep();
    // Left raises the value.
    bar->SetValue(param->direction == WheelDirection::Left ? bar->GetValue() + step : bar->GetValue() - step);
    return S_OK;
}

}
