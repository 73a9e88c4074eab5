#pragma once
// LLevelMeter ("Framework.LevelMeter"): a signal meter. The bar "activeOverlay" follows the level
// (0..1), the marker "peakLo" travels towards "peakHi" with the peak, and the button
// "clipButton" is a clip light that can latch until clicked. A missing part leaves its display out.
#include "QNFramework/Controls/StockControl.h"

namespace QN {

inline constexpr const wchar_t* kNidClipLightUnlatched = L"NID_CLIPLIGHT_UNLATCHED";

class LLevelMeter : public LStockControl<LLevelMeter, LControl> {
public:
    LLevelMeter(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    // A value set from outside is a level without a peak.
    void OnValueChanged() override;
    // The base's result, whatever else happens.
    QNRESULT Initialize() override;
    QNRESULT PostInitialize() override;

    // The clip light as the stored count leaves it.
    virtual QNRESULT SetLevels(double level, double peak);
    // A clip count unlike the stored one lights the light; with the latch off an unchanged count
    // puts it out.
    virtual QNRESULT SetLevelsWithClip(double level, double peak, int clipCount);
    // E_FAIL without a clip light. Puts the light out either way.
    virtual QNRESULT EnableClipLatch(bool on);
    virtual bool IsClipLit();
    virtual int GetClipCount() { return mClipCount; }
    virtual void SetClipCount(int count) { mClipCount = count; }

    bool IsVertical() const { return mVertical; }
    bool IsClipLatched() const { return mClipLatch; }
    const RCPtr<LControl>& GetBar() const { return mBar; }
    const RCPtr<LControl>& GetPeakMarker() const { return mPeakMarker; }
    const RCPtr<LControl>& GetClipLight() const { return mClipLight; }

private:
    QNRESULT OnClipLightClick(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    void ShowBar(double level);
    void ShowPeak(double peak);

    int mClipCount = 0;
    bool mClipLatch = false;
    PointT<double> mPeakLow;
    PointT<double> mPeakHigh;
    RCPtr<LControl> mPeakMarker;
    RCPtr<LControl> mBar;
    RCPtr<LControl> mClipLight;
    bool mUpdating = false;
    bool mVertical = false;
};

}
