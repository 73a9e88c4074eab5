/*
 * A scroll bar control: it keeps a value from 0 to 1, draws it as a thumb placed along a channel,
 * and changes it from four inputs. Those inputs are the repeating arrow buttons, presses in the
 * channel that page towards the pointer, dragging the thumb, and keys offered by siblings.
 * Initialize binds the skin parts and subscribes the handlers. EndRectChange then derives the
 * travel, the channel origin and the thumb length. PositionThumb, HitTest and OnThumbMove all read
 * those three values, so they must be recomputed after any size or ratio change. Paging runs on
 * idle notifications, with RepeatTimer pacing each step after the first.
 */
#include "QNFramework/Controls/ScrollBar.h"

#include <algorithm>
#include <cmath>

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Renderer/Region.h"
#include "QNFramework/Utilities/Geometry/Rounding.h"

namespace QN {

namespace {

// Condition-change notifications. Both the channel (press and capture) and the thumb (drag) are
// subscribed to the drag id; the hover id is used for the channel only.
constexpr const wchar_t* kNidLeftDragConditionChange = L"NID_LEFT_DRAG_CONDITION_CHANGE";
constexpr const wchar_t* kNidHoverConditionChange = L"NID_HOVER_CONDITION_CHANGE";

// The code a pressed key carries, in the form OnSiblingKey compares with the offer's keyCode.code.
constexpr std::uint32_t KeyWord(VirtualKey key)
{
    return KeyCode::Pressed(key).code;
}

// One answered key: maskBit must be set in mKeyMask for the key to be taken.
struct KeyAction {
    std::uint32_t code;
    int maskBit;
    // 1 vertical bars only, 0 horizontal only, -1 either.
    int orientation;
    // Steps of the line (1), of the page (2), or the ends (3: start, 4: end); the sign the way.
    int step;
};

// Scanned in order by OnSiblingKey; the first row whose code matches decides. For example,
// PageDown on a vertical bar matches orientation 1 and adds mPageStep. Left on a vertical bar has
// orientation 0, so it is passed on.
constexpr KeyAction kKeyActions[] = {
    {KeyWord(VirtualKey::Up), LScrollbar::kKeyUp, 1, -1},        {KeyWord(VirtualKey::Down), LScrollbar::kKeyDown, 1, 1},
    {KeyWord(VirtualKey::Left), LScrollbar::kKeyLeft, 0, -1},      {KeyWord(VirtualKey::Right), LScrollbar::kKeyRight, 0, 1},
    {KeyWord(VirtualKey::PageUp), LScrollbar::kKeyPageUp, 1, -2},    {KeyWord(VirtualKey::PageDown), LScrollbar::kKeyPageDown, 1, 2},
    {KeyWord(VirtualKey::Home), LScrollbar::kKeyHome, -1, 3},      {KeyWord(VirtualKey::End), LScrollbar::kKeyEnd, -1, 4},
};

}

LScrollbar::LScrollbar(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name)
{
    // Goes to the base directly, so the override's re-set of the value and the thumb placing do
    // not run before the parts exist.
    LControl::SetValueMapping(0.0, 100.0, 0);
}

QNRESULT LScrollbar::Initialize()
{
    if (QN_FAILED(LControl::Initialize()))
        return E_FAIL;
    LNotificationHandler<LScrollbar>& handlers = OpenLevelHandlers();
    // Without a channel, neither paging nor the thumb is set up, because the thumb is looked up
    // inside the channel.
    mChannel = FindChildControl(L"channel");
    if (const RCPtr<LControl> channel = mChannel) {
        handlers.AddHandler(&LScrollbar::OnChannelPress, channel, kNidLeftDragConditionChange);
        handlers.AddHandler(&LScrollbar::OnChannelHover, channel, kNidHoverConditionChange);
        // A thumb that is not an LButton gives a null pointer, which leaves dragging off.
        mThumb = RCPtr<LButton>::DynamicCast(channel->FindChildControl(L"thumb"));
        if (const RCPtr<LButton> thumb = mThumb) {
            handlers.AddHandler(&LScrollbar::OnThumbMove, thumb, kNidMouseMove);
            handlers.AddHandler(&LScrollbar::OnThumbDrag, thumb, kNidLeftDragConditionChange);
            thumb->SetHoldPressed(true);
        }
    }
    const RCPtr<LButton> dec = RCPtr<LButton>::DynamicCast(FindChildControl(L"dec"));
    const RCPtr<LButton> inc = RCPtr<LButton>::DynamicCast(FindChildControl(L"inc"));
    // Both arrows share one handler, which tells them apart by name; auto-repeat is turned on for
    // the repeat notification subscribed just above.
    for (const RCPtr<LButton>& arrow : {dec, inc}) {
        if (!arrow)
            continue;
        handlers.AddHandler(&LScrollbar::OnArrowRepeat, arrow, kNidButtonAutoRepeat);
        arrow->SetAutoRepeat(true);
    }
    // Ties are vertical.
    if (dec && inc)
        mVertical = !(inc->GetRect().x - dec->GetRect().x > inc->GetRect().y - dec->GetRect().y);
    // Run once the orientation is known, so the travel is measured along the right axis.
    EndRectChange();
    // All eight keys are answered. Because mKeyMask is still 0 here, this also subscribes
    // OnSiblingKey.
    SetKeyMask(0xFF);
    // Missing parts do not fail initialization; they only switch their feature off.
    return S_OK;
}

QNRESULT LScrollbar::PostInitialize()
{
    // Holds a reference to this bar while the calls below run.
    RCPtr<LControl> self(this);
    // Neither the bar nor its parts take focus; keys reach the bar only through sibling-key
    // offers.
    SetNotFocusable(true);
    for (const wchar_t* name : {L"dec", L"inc", L"channel"})
        if (const RCPtr<LControl> part = FindChildControl(name))
            part->SetNotFocusable(true);
    if (const RCPtr<LButton> thumb = mThumb) {
        thumb->SetNotFocusable(true);
        // The thumb never gets shorter than it is thick.
        mMinimumThumbLength = mVertical ? thumb->GetRect().width : thumb->GetRect().height;
    }
    // Run again so the thumb length honours the minimum just measured.
    EndRectChange();
    return S_OK;
}

// OnSiblingKey is subscribed only when the mask goes from 0 to nonzero, both for the parent's
// sibling-key notification and directly. A later mask of 0 keeps the subscription, and the cleared
// bits then make the handler pass every key on. For example, -1 stores 0xFF and still answers
// E_INVALIDARG.
QNRESULT LScrollbar::SetKeyMask(int mask)
{
    if (mask != 0 && mKeyMask == 0 && LevelHandlers()) {
        if (LControl* parent = GetParent())
            LevelHandlers()->AddHandler(&LScrollbar::OnSiblingKey, RCPtr<LControl>(parent), kNidSiblingKey);
        LevelHandlers()->AddDirectHandler(&LScrollbar::OnSiblingKey, kNidSiblingKey);
    }
    mKeyMask = mask & 0xFF;
    return mask < 0 || mask > 0xFF ? E_INVALIDARG : S_OK;
}

double LScrollbar::SetValue(double value)
{
    // The last value set during a drag is parked, and OnThumbDrag applies it when the drag ends.
    if (mDragging) {
        mParkedValue = value;
        return GetValue();
    }
    RCPtr<LControl> self(this);
    // The stored value is normalized, so anything outside 0..1 is clamped before the base sees it.
    const double result = LControl::SetValue(std::clamp(value, 0.0, 1.0));
    PositionThumb();
    return result;
}

QNRESULT LScrollbar::SetValueMapping(double minimum, double maximum, int mode)
{
    RCPtr<LControl> self(this);
    // The value in mapped units is read before the range changes and re-normalized under the new
    // range. With a linear mapping, 0.5 of 0..100 is 50, which becomes 0.25 of 0..200. A value
    // outside the new range is clamped by SetValue.
    const double mapped = MapNormalizedToValue(GetValue());
    const QNRESULT result = LControl::SetValueMapping(minimum, maximum, mode);
    SetValue(MapValueToNormalized(mapped));
    PositionThumb();
    return result;
}

// Measures the channel's client length along the bar as the travel, with its start at 0. It also
// records where the channel's client area begins in the bar, which OnThumbMove subtracts. The
// thumb length is the travel times mThumbRatio, at least the minimum, and rounded half up. For
// example, 200 × 0.1 gives 20, and 200 × 0.05 = 10 is raised to a minimum of 16.
void LScrollbar::EndRectChange()
{
    const RCPtr<LControl> channel = mChannel;
    const RCPtr<LButton> thumb = mThumb;
    if (!channel || !thumb)
        return;
    RCPtr<LControl> self(this);
    RectT<double> client;
    channel->GetClientRect(client, -1);
    const RectT<double>& at = channel->GetRect();
    mChannelOrigin = mVertical ? at.y + client.y : at.x + client.x;
    mTravelStart = 0;
    mTravelEnd = mVertical ? client.height : client.width;
    mThumbLength = std::trunc(std::max(mMinimumThumbLength, (mTravelEnd - mTravelStart) * mThumbRatio) + 0.5);
    if (const RCPtr<LLayoutDescriptor>& layout = thumb->GetLayout()) {
        LPlacementRule position;
        LSizeRule size;
        layout->GetAxisPlacement(Axis(), position, size);
        // The thumb's layout is rewritten only when its size rule differs, which avoids a needless
        // relayout.
        if (size.toControl != SizeKind::Self || size.abs != mThumbLength) {
            size = {SizeKind::Self, WString(), 0, mThumbLength};
            thumb->SetAxisPlacement(Axis(), position, size);
        }
    }
    PositionThumb();
}

// The thumb's position along the bar, in the channel's client space; the caller must ensure mThumb
// is set.
double LScrollbar::ThumbCoordinate() const
{
    return mVertical ? mThumb->GetRect().y : mThumb->GetRect().x;
}

// Only the position on the bar's axis changes; the size rule is written back as read.
void LScrollbar::MoveThumbTo(double coordinate)
{
    const RCPtr<LButton> thumb = mThumb;
    const RCPtr<LLayoutDescriptor> layout = thumb ? thumb->GetLayout() : RCPtr<LLayoutDescriptor>();
    if (!layout)
        return;
    LPlacementRule position;
    LSizeRule size;
    layout->GetAxisPlacement(Axis(), position, size);
    position.abs = coordinate;
    thumb->SetAxisPlacement(Axis(), position, size);
}

void LScrollbar::PositionThumb()
{
    if (!mThumb || mDragging)
        return;
    // The thumb can move over the travel less its own length. With a travel of 200, a thumb of 20
    // and a value of 0.5, the thumb lands at round(180 × 0.5) = 90.
    const double at = std::round((mTravelEnd - mTravelStart - mThumbLength) * GetValue() + mTravelStart);
    if (at != ThumbCoordinate())
        MoveThumbTo(at);
}

// The bounds are inclusive, so a coordinate on the thumb's leading edge pages towards the start.
// With the thumb at 90 and a length of 20, 50 pages towards the start and 115 towards the end.
// Both 100 (on the thumb) and 250 (past the travel) give no paging.
int LScrollbar::HitTest(double coordinate) const
{
    if (!mThumb)
        return kNoPaging;
    const double thumbAt = ThumbCoordinate();
    const double thumbLength = mVertical ? mThumb->GetRect().height : mThumb->GetRect().width;
    if (mTravelStart <= coordinate && coordinate <= thumbAt)
        return kPageTowardsStart;
    if (thumbAt + thumbLength <= coordinate && coordinate <= mTravelEnd)
        return kPageTowardsEnd;
    return kNoPaging;
}

// Converts the root window's cursor position into the channel's client space, along the bar's axis
// only. It is false without a root window or a channel.
bool LScrollbar::PointerInChannel(double& coordinate) const
{
    const RCPtr<LRootWindow> root = GetRootWindow();
    if (!root || !mChannel)
        return false;
    PointT<int> pointer;
    root->GetCursorPos(pointer);
    RectT<double> channelInRoot, client;
    mChannel->GetRectInRootWindow(channelInRoot);
    mChannel->GetClientRect(client, -1);
    coordinate = mVertical ? pointer.y - channelInRoot.y - client.y : pointer.x - channelInRoot.x - client.x;
    return true;
}

// Clamping is left to SetValue; kNoPaging changes nothing.
void LScrollbar::Page(int direction)
{
    if (direction == kPageTowardsStart)
        SetValue(GetValue() - mPageStep);
    else if (direction == kPageTowardsEnd)
        SetValue(GetValue() + mPageStep);
}

void LScrollbar::UpdateHighlight()
{
    const RCPtr<LControl> channel = mChannel;
    if (!channel)
        return;
    double pointer = 0;
    // The highlight shows only while paging, with the channel hovered and the pointer still on the
    // side being paged.
    const bool highlighted = mPageDirection != kNoPaging && mThumb && (channel->GetConditions() & CONDITION_HOVER) &&
                             PointerInChannel(pointer) && HitTest(pointer) == mPageDirection;
    if (!highlighted) {
        channel->ClearLookRegions();
        channel->SetLookOpacity(0, 1.0f, true);
        return;
    }
    RectT<double> client;
    channel->GetClientRect(client, -1);
    const RectT<double>& whole = channel->GetRect();
    const RectT<double>& thumb = mThumb->GetRect();
    RectT<double> paged;
    if (mVertical) {
        // The thumb's position is in client space; adding the client origin gives the channel's
        // own space, where the regions are drawn.
        const double nearEdge = client.y + thumb.y;
        const double farEdge = nearEdge + thumb.height;
        paged = mPageDirection == kPageTowardsStart ? RectT<double>(0, 0, whole.width, nearEdge)
                                                    : RectT<double>(0, farEdge, whole.width, whole.height - farEdge);
    } else {
        const double nearEdge = client.x + thumb.x;
        const double farEdge = nearEdge + thumb.width;
        paged = mPageDirection == kPageTowardsStart ? RectT<double>(0, 0, nearEdge, whole.height)
                                                    : RectT<double>(farEdge, 0, whole.width - farEdge, whole.height);
    }
    // Look 1 is drawn over the paged stretch from the thumb to the channel's edge, and look 0 is
    // drawn everywhere else.
    LRegion region;
    region.AddRectF(paged);
    channel->SetLookRegion(1, region);
    channel->SetLookOpacity(1, 1.0f, false);
    channel->SetLookRegionExcluding(0, 1);
}

// Ends paging, removes the highlight, and gives back the idle request only if this bar holds one.
void LScrollbar::StopPaging()
{
    if (mPageDirection == kNoPaging)
        return;
    mPageDirection = kNoPaging;
    UpdateHighlight();
    if (mHoldsIdleRequest) {
        mHoldsIdleRequest = false;
        StopIdleNotifications();
    }
}

QNRESULT LScrollbar::OnArrowRepeat(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>&)
{
    // The arrows are told apart by name, as the skin gives them.
    const auto* arrow = dynamic_cast<const LControl*>(source.Get());
    if (!arrow)
        return kHandled;
    if (arrow->GetName() == L"dec")
        SetValue(GetValue() - mLineStep);
    else if (arrow->GetName() == L"inc")
        SetValue(GetValue() + mLineStep);
    return kHandled;
}

// The press point, in the bar's space, is rounded and moved into the channel's client space for
// HitTest. A press on the thumb itself does not page. One page happens at once, and later pages
// come from OnIdle once the initial delay has passed.
QNRESULT LScrollbar::OnChannelPress(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    const RCPtr<LConditionsParam> param = DataOf<LConditionsParam>(notification);
    const RCPtr<LControl> channel = mChannel;
    if (!param || !channel)
        return kHandled;
    RCPtr<LControl> self(this);
    if (param->Gained(CONDITION_LEFT_BUTTON_DOWN)) {
        RectT<double> client;
        channel->GetClientRect(client, -1);
        const RectT<double>& at = channel->GetRect();
        const double press = mVertical ? std::round(param->pressPoint.y) - at.y - client.y
                                       : std::round(param->pressPoint.x) - at.x - client.x;
        const int direction = HitTest(ClampToDoubleCoordinate(press));
        if (direction != kNoPaging) {
            mPageDirection = direction;
            Page(direction);
            UpdateHighlight();
            mPageRepeat.Start(mPageInitialDelay);
            // A second press before the first one's capture ended keeps the one request.
            if (!mHoldsIdleRequest) {
                mHoldsIdleRequest = true;
                StartIdleNotifications();
            }
        }
    } else if (param->Lost(CONDITION_CAPTURE)) {
        // Paging lasts until the channel loses capture, that is, until the button is released.
        StopPaging();
    }
    return kHandled;
}

QNRESULT LScrollbar::OnChannelHover(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    const RCPtr<LConditionsParam> param = DataOf<LConditionsParam>(notification);
    if (!param)
        return kHandled;
    // Time spent off the channel does not count towards the next page.
    if (param->Gained(CONDITION_HOVER))
        mPageRepeat.SkipElapsed();
    if (mPageDirection != kNoPaging)
        UpdateHighlight();
    return kHandled;
}

// On each idle tick while paging, the bar stops paging if no pointer position can be read. It only
// waits while the pointer is off the channel or no longer on the paged side. That is how paging
// halts once the thumb reaches the pointer: HitTest then reports the thumb or the other side.
void LScrollbar::OnIdle()
{
    if (mPageDirection == kNoPaging)
        return;
    RCPtr<LControl> self(this);
    double pointer = 0;
    if (!PointerInChannel(pointer)) {
        StopPaging();
        return;
    }
    if (!(mChannel->GetConditions() & CONDITION_HOVER) || HitTest(pointer) != mPageDirection)
        return;
    if (!mPageRepeat.Due(mPageRepeatInterval))
        return;
    Page(mPageDirection);
    UpdateHighlight();
}

QNRESULT LScrollbar::OnThumbDrag(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    const RCPtr<LConditionsParam> param = DataOf<LConditionsParam>(notification);
    if (!param || !mThumb)
        return kHandled;
    if (param->Gained(CONDITION_LEFT_DRAG)) {
        mDragging = true;
        const RectT<double>& thumb = mThumb->GetRect();
        // The grab offset, on both axes, keeps the point of the thumb under the pointer fixed
        // during the drag.
        mGrabOffset = {RoundToInt(param->pressPoint.x - thumb.x), RoundToInt(param->pressPoint.y - thumb.y)};
    } else if (param->Lost(CONDITION_LEFT_DRAG) && mDragging) {
        RCPtr<LControl> self(this);
        mDragging = false;
        // A value of -1 marks that nothing is parked. A parked value outside 0..1 is dropped
        // rather than clamped.
        const double parked = mParkedValue;
        mParkedValue = -1.0;
        if (parked >= 0.0 && parked <= 1.0)
            SetValue(parked);
    }
    return kHandled;
}

QNRESULT LScrollbar::OnThumbMove(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    const RCPtr<LPointParam> param = DataOf<LPointParam>(notification);
    const RCPtr<LButton> thumb = mThumb;
    if (!mDragging || !param || !thumb)
        return kHandled;
    RCPtr<LControl> self(this);
    // The pointer in this bar's client space, where the channel's origin is measured.
    PointT<double> pointer(param->x, param->y);
    // The move arrives in the thumb's space and is mapped into the bar's space, then into its
    // client space.
    MapPointFromControl(*thumb, pointer);
    RectT<double> ownClient;
    GetClientRect(ownClient, -1);
    const double along = mVertical ? pointer.y - ownClient.y : pointer.x - ownClient.x;
    const double grab = mVertical ? mGrabOffset.y : mGrabOffset.x;
    const double travel = mTravelEnd - mTravelStart - mThumbLength;
    // A thumb longer than the travel has nowhere to go but the start.
    const double highest = std::max(mTravelStart, mTravelStart + travel);
    // The channel origin and the grab offset are taken away, and the result is clamped to the
    // reachable range. For example, with a travel of 200 and a thumb of 20, the thumb can go from
    // 0 to 180.
    const double at = std::trunc(std::clamp(along - std::round(mChannelOrigin) - grab, mTravelStart, highest));
    if (at == ThumbCoordinate())
        return kHandled;
    MoveThumbTo(at);
    // Goes to the base, since the override would park the value while dragging. With a reachable
    // range of 180, a thumb at 90 gives 0.5.
    LControl::SetValue(travel > 0 ? std::clamp((at - mTravelStart) / travel, 0.0, 1.0) : 0.0);
    return kHandled;
}

QNRESULT LScrollbar::OnSiblingKey(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    // Also reached with the data of a local hot key: only a sibling-key offer is read.
    RCPtr<LSiblingKeyParam> offer = DataOf<LSiblingKeyParam>(notification);
    // A hidden bar, or data that is not a sibling-key offer, leaves the key to others.
    if (!offer || !IsVisible(true))
        return kPassOn;
    for (const KeyAction& action : kKeyActions) {
        if (offer->keyCode.code != action.code)
            continue;
        // A masked key, or an arrow of the other orientation, is passed on. Home and End are taken
        // by either orientation.
        if (!(mKeyMask & action.maskBit) || (action.orientation >= 0 && action.orientation != (mVertical ? 1 : 0)))
            return kPassOn;
        RCPtr<LControl> self(this);
        const double value = GetValue();
        switch (action.step) {
        case 3:
            SetValue(0.0);
            break;
        case 4:
            SetValue(1.0);
            break;
        default: {
            // A step of ±1 moves by one line and ±2 by one page; SetValue clamps the result.
            const double step = std::abs(action.step) == 1 ? mLineStep : mPageStep;
            SetValue(action.step < 0 ? value - step : value + step);
            break;
        }
        }
        // The offer is marked as taken, and the notification as handled.
        offer->result = kKeyTaken;
        return kHandled;
    }
    return kPassOn;
}

}
