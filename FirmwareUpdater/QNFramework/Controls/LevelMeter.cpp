/*
 * Draws a meter from optional child parts: a bar sized to the level, a peak marker moved between
 * the skin places of "peakLo" and "peakHi", and a clip light. Initialize finds the parts.
 * PostInitialize hides them, records the marker's travel and the meter's orientation, then draws
 * the current value. SetLevelsWithClip is the drawing path: it updates the clip light, stores the
 * level through SetValue with mUpdating set, then sizes the bar and places the marker. With the
 * latch on, the light stays lit until it is clicked.
 */
#include "QNFramework/Controls/LevelMeter.h"

#include <stdexcept>

#include "QNFramework/System/LayoutDescriptor.h"
#include "QNFramework/Utilities/Geometry/Rounding.h"

namespace QN {

QNRESULT LLevelMeter::Initialize()
{
    const QNRESULT result = LControl::Initialize();
    OpenLevelHandlers();
    mPeakMarker = FindChildControl(L"peakLo");
    mBar = FindChildControl(L"activeOverlay");
    mClipLight = FindChildControl(L"clipButton");
    // The parts show the meter's tool tip.
    for (const RCPtr<LControl>& part : {mPeakMarker, mBar})
        if (part)
            part->SetUseParentToolTip(true);
    return result;
}

QNRESULT LLevelMeter::PostInitialize()
{
    RCPtr<LControl> self(this);
    // A meter taller than it is wide is vertical.
    mVertical = GetRect().height > GetRect().width;
    if (const RCPtr<LControl> marker = mPeakMarker) {
        marker->SetVisible(false);
        marker->SetNotFocusable(true);
        // The marker's start is recorded before anything moves it.
        mPeakLow = {marker->GetRect().x, marker->GetRect().y};
        if (const RCPtr<LControl> high = FindChildControl(L"peakHi")) {
            high->SetVisible(false);
            high->SetNotFocusable(true);
            mPeakHigh = {high->GetRect().x, high->GetRect().y};
        } else {
            // Without the far end there is no travel: no peak display.
            mPeakMarker = nullptr;
        }
    }
    if (mBar) {
        mBar->SetVisible(false);
        mBar->SetNotFocusable(true);
    }
    if (mClipLight)
        mClipLight->SetNotFocusable(true);
    SetNotFocusable(true);
    // Draws the stored value once the parts are ready.
    OnValueChanged();
    return S_OK;
}

void LLevelMeter::OnValueChanged()
{
    // Skipped while SetLevelsWithClip stores the level, since it draws the bar itself; a value set
    // from elsewhere redraws with a peak of 0.
    if (!mUpdating)
        SetLevelsWithClip(GetValue(), 0.0, mClipCount);
}

QNRESULT LLevelMeter::SetLevels(double level, double peak)
{
    return SetLevelsWithClip(level, peak, mClipCount);
}

QNRESULT LLevelMeter::SetLevelsWithClip(double level, double peak, int clipCount)
{
    RCPtr<LControl> self(this);
    if (const RCPtr<LControl> light = mClipLight) {
        // A changed count lights the light; an unchanged count clears it unless the latch holds
        // it.
        if (clipCount != mClipCount)
            light->SetValue(1.0);
        else if (!mClipLatch)
            light->SetValue(0.0);
    }
    mClipCount = clipCount;
    {
        // The flag is saved and restored, so a nested call leaves it as it found it.
        const bool wasUpdating = mUpdating;
        mUpdating = true;
        SetValue(level);
        mUpdating = wasUpdating;
    }
    // The stored level: clamped, and a NaN never stored.
    ShowBar(GetValue());
    ShowPeak(peak);
    return S_OK;
}

void LLevelMeter::ShowBar(double level)
{
    const RCPtr<LControl> bar = mBar;
    if (!bar)
        return;
    const RectT<double>& rect = GetRect();
    // A vertical bar covers the unlit part above the level; a horizontal one is the lit part.
    const int length = mVertical ? RoundToInt(rect.height * (1.0 - level)) : RoundToInt(rect.width * level);
    // A zero length hides the bar, as for a full vertical meter.
    if (length <= 0 || !bar->GetLayout()) {
        bar->SetVisible(false);
        return;
    }
    bar->SetVisible(true);
    const int axis = mVertical ? 1 : 0;
    LPlacementRule position;
    LSizeRule size;
    if (QN_FAILED(bar->GetLayout()->GetAxisPlacement(axis, position, size)))
        return;
    // The size becomes an absolute pixel size of the bar itself.
    size.toControl = SizeKind::Self;
    size.abs = length;
    bar->SetAxisPlacement(axis, position, size);
}

void LLevelMeter::ShowPeak(double peak)
{
    const RCPtr<LControl> marker = mPeakMarker;
    if (!marker)
        return;
    // With peakLo at y 200 and peakHi at y 20, the travel is -180, so a peak of 0.5 gives an
    // offset of -90.
    const double travel = mVertical ? mPeakHigh.y - mPeakLow.y : mPeakHigh.x - mPeakLow.x;
    // Measured from the meter's edge, not from the marker's own start.
    const int offset = RoundToInt(travel * peak);
    // A zero offset hides the marker.
    if (offset == 0 || offset == INT_MIN || !marker->GetLayout()) {
        marker->SetVisible(false);
        return;
    }
    marker->SetVisible(true);
    const int axis = mVertical ? 1 : 0;
    LPlacementRule position;
    LSizeRule size;
    if (QN_FAILED(marker->GetLayout()->GetAxisPlacement(axis, position, size)))
        return;
    position.abs = offset;
    marker->SetAxisPlacement(axis, position, size);
}

QNRESULT LLevelMeter::EnableClipLatch(bool on)
{
    const RCPtr<LControl> light = mClipLight;
    if (!light)
        return E_FAIL;
    RCPtr<LControl> self(this);
    // The light is cleared on every call, even when the latch does not change.
    light->SetValue(0.0);
    // A repeated request leaves the one subscription as it is.
    if (on == mClipLatch)
        return S_OK;
    mClipLatch = on;
    const RCPtr<LNotificationDistributor> source(light.Get());
    if (on) {
        try {
            OpenLevelHandlers().AddHandler(&LLevelMeter::OnClipLightClick, source, kNidLeftClick);
        } catch (const std::runtime_error&) {
            // The light then stays lit until the latch is turned off.
        }
    } else {
        // Both the level handler and the subscription are removed.
        if (LevelHandlers())
            LevelHandlers()->RemoveHandler(source, kNidLeftClick);
        RemoveSubscription(source, kNidLeftClick);
    }
    return S_OK;
}

bool LLevelMeter::IsClipLit()
{
    // Lit means a value of at least 0.5.
    return mClipLight && mClipLight->GetValue() >= 0.5;
}

QNRESULT LLevelMeter::OnClipLightClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    RCPtr<LControl> self(this);
    // A click on an unlit light does nothing and sends nothing.
    if (IsClipLit()) {
        mClipLight->SetValue(0.0);
        SendFromSelf(kNidClipLightUnlatched, nullptr);
    }
    return kHandled;
}

}
