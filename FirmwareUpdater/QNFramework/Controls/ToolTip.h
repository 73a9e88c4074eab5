#pragma once
// LToolTip ("Framework.ToolTip"): the hint a control shows under the pointer. The control makes
// one on demand from the skin's "toolTip" description; the tip then keeps its own time: it
// appears after a pause, next to the pointer and inside the window, and goes after a while.
#include <cstdint>

#include "QNFramework/ControlBase/PopupHooks.h"
#include "QNFramework/Controls/StockControl.h"

namespace QN {

class LToolTip : public LControl, public IToolTip {
public:
    // Milliseconds of the application clock, differences taken modulo 2^32.
    static constexpr std::uint32_t kShowDelay = 500;
    static constexpr std::uint32_t kShowTime = 5000;
    static constexpr std::uint32_t kFollowOnTime = 50;

    enum class State { Hidden, Waiting, Shown };

    LToolTip(const RCPtr<LControl>& parent, const WString& name) : LControl(parent, name) {}

    // Never focusable; reads no parameter.
    QNRESULT ReadCreateParameters() override;
    QNRESULT PostInitialize() override;
    bool IsTransparentAt(const PointT<int>&) const override { return false; }
    void OnIdle() override;

    // Shown at once when another tip went less than kFollowOnTime ago, else after kShowDelay.
    void Show() override;
    // Takes the tip out of its parent; it is closed on a later idle pass. Once out, a second
    // call does nothing.
    void Hide() override;
    // Next to the pointer, inside the root window's client area.
    void Place();

    State GetState() const { return mState; }
    // When a tip that could be seen last went; shared by every tip of the process.
    static std::uint32_t GetLastHideTime();

private:
    State mState = State::Hidden;
    std::uint32_t mStateTime = 0;
    bool mRemoved = false;
};

}
