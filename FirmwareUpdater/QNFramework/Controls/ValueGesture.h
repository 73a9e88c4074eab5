#pragma once
// What the slider and the knob share: the gesture notifications that let listeners group the
// value changes of one drag or one key hold, the state those gestures keep, the wheel step and the
// arrow-key step (one unit of the mapped value each).
#include <optional>

#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/ControlBase/EventParams.h"
#include "QNFramework/ObjectBase/Holder.h"

namespace QN {

inline constexpr const wchar_t* kNidValueChangeCapture = L"NID_VALUE_CHANGE_CAPTURE";
inline constexpr const wchar_t* kNidValueChangeKeyDown = L"NID_VALUE_CHANGE_KEY_DOWN";
inline constexpr const wchar_t* kNidValueChangeKeyUp = L"NID_VALUE_CHANGE_KEY_UP";

// A value of -1 marks "no value set from outside during the drag".
inline constexpr double kNoPendingValue = -1.0;

// The state of one value control's gestures: a value set from outside during a drag waits for its
// end, an arrow-key hold is announced once, and a double click (or Ctrl+click) may bring back the
// reset value. Each control moves its own value; this only keeps the books.
struct ValueGesture {
    double pendingValue = kNoPendingValue;
    bool applyPendingValue = true;
    double resetValue = 0;
    bool resetOnDoubleClick = false;
    bool keyHeld = false;

    // At a drag's end: the value kept meanwhile when it is one to apply, forgotten either way.
    std::optional<double> TakePendingValue();
    bool ClickResets(const LMouseButtonParam* click) const;
    // True when an arrow key was held: the caller announces the hold's end.
    bool EndKeyHold();
};

// One unit of the mapped value up (+1) or down (-1), through the control's own SetValue.
void StepMappedValue(LControl& control, int delta);

// The wheel's step: up for direction 1 (vertical) or 3 (horizontal), down for any other.
void StepByWheel(LControl& control, const RCPtr<LMouseWheelParam>& param);

// The data of "NID_VALUE_CHANGE_CAPTURE": true when a drag begins, false when it ends.
RCPtr<LHolder<bool>> MakeCaptureData(bool begins);

// The arrow-key rules: an arrow coming up ends the hold ("NID_VALUE_CHANGE_KEY_UP" with the key);
// Up and Right step +1, Left and Down -1, the first key-down of a hold announced with
// "NID_VALUE_CHANGE_KEY_DOWN". `send` sends through the control's own distributor. False for a
// key the rules do not cover.
template <class Send>
bool HandleArrowKey(LControl& control, ValueGesture& gesture, const RCPtr<LKeyParam>& key, Send&& send)
{
    if (!key)
        return false;
    const std::uint32_t code = key->keyCode.code;
    const std::uint32_t virtualKey = (code & KeyCode::kVirtualKeyMask) >> 16;
    if (virtualKey >= std::uint32_t(VirtualKey::Left) && virtualKey <= std::uint32_t(VirtualKey::Down) && !(code & KeyCode::kKeyDown) && !(code & KeyCode::kNoKey)) {
        gesture.keyHeld = false;
        send(kNidValueChangeKeyUp, RCPtr<LRefCountedObject>(key));
        return true;
    }
    constexpr std::uint32_t kLeft = KeyCode::Pressed(VirtualKey::Left).code;
    constexpr std::uint32_t kUp = KeyCode::Pressed(VirtualKey::Up).code;
    constexpr std::uint32_t kRight = KeyCode::Pressed(VirtualKey::Right).code;
    constexpr std::uint32_t kDown = KeyCode::Pressed(VirtualKey::Down).code;
    int delta = 0;
    if (code == kUp || code == kRight)
        delta = 1;
    else if (code == kLeft || code == kDown)
        delta = -1;
    else
        return false;
    RCPtr<LControl> self(&control);
    if (!gesture.keyHeld) {
        gesture.keyHeld = true;
        send(kNidValueChangeKeyDown, RCPtr<LRefCountedObject>(key));
    }
    StepMappedValue(control, delta);
    return true;
}

}
