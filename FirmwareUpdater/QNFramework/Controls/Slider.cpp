/*
 * Makes the slider's thumb from the start marker's description and keeps it on the straight line
 * between the two markers, converting between the thumb's place and the normalized value. From
 * value to place, PlaceThumb interpolates between the markers, taking the square root first under
 * the square law. From place to value, GetTrackPosition divides the distance from the start marker
 * by the track's length, squaring it under the square law. A thumb drag projects the pointer onto
 * the track and reads the value back from where the thumb lands; values set during the drag wait
 * in the gesture until it ends. A click on the track pages once, holding it pages again from
 * OnIdle, and the wheel and arrow keys go through shared helpers.
 */
#include "QNFramework/Controls/Slider.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/LayoutDescriptor.h"
#include "QNFramework/Utilities/Geometry/Rounding.h"

namespace QN {

namespace {

// The name both MakeThumbDescriptor and AddChildControl give the thumb; EndRectChange also looks
// the thumb up by it.
constexpr const wchar_t* kThumbName = L"thumb";
// Seconds before a held track press pages again, then kPageInterval seconds between later pages.
constexpr double kFirstPageDelay = 0.3;
constexpr double kPageInterval = 0.1;

// Marker and thumb places are compared as whole pixels, so both coordinates are rounded.
PointT<int> PositionOf(const LControl& control)
{
    return {RoundToInt(control.GetRect().x), RoundToInt(control.GetRect().y)};
}

double DistanceBetween(const PointT<int>& a, const PointT<int>& b)
{
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

}

QNRESULT LSlider::Initialize()
{
    if (QN_FAILED(LPanel::Initialize()))
        return E_FAIL;
    // Holds a reference to the slider for the rest of the call.
    RCPtr<LControl> self(this);
    OpenLevelHandlers();
    mThumbEnd = FindChildControl(L"thumbEnd");
    mThumbStart = FindChildControl(L"thumbStart");
    // Without a start marker no thumb is made, and the slider only keeps a value.
    if (mThumbStart)
        MakeThumb();
    EndRectChange();
    // The value maps onto 0 to 127, the range the wheel and keys step through.
    SetValueMapping(0.0, 127.0, 0);
    SetDragThreshold(0);
    return S_OK;
}

RCPtr<LControlDescriptor> LSlider::MakeThumbDescriptor() const
{
    const RCPtr<LControlFactory> factory = GetControlServices().GetControlFactory();
    const RCPtr<LControlDescriptor>& pattern = mThumbStart ? mThumbStart->GetDescriptor() : RCPtr<LControlDescriptor>();
    if (!factory || !pattern || !pattern->GetLayout())
        return nullptr;
    // The layout is copied so the start marker's own layout stays as the skin made it.
    RCPtr<LLayoutDescriptor> layout = pattern->GetLayout()->Copy();
    // Only the absolute positions place the thumb: nothing the skin docked or anchored may pull
    // it back to the start marker's place.
    layout->xIsDocked = false;
    layout->yIsDocked = false;
    layout->zOrder = 0;
    for (LPlacementRule* rule : {&layout->xPosition, &layout->yPosition}) {
        rule->isDocked = false;
        rule->anchor = 0;
        rule->rel = 0;
        rule->toControl = PositionKind::Client;
        rule->reference = WString();
    }
    return factory->CloneControlDescriptor(pattern, layout, kThumbName);
}

void LSlider::MakeThumb()
{
    const RCPtr<LControlDescriptor> descriptor = MakeThumbDescriptor();
    if (!descriptor)
        return;
    RCPtr<LControl> made;
    CreateControl(made, RCPtr<LControl>(this), descriptor);
    // Null when the created control is not a button.
    mThumb = RCPtr<LButton>::DynamicCast(made);
    if (!mThumb) {
        // A start marker of another class gives no thumb; the markers still define the track.
        if (made)
            RemoveChildControl(made);
        return;
    }
    mThumb->SetVisible(true);
    // A failed subscription throws; it is caught here so the thumb still exists and follows the
    // value.
    try {
        LNotificationHandler<LSlider>& handlers = OpenLevelHandlers();
        const RCPtr<LNotificationDistributor> source(mThumb.Get());
        handlers.AddHandler(&LSlider::OnThumbMouseMove, source, kNidMouseMove);
        handlers.AddHandler(&LSlider::OnThumbClick, source, kNidLeftClick);
        handlers.AddHandler(&LSlider::OnThumbDragConditionChange, source, L"NID_LEFT_DRAG_CONDITION_CHANGE");
    } catch (const std::runtime_error&) {
        // Without its handlers the thumb does not drag; paging, keys and the wheel still work.
    }
    mThumb->SetHoldPressed(true);
}

QNRESULT LSlider::AddChildControl(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    // A null child, or one that comes with its own description, goes to the base class unchanged.
    if (!child || descriptor)
        return LControl::AddChildControl(child, descriptor);
    if (child->GetName() != kThumbName)
        return E_FAIL;
    // Gives a bare "thumb" the same description MakeThumb would build, so it is placed by absolute
    // positions.
    const RCPtr<LControlDescriptor> made = MakeThumbDescriptor();
    if (!made)
        return E_FAIL;
    const QNRESULT result = LControl::AddChildControl(child, made);
    child->SetVisible(true);
    return result;
}

QNRESULT LSlider::PostInitialize()
{
    RCPtr<LControl> self(this);
    // The markers only define the track; they are hidden so that only the thumb shows.
    if (mThumbEnd)
        mThumbEnd->SetVisible(false);
    if (const RCPtr<LControl> start = mThumbStart) {
        start->SetVisible(false);
        const RectT<double>& rect = start->GetRect();
        // Summed as doubles: a skin's marker may be as large as an int.
        double offset[2] = {double(RoundToInt(rect.width * 0.5)), double(RoundToInt(rect.height * 0.5))};
        if (const RCPtr<LLayoutDescriptor>& layout = start->GetLayout()) {
            if (layout->xPosition.anchor != 0)
                offset[0] += RoundToInt(layout->xPosition.anchor * rect.width);
            if (layout->yPosition.anchor != 0)
                offset[1] += RoundToInt(layout->yPosition.anchor * rect.height);
        }
        mAnchorOffset = {RoundToInt(offset[0]), RoundToInt(offset[1])};
    }
    EndRectChange();
    return S_OK;
}

void LSlider::EndRectChange()
{
    if (!mThumb)
        mThumb = RCPtr<LButton>::DynamicCast(FindChildControl(kThumbName));
    if (mThumb)
        PlaceThumb();
}

double LSlider::SetValue(double value)
{
    if (mDragging) {
        // The pointer owns the thumb during a drag, so the new value waits and the present one is
        // returned.
        mGesture.pendingValue = value;
        return GetNormalizedValue();
    }
    return ApplyValue(value);
}

double LSlider::ApplyValue(double normalized)
{
    RCPtr<LControl> self(this);
    LControl::SetValue(normalized);
    PlaceThumb();
    return GetNormalizedValue();
}

PointT<int> LSlider::StartPoint() const
{
    return mThumbStart ? PositionOf(*mThumbStart) : PointT<int>();
}

PointT<int> LSlider::EndPoint() const
{
    return mThumbEnd ? PositionOf(*mThumbEnd) : PointT<int>();
}

PointT<int> LSlider::ThumbPoint() const
{
    return mThumb ? PositionOf(*mThumb) : PointT<int>();
}

double LSlider::GetTrackPosition(double x, double y)
{
    if (!HasTrack())
        return GetNormalizedValue();
    // Positions are measured from marker corner to marker corner, the same points PlaceThumb
    // interpolates between.
    const RectT<double>& start = mThumbStart->GetRect();
    const RectT<double>& end = mThumbEnd->GetRect();
    const double length = std::hypot(end.x - start.x, end.y - start.y);
    // Coincident markers leave no direction to measure along.
    if (!(length > 0))
        return GetNormalizedValue();
    // With markers at (10, 20) and (110, 20), the point (60, 20) gives 0.5, or 0.25 under the
    // square law.
    const double ratio = std::hypot(x - start.x, y - start.y) / length;
    return mSquareLaw ? ratio * ratio : ratio;
}

PointT<int> LSlider::ProjectOntoTrack(int x, int y)
{
    // Taking off where the press fell inside the thumb keeps the thumb from jumping to put its
    // corner under the pointer.
    x -= mDragOffset.x;
    y -= mDragOffset.y;
    if (!HasTrack())
        return ThumbPoint();
    const PointT<int> s = StartPoint();
    const PointT<int> e = EndPoint();
    const PointT<int> thumb = ThumbPoint();
    PointT<int> p;
    // A vertical track keeps the thumb's x and a horizontal one its y, which avoids dividing by
    // zero in the slope.
    if (e.x == s.x) {
        p = {thumb.x, y};
    } else if (e.y == s.y) {
        p = {x, thumb.y};
    } else {
        // The skin's tracks are short: single precision is the slope's own precision.
        const float slope = float(e.y - s.y) / float(e.x - s.x);
        const float offset = float(s.y) - float(s.x) * slope;
        const float normal = -1.0f / slope;
        // The foot of the perpendicular from the point to the track. On the track from (0, 0) to
        // (10, 10), the point (10, 0) gives footX 5, so p is (5, 5).
        const float footX = (float(y) - float(x) * normal - offset) / (slope - normal);
        p.x = RoundToInt(footX);
        p.y = RoundToInt(double(p.x) * slope + offset);
    }
    // Clamping to the box the markers span stops the thumb at either end of the track.
    p.x = std::clamp(p.x, std::min(s.x, e.x), std::max(s.x, e.x));
    p.y = std::clamp(p.y, std::min(s.y, e.y), std::max(s.y, e.y));
    return p;
}

void LSlider::MoveThumbTo(const PointT<int>& target)
{
    const RCPtr<LButton> thumb = mThumb;
    if (!thumb || !thumb->GetLayout())
        return;
    const int coordinates[2] = {target.x, target.y};
    for (int axis = 0; axis < 2; ++axis) {
        LPlacementRule position;
        LSizeRule size;
        if (QN_FAILED(thumb->GetLayout()->GetAxisPlacement(axis, position, size)))
            continue;
        // Only the absolute coordinate changes; the other rules stay as MakeThumbDescriptor set
        // them. An axis whose placement cannot be read is left where it is.
        position.abs = coordinates[axis];
        thumb->SetAxisPlacement(axis, position, size);
    }
}

void LSlider::PlaceThumb()
{
    // During a drag the thumb follows the pointer, not the value.
    if (mDragging || !mThumb || !HasTrack())
        return;
    double v = GetNormalizedValue();
    if (mSquareLaw)
        v = std::sqrt(v);
    const PointT<int> s = StartPoint();
    const PointT<int> e = EndPoint();
    // With markers at (10, 20) and (110, 20), a value of 0.25 gives (35, 20), or (60, 20) under
    // the square law.
    const PointT<int> target{s.x + RoundToInt((e.x - s.x) * v), s.y + RoundToInt((e.y - s.y) * v)};
    // An unchanged place moves nothing, which avoids placing the thumb again.
    if (target == ThumbPoint())
        return;
    MoveThumbTo(target);
}

void LSlider::UpdateValueFromThumb()
{
    if (!mThumb)
        return;
    const PointT<int> at = ThumbPoint();
    ApplyValue(GetTrackPosition(at.x, at.y));
}

PointT<int> LSlider::OwnToClient(const PointT<int>& point) const
{
    RectT<double> client;
    GetClientRect(client, -1);
    // The markers live in client space, so the client origin is taken off and the scroll offset
    // added.
    return {RoundToInt(point.x - client.x + GetScrollOffset().x), RoundToInt(point.y - client.y + GetScrollOffset().y)};
}

QNRESULT LSlider::OnThumbDragConditionChange(const RCPtr<LNotificationDistributor>&,
                                             const RCPtr<LNotification>& notification)
{
    const RCPtr<LConditionsParam> param = DataOf<LConditionsParam>(notification);
    if (!param || !mThumb)
        return kHandled;
    RCPtr<LControl> self(this);
    if (param->Gained(CONDITION_LEFT_DRAG)) {
        mDragging = true;
        const RectT<double>& thumb = mThumb->GetRect();
        // The press point's distance from the thumb's corner, which ProjectOntoTrack takes off
        // every pointer position.
        mDragOffset = {RoundToInt(param->pressPoint.x - thumb.x), RoundToInt(param->pressPoint.y - thumb.y)};
        // Values left from an earlier drag are dropped so that only values set during this drag
        // apply at its end.
        mGesture.pendingValue = kNoPendingValue;
        SendFromSelf(kNidValueChangeCapture, MakeCaptureData(true));
    } else if (param->Lost(CONDITION_LEFT_DRAG)) {
        mDragging = false;
        if (const std::optional<double> pending = mGesture.TakePendingValue()) {
            // With the flag set, a pending value equal to the present one is still announced,
            // carrying both the normalized and the mapped value.
            if (mConfirmUnchangedPendingValue && *pending == GetNormalizedValue())
                if (RCPtr<LValueParam> value = LValueParam::Create(*pending, MapNormalizedToValue(*pending)))
                    SendFromSelf(kNidValueChange, value);
            ApplyValue(*pending);
        }
        // Sent after the pending value is applied, so listeners see the final value before the
        // capture ends.
        SendFromSelf(kNidValueChangeCapture, MakeCaptureData(false));
    }
    return kHandled;
}

QNRESULT LSlider::OnThumbMouseMove(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    const RCPtr<LPointParam> param = DataOf<LPointParam>(notification);
    const RCPtr<LButton> thumb = mThumb;
    if (!mDragging || !param || !thumb)
        return kPassOn;
    RCPtr<LControl> self(this);
    PointT<double> pointer(param->x, param->y);
    // Pointer moves arrive in the thumb's coordinates; they are mapped into the slider's and then
    // into its client space.
    MapPointFromControl(*thumb, pointer);
    const PointT<int> inClient = OwnToClient({RoundToInt(pointer.x), RoundToInt(pointer.y)});
    const PointT<int> p = ProjectOntoTrack(inClient.x, inClient.y);
    if (p != ThumbPoint()) {
        MoveThumbTo(p);
        // The value is read back from where the thumb landed, so it follows any clamping and
        // rounding.
        UpdateValueFromThumb();
    }
    return kPassOn;
}

QNRESULT LSlider::OnThumbClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    const RCPtr<LMouseButtonParam> param = DataOf<LMouseButtonParam>(notification);
    if (mGesture.ClickResets(param.Get()))
        ApplyValue(mGesture.resetValue);
    return kPassOn;
}

void LSlider::PageTowards(const PointT<int>& point)
{
    // The anchor offset turns the pointer into the corner position a marker placed there would
    // have, the point GetTrackPosition measures.
    const PointT<int> p{RoundToInt(double(point.x) - mAnchorOffset.x), RoundToInt(double(point.y) - mAnchorOffset.y)};
    const double t = GetTrackPosition(p.x, p.y);
    const double value = GetNormalizedValue();
    const PointT<int> start = StartPoint();
    double next;
    // A point at least as far from the start as the thumb pages up, else down, without passing the
    // pointer. At 0.5, a step of 0.1 towards 0.9 gives 0.6, and towards 0.55 gives 0.55.
    if (DistanceBetween(start, p) >= DistanceBetween(start, ThumbPoint()))
        next = std::min(value + mPageStep, t);
    else
        next = std::max(value - mPageStep, t);
    ApplyValue(next);
}

void LSlider::OnLeftClick(const RCPtr<LMouseButtonParam>& param)
{
    if (!param)
        return;
    RCPtr<LControl> self(this);
    PageTowards(OwnToClient({param->x, param->y}));
    // The click has already paged once; a click the gesture treats as a reset then overrides the
    // paged value.
    if (mGesture.ClickResets(param.Get()))
        ApplyValue(mGesture.resetValue);
}

void LSlider::OnConditionsChange(const RCPtr<LConditionsParam>& param)
{
    if (!param)
        return;
    RCPtr<LControl> self(this);
    if (param->Gained(CONDITION_LEFT_DRAG)) {
        // Only the first gained drag starts paging. OnIdle pages again once kFirstPageDelay has
        // passed, and every kPageInterval after that.
        if (IsEnabled(true) && !mTrackPressed) {
            mTrackPressed = true;
            StartIdleNotifications();
            mPageRepeat.Start(kFirstPageDelay);
        }
        return;
    }
    if (param->Lost(CONDITION_LEFT_DRAG)) {
        if (mTrackPressed) {
            mTrackPressed = false;
            StopIdleNotifications();
        }
        return;
    }
    if (param->Lost(CONDITION_CONTAINS_FOCUS)) {
        // Leaving focus ends a held arrow key, sending the key-up notification if one was held.
        EndKeyHold();
        SetLook(IsEnabled(true) ? kLookNormal : kLookDisabled);
    } else if (param->Gained(CONDITION_CONTAINS_FOCUS)) {
        SetLook(kLookFocused);
    } else if (param->Changed(CONDITION_ENABLED)) {
        UpdateRestingLook();
    }
}

void LSlider::UpdateRestingLook()
{
    if (!IsEnabled(true))
        SetLook(kLookDisabled);
    else
        SetLook((GetConditions() & CONDITION_CONTAINS_FOCUS) ? kLookFocused : kLookNormal);
}

void LSlider::EndKeyHold()
{
    if (mGesture.EndKeyHold())
        SendFromSelf(kNidValueChangeKeyUp, nullptr);
}

void LSlider::OnIdle()
{
    // Paging repeats only while the track is held, hovered (or hover is overridden) and the slider
    // is enabled.
    if (!mTrackPressed || !(mHover || mHoverOverride) || !IsEnabled(true))
        return;
    RCPtr<LControl> self(this);
    if (!mPageRepeat.Due(kPageInterval))
        return;
    const RCPtr<LRootWindow> root = GetRootWindow();
    if (!root)
        return;
    PointT<int> pointer;
    root->GetCursorPos(pointer);
    PointT<double> origin;
    GetPositionInRootWindow(origin);
    // The cursor is given in root-window coordinates; taking the slider's place in the root window
    // gives its own space, and then OwnToClient gives client space.
    PageTowards(OwnToClient({RoundToInt(pointer.x - origin.x), RoundToInt(pointer.y - origin.y)}));
}

QNRESULT LSlider::OnVerticalWheel(const RCPtr<LMouseWheelParam>& param)
{
    StepByWheel(*this, param);
    return S_OK;
}

QNRESULT LSlider::OnHorizontalWheel(const RCPtr<LMouseWheelParam>& param)
{
    StepByWheel(*this, param);
    return S_OK;
}

void LSlider::OnChildKey(const RCPtr<LKeyParam>& key)
{
    RCPtr<LControl> self(this);
    // Arrow keys step the value through the gesture, with notifications sent from the slider;
    // other keys go to the panel.
    const bool handled = HandleArrowKey(*this, mGesture, key, [this](const wchar_t* nid, const RCPtr<LRefCountedObject>& data) {
        SendFromSelf(nid, data);
    });
    if (!handled)
        LPanel::OnChildKey(key);
}

}
